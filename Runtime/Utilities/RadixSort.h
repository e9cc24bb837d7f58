#pragma once
// Sorting by a 32-bit key in linear time, for large lists that comparison
// sorts spend most of their time on. Equal keys keep their order.

#include <array>
#include <bit>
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

// The lists that OrderByDistinctKey works in, kept between calls so that
// ordering many items neither allocates nor touches fresh pages.
struct KeyOrderSpace
{
    // An item's key beside its index, for the radix sort.
    struct KeyedIndex
    {
        std::uint32_t key;
        std::uint32_t index;
    };
    std::vector<std::uint32_t> slots;
    std::vector<KeyedIndex> keyed;
    std::vector<KeyedIndex> scratch;
};

// Fills order with the indices of the items in the order of their keys, for
// keys that differ from each other, such as a map's. Keys that lie close
// together each mark the slot of their key, one scattered pass in place of
// the radix sort's; keys that repeat or lie far apart are radix-sorted, equal
// ones keeping their order.
template <class T, class Key>
void OrderByDistinctKey(const std::vector<T>& items, Key key, std::vector<std::uint32_t>& order,
                        KeyOrderSpace& space)
{
    // More empty slots than this per item cost more than the radix passes.
    constexpr std::uint64_t kSlotsPerItem = 8;
    order.clear();
    if (items.empty())
        return;
    const std::uint32_t first = key(items.front());
    std::uint32_t lowest = first;
    std::uint32_t highest = first;
    std::uint32_t differingBits = 0;
    for (const T& item : items)
    {
        const std::uint32_t value = key(item);
        lowest = value < lowest ? value : lowest;
        highest = value > highest ? value : highest;
        differingBits |= value ^ first;
    }
    // The low bits that every key shares, such as those of a stride of two,
    // take no slots.
    const int shift = differingBits != 0 ? std::countr_zero(differingBits) : 0;
    const std::uint64_t slotCount = (static_cast<std::uint64_t>(highest - lowest) >> shift) + 1;
    bool placed = slotCount <= kSlotsPerItem * items.size();
    if (placed)
    {
        // A slot holds its item's index plus one; 0 is empty.
        std::vector<std::uint32_t>& slots = space.slots;
        slots.assign(slotCount, 0);
        for (std::size_t index = 0; index < items.size() && placed; ++index)
        {
            std::uint32_t& slot = slots[(key(items[index]) - lowest) >> shift];
            placed = slot == 0;
            slot = static_cast<std::uint32_t>(index) + 1;
        }
    }
    if (placed)
    {
        order.reserve(items.size());
        for (const std::uint32_t slot : space.slots)
        {
            if (slot != 0)
                order.push_back(slot - 1);
        }
        return;
    }
    std::vector<KeyOrderSpace::KeyedIndex>& keyed = space.keyed;
    keyed.resize(items.size());
    for (std::size_t index = 0; index < items.size(); ++index)
        keyed[index] = {key(items[index]), static_cast<std::uint32_t>(index)};
    RadixSortByKey(keyed, space.scratch, [](const KeyOrderSpace::KeyedIndex& item) { return item.key; });
    order.resize(keyed.size());
    for (std::size_t index = 0; index < keyed.size(); ++index)
        order[index] = keyed[index].index;
}

// Signed values in their numeric order.
inline std::uint32_t SignedRadixKey(std::int32_t value)
{
    return static_cast<std::uint32_t>(value) ^ 0x80000000u;
}
