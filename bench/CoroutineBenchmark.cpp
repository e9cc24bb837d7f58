// One frame of 10,000 script coroutines that each yield null (the
// delayed-call pass that resumes them all), against one update pass over
// 10,000 script behaviours with an empty Update (the baseline). The
// coroutine pass also counts the heap allocations made per resume.
#include "Runtime/BaseClasses/BaseClassesRegistration.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GameCode/GameCodeRegistration.h"
#include "Runtime/GameCode/TimeManagerInterface.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptHostRegistration.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/PlayerLog.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>

extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);
extern "C" void* __libc_realloc(void* block, std::size_t size);

namespace
{
std::atomic<bool> g_CountAllocations{false};
std::atomic<long> g_Allocations{0};

void CountAllocation()
{
    if (g_CountAllocations.load(std::memory_order_relaxed))
        g_Allocations.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

// Every heap allocation of the process, the runtime's included, goes
// through these while the counter is on.
extern "C" void* malloc(std::size_t size)
{
    CountAllocation();
    return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t count, std::size_t size)
{
    CountAllocation();
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* block, std::size_t size)
{
    CountAllocation();
    return __libc_realloc(block, size);
}

namespace
{
constexpr int kBehaviours = 10000;

class FrameClock : public TimeManagerInterface
{
public:
    double GetCurTime() const override { return time; }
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

template <class T> T* NewObject()
{
    return static_cast<T*>(Object::CreateObjectByClassID(T::kClassID, 0, nullptr, kCreateObjectDefault));
}

void RegisterClasses()
{
    AttachBaseClassesClasses();
    AttachGameCodeClasses();
    AttachScriptHostClasses();
    RegisterAllClasses();
}

void StartScriptHostOnce()
{
    static const bool started = []
    {
        namespace fs = std::filesystem;
        RedirectStandardOutput("/dev/null");
        StartObjectModelWith(&RegisterClasses);
        char pattern[] = "/tmp/mivra-bench-XXXXXX";
        const std::string root = mkdtemp(pattern);
        const std::string managed = root + "/Managed";
        fs::create_directories(managed);
        fs::copy_file(MIVRA_ENGINE_DLL, managed + "/MivraEngine.dll");
        fs::copy_file(COROUTINE_BENCHMARK_DLL, managed + "/CoroutineBenchmark.dll");
        SetBaseDirectory(root);
        if (!InitializeMonoFromMain({managed}, kMonoSystemConfigFolder, 0, nullptr))
            std::abort();
        auto* manager = NewObject<MonoManager>();
        manager->SetAssemblyNames({"MivraEngine.dll", "", "CoroutineBenchmark.dll"});
        SetManagerInSlot(kMonoManagerSlot, manager);
        if (manager->ReloadAssemblies(manager->GetAvailableAssemblyMask()) != kAssembliesLoaded)
            std::abort();
        fs::remove_all(root);
        SetTimeManagerInterface(&g_Clock);
        SetManagerInSlot(kDelayedCallManagerSlot, NewObject<DelayedCallManager>());
        SetManagerInSlot(kBehaviourManagerSlot, NewObject<BehaviourManager>());
        RestoreStandardOutput();
        return true;
    }();
    (void)started;
}

void AddBehaviours(const char* className)
{
    auto* script = NewObject<MonoScript>();
    script->SetScriptClassName(className);
    script->SetNamespace("MivraBench");
    script->SetAssemblyName("CoroutineBenchmark.dll");
    script->OnAfterLoad(1);
    if (script->GetScriptKind() != kScriptBehaviour)
        std::abort();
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
        g_Allocations.store(0);
        g_CountAllocations.store(true);
        delayedCalls.Update(kDelayedCallFrame);
        g_CountAllocations.store(false);
        allocations += g_Allocations.load();
    }
    state.SetItemsProcessed(state.iterations() * kBehaviours);
    state.counters["allocations_per_resume"] =
        static_cast<double>(allocations) / (static_cast<double>(state.iterations()) * kBehaviours);
}
} // namespace

BENCHMARK(BM_UpdatePassOfEmptyUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameOfCoroutinesYieldingNull)->Unit(benchmark::kMicrosecond);
