/*
 * Turns the stored settings of a vehicle wheel into a kit wheel shape and keeps the two in step.
 * CreateShape builds the whole descriptor from the members; after that each setter stores its
 * value, pushes the converted form to the kit's wheel if there is one, and wakes the body so that
 * the change takes effect. Sizes go through GetGlobalRadius and GetGlobalSuspensionDistance, which
 * apply the transform's scale. Torques and steering are not stored here at all: they are read from
 * and written to the kit's wheel directly.
 */
#include "Runtime/Dynamics/WheelCollider.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/PhysicsKitWheel.h"
#include "Runtime/Filters/RendererBounds.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>

MIVRA_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(WheelCollider, kConcreteClass, &WheelCollider::InitializeClass,
                                            &WheelCollider::CleanupClass)

namespace
{
constexpr float kWheelPi = 3.1415927f;
// The floor for radius, suspension travel and mass alike, so that none of them reaches the kit as
// zero or negative.
constexpr float kSmallestWheelSize = 1e-5f;
constexpr TransferMetaFlags kWheelCenterMetaFlag = 0x2000;
// The second of the world's two extra materials: no friction, so that all
// of a tire's grip comes from its curves.
constexpr int kFrictionlessMaterial = 2;
// Used by both resets. The struct's own initial values differ: 0.02 and 0.01 with a stiffness of
// 1000000, where this curve holds 20000 and 10000 with a stiffness of 1.
const WheelFrictionCurve kDefaultFriction{1.0f, 20000.0f, 2.0f, 10000.0f, 1.0f};

KitSpringDesc ToKit(const JointSpring& spring)
{
    return KitSpringDesc{spring.spring, spring.damper, spring.targetPosition};
}

KitTireFunctionDesc ToKit(const WheelFrictionCurve& curve)
{
    return KitTireFunctionDesc{curve.extremumSlip, curve.extremumValue, curve.asymptoteSlip,
                               curve.asymptoteValue, curve.stiffnessFactor};
}

float InverseMass(float mass)
{
    // The floor keeps the division finite: a mass of 20 gives 0.05, and a mass of 0 gives about
    // 100000 instead of infinity.
    return 1.0f / std::max(mass, kSmallestWheelSize);
}
} // namespace

WheelCollider::WheelCollider(BaseAllocator* allocator, ObjectCreationMode mode) : Collider(allocator, mode) {}

void WheelCollider::InitializeClass()
{
    RegisterMessageHandler<&WheelCollider::TransformChanged>(kTransformChanged);
}

template <class TransferFunction> void WheelCollider::Transfer(TransferFunction& transfer)
{
    // The collider's material and trigger flag are not stored for this class.
    Component::Transfer(transfer);
    transfer.Transfer(m_Center, "m_Center", kWheelCenterMetaFlag);
    transfer.Transfer(m_Radius, "m_Radius", kSizeMetaFlag);
    transfer.Transfer(m_SuspensionDistance, "m_SuspensionDistance", kSizeMetaFlag);
    transfer.Transfer(m_SuspensionSpring, "m_SuspensionSpring", kSizeMetaFlag);
    transfer.Transfer(m_Mass, "m_Mass", kSizeMetaFlag);
    transfer.Transfer(m_ForwardFriction, "m_ForwardFriction");
    transfer.Transfer(m_SidewaysFriction, "m_SidewaysFriction");
}

MIVRA_IMPLEMENT_SERIALIZE(WheelCollider)

void WheelCollider::ResetToDefaults()
{
    Super::ResetToDefaults();
    m_Center = Vector3f::zero;
    m_SuspensionSpring = JointSpring{1.0f, 0.0f, 0.0f};
    m_ForwardFriction = kDefaultFriction;
    m_SidewaysFriction = kDefaultFriction;
    m_Radius = 1.0f;
    m_SuspensionDistance = 0.1f;
    m_Mass = 1.0f;
}

void WheelCollider::ResetWithContext()
{
    AABB bounds;
    GameObject* gameObject = GetGameObject();
    // The wheel is fitted to the game object's local bounds: a Y extent of 0.4 gives a radius of
    // 0.4 and a travel of 0.04. Without a game object or bounds it falls back to the radius and
    // travel of ResetToDefaults. The setters are used rather than the members, so an existing
    // wheel follows.
    if (gameObject != nullptr && CalculateLocalAABB(*gameObject, bounds))
    {
        SetCenter(bounds.m_Center);
        SetRadius(bounds.m_Extent.y);
        SetSuspensionDistance(0.1f * bounds.m_Extent.y);
    }
    else
    {
        SetCenter(Vector3f::zero);
        SetRadius(1.0f);
        SetSuspensionDistance(0.1f);
    }
    SetForwardFriction(kDefaultFriction);
    SetSidewaysFriction(kDefaultFriction);
}

void WheelCollider::OnAfterLoad(int mode)
{
    // Loading writes the members directly, past the setters, so an existing shape would still hold
    // the old values. Passing each member through its own setter pushes it to the kit. Without a
    // shape nothing is needed, as CreateShape reads the members itself.
    if (m_Shape != nullptr)
    {
        SetCenter(m_Center);
        SetRadius(m_Radius);
        SetSuspensionDistance(m_SuspensionDistance);
        SetSuspensionSpring(m_SuspensionSpring);
        SetForwardFriction(m_ForwardFriction);
        SetSidewaysFriction(m_SidewaysFriction);
        SetMass(m_Mass);
    }
    Super::OnAfterLoad(mode);
}

float WheelCollider::GetGlobalRadius() const
{
    const Transform* transform = TransformOfComponent(*this);
    // Only the Y scale counts, and its sign is dropped: a radius of 0.5 under a scale of -2 gives
    // 1. A scale of 0 gives the floor of 1e-5. Without a transform the scale is taken as 1.
    const float scale = transform != nullptr ? transform->GetWorldScaleLossy().y : 1.0f;
    return std::max(kSmallestWheelSize, std::abs(m_Radius * scale));
}

float WheelCollider::GetGlobalSuspensionDistance() const
{
    const Transform* transform = TransformOfComponent(*this);
    const float scale = transform != nullptr ? transform->GetWorldScaleLossy().y : 1.0f;
    return std::max(kSmallestWheelSize, std::abs(m_SuspensionDistance * scale));
}

KitWheel* WheelCollider::GetKitWheel() const
{
    return m_Shape != nullptr ? m_Shape->GetWheel() : nullptr;
}

void WheelCollider::CreateShape()
{
    // The old shape goes first, so that a repeated call replaces the wheel instead of adding a
    // second one.
    if (m_Shape != nullptr)
        ReleaseShape();
    KitWheelDesc wheel;
    wheel.radius = GetGlobalRadius();
    wheel.suspensionTravel = GetGlobalSuspensionDistance();
    wheel.suspension = ToKit(m_SuspensionSpring);
    wheel.inverseWheelMass = InverseMass(m_Mass);
    wheel.wheelFlags = kKitWheelInputLateralSlipVelocity | kKitWheelInputLongitudalSlipVelocity;
    wheel.longitudalTireForceFunction = ToKit(m_ForwardFriction);
    wheel.lateralTireForceFunction = ToKit(m_SidewaysFriction);
    KitShapeDesc desc;
    desc.geometry.kind = KitGeometry::kWheel;
    // The wheel's radius is held twice, in the wheel and as the X of the geometry's size.
    // ScaleChanged and SetRadius must update both together.
    desc.geometry.size = Vector3f(wheel.radius, 0.0f, 0.0f);
    // The descriptor holds a pointer to the local wheel, which therefore has to live until
    // FinalizeCreate returns.
    desc.wheel = &wheel;
    desc.materialIndex = kFrictionlessMaterial;
    desc.massless = true;
    // A wheel is never a trigger.
    SetIsTrigger(false);
    // Without a body the component is left with no shape: the settings stay in the members, and
    // the setters go on storing them until a later CreateShape succeeds.
    if (FindNewAttachedRigidbody() != nullptr)
        FinalizeCreate(desc, true);
    else
        ErrorStringWithInstanceID("WheelCollider requires an attached Rigidbody to function.",
                                  GetInstanceID());
}

void WheelCollider::WakeUp()
{
    if (m_Shape != nullptr)
        m_Shape->GetActor().WakeUp();
}

void WheelCollider::ScaleChanged()
{
    KitWheel* wheel = GetKitWheel();
    if (wheel == nullptr)
        return;
    wheel->SetRadius(GetGlobalRadius());
    // The radius is read back from the wheel, so that the geometry gets the value the wheel really
    // holds.
    m_Shape->SetGeometrySize(Vector3f(wheel->GetRadius(), 0.0f, 0.0f));
    wheel->SetSuspensionTravel(GetGlobalSuspensionDistance());
    WakeUp();
}

bool WheelCollider::CalculateLocalPose(const Transform& own, const Transform& body, Matrix4x4f& pose) const
{
    return CalculatePoseWithCenter(own, body, m_Center, pose);
}

void WheelCollider::UpdateShapePose()
{
    SetShapePoseWithCenter(m_Center);
}

void WheelCollider::TransformChanged(int mask)
{
    // The body's mass does not follow a wheel: it is not solid.
    if (!RePoseShape(mask))
        return;
    if (mask & 8)
        ScaleChanged();
    WakeUp();
}

void WheelCollider::SetCenter(const Vector3f& center)
{
    StoreSetting(m_Center, center);
    if (m_Shape == nullptr)
        return;
    TransformChanged(kCenterChanged);
    // TransformChanged returns before its own wake-up when the shape was not posed anew, so the
    // body is woken here as well.
    WakeUp();
}

void WheelCollider::SetRadius(float radius)
{
    // Stored first, because GetGlobalRadius below computes from the member and not from the
    // argument.
    StoreSetting(m_Radius, radius);
    if (KitWheel* wheel = GetKitWheel())
    {
        wheel->SetRadius(GetGlobalRadius());
        m_Shape->SetGeometrySize(Vector3f(wheel->GetRadius(), 0.0f, 0.0f));
        WakeUp();
    }
}

void WheelCollider::SetSuspensionDistance(float distance)
{
    StoreSetting(m_SuspensionDistance, distance);
    if (KitWheel* wheel = GetKitWheel())
    {
        wheel->SetSuspensionTravel(GetGlobalSuspensionDistance());
        WakeUp();
    }
}

void WheelCollider::SetSuspensionSpring(const JointSpring& spring)
{
    StoreSetting(m_SuspensionSpring, spring);
    if (KitWheel* wheel = GetKitWheel())
    {
        wheel->SetSuspension(ToKit(m_SuspensionSpring));
        WakeUp();
    }
}

void WheelCollider::SetMass(float mass)
{
    // Clamped as it is stored, so GetMass returns the value in use: after SetMass(0) it reads
    // 1e-5.
    StoreSetting(m_Mass, std::max(mass, kSmallestWheelSize));
    if (KitWheel* wheel = GetKitWheel())
    {
        wheel->SetInverseWheelMass(InverseMass(m_Mass));
        WakeUp();
    }
}

void WheelCollider::SetForwardFriction(const WheelFrictionCurve& curve)
{
    StoreSetting(m_ForwardFriction, curve);
    if (KitWheel* wheel = GetKitWheel())
    {
        wheel->SetLongitudalTireForceFunction(ToKit(m_ForwardFriction));
        WakeUp();
    }
}

void WheelCollider::SetSidewaysFriction(const WheelFrictionCurve& curve)
{
    StoreSetting(m_SidewaysFriction, curve);
    if (KitWheel* wheel = GetKitWheel())
    {
        wheel->SetLateralTireForceFunction(ToKit(m_SidewaysFriction));
        WakeUp();
    }
}

float WheelCollider::GetMotorTorque() const
{
    const KitWheel* wheel = GetKitWheel();
    return wheel != nullptr ? wheel->GetMotorTorque() : 0.0f;
}

void WheelCollider::SetMotorTorque(float torque)
{
    // Without a wheel the torque is dropped, not remembered. CreateShape does not set it either,
    // so a caller has to set it again after the shape is made anew; the same holds for brake
    // torque and steering.
    if (KitWheel* wheel = GetKitWheel())
    {
        wheel->SetMotorTorque(torque);
        WakeUp();
    }
}

float WheelCollider::GetBrakeTorque() const
{
    const KitWheel* wheel = GetKitWheel();
    return wheel != nullptr ? wheel->GetBrakeTorque() : 0.0f;
}

void WheelCollider::SetBrakeTorque(float torque)
{
    if (KitWheel* wheel = GetKitWheel())
    {
        wheel->SetBrakeTorque(torque);
        WakeUp();
    }
}

float WheelCollider::GetSteerAngle() const
{
    const KitWheel* wheel = GetKitWheel();
    // The kit's angle is in radians: pi / 2 becomes 0.25 of a turn, then 90 degrees.
    return wheel != nullptr ? wheel->GetSteerAngle() * 0.5f / kWheelPi * 360.0f : 0.0f;
}

void WheelCollider::SetSteerAngle(float degrees)
{
    if (KitWheel* wheel = GetKitWheel())
    {
        // The reverse of GetSteerAngle: 90 degrees is a quarter turn, which gives about 1.5708
        // radians.
        wheel->SetSteerAngle(degrees / 360.0f * 2.0f * kWheelPi);
        WakeUp();
    }
}

float WheelCollider::GetRpm() const
{
    const KitWheel* wheel = GetKitWheel();
    // Radians per second are divided by 2 pi for turns per second and multiplied by 60: an axle
    // speed of 12.566 gives about 120.
    return wheel != nullptr ? float(double(wheel->GetAxleSpeed()) / 6.2831854820251465 * 60.0) : 0.0f;
}

bool WheelCollider::IsGrounded() const
{
    KitWheelContactData contact;
    const KitWheel* wheel = GetKitWheel();
    // A contact record without another shape does not count as ground. GetGroundHit applies the
    // same test, so the two agree.
    return wheel != nullptr && wheel->GetContact(contact) && contact.otherShape != nullptr;
}

bool WheelCollider::GetGroundHit(WheelGroundHit& hit) const
{
    KitWheelContactData contact;
    const KitWheel* wheel = GetKitWheel();
    if (wheel == nullptr || !wheel->GetContact(contact) || contact.otherShape == nullptr)
        return false;
    hit.point = contact.contactPoint;
    hit.normal = contact.contactNormal;
    hit.forwardDir = contact.longitudalDirection;
    hit.sidewaysDir = contact.lateralDirection;
    hit.force = contact.contactForce;
    hit.forwardSlip = contact.longitudalSlip;
    hit.sidewaysSlip = contact.lateralSlip;
    // The cast is unchecked: it relies on the user data of a shape that a wheel can touch being
    // its Collider.
    hit.collider = static_cast<Collider*>(contact.otherShape->GetUserData());
    return true;
}
