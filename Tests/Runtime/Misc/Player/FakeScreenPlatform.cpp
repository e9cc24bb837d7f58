/*
 * Answers the screen manager from public fields that a test fills in, and appends a line of text
 * to a shared list for each action requested. An action is recorded before its refuse flag decides
 * the result, so refused ones are listed too. Creating a context stores the sample count that
 * activating it later returns, so those two calls depend on their order.
 */
#include "Tests/Runtime/Misc/Player/FakeScreenPlatform.h"

#include "Runtime/Utilities/Word.h"

std::vector<ScreenPlatform::DisplayMode> FakeScreenPlatform::GetDisplayModes(int)
{
    return modes;
}

ScreenResolution FakeScreenPlatform::GetCurrentMode(int)
{
    return current;
}

bool FakeScreenPlatform::CreateContext(int, int width, int height, bool fullscreen, int samples)
{
    calls.push_back(FormatString("context %dx%d %s samples %d", width, height,
                                 fullscreen ? "fullscreen" : "window", samples));
    // Stored even if the context is then refused.
    lastSamples = samples;
    return !refuseContexts;
}

void FakeScreenPlatform::SetSwapInterval(bool verticalSync)
{
    calls.push_back(verticalSync ? "vsync on" : "vsync off");
}

bool FakeScreenPlatform::SwitchToFullscreen(int width, int height, int refreshRate, std::string& error)
{
    calls.push_back(FormatString("fullscreen %dx%d at %d", width, height, refreshRate));
    // The text is set on success as well, so only the return value tells whether the switch
    // failed.
    error = "no such mode";
    return !refuseFullscreen;
}

bool FakeScreenPlatform::SwitchToWindow(int width, int height, std::string& error)
{
    calls.push_back(FormatString("window %dx%d", width, height));
    error = "no window";
    return !refuseWindows;
}

int FakeScreenPlatform::ActivateContext()
{
    calls.push_back("activate");
    return lastSamples;
}

void FakeScreenPlatform::DestroyContext()
{
    calls.push_back("destroy");
}

void FakeScreenPlatform::ReleaseWindow()
{
    calls.push_back("release window");
}

void FakeScreenPlatform::SetCursorVisible(bool visible)
{
    calls.push_back(visible ? "show cursor" : "hide cursor");
}

void FakeScreenPlatform::SetCursorLocked(bool locked, int x, int y)
{
    calls.push_back(locked ? FormatString("lock cursor at %d,%d", x, y) : "unlock cursor");
}

ScreenPlatform::DisplayMode FakeScreenPlatform::Mode(int width, int height, int refreshRate)
{
    return {width, height, refreshRate, 32, true};
}
