// A small level's load from the queue to its last woken object: 100 objects
// read on the loading thread and integrated while the main thread waits for
// the preload manager, as a blocking level load does, against reading the
// same objects on the main thread alone, in one run. What the threaded load
// costs beyond the reads is hand-offs between the threads.
#include "Runtime/Misc/Preload/PreloadManager.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Utilities/File.h"
#include "bench/PersistentBenchSupport.h"
#include "bench/ReadBenchLevelOperation.h"

#include <benchmark/benchmark.h>

namespace
{
const SInt32 kObjectCount = 100;

struct SmallLevel
{
    BenchLevelFolder folder{kObjectCount, "mivra-bench-small-level"};

    SmallLevel() { SetBaseDirectory(folder.Folder()); }
    ~SmallLevel() { SetBaseDirectory(""); }
};

void PrepareLevel()
{
    static SmallLevel level;
}

void SmallLevelReadOnMainThread(benchmark::State& state)
{
    PrepareLevel();
    ReadLevelObjectByObject(state, kObjectCount);
}

void SmallLevelLoadedThroughLoadingThread(benchmark::State& state)
{
    PrepareLevel();
    PreloadManager& preload = GetPreloadManager();
    for (auto _ : state)
    {
        PathNamePersistentManager manager(2);
        auto* operation = new ReadBenchLevelOperation(true);
        preload.AddToQueue(operation);
        preload.WaitForAllOperations();
        state.PauseTiming();
        operation->Release();
        DestroyAllObjects();
        state.ResumeTiming();
    }
    StopPreloadManager();
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
} // namespace

BENCHMARK(SmallLevelReadOnMainThread)->Unit(benchmark::kMillisecond);
BENCHMARK(SmallLevelLoadedThroughLoadingThread)->Unit(benchmark::kMillisecond);
