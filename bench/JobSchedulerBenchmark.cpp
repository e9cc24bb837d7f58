// 4,096 jobs of about 2 microseconds on the scheduler's workers (one per
// processor but one, with the waiting thread helping), against the same jobs
// run one after another on the calling thread.
#include "Runtime/Threads/JobScheduler.h"
#include "Runtime/Utilities/ProcessorCount.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{
const int kJobs = 4096;
const int kJobGroupCount = 4;

void* Work(void* seed)
{
    // A dependent chain of about 2 microseconds.
    uint64_t x = reinterpret_cast<uintptr_t>(seed) | 1;
    for (int i = 0; i < 1500; ++i)
        x = x * 6364136223846793005ull + 1442695040888963407ull;
    return reinterpret_cast<void*>(static_cast<uintptr_t>(x));
}

void* Seed(int i)
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(i));
}

void JobsOnWorkers(benchmark::State& state)
{
    JobScheduler scheduler(static_cast<int>(state.range(0)), kJobGroupCount);
    std::vector<void*> results(kJobs);
    for (auto _ : state)
    {
        int group = scheduler.AcquireGroup();
        for (int i = 0; i < kJobs; ++i)
            scheduler.AddJob(group, Work, Seed(i), &results[i]);
        scheduler.AwaitGroup(group);
        benchmark::DoNotOptimize(results.data());
    }
    state.counters["workers"] = static_cast<double>(scheduler.GetWorkerCount());
    state.counters["processors"] = GetProcessorCount();
    state.SetItemsProcessed(state.iterations() * kJobs);
}
BENCHMARK(JobsOnWorkers)->Arg(GetProcessorCount() - 1)->Unit(benchmark::kMillisecond)->UseRealTime();

void JobsSeriallyBaseline(benchmark::State& state)
{
    std::vector<void*> results(kJobs);
    for (auto _ : state)
    {
        for (int i = 0; i < kJobs; ++i)
            results[i] = Work(Seed(i));
        benchmark::DoNotOptimize(results.data());
    }
    state.SetItemsProcessed(state.iterations() * kJobs);
}
BENCHMARK(JobsSeriallyBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
