/*
 * Holds two floats as a plain value, with arithmetic, dot product and length built on them. The
 * compound operators change the object in place, while the free ones return a new value. Length is
 * derived in steps, from Dot through SqrMagnitude to Magnitude, so a change to Dot reaches both.
 */
#pragma once

#include "Runtime/Math/MathConstants.h"

#include <cmath>

struct Vector2f
{
    float x, y;

    // Being defaulted, it leaves x and y unset in "Vector2f v;", while "Vector2f{}" zeroes both.
    Vector2f() = default;
    constexpr Vector2f(float inX, float inY) : x(inX), y(inY) {}

    // Arrays of them are stored as their floats back to back.
    using BulkSerializeScalar = float;
    static const char* GetTypeString() { return "Vector2f"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Same order as the members, so field-wise and bulk storage agree on which float comes
        // first.
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }

    Vector2f& operator+=(const Vector2f& v)
    {
        x += v.x;
        y += v.y;
        return *this;
    }
    Vector2f& operator-=(const Vector2f& v)
    {
        x -= v.x;
        y -= v.y;
        return *this;
    }
    Vector2f& operator*=(float s)
    {
        x *= s;
        y *= s;
        return *this;
    }

    // Exact, without tolerance: -0 equals 0, and a NaN component makes a vector unequal to itself.
    friend constexpr bool operator==(const Vector2f&, const Vector2f&) = default;

    static const Vector2f zero;
    static const Vector2f xAxis;
    static const Vector2f yAxis;
    static const Vector2f infinityVec;
};

// The constants are defined after the class because a constexpr object needs its type to be
// complete.
inline constexpr Vector2f Vector2f::zero{0.0f, 0.0f};
inline constexpr Vector2f Vector2f::xAxis{1.0f, 0.0f};
inline constexpr Vector2f Vector2f::yAxis{0.0f, 1.0f};
inline constexpr Vector2f Vector2f::infinityVec{kInfinity, kInfinity};

inline constexpr Vector2f operator+(const Vector2f& a, const Vector2f& b)
{
    return Vector2f(a.x + b.x, a.y + b.y);
}
inline constexpr Vector2f operator-(const Vector2f& a, const Vector2f& b)
{
    return Vector2f(a.x - b.x, a.y - b.y);
}
inline constexpr Vector2f operator-(const Vector2f& v)
{
    return Vector2f(-v.x, -v.y);
}
inline constexpr Vector2f operator*(const Vector2f& v, float s)
{
    return Vector2f(v.x * s, v.y * s);
}
inline constexpr Vector2f operator*(float s, const Vector2f& v)
{
    return Vector2f(v.x * s, v.y * s);
}
inline constexpr Vector2f operator/(const Vector2f& v, float s)
{
    return Vector2f(v.x / s, v.y / s);
}

inline constexpr float Dot(const Vector2f& a, const Vector2f& b)
{
    return a.x * b.x + a.y * b.y;
}
inline constexpr float SqrMagnitude(const Vector2f& v)
{
    return Dot(v, v);
}
inline float Magnitude(const Vector2f& v)
{
    return std::sqrt(SqrMagnitude(v));
}
