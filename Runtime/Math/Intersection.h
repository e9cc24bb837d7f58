#pragma once
// Tests between boxes, planes, rays and spheres.

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Math/Sphere.h"

#include <cmath>
#include <cstdint>
#include <span>

// Below this a determinant, a denominator or a distance to a plane counts as zero.
inline constexpr float kGeometryEpsilon = 0.000001f;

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

// A ray that keeps the reciprocal of its direction, for many box tests.
struct RayWithInverseDirection
{
    Vector3f origin;
    Vector3f direction;
    Vector3f inverseDirection;

    explicit RayWithInverseDirection(const Ray& ray);
};

// Slab test. entry is negative when the origin lies inside the box.
bool IntersectRayAABB(const Ray& ray, const AABB& box, float& outEntry);
bool IntersectRayAABB(const Ray& ray, const AABB& box);
bool IntersectRayAABB(const RayWithInverseDirection& ray, const AABB& box, float& outEntry);
// False for a segment parallel to the plane or one that does not reach it.
bool IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f& outPoint);

// True when box a lies within box b, faces included.
bool IsAABBInsideAABB(const AABB& a, const AABB& b);

// The ray's direction must be of unit length. False when the ray points
// away from a sphere it starts outside of, or passes it by.
bool IntersectRaySphere(const Ray& ray, const Sphere& sphere);
// Also the distances along the ray at which it enters and leaves.
bool IntersectRaySphere(const Ray& ray, const Sphere& sphere, float& outEnter, float& outLeave);
// False for a ray parallel to the plane or pointing away from it.
bool IntersectRayPlane(const Ray& ray, const Plane& plane, float& outDistance);
// False for a ray in the triangle's plane or one that misses it.
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c,
                          float& outDistance);

// True when the spheres overlap (touching is not enough).
bool IntersectSphereSphere(const Sphere& a, const Sphere& b);
// True when a corner lies within the sphere or the triangle comes within its radius.
bool IntersectSphereTriangle(const Sphere& sphere, const Vector3f& a, const Vector3f& b, const Vector3f& c);
// The point of the triangle closest to p.
Vector3f ClosestPointOnTriangle(const Vector3f& p, const Vector3f& a, const Vector3f& b, const Vector3f& c);
