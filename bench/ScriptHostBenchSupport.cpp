/*
 * Brings up the process-wide state that script benchmarks run on. StartObjectModelForScripts has
 * to come first, because StartRuntimeWith and BoundBehaviourScript create engine objects, whose
 * classes must be registered by then. StartRuntimeWith starts the runtime on a temporary folder
 * and loads the assemblies, among which BoundBehaviourScript then expects its class.
 */
#include "ScriptHostBenchSupport.h"

#include "Runtime/BaseClasses/BaseClassesRegistration.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/GameCode/GameCodeRegistration.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptHostRegistration.h"
#include "Runtime/Utilities/File.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"
#include "bench/QuietConsole.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace benchhost
{
namespace
{
// RegisterClasses is handed over as a plain function without arguments, so the caller's callback
// reaches it through this variable.
void (*g_AddClasses)() = nullptr;

void RegisterClasses()
{
    AttachBaseClassesClasses();
    AttachClass<Transform>();
    AttachGameCodeClasses();
    AttachScriptHostClasses();
    RegisterAllClasses();
    if (g_AddClasses != nullptr)
        g_AddClasses();
}
} // namespace

void StartObjectModelForScripts(void (*addClasses)())
{
    g_AddClasses = addClasses;
    StartObjectModelWith(&RegisterClasses);
}

MonoManager& StartRuntimeWith(const char* assemblyPath, const char* assemblyName)
{
    namespace fs = std::filesystem;
    QuietConsole quiet;
    // A writable array, since mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/mivra-bench-XXXXXX";
    const std::string root = mkdtemp(pattern);
    const std::string managed = root + "/Managed";
    fs::create_directories(managed);
    fs::copy_file(MIVRA_ENGINE_DLL, managed + "/MivraEngine.dll");
    fs::copy_file(assemblyPath, managed + "/" + assemblyName);
    SetBaseDirectory(root);
    if (!InitializeMonoFromMain({managed}, kMonoSystemConfigFolder, 0, nullptr))
        std::abort();
    auto* manager = NewObject<MonoManager>();
    manager->SetAssemblyNames({"MivraEngine.dll", "", assemblyName});
    SetManagerInSlot(kMonoManagerSlot, manager);
    if (manager->ReloadAssemblies(manager->GetAvailableAssemblyMask()) != kAssembliesLoaded)
        std::abort();
    // Removed only after the reload, which still needs the copied assemblies.
    fs::remove_all(root);
    return *manager;
}

MonoScript* BoundBehaviourScript(const char* className, const char* assemblyName)
{
    auto* script = NewObject<MonoScript>();
    script->SetScriptClassName(className);
    script->SetNamespace("MivraBench");
    script->SetAssemblyName(assemblyName);
    // The names must be set before this call, as the kind checked next depends on them.
    script->OnAfterLoad(1);
    if (script->GetScriptKind() != kScriptBehaviour)
        std::abort();
    return script;
}
} // namespace benchhost
