// Script calls of Transform.position: 10,000,000 reads on a twin that holds
// its transform's address, against as many calls of an empty internal call
// of the same form (the baseline), and the same reads on a twin whose
// address was cleared, resolved by instance ID each time. And 1,000,000
// writes and reads of the position from a script, against the same native
// SetWorldPosition and GetWorldPosition loop (the baseline). And
// Transform.DetachChildren of 10,000 and of 100,000 children, whose time per
// child stays flat when the cost grows with the children alone.
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Export/Generated/Core/TransformBindings.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "bench/ScriptHostBenchSupport.h"
#include "bench/ScriptLoop.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <mono/metadata/object.h>
#include <vector>

namespace
{
using namespace benchhost;

// The cost of reaching a transform from a script is measured against an empty call and against
// native code. LoadScriptGameOnce starts the object model and the script runtime on first use and
// keeps one ScriptGame for all the benchmarks. Most of them pass a loop's name, a twin and a call
// count through CallFromScript, while the native loop and DetachChildren have their own timed
// bodies. The read benchmarks share one script loop and differ only in the twin they hand it.
constexpr int kCalls = 10000000;
constexpr int kSetAndGetCalls = 1000000;

// Writes a result through the pointer as a position getter would, but never looks at the object,
// so what remains is the price of the call.
void EmptyCall(MonoObject*, Vector3f* value)
{
    *value = Vector3f::zero;
}

void RegisterBenchmarkCalls()
{
    RegisterTransformBindings();
    RegisterInternalCall<&EmptyCall>("MivraBench.TransformBindingBenchmark::EmptyCall");
}

struct ScriptGame
{
    MonoClass* benchmarkClass = nullptr;
    Transform* transform = nullptr;
    MonoObject* twin = nullptr;
    // A second transform whose twin lost its address.
    MonoObject* detachedTwin = nullptr;
};

// The static's initialiser runs once, so later calls just return the same game.
const ScriptGame& LoadScriptGameOnce()
{
    static const ScriptGame game = []
    {
        StartObjectModelForScripts();
        // The registrar is handed over before the runtime starts, so the calls are in place before
        // any script loop runs.
        SetInternalCallRegistrar(kBaseClassBindings, RegisterBenchmarkCalls);
        MonoManager& manager =
            StartRuntimeWith(TRANSFORM_BINDING_BENCHMARK_DLL, "TransformBindingBenchmark.dll");
        ScriptGame loaded;
        loaded.benchmarkClass = manager.FindScriptClass("TransformBindingBenchmark", "MivraBench");
        loaded.transform = NewObject<Transform>();
        loaded.twin = GetOrCreateManagedWrapper(loaded.transform);
        Transform* detached = NewObject<Transform>();
        loaded.detachedTwin = GetOrCreateManagedWrapper(detached);
        // Stops the run at once instead of timing loops over a null class or twin.
        if (loaded.benchmarkClass == nullptr || loaded.twin == nullptr || loaded.detachedTwin == nullptr)
            std::abort();
        // A pinned handle that is kept for the rest of the run. It keeps the twin alive and at a
        // fixed address, since the raw pointer in the static game does not by itself hold a
        // managed object. It is taken before the link from the native side is cut.
        mono_gchandle_new(loaded.detachedTwin, true);
        // The native transform stays alive, so the twin can still be resolved by its instance ID.
        detached->SetScriptingObject(nullptr);
        return loaded;
    }();
    return game;
}

void CallFromScript(benchmark::State& state, const char* loop, MonoObject* twin, int count)
{
    RunScriptLoop(state, LoadScriptGameOnce().benchmarkClass, loop, twin, count);
}

void BM_EmptyInternalCall(benchmark::State& state)
{
    CallFromScript(state, "CallEmpty", LoadScriptGameOnce().twin, kCalls);
}

void BM_GetPositionCachedAddress(benchmark::State& state)
{
    CallFromScript(state, "GetPosition", LoadScriptGameOnce().twin, kCalls);
}

// Same loop and count as the cached read; the extra time is the lookup.
void BM_GetPositionByInstanceID(benchmark::State& state)
{
    CallFromScript(state, "GetPosition", LoadScriptGameOnce().detachedTwin, kCalls);
}

void BM_NativeSetAndGetWorldPosition(benchmark::State& state)
{
    Transform& transform = *LoadScriptGameOnce().transform;
    for (auto _ : state)
    {
        float sum = 0.0f;
        Vector3f position = Vector3f::zero;
        for (int i = 0; i < kSetAndGetCalls; ++i)
        {
            // A new value on every pass, so no write repeats the one before. Whole numbers below
            // 1,000,000 are exact in a float.
            position.x = static_cast<float>(i);
            transform.SetWorldPosition(position);
            sum += transform.GetWorldPosition().x;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSetAndGetCalls);
}

void BM_ScriptSetAndGetPosition(benchmark::State& state)
{
    CallFromScript(state, "SetAndGetPosition", LoadScriptGameOnce().twin, kSetAndGetCalls);
}
void BM_ScriptDetachChildren(benchmark::State& state)
{
    const ScriptGame& game = LoadScriptGameOnce();
    const int childCount = static_cast<int>(state.range(0));
    // Looked up once, outside the timing; 2 is the number of parameters.
    MonoMethod* method = mono_class_get_method_from_name(game.benchmarkClass, "DetachChildren", 2);
    std::vector<Transform*> children(childCount);
    for (auto _ : state)
    {
        // Making the children, checking the result and destroying them all happen with the clock
        // stopped, so the time is that of the invoke.
        state.PauseTiming();
        for (Transform*& child : children)
        {
            child = NewObject<Transform>();
            child->SetParent(game.transform, false);
        }
        state.ResumeTiming();
        int count = childCount;
        // Mono takes an object argument as the pointer itself and a value type by its address. The
        // method is static, hence the null instance below.
        void* arguments[] = {game.twin, &count};
        MonoObject* exception = nullptr;
        benchmark::DoNotOptimize(mono_runtime_invoke(method, nullptr, arguments, &exception));
        state.PauseTiming();
        // An exception or a child left behind would make the timing meaningless, so either ends
        // the run.
        if (exception != nullptr || game.transform->GetChildCount() != 0)
            std::abort();
        // The detached children are destroyed here, so the next iteration starts from a bare
        // transform and objects do not pile up.
        for (Transform* child : children)
            DestroyObjectLocked(child);
        // The iteration must end with the clock running, because the next one begins by pausing
        // it.
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * childCount);
}
} // namespace

BENCHMARK(BM_EmptyInternalCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetPositionCachedAddress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetPositionByInstanceID)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeSetAndGetWorldPosition)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptSetAndGetPosition)->Unit(benchmark::kMillisecond);
// Two sizes a factor of ten apart, so the items per second can be compared directly.
BENCHMARK(BM_ScriptDetachChildren)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
