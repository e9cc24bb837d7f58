#pragma once
// Sorting by a 32-bit key in linear time, for large lists that comparison
// sorts spend most of their time on. Equal keys keep their order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Key gives each item a std::uint32_t; scratch is resized as needed.
template <class T, class Key> void RadixSortByKey(std::vector<T>& items, std::vector<T>& scratch, Key key)
{
    scratch.resize(items.size());
    for (int shift = 0; shift < 32; shift += 8)
    {
        std::array<std::size_t, 256> counts{};
        for (const T& item : items)
            ++counts[(key(item) >> shift) & 0xFF];
        // A byte that every key shares moves nothing.
        if (counts[(key(items.empty() ? T() : items.front()) >> shift) & 0xFF] == items.size())
            continue;
        std::size_t offset = 0;
        for (std::size_t& count : counts)
        {
            const std::size_t start = offset;
            offset += count;
            count = start;
        }
        for (const T& item : items)
            scratch[counts[(key(item) >> shift) & 0xFF]++] = item;
        items.swap(scratch);
    }
}

// Signed values in their numeric order.
inline std::uint32_t SignedRadixKey(std::int32_t value)
{
    return static_cast<std::uint32_t>(value) ^ 0x80000000u;
}
