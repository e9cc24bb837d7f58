/*
 * Answers overlap, containment and hit queries between simple shapes. Box tests against planes all
 * rest on IsAABBOutsidePlane, and the ray-box overloads all end in the one that takes a
 * precomputed inverse direction. Both ray-sphere queries share ApproachSphere, and the
 * sphere-triangle test builds on ClosestPointOnTriangle. Distances along a ray are in units of its
 * direction's length.
 */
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
    // The loop stops once no set bit is left, so mask 5 tests planes 0 and 2 and reads nothing
    // after them. An empty mask passes every box.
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
    // Shifting a 32-bit one by 32 is undefined, hence the separate case. Six planes give 64 - 1 =
    // 0x3F, and a count of zero gives an empty mask.
    const std::uint32_t mask = n == 32 ? 0xFFFFFFFFu : (1u << n) - 1u;
    return TestAABBAgainstPlaneMask(box, planes.data(), mask);
}

bool TestSphereAgainstAABB(const AABB& box, const Sphere& sphere)
{
    // Comparing squares saves the root. A radius of 0 fails even with the centre inside the box,
    // because the comparison is strict.
    return SqrDistancePointAABB(sphere.center, box) < sphere.radius * sphere.radius;
}

RayWithInverseDirection::RayWithInverseDirection(const Ray& ray)
    : origin(ray.origin), direction(ray.direction),
      // A zero direction component gives infinite slab bounds.
      inverseDirection(1.0f / ray.direction.x, 1.0f / ray.direction.y, 1.0f / ray.direction.z)
{
}

bool IntersectRayAABB(const Ray& ray, const AABB& box, float& outEntry)
{
    return IntersectRayAABB(RayWithInverseDirection(ray), box, outEntry);
}

bool IntersectRayAABB(const Ray& ray, const AABB& box)
{
    float entry;
    return IntersectRayAABB(ray, box, entry);
}

bool IntersectRayAABB(const RayWithInverseDirection& ray, const AABB& box, float& outEntry)
{
    // The slab bounds ignore NaN (a zero direction on a face gives 0/0), so a
    // NaN ray would otherwise hit everything.
    if (IsNaN(ray.origin) || IsNaN(ray.direction) || IsNaN(box.m_Center) || IsNaN(box.m_Extent))
        return false;

    const Vector3f d = box.m_Center - ray.origin;
    const float toCenter[3] = {d.x, d.y, d.z};
    const float extent[3] = {box.m_Extent.x, box.m_Extent.y, box.m_Extent.z};
    const float inverse[3] = {ray.inverseDirection.x, ray.inverseDirection.y, ray.inverseDirection.z};

    // The span of the ray inside all slabs seen so far; it starts as the whole line and each axis
    // can only narrow it.
    float tMin = -kInfinity;
    float tMax = kInfinity;
    for (int i = 0; i < 3; ++i)
    {
        // A box centred 5 ahead with extent 1 gives 4 and 6 for direction 1. For direction -1 and
        // the box behind, the order is reversed, which the swap puts right. A ray parallel to a
        // slab it runs inside gets minus and plus infinity, which narrow nothing.
        float t1 = (toCenter[i] - extent[i]) * inverse[i];
        float t2 = (toCenter[i] + extent[i]) * inverse[i];
        if (t1 > t2)
            std::swap(t1, t2);
        if (t2 < tMax)
            tMax = t2;
        if (t1 > tMin)
            tMin = t1;
        // An empty span is a miss, and a span that ends before 0 lies wholly behind the origin.
        if (tMin > tMax || tMax < 0.0f)
            return false;
    }
    // Written only on a hit.
    outEntry = tMin;
    return true;
}

bool IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f& outPoint)
{
    const Vector3f ab = b - a;
    const float denominator = Dot(ab, plane.normal);
    // Both tests are written so that NaN input reports no crossing.
    if (!(std::fabs(denominator) >= kGeometryEpsilon))
        return false;
    // The share of the way from a to b. For the plane y = 0, a at height 2 and b at height -2 give
    // -2 / -4 = 0.5.
    const float t = (-Dot(plane.normal, a) - plane.distance) / denominator;
    if (!(t >= 0.0f && t <= 1.0f))
        return false;
    outPoint = a + ab * t;
    return true;
}

bool IsAABBInsideAABB(const AABB& a, const AABB& b)
{
    const Vector3f aMin = a.GetMin(), aMax = a.GetMax(), bMin = b.GetMin(), bMax = b.GetMax();
    return aMax.x <= bMax.x && aMax.y <= bMax.y && aMax.z <= bMax.z && bMin.x <= aMin.x && bMin.y <= aMin.y &&
           bMin.z <= aMin.z;
}

namespace
{
// Squared distance from the centre to the ray's line, and the distance along
// the ray to its closest point; false when the ray misses.
bool ApproachSphere(const Ray& ray, const Sphere& sphere, float& outMissSquared, float& outAlong)
{
    const Vector3f v = sphere.center - ray.origin;
    const float s = Dot(v, ray.direction);
    const float squaredToCenter = SqrMagnitude(v);
    const float squaredRadius = sphere.radius * sphere.radius;
    // Pythagoras, which holds only for a unit direction. A centre 5 along the ray and 3 aside
    // gives 34 - 25 = 9.
    outMissSquared = squaredToCenter - s * s;
    outAlong = s;
    // A centre behind the origin rules out a hit only if the origin is outside; from inside, the
    // ray still has to leave the sphere.
    if (s < 0.0f && squaredToCenter > squaredRadius)
        return false;
    return outMissSquared <= squaredRadius;
}
} // namespace

bool IntersectRaySphere(const Ray& ray, const Sphere& sphere)
{
    float missSquared, along;
    return ApproachSphere(ray, sphere, missSquared, along);
}

bool IntersectRaySphere(const Ray& ray, const Sphere& sphere, float& outEnter, float& outLeave)
{
    float missSquared, along;
    if (!ApproachSphere(ray, sphere, missSquared, along))
        return false;
    // ApproachSphere has ensured that the difference is not negative. With radius 5 and a squared
    // miss of 9 the half chord is 4, so a centre 5 along gives 1 and 9. From inside the sphere the
    // entry is negative.
    const float halfChord = std::sqrt(sphere.radius * sphere.radius - missSquared);
    outEnter = along - halfChord;
    outLeave = along + halfChord;
    return true;
}

bool IntersectRayPlane(const Ray& ray, const Plane& plane, float& outDistance)
{
    const float denominator = Dot(plane.normal, ray.direction);
    if (!(std::fabs(denominator) >= kGeometryEpsilon))
        return false;
    // Also written when the plane lies behind and the result is false; an origin exactly on the
    // plane gives 0 and counts as no hit.
    outDistance = (-Dot(plane.normal, ray.origin) - plane.distance) / denominator;
    return outDistance > 0.0f;
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c,
                          float& outDistance)
{
    const Vector3f edge1 = b - a;
    const Vector3f edge2 = c - a;
    const Vector3f p = Cross(ray.direction, edge2);
    // Near zero when the ray runs in the triangle's plane or the triangle has almost no area. Its
    // sign depends on the side the ray comes from, and taking the absolute value accepts both
    // sides.
    const float determinant = Dot(edge1, p);
    if (!(std::fabs(determinant) >= kGeometryEpsilon))
        return false;
    const float inverse = 1.0f / determinant;
    const Vector3f toOrigin = ray.origin - a;
    // The weight of corner b at the hit point; v below is the weight of c, and a gets the rest.
    const float u = Dot(toOrigin, p) * inverse;
    if (u < 0.0f || u > 1.0f)
        return false;
    const Vector3f q = Cross(toOrigin, edge1);
    const float v = Dot(ray.direction, q) * inverse;
    // Weights 0.75 and 0.5 are each in range, but their sum of 1.25 lies beyond the edge from b to
    // c.
    if (v < 0.0f || u + v > 1.0f)
        return false;
    const float t = Dot(edge2, q) * inverse;
    if (t < 0.0f)
        return false;
    outDistance = t;
    return true;
}

bool IntersectSphereSphere(const Sphere& a, const Sphere& b)
{
    const float reach = a.radius + b.radius;
    return reach * reach > SqrMagnitude(a.center - b.center);
}

Vector3f ClosestPointOnTriangle(const Vector3f& p, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    // By the region of the triangle's plane that p projects into: a corner,
    // an edge or the inside.
    const Vector3f ab = b - a, ac = c - a, ap = p - a;
    // The dot products place p along both edges from a. Neither being positive means that a itself
    // is closest; the tests for b and c follow the same pattern.
    const float d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    if (d1 <= 0.0f && d2 <= 0.0f)
        return a;
    const Vector3f bp = p - b;
    const float d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0.0f && d4 <= d3)
        return b;
    // Proportional to the weight of c: not positive when p projects onto or beyond the edge ab.
    const float vc = d1 * d4 - d3 * d2;
    // d1 - d3 is the squared length of ab. With ab 4 long and p 1 along it, d1 = 4 and d3 = -12,
    // giving 4 / 16 = 0.25.
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f)
        return a + ab * (d1 / (d1 - d3));
    const Vector3f cp = p - c;
    const float d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    if (d6 >= 0.0f && d5 <= d6)
        return c;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f)
        return a + ac * (d2 / (d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    // d4 - d3 and d5 - d6 measure p along the edge bc from b and from c; their sum is that edge's
    // squared length.
    if (va <= 0.0f && d4 - d3 >= 0.0f && d5 - d6 >= 0.0f)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const float denominator = va + vb + vc;
    if (denominator == 0.0f) // a triangle without area: its corners were tried
        return a;
    // p projects inside, so the three weights, scaled to add up to 1, give the point.
    return a + ab * (vb / denominator) + ac * (vc / denominator);
}

bool IntersectSphereTriangle(const Sphere& sphere, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    const float squaredRadius = sphere.radius * sphere.radius;
    // A corner within reach settles the answer before the region search. Touching counts here,
    // unlike between two spheres.
    for (const Vector3f* corner : {&a, &b, &c})
        if (SqrMagnitude(*corner - sphere.center) <= squaredRadius)
            return true;
    return SqrMagnitude(ClosestPointOnTriangle(sphere.center, a, b, c) - sphere.center) <= squaredRadius;
}
