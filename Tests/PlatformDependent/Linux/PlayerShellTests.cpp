// The application shell against a recording player host, on a simulated
// clock: frame pacing, pausing on focus loss, resuming, and the quit path.
#include "PlatformDependent/Linux/PlayerShell.h"
#include "Runtime/Misc/Player/PlayerLoop.h"
#include "Runtime/Misc/Player/ScreenManager.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using Clock = PlayerShell::Clock;
using std::chrono::milliseconds;
constexpr unsigned kPlayerWindow = 7;

class RecordingHost : public PlayerShellHost
{
public:
    void Startup() override { calls.push_back("startup"); }
    int GetPause() override { return pause; }
    void SetPause(int state) override
    {
        pause = state;
        calls.push_back("pause " + std::to_string(state));
    }
    int GetTargetFrameRate() override { return rate; }
    bool GetRunInBackground() override { return runInBackground; }
    void ProcessInputEvent(const SDL_Event&) override {}
    void PollInput() override { calls.push_back("poll"); }
    void RunFrame() override
    {
        ++frames;
        calls.push_back("frame");
    }
    bool IsQuitRequested() override { return quitRequested; }
    bool Quit() override
    {
        calls.push_back("quit");
        quitRequested = false;
        return false;
    }
    void SendFocusMessage(bool focused) override { calls.push_back(focused ? "focus true" : "focus false"); }
    void ToggleFullscreen() override { calls.push_back("toggle fullscreen"); }
    bool IsPlayerWindow(unsigned windowID) override { return windowID == playerWindow; }

    std::vector<std::string> calls;
    unsigned playerWindow = kPlayerWindow;
    int pause = kPlayerRunning;
    int rate = 60;
    bool runInBackground = false;
    bool quitRequested = false;
    int frames = 0;
};

SDL_Event WindowEvent(Uint8 kind, Uint32 windowID = kPlayerWindow)
{
    SDL_Event event = {};
    event.type = SDL_WINDOWEVENT;
    event.window.event = kind;
    event.window.windowID = windowID;
    return event;
}

// What the shell's run loop reads as the time.
Clock::time_point g_RunLoopNow;

class PlayerShellTest : public ::testing::Test
{
protected:
    void SetUp() override { shell.DidFinishLaunching(now); }
    void TearDown() override
    {
        GetScreenManager().SetHasFocus(true);
        GetScreenManager().ReleaseCursor();
    }

    // Runs the shell's ticks over the time in steps of 100 microseconds.
    int Play(Clock::duration time)
    {
        const int before = host.frames;
        for (const Clock::time_point end = now + time; now < end; now += std::chrono::microseconds(100))
            shell.Tick(now);
        return host.frames - before;
    }

    RecordingHost host;
    PlayerShell shell{host, [] { return g_RunLoopNow; }};
    Clock::time_point now = Clock::time_point() + std::chrono::hours(1);
};

TEST_F(PlayerShellTest, TheTimerPacesAtTheTargetFrameRate)
{
    struct Case
    {
        int rate;
        int framesIn2s;
    };
    // -1 reaches the shell as 1000; 0 would never fire and plays unpaced too.
    for (const Case c : {Case{60, 120}, Case{30, 60}, Case{1000, 2000}, Case{0, 2000}})
    {
        host.rate = c.rate;
        Play(milliseconds(100));
        const int frames = Play(std::chrono::seconds(2));
        EXPECT_GE(frames, c.framesIn2s - 1) << c.rate;
        EXPECT_LE(frames, c.framesIn2s + 1) << c.rate;
    }
}

TEST_F(PlayerShellTest, ALateTickSkipsTheMissedFramesInsteadOfCatchingUp)
{
    Play(milliseconds(20));
    const int before = host.frames;
    now += std::chrono::seconds(1);
    shell.Tick(now);
    shell.Tick(now);
    EXPECT_EQ(host.frames, before + 1);
}

TEST_F(PlayerShellTest, LosingFocusPausesAfterOneMoreFrameAndRegainingItResumes)
{
    ASSERT_EQ(host.calls, std::vector<std::string>({"startup"}));
    ScreenManager& screen = GetScreenManager();
    screen.SetCursorLockAllowed(true);
    screen.SetLockCursor(true);
    shell.HandleEvent(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST), now);
    EXPECT_FALSE(shell.IsActive());
    EXPECT_FALSE(screen.GetHasFocus());
    // Unlocked, and no lock is taken without focus.
    EXPECT_FALSE(screen.GetCursorLocked());
    screen.SetLockCursor(true);
    EXPECT_FALSE(screen.GetCursorLocked());
    Play(milliseconds(200));
    EXPECT_EQ(host.calls, std::vector<std::string>({"startup", "focus false", "pause 2", "poll", "frame"}));

    host.calls.clear();
    shell.HandleEvent(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), now);
    EXPECT_TRUE(screen.GetHasFocus());
    screen.SetLockCursor(true);
    EXPECT_TRUE(screen.GetCursorLocked());
    EXPECT_EQ(host.calls, std::vector<std::string>({"pause 0", "focus true"}));
    EXPECT_GE(Play(milliseconds(100)), 5);
}

TEST_F(PlayerShellTest, RunInBackgroundKeepsPlayingWithoutFocus)
{
    host.runInBackground = true;
    shell.HandleEvent(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST), now);
    EXPECT_GE(Play(milliseconds(100)), 5);
    EXPECT_EQ(host.pause, kPlayerRunning);
}

TEST_F(PlayerShellTest, APausedPlayerWithoutFocusHasNoTimerUntilFocusReturns)
{
    shell.HandleEvent(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST), now);
    // The pausing tick sees a new rate and re-creates the timer: none while
    // paused without focus.
    host.rate = 30;
    EXPECT_EQ(Play(milliseconds(100)), 1);
    EXPECT_FALSE(shell.GetTimer().IsScheduled());
    shell.HandleEvent(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), now);
    EXPECT_TRUE(shell.GetTimer().IsScheduled());
    EXPECT_EQ(host.pause, kPlayerRunning);
    const int frames = Play(std::chrono::seconds(1));
    EXPECT_GE(frames, 29);
    EXPECT_LE(frames, 31);
}

// At the unpaced rate too, whose due ticks the run loop would otherwise
// wait for without end while the player stands still.
TEST_F(PlayerShellTest, PausingOnFocusLossStopsTheTimer)
{
    for (const int rate : {60, 1000})
    {
        host.rate = rate;
        shell.HandleEvent(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), now);
        Play(milliseconds(50));
        shell.HandleEvent(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST), now);
        EXPECT_EQ(Play(milliseconds(100)), 1) << rate;
        EXPECT_EQ(host.pause, kPlayerPaused) << rate;
        EXPECT_FALSE(shell.GetTimer().IsScheduled()) << rate;
    }
}

// A resolution switch destroys the focused window and shows its successor:
// the old window's focus loss is no loss of the application's focus.
TEST_F(PlayerShellTest, TheFocusLossOfAReplacedWindowKeepsTheApplicationActive)
{
    shell.HandleEvent(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST, kPlayerWindow - 1), now);
    shell.HandleEvent(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), now);
    EXPECT_TRUE(shell.IsActive());
    EXPECT_GE(Play(milliseconds(100)), 5);
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "focus false"), 0);
    EXPECT_EQ(host.pause, kPlayerRunning);
}

// Closing the player's window is the window system's quit request; a
// window of another (a dialog's) closes alone.
TEST_F(PlayerShellTest, ClosingThePlayersWindowGoesThroughThePlayersQuitPath)
{
    shell.HandleEvent(WindowEvent(SDL_WINDOWEVENT_CLOSE, kPlayerWindow + 1), now);
    EXPECT_EQ(host.calls, std::vector<std::string>({"startup"}));
    shell.HandleEvent(WindowEvent(SDL_WINDOWEVENT_CLOSE), now);
    EXPECT_EQ(host.calls.back(), "quit");
    // The host's quit was cancelled: the frames go on.
    EXPECT_GE(Play(milliseconds(100)), 5);
}

TEST_F(PlayerShellTest, QuitRequestsGoThroughThePlayersQuitPath)
{
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    shell.HandleEvent(quit, now);
    EXPECT_EQ(host.calls.back(), "quit");
    // The host's quit was cancelled: the frames go on.
    EXPECT_FALSE(shell.ShouldTerminate());
    host.calls.clear();
    host.quitRequested = true;
    Play(milliseconds(20));
    EXPECT_EQ(host.calls, std::vector<std::string>({"poll", "frame", "quit"}));
    EXPECT_GE(Play(milliseconds(100)), 5);
}
// Frames due back to back (a loaded machine) do not hold the queue back:
// a quit waiting in it is answered in the pass of the next frame.
TEST_F(PlayerShellTest, ALateFrameDoesNotHoldTheQueueBack)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1) << SDL_GetError();
    host.calls.clear();
    g_RunLoopNow = now + std::chrono::seconds(1);
    shell.RunOnce();
    EXPECT_EQ(host.calls, std::vector<std::string>({"poll", "frame", "quit"}));
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}
// Alt+Enter through SDL's queue toggles full screen; Enter alone, a held
// key's repeats and the chord before start-up do not.
TEST_F(PlayerShellTest, AltEnterTogglesFullScreenOnceStarted)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    struct Case
    {
        Uint16 mod;
        Uint8 repeat;
        bool toggles;
    };
    for (const Case c : {Case{KMOD_LALT, 0, true}, Case{KMOD_RALT, 0, true}, Case{KMOD_NONE, 0, false},
                         Case{KMOD_LALT, 1, false}})
    {
        SDL_Event key = {};
        key.type = SDL_KEYDOWN;
        key.key.state = SDL_PRESSED;
        key.key.repeat = c.repeat;
        key.key.keysym.sym = SDLK_RETURN;
        key.key.keysym.scancode = SDL_SCANCODE_RETURN;
        key.key.keysym.mod = c.mod;
        host.calls.clear();
        g_RunLoopNow = now + std::chrono::seconds(1);
        ASSERT_EQ(SDL_PushEvent(&key), 1) << SDL_GetError();
        // A due tick plays its frame first, then the queue is read.
        while (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT))
            shell.RunOnce();
        const bool toggled =
            std::find(host.calls.begin(), host.calls.end(), "toggle fullscreen") != host.calls.end();
        EXPECT_EQ(toggled, c.toggles) << c.mod << " " << int(c.repeat);
    }
    RecordingHost early;
    PlayerShell starting{early};
    starting.ToggleFullscreen();
    EXPECT_TRUE(early.calls.empty());
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}
} // namespace
