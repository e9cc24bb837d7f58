/*
 * Ties the shell's host interface to the real player. Startup installs the SDL platform and the
 * callbacks before it starts the player, so they are in place for the start-up itself. After that,
 * ProcessInputEvent applies or collects what SDL reports, PollInput hands the collected mouse and
 * joystick input to the input manager, and RunFrame runs the player loop.
 */
#include "PlatformDependent/Linux/EngineShellHost.h"

#include "PlatformDependent/Linux/InputJoysticksSDL.h"
#include "PlatformDependent/Linux/InputSDL.h"
#include "PlatformDependent/Linux/ScreenSelector.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/Player/Player.h"
#include "Runtime/Misc/Player/PlayerLoop.h"
#include "Runtime/Misc/Player/ResolutionDialog.h"
#include "Runtime/Misc/Player/ScreenManager.h"

#include <SDL2/SDL.h>

namespace
{
// Keys held across a switch would otherwise stay down.
void ResetInputAfterSwitch()
{
    if (InputManager* input = GetInputManager())
        input->ResetInput();
}
} // namespace

void EngineShellHost::Startup()
{
    ScreenManager& screen = GetScreenManager();
    // The pointer is to a member, so this host must live as long as the screen manager uses it.
    screen.SetPlatform(&m_Platform);
    screen.SetAfterSwitchCallback(&ResetInputAfterSwitch);
    SetResolutionDialogWindow(&RunScreenSelector);
    // The master context's hidden window outlives the player's: a closed
    // player window is a quit request of its own, not also the last
    // window's quit.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    PlayerStartup(false, m_ArgumentCount, m_Arguments);
}

int EngineShellHost::GetPause()
{
    return GetPlayerPause();
}

void EngineShellHost::SetPause(int state)
{
    SetPlayerPause(state);
}

int EngineShellHost::GetTargetFrameRate()
{
    // The leading :: picks the free function; without it the method would call itself without end.
    return ::GetTargetFrameRate();
}

bool EngineShellHost::GetRunInBackground()
{
    return GetPlayerRunInBackground();
}

void EngineShellHost::ProcessInputEvent(const SDL_Event& event)
{
    InputProcessEvent(event);
}

void EngineShellHost::PollInput()
{
    m_Platform.UpdateCursorLockCenter();
    UpdateMouseDelta();
    UpdateMousePosition();
    // Without focus, joystick events stay queued and a device change stays pending; the reset on a
    // focus change drops the queued events.
    if (GetScreenManager().GetHasFocus())
        UpdateJoysticks();
}

void EngineShellHost::RunFrame()
{
    PlayerLoop(false, true);
}

bool EngineShellHost::IsQuitRequested()
{
    const InputManager* input = GetInputManager();
    return input != nullptr && input->IsQuitRequested();
}

bool EngineShellHost::Quit()
{
    return QuitPlayerApplication();
}

void EngineShellHost::SendFocusMessage(bool focused)
{
    ::SendFocusMessage(focused);
}

void EngineShellHost::ToggleFullscreen()
{
    GetScreenManager().SetFullscreen(!GetScreenManager().IsFullscreen());
}

bool EngineShellHost::IsPlayerWindow(unsigned windowID)
{
    SDL_Window* window = GetPlayerWindow();
    return window != nullptr && SDL_GetWindowID(window) == windowID;
}
