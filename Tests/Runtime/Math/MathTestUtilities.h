/*
 * Supplies printable vectors and quaternions, tolerance checks and seeded random input for tests.
 * The checks return a gtest AssertionResult, so a test wraps them in EXPECT_TRUE and a failure
 * still shows the values, written through the stream operators. RandomMath holds an engine that
 * every draw advances, so the order of calls decides which values a test sees.
 */
#pragma once
// Comparisons with a tolerance for the math tests.

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <random>

inline std::ostream& operator<<(std::ostream& os, const Vector3f& v)
{
    return os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

inline std::ostream& operator<<(std::ostream& os, const Quaternionf& q)
{
    return os << "(" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ")";
}

inline ::testing::AssertionResult Vector3Near(const Vector3f& actual, const Vector3f& expected,
                                              float tolerance)
{
    // Components are judged one by one, so the distance itself may exceed the tolerance. A NaN
    // component makes its comparison false and fails the check.
    if (std::fabs(actual.x - expected.x) <= tolerance && std::fabs(actual.y - expected.y) <= tolerance &&
        std::fabs(actual.z - expected.z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " is not within " << tolerance << " of " << expected;
}

template <class Matrix>
::testing::AssertionResult MatrixNear(const Matrix& actual, const Matrix& expected, float tolerance)
{
    constexpr int kCount = sizeof(actual.m_Data) / sizeof(float);
    // The negated <= also rejects a NaN difference, which a plain > would let pass.
    for (int i = 0; i < kCount; ++i)
        if (!(std::fabs(actual.m_Data[i] - expected.m_Data[i]) <= tolerance))
            return ::testing::AssertionFailure()
                   << "element " << i << " is " << actual.m_Data[i] << ", expected " << expected.m_Data[i];
    return ::testing::AssertionSuccess();
}

// q and -q are the same rotation.
inline ::testing::AssertionResult SameRotation(const Quaternionf& actual, const Quaternionf& expected,
                                               float tolerance)
{
    // For unit quaternions this is the cosine of half the angle between them, so the tolerance is
    // no angle: 1e-6 still accepts about 0.0028 radians.
    const float dot = std::fabs(Dot(actual, expected));
    if (std::fabs(dot - 1.0f) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " is not the rotation " << expected;
}

// Builds a 4x4 from rows written as they read on paper.
inline Matrix4x4f MatrixFromRows(const float (&rows)[4][4])
{
    Matrix4x4f m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.Get(r, c) = rows[r][c];
    return m;
}

inline Quaternionf AxisAngleQuaternion(const Vector3f& unitAxis, float radians)
{
    // Half the angle goes in: a quarter turn about z gives (0, 0, 0.7071, 0.7071).
    const float s = std::sin(radians * 0.5f);
    return Quaternionf(unitAxis.x * s, unitAxis.y * s, unitAxis.z * s, std::cos(radians * 0.5f));
}

class RandomMath
{
public:
    explicit RandomMath(unsigned seed) : m_Engine(seed) {}

    float Uniform(float min, float max) { return std::uniform_real_distribution<float>(min, max)(m_Engine); }
    Vector3f Vector(float range)
    {
        return Vector3f(Uniform(-range, range), Uniform(-range, range), Uniform(-range, range));
    }
    Quaternionf Rotation()
    {
        Quaternionf q(Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1));
        // Draws again when the length is near zero, where normalizing would divide by almost
        // nothing.
        while (Magnitude(q) < 0.1f)
            q = Quaternionf(Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1));
        return Normalize(q);
    }

private:
    std::mt19937 m_Engine;
};
