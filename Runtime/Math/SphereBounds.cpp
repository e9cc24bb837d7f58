/*
 * Computes spheres that enclose two spheres or a set of points. Both two-sphere functions first
 * ask whether one already holds the other, since the general formula would then give too small a
 * radius.
 */
#include "Runtime/Math/SphereBounds.h"

#include <algorithm>
#include <cmath>

namespace
{
bool OneHoldsTheOther(const Sphere& a, const Sphere& b)
{
    // Compares squares to avoid a root: one holds the other when the radii differ by at least the
    // distance of the centres.
    const float difference = b.radius - a.radius;
    return difference * difference >= SqrMagnitude(b.center - a.center);
}
} // namespace

float EnclosingSphereRadius(const Sphere& a, const Sphere& b)
{
    if (OneHoldsTheOther(a, b))
        return std::max(a.radius, b.radius);
    return (a.radius + b.radius + Magnitude(b.center - a.center)) * 0.5f;
}

Sphere MergeSpheres(const Sphere& a, const Sphere& b)
{
    if (OneHoldsTheOther(a, b))
        return a.radius >= b.radius ? a : b;
    const Vector3f between = b.center - a.center;
    const float length = Magnitude(between);
    const float radius = (a.radius + b.radius + length) * 0.5f;
    if (length <= 0.000001f)
        return Sphere(a.center, radius);
    // Radii 1 and 2 with centres 4 apart give radius 3.5 and a factor of 5 / 8: the centre moves
    // 2.5 and the sphere spans -1 to 6.
    return Sphere(a.center + between * ((b.radius - a.radius + length) / (2.0f * length)), radius);
}

Sphere BoundingSphereAroundOrigin(std::span<const Vector3f> points)
{
    float farthest = 0.0f;
    for (const Vector3f& p : points)
        farthest = std::max(farthest, SqrMagnitude(p));
    return Sphere(Vector3f::zero, std::sqrt(farthest));
}
