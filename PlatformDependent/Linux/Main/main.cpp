// The player executable: reads its options, starts the engine and, in batch
// mode, runs frames until the game quits.
#include "PlatformDependent/Linux/InputSDL.h"
#include "PlatformDependent/Linux/NativePluginPaths.h"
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

int main(int argc, char** argv)
{
    SetArguments(argc, argv);
    const bool batchMode = HasArgument("batchmode");
    if (HasArgument("logfile"))
        RedirectStandardOutput(GetFirstArgumentValue("logfile").c_str());
    if (HasArgument("cleanedLogFile"))
    {
        const std::string path = GetFirstArgumentValue("cleanedLogFile");
        SetCleanedLogFile(path.empty() ? nullptr : std::fopen(path.c_str(), "w"), false);
    }

    if (!batchMode)
    {
        ConsolePrintf("The windowed player is not built yet: run the player with -batchmode\n");
        return 1;
    }
    SetForceReferenceRenderer(HasArgument("force-gl-ref"));
    SetNativePluginPathLookup(&FindPluginPath);
    SetPlatformInputHooks({&InputInit, &InputShutdown, &ResetInputOSX});
    PlayerStartup(true, argc, argv);
    for (;;)
    {
        PlayerLoop(true, true);
        const InputManager* input = GetInputManager();
        if (input != nullptr && input->IsQuitRequested())
            QuitPlayerApplication();
    }
}
