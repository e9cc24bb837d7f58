#pragma once
// What a peer may set a rigid body to. A finite value can still be absurd:
// a velocity near the float range overflows in the next step and flings what
// the body touches. The bounds lie far beyond what a game moves.

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

struct NetBodyState
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f velocity;
    Vector3f angularVelocity;
};

constexpr float kMaximumBodyCoordinate = 1.0e7f;
constexpr float kMaximumBodySpeed = 1.0e5f;
constexpr float kMaximumBodyAngularSpeed = 1.0e4f;

// Finite, within the bounds, and a rotation of about unit length.
bool IsPlausibleBodyState(const NetBodyState& state);
