/*
 * Keeps the distance between two anchors within a range, by either of two ways that the spring
 * flag chooses between. Without the flag, DistanceConstraint gives the solver one hard row while a
 * bound is crossed; with it, the constraint gives no row and BeforeStep applies a spring and
 * damper force instead. Both ways take the anchors and the line between them from Measure, and
 * both read the description held by the joint.
 */
#include "Runtime/Dynamics/PhysicsKitJoints.h"

#include "Runtime/Dynamics/PhysicsKitJointsInternal.h"
#include "Runtime/Utilities/LogAssert.h"

#include <btBulletDynamicsCommon.h>

namespace
{
// Holds the distance between two anchor points inside a range: one row
// along the line between them, which only pulls beyond the maximum and only
// pushes below the minimum.
class DistanceConstraint : public btTypedConstraint
{
public:
    // The pivots are copied but the description is held by reference, so it must outlive the
    // constraint.
    DistanceConstraint(btRigidBody& a, btRigidBody& b, const btVector3& pivotA, const btVector3& pivotB,
                       const KitDistanceJointDesc& desc)
        : btTypedConstraint(POINT2POINT_CONSTRAINT_TYPE, a, b), m_PivotA(pivotA), m_PivotB(pivotB),
          m_Desc(desc)
    {
    }

    // The anchors in the world, and the line from A's to B's.
    void Measure(btVector3& anchorA, btVector3& anchorB, btVector3& direction, btScalar& distance) const
    {
        anchorA = m_rbA.getCenterOfMassTransform() * m_PivotA;
        anchorB = m_rbB.getCenterOfMassTransform() * m_PivotB;
        const btVector3 delta = anchorB - anchorA;
        distance = delta.length();
        // Anchors that coincide have no line between them; straight up stands in, which avoids a
        // division by zero and still gives a minimum distance a direction to push.
        direction = distance > SIMD_EPSILON ? delta / distance : btVector3(0, 1, 0);
    }

    void getInfo1(btConstraintInfo1* info) override
    {
        // Inside the range, or with the spring on, the joint costs the solver no row at all.
        info->m_numConstraintRows = ActiveBound() != nullptr ? 1 : 0;
        info->nub = 0;
    }

    void getInfo2(btConstraintInfo2* info) override
    {
        btVector3 anchorA, anchorB, direction;
        btScalar distance;
        Measure(anchorA, anchorB, direction, distance);
        // The bound is found again rather than kept from getInfo1, so the bodies and the
        // description must not change between the two calls, or the row count would no longer fit.
        const float* bound = ActiveBound();
        if (bound == nullptr)
            return;
        // The row's velocity is the rate at which the anchors close in.
        const btVector3 armA = anchorA - m_rbA.getCenterOfMassPosition();
        const btVector3 armB = anchorB - m_rbB.getCenterOfMassPosition();
        const btVector3 angularA = armA.cross(direction);
        const btVector3 angularB = -armB.cross(direction);
        for (int i = 0; i < 3; ++i)
        {
            // Opposite signs for the two bodies make the row measure A's anchor velocity minus B's
            // along the line from A to B, which is positive while they approach.
            info->m_J1linearAxis[i] = direction[i];
            info->m_J1angularAxis[i] = angularA[i];
            info->m_J2linearAxis[i] = -direction[i];
            info->m_J2angularAxis[i] = angularB[i];
        }
        // With a maximum of 2 and a distance of 2.5 the error is 0.5; at 60 steps a second and an
        // erp of 0.2 the row asks for a closing speed of 6 and may only pull. With a minimum of 1
        // and a distance of 0.75 the error is -0.25, the speed -3, and it may only push.
        const btScalar error = distance - *bound;
        info->m_constraintError[0] = info->fps * info->erp * error;
        info->m_lowerLimit[0] = error > 0 ? btScalar(0) : -SIMD_INFINITY;
        info->m_upperLimit[0] = error > 0 ? SIMD_INFINITY : btScalar(0);
    }

    void setParam(int, btScalar, int) override {}
    btScalar getParam(int, int) const override { return 0; }

private:
    // The bound the distance crosses, when a hard one does.
    const float* ActiveBound() const
    {
        // A distance exactly on a bound does not count as crossing it. The pointer returned leads
        // into m_Desc, so getInfo2 reads the bound's value through it.
        if ((m_Desc.flags & kKitDistanceSpringEnabled) != 0)
            return nullptr;
        btVector3 anchorA, anchorB, direction;
        btScalar distance;
        Measure(anchorA, anchorB, direction, distance);
        if ((m_Desc.flags & kKitDistanceMaxEnabled) != 0 && distance > m_Desc.maxDistance)
            return &m_Desc.maxDistance;
        if ((m_Desc.flags & kKitDistanceMinEnabled) != 0 && distance < m_Desc.minDistance)
            return &m_Desc.minDistance;
        return nullptr;
    }

    btVector3 m_PivotA;
    btVector3 m_PivotB;
    const KitDistanceJointDesc& m_Desc;
};
} // namespace

bool IsFiniteSettings(const KitDistanceJointDesc& d)
{
    return AllFinite({d.maxDistance, d.minDistance, d.spring.spring, d.spring.damper});
}

KitDistanceJoint::KitDistanceJoint(KitScene& scene, const KitDistanceJointDesc& desc)
    : KitJoint(scene, desc), m_Desc(desc)
{
}

std::unique_ptr<btTypedConstraint> KitDistanceJoint::BuildConstraint()
{
    return std::make_unique<DistanceConstraint>(BodyOrWorld(m_Desc.actor[0]), BodyOrWorld(m_Desc.actor[1]),
                                                BodyFrame(m_Desc, 0).getOrigin(),
                                                BodyFrame(m_Desc, 1).getOrigin(), m_Desc);
}

bool KitDistanceJoint::LoadFromDesc(const KitDistanceJointDesc& desc)
{
    if (!IsValidJointDesc(desc) || !IsFiniteSettings(desc))
    {
        WarningString("The physics kit refused the distance joint description.");
        return false;
    }
    // The constraint takes its pivots from the description when it is built, so new frames need
    // the Bind that follows.
    m_Desc = desc;
    m_UserData = desc.userData;
    Bind();
    return true;
}

void KitDistanceJoint::BeforeStep(float)
{
    // A spring takes the place of the hard bounds: it pulls back only what
    // lies outside the range.
    auto* constraint = static_cast<DistanceConstraint*>(m_Constraint.get());
    if (constraint == nullptr || (m_Desc.flags & kKitDistanceSpringEnabled) == 0)
        return;
    btVector3 anchorA, anchorB, direction;
    btScalar distance;
    constraint->Measure(anchorA, anchorB, direction, distance);
    // The excess is signed: positive beyond the maximum, negative below the minimum, and zero
    // inside the range, where the damper rests too.
    btScalar excess = 0;
    if ((m_Desc.flags & kKitDistanceMaxEnabled) != 0 && distance > m_Desc.maxDistance)
        excess = distance - m_Desc.maxDistance;
    else if ((m_Desc.flags & kKitDistanceMinEnabled) != 0 && distance < m_Desc.minDistance)
        excess = distance - m_Desc.minDistance;
    if (excess == 0)
        return;
    btRigidBody& a = constraint->getRigidBodyA();
    btRigidBody& b = constraint->getRigidBodyB();
    const btVector3 armA = anchorA - a.getCenterOfMassPosition();
    const btVector3 armB = anchorB - b.getCenterOfMassPosition();
    // The rate at which the distance grows, so a positive damper resists movement both outward and
    // back.
    const btScalar separating =
        (b.getVelocityInLocalPoint(armB) - a.getVelocityInLocalPoint(armA)).dot(direction);
    // At a distance of 2.5, a maximum of 2, a spring of 100 and no relative speed, A is pulled
    // towards B with 50. An excess of -0.25 gives -25, which turns the same line into a push.
    const btVector3 pull = direction * (m_Desc.spring.spring * excess + m_Desc.spring.damper * separating);
    a.applyForce(pull, armA);
    b.applyForce(-pull, armB);
    // A sleeping body would not respond to the force, so both are woken.
    a.activate();
    b.activate();
    m_LastForce += float(pull.length());
}
