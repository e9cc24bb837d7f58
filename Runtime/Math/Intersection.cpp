#include "Runtime/Math/Intersection.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
bool IsNaN(const Vector3f& v)
{
    return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z);
}
} // namespace

bool TestAABBAgainstFrustum(const AABB& box, const Plane planes[6])
{
    for (int i = 0; i < 6; ++i)
        if (IsAABBOutsidePlane(box, planes[i]))
            return false;
    return true;
}

bool TestAABBAgainstPlaneMask(const AABB& box, const Plane* planes, std::uint32_t mask)
{
    for (int i = 0; mask != 0; ++i, mask >>= 1)
        if ((mask & 1) && IsAABBOutsidePlane(box, planes[i]))
            return false;
    return true;
}

bool TestPlanesAABB(std::span<const Plane> planes, int count, const AABB& box)
{
    // The count can come from a script: a 32-bit mask holds 32 planes, and
    // none may be read past the array.
    const std::size_t n =
        std::min<std::size_t>({static_cast<std::size_t>(std::max(count, 0)), 32, planes.size()});
    const std::uint32_t mask = n == 32 ? 0xFFFFFFFFu : (1u << n) - 1u;
    return TestAABBAgainstPlaneMask(box, planes.data(), mask);
}

bool TestSphereAgainstAABB(const AABB& box, const Sphere& sphere)
{
    return SqrDistancePointAABB(sphere.center, box) < sphere.radius * sphere.radius;
}

bool IntersectRayAABB(const Ray& ray, const AABB& box, float& outEntry)
{
    // The slab bounds ignore NaN (a zero direction on a face gives 0/0), so a
    // NaN ray would otherwise hit everything.
    if (IsNaN(ray.origin) || IsNaN(ray.direction) || IsNaN(box.m_Center) || IsNaN(box.m_Extent))
        return false;

    const Vector3f d = box.m_Center - ray.origin;
    const float toCenter[3] = {d.x, d.y, d.z};
    const float extent[3] = {box.m_Extent.x, box.m_Extent.y, box.m_Extent.z};
    const float direction[3] = {ray.direction.x, ray.direction.y, ray.direction.z};

    float tMin = -kInfinity;
    float tMax = kInfinity;
    for (int i = 0; i < 3; ++i)
    {
        // A zero direction component gives infinite slab bounds.
        const float inverse = 1.0f / direction[i];
        float t1 = (toCenter[i] - extent[i]) * inverse;
        float t2 = (toCenter[i] + extent[i]) * inverse;
        if (t1 > t2)
            std::swap(t1, t2);
        if (t2 < tMax)
            tMax = t2;
        if (t1 > tMin)
            tMin = t1;
        if (tMin > tMax || tMax < 0.0f)
            return false;
    }
    outEntry = tMin;
    return true;
}

bool IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f& outPoint)
{
    const Vector3f ab = b - a;
    const float denominator = Dot(ab, plane.normal);
    // Both tests are written so that NaN input reports no crossing.
    if (!(std::fabs(denominator) >= 0.000001f))
        return false;
    const float t = (-Dot(plane.normal, a) - plane.distance) / denominator;
    if (!(t >= 0.0f && t <= 1.0f))
        return false;
    outPoint = a + ab * t;
    return true;
}
