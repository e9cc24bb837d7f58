/*
 * Holds four floats as a plain value whose arithmetic, comparison and dot product treat w just
 * like x, y and z.
 */
#pragma once

#include "Runtime/Math/ValueTransferFlags.h"
#include "Runtime/Math/Vector3.h"

struct Vector4f
{
    float x, y, z, w;

    // Sets nothing by itself; an object declared without braces must be assigned before it is
    // read.
    Vector4f() = default;
    constexpr Vector4f(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}
    // Appends w to a three-component vector: (1, 2, 3) with 1 becomes (1, 2, 3, 1).
    constexpr Vector4f(const Vector3f& v, float inW) : x(v.x), y(v.y), z(v.z), w(inW) {}

    // Arrays of them are stored as their floats back to back.
    using BulkSerializeScalar = float;
    static const char* GetTypeString() { return "Vector4f"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.AddMetaFlag(kValueFlowMappingStyle);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(w, "w");
    }

    friend constexpr bool operator==(const Vector4f&, const Vector4f&) = default;
};

inline constexpr Vector4f operator+(const Vector4f& a, const Vector4f& b)
{
    return Vector4f(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}
inline constexpr Vector4f operator-(const Vector4f& a, const Vector4f& b)
{
    return Vector4f(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
}
inline constexpr Vector4f operator*(const Vector4f& v, float s)
{
    return Vector4f(v.x * s, v.y * s, v.z * s, v.w * s);
}
inline constexpr float Dot(const Vector4f& a, const Vector4f& b)
{
    // w counts in full: (1, 2, 3, 1) with (0, 0, 1, 5) gives 3 + 5 = 8.
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
