#pragma once
// Tests between boxes, planes, rays and spheres.

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Math/Sphere.h"

#include <cmath>
#include <cstdint>
#include <span>

// Wholly on the outer side of the plane; a NaN box is not.
inline bool IsAABBOutsidePlane(const AABB& box, const Plane& plane)
{
    const Vector3f& n = plane.normal;
    const float distance = plane.GetDistanceToPoint(box.m_Center);
    const float reach =
        std::fabs(n.x) * box.m_Extent.x + std::fabs(n.y) * box.m_Extent.y + std::fabs(n.z) * box.m_Extent.z;
    return distance + reach < 0.0f;
}

// Conservative: false only when the box lies wholly on the outer side of one
// of the six planes, so a box near a frustum corner can pass.
bool TestAABBAgainstFrustum(const AABB& box, const Plane planes[6]);
// The same over the planes whose bit is set in mask (bit i for plane i);
// planes must hold every plane up to the highest set bit.
bool TestAABBAgainstPlaneMask(const AABB& box, const Plane* planes, std::uint32_t mask);
// Tests the first count planes; count is clamped to [0, 32] and to the array.
bool TestPlanesAABB(std::span<const Plane> planes, int count, const AABB& box);

// True when the centre lies strictly closer to the box than the radius.
bool TestSphereAgainstAABB(const AABB& box, const Sphere& sphere);

// Slab test. entry is negative when the origin lies inside the box.
bool IntersectRayAABB(const Ray& ray, const AABB& box, float& outEntry);
// False for a segment parallel to the plane or one that does not reach it.
bool IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f& outPoint);
