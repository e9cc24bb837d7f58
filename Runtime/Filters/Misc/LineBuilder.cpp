#include "Runtime/Filters/Misc/LineBuilder.h"

#include <cmath>

namespace
{
inline ColorRGBA32 Interpolate(ColorRGBA32 start, ColorRGBA32 end, float t)
{
    constexpr float kToUnit = 1.0f / 255.0f;
    auto channel = [t](std::uint8_t a, std::uint8_t b)
    { return (b * kToUnit) * t + (a * kToUnit) * (1.0f - t); };
    return ColorRGBA32(ColorRGBAf(channel(start.r, end.r), channel(start.g, end.g), channel(start.b, end.b),
                                  channel(start.a, end.a)));
}
} // namespace

ColorRGBA32 EvaluateGradient(const Gradient& gradient, float t)
{
    const float scaled = t * 262143.0f;
    const std::uint32_t x = scaled > 0.0f ? static_cast<std::uint32_t>(scaled) : 0u;
    const std::uint32_t key = x >> 16;
    const int fraction = static_cast<int>((x >> 8) & 255);
    const ColorRGBA32 a = gradient.m_Color[key];
    const ColorRGBA32 b = gradient.m_Color[key + 1];
    // The shift rounds toward minus infinity, so the result stays between the keys.
    auto channel = [fraction](int from, int to)
    { return static_cast<std::uint8_t>(from + (((to - from) * fraction) >> 8)); };
    return ColorRGBA32(channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), channel(a.a, b.a));
}

void BuildLineStrip(const LineParameters& parameters, const Vector3f* points, int count)
{
    const Matrix4x4f& m = parameters.cameraTransform;
    LineVertex* out = static_cast<LineVertex*>(parameters.outVertices);
    MinMaxBox& bounds = *parameters.outAABB;
    const float last = static_cast<float>(count - 1);
    Vector3f direction(0.0f, 0.0f, 0.0f);
    Vector3f position = m.MultiplyPoint3(points[0]);
    for (int i = 0; i < count; ++i)
    {
        const float t = static_cast<float>(i) / last;
        Vector3f next = position;
        if (i < count - 1)
        {
            next = m.MultiplyPoint3(points[i + 1]);
            direction = position - next;
        }
        float sx = position.y * direction.z - direction.y * position.z;
        float sy = direction.x * position.z - position.x * direction.z;
        const float length = sx * sx + sy * sy;
        if (length != 0.0f)
        {
            const float inverse = 1.0f / std::sqrt(length);
            sx *= inverse;
            sy *= inverse;
        }
        const float halfWidth = (t * parameters.endWidth + (1.0f - t) * parameters.startWidth) * 0.5f;
        sx *= halfWidth;
        sy *= halfWidth;
        const ColorRGBA32 color = parameters.gradient != nullptr
                                      ? EvaluateGradient(*parameters.gradient, t)
                                      : Interpolate(parameters.m_StartColor, parameters.m_EndColor, t);
        out[0] = LineVertex{Vector3f(position.x - sx, position.y - sy, position.z), color, Vector2f(t, 1.0f)};
        out[1] = LineVertex{Vector3f(position.x + sx, position.y + sy, position.z), color, Vector2f(t, 0.0f)};
        out += 2;
        bounds.m_Min = Min(bounds.m_Min, points[i]);
        bounds.m_Max = Max(bounds.m_Max, points[i]);
        position = next;
    }
}
