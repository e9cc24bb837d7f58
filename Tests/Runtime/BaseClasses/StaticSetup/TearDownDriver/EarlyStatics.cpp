// Linked before LateStatics.cpp, so set up first and released last.

#include "Tests/Runtime/BaseClasses/StaticSetup/TearDownDriver/ReleaseReporter.h"

#include "Runtime/Allocator/MemoryPoolAllocator.h"

#include <map>

namespace
{
ReleaseReporter g_EarlyA("early-a");
// Empty until main fills it, and still holding pooled nodes at exit: its
// pool, built with it, must be released after it.
std::map<int, int, std::less<int>, MemoryPoolAllocator<std::pair<const int, int>>> g_PooledMap;
ReleaseReporter g_EarlyB("early-b");
} // namespace

void FillPooledMap()
{
    for (int key = 0; key < 100; ++key)
        g_PooledMap.emplace(key, key);
}
