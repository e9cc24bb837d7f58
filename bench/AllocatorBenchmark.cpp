// The pool and the bump allocators, each against the heap doing the same work.
#include "Runtime/Allocator/BatchAllocator.h"
#include "Runtime/Allocator/MemoryPoolAllocator.h"
#include "Runtime/Allocator/TemporaryBlockList.h"
#include "Runtime/Utilities/MemoryPool.h"
#include "bench/QuietConsole.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <vector>

namespace
{
// All 1000 blocks are live at once before the first is freed. At 56 bytes each that is 56,000
// bytes, more than the 32 KiB passed to the pool below.
const int kBlocks = 1000;
const size_t kNodeSize = 56;
const int kBatchAllocations = 10000;
const int kMapKeys = 10000;

// Request sizes of short-lived records: 8 to 64 bytes.
size_t SmallSize(int i)
{
    // The remainder runs from 0 to 56, so the sizes run from 8 to 64. As 13 and 57 share no
    // factor, 57 consecutive requests hit each size once: i = 0, 1, 5 give 8, 21, 16. With the
    // largest i used here, 999,999, the product is about 13 million and fits an int.
    return 8 + (i * 13) % 57;
}

void PoolAllocateFree(benchmark::State& state)
{
    // Built before the timed loop, so the cost of setting up the pool is not part of the figure.
    MemoryPool pool(true, "mempoolalloc", kNodeSize, 32 * 1024);
    std::vector<void*> blocks(kBlocks);
    for (auto _ : state)
    {
        for (void*& block : blocks)
            block = pool.Allocate();
        benchmark::DoNotOptimize(blocks.data());
        for (void* block : blocks)
            pool.Deallocate(block);
    }
    // One item is an allocation together with its free, here and in the baseline, so the two rates
    // compare directly.
    state.SetItemsProcessed(state.iterations() * kBlocks);
}
BENCHMARK(PoolAllocateFree);

void NewDeleteBaseline(benchmark::State& state)
{
    std::vector<void*> blocks(kBlocks);
    for (auto _ : state)
    {
        for (void*& block : blocks)
            block = ::operator new(kNodeSize);
        benchmark::DoNotOptimize(blocks.data());
        for (void* block : blocks)
            ::operator delete(block);
    }
    state.SetItemsProcessed(state.iterations() * kBlocks);
}
BENCHMARK(NewDeleteBaseline);

template <class Map> void MapInsertErase(benchmark::State& state)
{
    for (auto _ : state)
    {
        // A fresh map in each iteration, so its construction and destruction are timed too.
        Map map;
        // 7919 shares no factor with 10000, so the products visit every key exactly once in a
        // scattered order: 0, 7919, 5838 and so on. Each step inserts a new node and none
        // overwrites an old one.
        for (int i = 0; i < kMapKeys; ++i)
            map[(i * 7919) % kMapKeys] = i;
        // 104729 shares no factor with 10000 either, so this empties the map, in another order
        // than it was filled: 0, 4729, 9458. The largest product is about 1.05 billion, which
        // still fits a 32-bit int; raising kMapKeys much would overflow it.
        for (int i = 0; i < kMapKeys; ++i)
            map.erase((i * 104729) % kMapKeys);
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * kMapKeys);
}
using PooledMap = std::map<int, int, std::less<int>, MemoryPoolAllocator<std::pair<const int, int>>>;
BENCHMARK_TEMPLATE(MapInsertErase, PooledMap)->Name("PooledMapInsertErase");
BENCHMARK_TEMPLATE(MapInsertErase, std::map<int, int>)->Name("DefaultMapInsertEraseBaseline");

// A frame's worth of small requests, then the end-of-frame reset. With 10^4
// requests everything fits the first block; 10^6 requests take fresh blocks.
void TemporaryBlockListAllocateReset(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    // The sizes average 36 bytes: 10,000 requests need about 360 kB of these 2 MiB, a million need
    // about 36 MB.
    TemporaryBlockList list(2 * 1024 * 1024);
    for (auto _ : state)
    {
        for (int i = 0; i < count; ++i)
            benchmark::DoNotOptimize(list.Allocate(SmallSize(i)));
        // There is no free per request. The reset is inside the timed loop because it is the
        // counterpart of the baseline's free loop.
        list.Reset();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(TemporaryBlockListAllocateReset)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void MallocFreeSmallBaseline(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    // Sized before the loop, so that the only heap calls timed are the malloc and free pairs.
    std::vector<void*> blocks(count);
    for (auto _ : state)
    {
        for (int i = 0; i < count; ++i)
            blocks[i] = malloc(SmallSize(i));
        benchmark::DoNotOptimize(blocks.data());
        for (void* block : blocks)
            free(block);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(MallocFreeSmallBaseline)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void BatchAllocatorLifetime(benchmark::State& state)
{
    // Its creation and destruction messages go nowhere during the run.
    QuietConsole quiet;
    std::vector<void*> blocks(kBatchAllocations);
    for (auto _ : state)
    {
        // The allocator is made anew in each iteration, so its setup is part of the measured
        // lifetime.
        BaseAllocator* batch = new BatchAllocator(64 * 1024);
        for (int i = 0; i < kBatchAllocations; ++i)
            blocks[i] = batch->Allocate(SmallSize(i));
        benchmark::DoNotOptimize(blocks.data());
        for (void* block : blocks)
            batch->Deallocate(block);
    }
    state.SetItemsProcessed(state.iterations() * kBatchAllocations);
}
BENCHMARK(BatchAllocatorLifetime);

void MallocFreeBatchBaseline(benchmark::State& state)
{
    std::vector<void*> blocks(kBatchAllocations);
    for (auto _ : state)
    {
        for (int i = 0; i < kBatchAllocations; ++i)
            blocks[i] = malloc(SmallSize(i));
        benchmark::DoNotOptimize(blocks.data());
        for (void* block : blocks)
            free(block);
    }
    state.SetItemsProcessed(state.iterations() * kBatchAllocations);
}
BENCHMARK(MallocFreeBatchBaseline);
} // namespace
