#pragma once

#include <cstdint>

// Float colour, four channels r, g, b, a.
struct ColorRGBAf
{
    float r, g, b, a;

    ColorRGBAf() = default;
    constexpr ColorRGBAf(float inR, float inG, float inB, float inA) : r(inR), g(inG), b(inB), a(inA) {}

    friend constexpr bool operator==(const ColorRGBAf&, const ColorRGBAf&) = default;
};

using ColorRGBA = ColorRGBAf;

// Packed colour: one byte per channel, in memory in the order r, g, b, a.
struct ColorRGBA32
{
    std::uint8_t r, g, b, a;

    ColorRGBA32() = default;
    constexpr ColorRGBA32(std::uint8_t inR, std::uint8_t inG, std::uint8_t inB, std::uint8_t inA)
        : r(inR), g(inG), b(inB), a(inA)
    {
    }
    // Each channel clamped to [0, 1], times 255, plus 0.5, truncated; NaN gives 0.
    explicit ColorRGBA32(const ColorRGBAf& c);

    // Each byte divided by 255.
    ColorRGBAf ToColorRGBAf() const;

    friend constexpr bool operator==(const ColorRGBA32&, const ColorRGBA32&) = default;
};
