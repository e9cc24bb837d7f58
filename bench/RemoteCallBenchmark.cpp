// A remote procedure call with four arguments (int, float, string, Vector3)
// sent by a server in mode All, which packs the arguments against the
// declaration and runs the call at once from the packed frame, against
// invoking the same managed method directly with the same arguments.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/CommonScriptClasses.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "bench/ScriptHostBenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/class.h>

namespace
{
using namespace benchhost;

// Both benchmarks share one scene, built on the first call to Scene(): a running server, a game
// object holding a network view and a script, and a managed argument array. The packed path hands
// that array to the view, which looks after the call to Hit; the direct path resolves Hit once and
// invokes it through the Mono runtime with raw pointers. CallsReceived reads a counter in the
// script, so the packed path can tell whether its calls arrived.
struct CallScene
{
    NetworkView* view = nullptr;
    MonoBehaviour* target = nullptr;
    MonoArray* arguments = nullptr;
    // Held for as long as the process runs, as the static scene is; the raw array pointer above
    // relies on it.
    std::uint32_t argumentsHandle = 0;
};

// The static's initializer runs once, on the first call. Both benchmarks call this before their
// loops, so the start-up is not in their timings.
const CallScene& Scene()
{
    static const CallScene scene = []
    {
        // The two network classes are added here because both are created with NewObject further
        // down.
        StartObjectModelForScripts(
            []
            {
                NetworkManager::AddClassCallbacks();
                NetworkView::AddClassCallbacks();
            });
        MonoManager& monoManager = StartRuntimeWith(REMOTE_CALL_BENCHMARK_DLL, "RemoteCallBenchmark.dll");
        FillManagerClassIDs(GetManagerTable());
        // The manager goes into its slot before the server starts, and any result but zero ends
        // the process.
        NetworkManager* manager = NewObject<NetworkManager>();
        SetManagerInSlot(kNetworkManagerSlot, manager);
        if (manager->InitializeServer(4, 0, false) != 0)
            std::abort();
        CallScene made;
        GameObject* gameObject = NewObject<GameObject>();
        made.view = NewObject<NetworkView>();
        gameObject->AddComponentInternal(made.view);
        made.view->SetViewID({0, 1, NetworkViewID::kScene});
        // The script joins the same game object as the view, so a call sent through the view has a
        // receiver there.
        MonoScript* script = BoundBehaviourScript("CallTarget", "RemoteCallBenchmark.dll");
        made.target = static_cast<MonoBehaviour*>(
            AddComponentToGameObject(*gameObject, MonoBehaviour::kClassID, script, nullptr));
        gameObject->Activate();
        MonoDomain* domain = mono_domain_get();
        // The elements are object references in Hit's parameter order, so the int, the float and
        // the vector are boxed while the string goes in as it is.
        made.arguments = mono_array_new(domain, mono_get_object_class(), 4);
        // Pinned: the collector must neither free nor move what the benchmark holds.
        made.argumentsHandle = mono_gchandle_new(reinterpret_cast<MonoObject*>(made.arguments), true);
        std::int32_t count = 3;
        float weight = 0.5f;
        Vector3f where(1.0f, 2.0f, 3.0f);
        mono_array_setref(made.arguments, 0, mono_value_box(domain, mono_get_int32_class(), &count));
        mono_array_setref(made.arguments, 1, mono_value_box(domain, mono_get_single_class(), &weight));
        mono_array_setref(made.arguments, 2, reinterpret_cast<MonoObject*>(mono_string_new(domain, "label")));
        mono_array_setref(made.arguments, 3,
                          mono_value_box(domain, monoManager.GetCommonClass(kCommonVector3), &where));
        return made;
    }();
    return scene;
}

// The script's count of the calls that reached it.
std::int32_t CallsReceived(const CallScene& scene)
{
    MonoClass* klass = mono_object_get_class(scene.target->GetInstance());
    MonoClassField* total = mono_class_get_field_from_name(klass, "total");
    std::int32_t value = 0;
    // The runtime copies the field's raw bytes to this address, so the script's total must be a
    // 32-bit integer.
    mono_field_static_get_value(mono_class_vtable(mono_domain_get(), klass), total, &value);
    return value;
}

void BM_RPCPackedAndRun(benchmark::State& state)
{
    const CallScene& scene = Scene();
    // The total is static and carries over between runs of this function, so only a change from
    // this reading means anything.
    const std::int32_t before = CallsReceived(scene);
    for (auto _ : state)
        scene.view->RPC("Hit", kRPCAll, scene.arguments);
    if (CallsReceived(scene) == before)
        state.SkipWithError("the call never reached the script");
    state.SetItemsProcessed(state.iterations());
}

void BM_DirectInvokeOfTheSameMethod(benchmark::State& state)
{
    const CallScene& scene = Scene();
    MonoObject* instance = scene.target->GetInstance();
    // Looked up by name and parameter count; a change to Hit's parameters must be followed here
    // and in the scene's array.
    MonoMethod* method = mono_class_get_method_from_name(mono_object_get_class(instance), "Hit", 4);
    std::int32_t count = 3;
    float weight = 0.5f;
    Vector3f where(1.0f, 2.0f, 3.0f);
    MonoString* label = mono_string_new(mono_domain_get(), "label");
    // The loop passes the bare string pointer, so the pin keeps it valid across collections until
    // the handle is freed below.
    const std::uint32_t labelHandle = mono_gchandle_new(reinterpret_cast<MonoObject*>(label), true);
    for (auto _ : state)
    {
        // Value types are passed by address and the string as the reference itself, so this path
        // boxes nothing.
        void* arguments[] = {&count, &weight, label, &where};
        // With somewhere to store it, a managed exception is handed back here instead of being
        // left unhandled.
        MonoObject* exception = nullptr;
        mono_runtime_invoke(method, instance, arguments, &exception);
        benchmark::DoNotOptimize(exception);
    }
    mono_gchandle_free(labelHandle);
    state.SetItemsProcessed(state.iterations());
}
} // namespace

BENCHMARK(BM_DirectInvokeOfTheSameMethod);
BENCHMARK(BM_RPCPackedAndRun);
