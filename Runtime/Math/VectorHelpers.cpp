/*
 * Builds perpendicular unit vectors and moves or turns one vector towards another. The turning
 * functions split a vector into direction and length, rotate the direction through an axis-angle
 * matrix and scale it back. Short, nearly parallel and nearly opposite inputs are sorted out
 * first, because no stable axis can be had from their cross product.
 */
#include "Runtime/Math/VectorHelpers.h"

#include "Runtime/Math/MathConstants.h"
#include "Runtime/Math/Matrix3x3.h"

#include <algorithm>
#include <cmath>

namespace
{
// unitAxis must have length 1 already; callers normalise it or take it from OrthogonalVector.
Vector3f RotateAboutAxis(const Vector3f& v, const Vector3f& unitAxis, float radians)
{
    Matrix3x3f m;
    m.SetAxisAngle(unitAxis, radians);
    return m.MultiplyVector3(v);
}

// Normalises v when it is long enough, else replaces it with the fallback.
Vector3f NormalizeOr(const Vector3f& v, const Vector3f& fallback)
{
    const float length = Magnitude(v);
    return length > kVectorZeroLength ? v / length : fallback;
}
} // namespace

Vector3f OrthogonalVector(const Vector3f& n)
{
    // 0.7071 is 1/sqrt(2). For a unit n the chosen pair of squares sums to at least about one
    // half, so the root is never near zero. For (0, 0, 1) the result is (0, -1, 0).
    if (std::fabs(n.z) > 0.70710677f)
    {
        const float k = 1.0f / std::sqrt(n.y * n.y + n.z * n.z);
        return Vector3f(0.0f, -n.z * k, n.y * k);
    }
    const float k = 1.0f / std::sqrt(n.x * n.x + n.y * n.y);
    return Vector3f(-n.y * k, n.x * k, 0.0f);
}

void OrthoNormalize2(Vector3f& u, Vector3f& v)
{
    u = NormalizeOr(u, Vector3f::xAxis);
    // Takes away the part of v along u, which is right only because u is already unit length.
    v -= u * Dot(u, v);
    const float length = Magnitude(v);
    // Nothing much is left when v was parallel to u, so any perpendicular stands in.
    v = length < kVectorZeroLength ? OrthogonalVector(u) : v / length;
}

void OrthoNormalize3(Vector3f& u, Vector3f& v, Vector3f& w)
{
    u = NormalizeOr(u, Vector3f::xAxis);
    v -= u * Dot(u, v);
    v = NormalizeOr(v, OrthogonalVector(u));
    w -= v * Dot(v, w) + u * Dot(u, w);
    // The fallback needs no normalising, as u and v are perpendicular units by now.
    w = NormalizeOr(w, Cross(u, v));
}

// The inputs must be clearly independent and not short, since each remainder is divided by its own
// length.
void OrthoNormalizeFast(Vector3f& u, Vector3f& v, Vector3f& w)
{
    u = Normalize(u);
    v -= u * Dot(u, v);
    v = Normalize(v);
    w -= v * Dot(v, w) + u * Dot(u, w);
    w = Normalize(w);
}

Vector3f Vector3Slerp(const Vector3f& from, const Vector3f& to, float t)
{
    const float fromLength = Magnitude(from);
    const float toLength = Magnitude(to);
    if (fromLength < kVectorZeroLength || toLength < kVectorZeroLength)
        return Lerp(from, to, t);
    const float cosine = Dot(from, to) / (fromLength * toLength);
    // Within about 0.26 degrees the cross product is too short to give an axis, and rounding could
    // push the cosine above 1, where acos yields NaN.
    if (cosine > 0.99999f)
        return Lerp(from, to, t);

    // Lengths 2 and 4 at t = 0.25 give 1.5 + 1 = 2.5.
    const float length = fromLength * (1.0f - t) + toLength * t;
    const Vector3f unitFrom = from / fromLength;
    if (!(cosine < -0.99999f))
        return RotateAboutAxis(unitFrom, Normalize(Cross(from, to)), t * std::acos(cosine)) * length;
    // Nearly opposite: any perpendicular axis will do.
    return RotateAboutAxis(unitFrom, OrthogonalVector(unitFrom), t * kPI) * length;
}

Vector3f Vector3MoveTowards(const Vector3f& current, const Vector3f& target, float maxDistance)
{
    const Vector3f delta = target - current;
    const float sqrDistance = SqrMagnitude(delta);
    if (sqrDistance <= maxDistance * maxDistance)
        return target;
    const float distance = std::sqrt(sqrDistance);
    if (distance > kVectorZeroLength)
        return current + delta / distance * maxDistance;
    // Reached when the gap is tiny but still larger than maxDistance, for example 0.000005 against
    // 0.
    return current;
}

Vector3f Vector3RotateTowards(const Vector3f& current, const Vector3f& target, float maxRadians,
                              float maxMagnitude)
{
    const float currentLength = Magnitude(current);
    const float targetLength = Magnitude(target);
    // Written as a negated test so that NaN lengths take this path too. Without a direction to
    // turn, only the move remains.
    if (!(currentLength > kVectorZeroLength && targetLength > kVectorZeroLength))
        return Vector3MoveTowards(current, target, maxMagnitude);

    const Vector3f a = current / currentLength;
    const Vector3f b = target / targetLength;
    const float cosine = Dot(a, b);
    if (cosine > 0.99999f)
        return Vector3MoveTowards(current, target, maxMagnitude);

    Vector3f axis;
    float angle;
    if (!(cosine < -0.99999f))
    {
        axis = Normalize(Cross(a, b));
        // Capping at the full angle between the two keeps the turn from passing the target.
        angle = std::min(std::acos(cosine), maxRadians);
    }
    else
    {
        axis = OrthogonalVector(a);
        angle = maxRadians;
    }

    const float delta = targetLength - currentLength;
    // Both branches stop at the target's length: from 5 towards 2 with a limit of 1 gives 5 -
    // min(3, 1) = 4.
    const float length = delta > 0.0f ? currentLength + std::min(delta, maxMagnitude)
                                      : currentLength - std::min(-delta, maxMagnitude);
    return RotateAboutAxis(a, axis, angle) * length;
}

Vector3f NormalizeRobust(const Vector3f& v)
{
    float c[3] = {v.x, v.y, v.z};
    for (float& e : c)
        if (std::fabs(e) < 0.00001f)
            e = 0.0f;

    int largest = 0;
    for (int i = 1; i < 3; ++i)
        if (std::fabs(c[i]) > std::fabs(c[largest]))
            largest = i;
    const float m = c[largest];
    if (m == 0.0f)
        return Vector3f::yAxis;

    const float absM = std::fabs(m);
    const int other1 = (largest + 1) % 3;
    const int other2 = (largest + 2) % 3;
    const float r1 = c[other1] / absM;
    const float r2 = c[other2] / absM;
    // The ratios are at most 1 in size, so their squares cannot overflow for large finite input.
    // For (0, 3, -4) the ratios are 0 and 0.75, h is 1 / sqrt(1.5625) = 0.8, and the result is (0,
    // 0.6, -0.8).
    const float h = static_cast<float>(
        1.0 / std::sqrt(static_cast<double>(r1) * r1 + static_cast<double>(r2) * r2 + 1.0));

    float result[3];
    result[largest] = std::copysign(h, m);
    result[other1] = r1 * h;
    result[other2] = r2 * h;
    return Vector3f(result[0], result[1], result[2]);
}
