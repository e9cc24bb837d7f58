/*
 * Answers containment, distance and overlap queries on axis-aligned boxes and transforms them. A
 * transform either derives the new half size from the absolute matrix or, for scaled matrices in
 * TransformAABB, gathers eight transformed corners into a MinMaxBox. The rotation variants turn
 * their quaternion into a matrix and share the first route.
 */
#include "Runtime/Math/AABB.h"

#include "Runtime/Math/ScaleKind.h"

#include <cmath>

namespace
{
bool InRange(const Vector3f& p, const Vector3f& min, const Vector3f& max)
{
    return min.x <= p.x && p.x <= max.x && min.y <= p.y && p.y <= max.y && min.z <= p.z && p.z <= max.z;
}

// centre = m * c + t, extent_i = sum_j |m(i, j) * e_j|, over the upper-left
// 3x3 of a Matrix3x3f or a Matrix4x4f.
template <class Matrix> AABB TransformByAbsoluteMatrix(const AABB& box, const Matrix& m, const Vector3f& t)
{
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    auto centre = [&](int i) { return m.Get(i, 0) * c.x + m.Get(i, 1) * c.y + m.Get(i, 2) * c.z; };
    // Taking each product's absolute value picks the corner that reaches furthest along axis i. A
    // row (0.6, -0.8, 0) with half sizes (1, 2, 3) gives 0.6 + 1.6 = 2.2, where a signed sum would
    // give -1.
    auto extent = [&](int i)
    { return std::fabs(m.Get(i, 0) * e.x) + std::fabs(m.Get(i, 1) * e.y) + std::fabs(m.Get(i, 2) * e.z); };
    return AABB(Vector3f(centre(0) + t.x, centre(1) + t.y, centre(2) + t.z),
                Vector3f(extent(0), extent(1), extent(2)));
}
} // namespace

AABB::AABB(const MinMaxBox& box) : m_Center(box.GetCenter()), m_Extent(box.GetExtent()) {}

bool AABB::Contains(const Vector3f& p) const
{
    return InRange(p, GetMin(), GetMax());
}

void AABB::GetCorners(Vector3f corners[8]) const
{
    // For example, i = 5 has bits 0 and 2 set and gives (+x, -y, +z).
    for (int i = 0; i < 8; ++i)
        corners[i] = m_Center + Vector3f(i & 1 ? m_Extent.x : -m_Extent.x, i & 2 ? m_Extent.y : -m_Extent.y,
                                         i & 4 ? m_Extent.z : -m_Extent.z);
}

void AABB::GrowToInclude(const Vector3f& p)
{
    // Both corners are taken before m_Center changes, since GetMin and GetMax read it. On one
    // axis, centre 0 and half size 1 grown to 3 spans -1 to 3, so centre 1 and half size 2.
    const Vector3f min = Min(GetMin(), p);
    const Vector3f max = Max(GetMax(), p);
    m_Center = (min + max) * 0.5f;
    m_Extent = (max - min) * 0.5f;
}

bool MinMaxBox::Contains(const Vector3f& p) const
{
    return InRange(p, m_Min, m_Max);
}

void MinMaxBox::GetCorners(Vector3f corners[8]) const
{
    const float z[2] = {m_Min.z, m_Max.z};
    for (int i = 0; i < 2; ++i)
    {
        // Goes round each z face in turn, so corners 2 and 3 of a face are swapped compared with
        // AABB::GetCorners; code that indexes corners cannot exchange the two.
        corners[i * 4 + 0] = Vector3f(m_Min.x, m_Min.y, z[i]);
        corners[i * 4 + 1] = Vector3f(m_Max.x, m_Min.y, z[i]);
        corners[i * 4 + 2] = Vector3f(m_Max.x, m_Max.y, z[i]);
        corners[i * 4 + 3] = Vector3f(m_Min.x, m_Max.y, z[i]);
    }
}

MinMaxBox MinMaxBox::Union(const MinMaxBox& a, const MinMaxBox& b)
{
    // IsEmpty accepts a box with only one corner at its empty value, so two empty inputs yield a
    // fresh default box rather than a copy of b.
    if (a.IsEmpty())
        return b.IsEmpty() ? MinMaxBox() : b;
    if (b.IsEmpty())
        return a;
    return MinMaxBox(Min(a.m_Min, b.m_Min), Max(a.m_Max, b.m_Max));
}

float SqrDistancePointAABB(const Vector3f& p, const AABB& box)
{
    Vector3f closest;
    float sqrDistance;
    ClosestPointOnAABB(p, box, closest, sqrDistance);
    return sqrDistance;
}

void ClosestPointOnAABB(const Vector3f& p, const AABB& box, Vector3f& outPoint, float& outSqrDistance)
{
    // Works relative to the centre, so each axis is a clamp to [-e, e]. With half size 1 and
    // offset 3, the excess d is 2, 4 is added to the sum and the offset becomes 1.
    const Vector3f offset = p - box.m_Center;
    float v[3] = {offset.x, offset.y, offset.z};
    const float e[3] = {box.m_Extent.x, box.m_Extent.y, box.m_Extent.z};
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        if (v[i] < -e[i])
        {
            const float d = v[i] + e[i];
            sum += d * d;
            v[i] = -e[i];
        }
        else if (v[i] > e[i])
        {
            const float d = v[i] - e[i];
            sum += d * d;
            v[i] = e[i];
        }
    }
    outSqrDistance = sum;
    // A zero sum returns p itself, avoiding the rounding of subtracting and re-adding the centre.
    outPoint = sum != 0.0f ? box.m_Center + Vector3f(v[0], v[1], v[2]) : p;
}

void TransformAABB(const AABB& box, const Matrix4x4f& m, int scaleKind, AABB& out)
{
    if (!(scaleKind & (kUniformScale | kNonUniformScale)))
    {
        out = TransformByAbsoluteMatrix(box, m, m.GetPosition());
        return;
    }

    Vector3f corners[8];
    box.GetCorners(corners);
    // Starts empty, so the first corner sets both its minimum and maximum.
    MinMaxBox bounds;
    for (const Vector3f& corner : corners)
        bounds.Encapsulate(m.MultiplyPoint3(corner));
    out = AABB(bounds);
}

void TransformAABBByMatrix3x3(const AABB& box, const Matrix3x3f& m, AABB& out)
{
    out = TransformByAbsoluteMatrix(box, m, Vector3f::zero);
}

void TransformAABBByRotationPosition(const AABB& box, const Quaternionf& rotation, const Vector3f& position,
                                     AABB& out)
{
    Matrix3x3f m;
    QuaternionToMatrix3x3(rotation, m);
    out = TransformByAbsoluteMatrix(box, m, position);
}

void InverseTransformAABB(const AABB& box, const Quaternionf& rotation, const Vector3f& position, AABB& out)
{
    Matrix3x3f m;
    // The conjugate is the inverse only for a unit quaternion, so rotation must be normalised.
    QuaternionToMatrix3x3(Conjugate(rotation), m);
    // Undoes the translation before the rotation, the reverse of how
    // TransformAABBByRotationPosition applies them.
    out = TransformByAbsoluteMatrix(AABB(box.m_Center - position, box.m_Extent), m, Vector3f::zero);
}

bool AABBsOverlap(const AABB& a, const AABB& b)
{
    // Boxes overlap when, on all three axes, the centres are closer than the summed half sizes.
    // Half sizes 1 and 2 with centres 3 apart only touch, and 3 > 3 fails.
    const Vector3f distance = Abs(a.m_Center - b.m_Center);
    const Vector3f reach = a.m_Extent + b.m_Extent;
    // Without branches: whether boxes overlap follows no pattern a branch
    // predictor could learn (the light tests run it for every object).
    return (reach.x > distance.x) & (reach.y > distance.y) & (reach.z > distance.z);
}
