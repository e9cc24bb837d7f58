/*
 * One pass over the input fills four byte histograms and checks whether the order kept from the
 * last call already ascends. If it does, that order stands; otherwise up to four counting passes
 * rewrite it, from the low byte to the high one. m_Order and m_Scratch trade places after each
 * pass that runs, and m_Count decides whether the kept order is reused.
 */
#include "Runtime/Filters/Mesh/RadixRanker.h"

#include <numeric>
#include <utility>

RadixRanker& RadixRanker::Sort(const std::uint32_t* values, std::uint32_t count, bool isSigned)
{
    if (m_Capacity < count)
    {
        m_Order = std::make_unique_for_overwrite<std::uint32_t[]>(count);
        m_Scratch = std::make_unique_for_overwrite<std::uint32_t[]>(count);
        m_Capacity = count;
        m_Count = 0;
    }
    // A kept order is a permutation of 0 to count - 1, so it can only seed a sort of the same
    // length.
    if (m_Count != count)
    {
        std::iota(m_Order.get(), m_Order.get() + count, 0u);
        m_Count = count;
    }
    m_Counters.fill(0);
    if (count == 0)
        return *this;

    std::uint32_t* histograms[4] = {&m_Counters[0], &m_Counters[256], &m_Counters[512], &m_Counters[768]};
    bool ascending = true;
    std::uint32_t previous = values[m_Order[0]];
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const std::uint32_t value = values[i];
        ++histograms[0][value & 0xFF];
        ++histograms[1][(value >> 8) & 0xFF];
        ++histograms[2][(value >> 16) & 0xFF];
        ++histograms[3][value >> 24];
        const std::uint32_t inOrder = values[m_Order[i]];
        if (isSigned ? static_cast<std::int32_t>(inOrder) < static_cast<std::int32_t>(previous)
                     : inOrder < previous)
            ascending = false;
        previous = inOrder;
    }
    if (ascending)
        return *this;

    std::uint32_t negatives = 0;
    if (isSigned)
        for (int k = 128; k < 256; ++k)
            negatives += histograms[3][k];

    for (int pass = 0; pass < 4; ++pass)
    {
        const std::uint32_t* counters = histograms[pass];
        const int shift = pass * 8;
        // Every value has the same byte here: the pass changes nothing.
        if (counters[(values[0] >> shift) & 0xFF] == count)
            continue;
        if (pass == 3 && isSigned)
        {
            // Negative values (top bit set) come first.
            m_Offsets[0] = negatives;
            for (int k = 1; k < 128; ++k)
                m_Offsets[k] = m_Offsets[k - 1] + counters[k - 1];
            m_Offsets[128] = 0;
            for (int k = 129; k < 256; ++k)
                m_Offsets[k] = m_Offsets[k - 1] + counters[k - 1];
        }
        else
        {
            m_Offsets[0] = 0;
            for (int k = 1; k < 256; ++k)
                m_Offsets[k] = m_Offsets[k - 1] + counters[k - 1];
        }
        for (std::uint32_t i = 0; i < count; ++i)
        {
            const std::uint32_t index = m_Order[i];
            // Walking m_Order front to back and advancing the slot keeps equal bytes in their
            // earlier order, which the next passes rely on.
            m_Scratch[m_Offsets[(values[index] >> shift) & 0xFF]++] = index;
        }
        std::swap(m_Order, m_Scratch);
    }
    return *this;
}
