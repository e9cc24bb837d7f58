#include "Runtime/Mono/MonoRuntime.h"

#include "Runtime/Mono/CrashSignalHandler.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptStackTrace.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/MainThread.h"
#include "Runtime/Utilities/PlayerLog.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/exception.h>
#include <mono/metadata/mono-config.h>
#include <mono/metadata/mono-debug.h>
#include <mono/metadata/threads.h>
#include <unistd.h>

// Exported by the runtime, without a public header.
extern "C" void mono_set_defaults(int verboseLevel, uint32_t optimizations);
extern "C" uint32_t mono_parse_default_optimizations(const char* options);

namespace
{
// The class library of the system's runtime ("mono/4.5/mscorlib.dll" below it).
const char* const kSystemAssemblyRoot = "/usr/lib";
const char* const kRootDomainName = "Mivra Root Domain";
const char* const kRuntimeVersion = "v4.0.30319";
const char* const kDebuggerAttachMessage = "You can Attach a debugger now if you want";

std::vector<std::string> g_AssemblySearchFolders;
bool g_Running = false;
DebuggerAttachAlert g_DebuggerAttachAlert = nullptr;

void ConsoleDebuggerAttachAlert(const char* message)
{
    std::fprintf(stderr, "%s\n", message);
    if (!isatty(STDIN_FILENO))
        return;
    int c;
    while ((c = std::getchar()) != EOF && c != '\n')
    {
    }
}

std::string JoinSearchPath(const std::vector<std::string>& folders)
{
    std::string path;
    for (const std::string& folder : folders)
    {
        if (!path.empty())
            path += ':';
        path += folder;
    }
    return path;
}

// The runtime ends the process when an argument is not UTF-8.
std::vector<std::string> MakeRuntimeArguments(int count, const char* const* arguments)
{
    std::vector<std::string> result;
    for (int i = 0; arguments != nullptr && i < count; ++i)
    {
        std::string argument = arguments[i] != nullptr ? arguments[i] : "";
        ReplaceIllFormedUTF8(argument.data(), argument.size());
        result.push_back(argument);
    }
    return result;
}

// The runtime wants mutable C strings; the vector keeps them alive.
std::vector<char*> MakeArgumentPointers(std::vector<std::string>& arguments)
{
    std::vector<char*> pointers;
    for (std::string& argument : arguments)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    return pointers;
}

void ParseMonoArguments()
{
    const char* value = std::getenv("MONO_ARGUMENTS");
    if (value == nullptr)
        return;
    std::vector<std::string> options = SplitMonoArguments(value);
    if (options.empty())
        return;
    std::vector<char*> pointers = MakeArgumentPointers(options);
    mono_jit_parse_options(static_cast<int>(options.size()), pointers.data());
}

void SetMainArguments(int count, const char* const* arguments)
{
    std::vector<std::string> runtimeArguments = MakeRuntimeArguments(count, arguments);
    std::vector<char*> pointers = MakeArgumentPointers(runtimeArguments);
    mono_runtime_set_main_args(static_cast<int>(runtimeArguments.size()), pointers.data());
}

// An exception that no script code caught: a script thread ends with it and
// the game goes on. The runtime does not let this hook return.
void HandleUnhandledException(MonoObject* exception, void*)
{
    LogManagedException(exception, 0, "");
    if (!IsMainThread())
        mono_thread_exit();
    std::fflush(nullptr);
    std::abort();
}
} // namespace

bool InitializeMonoFromMain(const std::vector<std::string>& assemblyFolders, const std::string& configFolder,
                            int argumentCount, const char* const* arguments)
{
    OfferDebuggerAttach();
    for (std::size_t i = 0; i < assemblyFolders.size(); ++i)
        ConsolePrintf("Mono path[%d] = '%s'\n", static_cast<int>(i), assemblyFolders[i].c_str());

    // The loading thread is attached to the runtime and parks in native waits
    // while a main-thread step runs a full collection; only signals suspend
    // such a thread, the cooperative modes wait for it forever.
    setenv("MONO_THREADS_SUSPEND", "preemptive", 0);
    mono_set_dirs(kSystemAssemblyRoot, configFolder.c_str());
    // Its library map names the native part of the class library: without
    // it scripts cannot even format a float.
    mono_config_parse(nullptr);
    mono_set_assemblies_path(JoinSearchPath(assemblyFolders).c_str());
    InstallCrashSignalHandlers();
    g_AssemblySearchFolders = assemblyFolders;
    mono_set_defaults(0, mono_parse_default_optimizations(nullptr));
    ParseMonoArguments();
    // Symbols beside a script assembly give its frames their file and line.
    mono_debug_init(MONO_DEBUG_FORMAT_MONO);

    if (mono_jit_init_version(kRootDomainName, kRuntimeVersion) == nullptr)
        return false;
    SetMainArguments(argumentCount, arguments);
    mono_install_unhandled_exception_hook(HandleUnhandledException, nullptr);
    InstallMonoScriptingHooks();
    RegisterAllInternalCalls();
    g_Running = true;
    return true;
}

void CleanupMono()
{
    SetLogPreprocessCallback(nullptr);
    if (g_Running)
    {
        // The runtime's own clean-up waits for every script thread that is
        // not a background thread, for ever; the process ends without it.
        mono_runtime_set_shutting_down();
        UninstallMonoScriptingHooks();
        g_Running = false;
    }
    ResetCrashSignalHandlers();
}

bool IsMonoRunning()
{
    return g_Running;
}

const std::vector<std::string>& GetMonoAssemblySearchFolders()
{
    return g_AssemblySearchFolders;
}

std::vector<std::string> SplitMonoArguments(const std::string& value)
{
    std::vector<std::string> options;
    std::size_t start = 0;
    while (start < value.size())
    {
        const std::size_t end = value.find_first_of(" \t\n", start);
        const std::size_t stop = end == std::string::npos ? value.size() : end;
        if (stop > start)
            options.push_back(value.substr(start, stop - start));
        start = stop + 1;
    }
    return options;
}

void OfferDebuggerAttach()
{
    if (std::getenv("MIVRA_GIVE_CHANCE_TO_ATTACH_DEBUGGER") == nullptr)
        return;
    DebuggerAttachAlert alert =
        g_DebuggerAttachAlert != nullptr ? g_DebuggerAttachAlert : ConsoleDebuggerAttachAlert;
    alert(kDebuggerAttachMessage);
}

void SetDebuggerAttachAlert(DebuggerAttachAlert alert)
{
    g_DebuggerAttachAlert = alert;
}
