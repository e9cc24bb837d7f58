/*
 * Translates the hinge's stored spring, motor and limits, whose angles are in degrees, into the
 * radians of the kit's revolute joint. Create writes them all into a description, while the
 * setters store a value first and then change just that part of a live joint. Without a live joint
 * the stored value simply waits for the next Create.
 */
#include "Runtime/Dynamics/HingeJoint.h"

#include "Runtime/BaseClasses/ObjectTransfer.h"

MIVRA_IMPLEMENT_OBJECT_CLASS(HingeJoint, kConcreteClass)

void HingeLimitPair(const JointLimits& limits, KitJointLimit& low, KitJointLimit& high)
{
    low = KitJointLimit{JointRadians(limits.min), limits.minBounce, limits.minHardness};
    high = KitJointLimit{JointRadians(limits.max), limits.maxBounce, limits.maxHardness};
    OrderLimitPair(low, high);
}

HingeJoint::HingeJoint(BaseAllocator* allocator, ObjectCreationMode mode) : Joint(allocator, mode) {}

// The order of these calls is the order of the serialized data, which differs from the order of
// the members in the class. Each bool is followed by Align, so the record after it starts on an
// aligned position.
template <class TransferFunction> void HingeJoint::Transfer(TransferFunction& transfer)
{
    TransferConnectedBody(transfer);
    transfer.Transfer(m_Anchor, "m_Anchor", kJointMetaFlag);
    transfer.Transfer(m_Axis, "m_Axis", kJointMetaFlag);
    transfer.Transfer(m_UseSpring, "m_UseSpring");
    transfer.Align();
    transfer.Transfer(m_Spring, "m_Spring");
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
    transfer.Transfer(m_UseLimits, "m_UseLimits");
    transfer.Align();
    transfer.Transfer(m_Limits, "m_Limits");
    TransferBreakLimits(transfer);
}

MIVRA_IMPLEMENT_SERIALIZE(HingeJoint)

KitMotorDesc HingeJoint::KitMotor() const
{
    return KitMotorDesc{JointRadians(m_Motor.targetVelocity), m_Motor.force, m_Motor.freeSpin != 0};
}

void HingeJoint::Create()
{
    // A live simulating joint is saved into the description first, so whatever is not assigned
    // below, such as its frames, carries over.
    CreateJointOfKind<KitRevoluteJointDesc>(
        [this](KitRevoluteJointDesc& desc)
        {
            desc.motor = KitMotor();
            HingeLimitPair(m_Limits, desc.limitLow, desc.limitHigh);
            desc.spring =
                KitSpringDesc{m_Spring.spring, m_Spring.damper, JointRadians(m_Spring.targetPosition)};
            // The flags are assigned whole from the three switches, so bits saved from a live
            // joint do not survive; SetFlag, in contrast, leaves the other bits alone.
            desc.flags = (m_UseLimits ? kKitRevoluteLimitEnabled : 0) |
                         (m_UseMotor ? kKitRevoluteMotorEnabled : 0) |
                         (m_UseSpring ? kKitRevoluteSpringEnabled : 0);
        });
}

void HingeJoint::SetAxis(const Vector3f& axis)
{
    SetFrameSetting<KitRevoluteJointDesc>(m_Axis, axis, kJointAxes, kKeepJointDesc);
}

void HingeJoint::SetAnchor(const Vector3f& anchor)
{
    SetFrameSetting<KitRevoluteJointDesc>(m_Anchor, anchor, kJointAnchors, kKeepJointDesc);
}

// Reads the live flags and writes them back with one bit changed: turning the motor off while
// limits are on leaves the limit bit set.
void HingeJoint::SetFlag(std::uint32_t bit, bool on)
{
    if (KitRevoluteJoint* live = Live<KitRevoluteJoint>())
        live->SetFlags(on ? live->GetFlags() | bit : live->GetFlags() & ~bit);
}

void HingeJoint::SetUseMotor(bool use)
{
    SetDirty();
    m_UseMotor = use;
    SetFlag(kKitRevoluteMotorEnabled, use);
}

void HingeJoint::SetUseLimits(bool use)
{
    SetDirty();
    m_UseLimits = use;
    SetFlag(kKitRevoluteLimitEnabled, use);
}

void HingeJoint::SetUseSpring(bool use)
{
    SetDirty();
    m_UseSpring = use;
    SetFlag(kKitRevoluteSpringEnabled, use);
}

void HingeJoint::SetSpring(const JointSpring& spring)
{
    SetDirty();
    m_Spring = spring;
    if (KitRevoluteJoint* live = Live<KitRevoluteJoint>())
        live->SetSpring(KitSpringDesc{spring.spring, spring.damper, JointRadians(spring.targetPosition)});
}

void HingeJoint::SetMotor(const JointMotor& motor)
{
    SetDirty();
    m_Motor = motor;
    if (KitRevoluteJoint* live = Live<KitRevoluteJoint>())
        live->SetMotor(KitMotor());
}

void HingeJoint::SetLimits(const JointLimits& limits)
{
    SetDirty();
    m_Limits = limits;
    if (KitRevoluteJoint* live = Live<KitRevoluteJoint>())
    {
        // Goes through the same conversion as Create, so a limit changed on a live joint matches
        // one set at creation.
        KitJointLimit low, high;
        HingeLimitPair(m_Limits, low, high);
        live->SetLimits(low, high);
        live->SetMotor(KitMotor());
    }
}

float HingeJoint::GetAngle() const
{
    const KitRevoluteJoint* live = Live<KitRevoluteJoint>();
    return live != nullptr ? JointDegrees(live->GetAngle()) : 0.0f;
}

float HingeJoint::GetVelocity() const
{
    const KitRevoluteJoint* live = Live<KitRevoluteJoint>();
    return live != nullptr ? JointDegrees(live->GetVelocity()) : 0.0f;
}
