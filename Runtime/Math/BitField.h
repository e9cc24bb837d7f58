#pragma once

#include "Runtime/Math/ValueTransferFlags.h"

#include <cstdint>

// A 32-bit mask; layer masks use it, bit n standing for layer n.
struct BitField
{
    std::uint32_t m_Bits;

    BitField() = default;
    constexpr explicit BitField(std::uint32_t bits) : m_Bits(bits) {}

    static const char* GetTypeString() { return "BitField"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Bits, "m_Bits", kValueHideInEditorMask);
        // Masks of the first layout that included layer 5 stood for every
        // user layer of the upper half as well.
        if (transfer.IsOldVersion(1) && (m_Bits & (1u << 5)) != 0)
            m_Bits |= 0xFFFF0000u;
    }

    friend constexpr bool operator==(const BitField&, const BitField&) = default;
};
