#pragma once
// The player's view of the screen: the display it uses, fullscreen or a
// window, the view size, and the cursor's visibility and lock. Switching
// recreates the GL context, falls back to other modes when a mode cannot be
// set and records the last good choice in the preferences. The window
// system sits behind ScreenPlatform, so that the choice rules do not depend
// on it. Main thread only.

#include <string>
#include <vector>

struct ScreenResolution
{
    int width = 0;
    int height = 0;
    int refreshRate = 0;

    friend bool operator==(const ScreenResolution&, const ScreenResolution&) = default;
};

// What the screen manager needs of the window system. A switch first makes
// a context, then puts it fullscreen or into a window; the context becomes
// the main one only when that worked.
class ScreenPlatform
{
public:
    struct DisplayMode
    {
        int width = 0;
        int height = 0;
        int refreshRate = 0;
        int bitsPerPixel = 0;
        bool safeForHardware = false;
    };

    virtual ~ScreenPlatform() = default;
    // In the platform's order; empty for a display that does not exist.
    virtual std::vector<DisplayMode> GetDisplayModes(int display) = 0;
    // Zeros for what the platform does not know.
    virtual ScreenResolution GetCurrentMode(int display) = 0;
    // Colour 32, depth 24 and stencil 8 bits, with the samples asked for.
    virtual bool CreateContext(int display, int width, int height, bool fullscreen, int samples) = 0;
    virtual void SetSwapInterval(bool verticalSync) = 0;
    // Each gives the platform's reason on failure.
    virtual bool SwitchToFullscreen(int width, int height, int refreshRate, std::string& error) = 0;
    virtual bool SwitchToWindow(int width, int height, std::string& error) = 0;
    // Makes the new context the main one and current; answers its samples.
    virtual int ActivateContext() = 0;
    // Drops the context made by CreateContext when no switch worked.
    virtual void DestroyContext() = 0;
    // Closes the player window and detaches the main context from it.
    virtual void ReleaseWindow() = 0;
    virtual void SetCursorVisible(bool visible) = 0;
    // Locking first moves the cursor to the point.
    virtual void SetCursorLocked(bool locked, int x, int y) = 0;
};

class ScreenManager
{
public:
    using Resolution = ScreenResolution;

    // Null leaves the screen manager without a window system: switches fail
    // and the cursor calls go nowhere.
    void SetPlatform(ScreenPlatform* platform) { m_Platform = platform; }
    void SetAfterSwitchCallback(void (*callback)()) { m_AfterSwitchCallback = callback; }

    int GetDisplayID() const { return m_Display; }
    void SetDisplayID(int display) { m_Display = display; }

    // Every usable size of the display once, sorted by width then height.
    // A display without modes ends the process.
    std::vector<Resolution> GetResolutions(int preferredRefreshRate);
    // -1 for an empty list; the earliest entry wins on equal distance.
    static int FindClosestResolution(const std::vector<Resolution>& list, int width, int height);
    Resolution GetCurrentResolution();

    // A window of a size outside 1 to 16384 on either side is refused before
    // the window system is asked; a full-screen switch takes the closest
    // mode whatever the size asked for.
    bool SetResolution(int width, int height, bool fullscreen, int preferredRefreshRate);
    static bool IsWindowSizeAllowed(int width, int height);
    // Kept until the end of the frame; a later request replaces it.
    void RequestResolution(int width, int height, bool fullscreen, int preferredRefreshRate);
    void RequestFullscreen(bool fullscreen);
    void ApplyRequests();
    // Switches at once at the current size.
    void SetFullscreen(bool fullscreen);
    void ReleaseWindow();
    // The screen without a window of batch mode.
    bool SetupBatchModeScreen();

    void SetShowCursor(bool visible);
    void SetLockCursor(bool locked);
    // When the player pauses or quits: the cursor is shown as asked, as if
    // outside the view, and unlocked until locking is allowed again.
    void ReleaseCursor();
    void SetMouseInsideView(bool inside) { m_MouseInsideView = inside; }
    void SetCursorLockAllowed(bool allowed) { m_CursorLockAllowed = allowed; }
    void SetLockPosition(int x, int y);
    void SetHasFocus(bool focus) { m_HasFocus = focus; }

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    bool IsFullscreen() const { return m_IsFullscreen; }
    bool GetCursorVisible() const { return m_CursorVisible; }
    bool GetCursorLocked() const { return m_CursorLocked; }
    bool GetHasFocus() const { return m_HasFocus; }
    int GetLockPositionX() const { return m_LockPositionX; }
    int GetLockPositionY() const { return m_LockPositionY; }
    int GetViewOffsetX() const { return m_ViewOffsetX; }
    int GetViewOffsetY() const { return m_ViewOffsetY; }

private:
    bool SwitchContext(int width, int height, int refreshRate, bool fullscreen);
    void OnSwitched(int width, int height, bool fullscreen, int samples);

    ScreenPlatform* m_Platform = nullptr;
    void (*m_AfterSwitchCallback)() = nullptr;
    int m_RequestedWidth = -1;
    int m_RequestedHeight = -1;
    bool m_RequestedFullscreen = false;
    int m_RequestedRefreshRate = -1;
    int m_RequestedFullscreenToggle = -1;
    bool m_CursorVisible = true;
    bool m_MouseInsideView = false;
    bool m_CursorShown = true;
    bool m_CursorLocked = false;
    bool m_CursorLockAllowed = false;
    bool m_HasFocus = true;
    bool m_IsFullscreen = false;
    int m_ViewOffsetX = 0;
    int m_ViewOffsetY = 0;
    int m_Width = 0;
    int m_Height = 0;
    int m_Display = 0;
    int m_LockPositionX = 0;
    int m_LockPositionY = 0;
};

// The one screen manager, made on first use and never destroyed.
ScreenManager& GetScreenManager();
