#pragma once
// Euler angles in radians about x, y and z, applied z first, then x, then y,
// each about the parent's fixed axes: R = Ry * Rx * Rz.

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

Quaternionf QuaternionFromEuler(const Vector3f& radians);
Vector3f QuaternionToEuler(const Quaternionf& q);
void EulerToMatrix3x3(const Vector3f& radians, Matrix3x3f& out);
// The angles lie between -0.0001 and 2*pi - 0.0001. False at the two poles,
// where z is 0 and y takes the whole turn about the vertical.
bool Matrix3x3ToEuler(const Matrix3x3f& m, Vector3f& out);
