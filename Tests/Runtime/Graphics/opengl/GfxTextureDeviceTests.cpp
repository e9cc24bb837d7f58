// Textures on the real GL device: a Texture2D uploads through the installed
// textures' device, draws through the device's texture unit, and reads the
// frame back into another texture.
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsContext.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/opengl/GfxRenderSurfaceDevice.h"
#include "Runtime/Graphics/opengl/GfxTextureDevice.h"
#include "Tests/TestSupport/ConsoleCapture.h"
#include "Tests/TestSupport/Graphics/TextureFakes.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// These sizes keep the upload test's colours inside a byte: x * 4 reaches 63 * 4 = 252 and y * 8
// reaches 31 * 8 = 248. They are also the viewport in DrawTexture, so a texture of this size lands
// one texel on each pixel.
constexpr int kWidth = 64;
constexpr int kHeight = 32;

// Every test gets a device of its own, so statistics, unit stamps and the GL error state do not
// carry over from the test before. The texture and render surface devices are installed on top of
// the graphics device and have to go before it does.
class GfxTextureDeviceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The object model and the offscreen setting are shared by the suite; both must be in
        // place before the first SetUp initialises a device.
        StartTextureModel();
        SetUseOffscreenMasterContext(true);
    }

    void SetUp() override
    {
        ConsoleCapture quiet;
        ASSERT_TRUE(InitializeGfxDevice());
        quiet.Finish();
        InstallGfxTextureDevice();
        InstallGfxRenderSurfaceDevice();
        device = GetGfxDevicePtr();
    }

    void TearDown() override
    {
        // Taken down in the reverse order of SetUp, while the graphics device still exists.
        RemoveGfxRenderSurfaceDevice();
        RemoveGfxTextureDevice();
        DestroyGfxDevice();
    }

    // A quad over the viewport showing unit 0's texture as it is.
    void DrawTexture(int textureID)
    {
        device->SetViewport(0, 0, kWidth, kHeight);
        // With identity matrices the vertices below are clip space positions, so -1 to 1 spans the
        // viewport.
        device->SetProjectionMatrix(Matrix4x4f::identity);
        device->SetViewMatrix(Matrix4x4f::identity);
        // Without a depth test the quad shows whatever the depth buffer holds from earlier
        // drawing.
        DepthStateDesc noDepth;
        noDepth.depthFunc = kFuncDisabled;
        device->SetDepthState(device->CreateDepthState(noDepth));
        device->SetFFLighting(false, false, 0);
        device->SetTexture(0, textureID, kTexDim2D);
        device->SetColor(ColorRGBAf(1, 1, 1, 1));
        device->ImmediateBegin(kPrimitiveQuads);
        const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (const auto& corner : corners)
        {
            // The coordinate has to be given before its vertex, because the vertex takes the
            // current one. Corner (1, 0) goes to position (1, -1), so the texture's first row ends
            // up at the bottom of the frame.
            device->ImmediateTexCoordAll(corner[0], corner[1], 0);
            device->ImmediateVertex(corner[0] * 2 - 1, corner[1] * 2 - 1, 0);
        }
        device->ImmediateEnd();
        device->DisableTextureUnit(0);
    }

    GfxDevice* device = nullptr;
};

TEST_F(GfxTextureDeviceTest, ATextureUploadsDrawsAndReadsTheFrameBack)
{
    Texture2D* texture = NewObject<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(kWidth, kHeight, kTexFormatRGB24));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            // Three bytes per pixel, and no two pixels alike: (5, 2) holds 20, 16, 77. An image
            // that came back shifted, flipped or with swapped channels would therefore fail the
            // comparison.
            std::uint8_t* p = texture->GetRawImageData() + (y * kWidth + x) * 3;
            p[0] = std::uint8_t(x * 4);
            p[1] = std::uint8_t(y * 8);
            p[2] = 77;
        }
    texture->SetFilterMode(0);
    texture->Apply();
    const int id = texture->GetTextureID();
    ASSERT_NE(0, id);
    EXPECT_TRUE(GetTextureDevice().TextureExists(id));

    DrawTexture(id);
    // The frame read into an ARGB32 texture through the device's read-back.
    Texture2D* frame = NewObject<Texture2D>();
    ASSERT_TRUE(frame->InitTexture(kWidth, kHeight, kTexFormatARGB32));
    frame->ReadPixels(0, 0, 0, kWidth, kHeight, 0, 0, false, false);
    int wrong = 0;
    // ARGB32 puts alpha first, so the + 1 steps over it and the three colour bytes line up with
    // RGB24. For pixel 10 that compares bytes 41 to 43 of the frame with bytes 30 to 32 of the
    // source.
    for (int pixel = 0; pixel < kWidth * kHeight; ++pixel)
        wrong += std::memcmp(frame->GetRawImageData() + pixel * 4 + 1, texture->GetRawImageData() + pixel * 3,
                             3) != 0;
    EXPECT_EQ(0, wrong);

    // Sampling settings reach the texture: bilinear between two texels.
    texture->SetFilterMode(1);
    texture->ApplySettings();
    GLint filter = 0;
    // The query answers for the texture bound at that moment, so the texture is bound by its GL
    // name first.
    glBindTexture(GL_TEXTURE_2D, id);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
    EXPECT_EQ(GL_LINEAR, filter);

    DestroyObjectLocked(frame);
    DestroyObjectLocked(texture);
    // Destroying the object must also delete its GL texture, not just the memory on the CPU side.
    EXPECT_FALSE(GetTextureDevice().TextureExists(id));
    // GL holds an error until somebody reads it, so one check at the end covers the calls made
    // before it.
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST_F(GfxTextureDeviceTest, OwnerStampsLiveOnTheDeviceUnits)
{
    TextureDevice& textures = GetTextureDevice();
    const TextureUnitStamp stamp{12, 3};
    EXPECT_FALSE(textures.HasTextureOwnerStamp(2, stamp));
    textures.SetTextureOwnerStamp(2, stamp);
    EXPECT_TRUE(textures.HasTextureOwnerStamp(2, stamp));
    // Binding for an environment keeps the stamp; the device binding for
    // somebody else clears it.
    const int id = textures.CreateTextureID();
    textures.SetTexture(2, id, kTexDim2D);
    EXPECT_TRUE(textures.HasTextureOwnerStamp(2, stamp));
    device->SetTexture(2, id, kTexDim2D);
    EXPECT_FALSE(textures.HasTextureOwnerStamp(2, stamp));
    device->DisableTextureUnit(2);
}
// Whether every pixel of an ARGB32 read-back is the colour, within 1.
bool AllPixelsAre(const Texture2D& image, const std::uint8_t argb[4])
{
    const int pixels = image.GetDataWidth() * image.GetDataHeight();
    // The bytes become int before the subtraction, so 50 - 51 gives -1 and not 255, and the
    // tolerance works in both directions. An image without pixels passes.
    for (int pixel = 0; pixel < pixels; ++pixel)
        for (int channel = 0; channel < 4; ++channel)
            if (std::abs(image.GetRawImageData()[pixel * 4 + channel] - argb[channel]) > 1)
                return false;
    return true;
}

TEST_F(GfxTextureDeviceTest, ARenderTextureIsClearedSampledAndReadBack)
{
    RenderTexture* target = NewObject<RenderTexture>();
    target->SetWidth(256);
    target->SetHeight(128);
    target->SetFilterMode(0);
    // No Create call comes first: activating the texture is expected to make its surfaces.
    ASSERT_TRUE(RenderTexture::SetActive(target));
    EXPECT_TRUE(device->GetInvertProjectionMatrix());
    // Entries 2 and 3 are width and height; the viewport must follow the new target by itself.
    int viewport[4];
    device->GetViewport(viewport);
    EXPECT_EQ(256, viewport[2]);
    EXPECT_EQ(128, viewport[3]);
    device->Clear(kClearAll, ColorRGBAf(0.2f, 0.4f, 0.6f, 0.8f), 1.0f, 0);
    // The clear colour in bytes with alpha in front: 0.8 * 255 = 204, then 51, 102 and 153 for
    // red, green and blue.
    const std::uint8_t argb[4] = {204, 51, 102, 153};

    Texture2D* inside = NewObject<Texture2D>();
    ASSERT_TRUE(inside->InitTexture(256, 128, kTexFormatARGB32));
    // The target is still active, so this reads the render texture and not the screen.
    inside->ReadPixels(0, 0, 0, 256, 128, 0, 0, false, false);
    EXPECT_TRUE(AllPixelsAre(*inside, argb));

    // Back on the screen, the texture drawn over the viewport.
    ASSERT_TRUE(RenderTexture::SetActive(nullptr));
    EXPECT_FALSE(device->GetInvertProjectionMatrix());
    // The screen is cleared to zeros so that the expected colour can only come from the quad drawn
    // next.
    device->Clear(kClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    DrawTexture(target->GetTextureID());
    Texture2D* frame = NewObject<Texture2D>();
    ASSERT_TRUE(frame->InitTexture(kWidth, kHeight, kTexFormatARGB32));
    frame->ReadPixels(0, 0, 0, kWidth, kHeight, 0, 0, false, false);
    EXPECT_TRUE(AllPixelsAre(*frame, argb));

    DestroyObjectLocked(frame);
    DestroyObjectLocked(inside);
    DestroyObjectLocked(target);
    EXPECT_EQ(0, device->GetFrameStats().GetRenderTextureBytes());
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST_F(GfxTextureDeviceTest, DepthAndShadowMapRenderTexturesAreCreated)
{
    RenderTexture* depth = NewObject<RenderTexture>();
    depth->SetColorFormat(kRTFormatDepth);
    depth->SetWidth(64);
    depth->SetHeight(64);
    ASSERT_TRUE(depth->Create());
    // Depth only: the depth surface on the texture's own name.
    EXPECT_NE(nullptr, depth->GetColorSurface());
    EXPECT_GT(depth->GetDepthSurfaceMemory(), 0);
    EXPECT_TRUE(glIsTexture(depth->GetTextureID()));
    // This one can become the target because it has a colour surface object even though it stores
    // depth only. It stays active so that the refused switch below has something to leave in
    // place.
    ASSERT_TRUE(RenderTexture::SetActive(depth));
    device->Clear(kClearDepth, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);

    // This GL has no shadow-map format: a depth surface on the second name.
    RenderTexture* shadow = NewObject<RenderTexture>();
    shadow->SetColorFormat(kRTFormatShadowMap);
    shadow->SetWidth(64);
    shadow->SetHeight(64);
    ASSERT_TRUE(shadow->Create());
    EXPECT_EQ(nullptr, shadow->GetColorSurface());
    EXPECT_TRUE(shadow->IsDepthATexture());
    EXPECT_TRUE(glIsTexture(shadow->GetSecondaryTextureID()));
    // Without a colour surface the device cannot draw into it: the target stays.
    EXPECT_FALSE(RenderTexture::SetActive(shadow));
    EXPECT_EQ(depth, RenderTexture::GetActive());

    // Switching render textures off releases every surface.
    RenderTexture::SetEnabled(false);
    EXPECT_EQ(nullptr, RenderTexture::GetActive());
    EXPECT_EQ(nullptr, device->GetActiveRenderColorSurface());
    EXPECT_FALSE(depth->IsCreated());
    EXPECT_FALSE(shadow->IsCreated());
    EXPECT_EQ(0, device->GetFrameStats().GetRenderTextureBytes());
    // The switch is static and would otherwise stay off for the tests that follow.
    RenderTexture::SetEnabled(true);
    DestroyObjectLocked(shadow);
    DestroyObjectLocked(depth);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST_F(GfxTextureDeviceTest, IdlePooledTexturesGiveTheirMemoryBack)
{
    RenderBufferManager pool;
    RenderTexture* texture =
        pool.GetTempBuffer(128, 128, kDepthFormat24Stencil8, kRTFormatARGB32, false, false);
    // Making the texture active once gives it memory to lose; it is then left again, so that it is
    // idle when it returns to the pool.
    ASSERT_TRUE(RenderTexture::SetActive(texture));
    ASSERT_TRUE(RenderTexture::SetActive(nullptr));
    pool.ReleaseTempBuffer(texture);
    EXPECT_GT(device->GetFrameStats().GetRenderTextureBytes(), 0);
    // The texture may survive some of these calls, as the pool keeps idle buffers for reuse, but
    // sixteen must be enough to drop it.
    for (int frame = 0; frame < 16; ++frame)
        pool.GarbageCollectTempBuffers();
    EXPECT_EQ(0, device->GetFrameStats().GetRenderTextureBytes());
}
} // namespace
