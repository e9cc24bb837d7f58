#pragma once

#include "Runtime/Math/ValueTransferFlags.h"

#include <cstdint>
#include <cstring>

// Float colour, four channels r, g, b, a.
struct ColorRGBAf
{
    float r, g, b, a;

    ColorRGBAf() = default;
    constexpr ColorRGBAf(float inR, float inG, float inB, float inA) : r(inR), g(inG), b(inB), a(inA) {}

    static const char* GetTypeString() { return "ColorRGBA"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.AddMetaFlag(kValueFlowMappingStyle);
        transfer.Transfer(r, "r", kValueHideInEditorMask);
        transfer.Transfer(g, "g", kValueHideInEditorMask);
        transfer.Transfer(b, "b", kValueHideInEditorMask);
        transfer.Transfer(a, "a", kValueHideInEditorMask);
    }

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
    explicit ColorRGBA32(const ColorRGBAf& c)
        : r(PackChannel(c.r)), g(PackChannel(c.g)), b(PackChannel(c.b)), a(PackChannel(c.a))
    {
    }
    // Inline: ribbons pack one colour per point.
    static std::uint8_t PackChannel(float value)
    {
        // Written so that NaN lands on 0 instead of an undefined conversion.
        const float clamped = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
        return static_cast<std::uint8_t>(clamped * 255.0f + 0.5f);
    }

    // Each byte divided by 255.
    ColorRGBAf ToColorRGBAf() const;

    // Stored as one word whose four bytes keep their order in files of
    // either byte order: a byte-swapped read swaps the word back. Arrays of
    // them are their bytes back to back, never reversed.
    using BulkSerializeScalar = std::uint8_t;
    static const char* GetTypeString() { return "ColorRGBA"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.AddMetaFlag(kValueFlowMappingStyle);
        std::uint32_t rgba;
        std::memcpy(&rgba, this, sizeof(rgba));
        // Swapped in advance too, so that a field the data lacks comes back as it was.
        const bool swapped = TransferFunction::IsReading() && transfer.ConvertEndianess();
        if (swapped)
            rgba = SwapBytes(rgba);
        transfer.Transfer(rgba, "rgba", kValueHideInEditorMask);
        if constexpr (TransferFunction::IsReading())
        {
            if (swapped)
                rgba = SwapBytes(rgba);
            std::memcpy(this, &rgba, sizeof(rgba));
        }
    }

    friend constexpr bool operator==(const ColorRGBA32&, const ColorRGBA32&) = default;

private:
    static std::uint32_t SwapBytes(std::uint32_t word)
    {
        return (word >> 24) | ((word >> 8) & 0xFF00u) | ((word << 8) & 0xFF0000u) | (word << 24);
    }
};

// Packs each colour of [first, end) into destination; returns the end of what it wrote.
ColorRGBA32* PackColors(const ColorRGBAf* first, const ColorRGBAf* end, ColorRGBA32* destination);
