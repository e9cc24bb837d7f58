// The player executable: reads its options, starts the engine and runs
// frames until the game quits: back to back in batch mode, else in a window
// through the application shell.
#include "PlatformDependent/Linux/EngineShellHost.h"
#include "PlatformDependent/Linux/InputJoysticksSDL.h"
#include "PlatformDependent/Linux/InputSDL.h"
#include "PlatformDependent/Linux/NativePluginPaths.h"
#include "PlatformDependent/Linux/PlayerShell.h"
#include "PlatformDependent/Linux/QuitSignals.h"
#include "Runtime/Export/Generated/ScriptBindings.h"
#include "Runtime/GfxDevice/opengl/GraphicsContext.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/PlatformInput.h"
#include "Runtime/Misc/Player/Player.h"
#include "Runtime/Misc/Player/PlayerLoop.h"
#include "Runtime/Mono/NativePlugins.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PlayerLog.h"

#include <cstdio>

namespace
{
constexpr const char* kUsage =
    "usage: player [-batchmode] [-logfile [<path>]] [-cleanedLogFile <path>] [-force-gl-ref] [arguments]\n"
    "Plays the game whose data folder (Data or <executable name>_Data, holding mainData) lies beside\n"
    "the executable.\n"
    "  -batchmode             run without a window on an offscreen GL context, frames back to back\n"
    "  -logfile [<path>]      write the log into the file (the standard output without a path)\n"
    "  -cleanedLogFile <path> also write the log's messages without their traces into the file\n"
    "  -force-gl-ref          ask for the software GL renderer\n"
    "  --help                 print this and exit\n"
    "Every argument is also handed to the game's scripts.\n";
} // namespace

// Both modes share the set-up and then part: the windowed branch ends in a call that never
// returns, so everything after it runs in batch mode only.
int main(int argc, char** argv)
{
    SetArguments(argc, argv);
    // Names are given without their first dash, so "-help" matches --help just as "batchmode"
    // matches -batchmode. The test comes before the log is redirected, so the usage text still
    // reaches the caller's standard output.
    if (HasArgument("-help"))
    {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const bool batchMode = HasArgument("batchmode");
    if (HasArgument("logfile"))
        RedirectStandardOutput(GetFirstArgumentValue("logfile").c_str());
    if (HasArgument("cleanedLogFile"))
    {
        const std::string path = GetFirstArgumentValue("cleanedLogFile");
        // A missing path and a file that cannot be opened both pass a null stream.
        SetCleanedLogFile(path.empty() ? nullptr : std::fopen(path.c_str(), "w"), false);
    }

    // The bindings, the renderer choice and the hooks are set here, ahead of the branch, because
    // either mode starts the engine right after it.
    InstallScriptBindings();
    SetForceReferenceRenderer(HasArgument("force-gl-ref"));
    SetNativePluginPathLookup(&FindPluginPath);
    SetPlatformInputHooks({&InputInit, &InputShutdown, &ResetInputOSX, &GetJoystickNames});
    if (!batchMode)
    {
        EngineShellHost host(argc, argv);
        PlayerShell shell(host);
        shell.DidFinishLaunching(PlayerShell::Clock::now());
        // This has to follow the start-up: it saves the handlers it finds and passes the first
        // signal on to them.
        InstallQuitSignals();
        shell.Run();
    }
    PlayerStartup(true, argc, argv);
    InstallQuitSignals();
    for (;;)
    {
        // Without a window, only the game itself posts input events, and a
        // quit event comes from a signal.
        bool quitSignalled = false;
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0)
        {
            InputProcessEvent(event);
            quitSignalled = quitSignalled || event.type == SDL_QUIT;
        }
        // Handled once the queue is empty, so several quit events in one pass make a single
        // request. If the call returns, this pass still plays its frame.
        if (quitSignalled)
            QuitPlayerApplication();
        PlayerLoop(true, true);
        const InputManager* input = GetInputManager();
        // Checked after the frame, so a quit requested while it runs takes effect before the next
        // one.
        if (input != nullptr && input->IsQuitRequested())
            QuitPlayerApplication();
    }
}
