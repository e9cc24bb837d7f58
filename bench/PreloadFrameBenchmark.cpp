// Frames of the preload manager while its loading thread reads a
// 50,000-object level: the longest frame at each background loading
// priority (0, 1, 2 and 4), reported against the priority's integration
// budget plus the time of a frame with nothing to do, measured in the same
// run; in wall time, and in the main thread's own CPU time, which leaves out
// the time the loading thread holds a shared core.
#include "Runtime/Misc/Preload/PreloadManager.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/Timing.h"
#include "bench/PersistentBenchSupport.h"
#include "bench/ReadBenchLevelOperation.h"
#include "bench/SmokeRun.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace
{
const SInt32 kObjectCount = FullOrSmoke(50000, 500);
const int kEmptyFrames = FullOrSmoke(1000, 10);

double Seconds(AbsoluteTime time)
{
    return static_cast<double>(AbsoluteTimeToNanoseconds(time)) * 1e-9;
}

double EmptyFrameSeconds(PreloadManager& preload)
{
    const AbsoluteTime start = GetAbsoluteTime();
    for (int i = 0; i < kEmptyFrames; ++i)
        preload.UpdatePreloading();
    return Seconds(ElapsedAbsoluteTime(GetAbsoluteTime(), start)) / kEmptyFrames;
}

void LongestFrameWhileLoading(benchmark::State& state)
{
    static BenchLevelFolder folder(kObjectCount, "mivra-bench-preload");
    SetBaseDirectory(folder.Folder());
    const int priority = static_cast<int>(state.range(0));
    PathNamePersistentManager manager(2);
    PreloadManager& preload = GetPreloadManager();
    const double emptyFrame = EmptyFrameSeconds(preload);
    AbsoluteTime longest = 0;
    double longestCpu = 0;
    for (auto _ : state)
    {
        auto* operation = new ReadBenchLevelOperation(false);
        preload.AddToQueue(operation);
        // The frame that starts the thread sets its priority; ours follows.
        preload.UpdatePreloading();
        preload.SetLoadingPriority(priority);
        while (!operation->IsDone())
        {
            const AbsoluteTime start = GetAbsoluteTime();
            const double cpuStart = ThreadCpuSeconds();
            preload.UpdatePreloading();
            longestCpu = std::max(longestCpu, ThreadCpuSeconds() - cpuStart);
            longest = std::max(longest, ElapsedAbsoluteTime(GetAbsoluteTime(), start));
        }
        state.PauseTiming();
        preload.WaitForAllOperations();
        operation->Release();
        DestroyAllObjects();
        state.ResumeTiming();
    }
    StopPreloadManager();
    const double budget = GetIntegrationTimeBudget(priority);
    state.counters["longest_frame_ms"] = Seconds(longest) * 1e3;
    state.counters["budget_ms"] = budget * 1e3;
    state.counters["empty_frame_ms"] = emptyFrame * 1e3;
    state.counters["longest_to_budget_and_empty_frame"] = Seconds(longest) / (budget + emptyFrame);
    state.counters["longest_cpu_ms"] = longestCpu * 1e3;
    state.counters["longest_cpu_to_budget"] = longestCpu / budget;
    SetBaseDirectory("");
}
} // namespace

BENCHMARK(LongestFrameWhileLoading)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);
