#include "PlatformDependent/Linux/ScreenPlatformSDL.h"

#include "Runtime/GfxDevice/opengl/GLDispatch.h"
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GraphicsContext.h"

#include <SDL2/SDL.h>

namespace
{
constexpr const char* kApplicationName = "Mivra Player";

bool StartVideo()
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0 || SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

// Centred across the display; the frame's top 50 points below the
// display's top when the display is more than 60 points taller than the
// frame, else at the top.
void PlaceWindow(SDL_Window* window, int display, int width, int height)
{
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(display, &bounds) != 0)
        return;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0)
        top = left = bottom = right = 0;
    const int frameWidth = width + left + right;
    const int frameHeight = height + top + bottom;
    const int frameX = int(float(bounds.w - frameWidth) * 0.5f) + bounds.x;
    const int frameY = (bounds.h - frameHeight > 60 ? 50 : 0) + bounds.y;
    SDL_SetWindowPosition(window, frameX + left, frameY + top);
}

// A window made while the application has the focus takes it over, as
// the window it replaces had it: no window manager has to hand it on.
void ShowWindow(SDL_Window* window)
{
    SDL_ShowWindow(window);
    if (GetScreenManager().GetHasFocus())
        SDL_SetWindowInputFocus(window);
}
} // namespace

SDL_Window* GetPlayerWindow()
{
    GraphicsContextHandle* main = GetMainGraphicsContext();
    return main != nullptr && main != GetMasterGraphicsContext() ? GetGraphicsContextWindow(main) : nullptr;
}

std::vector<ScreenPlatform::DisplayMode> ScreenPlatformSDL::GetDisplayModes(int display)
{
    std::vector<DisplayMode> modes;
    if (!StartVideo())
        return modes;
    const int count = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < count; ++i)
    {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(display, i, &mode) != 0)
            continue;
        // Storage bits: SDL counts the 24 colour bits of a 32-bit pixel.
        modes.push_back({mode.w, mode.h, mode.refresh_rate, int(SDL_BYTESPERPIXEL(mode.format)) * 8, true});
    }
    return modes;
}

ScreenResolution ScreenPlatformSDL::GetCurrentMode(int display)
{
    SDL_DisplayMode mode;
    if (!StartVideo() || SDL_GetCurrentDisplayMode(display, &mode) != 0)
        return {};
    return {mode.w, mode.h, mode.refresh_rate};
}

bool ScreenPlatformSDL::CreateContext(int display, int width, int height, bool, int samples)
{
    SetContextDisplayID(display);
    // Hidden until the switch shows it or puts it fullscreen.
    m_NewContext = CreateGraphicsContext(width, height, false, true, true, kContextDepth24Stencil8, samples);
    return m_NewContext != nullptr;
}

void ScreenPlatformSDL::SetSwapInterval(bool verticalSync)
{
    SetGraphicsContextSwapInterval(m_NewContext, verticalSync);
}

bool ScreenPlatformSDL::SwitchToFullscreen(int width, int height, int refreshRate, std::string& error)
{
    SDL_Window* window = GetGraphicsContextWindow(m_NewContext);
    SDL_DisplayMode mode = {};
    mode.w = width;
    mode.h = height;
    mode.refresh_rate = refreshRate;
    if (SDL_SetWindowDisplayMode(window, &mode) != 0 ||
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) != 0)
    {
        error = SDL_GetError();
        return false;
    }
    ShowWindow(window);
    return true;
}

bool ScreenPlatformSDL::SwitchToWindow(int width, int height, std::string& error)
{
    SDL_Window* window = GetGraphicsContextWindow(m_NewContext);
    if (SDL_SetWindowFullscreen(window, 0) != 0)
    {
        error = SDL_GetError();
        return false;
    }
    SDL_SetWindowSize(window, width, height);
    SDL_SetWindowTitle(window, kApplicationName);
    PlaceWindow(window, GetScreenManager().GetDisplayID(), width, height);
    ShowWindow(window);
    return true;
}

int ScreenPlatformSDL::ActivateContext()
{
    SetMainGraphicsContext(m_NewContext);
    ActivateMainGraphicsContext();
    m_NewContext = nullptr;
    GLint samples = 0;
    if (gGraphicsCaps.hasMultiSample && gGL->GetIntegerv != nullptr)
        gGL->GetIntegerv(GL_SAMPLES, &samples);
    return samples;
}

void ScreenPlatformSDL::DestroyContext()
{
    DestroyGraphicsContext(m_NewContext);
}

void ScreenPlatformSDL::ReleaseWindow()
{
    // The window is the main context's own: it goes with it, and the
    // master becomes the main context again.
    DestroyMainGraphicsContext();
}

void ScreenPlatformSDL::SetCursorVisible(bool visible)
{
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void ScreenPlatformSDL::UpdateCursorLockCenter()
{
    ScreenManager& screen = GetScreenManager();
    SDL_Window* window = GetPlayerWindow();
    SDL_Rect area;
    if (window != nullptr)
    {
        SDL_GetWindowPosition(window, &area.x, &area.y);
        SDL_GetWindowSize(window, &area.w, &area.h);
    }
    else if (SDL_GetDisplayBounds(screen.GetDisplayID(), &area) != 0)
        return;
    screen.SetLockPosition(int(float(area.x + area.w * 0.5)), int(float(area.y + area.h * 0.5)));
}

void ScreenPlatformSDL::SetCursorLocked(bool locked, int x, int y)
{
    if (locked)
        SDL_WarpMouseGlobal(x, y);
    // Relative mode hides the cursor and keeps it from following the mouse.
    SDL_SetRelativeMouseMode(locked ? SDL_TRUE : SDL_FALSE);
}
