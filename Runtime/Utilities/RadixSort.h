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
    constexpr int kDigits = 4;
    if (items.empty())
        return;
    // One pass counts every byte of every key.
    std::array<std::array<std::size_t, 256>, kDigits> counts{};
    for (const T& item : items)
    {
        const std::uint32_t value = key(item);
        for (int digit = 0; digit < kDigits; ++digit)
            ++counts[digit][(value >> (digit * 8)) & 0xFF];
    }
    scratch.resize(items.size());
    const std::uint32_t first = key(items.front());
    for (int digit = 0; digit < kDigits; ++digit)
    {
        const int shift = digit * 8;
        std::array<std::size_t, 256>& offsets = counts[digit];
        // A byte that every key shares moves nothing.
        if (offsets[(first >> shift) & 0xFF] == items.size())
            continue;
        std::size_t offset = 0;
        for (std::size_t& count : offsets)
        {
            const std::size_t start = offset;
            offset += count;
            count = start;
        }
        for (const T& item : items)
            scratch[offsets[(key(item) >> shift) & 0xFF]++] = item;
        items.swap(scratch);
    }
}

// Signed values in their numeric order.
inline std::uint32_t SignedRadixKey(std::int32_t value)
{
    return static_cast<std::uint32_t>(value) ^ 0x80000000u;
}
