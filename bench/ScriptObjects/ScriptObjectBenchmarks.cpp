// FindObjectsOfType over 100,000 loaded objects, against collecting the
// loaded objects of the class alone (the baseline), beside the allocation of
// its result array alone; and GetComponent by a script type on a game object
// of 20 components, the script behaviour last, against the native lookup of
// the same component by class.
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/ScriptObjectQueries.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "bench/ScriptHostBenchSupport.h"

#include <benchmark/benchmark.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/mono-gc.h>
#include <mono/metadata/object.h>

#include <cstdlib>
#include <vector>

// Named, not anonymous: the class macros define callbacks.
namespace scriptobjectbench
{
// A component of a class of its own that no script type names.
class Filler : public Component
{
    MIVRA_DECLARE_OBJECT_CLASS(Filler, Component, 199)
    Filler(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}
};

MIVRA_IMPLEMENT_OBJECT_CLASS(Filler, kConcreteClass)
} // namespace scriptobjectbench

namespace
{
using namespace benchhost;
using scriptobjectbench::Filler;

constexpr int kLoadedObjects = 100000;
constexpr int kComponents = 20;

struct ScriptScene
{
    MonoClass* textAssetClass = nullptr;
    MonoClass* targetClass = nullptr;
    GameObject* gameObject = nullptr;
};

const ScriptScene& StartScriptHostOnce()
{
    static const ScriptScene scene = []
    {
        StartObjectModelForScripts([] { Filler::AddClassCallbacks(); });
        MonoManager& manager = StartRuntimeWith(SCRIPT_OBJECT_BENCHMARK_DLL, "ScriptObjectBenchmark.dll");

        ScriptScene made;
        made.textAssetClass = manager.FindScriptClass("TextAsset", "MivraEngine");
        made.targetClass = manager.FindScriptClass("BenchTarget", "MivraBench");
        MonoScript* script = BoundBehaviourScript("BenchTarget", "ScriptObjectBenchmark.dll");
        if (made.textAssetClass == nullptr)
            std::abort();

        for (int i = 0; i < kLoadedObjects; ++i)
            GetOrCreateManagedWrapper(NewObject<TextAsset>());
        made.gameObject = CreateGameObjectWithComponents("Bench", {"Transform"});
        for (int i = 2; i < kComponents; ++i)
        {
            auto* filler = NewObject<Filler>();
            made.gameObject->AddComponentInternal(filler);
        }
        if (AddComponentToGameObject(*made.gameObject, MonoBehaviour::kClassID, script, nullptr) == nullptr ||
            made.gameObject->GetComponentCount() != kComponents)
            std::abort();
        return made;
    }();
    return scene;
}

void CollectLoadedObjectsOfClass(benchmark::State& state)
{
    StartScriptHostOnce();
    std::vector<int> instanceIDs;
    for (auto _ : state)
    {
        instanceIDs.clear();
        benchmark::DoNotOptimize(Object::CollectLoadedObjectsOfClass(TextAsset::kClassID, &instanceIDs));
    }
    state.SetItemsProcessed(state.iterations() * kLoadedObjects);
}

void FindObjectsOfType(benchmark::State& state)
{
    const ScriptScene& scene = StartScriptHostOnce();
    MonoReflectionType* type = ClassToReflectionType(scene.textAssetClass);
    const int minorBefore = mono_gc_collection_count(0);
    const int majorBefore = mono_gc_collection_count(mono_gc_max_generation());
    for (auto _ : state)
    {
        MonoArray* found = FindAllObjectsOfType(type, kFindSceneObjects);
        if (mono_array_length(found) < kLoadedObjects)
            std::abort();
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kLoadedObjects);
    // The runtime's collections that the result arrays cause.
    state.counters["minor collections"] =
        benchmark::Counter(mono_gc_collection_count(0) - minorBefore, benchmark::Counter::kAvgIterations);
    state.counters["major collections"] = benchmark::Counter(
        mono_gc_collection_count(mono_gc_max_generation()) - majorBefore, benchmark::Counter::kAvgIterations);
}

// What the runtime alone charges for a result array of that size: a large
// object on fresh pages each time, whose sections a major collection unmaps.
void ResultArrayAllocation(benchmark::State& state)
{
    const ScriptScene& scene = StartScriptHostOnce();
    for (auto _ : state)
        benchmark::DoNotOptimize(mono_array_new(mono_domain_get(), scene.textAssetClass, kLoadedObjects));
}

void NativeFindComponentOfClass(benchmark::State& state)
{
    const ScriptScene& scene = StartScriptHostOnce();
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.gameObject->FindComponentOfClass(MonoBehaviour::kClassID));
}

void GetComponentByScriptType(benchmark::State& state)
{
    const ScriptScene& scene = StartScriptHostOnce();
    MonoReflectionType* type = ClassToReflectionType(scene.targetClass);
    for (auto _ : state)
    {
        MonoObject* found = GetComponentByManagedType(*scene.gameObject, type);
        if (found == nullptr)
            std::abort();
        benchmark::DoNotOptimize(found);
    }
}
} // namespace

BENCHMARK(CollectLoadedObjectsOfClass)->Unit(benchmark::kMillisecond);
BENCHMARK(FindObjectsOfType)->Unit(benchmark::kMillisecond);
BENCHMARK(ResultArrayAllocation)->Unit(benchmark::kMillisecond);
BENCHMARK(NativeFindComponentOfClass);
BENCHMARK(GetComponentByScriptType);
