#pragma once
// The windowed player's application shell: starts the player once, drives
// its frames from a repeating timer, pauses and resumes it as the
// application loses and gains focus, and answers the window system's quit
// request and the close of the player's window through the player's quit
// path. Main thread.

#include "PlatformDependent/Linux/FrameTimer.h"

union SDL_Event;
struct SDL_WindowEvent;

// What the shell drives of the player.
class PlayerShellHost
{
public:
    virtual ~PlayerShellHost() = default;
    // Ends the process on failure.
    virtual void Startup() = 0;
    virtual int GetPause() = 0;
    virtual void SetPause(int state) = 0;
    virtual int GetTargetFrameRate() = 0;
    virtual bool GetRunInBackground() = 0;
    // Every event of the window system, before the shell looks at it.
    virtual void ProcessInputEvent(const SDL_Event& event) = 0;
    // The platform input of a tick, before its frame.
    virtual void PollInput() = 0;
    // One windowed, rendering frame.
    virtual void RunFrame() = 0;
    virtual bool IsQuitRequested() = 0;
    // Ends the process unless a script cancels; then false.
    virtual bool Quit() = 0;
    virtual void SendFocusMessage(bool focused) = 0;
    // Full screen to window or back, at once, at the current size.
    virtual void ToggleFullscreen() = 0;
    // The window the player shows its frames in now; a switch replaces it.
    virtual bool IsPlayerWindow(unsigned windowID) = 0;
};

class PlayerShell
{
public:
    using Clock = FrameTimer::Clock;
    using ClockFunction = Clock::time_point (*)();

    // The clock that the run loop reads.
    explicit PlayerShell(PlayerShellHost& host, ClockFunction clock = &Clock::now)
        : m_Host(host), m_Clock(clock)
    {
    }

    void DidFinishLaunching(Clock::time_point now);
    // Application focus; the pause, when it comes, waits for the next tick.
    void DidBecomeActive(Clock::time_point now);
    void DidResignActive();
    // False when the quit was refused.
    bool ShouldTerminate();
    // Alt+Enter: Linux has no menu bar to hold the full-screen item.
    void ToggleFullscreen();
    void HandleEvent(const SDL_Event& event, Clock::time_point now);
    // Plays a frame when the timer is due; true when it was.
    bool Tick(Clock::time_point now);
    [[noreturn]] void Run();
    // Plays the frame that is due, or waits for events until it is.
    void RunOnce();

    bool IsActive() const { return m_Active; }
    const FrameTimer& GetTimer() const { return m_Timer; }

private:
    void UpdateTimer(Clock::time_point now);
    void UpdatePlayer(Clock::time_point now);
    void HandleWindowEvent(const SDL_WindowEvent& event, Clock::time_point now);

    PlayerShellHost& m_Host;
    ClockFunction m_Clock;
    bool m_DidStart = false;
    // The player's window is made key and front at start-up.
    bool m_Active = true;
    FrameTimer m_Timer;
    int m_TargetFrameRate = 0;
};
