// The screen manager's mode list, switching with its fall-backs, end-of-frame
// requests and cursor rules, and the quality settings that drive it, over a
// fake window system.
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsContext.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyNames.h"
#include "Runtime/Misc/Player/Player.h"
#include "Runtime/Misc/Player/PlayerLoop.h"
#include "Runtime/Misc/Player/PlayerManagerStubs.h"
#include "Runtime/Misc/Player/QualitySettings.h"
#include "Runtime/Misc/Player/ResolutionDialog.h"
#include "Runtime/Misc/Player/ScreenManager.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Utilities/PlayerPrefs.h"
#include "Runtime/Utilities/UserDefaults.h"
#include "Tests/Runtime/Misc/Player/FakeScreenPlatform.h"
#include "Tests/Runtime/Misc/Player/PlayerManagerClasses.h"
#include "Tests/Runtime/Misc/PlayerManagerTestSupport.h"
#include "Tests/Runtime/Utilities/TemporaryFolder.h"
#include "Tests/TestSupport/ConsoleCapture.h"
#include "Tests/TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

// Found by argument lookup when an expectation prints a list.
std::ostream& operator<<(std::ostream& out, const ScreenResolution& r)
{
    return out << r.width << "x" << r.height << "@" << r.refreshRate;
}

namespace
{
using Calls = std::vector<std::string>;

// The callback is a plain function pointer without access to the fixture, so the count lives in a
// global. SetUp sets it back to 0, which lets each test compare it with an absolute number.
int g_AfterSwitchCalls = 0;
void CountAfterSwitch()
{
    ++g_AfterSwitchCalls;
}

// Runs the global screen manager against a fake window system that records each call as text.
// Tests drive the manager, then compare the recorded calls, its state and the stored preferences.
// The fake's refuse flags make single steps fail.
class ScreenManagerTest : public ::testing::Test
{
protected:
    // The order matters: classes are registered before any manager object is created, the
    // preferences are redirected before they are touched, and the render manager sits in its slot
    // before the graphics device starts.
    void SetUp() override
    {
        StartObjectModelWith(
            []
            {
                AttachPlayerManagerTestClasses();
                RegisterAllClasses();
            });
        // XDG_CONFIG_HOME names the user's configuration folder. It has to point at the temporary
        // folder before the DeleteAll below, or that call could wipe real preferences.
        setenv("XDG_CONFIG_HOME", m_Config.Path().c_str(), 1);
        PlayerPrefs::DeleteAll();
        // The manager is a global that outlives each test. The reset comes before the two setters
        // because assigning a fresh object afterwards would drop the platform and the callback
        // again.
        GetScreenManager() = ScreenManager();
        screen().SetPlatform(&platform);
        screen().SetAfterSwitchCallback(&CountAfterSwitch);
        g_AfterSwitchCalls = 0;
        // Deliberately unsorted. Sorted, these give 640x480, 800x600 and 1024x768, the list that
        // the fall-back tests walk from the top down.
        platform.modes = {FakeScreenPlatform::Mode(800, 600, 60), FakeScreenPlatform::Mode(1024, 768, 60),
                          FakeScreenPlatform::Mode(640, 480, 60)};
        platform.current = {1024, 768, 60};
        render = Put<RenderManager>(kRenderManagerSlot);
        SetUseOffscreenMasterContext(true);
        InitializeGfxDevice();
    }

    // Undoes SetUp: managers go first, then the device, then the global state that points into
    // this fixture.
    void TearDown() override
    {
        for (GameManager* manager : m_Managers)
            DestroyObjectLocked(manager);
        DestroyGfxDevice();
        // The manager holds a pointer to the fixture's platform member, which is destroyed right
        // after TearDown. The reset keeps that pointer from dangling into the next test.
        GetScreenManager() = ScreenManager();
        unsetenv("XDG_CONFIG_HOME");
    }

    // Creates a manager, puts it in its global slot and remembers it for TearDown. A test may fill
    // the same slot again; the earlier object stays in the list and is destroyed with the others.
    template <class T> T* Put(int slot)
    {
        T* manager = NewObject<T>();
        EXPECT_TRUE(SetManagerInSlot(slot, manager));
        m_Managers.push_back(manager);
        return manager;
    }

    static ScreenManager& screen() { return GetScreenManager(); }

    // Switches and returns what the console printed.
    std::string Switch(int width, int height, bool fullscreen, bool* result)
    {
        // Capturing starts before the switch so that its messages are caught. The outcome goes out
        // through the pointer because the return value carries the text.
        ConsoleCapture console;
        *result = screen().SetResolution(width, height, fullscreen, 0);
        return console.Finish();
    }

    FakeScreenPlatform platform;
    RenderManager* render = nullptr;

private:
    TemporaryFolder m_Config;
    std::vector<GameManager*> m_Managers;
};

// Sizes with several rates must collapse into one entry, and the preferred rate decides which rate
// that entry carries.
TEST_F(ScreenManagerTest, ModeListHasEachUsableSizeOnceSortedWithTheRightRate)
{
    struct Case
    {
        const char* what;
        int preferred;
        std::vector<ScreenResolution> expected;
    };
    // 1024x768 and 800x600 each come with two rates, in opposite orders. The 1280x1024 entry with
    // 16 and the 1600x1200 entry with false appear in none of the expected lists.
    platform.modes = {FakeScreenPlatform::Mode(1024, 768, 60),
                      FakeScreenPlatform::Mode(800, 600, 70),
                      FakeScreenPlatform::Mode(1024, 768, 75),
                      FakeScreenPlatform::Mode(800, 600, 60),
                      {1280, 1024, 60, 16, true},
                      {1600, 1200, 60, 32, false},
                      FakeScreenPlatform::Mode(640, 480, 60)};
    platform.current = {640, 480, 60};
    // With 85 preferred, 800x600 keeps 70 and 1024x768 keeps 60, the rates listed first for them.
    // With 0 the highest wins instead, so 1024x768 gets 75. With 75, only 1024x768 has a match and
    // 800x600 stays at its first rate, 70.
    const std::vector<Case> cases = {
        {"the highest rate without a preferred one", 0, {{640, 480, 60}, {800, 600, 70}, {1024, 768, 75}}},
        {"the preferred rate where a mode offers it", 75, {{640, 480, 60}, {800, 600, 70}, {1024, 768, 75}}},
        {"the preferred rate of the first mode", 60, {{640, 480, 60}, {800, 600, 60}, {1024, 768, 60}}},
        {"the first rate seen when no mode offers the preferred one",
         85,
         {{640, 480, 60}, {800, 600, 70}, {1024, 768, 60}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(screen().GetResolutions(c.preferred), c.expected);
    }
}

// The game's settings filter the mode list by shape, but the list must never come back empty while
// the display has a mode.
TEST_F(ScreenManagerTest, ForbiddenAspectRatiosLeaveOnlyTheCurrentModeWhenNothingElseIsLeft)
{
    PlayerSettings* settings = Put<PlayerSettings>(kPlayerSettingsSlot);
    ASSERT_TRUE(playermanagertest::LoadStoredFields(
        *settings, {{"m_SupportedAspectRatios",
                     {{"4:3", false}, {"5:4", true}, {"16:10", true}, {"16:9", true}, {"Others", false}}}}));
    platform.modes = {FakeScreenPlatform::Mode(1280, 1024, 60), FakeScreenPlatform::Mode(1024, 768, 60),
                      FakeScreenPlatform::Mode(1280, 800, 60)};
    platform.current = {1024, 768, 60};
    // 1024x768 is 4:3 and drops out even though it is the current mode. 1280x800 is 16:10 and
    // 1280x1024 is 5:4, so both stay, sorted by height where the widths are equal.
    EXPECT_EQ(screen().GetResolutions(0), (std::vector<ScreenResolution>{{1280, 800, 60}, {1280, 1024, 60}}));

    // Now the filter removes the one mode there is, and the current mode is returned in spite of
    // its forbidden shape.
    platform.modes = {FakeScreenPlatform::Mode(1024, 768, 60)};
    EXPECT_EQ(screen().GetResolutions(0), (std::vector<ScreenResolution>{{1024, 768, 60}}));
}

// The exit check runs the call in a child process, so ending that process with code 1 does not end
// the test run.
TEST_F(ScreenManagerTest, ADisplayWithoutModesEndsTheProcess)
{
    platform.modes.clear();
    EXPECT_EXIT(screen().GetResolutions(0), ::testing::ExitedWithCode(1), "");
}

// The distance is the width difference plus the height difference, both without sign. For 720x540
// that is 80 + 60 to 640x480 and 80 + 60 to 800x600, a tie that goes to the lower index.
TEST_F(ScreenManagerTest, ClosestResolutionByTheSumOfTheDifferences)
{
    const std::vector<ScreenResolution> list = {{640, 480, 60}, {800, 600, 60}, {1024, 768, 60}};
    struct Case
    {
        int width, height, expected;
    };
    const std::vector<Case> cases = {
        {1000, 700, 2}, // 92 against 300
        {720, 540, 0},  // 140 each way: the earlier entry wins
        {800, 600, 1},  {5000, 5000, 2}, {-10, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScreenManager::FindClosestResolution(list, c.width, c.height), c.expected)
            << c.width << "x" << c.height;
    // An empty list has no index to give, so callers must expect -1.
    EXPECT_EQ(ScreenManager::FindClosestResolution({}, 640, 480), -1);
}

// 1000x700 is no mode of this display. Its closest one is 1024x768, at 24 + 68 = 92, and
// everything recorded afterwards must show that size rather than the one asked for.
TEST_F(ScreenManagerTest, AFullscreenSwitchTakesTheClosestModeAndRecordsIt)
{
    bool switched = false;
    const std::string console = Switch(1000, 700, true, &switched);
    ASSERT_TRUE(switched);
    EXPECT_EQ(console, "Switching to 1024x768 fullscreen\n");
    // The old window is released before a new context is made, and the mode is set only once a
    // context exists. The context still carries the requested 1000x700, while the mode carries the
    // size found.
    EXPECT_EQ(platform.calls, (Calls{"release window", "context 1000x700 fullscreen samples 0", "vsync off",
                                     "fullscreen 1024x768 at 60", "activate"}));
    EXPECT_TRUE(screen().IsFullscreen());
    EXPECT_EQ(screen().GetWidth(), 1024);
    EXPECT_EQ(screen().GetHeight(), 768);
    EXPECT_EQ(render->GetWindowRect(), Rectf(0, 0, 1024, 768));
    // Screen memory is counted at 12 bytes a pixel, here 9437184 bytes, and must follow the real
    // mode.
    EXPECT_EQ(GetGfxDevicePtr()->GetFrameStats().GetScreenBytes(), 1024 * 768 * 12);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Width"), 1024);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Height"), 768);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode"), 1);
    EXPECT_EQ(g_AfterSwitchCalls, 1);
}

// Each refused mode is left out and the next closest is tried: 1024x768, then 800x600, then
// 640x480. Once the list is used up, one windowed try follows, and its success makes the whole
// switch a success.
TEST_F(ScreenManagerTest, RefusedFullscreenModesFallBackToOneWindowedTry)
{
    platform.refuseFullscreen = true;
    bool switched = false;
    const std::string console = Switch(1000, 700, true, &switched);
    ASSERT_TRUE(switched);
    EXPECT_EQ(console, "Switching to 1024x768 fullscreen\n"
                       "no such mode\n"
                       "Switching to 1024 x768 failed! Trying second best guess.\n"
                       "Switching to 800x600 fullscreen\n"
                       "no such mode\n"
                       "Switching to 800 x600 failed! Trying second best guess.\n"
                       "Switching to 640x480 fullscreen\n"
                       "no such mode\n"
                       "Switching to 640 x480 failed! Trying second best guess.\n");
    EXPECT_EQ(platform.calls.back(), "activate");
    // The window takes the size of the last mode tried, not the 1000x700 that was asked for.
    EXPECT_EQ(platform.calls[platform.calls.size() - 2], "window 640x480");
    EXPECT_FALSE(screen().IsFullscreen());
    EXPECT_EQ(screen().GetWidth(), 640);
    // The default of 7 tells a stored 0 apart from a missing key, which would also read as 0
    // without it.
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode", 7), 0);
}

// A successful 800x600 window comes first to give the manager a state worth keeping. Clearing the
// preferences, the counter and the call list afterwards means that whatever shows up later was
// written by a failed switch.
TEST_F(ScreenManagerTest, AFailedSwitchKeepsTheOldStateAndWritesNoPreferences)
{
    bool switched = false;
    Switch(800, 600, false, &switched);
    ASSERT_TRUE(switched);
    PlayerPrefs::DeleteAll();
    g_AfterSwitchCalls = 0;
    platform.calls.clear();

    // With both refused, the three full-screen tries and the final window all fail, and the
    // context already made has to be destroyed.
    platform.refuseFullscreen = true;
    platform.refuseWindows = true;
    const std::string console = Switch(1024, 768, true, &switched);
    EXPECT_FALSE(switched);
    EXPECT_NE(console.find("Switching to 640 x480 failed! Trying second best guess.\n"
                           "no window\n"
                           "Switching to 640 x480 failed!\n"),
              std::string::npos)
        << console;
    EXPECT_EQ(platform.calls.back(), "destroy");

    platform.calls.clear();
    // Failing one step earlier leaves nothing to destroy: the calls stop at the refused context
    // and no message is printed.
    platform.refuseContexts = true;
    EXPECT_EQ(Switch(1024, 768, false, &switched), "");
    EXPECT_FALSE(switched);
    EXPECT_EQ(platform.calls, (Calls{"release window", "context 1024x768 window samples 0"}));

    // Both failures must leave the manager reporting the earlier window, since width, height and
    // mode change only after a switch has worked.
    EXPECT_FALSE(screen().IsFullscreen());
    EXPECT_EQ(screen().GetWidth(), 800);
    EXPECT_EQ(screen().GetHeight(), 600);
    EXPECT_FALSE(PlayerPrefs::HasKey("Screenmanager Resolution Width"));
    EXPECT_FALSE(PlayerPrefs::HasKey("Screenmanager Is Fullscreen mode"));
    EXPECT_EQ(g_AfterSwitchCalls, 0);
}

// A zero, a negative and an oversized side are each refused with one log message. The empty call
// list shows that the check comes before the old window is released.
TEST_F(ScreenManagerTest, SizesNoWindowCanHaveAreRefusedBeforeTheWindowSystemIsAsked)
{
    LogCapture log;
    for (const auto& [width, height] : std::vector<std::pair<int, int>>{{0, 480}, {640, -1}, {100000, 480}})
    {
        // Starts as true so that the false below must have come from the call.
        bool switched = true;
        Switch(width, height, false, &switched);
        EXPECT_FALSE(switched);
    }
    EXPECT_TRUE(platform.calls.empty());
    EXPECT_EQ(log.Count(), 3u);
}

// A saved full-screen size of any size takes the display's closest mode;
// a saved window size no window can have is refused, and the start goes on
// at the game's default size instead of ending every start.
TEST_F(ScreenManagerTest, AStartFromASavedSizeNoWindowCanHaveStillSwitches)
{
    PlayerSettings* settings = Put<PlayerSettings>(kPlayerSettingsSlot);
    ASSERT_TRUE(playermanagertest::LoadStoredFields(
        *settings, {{"defaultScreenWidth", 800}, {"defaultScreenHeight", 600}}));
    struct Case
    {
        int width, height, fullscreen;
        int expectedWidth, expectedHeight;
        bool expectedFullscreen;
    };
    // Full screen, 20000x20000 is closest to the largest mode and -3x0 to the smallest, 643 + 480
    // away. In a window, one bad side is enough to discard the saved size: 640x100000 gives
    // 800x600, not 640x600.
    for (const Case c : {Case{20000, 20000, 1, 1024, 768, true}, Case{-3, 0, 1, 640, 480, true},
                         Case{0, 240, 0, 800, 600, false}, Case{640, 100000, 0, 800, 600, false}})
    {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        PlayerPrefs::SetInt("Screenmanager Resolution Width", c.width);
        PlayerPrefs::SetInt("Screenmanager Resolution Height", c.height);
        PlayerPrefs::SetInt("Screenmanager Is Fullscreen mode", c.fullscreen);
        LogCapture log;
        ConsoleCapture console;
        ASSERT_TRUE(PlayerRestoreResolution());
        EXPECT_EQ(screen().GetWidth(), c.expectedWidth);
        EXPECT_EQ(screen().GetHeight(), c.expectedHeight);
        EXPECT_EQ(screen().IsFullscreen(), c.expectedFullscreen);
        // The full-screen context never starts as a window of the size asked for.
        for (const std::string& call : platform.calls)
            EXPECT_EQ(call.find("context " + std::to_string(c.width) + "x"), std::string::npos) << call;
        // The scan above covers the whole list, so calls left from one case could be mistaken for
        // those of the next.
        platform.calls.clear();
    }
}

// Requests only replace a pending one; the window system hears nothing until ApplyRequests.
// Scripts may thus ask several times in a frame at the cost of one switch.
TEST_F(ScreenManagerTest, OnlyTheLastRequestOfAFrameIsApplied)
{
    screen().RequestResolution(800, 600, false, 0);
    screen().RequestResolution(640, 480, false, 0);
    EXPECT_TRUE(platform.calls.empty());
    screen().ApplyRequests();
    EXPECT_EQ(platform.calls, (Calls{"release window", "context 640x480 window samples 0", "vsync off",
                                     "window 640x480", "activate"}));
    platform.calls.clear();
    // The first call used the request up, so applying again must not repeat the switch.
    screen().ApplyRequests();
    EXPECT_TRUE(platform.calls.empty());

    // A fullscreen change to the current state does nothing.
    screen().RequestFullscreen(false);
    screen().ApplyRequests();
    EXPECT_TRUE(platform.calls.empty());
    // A full-screen request names no size and so keeps the current one, here 640x480, which is
    // itself a mode of the display.
    screen().RequestFullscreen(true);
    screen().ApplyRequests();
    EXPECT_TRUE(screen().IsFullscreen());
    EXPECT_EQ(screen().GetWidth(), 640);
}

// Checks the whole path through the frame loop: the mouse position decides whether it is inside
// the view, that updates the cursor, and pending requests are applied last.
TEST_F(ScreenManagerTest, AWindowedFrameTracksTheMouseAndAppliesRequestsAtItsEnd)
{
    InputManager* input = Put<InputManager>(kInputManagerSlot);
    bool switched = false;
    Switch(640, 480, false, &switched);
    screen().SetShowCursor(false);
    platform.calls.clear();

    struct Case
    {
        Vector2f mouse;
        const char* cursor;
    };
    // The order matters, because a call is expected only when the cursor's state changes. 481 lies
    // outside the 480 high view, but the cursor is already shown from the case before, so nothing
    // is called. The edge itself, 640 and 480, counts as inside.
    const Case cases[] = {
        {{320, 240}, "hide cursor"},
        {{-1, 240}, "show cursor"},
        {{320, 481}, nullptr},
        {{640, 480}, "hide cursor"},
        // A coordinate that is not a number counts as inside.
        {{std::nanf(""), 700}, "show cursor"},
        {{std::nanf(""), 10}, "hide cursor"},
    };
    for (const Case& c : cases)
    {
        platform.calls.clear();
        input->SetMousePosition(c.mouse);
        PlayerLoop(false, true);
        EXPECT_EQ(platform.calls, c.cursor != nullptr ? Calls{c.cursor} : Calls{})
            << c.mouse.x << "," << c.mouse.y;
    }

    // The last case left the cursor hidden with the mouse inside, so no cursor call precedes the
    // switch and the context is the second entry, after the window's release.
    platform.calls.clear();
    screen().RequestResolution(800, 600, false, 0);
    PlayerLoop(true, true);
    EXPECT_EQ(screen().GetWidth(), 800);
    EXPECT_EQ(platform.calls[1], "context 800x600 window samples 0");
}

// Batch mode sets size, window rectangle and callback as a real switch does, so code that reads
// them works unchanged, but it makes no call to the window system.
TEST_F(ScreenManagerTest, TheBatchScreenIs640By480WithoutAWindow)
{
    EXPECT_TRUE(screen().SetupBatchModeScreen());
    EXPECT_EQ(screen().GetWidth(), 640);
    EXPECT_EQ(screen().GetHeight(), 480);
    EXPECT_FALSE(screen().IsFullscreen());
    EXPECT_EQ(render->GetWindowRect(), Rectf(0, 0, 640, 480));
    EXPECT_EQ(GetGfxDevicePtr()->GetFrameStats().GetScreenSamples(), 0);
    EXPECT_EQ(g_AfterSwitchCalls, 1);
    EXPECT_TRUE(platform.calls.empty());
}

// The request to hide and the cursor's real state are separate. GetCursorVisible reports the
// request, so it is false at once, while the window system is not called until the mouse is
// inside.
TEST_F(ScreenManagerTest, AHiddenCursorStaysShownInAWindowUntilTheMouseEntersTheView)
{
    screen().SetShowCursor(false);
    EXPECT_FALSE(screen().GetCursorVisible());
    EXPECT_TRUE(platform.calls.empty());
    screen().SetMouseInsideView(true);
    screen().SetShowCursor(false);
    EXPECT_EQ(platform.calls, (Calls{"hide cursor"}));
    // Leaving the view brings the cursor back although the request is still to hide it.
    screen().SetMouseInsideView(false);
    screen().SetShowCursor(false);
    EXPECT_EQ(platform.calls, (Calls{"hide cursor", "show cursor"}));

    // Fullscreen, the request alone decides; the switch applies it.
    bool switched = false;
    // The mouse is still marked as outside, which would keep the cursor shown in a window. The
    // hide call comes after the activation that otherwise ends a switch.
    Switch(640, 480, true, &switched);
    EXPECT_EQ(platform.calls.back(), "hide cursor");
}

// A lock request made while locking is not allowed is refused without a call, and GetCursorLocked
// stays false.
TEST_F(ScreenManagerTest, TheCursorLocksOnlyWhileLockingIsAllowed)
{
    screen().SetLockPosition(320, 240);
    screen().SetLockCursor(true);
    EXPECT_FALSE(screen().GetCursorLocked());
    EXPECT_TRUE(platform.calls.empty());

    screen().SetCursorLockAllowed(true);
    screen().SetLockCursor(true);
    // The repeated request is deliberate: the expected calls hold a single lock, so asking for the
    // current state does not reach the window system.
    screen().SetLockCursor(true);
    EXPECT_TRUE(screen().GetCursorLocked());
    screen().SetLockCursor(false);
    EXPECT_EQ(platform.calls, (Calls{"lock cursor at 320,240", "unlock cursor"}));
}

// ReleaseCursor shows and unlocks the real cursor and also withdraws the permission to lock, so
// the later SetLockCursor has no effect.
TEST_F(ScreenManagerTest, APauseGivesTheCursorBackUntilLockingIsAllowedAgain)
{
    screen().SetCursorLockAllowed(true);
    screen().SetLockCursor(true);
    screen().SetMouseInsideView(true);
    screen().SetShowCursor(false);
    platform.calls.clear();

    screen().ReleaseCursor();
    EXPECT_EQ(platform.calls, (Calls{"show cursor", "unlock cursor"}));
    EXPECT_FALSE(screen().GetCursorLocked());
    // The script's wish to hide the cursor survives the release, even though the cursor is now
    // shown.
    EXPECT_FALSE(screen().GetCursorVisible());
    screen().SetLockCursor(true);
    EXPECT_FALSE(screen().GetCursorLocked());
}

// Adds the quality settings on top of the screen fixture and records what they send to the texture
// code, so one test can follow a level change into both textures and window.
class QualitySettingsTest : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        // The base part has to run first, as Put needs the registered classes and the level change
        // later needs the fake platform.
        ScreenManagerTest::SetUp();
        quality = Put<QualitySettings>(kQualitySettingsSlot);
        SetQualityTextureSettingsHooks(&kHooks);
        // The list is static and would otherwise carry entries over from the previous test.
        s_TextureCalls.clear();
    }
    void TearDown() override
    {
        // Unhooked before the base class destroys the managers, so nothing is recorded while they
        // go away.
        SetQualityTextureSettingsHooks(nullptr);
        ScreenManagerTest::TearDown();
    }

    static void RecordAnisotropic(int level)
    {
        s_TextureCalls.push_back("anisotropic " + std::to_string(level));
    }
    static void RecordTextureLimit(int limit) { s_TextureCalls.push_back("limit " + std::to_string(limit)); }
    // The hooks are handed over by address, so they need static storage. Their functions are
    // static too and can therefore reach only a static list.
    static constexpr QualityTextureSettingsHooks kHooks = {&RecordAnisotropic, &RecordTextureLimit};
    static inline Calls s_TextureCalls;

    QualitySettings* quality = nullptr;
};

// The second argument of SetCurrentLevel decides whether a changed anti-aliasing value may
// recreate the context. Level, preference and texture settings do not wait for the end of the
// frame; the new context does.
TEST_F(QualitySettingsTest, TheScriptPropertyRecreatesTheContextForAntiAliasingButIncreaseLevelDoesNot)
{
    bool switched = false;
    Switch(800, 600, false, &switched);
    platform.calls.clear();
    ASSERT_EQ(quality->GetCurrentLevel(), QualitySettings::kGood);

    // What "IncreaseLevel" does.
    quality->SetCurrentLevel(quality->GetCurrentLevel() + 1, false);
    EXPECT_EQ(quality->GetCurrentLevel(), QualitySettings::kBeautiful);
    EXPECT_EQ(s_TextureCalls, (Calls{"anisotropic 2", "limit 0"}));
    // Applying here proves that no request was left pending, although Beautiful uses other
    // anti-aliasing than Good.
    screen().ApplyRequests();
    EXPECT_TRUE(platform.calls.empty());

    // The currentLevel setter, from Good.
    quality->SetCurrentLevel(QualitySettings::kGood, false);
    // The step back to Good above makes this the same change as before, now with true.
    // Anti-aliasing goes to 2 samples, so a switch at the unchanged size of 800x600 is queued.
    quality->SetCurrentLevel(QualitySettings::kBeautiful, true);
    EXPECT_EQ(PlayerPrefs::GetInt("MivraGraphicsQuality"), QualitySettings::kBeautiful);
    screen().ApplyRequests();
    EXPECT_EQ(platform.calls, (Calls{"release window", "context 800x600 window samples 2", "vsync off",
                                     "window 800x600", "activate"}));
    EXPECT_EQ(GetGfxDevicePtr()->GetFrameStats().GetScreenSamples(), 2);

    // Beautiful to Fantastic keeps anti-aliasing and vertical sync.
    platform.calls.clear();
    // Recreating a context is costly and visible, so passing true alone is not enough: a value
    // that the context is built from has to differ.
    quality->SetCurrentLevel(QualitySettings::kFantastic, true);
    screen().ApplyRequests();
    EXPECT_TRUE(platform.calls.empty());
    // Past the last level nothing changes.
    s_TextureCalls.clear();
    quality->SetCurrentLevel(quality->GetCurrentLevel() + 1, false);
    EXPECT_EQ(quality->GetCurrentLevel(), QualitySettings::kFantastic);
    EXPECT_TRUE(s_TextureCalls.empty());
}

// Loading prefers the player's saved choice to the level stored with the game, then clamps
// whichever was taken. In the table -1 means that no preference is written, which is why the too
// low case uses -4.
TEST_F(QualitySettingsTest, TheLevelComesFromThePreferenceClampedAtLoading)
{
    struct Case
    {
        const char* what;
        int stored, preference, expected;
    };
    const std::vector<Case> cases = {
        {"no preference: the stored level", 3, -1, QualitySettings::kGood},
        {"the preference wins", 3, 1, QualitySettings::kFast},
        {"a preference above the last level", 3, 9, QualitySettings::kFantastic},
        {"a preference below the first level", 3, -4, QualitySettings::kFastest},
        {"a stored level out of range", 12, -1, QualitySettings::kFantastic},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A preference left from an earlier case would win over the stored level of this one.
        PlayerPrefs::DeleteAll();
        if (c.preference != -1)
            PlayerPrefs::SetInt("MivraGraphicsQuality", c.preference);
        ASSERT_TRUE(playermanagertest::LoadStoredFields(*quality, {{"m_EditorQuality", c.stored}}));
        EXPECT_EQ(quality->GetCurrentLevel(), c.expected);
    }
}

// Stored data may hold anything, so each field is limited on loading. Plain ranges clamp to the
// nearer end, such as 9 blend weights to 4. Fields that allow only certain values drop to the next
// lower one, such as 3 cascades to 2.
TEST_F(QualitySettingsTest, StoredLevelsAreBroughtIntoRange)
{
    ASSERT_TRUE(playermanagertest::LoadStoredFields(
        *quality, {{"Fast",
                    {{"pixelLightCount", -2},
                     {"shadows", 7},
                     {"shadowResolution", -1},
                     {"shadowCascades", 3},
                     {"shadowDistance", -5.0},
                     {"blendWeights", 9},
                     {"textureQuality", 4},
                     {"anisotropicTextures", -1},
                     {"antiAliasing", -3},
                     {"syncToVBL", true}}},
                   {"Fantastic", {{"antiAliasing", 6}, {"shadowCascades", 0}}}}));
    const QualitySetting& fast = quality->GetLevel(QualitySettings::kFast);
    EXPECT_EQ(fast.pixelLightCount, 0);
    EXPECT_EQ(fast.shadows, 2);
    EXPECT_EQ(fast.shadowResolution, 0);
    EXPECT_EQ(fast.shadowCascades, 2);
    EXPECT_EQ(fast.shadowDistance, 0.0f);
    EXPECT_EQ(fast.blendWeights, 4);
    EXPECT_EQ(fast.textureQuality, 3);
    EXPECT_EQ(fast.anisotropicTextures, 0);
    EXPECT_EQ(fast.antiAliasing, 0);
    EXPECT_TRUE(fast.syncToVBL);
    const QualitySetting& fantastic = quality->GetLevel(QualitySettings::kFantastic);
    // 6 lies above the highest sample count of 4, and 0 cascades is raised to 1, the least
    // allowed.
    EXPECT_EQ(fantastic.antiAliasing, 4);
    EXPECT_EQ(fantastic.shadowCascades, 1);
    // What the data did not name keeps the defaults.
    EXPECT_EQ(fantastic.shadowDistance, 300.0f);
    EXPECT_EQ(quality->GetLevel(QualitySettings::kBeautiful).antiAliasing, 2);
}

// The setters apply the same limits as loading and write into the current level only. Cascades end
// up as 1, 2 or 4: 3 drops to 2, 9 to 4, and 0 or less rises to 1.
TEST_F(QualitySettingsTest, ScriptSettersClampIntoTheCurrentLevel)
{
    const struct
    {
        int given, stored;
    } cascades[] = {{3, 2}, {0, 1}, {-7, 1}, {9, 4}, {2, 2}};
    for (const auto& c : cascades)
    {
        quality->SetShadowCascades(c.given);
        EXPECT_EQ(quality->GetCurrent().shadowCascades, c.stored) << c.given;
    }
    quality->SetShadowDistance(-5.0f);
    EXPECT_EQ(quality->GetCurrent().shadowDistance, 0.0f);
    // Ordinary comparisons with NaN are false, so a simple range check could let it through. The
    // level must hold 0 afterwards.
    quality->SetShadowDistance(std::nanf(""));
    EXPECT_EQ(quality->GetCurrent().shadowDistance, 0.0f);
    quality->SetShadowDistance(42.0f);
    EXPECT_EQ(quality->GetCurrent().shadowDistance, 42.0f);
    // The current level is Good, so Beautiful has to keep its own value.
    quality->SetSoftVegetation(false);
    EXPECT_FALSE(quality->GetSoftVegetation());
    EXPECT_TRUE(quality->GetLevel(QualitySettings::kBeautiful).softVegetation);
}
// The start-up dialog: the game's settings become the registered defaults,
// and displayResolutionDialog decides whether it shows and whether the
// saved input assignments are read.
TEST_F(ScreenManagerTest, TheResolutionDialogRegistersTheGamesDefaultsAndFollowsItsSetting)
{
    // 0 neither shows the dialog nor reads the input assignments, 1 does both, and 2 hides the
    // dialog but still reads them.
    struct Case
    {
        int displayResolutionDialog;
        bool shown;
        bool inputRead;
    };
    for (const Case c : {Case{0, false, false}, Case{1, true, true}, Case{2, false, true}})
    {
        // Registered defaults would carry over from the previous pass and hide a missing
        // registration in this one.
        GetUserDefaults() = UserDefaults();
        PlayerSettings* settings = Put<PlayerSettings>(kPlayerSettingsSlot);
        ASSERT_TRUE(playermanagertest::LoadStoredFields(
            *settings, {{"defaultScreenWidth", 800},
                        {"defaultScreenHeight", 600},
                        {"defaultIsFullScreen", true},
                        {"displayResolutionDialog", c.displayResolutionDialog}}));
        // A new manager for each pass, so that a button read in one case cannot pass for a result
        // of the next.
        InputManager* input = Put<InputManager>(kInputManagerSlot);
        input->GetAxes().assign(1, InputAxis("Jump"));
        PlayerPrefs::SetString("__Input Key PosJump", "space");

        ConsoleCapture console;
        // The result is true even when the dialog cannot be loaded, so the start goes on; only the
        // message tells that it was meant to show.
        EXPECT_TRUE(ShowResolutionDialog());
        EXPECT_EQ(console.Finish(), c.shown ? "Couldn't load Screen selector nib!\n" : "")
            << c.displayResolutionDialog;
        EXPECT_EQ(input->GetAxes()[0].positiveButton == StringToKey("space"), c.inputRead)
            << c.displayResolutionDialog;
        // This test saves no screen preference, so the values read here can come only from the
        // defaults registered out of the game's settings.
        EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Width"), 800);
        EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Height"), 600);
        EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode"), 1);
    }
    // Unticking the option box shows the dialog at every start.
    PlayerPrefs::SetInt("Screenmanager Press alt to display", 0);
    ConsoleCapture console;
    // The loop ended with setting 2, which hides the dialog, so the message now is due to the
    // preference alone.
    ShowResolutionDialog();
    EXPECT_EQ(console.Finish(), "Couldn't load Screen selector nib!\n");
}

// Each saved value is looked up by a prefix plus the axis name and checked by itself. One that
// cannot be understood leaves its field alone without spoiling the others of the same axis.
TEST_F(ScreenManagerTest, SavedInputAssignmentsReplaceOnlyWhatTheyNameWell)
{
    InputManager* input = Put<InputManager>(kInputManagerSlot);
    InputAxis keys("Fire 1");
    keys.positiveButton = StringToKey("left ctrl");
    keys.negativeButton = StringToKey("a");
    InputAxis stick("Stick X");
    stick.type = InputAxis::kJoystickAxis;
    stick.joyNum = 1;
    stick.axis = 2;
    InputAxis mouse("Mouse X");
    mouse.type = InputAxis::kMouseMovement;
    mouse.positiveButton = StringToKey("b");
    input->GetAxes() = {keys, stick, mouse};
    // The name runs on to the key prefixes and keeps its blank.
    PlayerPrefs::SetString("__Input Key PosFire 1", "z");
    PlayerPrefs::SetString("__Input Key NegFire 1", "no such key");
    PlayerPrefs::SetString("__Input Key Alt PosFire 1", "");
    PlayerPrefs::SetString("__Input Key Alt NegFire 1", "mouse 0");
    PlayerPrefs::SetString("__Input Joystick Number Stick X", "3");
    PlayerPrefs::SetString("__Input Joystick Axis Stick X", "four");
    PlayerPrefs::SetString("__Input Key PosMouse X", "z");

    // Edits the axes of the manager in the input slot in place, so the manager must be in its slot
    // and its axes filled before this call.
    ReadInputPreferences();
    const std::vector<InputAxis>& axes = input->GetAxes();
    EXPECT_EQ(axes[0].positiveButton, StringToKey("z"));
    // "no such key" names no key, so the earlier "a" stays.
    EXPECT_EQ(axes[0].negativeButton, StringToKey("a"));
    EXPECT_EQ(axes[0].altPositiveButton, kNoKey);
    EXPECT_EQ(axes[0].altNegativeButton, StringToKey("mouse 0"));
    // Joystick values are saved as text and parsed: "3" replaces the 1, while "four" is no number
    // and leaves the axis at 2.
    EXPECT_EQ(axes[1].joyNum, 3);
    EXPECT_EQ(axes[1].axis, 2);
    // The type of the axis decides which preferences apply. Mouse movement takes no keys, so even
    // a valid "z" is ignored.
    EXPECT_EQ(axes[2].positiveButton, StringToKey("b"));
}
} // namespace
