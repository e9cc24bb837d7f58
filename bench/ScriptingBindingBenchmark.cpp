// 10,000,000 internal calls made by a script, each turning its twin argument
// back into the engine object and returning a float from it, against the
// same calls returning a float without touching the twin (the baseline).
// And a 200-character ASCII string turned into engine text, against the
// runtime's own UTF-8 conversion and release (the baseline).
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Utilities/File.h"
#include "bench/QuietConsole.h"
#include "bench/ScriptLoop.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/object.h>

namespace
{
constexpr int kCalls = 10000000;

class BenchObject : public Object
{
    MIVRA_DECLARE_OBJECT_CLASS(BenchObject, Object, 1)
    BenchObject(BaseAllocator* allocator, ObjectCreationMode) : Object(allocator) {}
    float value = 0.5f;
};

MIVRA_IMPLEMENT_OBJECT_CLASS(BenchObject, kConcreteClass)

float NativeValue(MonoObject* twin)
{
    return ScriptingObjectToNative<BenchObject>(twin)->value;
}

float EmptyCall(MonoObject*)
{
    return 0.5f;
}

void RegisterBenchmarkCalls()
{
    RegisterInternalCall<&NativeValue>("MivraBench.BindingBenchmark::NativeValue");
    RegisterInternalCall<&EmptyCall>("MivraBench.BindingBenchmark::EmptyCall");
}

struct ScriptGame
{
    MonoClass* benchmarkClass = nullptr;
    MonoObject* twin = nullptr;
};

// The runtime with the engine library and the benchmark's script loaded, and
// one engine object with its twin.
const ScriptGame& LoadScriptGameOnce()
{
    static const ScriptGame game = []
    {
        namespace fs = std::filesystem;
        // The runtime's start-up text would go into this program's output.
        QuietConsole quiet;
        BenchObject::AddClassCallbacks();
        MonoManager::AddClassCallbacks();
        Object::InitializeClassRegistry();
        FillManagerClassIDs(GetManagerTable());

        char pattern[] = "/tmp/mivra-bench-XXXXXX";
        const std::string root = mkdtemp(pattern);
        const std::string managed = root + "/Managed";
        fs::create_directories(managed);
        fs::copy_file(MIVRA_ENGINE_DLL, managed + "/MivraEngine.dll");
        fs::copy_file(BINDING_BENCHMARK_DLL, managed + "/BindingBenchmark.dll");
        SetBaseDirectory(root);
        SetInternalCallRegistrar(kBaseClassBindings, RegisterBenchmarkCalls);
        if (!InitializeMonoFromMain({managed}, kMonoSystemConfigFolder, 0, nullptr))
            std::abort();

        auto* manager = static_cast<MonoManager*>(
            Object::CreateObjectByClassID(MonoManager::kClassID, 0, nullptr, kCreateObjectDefault));
        manager->SetAssemblyNames({"MivraEngine.dll", "", "BindingBenchmark.dll"});
        SetManagerInSlot(kMonoManagerSlot, manager);
        if (manager->ReloadAssemblies(manager->GetAvailableAssemblyMask()) != kAssembliesLoaded)
            std::abort();
        // The images are in memory now.
        fs::remove_all(root);

        ScriptGame loaded;
        loaded.benchmarkClass = manager->FindScriptClass("BindingBenchmark", "MivraBench");
        loaded.twin = GetOrCreateManagedWrapper(
            Object::CreateObjectByClassID(BenchObject::kClassID, 0, nullptr, kCreateObjectDefault));
        if (loaded.benchmarkClass == nullptr || loaded.twin == nullptr)
            std::abort();
        return loaded;
    }();
    return game;
}

void CallFromScript(benchmark::State& state, const char* loop)
{
    const ScriptGame& game = LoadScriptGameOnce();
    RunScriptLoop(state, game.benchmarkClass, loop, game.twin, kCalls);
}

void BM_EmptyInternalCall(benchmark::State& state)
{
    CallFromScript(state, "CallEmpty");
}

void BM_InternalCallResolvingTwin(benchmark::State& state)
{
    CallFromScript(state, "CallNativeValue");
}

MonoString* AsciiString()
{
    LoadScriptGameOnce();
    return mono_string_new_wrapper(std::string(200, 'a').c_str());
}

void BM_RuntimeUTF8Conversion(benchmark::State& state)
{
    MonoString* text = AsciiString();
    for (auto _ : state)
    {
        char* converted = mono_string_to_utf8(text);
        benchmark::DoNotOptimize(converted);
        mono_free(converted);
    }
}

void BM_ManagedStringToString(benchmark::State& state)
{
    MonoString* text = AsciiString();
    for (auto _ : state)
        benchmark::DoNotOptimize(ManagedStringToString(text));
}

void BM_ManagedStringUTF8(benchmark::State& state)
{
    MonoString* text = AsciiString();
    for (auto _ : state)
    {
        ManagedStringUTF8 converted(text);
        benchmark::DoNotOptimize(converted.c_str());
    }
}
} // namespace

BENCHMARK(BM_EmptyInternalCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InternalCallResolvingTwin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RuntimeUTF8Conversion);
BENCHMARK(BM_ManagedStringToString);
BENCHMARK(BM_ManagedStringUTF8);
