#pragma once
// The camera-facing ribbon that line and trail renderers draw: two vertices
// per point, pushed apart sideways in the plane parallel to the camera's
// image, with width, colour and the texture coordinate u running by point
// index from the first point to the last.

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"

// Five colours, evenly spaced from t = 0 to t = 1.
struct Gradient
{
    static constexpr int kKeyCount = 5;
    ColorRGBA32 m_Color[kKeyCount];

    static const char* GetTypeString() { return "Gradient"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        char name[] = "m_Color[ ]";
        for (int i = 0; i < kKeyCount; ++i)
        {
            name[8] = static_cast<char>('0' + i);
            transfer.Transfer(m_Color[i], name);
        }
    }
};

// What one build reads. The references and the matrix are working state of
// one draw: the caller sets them before each build.
struct LineParameters
{
    void* outVertices = nullptr;
    MinMaxBox* outAABB = nullptr;
    // When set, the two colours below are not read.
    const Gradient* gradient = nullptr;
    ColorRGBA32 m_StartColor{255, 255, 255, 255};
    ColorRGBA32 m_EndColor{255, 255, 255, 255};
    Matrix4x4f cameraTransform = Matrix4x4f::identity;
    float startWidth = 1.0f;
    float endWidth = 1.0f;

    static const char* GetTypeString() { return "LineParameters"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(startWidth, "startWidth");
        transfer.Transfer(endWidth, "endWidth");
        transfer.Transfer(m_StartColor, "m_StartColor");
        transfer.Transfer(m_EndColor, "m_EndColor");
    }
};

// The vertex, colour and first texture coordinate channels of the dynamic
// vertex buffer, in its channel order.
struct LineVertex
{
    Vector3f position;
    ColorRGBA32 color;
    Vector2f uv;
};
static_assert(sizeof(LineVertex) == 24);

// Channel mask of LineVertex.
constexpr std::uint32_t kLineVertexChannels = 1 | 4 | 8;

// Writes 2 x count vertices (one triangle strip) to the vertex output and
// grows the bounds box by the points themselves. count must be at least 2;
// the matrix maps the points into camera space.
void BuildLineStrip(const LineParameters& parameters, const Vector3f* points, int count);

// The gradient's colour at t in [0, 1]: t * (2^18 - 1) picks the key pair
// (bits 16 and up) and the fraction between them (bits 8 to 15).
inline ColorRGBA32 EvaluateGradient(const Gradient& gradient, float t)
{
    const float scaled = t * 262143.0f;
    const std::uint32_t x = scaled > 0.0f ? static_cast<std::uint32_t>(scaled) : 0u;
    // Only t above 1 reaches past the last pair.
    const std::uint32_t key = x >> 16 < 3 ? x >> 16 : 3;
    const int fraction = static_cast<int>((x >> 8) & 255);
    const ColorRGBA32 a = gradient.m_Color[key];
    const ColorRGBA32 b = gradient.m_Color[key + 1];
    // The shift rounds toward minus infinity, so the result stays between the keys.
    auto channel = [fraction](int from, int to)
    { return static_cast<std::uint8_t>(from + (((to - from) * fraction) >> 8)); };
    return ColorRGBA32(channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), channel(a.a, b.a));
}
