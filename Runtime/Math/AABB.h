#pragma once
// Axis-aligned boxes in two forms: centre and half size, and minimum and
// maximum corner. Faces count as inside.

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

class MinMaxBox;

class AABB
{
public:
    Vector3f m_Center;
    Vector3f m_Extent;

    AABB() = default;
    constexpr AABB(const Vector3f& center, const Vector3f& extent) : m_Center(center), m_Extent(extent) {}
    explicit AABB(const MinMaxBox& box);

    // Arrays of them are stored as their floats back to back.
    using BulkSerializeScalar = float;
    static const char* GetTypeString() { return "AABB"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Center, "m_Center");
        transfer.Transfer(m_Extent, "m_Extent");
    }

    Vector3f GetMin() const { return m_Center - m_Extent; }
    Vector3f GetMax() const { return m_Center + m_Extent; }

    bool Contains(const Vector3f& p) const;
    // Corner i takes +extent on x for bit 0 of i, on y for bit 1, on z for bit 2.
    void GetCorners(Vector3f corners[8]) const;
    void GrowToInclude(const Vector3f& p);

    friend constexpr bool operator==(const AABB&, const AABB&) = default;
};

class MinMaxBox
{
public:
    Vector3f m_Min;
    Vector3f m_Max;

    // The empty box.
    constexpr MinMaxBox() : m_Min(Vector3f::infinityVec), m_Max(-Vector3f::infinityVec) {}
    constexpr MinMaxBox(const Vector3f& min, const Vector3f& max) : m_Min(min), m_Max(max) {}
    explicit MinMaxBox(const AABB& box) : m_Min(box.GetMin()), m_Max(box.GetMax()) {}

    bool IsEmpty() const { return m_Min == Vector3f::infinityVec || m_Max == -Vector3f::infinityVec; }
    Vector3f GetCenter() const { return (m_Min + m_Max) * 0.5f; }
    Vector3f GetExtent() const { return (m_Max - m_Min) * 0.5f; }

    bool Contains(const Vector3f& p) const;
    // (min.x, min.y, min.z), (max.x, min.y, min.z), (max.x, max.y, min.z),
    // (min.x, max.y, min.z), then the same four with max.z.
    void GetCorners(Vector3f corners[8]) const;
    // Inline: mesh fills grow a box by every vertex they write.
    void Encapsulate(const Vector3f& p)
    {
        m_Min = Min(m_Min, p);
        m_Max = Max(m_Max, p);
    }

    // The smallest box containing both; an empty box is ignored.
    static MinMaxBox Union(const MinMaxBox& a, const MinMaxBox& b);

    friend constexpr bool operator==(const MinMaxBox&, const MinMaxBox&) = default;
};

// 0 for a point inside.
float SqrDistancePointAABB(const Vector3f& p, const AABB& box);
void ClosestPointOnAABB(const Vector3f& p, const AABB& box, Vector3f& outPoint, float& outSqrDistance);

// The world box of a local box; scaleKind is the matrix's combined ScaleKind.
// Without a uniform or non-uniform scale bit the extent comes from the
// absolute matrix, otherwise from the eight transformed corners. out may be box.
void TransformAABB(const AABB& box, const Matrix4x4f& m, int scaleKind, AABB& out);
void TransformAABBByMatrix3x3(const AABB& box, const Matrix3x3f& m, AABB& out);
void TransformAABBByRotationPosition(const AABB& box, const Quaternionf& rotation, const Vector3f& position,
                                     AABB& out);
// The box in the local space of (position, rotation).
void InverseTransformAABB(const AABB& box, const Quaternionf& rotation, const Vector3f& position, AABB& out);

// Strict: boxes that only touch do not overlap.
bool AABBsOverlap(const AABB& a, const AABB& b);
