/*
 * Keeps a box's size and centre and turns them into a physics shape. The fields stay in local,
 * unscaled units; the transform's scale enters through GetGlobalExtents, which both shape creation
 * and scale changes use. The setters hand their values to shared setting helpers, and loading and
 * resetting go through those setters too. The centre affects only the pose, the size only the
 * geometry.
 */
#include "Runtime/Dynamics/BoxCollider.h"

#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Filters/RendererBounds.h"

#include <cmath>
#include <type_traits>

MIVRA_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(BoxCollider, kConcreteClass, &BoxCollider::InitializeClass,
                                            &BoxCollider::CleanupClass)

BoxCollider::BoxCollider(BaseAllocator* allocator, ObjectCreationMode mode) : Collider(allocator, mode) {}

void BoxCollider::InitializeClass()
{
    RegisterMessageHandler<&BoxCollider::TransformChanged>(kTransformChanged);
}

template <class TransferFunction> void BoxCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    transfer.SetVersion(2);
    // Only this reader branches on the version. An old half size of 0.5 becomes a size of 1, and
    // the early return keeps the current field names from being read afterwards.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        if (!transfer.IsCurrentVersion())
        {
            // Old data holds the half sizes.
            transfer.Transfer(m_Size, "m_Extents");
            m_Size = m_Size * 2.0f;
            transfer.Transfer(m_Center, "m_Center");
            return;
        }
    transfer.Transfer(m_Size, "m_Size", kSizeMetaFlag);
    transfer.Transfer(m_Center, "m_Center");
}

MIVRA_IMPLEMENT_SERIALIZE(BoxCollider)

void BoxCollider::ResetToDefaults()
{
    Super::ResetToDefaults();
    m_Size = Vector3f::one;
    m_Center = Vector3f::zero;
}

void BoxCollider::ResetWithContext()
{
    AABB bounds;
    GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && CalculateLocalAABB(*gameObject, bounds))
    {
        // Bounds carry half sizes, the collider full ones, hence the doubling.
        SetSize(bounds.m_Extent * 2.0f);
        SetCenter(bounds.m_Center);
    }
    else
    {
        SetSize(Vector3f::one);
        SetCenter(Vector3f::zero);
    }
}

void BoxCollider::OnAfterLoad(int mode)
{
    // Loading writes the fields directly, so an existing shape is updated by passing them through
    // the setters. Without one there is nothing to update, as CreateShape reads the fields itself.
    if (m_Shape != nullptr)
    {
        SetSize(m_Size);
        SetCenter(m_Center);
    }
    Super::OnAfterLoad(mode);
}

Vector3f BoxCollider::GetGlobalExtents() const
{
    const Transform* transform =
        GetGameObject() != nullptr ? GetGameObject()->QueryComponent<Transform>() : nullptr;
    const Vector3f scale = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f::one;
    // Mirroring scales would give negative extents, so the sign is dropped: size (1, 2, 3) under
    // scale (2, -1, 1) gives (1, 1, 1.5). Without a transform the scale counts as one.
    return Abs(Scale(scale, m_Size) * 0.5f);
}

void BoxCollider::SetSize(const Vector3f& size)
{
    SetSizeSetting(m_Size, size);
}

void BoxCollider::SetCenter(const Vector3f& center)
{
    SetCenterSetting(m_Center, center);
}

void BoxCollider::CreateShape()
{
    if (m_Shape != nullptr)
        ReleaseShape();
    KitShapeDesc desc;
    desc.geometry.kind = KitGeometry::kBox;
    desc.geometry.size = GetGlobalExtents();
    FinalizeCreate(desc);
}

void BoxCollider::ScaleChanged()
{
    // Resizes the shape in place instead of building a new one.
    if (m_Shape != nullptr)
        m_Shape->SetGeometrySize(GetGlobalExtents());
}

bool BoxCollider::CalculateLocalPose(const Transform& own, const Transform& body, Matrix4x4f& pose) const
{
    return CalculatePoseWithCenter(own, body, m_Center, pose);
}

void BoxCollider::UpdateShapePose()
{
    SetShapePoseWithCenter(m_Center);
}

// The eight corners of the box shrunk by the factor about its centre: size 2 with factor 0.5 puts
// them 0.5 from the centre on each axis. They are in local space, without the transform's scale.
std::vector<Vector3f> BoxCollider::CreateCCDSkeleton(float factor) const
{
    const Vector3f h = m_Size * (0.5f * factor);
    std::vector<Vector3f> points;
    for (const float x : {h.x, -h.x})
        for (const float y : {-h.y, h.y})
            for (const float z : {-h.z, h.z})
                points.push_back(Vector3f(x, y, z) + m_Center);
    return points;
}
