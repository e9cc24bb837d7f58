// Runs one script runtime scenario per process, since the runtime starts
// only once per process: mono_scenario_driver <scenario>. Prints what the
// scenario found, one "key=value" line each.

#include "TestGameFolder.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/NativePlugins.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mono/metadata/object.h>
#include <thread>

namespace
{
// Runs the scenario named on the command line against a game folder of its own and prints the
// findings for the calling test to compare. Most scenarios start the runtime and load the
// assemblies through StartAndLoad, make one probe, and end in Quit. The fault scenarios raise or
// provoke a crash instead, two of them with the runtime still up. The folder is a local of its
// scenario, so it outlives the runtime's use of it wherever Quit is called.
const char* const kDriverArguments[] = {"mono_scenario_driver", "not UTF-8: \xff\xfe", "plain"};

// Binary mode keeps the bytes of an assembly as they are. A file that cannot be opened gives an
// empty string, not an error.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Flushed line by line, so what was found before a crash still reaches the reader of a pipe.
void Print(const char* key, int value)
{
    std::printf("%s=%d\n", key, value);
    std::fflush(stdout);
}

// The caller owns the manager and hands it to Quit when the scenario is meant to shut down in
// order.
MonoManager* StartAndLoad(const TestGameFolder& folder, const std::vector<std::string>& names)
{
    // The 3 must match the number of entries in kDriverArguments. One of them is not valid UTF-8,
    // so every start made here has to cope with such an argument.
    StartTestRuntime(folder, 3, kDriverArguments);
    MonoManager* manager = CreateTestMonoManager(names);
    Print("result", manager->ReloadAssemblies(manager->GetAvailableAssemblyMask()));
    return manager;
}

// Searches for the name anywhere in the request, so a form with a prefix or suffix, such as
// libMivraTestPlugin.so, is found too. Other names pass through unchanged.
std::string FindPlugin(const std::string& name)
{
    return name.find("MivraTestPlugin") != std::string::npos ? TEST_PLUGIN : name;
}

// A thrown exception and a null result both give -1, and unboxing comes only after that check. The
// method must return an int, because the boxed value is read as one.
int InvokeForInt(const char* method)
{
    MonoObject* exception = nullptr;
    MonoObject* result = InvokeTestGame(method, nullptr, &exception);
    if (exception != nullptr || result == nullptr)
        return -1;
    return *static_cast<int*>(mono_object_unbox(result));
}

// The manager goes first, while the runtime it works with is still up.
void Quit(MonoManager* manager)
{
    DestroyObjectLocked(manager);
    CleanupMono();
}

// The exit code is 0 for a scenario that ran to its end, whatever it found; the findings are only
// in the printed lines. An unknown name gives 2.
int Run(const std::string& scenario)
{
    const std::vector<std::string> game = {kEngineAssembly, "", kTestGameAssembly};
    if (scenario == "load")
    {
        TestGameFolder folder(TEST_GAME_DLL);
        Quit(StartAndLoad(folder, game));
        return 0;
    }
    if (scenario == "missing-engine")
    {
        TestGameFolder folder(TEST_GAME_DLL, false);
        Quit(StartAndLoad(folder, game));
        return 0;
    }
    if (scenario == "broken-assemblies")
    {
        TestGameFolder folder(TEST_GAME_DLL);
        folder.WriteManagedFile("Garbage.dll", "MZ this is not an assembly");
        folder.WriteManagedFile("Empty.dll", "");
        // The first 1024 bytes of a real assembly, so it starts like a proper one and ends too
        // early.
        folder.WriteManagedFile("Truncated.dll", ReadFile(TEST_GAME_DLL).substr(0, 1024));
        // A complete assembly, placed above the managed folder and listed with a "../" name, so
        // its content cannot be the reason if it is not loaded.
        std::filesystem::copy_file(TEST_GAME_DLL, folder.GetDataFolder() + "/Outside.dll");
        Quit(StartAndLoad(folder, {kEngineAssembly, "", kTestGameAssembly, "Garbage.dll", "Empty.dll",
                                   "Truncated.dll", "Absent.dll", "../Outside.dll"}));
        return 0;
    }
    if (scenario == "corrupt-symbols")
    {
        TestGameFolder folder(TEST_GAME_DLL);
        folder.WriteManagedFile(std::string(kTestGameAssembly) + ".mdb", "not a symbol file");
        // One symbol file is plain text; this one is the first 40 bytes of a real one, so it
        // begins correctly and then breaks off.
        folder.WriteManagedFile(std::string(kEngineAssembly) + ".mdb",
                                ReadFile(std::string(MIVRA_ENGINE_DLL) + ".mdb").substr(0, 40));
        MonoManager* manager = StartAndLoad(folder, game);
        MonoObject* exception = nullptr;
        MonoString* message = mono_string_new_wrapper("still runs");
        void* arguments[] = {message};
        InvokeTestGame("Throw", arguments, &exception);
        Print("threw", exception != nullptr);
        Quit(manager);
        return 0;
    }
    if (scenario == "reload-twice")
    {
        TestGameFolder folder(TEST_GAME_DLL);
        MonoManager* manager = StartAndLoad(folder, game);
        // Same runtime, same mask; printed under its own key so it can be compared with the first
        // load's "result".
        Print("second", manager->ReloadAssemblies(manager->GetAvailableAssemblyMask()));
        Quit(manager);
        return 0;
    }
    if (scenario == "foreground-thread")
    {
        TestGameFolder folder(TEST_GAME_DLL);
        MonoManager* manager = StartAndLoad(folder, game);
        MonoObject* exception = nullptr;
        InvokeTestGame("StartForegroundThread", nullptr, &exception);
        Quit(manager);
        // Printed only if Quit returns although the script started a foreground thread; a shutdown
        // that hangs never gets here.
        Print("quit", 1);
        return 0;
    }
    if (scenario == "fault-after-cleanup")
    {
        TestGameFolder folder(TEST_GAME_DLL);
        Quit(StartAndLoad(folder, game));
        std::raise(SIGSEGV);
        return 0;
    }
    if (scenario == "fault-on-unattached-thread")
    {
        TestGameFolder folder(TEST_GAME_DLL);
        StartAndLoad(folder, game);
        // The thread is a plain C++ one that was never attached to the script runtime, and raise
        // delivers the signal to the calling thread.
        std::thread([] { std::raise(SIGSEGV); }).join();
        return 0;
    }
    if (scenario == "fault-in-internal-call")
    {
        TestGameFolder folder(TEST_GAME_DLL);
        StartAndLoad(folder, game);
        MonoObject* exception = nullptr;
        InvokeTestGame("Fault", nullptr, &exception);
        return 0;
    }
    if (scenario == "arguments")
    {
        TestGameFolder folder(TEST_GAME_DLL);
        MonoManager* manager = StartAndLoad(folder, game);
        Print("arguments", InvokeForInt("CommandLineArgumentCount"));
        Quit(manager);
        return 0;
    }
    if (scenario == "no-arguments")
    {
        TestGameFolder folder(TEST_GAME_DLL);
        // StartAndLoad always passes the three arguments, so its steps are repeated here with a
        // count of 0 and a null array.
        StartTestRuntime(folder, 0, nullptr);
        MonoManager* manager = CreateTestMonoManager(game);
        manager->ReloadAssemblies(manager->GetAvailableAssemblyMask());
        Print("arguments", InvokeForInt("CommandLineArgumentCount"));
        Quit(manager);
        return 0;
    }
    if (scenario == "plugin")
    {
        TestGameFolder folder(TEST_GAME_DLL);
        // Set before anything is loaded, so the lookup is in place when CallPlugin needs the
        // library.
        SetNativePluginPathLookup(FindPlugin);
        MonoManager* manager = StartAndLoad(folder, game);
        Print("answer", InvokeForInt("CallPlugin"));
        Quit(manager);
        return 0;
    }
    std::fprintf(stderr, "unknown scenario %s\n", scenario.c_str());
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    // The count includes the program's own name, so 2 means exactly one scenario.
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: mono_scenario_driver <scenario>\n");
        return 2;
    }
    return Run(argv[1]);
}
