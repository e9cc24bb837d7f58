#pragma once
// A six-degree joint's drives on Bullet's per-axis springs and motors, so
// that the solver holds a stiff drive where a force applied before the step
// would overshoot and blow up. On each axis the spring pulls towards the
// target position with the drive's spring, and the motor moves the axis
// towards the target velocity (none for a position drive) with at most the
// damper times the velocity error, so that it can only brake or catch up;
// together they stay within the drive's force limit. The axes are Bullet's:
// the three directions of the first actor's frame and the three angles of
// its turn towards the second's, twist first, then the two swings; the
// slerp drive drives all three angles.

class btGeneric6DofSpring2Constraint;
struct KitD6JointDesc;

// Sets each axis's spring and motor for the coming step of dt seconds.
void DriveD6Axes(btGeneric6DofSpring2Constraint& constraint, const KitD6JointDesc& desc, float dt);
