#include "Runtime/Dynamics/PhysicsKitJointDrives.h"

#include "Runtime/Dynamics/PhysicsKitJoints.h"

#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

// Bullet measures the second frame against the first; the drives' targets
// are the first actor's place, turn and velocities against the second.

namespace
{
const KitJointDrive& DriveOf(const KitD6JointDesc& desc, int axis)
{
    const KitJointDrive* linear[3] = {&desc.xDrive, &desc.yDrive, &desc.zDrive};
    if (axis < 3)
        return *linear[axis];
    if ((desc.flags & kKitD6SlerpDrive) != 0)
        return desc.slerpDrive;
    return axis == 3 ? desc.twistDrive : desc.swingDrive;
}

float Component(const Vector3f& v, int i)
{
    return i == 0 ? v.x : i == 1 ? v.y : v.z;
}

// Bullet's angles of the target turn: those of the second frame against
// the first, so of the inverse.
btVector3 TargetAngles(const Quaternionf& q)
{
    btVector3 angles(0, 0, 0);
    const btQuaternion turn(q.x, q.y, q.z, q.w);
    if (turn.length2() > SIMD_EPSILON)
        btGeneric6DofSpring2Constraint::matrixToEulerXYZ(btMatrix3x3(turn.inverse()), angles);
    return angles;
}

// The inertia that a push along an axis meets: both bodies' at the first
// frame's origin, one that cannot move adding none.
btScalar AxisMass(const btGeneric6DofSpring2Constraint& constraint, int axis)
{
    const btVector3 anchor = constraint.getCalculatedTransformA().getOrigin();
    const btVector3 direction = axis >= 3 ? constraint.getAxis(axis - 3)
                                          : constraint.getCalculatedTransformA().getBasis().getColumn(axis);
    btScalar give = 0;
    for (const btRigidBody* body : {&constraint.getRigidBodyA(), &constraint.getRigidBodyB()})
    {
        const btVector3 turn =
            axis >= 3 ? direction : (anchor - body->getCenterOfMassPosition()).cross(direction);
        give += turn.dot(body->getInvInertiaTensorWorld() * turn);
        if (axis < 3)
            give += body->getInvMass();
    }
    return give > 0 ? 1 / give : 0;
}

// The first frame's velocity along an axis against the second's.
btScalar AxisVelocity(const btGeneric6DofSpring2Constraint& constraint, int axis)
{
    const btRigidBody& a = constraint.getRigidBodyA();
    const btRigidBody& b = constraint.getRigidBodyB();
    if (axis >= 3)
        return (a.getAngularVelocity() - b.getAngularVelocity()).dot(constraint.getAxis(axis - 3));
    const btVector3 anchor = constraint.getCalculatedTransformA().getOrigin();
    const btVector3 direction = constraint.getCalculatedTransformA().getBasis().getColumn(axis);
    return (a.getVelocityInLocalPoint(anchor - a.getCenterOfMassPosition()) -
            b.getVelocityInLocalPoint(anchor - b.getCenterOfMassPosition()))
        .dot(direction);
}
} // namespace

void DriveD6Axes(btGeneric6DofSpring2Constraint& constraint, const KitD6JointDesc& desc, float dt)
{
    bool measured = false;
    btVector3 angles(0, 0, 0);
    for (int axis = 0; axis < 6; ++axis)
    {
        const KitJointDrive& drive = DriveOf(desc, axis);
        if ((drive.driveType & 3) == 0 || !(dt > 0))
        {
            constraint.enableMotor(axis, false);
            continue;
        }
        if (!measured)
        {
            constraint.calculateTransforms();
            angles = TargetAngles(desc.driveOrientation);
            measured = true;
        }
        const btScalar mass = AxisMass(constraint, axis);
        const bool angular = axis >= 3;
        const int i = axis % 3;
        // How far the target lies, in the measure of the axis velocity:
        // Bullet's angles turn with it, its offsets against it.
        btScalar toTarget = angular
                                ? angles[i] - constraint.getAngle(i)
                                : constraint.getRelativePivotPosition(i) + Component(desc.drivePosition, i);
        if (angular)
            toTarget = btNormalizeAngle(toTarget);
        const btScalar spring = (drive.driveType & 1) != 0 ? std::max(drive.spring, 0.0f) : 0;
        const btScalar damper = std::max(drive.damping, 0.0f);
        const Vector3f& velocities = angular ? desc.driveAngularVelocity : desc.driveLinearVelocity;
        const btScalar wanted = (drive.driveType & 2) != 0 ? Component(velocities, i) : 0.0f;
        const btScalar velocity = AxisVelocity(constraint, axis);
        // The motor aims at the velocity the drive reaches at the step's end
        // under its force at that end, so that no stiffness overshoots, and
        // pushes no harder than the drive does now.
        const btScalar reached = (mass * velocity + dt * (spring * toTarget + damper * wanted)) /
                                 (mass + dt * damper + dt * dt * spring);
        const btScalar force =
            std::min(std::abs(spring * toTarget + damper * (wanted - velocity)), btScalar(drive.forceLimit));
        const bool drives = mass > 0 && std::isfinite(reached) && force > 0;
        constraint.enableMotor(axis, drives);
        constraint.setTargetVelocity(axis, drives ? reached : 0);
        constraint.setMaxMotorForce(axis, drives ? force : 0);
        // A sleeping body's motors do not run.
        if (drives)
        {
            constraint.getRigidBodyA().activate();
            constraint.getRigidBodyB().activate();
        }
    }
}
