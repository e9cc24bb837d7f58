/*
 * Runs a pooling allocator under standard containers: a map must behave as it does with the
 * default allocator and reuse its freed nodes, vectors and lists must work with it too, and a
 * container left filled at exit must still find its pool.
 */
#include "Runtime/Allocator/MemoryPoolAllocator.h"

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <map>
#include <vector>

namespace
{
using PooledMap = std::map<int, int, std::less<int>, MemoryPoolAllocator<std::pair<const int, int>>>;

// Filled by a test and released at exit: its pool must still exist then.
PooledMap g_StaticMap;
} // namespace

TEST(MemoryPoolAllocator, MapMatchesTheDefaultAllocatorAndReusesFreedNodes)
{
    PooledMap pooled;
    std::map<int, int> plain;
    for (int i = 0; i < 5000; ++i)
    {
        // The keys repeat after 3001 steps, so the later steps meet both present and erased keys.
        int key = (i * 7919) % 3001;
        pooled[key] += i;
        plain[key] += i;
        if (i % 3 == 0)
        {
            pooled.erase(key / 2);
            plain.erase(key / 2);
        }
    }
    EXPECT_TRUE(std::equal(pooled.begin(), pooled.end(), plain.begin(), plain.end()));

    // Only the address is compared later: the node freed last must be the next one handed out.
    const int* freed = &pooled.begin()->second;
    pooled.erase(pooled.begin());
    EXPECT_EQ(&pooled.emplace(-1, 0).first->second, freed);
}

TEST(MemoryPoolAllocator, ArraysComeFromTheHeap)
{
    std::vector<int, MemoryPoolAllocator<int>> values;
    for (int i = 0; i < 1000; ++i)
        values.push_back(i);
    EXPECT_EQ(values[999], 999);

    std::list<double, MemoryPoolAllocator<double>> nodes(100, 1.5);
    EXPECT_EQ(nodes.size(), 100u);
}

TEST(MemoryPoolAllocator, StaticContainerIsReleasedBeforeItsPool)
{
    for (int i = 0; i < 100; ++i)
        g_StaticMap[i] = i;
    EXPECT_EQ(g_StaticMap.size(), 100u);
}
