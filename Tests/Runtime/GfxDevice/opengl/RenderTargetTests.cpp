// Render textures on the batch-mode master context: surfaces of each
// format, switching targets, mip regeneration, memory accounting, pixel
// read-back and grabs.
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"
#include "Runtime/Math/Color.h"

#include "Tests/Runtime/GfxDevice/opengl/GfxDeviceFixture.h"
#include "Tests/Runtime/GfxDevice/opengl/RenderTestSupport.h"
#include "Tests/TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The odd starting value keeps a query that writes nothing from passing as 0, which the tests take
// to mean the window's framebuffer.
GLint Integer(GLenum name)
{
    GLint value = -12345;
    glGetIntegerv(name, &value);
    return value;
}

// Level pixels of a bound texture target as RGBA bytes.
std::vector<std::uint8_t> TextureLevel(GLenum target, int level, int width, int height)
{
    // The cast comes first so that the product is computed as std::size_t and not as int. The
    // vector starts as zeros, so a level that GL does not return reads as transparent black.
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(target, level, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// GL stores the bottom row first, so this is the lower-left texel. The vector must hold at least
// four bytes.
Rgba8 FirstPixel(const std::vector<std::uint8_t>& pixels)
{
    return {pixels[0], pixels[1], pixels[2], pixels[3]};
}

// Surfaces made through Color and Depth are remembered in made and destroyed in TearDown, which
// then checks that the render texture memory is back at its starting value and that GL has no
// error pending.
class RenderTargetGL : public GfxDeviceGL
{
protected:
    void SetUp() override
    {
        GfxDeviceGL::SetUp();
        ResetFixedFunctionState(*device);
        startBytes = device->GetFrameStats().GetRenderTextureBytes();
    }

    void TearDown() override
    {
        // The targets are released first because destroying an active one logs a warning and
        // switches targets by itself.
        device->SetRenderTargets(nullptr, nullptr, -1);
        // The loop variable is a reference because DestroyRenderSurface sets the pointer it is
        // given to null.
        for (RenderSurfaceGL*& surface : made)
            device->DestroyRenderSurface(surface);
        EXPECT_EQ(startBytes, device->GetFrameStats().GetRenderTextureBytes());
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
        GfxDeviceGL::TearDown();
    }

    // Null is passed through unrecorded, so tests can check for failed creation. A surface that a
    // test destroys itself must not be kept here, or TearDown would destroy it again through a
    // stale pointer.
    RenderSurfaceGL* Keep(RenderSurfaceGL* surface)
    {
        if (surface != nullptr)
            made.push_back(surface);
        return surface;
    }

    // The parameter order differs from that of CreateRenderColorSurface, which takes pot before
    // cube and mips. Sizes that are no power of two need pot set to false.
    RenderSurfaceGL* Color(int size, int format = kRTFormatARGB32, bool cube = false, bool mips = false,
                           bool pot = true)
    {
        return Keep(
            device->CreateRenderColorSurface(device->CreateTextureID(), size, size, format, pot, cube, mips));
    }

    // A texture ID of 0 asks for a depth surface that cannot be sampled; with texture set, the
    // surface gets an ID of its own.
    RenderSurfaceGL* Depth(int size, int depthFormat = kDepthFormat24Stencil8, bool texture = false)
    {
        return Keep(device->CreateRenderDepthSurface(texture ? device->CreateTextureID() : 0, size, size,
                                                     depthFormat, true));
    }

    // Clears the bound target to the colour and to the farthest depth, 1.0. The stencil is left
    // alone.
    void Fill(const ColorRGBAf& color) { device->Clear(kClearColor | kClearDepth, color, 1.0f, 0); }

    std::vector<RenderSurfaceGL*> made;
    int startBytes = 0;
};

TEST_F(RenderTargetGL, ColourSurfacesCountTheirMemory)
{
    struct Case
    {
        int size, format;
        bool cube, mips;
        int bytes;
    };
    // Sizes are pixels times bytes per pixel times faces: the half-float cube is 64 * 64 * 8 * 6 =
    // 196608. Mip levels are counted as a third of the base, 262144 / 3 = 87381 rounded down,
    // where adding up the real levels would give 87380.
    const Case cases[] = {
        {256, kRTFormatARGB32, false, true, 262144 + 87381},
        {64, kRTFormatARGBHalf, true, false, 196608},
        {32, kRTFormatARGB32, false, false, 4096},
        // Depth-only colour surfaces get storage only where the driver needs a
        // colour attachment.
        {32, kRTFormatDepth, false, false, gGraphicsCaps.needsColorAttachmentWithDepthTargets ? 4096 : 0},
    };
    for (const Case& test : cases)
    {
        // Read anew for each case, because the earlier surfaces stay alive until TearDown and
        // still count.
        const int before = device->GetFrameStats().GetRenderTextureBytes();
        RenderSurfaceGL* surface = Color(test.size, test.format, test.cube, test.mips);
        ASSERT_NE(nullptr, surface);
        EXPECT_EQ(test.bytes, surface->bytes);
        EXPECT_EQ(before + test.bytes, device->GetFrameStats().GetRenderTextureBytes());
    }
    EXPECT_EQ(4 * 32 * 32, Depth(32)->bytes);
    EXPECT_EQ(2 * 32 * 32, Depth(32, kDepthFormat16)->bytes);
    // Asking for no depth still gives a surface, one that takes no memory, and not null.
    EXPECT_EQ(0, Depth(32, kDepthFormatNone)->bytes);
}

TEST_F(RenderTargetGL, SurfacesThisGLCannotMakeAreNull)
{
    EXPECT_EQ(nullptr, Color(32, kRTFormatDepth, true));
    EXPECT_EQ(nullptr, Color(32, 3));
    EXPECT_EQ(nullptr, Color(32, 9));
    {
        // Each of the four requests in this block must log one message. The last would take 16384
        // * 16384 * 8 * 6 bytes, about 12.9 billion.
        LogCapture log;
        EXPECT_EQ(nullptr, Color(0));
        EXPECT_EQ(nullptr, Color(gGraphicsCaps.maxRenderTextureSize + 1));
        EXPECT_EQ(nullptr, Depth(32, 5));
        // Its bytes would not fit the 32-bit memory statistics.
        EXPECT_EQ(nullptr, Color(16384, kRTFormatARGBHalf, true));
        EXPECT_EQ(4u, log.Count());
    }
    // The capabilities are taken away one at a time, each followed by a request that needs it.
    // Rendering to textures goes last, because without it even a plain surface is refused and the
    // cube check would prove nothing.
    gGraphicsCaps.npotTextures = 0;
    EXPECT_EQ(nullptr, Color(30, kRTFormatARGB32, false, false, false));
    gGraphicsCaps.hasRenderToCubemap = false;
    EXPECT_EQ(nullptr, Color(32, kRTFormatARGB32, true));
    gGraphicsCaps.hasRenderToTexture = false;
    EXPECT_EQ(nullptr, Color(32));
    EXPECT_EQ(nullptr, Depth(32));
}

TEST_F(RenderTargetGL, DrawingIntoARenderTextureAndSamplingIt)
{
    RenderSurfaceGL* color = Color(32);
    RenderSurfaceGL* depth = Depth(32);
    GfxDeviceStats& stats = device->GetFrameStats();
    // Counting has to be on and reset before the first switch, or the count below would not start
    // from zero.
    stats.SetStatsEnabled(true);
    stats.ResetFrame();
    device->SetRenderTargets(color, depth, -1);
    // Setting the pair that is already active does not count as a switch, so the total stays at 1.
    device->SetRenderTargets(color, depth, -1);
    EXPECT_EQ(1, stats.GetStateChanges(GfxDeviceStats::kRenderTargetSwitches));
    EXPECT_EQ(color, device->GetActiveRenderColorSurface());
    EXPECT_EQ(depth, device->GetActiveRenderDepthSurface());
    EXPECT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE_EXT), glCheckFramebufferStatus(GL_FRAMEBUFFER));
    // The stencil bits come from the attached depth surface, so this also shows that its stencil
    // part is in use.
    EXPECT_EQ(8, Integer(GL_STENCIL_BITS));

    // The depth test works in the render texture: the nearer quad wins.
    Fill(ColorRGBAf(0, 0, 0, 1));
    DepthStateDesc less;
    // The nearer, green quad is drawn first. Without a working depth test the red one would simply
    // cover it, so the order is what makes the check mean something.
    device->SetDepthState(device->CreateDepthState(less));
    device->SetColor(ColorRGBAf(0, 1, 0, 1));
    DrawQuad(*device, -1, -1, 1, 1, -0.5f);
    device->SetColor(ColorRGBAf(1, 0, 0, 1));
    DrawQuad(*device, -1, -1, 1, 1, 0.5f);
    EXPECT_TRUE(IsNear({0, 255, 0, 255}, ReadPixel(3, 3))) << ReadPixel(3, 3);
    ResetFixedFunctionState(*device);

    // Back on the window, the texture shows what was drawn.
    device->SetRenderTargets(nullptr, nullptr, -1);
    EXPECT_EQ(0, Integer(GL_FRAMEBUFFER_BINDING_EXT));
    // The surface has no mip levels, and GL treats a texture as incomplete when its filter needs
    // levels that are missing. Nearest filtering needs level 0 only.
    device->SetTextureParams(color->textureID, kTexDim2D, kTexFilterNearest, kTexWrapClamp, 1, false);
    device->SetTexture(0, color->textureID, kTexDim2D);
    // With white as the colour, green on the window can only come from the texture.
    device->SetColor(ColorRGBAf(1, 1, 1, 1));
    DrawQuad(*device);
    EXPECT_TRUE(IsNear({0, 255, 0, 255}, ReadPixel(20, 20))) << ReadPixel(20, 20);
    device->DisableTextureUnit(0);
}

TEST_F(RenderTargetGL, HalfFloatSurfacesKeepValuesAboveOne)
{
    RenderSurfaceGL* color = Color(16, kRTFormatARGBHalf);
    ASSERT_NE(nullptr, color);
    device->SetRenderTargets(color, Depth(16), -1);
    Fill(ColorRGBAf(2.5f, 0.5f, -1.0f, 1.0f));
    // Read back as floats, since bytes could not show values outside 0 to 1. A half float holds
    // 2.5, 0.5 and -1 exactly, so no tolerance is needed.
    float pixel[4] = {};
    glReadPixels(4, 4, 1, 1, GL_RGBA, GL_FLOAT, pixel);
    EXPECT_FLOAT_EQ(2.5f, pixel[0]);
    EXPECT_FLOAT_EQ(0.5f, pixel[1]);
    EXPECT_FLOAT_EQ(-1.0f, pixel[2]);
}

TEST_F(RenderTargetGL, DepthRenderTexturesStoreDepthAndWriteNoColour)
{
    RenderSurfaceGL* color = Color(16, kRTFormatDepth);
    RenderSurfaceGL* depth = Depth(16, kDepthFormat24Stencil8, true);
    ASSERT_NE(nullptr, color);
    ASSERT_NE(nullptr, depth);
    ASSERT_NE(0, depth->textureID);
    device->SetRenderTargets(color, depth, -1);
    EXPECT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE_EXT), glCheckFramebufferStatus(GL_FRAMEBUFFER));
    EXPECT_FALSE(IsColorWriteAllowedGL());
    // Applying a blend state while a depth target is active must not switch colour writes back on.
    device->SetBlendState(device->CreateBlendState(BlendStateDesc()), 0.0f);
    // Starts as true so that a query that writes nothing fails the check.
    GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(GL_FALSE, mask[0]);

    // This clears depth to 1.0, so the 0.5 found later must come from the quad.
    Fill(ColorRGBAf(1, 1, 1, 1));
    DepthStateDesc less;
    device->SetDepthState(device->CreateDepthState(less));
    // z = 0 in clip space is depth 0.5 after the viewport transform.
    DrawQuad(*device, -1, -1, 1, 1, 0.0f);
    float stored = -1.0f;
    glReadPixels(8, 8, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &stored);
    EXPECT_NEAR(0.5f, stored, 1e-5f);
    ResetFixedFunctionState(*device);

    device->SetRenderTargets(nullptr, nullptr, -1);
    EXPECT_TRUE(IsColorWriteAllowedGL());
    glBindTexture(GL_TEXTURE_2D, depth->textureID);
    // The texel checked, 8 * 16 + 8, is pixel (8, 8), the same one that was read from the
    // framebuffer.
    std::vector<float> texels(16 * 16);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, texels.data());
    EXPECT_NEAR(0.5f, texels[8 * 16 + 8], 1e-5f);
}

TEST_F(RenderTargetGL, EachCubeFaceIsATargetOfItsOwn)
{
    RenderSurfaceGL* cube = Color(16, kRTFormatARGB32, true);
    RenderSurfaceGL* depth = Depth(16);
    ASSERT_NE(nullptr, cube);
    // As a cube render texture is set up: its parameters bind it to unit 0.
    device->SetTextureParams(cube->textureID, kTexDimCube, kTexFilterBilinear, kTexWrapClamp, 1, false);
    // All six faces are drawn before any is read, so a draw that lands on the wrong face shows up.
    // Each face has its own clear colour: face 2 gets (0.4, 0.6, 0.5), which is 102 and 153 in red
    // and green. The depth surface is shared, and Fill clears it for each face.
    for (int face = 0; face < 6; ++face)
    {
        device->SetRenderTargets(cube, depth, face);
        device->SetViewport(0, 0, 16, 16);
        Fill(ColorRGBAf(face / 5.0f, 1.0f - face / 5.0f, 0.5f, 1.0f));
        // An untextured quad over the left half keeps its own colour.
        device->SetColor(ColorRGBAf(1, 1, 1, 1));
        DrawQuad(*device, -1, -1, 0, 1, 0);
    }
    device->SetRenderTargets(nullptr, nullptr, -1);
    glBindTexture(GL_TEXTURE_CUBE_MAP, cube->textureID);
    for (int face = 0; face < 6; ++face)
    {
        // The enums of the six faces are consecutive, so adding the face number selects the right
        // one.
        const std::vector<std::uint8_t> pixels =
            TextureLevel(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, 16, 16);
        const Rgba8 texel = FirstPixel(pixels);
        EXPECT_TRUE(IsNear({255, 255, 255, 255}, texel)) << face << ": " << texel;
        // Texel (12, 8) lies in the right half, which the quad over columns 0 to 7 leaves at the
        // clear colour.
        const std::uint8_t* right = &pixels[(8 * 16 + 12) * 4];
        const Rgba8 cleared = {right[0], right[1], right[2], right[3]};
        EXPECT_TRUE(IsNear(ToBytes(face / 5.0f, 1.0f - face / 5.0f, 0.5f, 1.0f), cleared))
            << face << ": " << cleared;
    }
}

TEST_F(RenderTargetGL, LeavingAPowerOfTwoTargetRegeneratesItsMipMaps)
{
    RenderSurfaceGL* pot = Color(32, kRTFormatARGB32, false, true);
    RenderSurfaceGL* npot = Keep(device->CreateRenderColorSurface(device->CreateTextureID(), 30, 30,
                                                                  kRTFormatARGB32, false, false, true));
    RenderSurfaceGL* depth = Depth(32);
    ASSERT_NE(nullptr, npot);
    // Binding npot leaves pot, and the switch to the window afterwards leaves npot, so both
    // surfaces go through the step that may rebuild mip levels.
    for (RenderSurfaceGL* surface : {pot, npot})
    {
        device->SetRenderTargets(surface, depth, -1);
        Fill(ColorRGBAf(0, 1, 0, 1));
    }
    device->SetRenderTargets(nullptr, nullptr, -1);
    glBindTexture(GL_TEXTURE_2D, pot->textureID);
    // Only level 0 was cleared to green, so green in level 1 proves that it was regenerated.
    EXPECT_TRUE(IsNear({0, 255, 0, 255}, FirstPixel(TextureLevel(GL_TEXTURE_2D, 1, 16, 16))));
    glBindTexture(GL_TEXTURE_2D, npot->textureID);
    // Level 1 of the 30 x 30 surface is 15 x 15. It must not turn green, because surfaces that are
    // no power of two are left out.
    EXPECT_FALSE(IsNear({0, 255, 0, 255}, FirstPixel(TextureLevel(GL_TEXTURE_2D, 1, 15, 15))));
}

TEST_F(RenderTargetGL, DestroyingTheActiveTargetWarnsAndFallsBackToTheWindow)
{
    // Created without Keep, because the test destroys this surface itself.
    RenderSurfaceGL* color = device->CreateRenderColorSurface(device->CreateTextureID(), 16, 16,
                                                              kRTFormatARGB32, true, false, true);
    RenderSurfaceGL* depth = Depth(16);
    device->SetRenderTargets(color, depth, -1);
    LogCapture log;
    device->DestroyRenderSurface(color);
    EXPECT_EQ(nullptr, color);
    ASSERT_EQ(1u, log.Count());
    EXPECT_TRUE(
        log.Contains("RenderTexture warning: Destroying active render texture. Switching to main context."));
    EXPECT_EQ(nullptr, device->GetActiveRenderColorSurface());
    EXPECT_EQ(0, Integer(GL_FRAMEBUFFER_BINDING_EXT));
    // The pointer is null by now; destroying null does nothing and logs nothing.
    device->DestroyRenderSurface(color);
    EXPECT_EQ(1u, log.Count());

    // A pair with one surface missing is no framebuffer: it draws to the window.
    RenderSurfaceGL* other = Color(16);
    const std::pair<RenderSurfaceGL*, RenderSurfaceGL*> halves[] = {{other, nullptr}, {nullptr, depth}};
    for (const auto& [halfColor, halfDepth] : halves)
    {
        // A complete pair is bound before each half, so that falling back to the window is a real
        // change and not the state left by the previous round.
        device->SetRenderTargets(other, depth, -1);
        ASSERT_NE(0, Integer(GL_FRAMEBUFFER_BINDING_EXT));
        log.Clear();
        device->SetRenderTargets(halfColor, halfDepth, -1);
        // Unlike destroying an active target, passing half a pair is silent.
        EXPECT_EQ(0u, log.Count());
        EXPECT_EQ(0, Integer(GL_FRAMEBUFFER_BINDING_EXT));
        EXPECT_EQ(nullptr, device->GetActiveRenderColorSurface());
        EXPECT_EQ(nullptr, device->GetActiveRenderDepthSurface());
    }
}

TEST_F(RenderTargetGL, TheInvertedProjectionStoresTheImageUpsideDown)
{
    RenderSurfaceGL* color = Color(32);
    device->SetRenderTargets(color, Depth(32), -1);
    device->SetInvertProjectionMatrix(true);
    device->SetProjectionMatrix(Matrix4x4f::identity);
    Fill(ColorRGBAf(0, 0, 0, 1));
    device->SetColor(ColorRGBAf(1, 1, 1, 1));
    // The top half of the image lands in the bottom rows.
    DrawQuad(*device, -1, 0, 1, 1);
    // Row 0 is the bottom. Upright, the quad from y = 0 to 1 would fill rows 16 to 31; inverted it
    // fills rows 0 to 15, so row 5 is white and row 25 keeps the black clear.
    EXPECT_TRUE(IsNear({255, 255, 255, 255}, ReadPixel(5, 5)));
    EXPECT_TRUE(IsNear({0, 0, 0, 255}, ReadPixel(5, 25)));
    device->SetInvertProjectionMatrix(false);
}

class ReadbackGL : public RenderTargetGL
{
protected:
    // A 32 x 32 target whose pixel (x, y) is (8x, 8y, 100, 200).
    void SetUp() override
    {
        RenderTargetGL::SetUp();
        device->SetRenderTargets(Color(32), Depth(32), -1);
        std::vector<std::uint8_t> pixels;
        // Rows run in the outer loop from the bottom up, the order glDrawPixels expects. The
        // largest value, 8 * 31 = 248, still fits a byte, so each pixel tells its own position
        // exactly.
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                pixels.insert(pixels.end(), {std::uint8_t(8 * x), std::uint8_t(8 * y), 100, 200});
        // Sets the raster position in window coordinates, so the current matrices have no say in
        // where the image lands.
        glWindowPos2i(0, 0);
        glDrawPixels(32, 32, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
};

TEST_F(ReadbackGL, ReadbackImageConvertsToTheImageFormat)
{
    struct Case
    {
        int format;
        std::vector<std::uint8_t> expected;
    };
    // Pixel (3, 2) of the target.
    const Case cases[] = {
        {kTexFormatAlpha8, {200}}, {kTexFormatRGB24, {24, 16, 100}}, {kTexFormatARGB32, {200, 24, 16, 100}}};
    for (const Case& test : cases)
    {
        const int bytes = int(test.expected.size());
        // The 0xEE filling matches none of the expected values, so any byte that still holds it
        // was not written.
        std::vector<std::uint8_t> pixels(4 * 4 * bytes, 0xEE);
        ReadbackDestination image{test.format, 4, 4, 4 * bytes, pixels.data()};
        // The 2 x 2 block at (2, 2) goes to (1, 0) in the image. Target pixel (3, 2) therefore
        // lands at (2, 0), between the untouched pixels 0 and 3 of the first row.
        EXPECT_TRUE(device->ReadbackImage(image, 2, 2, 2, 2, 1, 0)) << test.format;
        const std::vector<std::uint8_t> pixel(pixels.begin() + 2 * bytes, pixels.begin() + 3 * bytes);
        EXPECT_EQ(test.expected, pixel) << test.format;
        EXPECT_EQ(0xEE, pixels[0]) << test.format;
        EXPECT_EQ(0xEE, pixels[3 * bytes]) << test.format;
    }
    // A format that read-back does not support returns false and must leave the image as it was.
    std::vector<std::uint8_t> rgba(64, 0xEE);
    EXPECT_FALSE(device->ReadbackImage({kTexFormatRGBA32, 4, 4, 16, rgba.data()}, 0, 0, 4, 4, 0, 0));
    EXPECT_EQ(std::vector<std::uint8_t>(64, 0xEE), rgba);
}

TEST_F(ReadbackGL, ReadbackStaysInsideTheImageAndTheTarget)
{
    // An 8 x 8 RGB24 image with padded rows and guard bytes around it.
    const int rowBytes = 8 * 3 + 2;
    // Wider than two rows of 26 bytes, so a write that is one or two rows off still lands inside
    // the buffer and is noticed.
    const int guard = 64;
    struct Case
    {
        int x, y, width, height, destinationX, destinationY;
        bool result;
        // The image pixels written, as a rectangle, and the target pixel at its
        // lower-left corner.
        int writtenX, writtenY, writtenWidth, writtenHeight, sourceX, sourceY;
    };
    // A block is cut at both the image and the target. From (-2, -3), a 4 x 4 block loses two
    // columns and three rows, so 2 x 1 pixels starting at target (0, 0) are written to (2, 3). A
    // negative destination is refused with false, while a destination past the edge or an empty
    // block succeeds and writes nothing.
    const Case cases[] = {
        {0, 0, 4, 4, 6, 6, true, 6, 6, 2, 2, 0, 0},     {0, 0, 100, 100, 0, 0, true, 0, 0, 8, 8, 0, 0},
        {30, 29, 8, 8, 0, 0, true, 0, 0, 2, 3, 30, 29}, {-2, -3, 4, 4, 0, 0, true, 2, 3, 2, 1, 0, 0},
        {0, 0, 4, 4, -1, 0, false, 0, 0, 0, 0, 0, 0},   {0, 0, 4, 4, 0, -5, false, 0, 0, 0, 0, 0, 0},
        {0, 0, 4, 4, 8, 0, true, 0, 0, 0, 0, 0, 0},     {0, 0, 0, 4, 0, 0, true, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& test : cases)
    {
        std::vector<std::uint8_t> buffer(guard + rowBytes * 8 + guard, 0xEE);
        ReadbackDestination image{kTexFormatRGB24, 8, 8, rowBytes, buffer.data() + guard};
        EXPECT_EQ(test.result, device->ReadbackImage(image, test.x, test.y, test.width, test.height,
                                                     test.destinationX, test.destinationY))
            << test.x << "," << test.y << " to " << test.destinationX << "," << test.destinationY;
        for (int i = 0; i < int(buffer.size()); ++i)
        {
            const int offset = i - guard;
            // Integer division rounds toward zero, so bytes just before the image would count as
            // row 0 without the explicit -1.
            const int row = offset >= 0 ? offset / rowBytes : -1;
            const int column = offset >= 0 ? offset % rowBytes / 3 : -1;
            // The test against 24 leaves out the two padding bytes of each row, which must stay
            // untouched as well.
            const bool inside = offset >= 0 && offset % rowBytes < 24 && row >= test.writtenY &&
                                row < test.writtenY + test.writtenHeight && column >= test.writtenX &&
                                column < test.writtenX + test.writtenWidth;
            if (!inside)
            {
                ASSERT_EQ(0xEE, buffer[i])
                    << "byte " << offset << " written for case " << test.x << "," << test.y;
                continue;
            }
            // Maps an image pixel back to its source. In the (-2, -3) case, pixel (3, 3) comes
            // from target (0 + 3 - 2, 0 + 3 - 3) = (1, 0) and must hold 8, 0, 100.
            const int sourceX = test.sourceX + column - test.writtenX;
            const int sourceY = test.sourceY + row - test.writtenY;
            const int channel = offset % rowBytes % 3;
            const int expected = channel == 0 ? 8 * sourceX : channel == 1 ? 8 * sourceY : 100;
            ASSERT_EQ(expected, buffer[i]) << "pixel " << column << "," << row;
        }
    }
}

TEST_F(ReadbackGL, GrabCopiesTheActiveTargetIntoATexture)
{
    RenderSurfaceGL* grab = Color(16);
    // Creating the texture leaves the 32 x 32 target active, so that is what gets copied, to the
    // lower-left corner of the texture.
    device->GrabIntoRenderTexture(grab, 4, 5, 8, 8);
    // Larger than the texture: cut to its size.
    RenderSurfaceGL* small = Color(4);
    device->GrabIntoRenderTexture(small, 0, 0, 32, 32);
    device->SetRenderTargets(nullptr, nullptr, -1);
    glBindTexture(GL_TEXTURE_2D, grab->textureID);
    const std::vector<std::uint8_t> texels = TextureLevel(GL_TEXTURE_2D, 0, 16, 16);
    // Texel (0, 0) comes from target (4, 5), giving 8 * 4 = 32 and 8 * 5 = 40. The tolerance is 0
    // because a copy between equal formats must not change a byte.
    EXPECT_TRUE(IsNear({32, 40, 100, 200}, FirstPixel(texels), 0)) << FirstPixel(texels);
    // Texel (7, 7) is the last one of the 8 x 8 block and comes from target (11, 12), hence 88 and
    // 96.
    const std::size_t at = (7 * 16 + 7) * 4;
    EXPECT_TRUE(IsNear({88, 96, 100, 200}, {texels[at], texels[at + 1], texels[at + 2], texels[at + 3]}, 0));
    glBindTexture(GL_TEXTURE_2D, small->textureID);
    const std::vector<std::uint8_t> smallTexels = TextureLevel(GL_TEXTURE_2D, 0, 4, 4);
    // Byte 60 starts the last of the 16 texels, (3, 3), so its red and green are both 24. The
    // oversized grab was cut and not scaled down.
    const Rgba8 corner{smallTexels[60], smallTexels[61], smallTexels[62], smallTexels[63]};
    EXPECT_TRUE(IsNear({24, 24, 100, 200}, corner, 0)) << corner;
}
} // namespace
