/*
 * Checks a radix sort and an ordering of indices by key, with std::stable_sort as the reference
 * for most cases. Each item pairs a key with its starting position, so comparing whole items also
 * shows whether equal keys kept their order.
 */
#include "Runtime/Utilities/RadixSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace
{
using Item = std::pair<int, int>;

struct NamedItems
{
    const char* name;
    std::vector<Item> items;
};

// Takes a copy, so the caller's items stay unsorted for the reference sort.
std::vector<Item> Sorted(std::vector<Item> items)
{
    std::vector<Item> scratch;
    RadixSortByKey(items, scratch, [](const Item& item) { return SignedRadixKey(item.first); });
    return items;
}

TEST(RadixSort, SortsSignedKeysAndKeepsTheOrderOfEqualOnes)
{
    const NamedItems cases[] = {
        {"empty", {}},
        {"one", {{5, 0}}},
        {"one byte apart", {{3, 0}, {1, 1}, {2, 2}}},
        {"negative and positive", {{-1, 0}, {7, 1}, {-300000, 2}, {0, 3}, {65536, 4}}},
        {"extremes", {{2147483647, 0}, {-2147483647 - 1, 1}, {0, 2}}},
        {"equal keys", {{4, 0}, {2, 1}, {4, 2}, {2, 3}, {4, 4}}},
        {"all equal", {{9, 0}, {9, 1}, {9, 2}}},
    };
    for (const auto& c : cases)
    {
        std::vector<Item> expected = c.items;
        std::stable_sort(expected.begin(), expected.end(),
                         [](const Item& lhs, const Item& rhs) { return lhs.first < rhs.first; });
        EXPECT_EQ(Sorted(c.items), expected) << c.name;
    }
}

TEST(RadixSort, ARotatedRunOfIDsComesBackInOrder)
{
    std::vector<Item> items;
    // Yields each odd key from 1 to 9999 once: the first is 3217 * 2 + 1 = 6435, and at i = 1783
    // the run wraps round to 1.
    for (int i = 0; i < 5000; ++i)
        items.push_back({((i + 3217) % 5000) * 2 + 1, i});
    const std::vector<Item> sorted = Sorted(items);
    for (std::size_t i = 0; i < sorted.size(); ++i)
        EXPECT_EQ(sorted[i].first, static_cast<int>(i) * 2 + 1);
}
} // namespace

namespace
{
// Sorts indices instead of items, giving the order that OrderByDistinctKey has to match.
std::vector<std::uint32_t> StableOrderOf(const std::vector<Item>& items)
{
    std::vector<std::uint32_t> order(items.size());
    for (std::size_t index = 0; index < order.size(); ++index)
        order[index] = static_cast<std::uint32_t>(index);
    std::stable_sort(order.begin(), order.end(),
                     [&items](std::uint32_t lhs, std::uint32_t rhs)
                     { return items[lhs].first < items[rhs].first; });
    return order;
}

// Keys spread evenly over a run: dense enough to be placed in slots.
std::vector<Item> ShuffledRun(int count, int first, int stride)
{
    // 7919 is prime, so for a count of 1000 the remainders hit each slot exactly once. With first
    // -20000 and stride 2, i = 1 lands in slot 919 and gets key -18162.
    std::vector<Item> items;
    for (int i = 0; i < count; ++i)
        items.push_back({first + ((i * 7919) % count) * stride, i});
    return items;
}

TEST(RadixSort, OrderByDistinctKeyGivesTheIndicesInKeyOrderWhetherPlacedOrSorted)
{
    std::vector<Item> withARepeat = ShuffledRun(1000, -20000, 2);
    // Breaks the distinctness on purpose; index 10 must still come before 700.
    withARepeat[700].first = withARepeat[10].first;
    const NamedItems cases[] = {
        {"empty", {}},
        {"one", {{5, 0}}},
        {"a shuffled run of stride two", ShuffledRun(1000, -20000, 2)},
        {"a shuffled run of stride one across zero", ShuffledRun(1000, -500, 1)},
        {"a run with gaps", {{40, 0}, {8, 1}, {24, 2}, {0, 3}}},
        {"keys far apart", {{2147483647, 0}, {-2147483647 - 1, 1}, {0, 2}, {12, 3}}},
        {"a repeated key", withARepeat},
    };
    // Both the order, with its stale entry, and the work space are reused for all cases, so
    // leftovers from a longer case must not show in a shorter one.
    std::vector<std::uint32_t> order{99};
    KeyOrderSpace space;
    for (const auto& c : cases)
    {
        OrderByDistinctKey(
            c.items, [](const Item& item) { return SignedRadixKey(item.first); }, order, space);
        EXPECT_EQ(order, StableOrderOf(c.items)) << c.name;
    }
}
} // namespace
