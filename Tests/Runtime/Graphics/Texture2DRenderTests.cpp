/*
 * Draws textures on a real GL device and compares the resulting frame with the bytes the textures
 * held. The 2D test passes each texture through a serialized round trip, uploads it with the
 * after-load call, draws it as a quad, and then uses that same frame as the source for
 * Texture2D::ReadPixels. The cubemap test gives the six faces different colours and samples along
 * each axis. Both tests share one device, so what one leaves bound is still there for the next.
 */
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/MemoryBufferTransfer.h"
#include "Tests/TestSupport/Graphics/GLTextureDevice.h"
#include "Tests/TestSupport/Graphics/TextureFakes.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// 100 x 60 rounds up to 128 x 64, so both texture sizes used below fill the frame with one texel
// per pixel and can be compared exactly.
constexpr int kFrameWidth = 128;
constexpr int kFrameHeight = 64;

// One GL device per process, made on first use.
GLTextureDevice& SharedDevice()
{
    // Runs on each call, and on the first one before the static device is constructed.
    StartTextureModel();
    static GLTextureDevice device(kFrameWidth, kFrameHeight);
    return device;
}

// A texture written to a stream and read back, as a level loads it, before
// its after-load upload.
Texture2D* LoadedTexture(int width, int height, bool readable)
{
    Texture2D* source = NewObject<Texture2D>();
    EXPECT_TRUE(source->InitTexture(width, height, kTexFormatRGB24));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            std::uint8_t* p = source->GetRawImageData() + (y * width + x) * 3;
            // The factors keep neighbours distinct within a byte: column 127 gives 254 and row 63
            // gives 252, so a shifted or flipped picture shows up as mismatches.
            p[0] = static_cast<std::uint8_t>(x * 2);
            p[1] = static_cast<std::uint8_t>(y * 4);
            p[2] = static_cast<std::uint8_t>(x < width / 2 ? 40 : 220);
        }
    source->SetFilterMode(0);
    // Set on the source, not on the loaded texture: the flag has to arrive through the stream.
    source->SetIsReadable(readable);
    std::vector<UInt8> bytes;
    EXPECT_TRUE(WriteToMemoryBuffer(bytes, 0, [&](auto& write) { source->Transfer(write); }));
    DestroyObjectLocked(source);
    Texture2D* loaded = NewObject<Texture2D>();
    EXPECT_TRUE(
        ReadFromMemoryBuffer<StreamReadTransfer>(bytes, 0, [&](auto& read) { loaded->Transfer(read); }));
    return loaded;
}

TEST(Texture2DRenderTest, LoadedTexturesDrawTheirUploadedPictureAndReadItBack)
{
    GLTextureDevice& device = SharedDevice();
    ASSERT_TRUE(device.IsValid());

    struct Case
    {
        int width, height;
        bool readable;
    };
    const Case cases[] = {{128, 64, true}, {128, 64, false}, {100, 60, true}, {100, 60, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.width << " x " << c.height << (c.readable ? "" : ", not readable"));
        Texture2D* texture = LoadedTexture(c.width, c.height, c.readable);
        // The power-of-two picture the device gets: the image, or its scaled copy.
        const TextureImageData& scaled = texture->GetScaledCopy();
        ASSERT_EQ(scaled.width, kFrameWidth);
        ASSERT_NE(scaled.data, nullptr);
        // Copied before OnAfterLoad, because a texture that is not readable frees its pixels once
        // they are uploaded.
        const std::vector<std::uint8_t> expected(scaled.data, scaled.data + scaled.imageSize);
        texture->OnAfterLoad(1);
        EXPECT_EQ(texture->GetRawImageData() != nullptr, c.readable);

        // The qualified call gives the main texture, which shows the scaled picture. For 100 x 60
        // the override gives a second texture's ID after the upload.
        device.SetTexture(0, texture->Texture::GetTextureID(), kTexDim2D);
        device.DrawTexturedQuad();
        const std::vector<unsigned char> frame = device.ReadPixels();
        int mismatches = 0;
        // The frame has four bytes a pixel and the expected picture three, so only the colours are
        // compared. Counting gives one failure for a wrong picture instead of thousands.
        for (int pixel = 0; pixel < kFrameWidth * kFrameHeight; ++pixel)
            mismatches += std::memcmp(&frame[pixel * 4], &expected[pixel * 3], 3) != 0;
        EXPECT_EQ(mismatches, 0);

        // The rendered frame read into a texture, as is and flipped.
        for (bool flip : {false, true})
        {
            Texture2D* target = NewObject<Texture2D>();
            ASSERT_TRUE(target->InitTexture(kFrameWidth, kFrameHeight, kTexFormatARGB32));
            target->ReadPixels(0, 0, 0, kFrameWidth, kFrameHeight, 0, 0, flip, false);
            int wrong = 0;
            for (int y = 0; y < kFrameHeight; ++y)
                for (int x = 0; x < kFrameWidth; ++x)
                {
                    // ARGB32 stores alpha first, hence read + 1. Flipped, frame row 0 is found in
                    // texture row 63.
                    const std::uint8_t* read =
                        target->GetRawImageData() + ((flip ? kFrameHeight - 1 - y : y) * kFrameWidth + x) * 4;
                    wrong += std::memcmp(read + 1, &frame[(y * kFrameWidth + x) * 4], 3) != 0;
                }
            EXPECT_EQ(wrong, 0) << flip;
            DestroyObjectLocked(target);
        }
        DestroyObjectLocked(texture);
    }
}
TEST(Texture2DRenderTest, CubemapSampledAlongEachAxisShowsThatFace)
{
    GLTextureDevice& device = SharedDevice();
    ASSERT_TRUE(device.IsValid());
    Cubemap* cube = NewObject<Cubemap>();
    ASSERT_TRUE(cube->InitTexture(64, 64, kTexFormatRGB24));
    const std::uint8_t colors[6][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                       {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
    // GetCompleteImageSize() is the size of one face here, and the faces follow each other: face 2
    // starts at twice that size.
    for (int face = 0; face < 6; ++face)
        for (int pixel = 0; pixel < 64 * 64; ++pixel)
            std::memcpy(cube->GetRawImageData() + face * cube->GetCompleteImageSize() + pixel * 3,
                        colors[face], 3);
    cube->Apply();
    // In the order of the faces, so one index serves both the direction and the expected colour.
    const float directions[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    device.SetTexture(0, cube->GetTextureID(), kTexDimCube);
    for (int face = 0; face < 6; ++face)
    {
        device.DrawQuadWithTexCoord(directions[face][0], directions[face][1], directions[face][2]);
        const std::vector<unsigned char> frame = device.ReadPixels();
        const unsigned char* centre = &frame[(kFrameHeight / 2 * kFrameWidth + kFrameWidth / 2) * 4];
        EXPECT_EQ(0, std::memcmp(centre, colors[face], 3)) << "face " << face;
    }
    // The shared device outlives this test, so the cube is unbound before it is destroyed.
    device.SetTexture(0, 0, kTexDim2D);
    DestroyObjectLocked(cube);
}
} // namespace
