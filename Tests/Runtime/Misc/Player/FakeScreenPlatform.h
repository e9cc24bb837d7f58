#pragma once
// A window system for the screen manager that offers a made-up set of
// display modes, can refuse fullscreen modes or windows, and records what it
// is asked to do.

#include "Runtime/Misc/Player/ScreenManager.h"

#include <string>
#include <vector>

class FakeScreenPlatform : public ScreenPlatform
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

    // 32-bit modes, safe for hardware.
    static DisplayMode Mode(int width, int height, int refreshRate);

    std::vector<DisplayMode> modes;
    ScreenResolution current;
    bool refuseContexts = false;
    bool refuseFullscreen = false;
    bool refuseWindows = false;
    int lastSamples = -1;
    // One line per call, such as "context 1024x768 fullscreen samples 0".
    std::vector<std::string> calls;
};
