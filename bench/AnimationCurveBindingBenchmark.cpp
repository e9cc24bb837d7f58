// AnimationCurve.Evaluate from a script, 1,000,000 samples walking along a
// four-key curve, against the same samples of the same native curve (the
// baseline).
#include "Runtime/Export/Generated/Animation/AnimationBindings.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Mono/InternalCalls.h"
#include "bench/ScriptHostBenchSupport.h"
#include "bench/ScriptLoop.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <mono/metadata/object.h>

namespace
{
using namespace benchhost;

constexpr int kSamples = 1000000;

struct ScriptGame
{
    MonoClass* benchmarkClass = nullptr;
    MonoObject* curve = nullptr;
};

// Starts the object model and the script runtime on the first call only, then keeps the class and
// the curve for later runs. Any failed step aborts, since there would be nothing to measure.
const ScriptGame& LoadScriptGameOnce()
{
    static const ScriptGame game = []
    {
        StartObjectModelForScripts();
        // Set before the runtime starts and before any script code runs, as the script's curve
        // calls end in these native bindings.
        SetInternalCallRegistrar(kAnimationsBindings, RegisterAnimationBindings);
        MonoManager& manager = StartRuntimeWith(ANIMATION_CURVE_BENCHMARK_DLL, "AnimationCurveBenchmark.dll");
        ScriptGame loaded;
        loaded.benchmarkClass = manager.FindScriptClass("AnimationCurveBenchmark", "MivraBench");
        if (loaded.benchmarkClass == nullptr)
            std::abort();
        MonoMethod* make = mono_class_get_method_from_name(loaded.benchmarkClass, "MakeCurve", 0);
        MonoObject* exception = nullptr;
        // A missing method leaves the curve null, so the one check below covers that case as well
        // as a null result and a script exception.
        loaded.curve = make != nullptr ? mono_runtime_invoke(make, nullptr, nullptr, &exception) : nullptr;
        if (loaded.curve == nullptr || exception != nullptr)
            std::abort();
        // The collector does not see a pointer held in a native static. The pinned handle keeps
        // the curve alive and at the same address, and it is never released because the static
        // lives until exit.
        mono_gchandle_new(loaded.curve, true);
        return loaded;
    }();
    return game;
}

void BM_ScriptCurveEvaluate(benchmark::State& state)
{
    const ScriptGame& game = LoadScriptGameOnce();
    RunScriptLoop(state, game.benchmarkClass, "Evaluate", game.curve, kSamples);
}

void BM_NativeCurveEvaluate(benchmark::State& state)
{
    AnimationCurve curve;
    // Each triple is time, value and slope, the slope serving both sides of the key.
    for (const auto [time, value, slope] : {std::array{0.0f, 0.0f, 1.0f}, std::array{1.0f, 2.0f, 0.0f},
                                            std::array{2.0f, 1.0f, -1.0f}, std::array{3.0f, 3.0f, 2.0f}})
    {
        KeyframeTpl<float> key(time, value);
        key.inSlope = key.outSlope = slope;
        curve.AddKey(key);
    }
    for (auto _ : state)
    {
        float sum = 0.0f;
        // The step is a millisecond, so only about the first 3,000 samples lie within the keys,
        // which end at 3 s. The rest, up to 999.999 s, measure how the curve handles times past
        // its last key.
        for (int i = 0; i < kSamples; ++i)
            sum += curve.Evaluate(static_cast<float>(i) * 0.001f);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
} // namespace

BENCHMARK(BM_ScriptCurveEvaluate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeCurveEvaluate)->Unit(benchmark::kMillisecond);
