// The screen manager on SDL2 with the offscreen video driver: its one
// display mode, and switches that make a shown window of the asked size as
// the main GL context.
#include "PlatformDependent/Linux/ScreenPlatformSDL.h"
#include "PlatformDependent/Linux/ScreenSelector.h"
#include "Runtime/GfxDevice/opengl/GraphicsContext.h"
#include "Runtime/GfxDevice/opengl/GraphicsStartUp.h"
#include "Runtime/Utilities/PlayerPrefs.h"
#include "Tests/Runtime/Utilities/TemporaryFolder.h"
#include "Tests/TestSupport/ConsoleCapture.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{
class ScreenPlatformSDLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The variable is set before the contexts and the manager start, so a lookup of the
        // configuration folder through it ends in the temporary one rather than the user's.
        setenv("XDG_CONFIG_HOME", m_Config.Path().c_str(), 1);
        ConsoleCapture console;
        // A failure here skips the test's body, but TearDown still runs.
        ASSERT_TRUE(StartGraphicsContexts(false));
        GetScreenManager() = ScreenManager();
        // The global manager now points at a member of this fixture, so TearDown has to put a
        // fresh manager in its place before the platform is destroyed.
        GetScreenManager().SetPlatform(&platform);
    }
    void TearDown() override
    {
        // The order matters: the window goes while its platform and the contexts still exist, then
        // the manager drops the platform, and the contexts shut down last.
        GetScreenManager().ReleaseWindow();
        GetScreenManager() = ScreenManager();
        ShutDownGraphicsContexts();
        unsetenv("XDG_CONFIG_HOME");
    }

    static SDL_Window* MainWindow() { return GetGraphicsContextWindow(GetMainGraphicsContext()); }

    ScreenPlatformSDL platform;

private:
    TemporaryFolder m_Config;
};

TEST_F(ScreenPlatformSDLTest, TheDisplayOffersItsModeIn32Bits)
{
    const std::vector<ScreenResolution> modes = GetScreenManager().GetResolutions(0);
    ASSERT_FALSE(modes.empty());
    const ScreenResolution current = GetScreenManager().GetCurrentResolution();
    EXPECT_GT(current.width, 0);
    EXPECT_GT(current.height, 0);
    EXPECT_NE(ScreenManager::FindClosestResolution(modes, current.width, current.height), -1);
}

TEST_F(ScreenPlatformSDLTest, AWindowedSwitchShowsANewMainWindowOfThatSize)
{
    ConsoleCapture console;
    ASSERT_TRUE(GetScreenManager().SetResolution(320, 240, false, 0));
    SDL_Window* first = MainWindow();
    ASSERT_NE(first, GetGraphicsContextWindow(GetMasterGraphicsContext()));
    int width = 0, height = 0;
    SDL_GetWindowSize(first, &width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    EXPECT_EQ(SDL_GetWindowFlags(first) & SDL_WINDOW_HIDDEN, 0u);

    ASSERT_TRUE(GetScreenManager().SetResolution(400, 300, false, 0));
    // The window is asked for again because the second switch may have destroyed the one in first.
    SDL_GetWindowSize(MainWindow(), &width, &height);
    EXPECT_EQ(width, 400);
    EXPECT_EQ(GetScreenManager().GetWidth(), 400);
    EXPECT_FALSE(GetScreenManager().IsFullscreen());

    GetScreenManager().ReleaseWindow();
    EXPECT_EQ(GetMainGraphicsContext(), GetMasterGraphicsContext());
}

TEST_F(ScreenPlatformSDLTest, TheWindowIsCentredAndPlacedBelowTheDisplaysTopWhenThereIsRoom)
{
    SDL_Rect bounds;
    ASSERT_EQ(SDL_GetDisplayBounds(0, &bounds), 0);
    struct Case
    {
        int width, height, x, y;
    };
    // On a 1024 x 768 display at the origin the first window sits at x = (1024 - 320) / 2 = 352. A
    // height of 708 leaves 60 pixels and goes to y = 0; 707 leaves 61 and gets the offset of 50.
    // The last two cases thus hold both sides of the limit.
    for (const Case c :
         {Case{320, 240, (bounds.w - 320) / 2, 50}, Case{300, bounds.h - 60, (bounds.w - 300) / 2, 0},
          Case{300, bounds.h - 61, (bounds.w - 300) / 2, 50}})
    {
        ConsoleCapture console;
        ASSERT_TRUE(GetScreenManager().SetResolution(c.width, c.height, false, 0));
        int x = -1, y = -1;
        SDL_GetWindowPosition(MainWindow(), &x, &y);
        // SDL's window positions are desktop coordinates, so the display's own origin is added to
        // the expected place.
        EXPECT_EQ(x, c.x + bounds.x) << c.height;
        EXPECT_EQ(y, c.y + bounds.y) << c.height;
        EXPECT_STREQ(SDL_GetWindowTitle(MainWindow()), "Mivra Player");
    }
}

TEST_F(ScreenPlatformSDLTest, TheCursorLockCentreIsTheWindowsOrWithoutOneTheDisplays)
{
    SDL_Rect bounds;
    ASSERT_EQ(SDL_GetDisplayBounds(0, &bounds), 0);
    platform.UpdateCursorLockCenter();
    EXPECT_EQ(GetScreenManager().GetLockPositionX(), bounds.x + bounds.w / 2);
    EXPECT_EQ(GetScreenManager().GetLockPositionY(), bounds.y + bounds.h / 2);

    ConsoleCapture console;
    // The odd width shows the rounding: 321 / 2 gives 160.
    ASSERT_TRUE(GetScreenManager().SetResolution(321, 240, false, 0));
    int x = 0, y = 0;
    SDL_GetWindowPosition(MainWindow(), &x, &y);
    platform.UpdateCursorLockCenter();
    EXPECT_EQ(GetScreenManager().GetLockPositionX(), x + 160);
    EXPECT_EQ(GetScreenManager().GetLockPositionY(), y + 120);
}

TEST_F(ScreenPlatformSDLTest, AFullscreenSwitchEndsOnTheDisplaysMode)
{
    ConsoleCapture console;
    const ScreenResolution current = GetScreenManager().GetCurrentResolution();
    // Ten pixels wider than the current mode, so a manager that merely stored the request would
    // fail the checks below.
    ASSERT_TRUE(GetScreenManager().SetResolution(current.width + 10, current.height, true, 0));
    EXPECT_EQ(GetScreenManager().GetWidth(), current.width);
    EXPECT_EQ(GetScreenManager().GetHeight(), current.height);
}
SDL_Event Key(SDL_Keycode key)
{
    SDL_Event event = {};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    return event;
}

SDL_Event LeftButton(Uint32 type, int x, int y)
{
    SDL_Event event = {};
    event.type = type;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.x = x;
    event.button.y = y;
    return event;
}

// A press and its release at one point.
std::vector<SDL_Event> Click(int x, int y)
{
    return {LeftButton(SDL_MOUSEBUTTONDOWN, x, y), LeftButton(SDL_MOUSEBUTTONUP, x, y)};
}

// The configuration dialog: it starts from the saved choices (a stored size
// that is no mode selects the closest), and Return plays and saves them.
TEST_F(ScreenPlatformSDLTest, TheConfigurationDialogPlaysWithTheChosenSettings)
{
    PlayerPrefs::DeleteAll();
    PlayerPrefs::SetInt("Screenmanager Resolution Width", 5);
    PlayerPrefs::SetInt("Screenmanager Resolution Height", 5);
    PlayerPrefs::SetInt("Screenmanager Is Fullscreen mode", 1);
    ScreenSelector selector;
    ASSERT_FALSE(selector.GetResolutions().empty());
    EXPECT_EQ(selector.GetSelectedRow(), 0);
    ASSERT_TRUE(selector.Open("Game Configuration"));
    EXPECT_STREQ(SDL_GetWindowTitle(selector.GetWindow()), "Game Configuration");

    // Up in the first row stays there; the true result says that the dialog goes on.
    EXPECT_TRUE(selector.HandleEvent(Key(SDLK_UP)));
    EXPECT_EQ(selector.GetSelectedRow(), 0);
    const int rows = int(selector.GetResolutions().size());
    // From row 0 the last row is rows - 1 steps away, so the three extra presses must leave the
    // selection there.
    for (int i = 0; i < rows + 2; ++i)
        selector.HandleEvent(Key(SDLK_DOWN));
    EXPECT_EQ(selector.GetSelectedRow(), rows - 1);
    // The windowed box, the "Beautiful" quality row, the show-only-with-Alt box.
    for (const std::vector<SDL_Event>& events :
         {Click(30, 255), Click(250, 40 + 4 * 22 + 5), Click(30, 280), {Key(SDLK_RETURN)}})
        for (SDL_Event event : events)
            SDL_PushEvent(&event);
    // The events already wait in SDL's queue, since this call returns only when the dialog is
    // done; the Return at the end is what ends it.
    selector.RunModal();
    EXPECT_TRUE(selector.IsPlayPressed());
    const ScreenResolution& chosen = selector.GetResolutions().back();
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Width"), chosen.width);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Height"), chosen.height);
    // The stored 1 became 0 through the click on the windowed box. The default of 7 is neither
    // value, so a key that was not saved fails too.
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode", 7), 0);
    // The click's y is 40 + 4 * 22 + 5 = 133, five pixels into row 4 counted from 0, and the saved
    // level is that row.
    EXPECT_EQ(PlayerPrefs::GetInt("MivraGraphicsQuality"), 4);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Press alt to display", 7), 1);
}

// The buttons act on the release over the control that was pressed, so the
// dialog's window never closes with the button still down.
TEST_F(ScreenPlatformSDLTest, TheConfigurationDialogsButtonsActOnTheReleaseOverThemselves)
{
    ScreenSelector selector;
    ASSERT_TRUE(selector.Open("Game Configuration"));
    EXPECT_TRUE(selector.HandleEvent(LeftButton(SDL_MOUSEBUTTONDOWN, 340, 310)));
    // Released over the Quit button: neither plays nor quits.
    EXPECT_TRUE(selector.HandleEvent(LeftButton(SDL_MOUSEBUTTONUP, 230, 310)));
    EXPECT_TRUE(selector.HandleEvent(LeftButton(SDL_MOUSEBUTTONDOWN, 340, 310)));
    EXPECT_FALSE(selector.IsPlayPressed());
    // Released a few pixels off the press but still over the Play button, so the press counts; the
    // false result says that the dialog is finished.
    EXPECT_FALSE(selector.HandleEvent(LeftButton(SDL_MOUSEBUTTONUP, 345, 312)));
    EXPECT_TRUE(selector.IsPlayPressed());
}

TEST_F(ScreenPlatformSDLTest, QuittingOrClosingTheConfigurationDialogEndsThePlayer)
{
    // In this style the death test's child starts the test program afresh and runs this test up to
    // the statement, instead of going on from a fork of a process whose video and GL libraries may
    // have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SDL_Event close = {};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    // Quit, Save and Quit, the window's close button.
    for (const std::vector<SDL_Event>& events : {Click(230, 310), Click(30, 310), {close}})
    {
        // Each event list runs in a child of its own, as the exit would otherwise end the whole
        // test run. If HandleEvent returned for every event, the statement would finish and the
        // expectation fail.
        EXPECT_EXIT(
            {
                ScreenSelector selector;
                selector.Open("Game Configuration");
                for (const SDL_Event& event : events)
                    selector.HandleEvent(event);
            },
            ::testing::ExitedWithCode(1), "");
    }
}

} // namespace
