// A small level's load from the queue to its last woken object: 100 objects
// read on the loading thread and integrated while the main thread waits for
// the preload manager, as a blocking level load does, against reading the
// same objects on the main thread alone, in one run. What the threaded load
// costs beyond the reads is hand-offs between the threads. Then the same
// load with a walk of the loaded objects, alone and after a large level.
#include "Runtime/Misc/Preload/PreloadManager.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Utilities/File.h"
#include "bench/PersistentBenchSupport.h"
#include "bench/ReadBenchLevelOperation.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
const SInt32 kObjectCount = 100;
const SInt32 kLargeObjectCount = 100000;

struct SmallLevel
{
    BenchLevelFolder folder{kObjectCount, "mivra-bench-small-level"};

    SmallLevel() { SetBaseDirectory(folder.Folder()); }
    ~SmallLevel() { SetBaseDirectory(""); }
};

// The small level's folder, made once.
const std::string& PreparedLevelFolder()
{
    static SmallLevel level;
    return level.folder.Folder();
}

void PrepareLevel()
{
    PreparedLevelFolder();
}

void SmallLevelReadOnMainThread(benchmark::State& state)
{
    PrepareLevel();
    ReadLevelObjectByObject(state, kObjectCount);
}

// Each iteration loads the small level through the loading thread and, when
// asked, walks the loaded objects as a level switch's scene clean-up does;
// the objects are destroyed outside the measurement.
void LoadSmallLevel(benchmark::State& state, bool walkObjects)
{
    PreloadManager& preload = GetPreloadManager();
    std::vector<int> loaded;
    for (auto _ : state)
    {
        PathNamePersistentManager manager(2);
        auto* operation = new ReadBenchLevelOperation(true);
        preload.AddToQueue(operation);
        preload.WaitForAllOperations();
        if (walkObjects)
            Object::CollectLoadedObjectsOfClass(Object::kClassID, &loaded);
        state.PauseTiming();
        loaded.clear();
        operation->Release();
        DestroyAllObjects();
        state.ResumeTiming();
    }
    StopPreloadManager();
    state.SetItemsProcessed(state.iterations() * kObjectCount);
    state.counters["buckets"] = static_cast<double>(Object::GetInstanceIDTableBucketCount());
}

void SmallLevelLoadedThroughLoadingThread(benchmark::State& state)
{
    PrepareLevel();
    LoadSmallLevel(state, false);
}

// The pair: the small level with the walk, alone and after a level of
// 100,000 objects was loaded and destroyed, whose buckets a walk would go on
// stepping over while the table kept its peak size.
void SmallLevelAndWalkAlone(benchmark::State& state)
{
    PrepareLevel();
    LoadSmallLevel(state, true);
}

void SmallLevelAndWalkAfterALargeOne(benchmark::State& state)
{
    PrepareLevel();
    static const bool largeLevelCameAndWent = []
    {
        BenchLevelFolder large(kLargeObjectCount, "mivra-bench-large-level");
        SetBaseDirectory(large.Folder());
        {
            PathNamePersistentManager manager(2);
            auto* operation = new ReadBenchLevelOperation(true);
            GetPreloadManager().AddToQueue(operation);
            GetPreloadManager().WaitForAllOperations();
            operation->Release();
            DestroyAllObjects();
        }
        StopPreloadManager();
        SetBaseDirectory(PreparedLevelFolder());
        return true;
    }();
    (void)largeLevelCameAndWent;
    LoadSmallLevel(state, true);
}
} // namespace

BENCHMARK(SmallLevelReadOnMainThread)->Unit(benchmark::kMillisecond);
BENCHMARK(SmallLevelLoadedThroughLoadingThread)->Unit(benchmark::kMillisecond);
// Registered in this order: the large level changes the table for good.
BENCHMARK(SmallLevelAndWalkAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(SmallLevelAndWalkAfterALargeOne)->Unit(benchmark::kMillisecond);
