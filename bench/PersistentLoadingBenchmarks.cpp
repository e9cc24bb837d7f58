// Loading a 50,000-object level: read on the loading thread and integrated
// on the main thread all at once, against reading every object on the main
// thread alone; and the same load integrated within a 2 ms budget per frame,
// with the longest single frame's integration reported as a ratio to the
// budget, in wall time and in the main thread's CPU time (which preemption
// on a busy machine does not inflate); the first load, which pays for what
// is made once, is reported apart. Also the instance IDs of 1,000,000 objects of one file from a
// preallocated range, against mapping each of them. All in one run.
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/Timing.h"
#include "bench/PersistentBenchSupport.h"
#include "bench/SmokeRun.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace
{
const SInt32 kObjectCount = FullOrSmoke(50000, 500);
const float kBudgetSeconds = 0.002f;
const SInt32 kRangeObjectCount = FullOrSmoke(1000000, 1000);

// The level, with the base directory at its folder.
struct TestLevel
{
    BenchLevelFolder folder{kObjectCount, "mivra-bench-loading"};

    TestLevel() { SetBaseDirectory(folder.Folder()); }
    ~TestLevel() { SetBaseDirectory(""); }
};

void PrepareLevel()
{
    static TestLevel level;
}

// The longest frame of a set of loads, in wall and in thread CPU seconds.
struct LongestFrame
{
    double wallSeconds = 0;
    double cpuSeconds = 0;

    void Add(double wall, double cpu)
    {
        wallSeconds = std::max(wallSeconds, wall);
        cpuSeconds = std::max(cpuSeconds, cpu);
    }
};

// One load of the level: the loading thread reads every object and then
// waits while `integrate` integrates them here; the objects are destroyed
// outside the measurement.
template <class Integrate> void LoadThreaded(benchmark::State& state, Integrate integrate)
{
    PathNamePersistentManager manager(2);
    std::atomic<bool> read{false};
    std::thread loader(
        [&manager, &read]
        {
            manager.LoadFileCompletelyThreaded(kBenchLevelName, nullptr, nullptr, false, nullptr);
            read = true;
            manager.WaitForThreadedIntegration();
        });
    while (!read)
        std::this_thread::yield();
    integrate(manager);
    state.PauseTiming();
    // The loading thread notices within its polling interval.
    loader.join();
    DestroyAllObjects();
    state.ResumeTiming();
}

void MainThreadLoad(benchmark::State& state)
{
    PrepareLevel();
    ReadLevelObjectByObject(state, kObjectCount);
}

// The frame loop only waits while the level is read, then integrates it in
// one go.
void ThreadedLoadIntegratedAtOnce(benchmark::State& state)
{
    PrepareLevel();
    for (auto _ : state)
        LoadThreaded(state, [](PersistentManager& manager) { manager.IntegrateAllThreadedObjects(); });
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}

// Frames integrate within the budget until nothing is left; the longest
// frame is what a player would feel.
void ThreadedLoadIntegratedWithinBudget(benchmark::State& state)
{
    PrepareLevel();
    static bool firstLoadDone = false;
    static LongestFrame firstLoad;
    LongestFrame longest;
    size_t frames = 0;
    for (auto _ : state)
    {
        LoadThreaded(state,
                     [&](PersistentManager& manager)
                     {
                         while (manager.HasThreadedObjectsToIntegrate())
                         {
                             const AbsoluteTime start = GetAbsoluteTime();
                             const double cpuStart = ThreadCpuSeconds();
                             manager.IntegrateThreadedObjects(kBudgetSeconds);
                             const double cpu = ThreadCpuSeconds() - cpuStart;
                             const double wall = static_cast<double>(AbsoluteTimeToNanoseconds(
                                                     ElapsedAbsoluteTime(GetAbsoluteTime(), start))) *
                                                 1e-9;
                             longest.Add(wall, cpu);
                             if (!firstLoadDone)
                                 firstLoad.Add(wall, cpu);
                             frames++;
                         }
                     });
        firstLoadDone = true;
    }
    state.counters["longest_frame_ms"] = longest.wallSeconds * 1e3;
    state.counters["longest_frame_to_budget"] = longest.wallSeconds / kBudgetSeconds;
    state.counters["longest_frame_cpu_ms"] = longest.cpuSeconds * 1e3;
    state.counters["longest_frame_cpu_to_budget"] = longest.cpuSeconds / kBudgetSeconds;
    state.counters["first_load_frame_cpu_ms"] = firstLoad.cpuSeconds * 1e3;
    state.counters["frames"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}

void InstanceIDsFromARange(benchmark::State& state)
{
    for (auto _ : state)
    {
        Remapper remapper;
        SInt32 base = 0;
        remapper.BeginPreallocatedRange(0, kRangeObjectCount, base);
        for (SInt32 local = 1; local <= kRangeObjectCount; local++)
            benchmark::DoNotOptimize(remapper.AllocateInstanceID({0, local}));
        remapper.EndPreallocatedRange();
    }
    state.SetItemsProcessed(state.iterations() * kRangeObjectCount);
}

void InstanceIDsMappedOneByOne(benchmark::State& state)
{
    MapInstanceIDsOneByOne(state, kRangeObjectCount,
                           [](SInt32 i) {
                               return SerializedObjectIdentifier{0, i + 1};
                           });
}
} // namespace

BENCHMARK(MainThreadLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(ThreadedLoadIntegratedAtOnce)->Unit(benchmark::kMillisecond);
BENCHMARK(ThreadedLoadIntegratedWithinBudget)->Unit(benchmark::kMillisecond);
BENCHMARK(InstanceIDsFromARange)->Unit(benchmark::kMillisecond);
BENCHMARK(InstanceIDsMappedOneByOne)->Unit(benchmark::kMillisecond);
