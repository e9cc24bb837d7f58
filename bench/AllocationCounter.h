#pragma once
// Counts the heap allocations of the whole process (the runtime's
// included) while counting is on; link AllocationCounter.cpp into the
// benchmark to use it.

#include <atomic>

namespace benchalloc
{
extern std::atomic<bool> g_CountAllocations;
extern std::atomic<long> g_Allocations;
// Allocations made while the calling thread has this set are counted here
// instead: those of a library the figure is not about.
extern thread_local bool t_CountApart;
extern std::atomic<long> g_AllocationsApart;

// The heap allocations the call makes.
template <class Call> long CountAllocationsOf(Call&& call)
{
    g_Allocations.store(0);
    g_AllocationsApart.store(0);
    g_CountAllocations.store(true);
    call();
    g_CountAllocations.store(false);
    return g_Allocations.load();
}
} // namespace benchalloc
