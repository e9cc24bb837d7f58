/*
 * Keeps a kit capsule in step with a centre and a length given in the game object's local space.
 * Changes reach the kit by two routes: ScaleChanged rewrites the capsule's length, and the pose
 * functions place it from CapsuleCenter and a half turn about X. CreateShape builds the capsule
 * from the same values, so setters, loads and transform messages only have to update a shape that
 * exists.
 */
#include "Runtime/Dynamics/RaycastCollider.h"

#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Filters/RendererBounds.h"

#include <algorithm>
#include <cmath>

MIVRA_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(RaycastCollider, kConcreteClass,
                                            &RaycastCollider::InitializeClass, &RaycastCollider::CleanupClass)

namespace
{
constexpr int kChangedScale = 8;
constexpr int kPositionAndRotation = 3;

// The kit capsule lies along its Y axis: a half turn about X points it down.
Quaternionf HalfTurnAboutX()
{
    // A quaternion holds the sine and cosine of half the angle: for a half turn that is sin 90° =
    // 1 and cos 90° = 0, so the result is about (1, 0, 0, 0).
    const float half = 3.14159265f * 0.5f;
    return Quaternionf(std::sin(half), 0.0f, 0.0f, std::cos(half));
}
} // namespace

RaycastCollider::RaycastCollider(BaseAllocator* allocator, ObjectCreationMode mode)
    : Collider(allocator, mode)
{
}

void RaycastCollider::InitializeClass()
{
    RegisterMessageHandler<&RaycastCollider::TransformChanged>(kTransformChanged);
}

template <class TransferFunction> void RaycastCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    transfer.Transfer(m_Center, "m_Center", kSizeMetaFlag);
    transfer.Transfer(m_Length, "m_Length", kSizeMetaFlag);
}

MIVRA_IMPLEMENT_SERIALIZE(RaycastCollider)

void RaycastCollider::ResetToDefaults()
{
    Super::ResetToDefaults();
    m_Center = Vector3f::zero;
    m_Length = 1.0f;
}

void RaycastCollider::ResetWithContext()
{
    AABB bounds;
    GameObject* gameObject = GetGameObject();
    const bool found = gameObject != nullptr && CalculateLocalAABB(*gameObject, bounds);
    // From the middle of the object to its bottom.
    SetLength(found ? bounds.m_Extent.y : 1.0f);
    // Set after the length, because the capsule's place depends on both. Bounds centred on the
    // origin with a Y extent of 1 give a ray from y = 0 to y = -1.
    SetCenter(found ? bounds.m_Center : Vector3f::zero);
}

void RaycastCollider::OnAfterLoad(int mode)
{
    if (m_Shape != nullptr)
    {
        if (std::isnan(m_Length))
            SetDirty();
        ScaleChanged();
        if (std::isnan(m_Center.x) || std::isnan(m_Center.y) || std::isnan(m_Center.z))
            SetDirty();
        TransformChanged(kPositionAndRotation);
    }
    Super::OnAfterLoad(mode);
}

float RaycastCollider::GetGlobalLength() const
{
    const Transform* transform = TransformOfComponent(*this);
    const float scaleY = transform != nullptr ? transform->GetWorldScaleLossy().y : 1.0f;
    // A mirrored object has a negative scale, hence the absolute value: length 2 under a Y scale
    // of -3 gives 6. The floor keeps a zero length or scale from producing an empty capsule.
    return std::max(1e-5f, std::abs(m_Length * scaleY));
}

Vector3f RaycastCollider::CapsuleCenter() const
{
    // With a centre at y = 1 and a length of 2 the capsule is centred on y = 0 and spans 1 down to
    // -1.
    return Vector3f(m_Center.x, m_Center.y - 0.5f * m_Length, m_Center.z);
}

void RaycastCollider::SetLength(float length)
{
    StoreSetting(m_Length, length);
    ScaleChanged();
}

void RaycastCollider::SetCenter(const Vector3f& center)
{
    StoreSetting(m_Center, center);
    if (m_Shape != nullptr)
        TransformChanged(kPositionAndRotation | kOwnSettingsChanged);
}

void RaycastCollider::CreateShape()
{
    if (m_Shape != nullptr)
        ReleaseShape();
    KitShapeDesc desc;
    desc.geometry.kind = KitGeometry::kCapsule;
    // The radius is chosen here only: a later trigger change keeps it.
    desc.geometry.size = Vector3f(GetIsTrigger() ? kTriggerRadius : kSolidRadius, GetGlobalLength(), 0.0f);
    desc.massless = true;
    FinalizeCreate(desc);
}

void RaycastCollider::ScaleChanged()
{
    if (m_Shape == nullptr)
        return;
    // Only y, the length, is replaced; x keeps the radius that CreateShape picked.
    Vector3f size = m_Shape->GetGeometry().size;
    size.y = GetGlobalLength();
    m_Shape->SetGeometrySize(size);
}

// Must use the same centre and half turn as UpdateShapePose, or the computed pose and the shape's
// real one would disagree.
bool RaycastCollider::CalculateLocalPose(const Transform& own, const Transform& body, Matrix4x4f& pose) const
{
    return CalculatePoseWithCenter(own, body, CapsuleCenter(), pose, HalfTurnAboutX());
}

void RaycastCollider::UpdateShapePose()
{
    SetShapePoseWithCenter(CapsuleCenter(), HalfTurnAboutX());
}

void RaycastCollider::TransformChanged(int mask)
{
    // No mass update at any step: the ray weighs nothing.
    if (RePoseShape(mask) && (mask & kChangedScale))
        ScaleChanged();
}
