#include "Runtime/Math/Color.h"

namespace
{
std::uint8_t PackChannel(float value)
{
    // Written so that NaN lands on 0 instead of an undefined conversion.
    const float clamped = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
    return static_cast<std::uint8_t>(clamped * 255.0f + 0.5f);
}

float UnpackChannel(std::uint8_t value)
{
    return static_cast<float>(value) / 255.0f;
}
} // namespace

ColorRGBA32::ColorRGBA32(const ColorRGBAf& c)
    : r(PackChannel(c.r)), g(PackChannel(c.g)), b(PackChannel(c.b)), a(PackChannel(c.a))
{
}

ColorRGBA32* PackColors(const ColorRGBAf* first, const ColorRGBAf* end, ColorRGBA32* destination)
{
    for (; first != end; ++first, ++destination)
        *destination = ColorRGBA32(*first);
    return destination;
}

ColorRGBAf ColorRGBA32::ToColorRGBAf() const
{
    return ColorRGBAf(UnpackChannel(r), UnpackChannel(g), UnpackChannel(b), UnpackChannel(a));
}
