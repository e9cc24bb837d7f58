/*
 * Holds what the joint kinds share: turning descriptions into Bullet frames, keeping a constraint
 * in the world and measuring the load it carries. Create stores a joint once its LoadFromDesc
 * accepts the description, and Bind builds, configures and adds the constraint. Around a step, the
 * set's BeforeStep rebinds joints whose frames went stale and zeroes their loads, then AfterStep
 * measures the loads and reports and releases the broken joints. The state kept on each joint ties
 * this together, as both passes skip joints that are not simulating.
 */
#include "Runtime/Dynamics/PhysicsKitJoints.h"

#include "Runtime/Dynamics/PhysicsKit.h"
#include "Runtime/Dynamics/PhysicsKitBullet.h"
#include "Runtime/Dynamics/PhysicsKitJointsInternal.h"
#include "Runtime/Utilities/LogAssert.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>

// Every Bullet constraint joins body A, the description's first actor, to
// body B, its second (or the world): angles and velocities read as the first
// actor's motion relative to the second. A frame's X axis is the joint axis,
// Y the normal, Z their cross.

namespace
{
bool IsUnit(const Vector3f& v)
{
    // The tolerance is on the squared length, so it is about half as wide on the length itself:
    // 1.0004 squares to about 1.0008 and passes, 1.001 to about 1.002 and fails.
    return std::abs(SqrMagnitude(v) - 1.0f) < 1e-3f;
}

void ClearFeedback(btJointFeedback& feedback)
{
    const btVector3 zero(0, 0, 0);
    feedback.m_appliedForceBodyA = zero;
    feedback.m_appliedTorqueBodyA = zero;
    feedback.m_appliedForceBodyB = zero;
    feedback.m_appliedTorqueBodyB = zero;
}
} // namespace

bool AllFinite(std::initializer_list<float> values)
{
    return std::all_of(values.begin(), values.end(), [](float value) { return std::isfinite(value); });
}

btRigidBody* DynamicBodyOf(const KitActor* actor)
{
    if (actor == nullptr || !actor->IsDynamic())
        return nullptr;
    return btRigidBody::upcast(&actor->GetCollisionObject());
}

// A missing or non-dynamic actor is replaced by Bullet's shared fixed body, which is why BodyFrame
// gives such a slot's frame in world space.
btRigidBody& BodyOrWorld(const KitActor* actor)
{
    btRigidBody* body = DynamicBodyOf(actor);
    return body != nullptr ? *body : btTypedConstraint::getFixedBody();
}

btTransform BodyFrame(const KitJointDesc& desc, int slot)
{
    const Vector3f& axis = desc.localAxis[slot];
    const Vector3f& normal = desc.localNormal[slot];
    const Vector3f binormal = Cross(axis, normal);
    btTransform frame;
    // setValue takes the matrix row by row, so axis, normal and binormal end up as its columns,
    // the frame's X, Y and Z.
    frame.getBasis().setValue(axis.x, normal.x, binormal.x, axis.y, normal.y, binormal.y, axis.z, normal.z,
                              binormal.z);
    frame.setOrigin(ToBt(desc.localAnchor[slot]));
    const KitActor* actor = desc.actor[slot];
    if (actor == nullptr)
        return frame;
    if (!actor->IsDynamic())
        return ToBt(actor->GetGlobalPose()) * frame;
    // Undoes the centre of mass offset: with an unrotated centre of mass at (0, 1, 0), an anchor
    // at (0, 3, 0) becomes (0, 2, 0).
    return ToBt(actor->GetCenterOfMassLocalPose()).inverse() * frame;
}

void SetAxisMotion(btGeneric6DofSpring2Constraint& constraint, int index, int motion, float low, float high,
                   float bounce)
{
    // Bullet reads equal limits as a locked axis and a lower limit above the upper as a free one,
    // hence 1 and -1.
    if (motion == kKitMotionLocked)
        constraint.setLimit(index, 0, 0);
    else if (motion == kKitMotionLimited)
        constraint.setLimit(index, low, high);
    else
        constraint.setLimit(index, 1, -1);
    constraint.setBounce(index, bounce);
    // Bullet's default lets a fast body sink well into its limits.
    constraint.setParam(BT_CONSTRAINT_STOP_ERP, 0.8f, index);
}

bool IsValidJointDesc(const KitJointDesc& desc)
{
    // Two null slots compare equal, so a joint from world to world is refused here as well.
    if (desc.actor[0] == desc.actor[1] ||
        (DynamicBodyOf(desc.actor[0]) == nullptr && DynamicBodyOf(desc.actor[1]) == nullptr))
        return false;
    // The negated comparisons also refuse NaN, which compares false with everything.
    if (!(desc.maxForce > 0.0f) || !(desc.maxTorque > 0.0f))
        return false;
    for (int i = 0; i < 2; ++i)
    {
        const Vector3f& axis = desc.localAxis[i];
        const Vector3f& normal = desc.localNormal[i];
        if (!IsFinite(desc.localAnchor[i]) || !IsFinite(axis) || !IsFinite(normal) || !IsUnit(axis) ||
            !IsUnit(normal) || std::abs(Dot(axis, normal)) > 1e-3f)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The common part

struct KitJoint::Feedback
{
    btJointFeedback feedback;
    KitPose centerOfMass[2];
};

KitJoint::KitJoint(KitScene& scene, const KitJointDesc& desc)
    : m_Scene(&scene), m_UserData(desc.userData), m_Feedback(std::make_unique<Feedback>())
{
}

KitJoint::~KitJoint()
{
    Unbind();
}

const KitJointDesc& KitJoint::Common() const
{
    return const_cast<KitJoint*>(this)->CommonDesc();
}

// Starts from scratch, so it serves a first bind as well as a rebind. The settings need the built
// constraint, and the state is set last because Unbind resets it.
void KitJoint::Bind()
{
    Unbind();
    const KitJointDesc& desc = Common();
    m_Constraint = BuildConstraint();
    Configure();
    WatchForBreaks();
    // The true flag turns off collisions between the two linked bodies.
    m_Scene->GetDynamicsWorld().addConstraint(m_Constraint.get(), true);
    for (int i = 0; i < 2; ++i)
    {
        m_Feedback->centerOfMass[i] =
            desc.actor[i] != nullptr ? desc.actor[i]->GetCenterOfMassLocalPose() : KitPose();
        if (btRigidBody* body = DynamicBodyOf(desc.actor[i]))
            body->activate(true);
    }
    m_State = kKitJointSimulating;
}

void KitJoint::Unbind()
{
    // The world holds a raw pointer to the constraint, so it is removed there before it is
    // destroyed.
    if (m_Constraint != nullptr)
        m_Scene->GetDynamicsWorld().removeConstraint(m_Constraint.get());
    m_Constraint.reset();
    m_State = kKitJointUnbound;
}

void KitJoint::ForgetActor(const KitActor& actor)
{
    KitJointDesc& desc = CommonDesc();
    for (KitActor*& slot : desc.actor)
        if (slot == &actor)
        {
            // A null slot stands for the world, so the constraint goes before the slot is cleared.
            // The joint itself stays in the set, unbound.
            Unbind();
            slot = nullptr;
        }
}

bool KitJoint::FramesOutdated() const
{
    const KitJointDesc& desc = Common();
    for (int i = 0; i < 2; ++i)
    {
        if (desc.actor[i] == nullptr)
            continue;
        const KitPose now = desc.actor[i]->GetCenterOfMassLocalPose();
        const KitPose& then = m_Feedback->centerOfMass[i];
        // Compared exactly, since both poses come from the same getter and any change makes the
        // built frames stale.
        if (!(now.position == then.position) || now.rotation.x != then.rotation.x ||
            now.rotation.y != then.rotation.y || now.rotation.z != then.rotation.z ||
            now.rotation.w != then.rotation.w)
            return true;
    }
    return false;
}

void KitJoint::SetBreakable(float maxForce, float maxTorque)
{
    KitJointDesc& desc = CommonDesc();
    if (!(maxForce > 0.0f) || !(maxTorque > 0.0f))
    {
        WarningString("The physics kit refused the joint's break limits: they must be positive.");
        return;
    }
    desc.maxForce = maxForce;
    desc.maxTorque = maxTorque;
    WatchForBreaks();
}

bool KitJoint::IsBreakable() const
{
    const KitJointDesc& desc = Common();
    // The largest float, the default, means unbreakable; lowering either limit is enough to start
    // measuring.
    return desc.maxForce < kKitLargestFloat || desc.maxTorque < kKitLargestFloat;
}

void KitJoint::WatchForBreaks()
{
    // Only a joint that can break pays for Bullet's per-row feedback.
    if (m_Constraint == nullptr)
        return;
    ClearFeedback(m_Feedback->feedback);
    m_Constraint->setJointFeedback(IsBreakable() ? &m_Feedback->feedback : nullptr);
    m_Constraint->enableFeedback(IsBreakable());
}

bool KitJoint::MeasureAndCheckBreak(float dt)
{
    if (m_Constraint == nullptr || dt <= 0.0f || !IsBreakable())
        return false;
    // Bullet adds each row's share up over the step. What the first actor's
    // body (A) carries is measured, or B's when A is the world.
    btJointFeedback& feedback = m_Feedback->feedback;
    const KitJointDesc& desc = Common();
    const bool firstIsA = DynamicBodyOf(desc.actor[0]) != nullptr;
    const btVector3 force = firstIsA ? feedback.m_appliedForceBodyA : feedback.m_appliedForceBodyB;
    btVector3 torque = firstIsA ? feedback.m_appliedTorqueBodyA : feedback.m_appliedTorqueBodyB;
    const btRigidBody& body = firstIsA ? m_Constraint->getRigidBodyA() : m_Constraint->getRigidBodyB();
    const btVector3 anchor = body.getCenterOfMassTransform() * BodyFrame(desc, firstIsA ? 0 : 1).getOrigin();
    // Moves the torque from the centre of mass to the anchor. With the anchor 2 along X and a
    // force of 10 along Y, the force alone makes a torque of 20 about Z, which is taken off.
    torque -= (anchor - body.getCenterOfMassPosition()).cross(force);
    // Added rather than assigned, so that any load a joint's BeforeStep records after the zeroing
    // still counts.
    m_LastForce += float(force.length());
    m_LastTorque += float(torque.length());
    ClearFeedback(feedback);
    return m_LastForce > desc.maxForce || m_LastTorque > desc.maxTorque;
}

// ---------------------------------------------------------------------------
// The set

KitJointSet::~KitJointSet()
{
    // Each joint's destructor takes its constraint out of the scene's world, so that world must
    // still exist here.
    m_Joints.clear();
}

template <class Desc> typename Desc::Joint* KitJointSet::Create(const Desc& desc)
{
    for (const KitActor* actor : desc.actor)
        if (actor != nullptr && &actor->GetScene() != &m_Scene)
        {
            WarningString("The physics kit refused a joint to an actor of another scene.");
            return nullptr;
        }
    // The joint constructors are private to this friend class, which rules out make_unique.
    std::unique_ptr<typename Desc::Joint> joint(new typename Desc::Joint(m_Scene, desc));
    if (!joint->LoadFromDesc(desc))
        return nullptr;
    m_Joints.push_back(std::move(joint));
    return static_cast<typename Desc::Joint*>(m_Joints.back().get());
}

// The template's body is visible only in this file, so a new joint kind needs its own line here.
template KitRevoluteJoint* KitJointSet::Create(const KitRevoluteJointDesc&);
template KitDistanceJoint* KitJointSet::Create(const KitDistanceJointDesc&);
template KitD6Joint* KitJointSet::Create(const KitD6JointDesc&);

void KitJointSet::Release(KitJoint& joint)
{
    // Destroys the joint, so the caller's reference dangles afterwards. It also shifts m_Joints,
    // so it must not run inside a loop over that vector.
    std::erase_if(m_Joints, [&joint](const std::unique_ptr<KitJoint>& j) { return j.get() == &joint; });
}

void KitJointSet::ForgetActor(const KitActor& actor)
{
    for (const auto& joint : m_Joints)
        joint->ForgetActor(actor);
}

void KitJointSet::BeforeStep(float dt)
{
    for (const auto& joint : m_Joints)
    {
        if (joint->m_State != kKitJointSimulating)
            continue;
        // Rebinding comes before the joint's own BeforeStep, which then works on the new
        // constraint.
        if (joint->FramesOutdated())
            joint->Bind();
        joint->m_LastForce = 0.0f;
        joint->m_LastTorque = 0.0f;
        joint->BeforeStep(dt);
    }
}

void KitJointSet::AfterStep(float dt, KitReports* reports)
{
    std::vector<KitJoint*> broken;
    for (const auto& joint : m_Joints)
        if (joint->m_State == kKitJointSimulating && joint->MeasureAndCheckBreak(dt))
        {
            joint->Unbind();
            // Set after Unbind, which would otherwise overwrite it with the unbound state.
            joint->m_State = kKitJointBroken;
            broken.push_back(joint.get());
        }
    for (const auto& joint : m_Joints)
        if (joint->m_State == kKitJointSimulating)
            joint->AfterStep();
    // Released in a separate pass because Release erases from m_Joints. The handler gets a joint
    // that still exists but has no constraint, and must not keep the reference.
    for (KitJoint* joint : broken)
    {
        if (reports != nullptr)
            reports->OnJointBreak(*joint, joint->GetLastForce());
        Release(*joint);
    }
}
