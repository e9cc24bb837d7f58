// One frame of 10,000 script coroutines that each yield null (the
// delayed-call pass that resumes them all), against one update pass over
// 10,000 script behaviours with an empty Update (the baseline). The
// coroutine pass also counts the heap allocations made per resume.
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GameCode/TimeManagerInterface.h"
#include "bench/AllocationCounter.h"
#include "bench/ScriptHostBenchSupport.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>

namespace
{
using namespace benchhost;

constexpr int kBehaviours = 10000;

class FrameClock : public TimeManagerInterface
{
public:
    double GetCurTime() const override { return time; }
    float GetDeltaTime() const override { return 0.02f; }
    int GetFrameCount() const override { return frame; }
    void NextFrame()
    {
        ++frame;
        time += 0.02;
    }
    double time = 10.0;
    int frame = 1;
};

FrameClock g_Clock;

void StartScriptHostOnce()
{
    static const bool started = []
    {
        StartObjectModelForScripts();
        StartRuntimeWith(COROUTINE_BENCHMARK_DLL, "CoroutineBenchmark.dll");
        SetTimeManagerInterface(&g_Clock);
        SetManagerInSlot(kDelayedCallManagerSlot, NewObject<DelayedCallManager>());
        SetManagerInSlot(kBehaviourManagerSlot, NewObject<BehaviourManager>());
        return true;
    }();
    (void)started;
}

void AddBehaviours(const char* className)
{
    MonoScript* script = BoundBehaviourScript(className, "CoroutineBenchmark.dll");
    for (int i = 0; i < kBehaviours; ++i)
    {
        auto* gameObject = NewObject<GameObject>();
        gameObject->Activate();
        if (AddComponentToGameObject(*gameObject, MonoBehaviour::kClassID, script, nullptr) == nullptr)
            std::abort();
    }
}

// The behaviours' Start runs at the frame's first pass and yields at once.
void StartCoroutinesOnce()
{
    static const bool started = []
    {
        StartScriptHostOnce();
        AddBehaviours("YieldingNull");
        GetDelayedCallManager()->Update(kDelayedCallFrameStart);
        return true;
    }();
    (void)started;
}

void StartUpdatesOnce()
{
    static const bool started = []
    {
        StartScriptHostOnce();
        AddBehaviours("EmptyUpdate");
        // The first pass takes in the joiners.
        GetBehaviourManager()->Update();
        return true;
    }();
    (void)started;
}

void BM_UpdatePassOfEmptyUpdate(benchmark::State& state)
{
    StartUpdatesOnce();
    for (auto _ : state)
        GetBehaviourManager()->Update();
    state.SetItemsProcessed(state.iterations() * kBehaviours);
}

void BM_FrameOfCoroutinesYieldingNull(benchmark::State& state)
{
    StartCoroutinesOnce();
    DelayedCallManager& delayedCalls = *GetDelayedCallManager();
    long allocations = 0;
    for (auto _ : state)
    {
        g_Clock.NextFrame();
        allocations += benchalloc::CountAllocationsOf([&] { delayedCalls.Update(kDelayedCallFrame); });
    }
    state.SetItemsProcessed(state.iterations() * kBehaviours);
    state.counters["allocations_per_resume"] =
        static_cast<double>(allocations) / (static_cast<double>(state.iterations()) * kBehaviours);
}
} // namespace

BENCHMARK(BM_UpdatePassOfEmptyUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameOfCoroutinesYieldingNull)->Unit(benchmark::kMicrosecond);
