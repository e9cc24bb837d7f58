/*
 * Converts between Euler angles, quaternions and 3x3 matrices for one fixed rotation order. The
 * way back from a quaternion goes through a matrix, so the treatment of the poles and the range of
 * the angles are decided in one place, Matrix3x3ToEuler.
 */
#include "Runtime/Math/EulerAngles.h"

#include "Runtime/Math/MathConstants.h"

#include <cmath>

namespace
{
// Brought into range once, so a slightly negative angle stays negative.
float WrapAngle(float radians)
{
    // One turn is enough, because asin and atan2 stay within -pi to pi: -1.5708 becomes 4.7124.
    if (radians < -0.0001f)
        return radians + 2.0f * kPI;
    if (radians > 6.2830853f)
        return radians - 2.0f * kPI;
    return radians;
}
} // namespace

Quaternionf QuaternionFromEuler(const Vector3f& radians)
{
    const float cx = std::cos(radians.x * 0.5f), sx = std::sin(radians.x * 0.5f);
    const float cy = std::cos(radians.y * 0.5f), sy = std::sin(radians.y * 0.5f);
    const float cz = std::cos(radians.z * 0.5f), sz = std::sin(radians.z * 0.5f);

    // p = qy * qx, then p * qz.
    const Quaternionf p(sx * cy, cx * sy, -sx * sy, cx * cy);
    return Quaternionf(p.x * cz + p.y * sz, p.y * cz - p.x * sz, p.w * sz + p.z * cz, p.w * cz - p.z * sz);
}

Vector3f QuaternionToEuler(const Quaternionf& q)
{
    Matrix3x3f m;
    QuaternionToMatrix3x3(q, m);
    Vector3f euler;
    Matrix3x3ToEuler(m, euler);
    return euler;
}

void EulerToMatrix3x3(const Vector3f& radians, Matrix3x3f& m)
{
    const float cx = std::cos(radians.x), sx = std::sin(radians.x);
    const float cy = std::cos(radians.y), sy = std::sin(radians.y);
    const float cz = std::cos(radians.z), sz = std::sin(radians.z);

    m.Get(0, 0) = cy * cz + sx * sy * sz;
    m.Get(0, 1) = cz * sx * sy - cy * sz;
    m.Get(0, 2) = cx * sy;
    m.Get(1, 0) = cx * sz;
    m.Get(1, 1) = cx * cz;
    m.Get(1, 2) = -sx;
    m.Get(2, 0) = cy * sx * sz - cz * sy;
    m.Get(2, 1) = cy * cz * sx + sy * sz;
    m.Get(2, 2) = cx * cy;
}

bool Matrix3x3ToEuler(const Matrix3x3f& m, Vector3f& out)
{
    bool unique;
    const float m12 = m.Get(1, 2);
    // Element (1, 2) is -sin(x). Near 1 or -1 the cosine of x all but vanishes, and with it the
    // elements that tell y from z. The negated test sends NaN here as well.
    if (!(m12 < 0.999f))
    {
        // With sin(x) = -1 the top row holds cos(y + z) and -sin(y + z), so only the sum can be
        // recovered.
        out = Vector3f(-kPI * 0.5f, std::atan2(-m.Get(0, 1), m.Get(0, 0)), 0.0f);
        unique = false;
    }
    else if (m12 > -0.999f)
    {
        out = Vector3f(std::asin(-m12), std::atan2(m.Get(0, 2), m.Get(2, 2)),
                       std::atan2(m.Get(1, 0), m.Get(1, 1)));
        unique = true;
    }
    else
    {
        // Here the top row holds cos(y - z) and sin(y - z).
        out = Vector3f(kPI * 0.5f, std::atan2(m.Get(0, 1), m.Get(0, 0)), 0.0f);
        unique = false;
    }
    out = Vector3f(WrapAngle(out.x), WrapAngle(out.y), WrapAngle(out.z));
    return unique;
}
