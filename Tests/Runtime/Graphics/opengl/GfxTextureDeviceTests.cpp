// Textures on the real GL device: a Texture2D uploads through the installed
// textures' device, draws through the device's texture unit, and reads the
// frame back into another texture.
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsContext.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/opengl/GfxTextureDevice.h"
#include "Tests/TestSupport/ConsoleCapture.h"
#include "Tests/TestSupport/Graphics/TextureFakes.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
constexpr int kWidth = 64;
constexpr int kHeight = 32;

class GfxTextureDeviceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        StartTextureModel();
        SetUseOffscreenMasterContext(true);
    }

    void SetUp() override
    {
        ConsoleCapture quiet;
        ASSERT_TRUE(InitializeGfxDevice());
        quiet.Finish();
        InstallGfxTextureDevice();
        device = GetGfxDevicePtr();
    }

    void TearDown() override
    {
        RemoveGfxTextureDevice();
        DestroyGfxDevice();
    }

    // A quad over the viewport showing unit 0's texture as it is.
    void DrawTexture(int textureID)
    {
        device->SetViewport(0, 0, kWidth, kHeight);
        device->SetProjectionMatrix(Matrix4x4f::identity);
        device->SetViewMatrix(Matrix4x4f::identity);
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
    for (int pixel = 0; pixel < kWidth * kHeight; ++pixel)
        wrong += std::memcmp(frame->GetRawImageData() + pixel * 4 + 1, texture->GetRawImageData() + pixel * 3,
                             3) != 0;
    EXPECT_EQ(0, wrong);

    // Sampling settings reach the texture: bilinear between two texels.
    texture->SetFilterMode(1);
    texture->ApplySettings();
    GLint filter = 0;
    glBindTexture(GL_TEXTURE_2D, id);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
    EXPECT_EQ(GL_LINEAR, filter);

    DestroyObjectLocked(frame);
    DestroyObjectLocked(texture);
    EXPECT_FALSE(GetTextureDevice().TextureExists(id));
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
} // namespace
