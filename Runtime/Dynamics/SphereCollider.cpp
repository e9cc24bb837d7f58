/*
 * Gives a game object a sphere shape described by a local radius and centre. Creation and scale
 * changes both send the radius from GetGlobalRadius, while the centre reaches the shape
 * separately, through its pose.
 */
#include "Runtime/Dynamics/SphereCollider.h"

#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Filters/RendererBounds.h"

#include <algorithm>
#include <cmath>

MIVRA_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(SphereCollider, kConcreteClass, &SphereCollider::InitializeClass,
                                            &SphereCollider::CleanupClass)

SphereCollider::SphereCollider(BaseAllocator* allocator, ObjectCreationMode mode) : Collider(allocator, mode)
{
}

void SphereCollider::InitializeClass()
{
    RegisterMessageHandler<&SphereCollider::TransformChanged>(kTransformChanged);
}

template <class TransferFunction> void SphereCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    transfer.SetVersion(2);
    transfer.Transfer(m_Radius, "m_Radius", kSizeMetaFlag);
    transfer.Transfer(m_Center, "m_Center");
}

MIVRA_IMPLEMENT_SERIALIZE(SphereCollider)

void SphereCollider::ResetToDefaults()
{
    Super::ResetToDefaults();
    m_Radius = 0.5f;
    m_Center = Vector3f::zero;
}

void SphereCollider::ResetWithContext()
{
    AABB bounds;
    GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && CalculateLocalAABB(*gameObject, bounds))
    {
        // The largest half extent becomes the radius: extents of 1, 2 and 0.5 give 2. The corners
        // of the box can still stick out.
        SetRadius(std::max({bounds.m_Extent.x, bounds.m_Extent.y, bounds.m_Extent.z}));
        SetCenter(bounds.m_Center);
    }
    else
    {
        SetRadius(0.5f);
        SetCenter(Vector3f::zero);
    }
}

void SphereCollider::OnAfterLoad(int mode)
{
    // An existing shape still has its earlier size and place, so the loaded fields are passed
    // through their own setters.
    if (m_Shape != nullptr)
    {
        SetRadius(m_Radius);
        SetCenter(m_Center);
    }
    Super::OnAfterLoad(mode);
}

// A sphere cannot be stretched, so the largest absolute axis scale counts: radius 0.5 under a
// scale of (1, -3, 2) gives 1.5. The lower bound keeps a zero radius or scale from producing an
// empty sphere.
float SphereCollider::GetGlobalRadius() const
{
    const Transform* transform =
        GetGameObject() != nullptr ? GetGameObject()->QueryComponent<Transform>() : nullptr;
    const Vector3f scale = Abs(transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f::one);
    const float radius = std::abs(m_Radius * std::max({scale.x, scale.y, scale.z}));
    // A NaN passes to fail the validity test.
    return radius < 1e-5f ? 1e-5f : radius;
}

void SphereCollider::SetRadius(float radius)
{
    SetSizeSetting(m_Radius, radius);
}

void SphereCollider::SetCenter(const Vector3f& center)
{
    SetCenterSetting(m_Center, center);
}

void SphereCollider::CreateShape()
{
    if (m_Shape != nullptr)
        ReleaseShape();
    KitShapeDesc desc;
    desc.geometry.kind = KitGeometry::kSphere;
    // Only x carries the radius; ScaleChanged has to use the same layout.
    desc.geometry.size = Vector3f(GetGlobalRadius(), 0.0f, 0.0f);
    FinalizeCreate(desc);
}

// Resizes the shape in place instead of creating it again; without one there is nothing to do, as
// CreateShape reads the scale itself.
void SphereCollider::ScaleChanged()
{
    if (m_Shape != nullptr)
        m_Shape->SetGeometrySize(Vector3f(GetGlobalRadius(), 0.0f, 0.0f));
}

bool SphereCollider::CalculateLocalPose(const Transform& own, const Transform& body, Matrix4x4f& pose) const
{
    return CalculatePoseWithCenter(own, body, m_Center, pose);
}

void SphereCollider::UpdateShapePose()
{
    SetShapePoseWithCenter(m_Center);
}

// Returns the six points where the axes through the centre meet a sphere shrunk or grown by the
// factor: radius 2 and factor 0.5 put them 1 away from m_Center. They use the local radius,
// without the transform's scale or the lower bound of GetGlobalRadius.
std::vector<Vector3f> SphereCollider::CreateCCDSkeleton(float factor) const
{
    const float r = m_Radius * factor;
    return {Vector3f(0.0f, -r, 0.0f) + m_Center, Vector3f(-r, 0.0f, 0.0f) + m_Center,
            Vector3f(0.0f, 0.0f, -r) + m_Center, Vector3f(r, 0.0f, 0.0f) + m_Center,
            Vector3f(0.0f, 0.0f, r) + m_Center,  Vector3f(0.0f, r, 0.0f) + m_Center};
}
