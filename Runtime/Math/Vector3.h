/*
 * Provides a three-component float vector and the inline maths on it. Compound operators modify in
 * place and the free operators build new values. Dot feeds SqrMagnitude, which feeds Magnitude and
 * then Normalize, so these share one definition of length. The transfer routine visits the fields
 * in memory order, which keeps field-wise storage in step with the bulk form used for arrays.
 */
#pragma once

#include "Runtime/Math/MathConstants.h"
#include "Runtime/Math/ValueTransferFlags.h"

#include <cmath>

struct Vector3f
{
    float x, y, z;

    // A local declared without an initialiser holds indeterminate values, so start a sum from zero
    // before using +=.
    Vector3f() = default;
    constexpr Vector3f(float inX, float inY, float inZ) : x(inX), y(inY), z(inZ) {}

    // Arrays of them are stored as their floats back to back.
    using BulkSerializeScalar = float;
    static const char* GetTypeString() { return "Vector3f"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.AddMetaFlag(kValueFlowMappingStyle);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
    }

    Vector3f& operator+=(const Vector3f& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    Vector3f& operator-=(const Vector3f& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    Vector3f& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    Vector3f& operator/=(float s)
    {
        // Zero is not caught here: under IEEE rules a nonzero component becomes infinite and a
        // zero one NaN.
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }

    friend constexpr bool operator==(const Vector3f&, const Vector3f&) = default;

    static const Vector3f zero;
    static const Vector3f one;
    static const Vector3f xAxis;
    static const Vector3f yAxis;
    static const Vector3f zAxis;
    static const Vector3f infinityVec;
};

inline constexpr Vector3f Vector3f::zero{0.0f, 0.0f, 0.0f};
inline constexpr Vector3f Vector3f::one{1.0f, 1.0f, 1.0f};
inline constexpr Vector3f Vector3f::xAxis{1.0f, 0.0f, 0.0f};
inline constexpr Vector3f Vector3f::yAxis{0.0f, 1.0f, 0.0f};
inline constexpr Vector3f Vector3f::zAxis{0.0f, 0.0f, 1.0f};
inline constexpr Vector3f Vector3f::infinityVec{kInfinity, kInfinity, kInfinity};

inline constexpr Vector3f operator+(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x + b.x, a.y + b.y, a.z + b.z);
}
inline constexpr Vector3f operator-(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x - b.x, a.y - b.y, a.z - b.z);
}
inline constexpr Vector3f operator-(const Vector3f& v)
{
    return Vector3f(-v.x, -v.y, -v.z);
}
inline constexpr Vector3f operator*(const Vector3f& v, float s)
{
    return Vector3f(v.x * s, v.y * s, v.z * s);
}
inline constexpr Vector3f operator*(float s, const Vector3f& v)
{
    return Vector3f(v.x * s, v.y * s, v.z * s);
}
inline constexpr Vector3f operator/(const Vector3f& v, float s)
{
    return Vector3f(v.x / s, v.y / s, v.z / s);
}

inline constexpr float Dot(const Vector3f& a, const Vector3f& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline constexpr Vector3f Cross(const Vector3f& a, const Vector3f& b)
{
    // Perpendicular to both inputs, and zero when they are parallel. The order of the arguments
    // sets the sign: xAxis with yAxis gives (0, 0, 1), and swapping them gives (0, 0, -1).
    return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline constexpr float SqrMagnitude(const Vector3f& v)
{
    // Needs no root, so lengths can be compared by their squares: (1, 2, 2) gives 9 where
    // Magnitude gives 3.
    return Dot(v, v);
}
inline float Magnitude(const Vector3f& v)
{
    // The squares are floats, so a component beyond about 1.8e19 overflows and the length becomes
    // infinite.
    return std::sqrt(SqrMagnitude(v));
}
// No guard against zero length: callers that may meet one test the length first.
inline Vector3f Normalize(const Vector3f& v)
{
    return v / Magnitude(v);
}
// Component-wise product.
inline constexpr Vector3f Scale(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x * b.x, a.y * b.y, a.z * b.z);
}
inline Vector3f Abs(const Vector3f& v)
{
    return Vector3f(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z));
}
inline constexpr Vector3f Lerp(const Vector3f& from, const Vector3f& to, float t)
{
    // t is not clamped, so values outside 0 to 1 extrapolate: from 0 to 2 at t = 1.5 gives 0 *
    // -0.5 + 2 * 1.5 = 3.
    return from * (1.0f - t) + to * t;
}
// Component-wise; a NaN component of b leaves a's component.
inline constexpr Vector3f Min(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(b.x < a.x ? b.x : a.x, b.y < a.y ? b.y : a.y, b.z < a.z ? b.z : a.z);
}
// Follows the same NaN rule as Min, since a comparison with NaN is false: 1 in a against NaN in b
// gives 1, but a NaN in a stays.
inline constexpr Vector3f Max(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(b.x > a.x ? b.x : a.x, b.y > a.y ? b.y : a.y, b.z > a.z ? b.z : a.z);
}
