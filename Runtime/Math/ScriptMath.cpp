/*
 * Wraps the quaternion helpers with a defined result for degenerate input, and rounds integers to
 * powers of two. Look rotation tries the full basis first, then the plain turn onto forward, and
 * logs only when forward has no usable length.
 */
#include "Runtime/Math/ScriptMath.h"

#include "Runtime/Math/EulerAngles.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Math/VectorHelpers.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstdint>

Quaternionf NormalizeOrIdentity(const Quaternionf& q)
{
    const float length = Magnitude(q);
    return length < kVectorZeroLength ? Quaternionf(0, 0, 0, 1) : q / length;
}

Vector3f QuaternionToEulerRadWrapped(const Quaternionf& rotation)
{
    Vector3f euler = QuaternionToEuler(NormalizeOrIdentity(rotation));
    for (float* angle : {&euler.x, &euler.y, &euler.z})
    {
        // At most one turn is added or taken away: -0.5 becomes about 5.783.
        if (*angle < -0.0001f)
            *angle += kScriptTwoPI;
        else if (*angle > 6.2830853f)
            *angle -= kScriptTwoPI;
    }
    return euler;
}

Quaternionf ScriptLookRotation(const Vector3f& forward, const Vector3f& up)
{
    Quaternionf result;
    if (QuaternionFromLookRotation(forward, up, result))
        return result;
    // The basis also fails when up is zero or parallel to forward; forward alone still fixes a
    // direction then.
    const float length = Magnitude(forward);
    if (length > kVectorZeroLength)
        return QuaternionFromToRotation(Vector3f::zAxis, forward / length);
    ReportLogMessageString("Look rotation viewing vector is zero", 0, "Runtime/Export/Generated/Math", 38,
                           kLogModeLog, 0, 0);
    return Quaternionf(0, 0, 0, 1);
}

int ClosestPowerOfTwo(int value)
{
    const std::uint32_t v = static_cast<std::uint32_t>(value);
    std::uint32_t p = v - 1;
    p |= p >> 1;
    p |= p >> 2;
    p |= p >> 4;
    p |= p >> 8;
    p |= p >> 16;
    p += 1;
    const std::uint32_t half = p >> 1;
    // p is the next power not below v: 5 lies 1 from 4 and 3 from 8 and gives 4, while 6 is a tie
    // and gives 8. For 0, p wraps round to 0 and the result is 0.
    return static_cast<int>(v - half < p - v ? half : p);
}
