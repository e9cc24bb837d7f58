#pragma once
// Vector helpers that orthonormalise, move and turn vectors.

#include "Runtime/Math/Vector3.h"

// Vectors shorter than this count as zero in the rotation helpers.
inline constexpr float kVectorZeroLength = 0.00001f;

// A unit vector perpendicular to n.
Vector3f OrthogonalVector(const Vector3f& n);
// u becomes unit, v unit and perpendicular to u.
void OrthoNormalize2(Vector3f& u, Vector3f& v);
// As OrthoNormalize2, then w unit and perpendicular to both.
void OrthoNormalize3(Vector3f& u, Vector3f& v, Vector3f& w);
// The same Gram-Schmidt steps without guards against short vectors.
void OrthoNormalizeFast(Vector3f& u, Vector3f& v, Vector3f& w);

// Direction turned along the arc, length interpolated linearly; t is not clamped.
Vector3f Vector3Slerp(const Vector3f& from, const Vector3f& to, float t);
// Moves towards target by at most maxDistance.
Vector3f Vector3MoveTowards(const Vector3f& current, const Vector3f& target, float maxDistance);
// Turns by at most maxRadians and changes the length by at most maxMagnitude.
Vector3f Vector3RotateTowards(const Vector3f& current, const Vector3f& target, float maxRadians,
                              float maxMagnitude);
// Unit vector computed by dividing through the largest component; (0, 1, 0)
// for a vector whose components are all below 0.00001.
Vector3f NormalizeRobust(const Vector3f& v);
