#pragma once

#include <cstdint>

// A 32-bit mask; layer masks use it, bit n standing for layer n.
struct BitField
{
    std::uint32_t m_Bits;

    BitField() = default;
    constexpr explicit BitField(std::uint32_t bits) : m_Bits(bits) {}

    friend constexpr bool operator==(const BitField&, const BitField&) = default;
};
