#pragma once
// The screen manager's window system on SDL2. A context comes with a window
// of its own (the pixel format, anti-aliasing included, is fixed when the
// window is made), so every switch makes a new hidden window sharing with
// the master context and then puts it fullscreen or shows it. SDL lists
// every mode as safe for hardware; the cursor lock is SDL's relative mouse
// mode.

#include "Runtime/Misc/Player/ScreenManager.h"

struct GraphicsContextHandle;
struct SDL_Window;

// The window the player's frames show in: the main context's, none while
// the master context is main.
SDL_Window* GetPlayerWindow();

class ScreenPlatformSDL : public ScreenPlatform
{
public:
    std::vector<DisplayMode> GetDisplayModes(int display) override;
    ScreenResolution GetCurrentMode(int display) override;
    bool CreateContext(int display, int width, int height, bool fullscreen, int samples) override;
    void SetSwapInterval(bool verticalSync) override;
    bool SwitchToFullscreen(int width, int height, int refreshRate, std::string& error) override;
    bool SwitchToWindow(int width, int height, std::string& error) override;
    int ActivateContext() override;
    void DestroyContext() override;
    void ReleaseWindow() override;
    void SetCursorVisible(bool visible) override;
    void SetCursorLocked(bool locked, int x, int y) override;

    // A locked cursor is held at the centre of the player's window, or of
    // the display while there is none.
    void UpdateCursorLockCenter();

private:
    // Made by CreateContext, main once activated.
    GraphicsContextHandle* m_NewContext = nullptr;
};
