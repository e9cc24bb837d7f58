// The screen manager on SDL2 with the offscreen video driver: its one
// display mode, and switches that make a shown window of the asked size as
// the main GL context.
#include "PlatformDependent/Linux/ScreenPlatformSDL.h"
#include "Runtime/GfxDevice/opengl/GraphicsContext.h"
#include "Runtime/GfxDevice/opengl/GraphicsStartUp.h"
#include "Tests/Runtime/Utilities/TemporaryFolder.h"
#include "Tests/TestSupport/ConsoleCapture.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
class ScreenPlatformSDLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("XDG_CONFIG_HOME", m_Config.Path().c_str(), 1);
        ConsoleCapture console;
        ASSERT_TRUE(StartGraphicsContexts(false));
        GetScreenManager() = ScreenManager();
        GetScreenManager().SetPlatform(&platform);
    }
    void TearDown() override
    {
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
    for (const Case c :
         {Case{320, 240, (bounds.w - 320) / 2, 50}, Case{300, bounds.h - 60, (bounds.w - 300) / 2, 0},
          Case{300, bounds.h - 61, (bounds.w - 300) / 2, 50}})
    {
        ConsoleCapture console;
        ASSERT_TRUE(GetScreenManager().SetResolution(c.width, c.height, false, 0));
        int x = -1, y = -1;
        SDL_GetWindowPosition(MainWindow(), &x, &y);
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
    ASSERT_TRUE(GetScreenManager().SetResolution(current.width + 10, current.height, true, 0));
    EXPECT_EQ(GetScreenManager().GetWidth(), current.width);
    EXPECT_EQ(GetScreenManager().GetHeight(), current.height);
}
} // namespace
