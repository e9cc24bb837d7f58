#pragma once
// The shell's host for the real player: the windowed start-up on SDL2
// (the screen manager switches through ScreenPlatformSDL) and the player's
// own frame, pause and quit calls.

#include "PlatformDependent/Linux/PlayerShell.h"
#include "PlatformDependent/Linux/ScreenPlatformSDL.h"

class EngineShellHost : public PlayerShellHost
{
public:
    EngineShellHost(int argumentCount, const char* const* arguments)
        : m_ArgumentCount(argumentCount), m_Arguments(arguments)
    {
    }

    void Startup() override;
    int GetPause() override;
    void SetPause(int state) override;
    int GetTargetFrameRate() override;
    bool GetRunInBackground() override;
    // Keyboard, mouse and joysticks come with the platform input layer.
    void ProcessInputEvent(const SDL_Event& event) override;
    void PollInput() override;
    void RunFrame() override;
    bool IsQuitRequested() override;
    bool Quit() override;
    void SendFocusMessage(bool focused) override;
    void ToggleFullscreen() override;
    bool IsPlayerWindow(unsigned windowID) override;

private:
    int m_ArgumentCount;
    const char* const* m_Arguments;
    ScreenPlatformSDL m_Platform;
};
