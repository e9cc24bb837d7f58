#pragma once
// The forms of the math helpers that scripts see. Scripts compare their
// results across runs, so the thresholds and degenerate cases are fixed.

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

inline constexpr float kScriptTwoPI = 6.2831855f;

// Unit length; the identity when too short to have a direction.
Quaternionf NormalizeOrIdentity(const Quaternionf& q);
// Radians, each wrapped into [0, 2 pi) (within -0.0001 of 0 left as it is).
Vector3f QuaternionToEulerRadWrapped(const Quaternionf& rotation);
// Without a basis, the turn of +z onto forward; a zero forward logs and
// gives the identity.
Quaternionf ScriptLookRotation(const Vector3f& forward, const Vector3f& up);
// On unsigned 32-bit values; ties give the larger power.
int ClosestPowerOfTwo(int value);
