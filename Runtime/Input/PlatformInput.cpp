/*
 * Forwards the engine's platform input calls to one shared set of function pointers, testing each
 * for null first.
 */
#include "Runtime/Input/PlatformInput.h"

#include "Runtime/Input/InputManager.h"

namespace
{
PlatformInputHooks g_Hooks;
}

void SetPlatformInputHooks(const PlatformInputHooks& hooks)
{
    // Replaces the whole set, so a member left null drops the earlier hook.
    g_Hooks = hooks;
}

void PlatformInputInit()
{
    if (g_Hooks.init != nullptr)
        g_Hooks.init();
}

void PlatformInputShutdown()
{
    if (g_Hooks.shutdown != nullptr)
        g_Hooks.shutdown();
}

void ResetPlatformInput()
{
    // A reset hook takes the place of the manager's ResetInput, which is then not called from
    // here.
    if (g_Hooks.reset != nullptr)
        g_Hooks.reset();
    else if (InputManager* input = GetInputManager())
        input->ResetInput();
}

std::vector<std::string> GetPlatformJoystickNames()
{
    std::vector<std::string> names;
    if (g_Hooks.joystickNames != nullptr)
        g_Hooks.joystickNames(names);
    return names;
}
