/*
 * Converts colours between float and byte channels; ColorRGBA32's inline constructor does the
 * clamping and rounding on the way to bytes.
 */
#include "Runtime/Math/Color.h"

namespace
{
float UnpackChannel(std::uint8_t value)
{
    // Byte 51 gives 0.2.
    return static_cast<float>(value) / 255.0f;
}
} // namespace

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
