/*
 * Builds rotations as 3 x 3 matrices first and converts them to quaternions afterwards. Lengths
 * are checked before each division, so degenerate directions end in the identity or in false
 * rather than in a division by zero.
 */
#include "Runtime/Math/Rotation.h"

#include "Runtime/Math/VectorHelpers.h"

#include <cmath>

Matrix3x3f FromToRotationMatrix(const Vector3f& from, const Vector3f& to)
{
    Matrix3x3f m;
    m.SetFromToRotation(from, to);
    return m;
}

Quaternionf QuaternionFromToRotation(const Vector3f& from, const Vector3f& to)
{
    const float fromLength = Magnitude(from);
    const float toLength = Magnitude(to);
    if (fromLength < kVectorZeroLength || toLength < kVectorZeroLength)
        return Quaternionf::identity;

    Quaternionf q;
    Matrix3x3ToQuaternion(FromToRotationMatrix(from / fromLength, to / toLength), q);
    return q;
}

bool LookRotationToMatrix(const Vector3f& forward, const Vector3f& up, Matrix3x3f& out)
{
    const float forwardLength = Magnitude(forward);
    if (forwardLength < kVectorZeroLength)
        return false;
    const Vector3f z = forward / forwardLength;

    // Forward +z with up +y gives x = +x. The length is that of up times the sine of the angle to
    // forward, so a zero up fails below just as a parallel one does.
    Vector3f x = Cross(up, z);
    const float rightLength = Magnitude(x);
    if (rightLength < kVectorZeroLength)
        return false;
    x /= rightLength;

    // Written so that NaN input fails here rather than passing as a rotation.
    const Vector3f y = Cross(z, x);
    // y is the cross product of two perpendicular unit vectors, so its length can miss 1 only
    // through bad input.
    if (!(std::fabs(SqrMagnitude(y) - 1.0f) < 0.000001f))
        return false;

    out.SetBasis(x, y, z);
    return true;
}

bool QuaternionFromLookRotation(const Vector3f& forward, const Vector3f& up, Quaternionf& out)
{
    Matrix3x3f m;
    if (!LookRotationToMatrix(forward, up, m))
        return false;
    Matrix3x3ToQuaternion(m, out);
    return true;
}
