#pragma once
// Least-significant-byte-first radix sort that ranks instead of moving: the
// order it gives lists input indices by ascending value. The sort is stable
// and starts from the previous sort's order, so sorting by several keys of
// the same count one after the other, least significant first, sorts by all.

#include <array>
#include <cstdint>
#include <memory>

class RadixRanker
{
public:
    RadixRanker& Sort(const std::uint32_t* values, std::uint32_t count, bool isSigned);
    // The input indices in ascending order of value; valid until the next Sort.
    const std::uint32_t* GetOrder() const { return m_Order.get(); }

private:
    std::array<std::uint32_t, 4 * 256> m_Counters{};
    std::array<std::uint32_t, 256> m_Offsets{};
    std::uint32_t m_Capacity = 0;
    // The count the order was made for; another count starts afresh.
    std::uint32_t m_Count = 0;
    std::unique_ptr<std::uint32_t[]> m_Order;
    std::unique_ptr<std::uint32_t[]> m_Scratch;
};
