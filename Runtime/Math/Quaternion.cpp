/*
 * Converts rotations between quaternions and matrices, blends them and measures the angle between
 * them. Vector rotation and the 4 x 4 forms go through the 3 x 3 conversions, so one set of
 * formulas defines the convention.
 */
#include "Runtime/Math/Quaternion.h"

#include <algorithm>

Vector3f RotateVectorByQuat(const Quaternionf& q, const Vector3f& v)
{
    Matrix3x3f m;
    QuaternionToMatrix3x3(q, m);
    return m.MultiplyVector3(v);
}

void QuaternionToMatrix4x4(const Quaternionf& q, Matrix4x4f& out)
{
    Matrix3x3f m;
    QuaternionToMatrix3x3(q, m);
    out = m;
}

void Matrix3x3ToQuaternion(const Matrix3x3f& m, Quaternionf& out)
{
    const float trace = m.Get(0, 0) + m.Get(1, 1) + m.Get(2, 2);
    Quaternionf q;
    // For a unit quaternion the trace is 4w² - 1, so a positive one means w is large enough to
    // divide by. The identity has trace 3: s = 2 and w = 1.
    if (trace > 0.0f)
    {
        float s = std::sqrt(trace + 1.0f);
        q.w = s * 0.5f;
        s = 0.5f / s;
        q.x = (m.Get(2, 1) - m.Get(1, 2)) * s;
        q.y = (m.Get(0, 2) - m.Get(2, 0)) * s;
        q.z = (m.Get(1, 0) - m.Get(0, 1)) * s;
    }
    else
    {
        // Start from the largest diagonal element for precision.
        int i = m.Get(1, 1) > m.Get(0, 0) ? 1 : 0;
        if (m.Get(2, 2) > m.Get(i, i))
            i = 2;
        // The cyclic order i, j, k gives the difference for w the right sign. A half turn about z
        // has diagonal (-1, -1, 1): i = 2, s = 2 and z = 1.
        const int j = (i + 1) % 3;
        const int k = (j + 1) % 3;
        float xyz[3];
        float s = std::sqrt(m.Get(i, i) - m.Get(j, j) - m.Get(k, k) + 1.0f);
        xyz[i] = s * 0.5f;
        s = 0.5f / s;
        q.w = (m.Get(k, j) - m.Get(j, k)) * s;
        xyz[j] = (m.Get(j, i) + m.Get(i, j)) * s;
        xyz[k] = (m.Get(k, i) + m.Get(i, k)) * s;
        q.x = xyz[0];
        q.y = xyz[1];
        q.z = xyz[2];
    }
    out = Normalize(q);
}

void Matrix4x4ToQuaternion(const Matrix4x4f& m, Quaternionf& out)
{
    Matrix3x3ToQuaternion(Matrix3x3f(m), out);
}

Quaternionf QuaternionSlerp(const Quaternionf& a, Quaternionf b, float t)
{
    float d = Dot(a, b);
    if (d < 0.0f)
    {
        // b and -b are the same rotation; the one with a positive dot product lies on the shorter
        // arc.
        b = -b;
        d = -d;
    }
    // Close quaternions (and NaN input) take the normalised linear form.
    if (!(d < 0.95f))
        return Normalize(a + (b - a) * t);

    // Here d is below 0.95, so the sine divided by below stays clear of zero.
    const float theta = std::acos(d);
    return (a * std::sin((1.0f - t) * theta) + b * std::sin(t * theta)) / std::sin(theta);
}

float AngleBetweenQuaternions(const Quaternionf& a, const Quaternionf& b)
{
    // The dot product is the cosine of half the angle, hence the doubling. The cap at 1 keeps
    // rounding from giving acos a value outside its domain.
    return 2.0f * std::acos(std::min(std::fabs(Dot(a, b)), 1.0f));
}
