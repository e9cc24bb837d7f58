// Window contexts on SDL2 (the offscreen video driver in tests) sharing
// objects with a hidden-window master.
#include "Runtime/GfxDevice/opengl/GLDispatch.h"
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GraphicsContext.h"
#include "Runtime/GfxDevice/opengl/GraphicsStartUp.h"

#include "Tests/TestSupport/ConsoleCapture.h"
#include "Tests/TestSupport/LogCapture.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

namespace
{
// Starts the contexts before each test and shuts them down after it, so a main context changed by
// one test does not reach the next.
class WindowContext : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Lives until SetUp ends and keeps start-up output off the test's console.
        ConsoleCapture console;
        ASSERT_TRUE(StartGraphicsContexts(false));
    }
    void TearDown() override { ShutDownGraphicsContexts(); }

    // Creates the texture in whichever context is current. Binding it matters, since a generated
    // name only counts as a texture for IsTexture after its first bind.
    static GLuint MakeTexture()
    {
        GLuint texture = 0;
        gGL->GenTextures(1, &texture);
        gGL->BindTexture(GL_TEXTURE_2D, texture);
        const unsigned char pixel[4] = {10, 20, 30, 40};
        gGL->TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        gGL->BindTexture(GL_TEXTURE_2D, 0);
        return texture;
    }
};

TEST_F(WindowContext, TheMasterIsAHiddenWindowsContext)
{
    GraphicsContextHandle* master = GetMasterGraphicsContext();
    ASSERT_NE(nullptr, GetGraphicsContextWindow(master));
    EXPECT_NE(0u, SDL_GetWindowFlags(GetGraphicsContextWindow(master)) & SDL_WINDOW_HIDDEN);
    // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
    EXPECT_EQ(0, gGraphicsCaps.rendererString.rfind("llvmpipe", 0));
    EXPECT_NE(std::string::npos, gGraphicsCaps.driverVersionString.find("(Compatibility Profile)"));
}

TEST_F(WindowContext, SeesATextureMadeInTheMaster)
{
    const GLuint texture = MakeTexture();
    ASSERT_EQ(GL_TRUE, gGL->IsTexture(texture));

    GraphicsContextHandle* window =
        CreateGraphicsContext(320, 240, false, true, false, kContextDepth24Stencil8, 0);
    ASSERT_NE(nullptr, window);
    // The fourth argument of the creation call decides visibility: true gives a shown window here,
    // and false gives a hidden one in the next test.
    EXPECT_EQ(0u, SDL_GetWindowFlags(GetGraphicsContextWindow(window)) & SDL_WINDOW_HIDDEN);
    MakeGraphicsContextCurrent(window);
    EXPECT_EQ(GL_TRUE, gGL->IsTexture(texture));
    // A name that was not generated must be refused, or the check above would prove nothing about
    // sharing.
    EXPECT_EQ(GL_FALSE, gGL->IsTexture(texture + 100));
    GLint depthBits = 0;
    gGL->GetIntegerv(GL_DEPTH_BITS, &depthBits);
    EXPECT_EQ(24, depthBits);

    // A texture made in the window context is the master's too.
    const GLuint second = MakeTexture();
    // Destroying the main context hands its role back to the master. The master is current
    // afterwards, so the last check runs there, after the window context that made the texture is
    // gone.
    SetMainGraphicsContext(window);
    DestroyMainGraphicsContext();
    EXPECT_EQ(GetMasterGraphicsContext(), GetMainGraphicsContext());
    EXPECT_EQ(GL_TRUE, gGL->IsTexture(second));
}

TEST_F(WindowContext, CreatingAContextLeavesTheCurrentOneCurrent)
{
    GraphicsContextHandle* master = GetMasterGraphicsContext();
    SDL_GLContext masterContext = SDL_GL_GetCurrentContext();
    GraphicsContextHandle* window = CreateGraphicsContext(160, 120, false, false, true, kContextDepth16, 0);
    ASSERT_NE(nullptr, window);
    // SDL makes a new context current when it creates it, so the creation call has to put the
    // earlier one back.
    EXPECT_EQ(masterContext, SDL_GL_GetCurrentContext());
    EXPECT_NE(0u, SDL_GetWindowFlags(GetGraphicsContextWindow(window)) & SDL_WINDOW_HIDDEN);
    DestroyGraphicsContext(window);
    // The handle is passed by reference and is null after the destruction.
    EXPECT_EQ(nullptr, window);
    EXPECT_EQ(master, GetMainGraphicsContext());
}

TEST_F(WindowContext, AnOffscreenWindowContextSharesAndIsLeftCurrent)
{
    const GLuint texture = MakeTexture();
    GraphicsContextHandle* offscreen = CreateOffscreenWindowContext(128, 128, 24, 8);
    ASSERT_NE(nullptr, offscreen);
    EXPECT_NE(0u, SDL_GetWindowFlags(GetGraphicsContextWindow(offscreen)) & SDL_WINDOW_HIDDEN);
    // No call makes it current here, unlike after CreateGraphicsContext, so the creation itself
    // must leave it so.
    EXPECT_NE(SDL_GL_GetCurrentContext(), nullptr);
    EXPECT_EQ(GL_TRUE, gGL->IsTexture(texture));
    GLint stencilBits = 0;
    gGL->GetIntegerv(GL_STENCIL_BITS, &stencilBits);
    EXPECT_EQ(8, stencilBits);
    DestroyGraphicsContext(offscreen);
}

TEST_F(WindowContext, ADisplayThatDoesNotExistFallsBackToTheMainOne)
{
    SetContextDisplayID(7);
    GraphicsContextHandle* window = CreateGraphicsContext(160, 120, false, true, false, kContextDepthNone, 0);
    ASSERT_NE(nullptr, window);
    // Display 7 is out of range, and the window lands on index 0 instead of failing.
    EXPECT_EQ(0, SDL_GetWindowDisplayIndex(GetGraphicsContextWindow(window)));
    DestroyGraphicsContext(window);
}
TEST_F(WindowContext, AnEmptyOrNegativeSizeGetsNoContext)
{
    LogCapture reports;
    ConsoleCapture console;
    EXPECT_EQ(nullptr, CreateGraphicsContext(0, 240, false, true, false, kContextDepth24Stencil8, 0));
    EXPECT_EQ(nullptr, CreateOffscreenWindowContext(64, -1, 24, 8));
    // One report for each refused size, a width of 0 and a height of -1.
    EXPECT_EQ(2u, reports.Count());
    EXPECT_TRUE(reports.Contains("Unable to create OpenGL context format."));
    EXPECT_EQ(GetMasterGraphicsContext(), GetMainGraphicsContext());
}
// At namespace scope so that the lambda below can count its calls without capturing anything.
int s_SettingReads = 0;

TEST_F(WindowContext, ANegativeSampleCountTakesTheQualitySetting)
{
    // No setting callback is installed yet, so a request of -1 ends up with no multisampling.
    GraphicsContextHandle* plain =
        CreateGraphicsContext(320, 240, false, true, false, kContextDepth24Stencil8, -1);
    ASSERT_NE(nullptr, plain);
    MakeGraphicsContextCurrent(plain);
    GLint samples = -1;
    gGL->GetIntegerv(GL_SAMPLES, &samples);
    EXPECT_EQ(0, samples);
    // Goes back to the master first, so the context being destroyed is not the current one.
    MakeGraphicsContextCurrent(GetMasterGraphicsContext());
    DestroyGraphicsContext(plain);

    // The setting's count is the one a negative request gets; a count given
    // is kept.
    ASSERT_TRUE(gGraphicsCaps.hasMultiSample);
    // The comma expression counts the read and then returns 4.
    SetAntiAliasingSettingCallback([] { return ++s_SettingReads, 4; });
    GraphicsContextHandle* asked =
        CreateGraphicsContext(320, 240, false, true, false, kContextDepth24Stencil8, -1);
    GraphicsContextHandle* given =
        CreateGraphicsContext(320, 240, false, true, false, kContextDepth24Stencil8, 0);
    // Removed before the assertions, because a failing one returns early and would leave the
    // callback installed for later tests.
    SetAntiAliasingSettingCallback(nullptr);
    // Two contexts were made but the setting was read once, so an explicit 0 does not consult it.
    EXPECT_EQ(1, s_SettingReads);
    ASSERT_NE(nullptr, asked);
    ASSERT_NE(nullptr, given);
    // Samples are a property of the current context, so each one is made current before the query.
    for (const auto& [context, expected] : {std::pair{asked, 4}, std::pair{given, 0}})
    {
        MakeGraphicsContextCurrent(context);
        gGL->GetIntegerv(GL_SAMPLES, &samples);
        EXPECT_EQ(expected, samples);
    }
    MakeGraphicsContextCurrent(GetMasterGraphicsContext());
    DestroyGraphicsContext(asked);
    DestroyGraphicsContext(given);
}
} // namespace
