// The windowed player on an X server of the test's own, where a window
// system's messages reach it as on a desktop: the close of its window, the
// keyboard focus taken to another program, and its own window swapped by a
// resolution switch. Checked by what the game's script logs, and by the
// processor time the player takes while it stands paused.
#include "Tests/EndToEnd/GameRun.h"
#include "Tests/EndToEnd/XWindowSystem.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

namespace
{
using namespace EndToEnd;

constexpr const char* kWindowTitle = "Mivra Player";
constexpr const char* kStarted = "window game: started as process ";

// The processor time of the player's main thread, which runs the shell's
// loop, user and system. (The audio mixer's thread goes on mixing silence
// while the game is paused, as a sound device needs.)
double MainThreadProcessorSeconds(int process)
{
    const std::string main = std::to_string(process);
    std::ifstream file("/proc/" + main + "/task/" + main + "/stat");
    std::string text;
    std::getline(file, text);
    // After the command's closing parenthesis come the state (field 3) and
    // the further fields; utime and stime are fields 14 and 15.
    std::istringstream fields(text.substr(text.rfind(')') + 1));
    std::string skipped;
    for (int field = 3; field < 14; ++field)
        fields >> skipped;
    long user = 0, system = 0;
    fields >> user >> system;
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

// The game in a window of the server, its log in a file that the test
// reads as the game goes.
class WindowedRun
{
public:
    WindowedRun(GameFolder& folder, const XServer& server, std::vector<std::string> arguments = {})
        : m_Log(folder.Root() / "player.log")
    {
        folder.SetEnvironment("DISPLAY=" + server.Display());
        folder.SetEnvironment("SDL_VIDEODRIVER=x11");
        PinRendering(folder);
        arguments.insert(arguments.begin(), {"-logfile", m_Log.string()});
        m_Run = std::async(std::launch::async, [&folder, arguments] { return folder.Run(arguments); });
    }
    ~WindowedRun() { Finish(); }

    bool Await(const std::string& line) { return AwaitLogLine(m_Log, line, m_Run); }
    std::string Log() const { return ReadFile(m_Log); }
    int Process() const
    {
        const std::string log = Log();
        const std::size_t at = log.find(kStarted);
        return at == std::string::npos ? 0 : std::atoi(log.c_str() + at + std::strlen(kStarted));
    }
    // A player that does not end on its own in a minute is ended: what it
    // was asked to do did not end it.
    ChildProcessResult Finish()
    {
        if (!m_Run.valid())
            return m_Result;
        if (m_Run.wait_for(std::chrono::minutes(1)) != std::future_status::ready && Process() > 0)
            kill(Process(), SIGKILL);
        m_Result = m_Run.get();
        return m_Result;
    }

private:
    fs::path m_Log;
    std::future<ChildProcessResult> m_Run;
    ChildProcessResult m_Result;
};

class WindowSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(server.Display().empty()) << "no X server (Xvfb) to run on";
        ASSERT_TRUE(client.IsConnected()) << server.Display();
    }

    XServer server;
    XClient client{server.Display()};
    GameFolder folder{"WindowSystemGame"};
};

TEST_F(WindowSystemTest, ClosingThePlayersWindowEndsTheGameThroughItsQuitPath)
{
    WindowedRun run(folder, server);
    ASSERT_TRUE(run.Await(kStarted)) << run.Log();
    const unsigned long window = client.FindShownWindow(kWindowTitle);
    ASSERT_NE(window, 0u) << run.Log();
    client.Close(window);
    const ChildProcessResult result = run.Finish();
    EXPECT_EQ(result.exitCode, 0) << result.output << run.Log();
    EXPECT_NE(run.Log().find("OnApplicationQuit"), std::string::npos) << run.Log();
}

// The switch replaces the focused window by a new one: the game hears of no
// focus change and keeps its cursor lock.
TEST_F(WindowSystemTest, AResolutionSwitchKeepsTheFocusAndTheCursorLock)
{
    WindowedRun run(folder, server, {"-switchOnSpace"});
    ASSERT_TRUE(run.Await(kStarted)) << run.Log();
    ASSERT_NE(run.Log().find(", cursor locked True"), std::string::npos) << run.Log();
    const unsigned long window = client.FindShownWindow(kWindowTitle);
    ASSERT_NE(window, 0u) << run.Log();
    // As a window manager gives a new window the focus.
    client.Focus(window);
    client.PressSpace(window);
    ASSERT_TRUE(run.Await("window game: switched to ")) << run.Log();
    const unsigned long switched = client.FindShownWindow(kWindowTitle);
    ASSERT_NE(switched, 0u) << run.Log();
    client.Close(switched);
    EXPECT_EQ(run.Finish().exitCode, 0) << run.Log();

    const std::vector<std::string> lines =
        LinesStartingWith(run.Log(), {"OnApplicationFocus", "OnApplicationPause", "window game: switched"});
    EXPECT_EQ(lines, (std::vector<std::string>{"OnApplicationPause False", "OnApplicationFocus True",
                                               "window game: switched to 800 x 600, cursor locked True"}))
        << run.Log();
}

// The configuration dialog's Play button acts on its release, which the
// dialog's own window takes, so the game's window hears the first press of
// the mouse button. (Were the dialog gone on the press, the release would
// reach no window and the button would count as held.)
TEST_F(WindowSystemTest, TheFirstClickAfterTheConfigurationDialogReachesTheGame)
{
    const ChildProcessResult asked = folder.Run({"-batchmode", "-showTheDialogNextRun"});
    ASSERT_EQ(asked.exitCode, 0) << asked.output;
    // The test clicks as soon as the game's window shows, when the window
    // system's focus may be a moment old: such a click counts.
    folder.SetEnvironment("SDL_MOUSE_FOCUS_CLICKTHROUGH=1");
    WindowedRun run(folder, server);
    constexpr const char* kDialogTitle = "Window Game Configuration";
    unsigned long dialog = 0;
    for (int attempt = 0; attempt < 6000 && dialog == 0 && run.Process() == 0; ++attempt)
    {
        dialog = client.FindShownWindow(kDialogTitle);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_NE(dialog, 0u) << run.Log();
    constexpr int kPlayX = 340, kPlayY = 310;
    client.PressButton(dialog, kPlayX, kPlayY);
    // A user's release comes a moment after the press: time enough for a
    // dialog that acted on the press to be gone.
    for (int attempt = 0; attempt < 20 && client.FindShownWindow(kDialogTitle) != 0; ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (client.FindShownWindow(kDialogTitle) != 0)
        client.ReleaseButton(dialog, kPlayX, kPlayY);

    ASSERT_TRUE(run.Await(kStarted)) << run.Log();
    const unsigned long window = client.FindShownWindow(kWindowTitle);
    ASSERT_NE(window, 0u) << run.Log();
    client.Focus(window);
    client.PressButton(window, 20, 20);
    client.ReleaseButton(window, 20, 20);
    // The game hears the window system's events in order: the key after
    // the click tells that the click had its turn.
    client.PressSpace(window);
    ASSERT_TRUE(run.Await("window game: space pressed")) << run.Log();
    EXPECT_NE(run.Log().find("window game: mouse button pressed"), std::string::npos) << run.Log();
    client.Close(window);
    EXPECT_EQ(run.Finish().exitCode, 0) << run.Log();
}

// Paused without the focus the player waits for the window system without
// a timer: in one of three spans of a second its main thread takes under
// 5 % of a core, however loaded the machine. Its window's close still ends
// it.
TEST_F(WindowSystemTest, APlayerPausedByFocusLossTakesNoProcessorTime)
{
    WindowedRun run(folder, server);
    ASSERT_TRUE(run.Await(kStarted)) << run.Log();
    const int process = run.Process();
    ASSERT_GT(process, 0) << run.Log();
    const unsigned long window = client.FindShownWindow(kWindowTitle);
    ASSERT_NE(window, 0u) << run.Log();
    client.Focus(window);
    client.FocusAway();
    ASSERT_TRUE(run.Await("OnApplicationFocus False")) << run.Log();
    ASSERT_TRUE(run.Await("window game: played a frame after pausing")) << run.Log();

    // The spans measured, not waits for something to happen. The last frame
    // may still end in the first; a timer left running fills every one.
    double leastShare = 1.0;
    for (int span = 0; span < 3; ++span)
    {
        const double processorBefore = MainThreadProcessorSeconds(process);
        const auto wallBefore = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double processor = MainThreadProcessorSeconds(process) - processorBefore;
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        leastShare = std::min(leastShare, processor / wall);
    }
    EXPECT_LT(leastShare, 0.05);

    client.Close(window);
    EXPECT_EQ(run.Finish().exitCode, 0) << run.Log();
    EXPECT_NE(run.Log().find("OnApplicationPause True"), std::string::npos) << run.Log();
    EXPECT_NE(run.Log().find("OnApplicationQuit"), std::string::npos) << run.Log();
}
} // namespace
