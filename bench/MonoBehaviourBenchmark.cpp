// One update pass over 10,000 script behaviours whose Update is empty,
// against 10,000 direct invokes of the same method on the same instances
// (the baseline); and a pass over 10,000 behaviours without Update, which
// are never in the update manager's lists. Then 10,000 behaviours that each
// move their own transform from Update, against one script moving the same
// 10,000 transforms in a loop (the baseline).
#include "Runtime/Export/Generated/Core/GameObjectBindings.h"
#include "Runtime/Export/Generated/Core/TransformBindings.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/InternalCalls.h"
#include "bench/ScriptHostBenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace
{
using namespace benchhost;

constexpr int kBehaviours = 10000;

// One scene per script class: its behaviours, each on a game object of its own.
struct Scene
{
    BehaviourManager* manager = nullptr;
    std::vector<MonoBehaviour*> behaviours;
};

void RegisterTransformCalls()
{
    RegisterGameObjectBindings();
    RegisterTransformBindings();
}

void StartScriptHostOnce()
{
    static const bool started = []
    {
        StartObjectModelForScripts();
        SetInternalCallRegistrar(kBaseClassBindings, RegisterTransformCalls);
        StartRuntimeWith(BEHAVIOUR_BENCHMARK_DLL, "BehaviourBenchmark.dll");
        SetManagerInSlot(kDelayedCallManagerSlot, NewObject<DelayedCallManager>());
        return true;
    }();
    (void)started;
}

MonoBehaviour* AddBehaviour(Scene& scene, MonoScript* script)
{
    GameObject* gameObject = CreateGameObjectWithComponents("", {"Transform"});
    Component* added = AddComponentToGameObject(*gameObject, MonoBehaviour::kClassID, script, nullptr);
    if (added == nullptr)
        std::abort();
    scene.behaviours.push_back(static_cast<MonoBehaviour*>(added));
    return scene.behaviours.back();
}

// The first pass takes in the joiners and runs their Start.
const Scene& SceneOf(const char* className, const char* loopClassName = nullptr)
{
    StartScriptHostOnce();
    auto* manager = NewObject<BehaviourManager>();
    SetManagerInSlot(kBehaviourManagerSlot, manager);
    auto* scene = new Scene{manager, {}};
    MonoScript* script = BoundBehaviourScript(className, "BehaviourBenchmark.dll");
    for (int i = 0; i < kBehaviours; ++i)
        AddBehaviour(*scene, script);
    if (loopClassName != nullptr)
        AddBehaviour(*scene, BoundBehaviourScript(loopClassName, "BehaviourBenchmark.dll"));
    manager->Update();
    return *scene;
}

const Scene& EmptyUpdateScene()
{
    static const Scene& scene = SceneOf("EmptyUpdate");
    return scene;
}

const Scene& NoUpdateScene()
{
    static const Scene& scene = SceneOf("NoUpdate");
    return scene;
}

const Scene& EachMovesItsTransformScene()
{
    static const Scene& scene = SceneOf("MovesItsTransform");
    return scene;
}

const Scene& OneLoopMovesAllScene()
{
    static const Scene& scene = SceneOf("CarriedTransform", "MovesAllTransforms");
    return scene;
}

void BM_DirectInvokeOfEmptyUpdate(benchmark::State& state)
{
    const Scene& scene = EmptyUpdateScene();
    std::vector<MonoObject*> instances;
    for (MonoBehaviour* behaviour : scene.behaviours)
        instances.push_back(behaviour->GetInstance());
    MonoMethod* update = scene.behaviours[0]->GetScriptMethod(kScriptUpdate);
    for (auto _ : state)
    {
        for (MonoObject* instance : instances)
        {
            MonoObject* exception = nullptr;
            mono_runtime_invoke(update, instance, nullptr, &exception);
            benchmark::DoNotOptimize(exception);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBehaviours);
}

void RunPass(benchmark::State& state, const Scene& scene)
{
    SetManagerInSlot(kBehaviourManagerSlot, scene.manager);
    for (auto _ : state)
        scene.manager->Update();
    state.SetItemsProcessed(state.iterations() * kBehaviours);
}

void BM_UpdatePassOfEmptyUpdate(benchmark::State& state)
{
    RunPass(state, EmptyUpdateScene());
}

void BM_UpdatePassWithoutUpdate(benchmark::State& state)
{
    RunPass(state, NoUpdateScene());
}

void BM_UpdatePassMovingEachTransform(benchmark::State& state)
{
    RunPass(state, EachMovesItsTransformScene());
}

void BM_OneUpdateLoopMovingAllTransforms(benchmark::State& state)
{
    RunPass(state, OneLoopMovesAllScene());
}
} // namespace

BENCHMARK(BM_DirectInvokeOfEmptyUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdatePassOfEmptyUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdatePassWithoutUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneUpdateLoopMovingAllTransforms)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdatePassMovingEachTransform)->Unit(benchmark::kMicrosecond);
