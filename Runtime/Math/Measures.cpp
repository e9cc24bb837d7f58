/*
 * Computes distances and areas from vectors, with no state kept between calls. The projected areas
 * share one path: a ScreenScale shrinks each point by its distance from the origin, z is dropped,
 * and signed 2D triangle areas are taken from what remains. Triangle coverage goes another way,
 * working from the 3D area, the facing angle and the distance.
 */
#include "Runtime/Math/Measures.h"

#include "Runtime/Math/MathConstants.h"

#include <cmath>

namespace
{
float HalfAngleRadians(float degrees)
{
    return degrees * 0.5f * kPI / 180.0f;
}

Vector2f OnTheScreen(const Vector3f& p)
{
    return Vector2f(p.x, p.y);
}
} // namespace

float SqrDistancePointLine(const Vector3f& p, const Vector3f& origin, const Vector3f& direction)
{
    // In units of direction, not of length, so direction need not be normalized.
    const float along = Dot(p - origin, direction) / Dot(direction, direction);
    return SqrMagnitude(p - (origin + direction * along));
}

float TriangleArea2D(const Vector2f& a, const Vector2f& b, const Vector2f& c)
{
    // Each edge adds twice the signed area between it and the x axis: (0, 0), (1, 0), (0, 1) sums
    // to -1 and gives -0.5.
    return ((a.x - c.x) * (a.y + c.y) + (b.x - a.x) * (a.y + b.y) + (c.x - b.x) * (b.y + c.y)) * 0.5f;
}

float TriangleArea3D(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return Magnitude(Cross(b - a, c - a)) * 0.5f;
}

Vector3f ScreenScale::Apply(const Vector3f& p) const
{
    return p * (c / (Magnitude(p) * a + b));
}

ScreenScale PerspectiveScreenScale(float fieldOfViewDegrees, float nearClip, float farClip, float size)
{
    // Equal clip planes make this 0, and both quotients below divide by it.
    const float depth = farClip - nearClip;
    const float cotangent = 1.0f / std::tan(HalfAngleRadians(fieldOfViewDegrees));
    return {(farClip + nearClip) / depth, 2.0f * farClip * nearClip / depth, cotangent * size * 0.5f};
}

float ProjectedBoxArea(const AABB& box, const ScreenScale& scale)
{
    // Corner i has +extent on x for bit 0, on y for bit 1, on z for bit 2;
    // each face's corners in order around it.
    static const int kFaces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                     {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    Vector3f corners[8];
    box.GetCorners(corners);
    Vector2f projected[8];
    for (int i = 0; i < 8; ++i)
        projected[i] = OnTheScreen(scale.Apply(corners[i]));
    float sum = 0.0f;
    // A face's two triangles share a diagonal and are added with their signs. The absolute value
    // comes per face, since opposite faces are listed in the same order and would otherwise
    // cancel.
    for (const auto& face : kFaces)
        sum += std::fabs(TriangleArea2D(projected[face[0]], projected[face[1]], projected[face[2]]) +
                         TriangleArea2D(projected[face[0]], projected[face[2]], projected[face[3]]));
    // Front and back faces both cover the outline, hence the half: at a constant scale of 1, a
    // cube of side 2 along the axes sums to 4 + 4 and gives 4.
    return sum * 0.5f;
}

float ProjectedTriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c, const ScreenScale& scale)
{
    return std::fabs(TriangleArea2D(OnTheScreen(scale.Apply(a)), OnTheScreen(scale.Apply(b)),
                                    OnTheScreen(scale.Apply(c))));
}

float TriangleScreenCoverage(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& viewer,
                             float fieldOfViewDegrees, float size, float factor)
{
    const Vector3f normal = Cross(b - a, c - a);
    const Vector3f toViewer = viewer - (a + b + c) / 3.0f;
    const float normalLength = Magnitude(normal);
    const float distance = Magnitude(toViewer);
    if (normalLength == 0.0f || distance == 0.0f)
        return 0.0f;
    const float area = normalLength * 0.5f;
    // Keeps its sign, so the result is negative when the normal points away from the viewer;
    // swapping two corners flips it.
    const float cosine = Dot(normal, toViewer) / (normalLength * distance);
    const float sine = std::sin(HalfAngleRadians(fieldOfViewDegrees));
    return area * cosine * sine * sine * size * factor / distance;
}
