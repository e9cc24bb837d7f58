/*
 * Chooses a display mode or window size, has the platform build a context for it, and tracks the
 * resulting size and cursor state. SetResolution closes the old window, makes a context and tries
 * modes through SwitchContext until one works; OnSwitched then publishes the size to rendering,
 * statistics and preferences. Requests are only stored, and ApplyRequests carries them out later,
 * so a switch does not happen in the middle of the caller's work. The cursor calls keep what was
 * asked for apart from what the platform was last told, and pass on changes only.
 */
#include "Runtime/Misc/Player/ScreenManager.h"

#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/Misc/Player/PlayerManagerStubs.h"
#include "Runtime/Misc/Player/QualitySettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PlayerLog.h"
#include "Runtime/Utilities/PlayerPrefs.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cstdlib>

namespace
{
constexpr int kBatchScreenWidth = 640;
constexpr int kBatchScreenHeight = 480;
// Larger than any display; a window of a size outside this is refused
// before the window system is asked for it.
constexpr int kMaximumViewSize = 16384;

bool IsAllowedBySettings(const PlayerSettings* settings, int width, int height)
{
    return settings == nullptr || settings->IsAspectRatioAllowed(width, height);
}

// One entry per size: with a preferred rate the size takes it when some mode
// offers it, else the first rate seen; without one the highest rate.
void AddResolution(std::vector<ScreenResolution>& list, const ScreenResolution& mode, int preferred)
{
    for (ScreenResolution& entry : list)
    {
        if (entry.width != mode.width || entry.height != mode.height)
            continue;
        // With 60 preferred, rates of 75, 60 and 85 for one size end at 60; with 0 they end at 85.
        if (preferred != 0)
        {
            if (mode.refreshRate == preferred)
                entry.refreshRate = preferred;
        }
        else
            entry.refreshRate = std::max(entry.refreshRate, mode.refreshRate);
        return;
    }
    list.push_back(mode);
}

const QualitySetting* GetCurrentQuality()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr ? &quality->GetCurrent() : nullptr;
}
} // namespace

std::vector<ScreenResolution> ScreenManager::GetResolutions(int preferredRefreshRate)
{
    // Without a window system (batch mode) there is nothing to offer.
    if (m_Platform == nullptr)
        return {};
    const std::vector<ScreenPlatform::DisplayMode> modes = m_Platform->GetDisplayModes(m_Display);
    if (modes.empty())
    {
        ConsolePrintf("Display is invalid\n");
        std::exit(1);
    }
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    std::vector<Resolution> list;
    for (const ScreenPlatform::DisplayMode& mode : modes)
    {
        if (!mode.safeForHardware || mode.bitsPerPixel != 32 ||
            !IsAllowedBySettings(settings, mode.width, mode.height))
            continue;
        AddResolution(list, {mode.width, mode.height, mode.refreshRate}, preferredRefreshRate);
    }
    const Resolution current = GetCurrentResolution();
    // The current mode joins even if the filter above left it out, unless its aspect ratio is
    // refused; an empty list takes it regardless, so the result always has an entry from here on.
    // Passing its own rate as the preferred one makes an existing entry of that size take the
    // current rate, while an unknown rate of 0 leaves the entry's rate as it is.
    if (list.empty() || IsAllowedBySettings(settings, current.width, current.height))
        AddResolution(list, current, current.refreshRate);
    std::sort(list.begin(), list.end(),
              [](const Resolution& a, const Resolution& b)
              { return a.width != b.width ? a.width < b.width : a.height < b.height; });
    return list;
}

int ScreenManager::FindClosestResolution(const std::vector<Resolution>& list, int width, int height)
{
    int closest = -1;
    long bestDistance = 0;
    for (size_t i = 0; i < list.size(); ++i)
    {
        // The distance adds the differences of both sides: for 1000 x 700, a mode of 1024 x 768
        // scores 24 + 68 = 92 and 800 x 600 scores 200 + 100 = 300.
        const long distance =
            std::labs(long(list[i].width) - width) + std::labs(long(list[i].height) - height);
        if (closest == -1 || distance < bestDistance)
        {
            closest = int(i);
            bestDistance = distance;
        }
    }
    return closest;
}

ScreenResolution ScreenManager::GetCurrentResolution()
{
    return m_Platform != nullptr ? m_Platform->GetCurrentMode(m_Display) : Resolution();
}

bool ScreenManager::IsWindowSizeAllowed(int width, int height)
{
    return width > 0 && height > 0 && width <= kMaximumViewSize && height <= kMaximumViewSize;
}

bool ScreenManager::SetResolution(int width, int height, bool fullscreen, int preferredRefreshRate)
{
    // Checked before ReleaseWindow, so a refused window size leaves the present window open.
    if (!fullscreen && !IsWindowSizeAllowed(width, height))
    {
        ErrorString(FormatString("Cannot switch to a window of %d x %d", width, height));
        return false;
    }
    if (m_Platform == nullptr)
        return false;
    ReleaseWindow();
    std::vector<Resolution> modes = GetResolutions(preferredRefreshRate);
    // The context's hidden window starts at the closest mode's size when the
    // size asked for could be no window's.
    Resolution contextSize = {width, height, 0};
    // Only a full-screen request gets here with such a size. The index is valid because
    // GetResolutions puts the current mode into a list that would be empty.
    if (!IsWindowSizeAllowed(width, height))
        contextSize = modes[size_t(FindClosestResolution(modes, width, height))];
    const QualitySetting* quality = GetCurrentQuality();
    if (!m_Platform->CreateContext(m_Display, contextSize.width, contextSize.height, fullscreen,
                                   quality != nullptr ? quality->antiAliasing : 0))
        return false;
    m_Platform->SetSwapInterval(quality != nullptr && quality->syncToVBL);
    // Each failed full-screen mode is erased, so the loop ends at the latest with the window try
    // after the list runs out. If 1920 x 1080 fails and 800 x 600 and 1024 x 768 remain, 1024 x
    // 768 is next, at distance 1208 against 1600.
    for (;;)
    {
        // A window keeps the size asked for and makes no use of this index.
        int i = FindClosestResolution(modes, width, height);
        int refreshRate = 0;
        bool tryFullscreen = false;
        if (fullscreen)
        {
            tryFullscreen = true;
            // Every mode failed: one last try in a window of the closest size.
            if (i == -1)
            {
                // By now width and height hold the last mode that failed, so the window's size is
                // searched from that one and not from the original request.
                modes = GetResolutions(0);
                i = FindClosestResolution(modes, width, height);
                tryFullscreen = fullscreen = false;
            }
            width = modes[i].width;
            height = modes[i].height;
            refreshRate = modes[i].refreshRate;
        }
        if (SwitchContext(width, height, refreshRate, tryFullscreen))
        {
            // ActivateContext is an argument, so it runs first and the new context is already
            // current inside OnSwitched.
            OnSwitched(width, height, tryFullscreen, m_Platform->ActivateContext());
            return true;
        }
        if (!tryFullscreen)
        {
            ConsolePrintf("Switching to %d x%d failed!\n", width, height);
            m_Platform->DestroyContext();
            return false;
        }
        ConsolePrintf("Switching to %d x%d failed! Trying second best guess.\n", width, height);
        modes.erase(modes.begin() + i);
    }
}

bool ScreenManager::SwitchContext(int width, int height, int refreshRate, bool fullscreen)
{
    std::string error;
    bool switched;
    if (fullscreen)
    {
        ConsolePrintf("Switching to %dx%d fullscreen\n", width, height);
        switched = m_Platform->SwitchToFullscreen(width, height, refreshRate, error);
    }
    else
        switched = m_Platform->SwitchToWindow(width, height, error);
    if (!switched)
        ConsolePrintf("%s\n", error.c_str());
    return switched;
}

void ScreenManager::OnSwitched(int width, int height, bool fullscreen, int samples)
{
    m_IsFullscreen = fullscreen;
    m_Width = width;
    m_Height = height;
    if (RenderManager* render = GetRenderManagerPtr())
        render->SetWindowRect(Rectf(0.0f, 0.0f, float(width), float(height)));
    if (GfxDevice* device = GetGfxDevicePtr())
        device->GetFrameStats().SetScreenParams(width, height, 4, 4, 4, samples);
    // The cursor rule depends on the mode set above, so it is worked out again: a hidden cursor
    // outside the view is shown when fullscreen gives way to a window.
    SetShowCursor(m_CursorVisible);
    PlayerPrefs::SetInt("Screenmanager Resolution Width", width);
    PlayerPrefs::SetInt("Screenmanager Resolution Height", height);
    PlayerPrefs::SetInt("Screenmanager Is Fullscreen mode", fullscreen ? 1 : 0);
    // Runs last, so the callback sees the new size and mode.
    if (m_AfterSwitchCallback != nullptr)
        m_AfterSwitchCallback();
}

void ScreenManager::RequestResolution(int width, int height, bool fullscreen, int preferredRefreshRate)
{
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    m_RequestedFullscreen = fullscreen;
    m_RequestedRefreshRate = preferredRefreshRate;
}

void ScreenManager::RequestFullscreen(bool fullscreen)
{
    m_RequestedFullscreenToggle = fullscreen ? 1 : 0;
}

void ScreenManager::ApplyRequests()
{
    if (m_RequestedWidth != -1 && m_RequestedHeight != -1)
    {
        SetResolution(m_RequestedWidth, m_RequestedHeight, m_RequestedFullscreen, m_RequestedRefreshRate);
        m_RequestedWidth = -1;
        m_RequestedHeight = -1;
    }
    // Comes after the size request and compares with the mode that one left behind, so a toggle
    // already satisfied causes no second switch.
    if (m_RequestedFullscreenToggle != -1)
    {
        const bool fullscreen = m_RequestedFullscreenToggle == 1;
        m_RequestedFullscreenToggle = -1;
        if (fullscreen != m_IsFullscreen)
            SetResolution(m_Width, m_Height, fullscreen, 0);
    }
}

void ScreenManager::SetFullscreen(bool fullscreen)
{
    if (fullscreen != m_IsFullscreen)
        SetResolution(m_Width, m_Height, fullscreen, 0);
}

void ScreenManager::ReleaseWindow()
{
    if (m_Platform != nullptr)
        m_Platform->ReleaseWindow();
}

// Writes nothing to the preferences, so a batch run leaves the user's saved size and mode alone.
bool ScreenManager::SetupBatchModeScreen()
{
    m_IsFullscreen = false;
    m_Width = kBatchScreenWidth;
    m_Height = kBatchScreenHeight;
    if (RenderManager* render = GetRenderManagerPtr())
        render->SetWindowRect(Rectf(0.0f, 0.0f, float(kBatchScreenWidth), float(kBatchScreenHeight)));
    if (GfxDevice* device = GetGfxDevicePtr())
        device->GetFrameStats().SetScreenParams(kBatchScreenWidth, kBatchScreenHeight, 4, 4, 4, 0);
    if (m_AfterSwitchCallback != nullptr)
        m_AfterSwitchCallback();
    return true;
}

void ScreenManager::SetShowCursor(bool visible)
{
    m_CursorVisible = visible;
    // In a window the cursor stays visible while it is outside the view.
    const bool shown = visible || (!m_IsFullscreen && !m_MouseInsideView);
    // m_CursorShown is what the platform was last told, m_CursorVisible what was asked for.
    // SetMouseInsideView only stores its flag, so entering or leaving the view takes effect at the
    // next call here.
    if (shown == m_CursorShown)
        return;
    m_CursorShown = shown;
    if (m_Platform != nullptr)
        m_Platform->SetCursorVisible(shown);
}

void ScreenManager::SetLockCursor(bool locked)
{
    // While locking is not allowed, a request to lock becomes a request to unlock. The lock point
    // is handed over only when the state changes, so a point set while locked waits for the next
    // lock.
    locked = locked && m_CursorLockAllowed;
    if (locked == m_CursorLocked)
        return;
    m_CursorLocked = locked;
    if (m_Platform != nullptr)
        m_Platform->SetCursorLocked(locked, m_LockPositionX, m_LockPositionY);
}

void ScreenManager::ReleaseCursor()
{
    // Cleared before SetShowCursor, so that in a window even a hidden cursor appears; in
    // fullscreen it stays hidden.
    m_MouseInsideView = false;
    SetShowCursor(m_CursorVisible);
    m_CursorLockAllowed = false;
    SetLockCursor(false);
}

void ScreenManager::SetLockPosition(int x, int y)
{
    m_LockPositionX = x;
    m_LockPositionY = y;
}

ScreenManager& GetScreenManager()
{
    static ScreenManager s_ScreenManager;
    return s_ScreenManager;
}
