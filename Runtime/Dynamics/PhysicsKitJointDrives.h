#pragma once
// A six-degree joint's drives as Bullet's per-axis motors, so that the
// solver holds a stiff drive where a force applied before the step would
// overshoot and blow up. Each step a driven axis's motor aims at the
// velocity that the drive's spring and damper reach at the step's end,
// taken at that end (so however stiff, it cannot overshoot), and pushes no
// harder than the drive's force now, nor than its force limit, so that the
// axis yields to other forces as the drive's spring would. The axes are
// Bullet's: the three directions of the first actor's frame and the three
// angles of its turn, twist first, then the two swings; the slerp drive
// drives all three angles.

class btGeneric6DofSpring2Constraint;
struct KitD6JointDesc;

// Sets each axis's spring and motor for the coming step of dt seconds.
void DriveD6Axes(btGeneric6DofSpring2Constraint& constraint, const KitD6JointDesc& desc, float dt);
