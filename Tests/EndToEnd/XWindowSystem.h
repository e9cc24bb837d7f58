// A window system of a test's own: an X server without a screen on a
// display nobody else uses, and a small client that does to the player's
// window what a window manager and a user do: give it the keyboard focus,
// take the focus to a window of another program, press a key or the mouse
// button on it and send it the close message of the window's close button.
#pragma once

#include <string>

struct _XDisplay;

namespace EndToEnd
{
class XServer
{
public:
    // Empty Display() when the server cannot start.
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // ":N", for DISPLAY.
    const std::string& Display() const { return m_Display; }

private:
    int m_Process = 0;
    std::string m_Display;
};

class XClient
{
public:
    explicit XClient(const std::string& display);
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    bool IsConnected() const { return m_Connection != nullptr; }
    // The shown window of that title; 0 when there is none.
    unsigned long FindShownWindow(const char* title) const;
    void Focus(unsigned long window) const;
    // To a window of this client's, as when the user turns to another program.
    void FocusAway();
    // A space bar press and release.
    void PressSpace(unsigned long window) const;
    // The left mouse button pressed or released at a point of the window.
    void PressButton(unsigned long window, int x, int y) const;
    void ReleaseButton(unsigned long window, int x, int y) const;
    // The window manager's message for the close button (WM_DELETE_WINDOW).
    void Close(unsigned long window) const;

private:
    void SendButton(unsigned long window, int x, int y, bool press) const;

    _XDisplay* m_Connection = nullptr;
    unsigned long m_OwnWindow = 0;
};
} // namespace EndToEnd
