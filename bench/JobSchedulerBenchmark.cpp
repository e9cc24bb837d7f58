// 4,096 jobs of about 2 microseconds on the scheduler's workers (one per
// processor but one, with the waiting thread helping), against the same jobs
// run one after another on the calling thread; and 4,096 empty jobs, whose
// cost is the scheduler's own, against oneTBB's task group on as many
// threads.
#include "Runtime/Threads/JobScheduler.h"
#include "Runtime/Utilities/ProcessorCount.h"

#include <benchmark/benchmark.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_group.h>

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

void* Empty(void* userData)
{
    return userData;
}

// Argument: the worker count.
template <JobFunction kJob> void JobsOnWorkers(benchmark::State& state)
{
    JobScheduler scheduler(static_cast<int>(state.range(0)), kJobGroupCount);
    std::vector<void*> results(kJobs);
    for (auto _ : state)
    {
        int group = scheduler.AcquireGroup();
        for (int i = 0; i < kJobs; ++i)
            scheduler.AddJob(group, kJob, Seed(i), &results[i]);
        scheduler.AwaitGroup(group);
        benchmark::DoNotOptimize(results.data());
    }
    state.counters["workers"] = static_cast<double>(scheduler.GetWorkerCount());
    state.counters["processors"] = GetProcessorCount();
    state.SetItemsProcessed(state.iterations() * kJobs);
}
BENCHMARK(JobsOnWorkers<Work>)
    ->Name("JobsOnWorkers")
    ->Arg(GetProcessorCount() - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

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

BENCHMARK(JobsOnWorkers<Empty>)
    ->Name("EmptyJobsOnWorkers")
    ->Arg(GetProcessorCount() - 1)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The same jobs and result slots; the waiting thread joins in as ours does.
void EmptyJobsTbbBaseline(benchmark::State& state)
{
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism,
                                static_cast<size_t>(state.range(0)) + 1);
    std::vector<void*> results(kJobs);
    for (auto _ : state)
    {
        tbb::task_group group;
        for (int i = 0; i < kJobs; ++i)
            group.run([&results, i] { results[i] = Empty(Seed(i)); });
        group.wait();
        benchmark::DoNotOptimize(results.data());
    }
    state.SetItemsProcessed(state.iterations() * kJobs);
}
BENCHMARK(EmptyJobsTbbBaseline)->Arg(GetProcessorCount() - 1)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace
