#include "Runtime/Utilities/RadixSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace
{
using Item = std::pair<int, int>;

std::vector<Item> Sorted(std::vector<Item> items)
{
    std::vector<Item> scratch;
    RadixSortByKey(items, scratch, [](const Item& item) { return SignedRadixKey(item.first); });
    return items;
}

TEST(RadixSort, SortsSignedKeysAndKeepsTheOrderOfEqualOnes)
{
    const struct
    {
        const char* name;
        std::vector<Item> items;
    } cases[] = {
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
    for (int i = 0; i < 5000; ++i)
        items.push_back({((i + 3217) % 5000) * 2 + 1, i});
    const std::vector<Item> sorted = Sorted(items);
    for (std::size_t i = 0; i < sorted.size(); ++i)
        EXPECT_EQ(sorted[i].first, static_cast<int>(i) * 2 + 1);
}
} // namespace
