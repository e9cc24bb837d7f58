#include "PlatformDependent/Linux/PlayerShell.h"

#include "Runtime/Misc/Player/PlayerLoop.h"
#include "Runtime/Misc/Player/ScreenManager.h"

#include <SDL.h>

#include <cstdlib>

namespace
{
// A rate of 0 would never fire: it plays unpaced like a negative one.
constexpr int kUnpacedRate = 1000;
} // namespace

void PlayerShell::DidFinishLaunching(Clock::time_point now)
{
    m_Host.Startup();
    m_DidStart = true;
    UpdateTimer(now);
}

void PlayerShell::UpdateTimer(Clock::time_point now)
{
    if (!m_DidStart)
        return;
    if (m_Active && m_Host.GetPause() != kPlayerRunning)
        m_Host.SetPause(kPlayerRunning);
    m_Timer.Cancel();
    m_TargetFrameRate = m_Host.GetTargetFrameRate();
    if (m_Host.GetPause() != kPlayerPaused)
        m_Timer.Schedule(m_TargetFrameRate > 0 ? m_TargetFrameRate : kUnpacedRate, now);
}

void PlayerShell::UpdatePlayer(Clock::time_point now)
{
    if (m_Host.GetPause() == kPlayerPaused)
        return;
    // The frame of this tick is still played after pausing.
    if (!m_Active && !m_Host.GetRunInBackground() && m_Host.GetPause() == kPlayerRunning)
        m_Host.SetPause(kPlayerPaused);
    if (m_Host.GetTargetFrameRate() != m_TargetFrameRate)
        UpdateTimer(now);
    m_Host.PollInput();
    m_Host.RunFrame();
    if (m_Host.IsQuitRequested())
        m_Host.Quit();
    // Paused without focus, the player waits for activation without a timer.
    if (!m_Active && m_Host.GetPause() == kPlayerPaused)
        m_Timer.Cancel();
}

bool PlayerShell::Tick(Clock::time_point now)
{
    if (!m_Timer.TakeDue(now))
        return false;
    UpdatePlayer(now);
    return true;
}

void PlayerShell::DidBecomeActive(Clock::time_point now)
{
    m_Active = true;
    UpdateTimer(now);
    m_Host.SendFocusMessage(true);
    ScreenManager& screen = GetScreenManager();
    screen.SetHasFocus(true);
    screen.SetCursorLockAllowed(true);
}

void PlayerShell::DidResignActive()
{
    m_Active = false;
    m_Host.SendFocusMessage(false);
    ScreenManager& screen = GetScreenManager();
    screen.SetHasFocus(false);
    screen.SetCursorLockAllowed(false);
    screen.SetLockCursor(false);
}

bool PlayerShell::ShouldTerminate()
{
    if (!m_DidStart)
        std::exit(0);
    return m_Host.Quit();
}

void PlayerShell::ToggleFullscreen()
{
    if (m_DidStart)
        m_Host.ToggleFullscreen();
}

void PlayerShell::HandleWindowEvent(const SDL_WindowEvent& event, Clock::time_point now)
{
    if (event.event == SDL_WINDOWEVENT_CLOSE && m_Host.IsPlayerWindow(event.windowID))
        ShouldTerminate();
    else if (event.event == SDL_WINDOWEVENT_FOCUS_GAINED && !m_Active)
        DidBecomeActive(now);
    // A switch destroys the focused window before its successor takes the
    // focus: only the loss of the current window's focus leaves the
    // application.
    else if (event.event == SDL_WINDOWEVENT_FOCUS_LOST && m_Active && m_Host.IsPlayerWindow(event.windowID))
        DidResignActive();
}

void PlayerShell::HandleEvent(const SDL_Event& event, Clock::time_point now)
{
    m_Host.ProcessInputEvent(event);
    if (event.type == SDL_QUIT)
        ShouldTerminate();
    else if (event.type == SDL_KEYDOWN && event.key.repeat == 0 && event.key.keysym.sym == SDLK_RETURN &&
             (event.key.keysym.mod & KMOD_ALT) != 0)
        ToggleFullscreen();
    else if (event.type == SDL_WINDOWEVENT)
        HandleWindowEvent(event.window, now);
}

void PlayerShell::Run()
{
    for (;;)
        RunOnce();
}

void PlayerShell::RunOnce()
{
    SDL_Event event;
    bool received = false;
    // After a frame the queue is read without waiting: frames that run late
    // back to back must not hold a quit or a key back for frames.
    if (Tick(m_Clock()))
        received = SDL_PollEvent(&event) != 0;
    else if (!m_Timer.IsScheduled())
        received = SDL_WaitEvent(&event) != 0;
    else
    {
        // Whole milliseconds rounded down: the last part of the wait
        // spins, so the tick is not late.
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(m_Timer.TimeUntilDue(m_Clock()));
        received = SDL_WaitEventTimeout(&event, int(wait.count())) != 0;
    }
    while (received)
    {
        HandleEvent(event, m_Clock());
        received = SDL_PollEvent(&event) != 0;
    }
}
