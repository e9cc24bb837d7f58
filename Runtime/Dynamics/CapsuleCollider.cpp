/*
 * Keeps a capsule's radius, height, axis and centre and turns them into a physics shape. The
 * capsule is handled as standing along y throughout; AxisRotation then tips it onto the chosen
 * axis, both in the shape's pose and in the points for continuous collision. Scaled sizes come
 * from GetGlobalRadiusAndHeight, which shape creation and scale changes share. Loading and
 * resetting go through the setters, as a direct field write would not reach an existing shape.
 */
#include "Runtime/Dynamics/CapsuleCollider.h"

#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Filters/RendererBounds.h"

#include <algorithm>
#include <cmath>

MIVRA_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(CapsuleCollider, kConcreteClass,
                                            &CapsuleCollider::InitializeClass, &CapsuleCollider::CleanupClass)

CapsuleCollider::CapsuleCollider(BaseAllocator* allocator, ObjectCreationMode mode)
    : Collider(allocator, mode)
{
}

void CapsuleCollider::InitializeClass()
{
    RegisterMessageHandler<&CapsuleCollider::TransformChanged>(kTransformChanged);
}

template <class TransferFunction> void CapsuleCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    transfer.Transfer(m_Radius, "m_Radius", kSizeMetaFlag);
    transfer.Transfer(m_Height, "m_Height", kSizeMetaFlag);
    transfer.Transfer(m_Direction, "m_Direction");
    transfer.Transfer(m_Center, "m_Center");
}

MIVRA_IMPLEMENT_SERIALIZE(CapsuleCollider)

void CapsuleCollider::ResetToDefaults()
{
    Super::ResetToDefaults();
    m_Radius = 0.5f;
    m_Height = 1.0f;
    m_Direction = 1;
    m_Center = Vector3f::zero;
}

void CapsuleCollider::ResetWithContext()
{
    AABB bounds;
    GameObject* gameObject = GetGameObject();
    // The bounds are used only when the call succeeds; otherwise the capsule gets the same radius,
    // height and centre as ResetToDefaults. Half extents of (1, 2, 0.5) give radius 1 and height
    // 4.
    if (gameObject != nullptr && CalculateLocalAABB(*gameObject, bounds))
    {
        // Fitted as if upright, as thick as the wider of x and z; the
        // direction stays as it is.
        SetRadius(std::max(bounds.m_Extent.x, bounds.m_Extent.z));
        SetHeight(bounds.m_Extent.y * 2.0f);
        SetCenter(bounds.m_Center);
    }
    else
    {
        SetRadius(0.5f);
        SetHeight(1.0f);
        SetCenter(Vector3f::zero);
    }
}

void CapsuleCollider::OnAfterLoad(int mode)
{
    if (m_Shape != nullptr)
    {
        SetRadius(m_Radius);
        SetCenter(m_Center);
    }
    Super::OnAfterLoad(mode);
}

void CapsuleCollider::GetGlobalRadiusAndHeight(float& radius, float& height) const
{
    ScaledCapsuleSize(TransformOfComponent(*this), m_Radius, m_Height, radius, height);
}

// The rotation that carries the y axis onto the capsule's axis: 0 turns it a quarter about z onto
// +x, 2 a quarter about x onto +z. Any other value leaves the capsule along y, so an odd stored
// direction still yields a valid rotation.
Quaternionf CapsuleCollider::AxisRotation() const
{
    // Sine and cosine of 45 degrees, since a quaternion holds half the angle of its 90 degree
    // turn.
    constexpr float kHalf = 0.70710678f;
    switch (m_Direction)
    {
    case 0:
        return Quaternionf(0.0f, 0.0f, -kHalf, kHalf);
    case 2:
        return Quaternionf(kHalf, 0.0f, 0.0f, kHalf);
    default:
        return Quaternionf::identity;
    }
}

void CapsuleCollider::SetRadius(float radius)
{
    SetSizeSetting(m_Radius, radius);
}

void CapsuleCollider::SetHeight(float height)
{
    SetSizeSetting(m_Height, height);
}

void CapsuleCollider::SetDirection(int direction)
{
    // Stored before the notification, so that a pose worked out in response already sees the new
    // axis through AxisRotation.
    StoreSetting(m_Direction, direction);
    TransformChanged(kOwnSettingsChanged);
}

void CapsuleCollider::SetCenter(const Vector3f& center)
{
    SetCenterSetting(m_Center, center);
}

void CapsuleCollider::CreateShape()
{
    // An existing shape is released first, so calling this again replaces the shape.
    if (m_Shape != nullptr)
        ReleaseShape();
    KitShapeDesc desc;
    desc.geometry.kind = KitGeometry::kCapsule;
    // For a capsule, the geometry's size holds the radius in x and the height in y. ScaleChanged
    // must fill it the same way.
    GetGlobalRadiusAndHeight(desc.geometry.size.x, desc.geometry.size.y);
    FinalizeCreate(desc);
}

void CapsuleCollider::ScaleChanged()
{
    if (m_Shape == nullptr)
        return;
    // Zeroed because only x and y are filled in below.
    Vector3f size = Vector3f::zero;
    GetGlobalRadiusAndHeight(size.x, size.y);
    m_Shape->SetGeometrySize(size);
}

bool CapsuleCollider::CalculateLocalPose(const Transform& own, const Transform& body, Matrix4x4f& pose) const
{
    return CalculatePoseWithCenter(own, body, m_Center, pose, AxisRotation());
}

void CapsuleCollider::UpdateShapePose()
{
    SetShapePoseWithCenter(m_Center, AxisRotation());
}

// Ten points: one at each end and a ring of four at each of two heights. Radius 0.5, height 1 and
// factor 1 put the rings at y -0.5 and 0.5 and the ends at -1 and 1. The transform's scale is not
// applied.
std::vector<Vector3f> CapsuleCollider::CreateCCDSkeleton(float factor) const
{
    const float r = factor * m_Radius;
    const float h = 0.5f * m_Height * factor;
    std::vector<Vector3f> points = {Vector3f(0.0f, -(r + h), 0.0f)};
    for (const float y : {-h, h})
        points.insert(points.end(), {Vector3f(-r, y, 0.0f), Vector3f(0.0f, y, -r), Vector3f(r, y, 0.0f),
                                     Vector3f(0.0f, y, r)});
    points.push_back(Vector3f(0.0f, r + h, 0.0f));
    const Quaternionf axis = AxisRotation();
    // Rotation comes before the offset, because the centre is already in local space and must not
    // be turned with the axis. With direction 0, the point (0, 1, 0) becomes (1, 0, 0) and is then
    // moved by the centre.
    for (Vector3f& point : points)
        point = RotateVectorByQuat(axis, point) + m_Center;
    return points;
}
