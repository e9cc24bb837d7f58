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

// The inertia that an axis of the constraint moves: both bodies' in series,
// or the one that moves.
btScalar AxisInertia(const btGeneric6DofSpring2Constraint& constraint, int axis)
{
    const btRigidBody* bodies[2] = {&constraint.getRigidBodyA(), &constraint.getRigidBodyB()};
    const btVector3 anchors[2] = {constraint.getCalculatedTransformA().getOrigin(),
                                  constraint.getCalculatedTransformB().getOrigin()};
    btScalar inertia[2] = {0, 0};
    for (int i = 0; i < 2; ++i)
    {
        const btRigidBody& body = *bodies[i];
        if (body.getInvMass() == 0)
            continue;
        inertia[i] = 1 / body.getInvMass();
        if (axis >= 3)
            inertia[i] = inertia[i] * (anchors[i] - body.getCenterOfMassPosition()).length2() +
                         1 / (body.getInvInertiaTensorWorld() * constraint.getAxis(axis - 3)).length();
    }
    if (inertia[0] == 0 || inertia[1] == 0)
        return inertia[0] + inertia[1];
    return inertia[0] * inertia[1] / (inertia[0] + inertia[1]);
}

// Bullet softens a spring that its step could not follow; a force limit
// must bound the spring as Bullet will apply it.
btScalar AppliedStiffness(const btGeneric6DofSpring2Constraint& constraint, int axis, float spring, float dt)
{
    return std::min(btScalar(spring), AxisInertia(constraint, axis) / (16 * dt * dt));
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
            constraint.enableSpring(axis, false);
            constraint.enableMotor(axis, false);
            continue;
        }
        if (!measured)
        {
            constraint.calculateTransforms();
            angles = TargetAngles(desc.driveOrientation);
            measured = true;
        }
        const bool angular = axis >= 3;
        const int i = axis % 3;
        const float limit = drive.forceLimit;

        // The spring pulls from where the axis is, in Bullet's measure, as
        // far towards the target as the force limit lets it.
        btScalar pull = 0;
        const btScalar stiffness =
            (drive.driveType & 1) != 0 ? AppliedStiffness(constraint, axis, drive.spring, dt) : 0;
        constraint.enableSpring(axis, stiffness > 0);
        if (stiffness > 0)
        {
            const btScalar position =
                angular ? constraint.getAngle(i) : constraint.getRelativePivotPosition(i);
            const btScalar target = angular ? angles[i] : -Component(desc.drivePosition, i);
            pull = std::clamp(stiffness * (target - position), btScalar(-limit), btScalar(limit));
            constraint.setStiffness(axis, drive.spring);
            constraint.setDamping(axis, 0);
            constraint.setEquilibriumPoint(axis, position + pull / stiffness);
        }

        // The damper, as a motor that may push no harder than it would.
        const Vector3f& velocities = angular ? desc.driveAngularVelocity : desc.driveLinearVelocity;
        const btScalar wanted = (drive.driveType & 2) != 0 ? Component(velocities, i) : 0.0f;
        const btScalar error = wanted - AxisVelocity(constraint, axis);
        // A pull raises Bullet's measure, so lowers the first frame's.
        const bool withThePull = error * -pull >= 0;
        const btScalar room = withThePull ? limit - std::abs(pull) : limit + std::abs(pull);
        const btScalar brake = std::min(drive.damping * std::abs(error), room);
        constraint.enableMotor(axis, brake > 0);
        constraint.setTargetVelocity(axis, wanted);
        constraint.setMaxMotorForce(axis, brake);
    }
}
