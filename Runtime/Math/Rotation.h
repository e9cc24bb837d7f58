#pragma once
// Rotations that turn one direction onto another or look along a direction.

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

// Turns the unit vector from onto the unit vector to.
Matrix3x3f FromToRotationMatrix(const Vector3f& from, const Vector3f& to);
// The identity when either vector is shorter than 0.00001.
Quaternionf QuaternionFromToRotation(const Vector3f& from, const Vector3f& to);

// z axis along forward, y axis in the plane of forward and up. False for a
// zero forward or an up parallel to it.
bool LookRotationToMatrix(const Vector3f& forward, const Vector3f& up, Matrix3x3f& out);
// On failure the quaternion is left as it was.
bool QuaternionFromLookRotation(const Vector3f& forward, const Vector3f& up, Quaternionf& out);
