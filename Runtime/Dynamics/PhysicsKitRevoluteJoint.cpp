/*
 * Drives a Bullet six-axis spring constraint as a hinge about axis 3, its first rotational axis.
 * The joint's own copy of the description is the source of truth: the limit, motor and spring
 * setters edit a copy, have it checked, store it and then push it into the constraint. The
 * constraint also keeps a reference to that description and reads the nearer limit's bounce and
 * hardness from it while the solver gathers its rows. Before a step, a free-spinning motor is
 * switched by comparing the hinge's speed with its target.
 */
#include "Runtime/Dynamics/PhysicsKitJoints.h"

#include "Runtime/Dynamics/PhysicsKitJointsInternal.h"
#include "Runtime/Utilities/LogAssert.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

namespace
{
// How far a stop gives under its load: none at a hardness of 1. Stored
// hinges carry no hardness (it is never saved), and their limits must hold
// as hard ones.
float StopCfm(float hardness)
{
    constexpr float kSoftest = 1.0f;
    // A hardness of 0.75 gives 0.25, and 1 or more gives 0. Zero, negative and NaN values fail the
    // comparison and also give 0, a hard stop.
    return hardness > 0.0f ? kSoftest * (1.0f - std::min(hardness, 1.0f)) : 0.0f;
}

// A hinge about its first rotational axis whose two limits each have their
// own bounce and hardness: Bullet's axis has one of each, so the nearer
// limit's are the axis's for the step.
class KitHingeConstraint : public btGeneric6DofSpring2Constraint
{
public:
    // The description must outlive the constraint.
    KitHingeConstraint(btRigidBody& a, btRigidBody& b, const btTransform& frameA, const btTransform& frameB,
                       const KitRevoluteJointDesc& desc)
        : btGeneric6DofSpring2Constraint(a, b, frameA, frameB, RO_XYZ), m_Desc(desc)
    {
    }

    void getInfo2(btConstraintInfo2* info) override
    {
        // Bullet refreshes the joint angles in getInfo1, which it calls before this, so the angle
        // belongs to the current step. With limits of -0.5 and 1, an angle of 0.2 is 0.7 from the
        // low limit and 0.8 from the high one, so the low one is used; a tie also goes to the low
        // one.
        const float angle = getAngle(0);
        const KitJointLimit& limit =
            std::abs(angle - m_Desc.limitLow.value) <= std::abs(angle - m_Desc.limitHigh.value)
                ? m_Desc.limitLow
                : m_Desc.limitHigh;
        btRotationalLimitMotor2& axis = *getRotationalLimitMotor(0);
        axis.m_bounce = limit.restitution;
        // Index 3 here is the same axis as rotational motor 0 above. Going through setParam also
        // marks the value as set by the user; without that mark Bullet would put its global
        // softness in its place. Both values must be in before the base call, which builds the
        // rows from them.
        setParam(BT_CONSTRAINT_STOP_CFM, StopCfm(limit.hardness), 3);
        btGeneric6DofSpring2Constraint::getInfo2(info);
    }

private:
    const KitRevoluteJointDesc& m_Desc;
};
} // namespace

bool IsFiniteSettings(const KitRevoluteJointDesc& d)
{
    // Hardness is left out because StopCfm turns any value of it into a number from 0 to 1.
    return AllFinite({d.limitLow.value, d.limitLow.restitution, d.limitHigh.value, d.limitHigh.restitution,
                      d.motor.velTarget, d.motor.maxForce, d.spring.spring, d.spring.damper,
                      d.spring.targetValue});
}

KitRevoluteJoint::KitRevoluteJoint(KitScene& scene, const KitRevoluteJointDesc& desc)
    : KitJoint(scene, desc), m_Desc(desc)
{
}

std::unique_ptr<btTypedConstraint> KitRevoluteJoint::BuildConstraint()
{
    // The constraint must refer to the member, not to a caller's description, so that later
    // assignments to m_Desc reach it without a rebuild.
    return Make6Dof<KitHingeConstraint>(m_Desc, m_Desc);
}

void KitRevoluteJoint::Configure()
{
    auto* hinge = static_cast<KitHingeConstraint*>(m_Constraint.get());
    // Before there is a constraint the settings simply stay in m_Desc.
    if (hinge == nullptr)
        return;
    const bool limited = (m_Desc.flags & kKitRevoluteLimitEnabled) != 0;
    // The constraint takes each limit's bounce and hardness as it nears it.
    SetAxisMotion(*hinge, 3, limited ? kKitMotionLimited : kKitMotionFree, m_Desc.limitLow.value,
                  m_Desc.limitHigh.value, 0.0f);
    const bool motor = (m_Desc.flags & kKitRevoluteMotorEnabled) != 0;
    // This also undoes a motor that BeforeStep switched off, for instance when free spin has just
    // been turned off.
    hinge->enableMotor(3, motor);
    hinge->setTargetVelocity(3, m_Desc.motor.velTarget);
    hinge->setMaxMotorForce(3, m_Desc.motor.maxForce);
    const bool spring = (m_Desc.flags & kKitRevoluteSpringEnabled) != 0;
    hinge->enableSpring(3, spring);
    hinge->setStiffness(3, m_Desc.spring.spring);
    hinge->setDamping(3, m_Desc.spring.damper);
    hinge->setEquilibriumPoint(3, m_Desc.spring.targetValue);
    // A sleeping body would not respond to a new motor, spring or limit until something else woke
    // it.
    for (int i = 0; i < 2; ++i)
        if (btRigidBody* body = DynamicBodyOf(m_Desc.actor[i]))
            body->activate(true);
}

bool KitRevoluteJoint::LoadFromDesc(const KitRevoluteJointDesc& desc)
{
    // Both checks come before any assignment, so a refused description leaves the joint as it was.
    if (!IsValidJointDesc(desc) || !IsFiniteSettings(desc))
    {
        WarningString("The physics kit refused the revolute joint description.");
        return false;
    }
    m_Desc = desc;
    m_UserData = desc.userData;
    Bind();
    return true;
}

// Applies settings to the existing constraint without binding again, so the actors and frames must
// be the ones it was built with.
void KitRevoluteJoint::Change(const KitRevoluteJointDesc& desc)
{
    if (RefusedSettings(desc, "revolute"))
        return;
    m_Desc = desc;
    Configure();
}

void KitRevoluteJoint::SetLimits(const KitJointLimit& low, const KitJointLimit& high)
{
    // The edit is made on a copy, so a refused value leaves m_Desc untouched.
    KitRevoluteJointDesc desc = m_Desc;
    desc.limitLow = low;
    desc.limitHigh = high;
    Change(desc);
}

void KitRevoluteJoint::SetMotor(const KitMotorDesc& motor)
{
    KitRevoluteJointDesc desc = m_Desc;
    desc.motor = motor;
    Change(desc);
}

void KitRevoluteJoint::SetSpring(const KitSpringDesc& spring)
{
    KitRevoluteJointDesc desc = m_Desc;
    desc.spring = spring;
    Change(desc);
}

void KitRevoluteJoint::SetFlags(std::uint32_t flags)
{
    m_Desc.flags = flags;
    Configure();
}

float KitRevoluteJoint::GetAngle() const
{
    auto* hinge = static_cast<btGeneric6DofSpring2Constraint*>(m_Constraint.get());
    if (hinge == nullptr)
        return 0.0f;
    // The cached angles date from the last calculation; this brings them up to the bodies' present
    // poses.
    hinge->calculateTransforms();
    return float(hinge->getAngle(0));
}

float KitRevoluteJoint::GetVelocity() const
{
    auto* hinge = static_cast<btGeneric6DofSpring2Constraint*>(m_Constraint.get());
    if (hinge == nullptr)
        return 0.0f;
    hinge->calculateTransforms();
    // Column 0 is the hinge axis in world space, taken from body A's frame. If A spins at 3 and B
    // at 1 about it, the result is 2.
    const btVector3 axis = hinge->getCalculatedTransformA().getBasis().getColumn(0);
    const btVector3 relative =
        hinge->getRigidBodyA().getAngularVelocity() - hinge->getRigidBodyB().getAngularVelocity();
    return float(relative.dot(axis));
}

void KitRevoluteJoint::BeforeStep(float)
{
    // Free spin: the motor drives but does not brake a faster hinge.
    auto* hinge = static_cast<btGeneric6DofSpring2Constraint*>(m_Constraint.get());
    if (hinge == nullptr || (m_Desc.flags & kKitRevoluteMotorEnabled) == 0 || !m_Desc.motor.freeSpin)
        return;
    const float target = m_Desc.motor.velTarget;
    const float velocity = GetVelocity();
    // Faster means beyond the target in the target's own direction: for a target of -2, a speed of
    // -3 is faster and switches the motor off, while 3 leaves it on.
    const bool faster = target >= 0.0f ? velocity > target : velocity < target;
    hinge->enableMotor(3, !faster);
}
