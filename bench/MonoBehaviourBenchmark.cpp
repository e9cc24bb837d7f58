// One update pass over 10,000 script behaviours whose Update is empty,
// against 10,000 direct invokes of the same method on the same instances
// (the baseline); and a pass over 10,000 behaviours without Update, which
// are never in the update manager's lists.
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GameCode/GameObjectUtility.h"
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

void StartScriptHostOnce()
{
    static const bool started = []
    {
        StartObjectModelForScripts();
        StartRuntimeWith(BEHAVIOUR_BENCHMARK_DLL, "BehaviourBenchmark.dll");
        SetManagerInSlot(kDelayedCallManagerSlot, NewObject<DelayedCallManager>());
        return true;
    }();
    (void)started;
}

const Scene& SceneOf(const char* className)
{
    StartScriptHostOnce();
    auto* manager = NewObject<BehaviourManager>();
    SetManagerInSlot(kBehaviourManagerSlot, manager);
    auto* scene = new Scene{manager, {}};
    MonoScript* script = BoundBehaviourScript(className, "BehaviourBenchmark.dll");
    for (int i = 0; i < kBehaviours; ++i)
    {
        auto* gameObject = NewObject<GameObject>();
        gameObject->Activate();
        Component* added = AddComponentToGameObject(*gameObject, MonoBehaviour::kClassID, script, nullptr);
        if (added == nullptr)
            std::abort();
        scene->behaviours.push_back(static_cast<MonoBehaviour*>(added));
    }
    // The first pass takes in the joiners and runs their Start.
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
} // namespace

BENCHMARK(BM_DirectInvokeOfEmptyUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdatePassOfEmptyUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdatePassWithoutUpdate)->Unit(benchmark::kMicrosecond);
