/*
 * Checks Texture2D's handling of its pixels, and the DXT compressor below it, against a device
 * that records its calls. The fixture makes textures, fills them, and writes them to byte streams
 * or reads them from such streams; tests change those streams at known offsets to imitate files
 * that do not add up. Results are judged by the bytes a texture holds, the uploads, readbacks and
 * deletions recorded in m_Device, and the messages caught by a LogCapture. The DXTCompressionTest
 * cases need no texture and call the compressor on plain buffers.
 */
#include "Runtime/BaseClasses/PersistentManagerInterface.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/ImageConversion.h"
#include "Runtime/Graphics/DXTCompression.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageEncoding.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/MemoryBufferTransfer.h"
#include "Tests/TestSupport/Graphics/TextureFakes.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// A colour as the texture stores it and reads it back.
float ToByteValue(float value)
{
    // Rounds to the nearest of the 256 byte values: 0.5 becomes int(128.0) = 128, which reads back
    // as 128 / 255 and not as 0.5.
    return int(value * 255.0f + 0.5f) / 255.0f;
}

// Owns the textures its tests make. They are destroyed in TearDown, which runs before the
// fixture's members go, so m_Device still exists at that point. A test must not destroy a texture
// it got from here, or it would be destroyed twice.
class Texture2DTest : public ::testing::Test
{
protected:
    void SetUp() override { StartTextureModel(); }
    void TearDown() override
    {
        for (Texture2D* texture : m_Textures)
            DestroyObjectLocked(texture);
    }

    Texture2D* Make()
    {
        // Listed as soon as it is made, so a test that leaves early through a failed ASSERT still
        // has it destroyed.
        m_Textures.push_back(NewObject<Texture2D>());
        return m_Textures.back();
    }

    // A texture of one colour per byte pattern, made and filled.
    Texture2D* Filled(int width, int height, int format, std::uint8_t value, int flags = 0)
    {
        Texture2D* texture = Make();
        EXPECT_TRUE(texture->InitTexture(width, height, format, flags));
        std::memset(texture->GetRawImageData(), value, texture->GetCompleteImageSize());
        // The memset reaches only the raw image. The scaled and padded copies were made by
        // InitTexture and would keep the old content without this call.
        texture->UpdateUploadCopies();
        return texture;
    }

    // Gives the texture's fields followed by its pixels, in this machine's byte order. Tests that
    // patch the result rely on the fixed offsets of those fields.
    std::vector<UInt8> Write(Texture2D* texture)
    {
        std::vector<UInt8> bytes;
        EXPECT_TRUE(WriteToMemoryBuffer(bytes, 0, [&](auto& write) { texture->Transfer(write); }));
        return bytes;
    }

    // The Reader type chooses the byte order. The result of the read is not checked, because
    // several tests pass streams the texture refuses and then look at the log and the empty
    // texture. OnAfterLoad is left to the caller, so reading alone does not run the upload step.
    template <class Reader> Texture2D* Read(const std::vector<UInt8>& bytes)
    {
        Texture2D* texture = Make();
        ReadFromMemoryBuffer<Reader>(bytes, 0, [&](auto& read) { texture->Transfer(read); });
        return texture;
    }

    RecordingTextureDevice m_Device;
    std::vector<Texture2D*> m_Textures;
};

TEST_F(Texture2DTest, InitTextureChecksSizeAndFormat)
{
    struct Case
    {
        int width, height, format;
        const char* error;
        // One image unless a case says otherwise; only the 4 x 4 ARGB32 case asks for none.
        int imageCount = 1;
    };
    const char* range = "Texture has out of range widht / height";
    // A texture without pixels is refused: every level would still be
    // described as one pixel wide, past its empty buffer.
    const Case cases[] = {{10000, 4, kTexFormatRGB24, nullptr},   {10001, 4, kTexFormatRGB24, range},
                          {-1, 4, kTexFormatRGB24, range},        {4, -1, kTexFormatRGB24, range},
                          {0, 5, kTexFormatARGB32, range},        {5, 0, kTexFormatRGB24, range},
                          {0, 0, kTexFormatAlpha8, range},        {4, 4, kTexFormatARGB32, range, 0},
                          {4, 4, 0, "TextureFormat is invalid!"}, {4, 4, 99, "TextureFormat is invalid!"}};
    // A side of 10000 is the largest accepted, and 10001 is refused. Zero or negative sides and an
    // image count of zero share the range message, while a bad format has its own.
    for (const Case& c : cases)
    {
        Texture2D* texture = Make();
        LogCapture log;
        EXPECT_EQ(texture->InitTexture(c.width, c.height, c.format, 0, c.imageCount), c.error == nullptr)
            << c.width << " x " << c.height;
        if (c.error != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.error));
            // A refused call leaves the texture without a size, not with the one it was asked for.
            EXPECT_EQ(texture->GetDataWidth(), 0);
        }
    }
}

TEST_F(Texture2DTest, NonPowerOfTwoGetsScaledAndPaddedCopies)
{
    Texture2D* npot = Make();
    ASSERT_TRUE(npot->InitTexture(100, 60, kTexFormatRGB24));
    for (const TextureImageData* copy : {&npot->GetScaledCopy(), &npot->GetPaddedCopy()})
    {
        EXPECT_EQ(copy->width, 128);
        EXPECT_EQ(copy->height, 64);
        EXPECT_EQ(copy->format, kTexFormatRGB24);
        // 128 * 64 * 3 bytes: the copies have the power-of-two size in the texture's own format,
        // without mip levels.
        EXPECT_EQ(copy->imageSize, 24576);
        EXPECT_NE(copy->data, npot->GetRawImageData());
    }
    EXPECT_NE(npot->GetScaledCopy().data, npot->GetPaddedCopy().data);
    // Follows the power-of-two size that goes to the device, not the 100 x 60 of the data.
    EXPECT_EQ(npot->GetTexelSize(), Vector2f(1.0f / 128, 1.0f / 64));
    EXPECT_EQ(npot->GetGLWidth(), 128);

    Texture2D* pot = Make();
    ASSERT_TRUE(pot->InitTexture(64, 64, kTexFormatRGB24));
    // A power-of-two texture needs no copies, so both descriptions point at its own pixels.
    // Comparing these pointers is how the tests tell whether a copy exists.
    EXPECT_EQ(pot->GetScaledCopy().data, pot->GetRawImageData());
    EXPECT_EQ(pot->GetPaddedCopy().data, pot->GetRawImageData());
    EXPECT_EQ(pot->GetTexelSize(), Vector2f(1.0f / 64, 1.0f / 64));
}

TEST_F(Texture2DTest, CopiesHoldTheScaledAndThePaddedPicture)
{
    Texture2D* texture = Make();
    ASSERT_TRUE(texture->InitTexture(100, 60, kTexFormatAlpha8));
    // Left half 10, right half 200; the last column 77.
    std::uint8_t* pixels = texture->GetRawImageData();
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x)
            pixels[y * 100 + x] = x == 99 ? 77 : x < 50 ? 10 : 200;
    // The pixels were written through the raw pointer, which the texture cannot notice, so the
    // copies must be refreshed by hand.
    texture->UpdateUploadCopies();
    const std::uint8_t* scaled = texture->GetScaledCopy().data;
    // Scaling maps column 10 to about 10 * 100 / 128 = 7.8, in the left half, and column 100 to
    // about 78, in the right half.
    EXPECT_EQ(scaled[5 * 128 + 10], 10);
    EXPECT_EQ(scaled[5 * 128 + 100], 200);
    // Padding leaves each pixel at its own coordinates and repeats the last column and row
    // outward. Column 127 therefore shows column 99 (77), and row 63 shows row 59, so column 60
    // there is 200.
    const std::uint8_t* padded = texture->GetPaddedCopy().data;
    EXPECT_EQ(padded[5 * 128 + 10], 10);
    EXPECT_EQ(padded[5 * 128 + 99], 77);
    EXPECT_EQ(padded[5 * 128 + 127], 77);
    EXPECT_EQ(padded[63 * 128 + 60], 200);
    EXPECT_EQ(padded[63 * 128 + 127], 77);
}

TEST_F(Texture2DTest, CompressedNonPowerOfTwoDecodesTheScaledCopyAndZeroesThePadding)
{
    Texture2D* texture = Filled(100, 60, kTexFormatDXT1, 0);
    // Every block: c0 = white above c1 = black, all indices 0 (white).
    std::uint8_t* blocks = texture->GetRawImageData();
    for (int i = 0; i < texture->GetCompleteImageSize(); i += 8)
    {
        const std::uint8_t block[8] = {0xff, 0xff, 0, 0, 0, 0, 0, 0};
        std::memcpy(blocks + i, block, 8);
    }
    // Both copies are derived again from the new blocks. Scaling needs single pixels, so that copy
    // is decoded to RGBA32, while padding can move whole blocks and stays DXT1.
    texture->UpdateUploadCopies();
    const TextureImageData& scaled = texture->GetScaledCopy();
    EXPECT_EQ(scaled.format, kTexFormatRGBA32);
    EXPECT_EQ(scaled.data[(63 * 128 + 127) * 4], 255);
    const TextureImageData& padded = texture->GetPaddedCopy();
    EXPECT_EQ(padded.format, kTexFormatDXT1);
    // 32 blocks a row; the image has 25 and 15 rows of them.
    EXPECT_EQ(padded.data[0], 0xff);
    // Block 24 is the last of the image's 25 in this row and block 25 the first of the padding.
    // Padding of blocks is zero, unlike uncompressed pixels, whose edge is repeated.
    EXPECT_EQ(padded.data[24 * 8], 0xff);
    EXPECT_EQ(padded.data[25 * 8], 0);
    EXPECT_EQ(padded.data[15 * 32 * 8], 0);
}

// ETC copies decode whole blocks; PVRTC, which nothing decodes, makes no
// copies and goes up as it is.
TEST_F(Texture2DTest, NonPowerOfTwoETCAndPVRTCStayInsideTheirBuffers)
{
    struct Case
    {
        int width, height, format;
        bool copies;
    };
    const Case cases[] = {{6, 6, kTexFormatETC_RGB4, true},
                          {100, 60, kTexFormatETC_RGB4, true},
                          {100, 60, kTexFormatPVRTC_RGB4, false},
                          {100, 60, kTexFormatPVRTC_RGBA2, false},
                          {6, 6, kTexFormatPVRTC_RGBA4, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " format " << c.format);
        Texture2D* texture = Filled(c.width, c.height, c.format, 0x5a, Texture2D::kMipMapFlag);
        // A differing pointer means a copy was made. For PVRTC both descriptions must point at the
        // raw blocks.
        EXPECT_EQ(texture->GetScaledCopy().data != texture->GetRawImageData(), c.copies);
        EXPECT_EQ(texture->GetPaddedCopy().data != texture->GetRawImageData(), c.copies);
        m_Device.uploads.clear();
        texture->Apply();
        // With copies, the scaled and the padded picture go up as two textures. Without them a
        // single upload carries the original format.
        ASSERT_EQ(m_Device.uploads.size(), c.copies ? 2u : 1u);
        EXPECT_EQ(m_Device.uploads[0].format, c.copies ? int(kTexFormatRGBA32) : c.format);
    }
}

// Reads a texture's stored bytes into it again, as the persistent manager
// reads its file, and runs the after-load step of a file.
class StoredTexture : public PersistentManagerInterface
{
public:
    // Registers itself as the process-wide manager for as long as it lives, so it must stay in
    // scope during the limit changes, and two of them cannot be used at once.
    explicit StoredTexture(std::vector<UInt8> bytes) : m_Bytes(std::move(bytes))
    {
        SetPersistentManagerInterface(this);
    }
    ~StoredTexture() override { SetPersistentManagerInterface(nullptr); }

    Object* ReadAndActivateObject(int) override { return nullptr; }
    Object* ReadObjectThreaded(int) override { return nullptr; }
    bool CanProduceObject(int) override { return false; }
    void MakeObjectTransient(int, int) override {}
    // The cast is unchecked, so the object has to be a Texture2D. The stored fields are read over
    // the live object, and the after-load step then uploads the pixels and, for a texture that is
    // not readable, frees them again.
    void ReloadFromDisk(Object& object) override
    {
        Texture2D& texture = static_cast<Texture2D&>(object);
        ReadFromMemoryBuffer<StreamReadTransfer>(m_Bytes, 0, [&](auto& read) { texture.Transfer(read); });
        texture.OnAfterLoad(1);
        ++reads;
    }

    int reads = 0;

private:
    std::vector<UInt8> m_Bytes;
};

// A texture whose pixels were freed after the upload is read from its file
// again when the master texture limit changes, keeping the settings changed
// since; readable ones upload what they hold, and one made at run time
// without pixels keeps what the device has.
TEST_F(Texture2DTest, MasterLimitChangeBringsBackPixelsFreedAfterUpload)
{
    Texture2D* stored = Filled(64, 64, kTexFormatRGB24, 3, Texture2D::kMipMapFlag);
    // Set before writing, so the file and the texture read from it both carry the flag. stored
    // itself is not uploaded and keeps its pixels, which lets it be written twice.
    stored->SetIsReadable(false);
    StoredTexture file(Write(stored));
    Texture2D* texture = Read<StreamReadTransfer>(Write(stored));
    // Marks the texture as one that has a file to go back to. made, below, has no such mark and
    // cannot be reloaded.
    texture->SetIsPersistent(true);
    texture->OnAfterLoad(1);
    ASSERT_EQ(texture->GetRawImageData(), nullptr);
    // Changed after the load, so the stream still holds the earlier mode. A reload that simply
    // took the stream's settings would lose this one.
    texture->SetFilterMode(kTexFilterNearest);
    Texture2D* readable = Filled(16, 16, kTexFormatRGB24, 5);
    readable->Apply();
    Texture2D* made = Filled(8, 8, kTexFormatRGB24, 7);
    made->SetIsReadable(false);
    made->Apply();
    ASSERT_EQ(made->GetRawImageData(), nullptr);

    m_Device.uploads.clear();
    m_Device.deleted.clear();
    // Two changes, to 1 and back to 0, and each must reload the freed texture once: hence two
    // reads.
    Texture::SetMasterTextureLimit(1);
    Texture::SetMasterTextureLimit(0);
    EXPECT_EQ(file.reads, 2);
    // Lists the levels skipped by each recorded upload of the texture's main ID, in the order of
    // the calls.
    const auto uploadsOf = [&](const Texture2D* t)
    {
        std::vector<int> limits;
        for (const RecordingTextureDevice::Upload& upload : m_Device.uploads)
            if (upload.textureID == t->Texture::GetTextureID())
                limits.push_back(upload.skipLevels);
        return limits;
    };
    EXPECT_EQ(uploadsOf(texture), (std::vector<int>{1, 0}));
    EXPECT_EQ(texture->GetRawImageData(), nullptr);
    EXPECT_EQ(texture->GetSettings().m_FilterMode, kTexFilterNearest);
    EXPECT_EQ(uploadsOf(readable), (std::vector<int>{1, 0}));
    // Its pixels exist only on the device, so the limit changes must neither upload nor delete it.
    // Deleting it would lose the picture for good.
    EXPECT_TRUE(uploadsOf(made).empty());
    EXPECT_EQ(std::count(m_Device.deleted.begin(), m_Device.deleted.end(), made->Texture::GetTextureID()), 0);
}

TEST_F(Texture2DTest, UploadSendsTheCopiesAndANonReadableTextureDropsItsPixels)
{
    Texture2D* texture = Filled(100, 60, kTexFormatRGB24, 9);
    const int mainID = texture->Texture::GetTextureID();
    // Until the padded copy is uploaded there is one ID for both calls. After Apply, GetTextureID
    // gives the second texture.
    EXPECT_EQ(texture->GetTextureID(), mainID);
    texture->SetIsReadable(false);
    texture->Apply();
    // The order matters to the indices below: the main texture goes first at 128 wide, then the
    // second texture.
    ASSERT_EQ(m_Device.uploads.size(), 2u);
    EXPECT_EQ(m_Device.uploads[0].textureID, mainID);
    EXPECT_EQ(m_Device.uploads[0].width, 128);
    EXPECT_TRUE(m_Device.uploads[0].fullUpload);
    EXPECT_EQ(m_Device.uploads[1].textureID, texture->GetTextureID());
    EXPECT_NE(texture->GetTextureID(), mainID);
    EXPECT_EQ(m_Device.uploads[1].pixels[0], 9);

    // Only the pixels go. The size and format stay known, so callers must test the pointer or the
    // image size, not the width, to learn whether there is anything to read.
    EXPECT_EQ(texture->GetRawImageData(), nullptr);
    EXPECT_EQ(texture->GetCompleteImageSize(), 0);
    EXPECT_EQ(texture->GetDataWidth(), 100);
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatRGB24);
    LogCapture log;
    // An upload without pixels is reported and sends nothing, so the count stays at two and the
    // device keeps its picture.
    texture->UploadTexture(0, false);
    EXPECT_TRUE(log.Contains("No Texture memory available to upload"));
    EXPECT_EQ(m_Device.uploads.size(), 2u);

    Texture2D* pot = Filled(64, 64, kTexFormatRGB24, 1);
    // Each Apply of a power-of-two texture adds one upload, 2 + 2 = 4. Index 3 is the second
    // Apply, which goes out as an update and not as a full upload.
    pot->Apply();
    pot->Apply();
    EXPECT_EQ(pot->GetTextureID(), pot->Texture::GetTextureID());
    ASSERT_EQ(m_Device.uploads.size(), 4u);
    EXPECT_FALSE(m_Device.uploads[3].fullUpload);
}

TEST_F(Texture2DTest, EncodeToPNGWritesTopRowFirstAndReportsWhatItCannotEncode)
{
    struct Case
    {
        int width, height, format;
        bool readable;
        const char* error;
    };
    const Case cases[] = {
        {5, 3, kTexFormatARGB32, true, nullptr},
        {4, 4, kTexFormatRGB24, true, nullptr},
        {1, 1, kTexFormatRGB24, true, nullptr},
        {100, 60, kTexFormatARGB32, true, nullptr},
        {4, 4, kTexFormatRGBA32, true, "Unsupported image format - the texture needs to be ARGB32 or RGB24"},
        {4, 4, kTexFormatDXT1, true, "Unsupported image format - the texture needs to be ARGB32 or RGB24"},
        {4, 4, kTexFormatRGB24, false, "Unable to retrieve image reference"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " format " << c.format);
        Texture2D* texture = Filled(c.width, c.height, c.format, 0);
        const int pixelBytes = GetBytesFromTextureFormat(c.format);
        // i / 5 breaks the pattern of i * 7, which alone would repeat after 256 bytes and could
        // hide rows that were swapped. Formats without a size per pixel keep their zero fill.
        for (int i = 0; i < texture->GetCompleteImageSize() && pixelBytes > 0; ++i)
            texture->GetRawImageData()[i] = std::uint8_t(i * 7 + i / 5);
        if (!c.readable)
        {
            // Dropping the pixels through an upload is what makes the image reference unavailable.
            texture->SetIsReadable(false);
            texture->Apply();
        }
        // One byte is already there, to show that success appends and failure leaves the buffer
        // alone. The decoder below therefore starts at data() + 1.
        std::vector<std::uint8_t> png = {0xAB};
        LogCapture log;
        const bool encoded = texture->EncodeToPNG(png);
        EXPECT_EQ(encoded, c.error == nullptr);
        if (c.error != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.error));
            EXPECT_EQ(png.size(), 1u);
            continue;
        }
        // Appended after what the buffer held; decoded back exactly.
        ASSERT_GT(png.size(), 1u);
        EXPECT_EQ(png[0], 0xAB);
        png_image image = {};
        // libpng's simplified reader wants the version set before the header is read. The header
        // then fills in format, which is checked before it is replaced by the wanted output
        // format.
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data() + 1, png.size() - 1));
        EXPECT_EQ(int(image.width), c.width);
        EXPECT_EQ(int(image.height), c.height);
        EXPECT_EQ((image.format & PNG_FORMAT_FLAG_ALPHA) != 0, c.format == kTexFormatARGB32);
        image.format = PNG_FORMAT_ARGB;
        // PNG_IMAGE_SIZE depends on the format, so the buffer can be sized only after ARGB has
        // been chosen.
        std::vector<std::uint8_t> argb(PNG_IMAGE_SIZE(image));
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, argb.data(), 0, nullptr));
        for (int y = 0; y < c.height; ++y)
        {
            for (int x = 0; x < c.width; ++x)
            {
                const std::uint8_t* stored = texture->GetRawImageData() + (y * c.width + x) * pixelBytes;
                // The texture stores its bottom row first and PNG its top row: in a 3-high image
                // stored row 0 is decoded row 2.
                const std::uint8_t* decoded = argb.data() + ((c.height - 1 - y) * c.width + x) * 4;
                // Decoded pixels start with alpha. An RGB24 texture has none, so its red is
                // compared with byte 1, and byte 0 must come out as 255.
                const int offset = c.format == kTexFormatARGB32 ? 0 : 1;
                for (int channel = 0; channel < pixelBytes; ++channel)
                {
                    ASSERT_EQ(decoded[channel + offset], stored[channel]) << x << "," << y;
                }
                if (c.format == kTexFormatRGB24)
                {
                    ASSERT_EQ(decoded[0], 255);
                }
            }
        }
    }

    // An image without pixels is no PNG; the buffer keeps what it held.
    std::vector<std::uint8_t> kept = {1};
    EXPECT_FALSE(EncodeToPNG(ImageReference(), kept));
    EXPECT_EQ(kept.size(), 1u);
}

TEST_F(Texture2DTest, AfterLoadUploadsUnlessMadeAtRunTimeWithoutPixels)
{
    Texture2D* empty = Make();
    LogCapture log;
    // Called with 4, a texture without pixels is passed over in silence; called with 1, it is
    // reported. Neither call uploads, and the order lets the silent one be checked on an empty
    // log.
    empty->OnAfterLoad(4);
    EXPECT_EQ(log.Count(), 0u);
    empty->OnAfterLoad(1);
    EXPECT_TRUE(log.Contains("No Texture memory available to upload"));
    EXPECT_TRUE(m_Device.uploads.empty());
}

TEST_F(Texture2DTest, MipLevelForSize)
{
    // Each row is the texture's size, the wanted size and the level expected. The side that has to
    // shrink more decides: 256 x 64 for 32 x 32 needs 3 halvings across and 1 down, so level 3.
    // Where neither side shrinks, as for 100 x 60 to 128 x 64, it is level 0.
    const int cases[][5] = {{256, 256, 256, 256, 0}, {256, 256, 64, 64, 2}, {256, 64, 32, 32, 3},
                            {100, 60, 128, 64, 0},   {256, 256, 512, 1, 8}, {1024, 16, 1, 1, 10}};
    for (const auto& c : cases)
        EXPECT_EQ(ChooseMipLevelForSize(c[0], c[1], c[2], c[3]), c[4]) << c[0] << " " << c[2];
}

TEST_F(Texture2DTest, ExtractPicksTheMipLevelForTheDestination)
{
    Texture2D* texture = Filled(8, 8, kTexFormatAlpha8, 0, Texture2D::kMipMapFlag);
    std::uint8_t* chain = texture->GetRawImageData();
    // Level 0 takes 8 * 8 = 64 bytes, so level 1 is the next 16. It alone holds 50, and a 4 x 4
    // destination must be filled from it; scaling level 0 down would give 0.
    std::memset(chain + 64, 50, 16);
    std::uint8_t out[16] = {};
    ImageReference destination(4, 4, 4, kTexFormatAlpha8, out);
    ASSERT_TRUE(texture->ExtractImage(&destination, 0));
    EXPECT_EQ(out[15], 50);
}

TEST_F(Texture2DTest, SerializedRoundTripKeepsFieldsAndPixels)
{
    Texture2D* texture = Filled(16, 8, kTexFormatRGBA32, 0, Texture2D::kMipMapFlag);
    // Distinct values across the mip chain, so missing or displaced levels show in the comparison.
    for (int i = 0; i < texture->GetCompleteImageSize(); ++i)
        texture->GetRawImageData()[i] = static_cast<std::uint8_t>(i * 7);
    texture->SetLightmapFormat(2);
    const std::vector<UInt8> bytes = Write(texture);
    Texture2D* read = Read<StreamReadTransfer>(bytes);
    EXPECT_EQ(read->GetDataWidth(), 16);
    EXPECT_EQ(read->GetDataHeight(), 8);
    EXPECT_TRUE(read->HasMipMap());
    EXPECT_EQ(read->GetDimension(), kTexDim2D);
    EXPECT_EQ(read->GetLightmapFormat(), 2);
    // Has to hold before the memcmp, which would otherwise run past the shorter buffer.
    ASSERT_EQ(read->GetCompleteImageSize(), texture->GetCompleteImageSize());
    EXPECT_EQ(std::memcmp(read->GetRawImageData(), texture->GetRawImageData(), read->GetCompleteImageSize()),
              0);
}

// The stream of a 2x2 texture written on this machine, with every 4-byte field
// byte-swapped and the pixel data in the other order, as a big-endian file.
std::vector<UInt8> SwapToOtherOrder(std::vector<UInt8> bytes, int dataBytes, int format)
{
    // The pixels come last, padded to a multiple of four: 5 bytes would take (5 + 3) & ~3 = 8.
    // What lies before them is whole 4-byte words.
    const std::size_t dataStart = bytes.size() - ((dataBytes + 3) & ~3);
    // The three bools and their padding share one word, index 5 after the empty name.
    for (std::size_t word = 0; word * 4 < dataStart; ++word)
        if (word != 5)
            std::reverse(bytes.begin() + word * 4, bytes.begin() + word * 4 + 4);
    // Source and destination are the same range, so the pixels are converted in place by the rule
    // for their format.
    SwapTextureImageBytes(format, &bytes[dataStart], &bytes[dataStart], dataBytes, false);
    return bytes;
}

TEST_F(Texture2DTest, SwappedFilesSwapSixteenBitPixelsAndKeepBlocks)
{
    Texture2D* rgb16 = Filled(2, 2, kTexFormatRGB16, 0);
    // The two bytes of each word differ, so a missed swap shows: 0xf800 would read back as 0x00f8.
    const std::uint16_t words[4] = {0xf800, 0x07e0, 0x001f, 0x1234};
    std::memcpy(rgb16->GetRawImageData(), words, 8);
    Texture2D* read = Read<StreamReadSwappedTransfer>(SwapToOtherOrder(Write(rgb16), 8, kTexFormatRGB16));
    ASSERT_EQ(read->GetTextureFormat(), kTexFormatRGB16);
    ASSERT_NE(read->GetRawImageData(), nullptr);
    EXPECT_EQ(std::memcmp(read->GetRawImageData(), words, 8), 0);

    Texture2D* dxt5 = Filled(4, 4, kTexFormatDXT5, 0);
    // Bytes 0 to 15 in order, so moving any byte within the block would be seen.
    for (int i = 0; i < 16; ++i)
        dxt5->GetRawImageData()[i] = static_cast<std::uint8_t>(i);
    Texture2D* readBlocks =
        Read<StreamReadSwappedTransfer>(SwapToOtherOrder(Write(dxt5), 16, kTexFormatDXT5));
    ASSERT_NE(readBlocks->GetRawImageData(), nullptr);
    EXPECT_EQ(std::memcmp(readBlocks->GetRawImageData(), dxt5->GetRawImageData(), 16), 0);
}

TEST_F(Texture2DTest, ReaderRefusesFieldsThatDoNotFitTheData)
{
    // Offsets after the empty name: width 4, height 8, image size 12,
    // format 16, image count 24, dimension 28.
    struct Case
    {
        std::size_t offset;
        SInt32 value;
    };
    // Each case spoils one field while the data stays at 4 * 4 * 4 = 64 bytes. A height of 64
    // would need 1024 bytes and 3 images 192; the other cases are a width over the limit, formats
    // the reader refuses, and counts that are negative or huge.
    const Case cases[] = {{4, 20000}, {8, 64}, {16, 0}, {16, 10}, {24, 3}, {24, -1}, {24, 0x7fffffff}};
    Texture2D* texture = Filled(4, 4, kTexFormatRGBA32, 1);
    const std::vector<UInt8> good = Write(texture);
    for (const Case& c : cases)
    {
        // A fresh copy each time, so that one wrong field at a time is tested.
        std::vector<UInt8> bytes = good;
        // The stream is in this machine's byte order, so the value can be copied in as it is.
        std::memcpy(&bytes[c.offset], &c.value, 4);
        LogCapture log;
        Texture2D* read = Read<StreamReadTransfer>(bytes);
        EXPECT_TRUE(log.Contains("the texture is left empty")) << c.offset;
        EXPECT_EQ(read->GetRawImageData(), nullptr);
        EXPECT_EQ(read->GetDataWidth(), 0);
        // The after-load step must also cope with a texture the reader left empty.
        read->OnAfterLoad(4);
    }

    // A file of the older layout with dimension 1 reads as 2D.
    std::vector<UInt8> old = good;
    const SInt32 one = 1;
    std::memcpy(&old[28], &one, 4);
    EXPECT_EQ(Read<StreamReadTransfer>(old)->GetDimension(), kTexDim2D);
}

// Stored without pixels in one direction, with the bytes its levels would
// take at one pixel each: refused, whatever the image count. A texture
// that never got pixels reads back silently.
TEST_F(Texture2DTest, ATextureStoredWithoutPixelsIsRefused)
{
    struct Case
    {
        int width, height, flags;
        SInt32 imageCount;
    };
    const Case cases[] = {{1, 5, Texture2D::kMipMapFlag, 1},
                          {1, 5, 0, 1},
                          {5, 1, Texture2D::kMipMapFlag, 1},
                          {1, 5, Texture2D::kMipMapFlag, 7}};
    for (const Case& c : cases)
    {
        Texture2D* texture = Make();
        // Made with valid sides, since InitTexture refuses a side of zero. The zero is put into
        // the stream afterwards.
        ASSERT_TRUE(texture->InitTexture(c.width, c.height, kTexFormatARGB32, c.flags, c.imageCount));
        std::vector<UInt8> bytes = Write(texture);
        const SInt32 zero = 0;
        // Zeroes the side that was 1: the width at offset 4 for 1 x 5, the height at offset 8 for
        // 5 x 1. The stored image size still fits one pixel there, so a size check that counts an
        // empty side as one pixel would accept the file.
        std::memcpy(&bytes[c.width == 1 ? 4 : 8], &zero, 4);
        LogCapture log;
        Texture2D* read = Read<StreamReadTransfer>(bytes);
        EXPECT_TRUE(log.Contains("the texture is left empty")) << c.width << " x " << c.height;
        EXPECT_EQ(read->GetRawImageData(), nullptr);
        // The null output is deliberate: the call has to fail before it writes a pixel.
        EXPECT_FALSE(read->GetPixels(0, 0, 1, 1, 0, nullptr));
        m_Device.uploads.clear();
        read->OnAfterLoad(4);
        EXPECT_TRUE(m_Device.uploads.empty());
    }
    LogCapture log;
    Texture2D* never = Read<StreamReadTransfer>(Write(Make()));
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(never->GetDataWidth(), 0);
}

// Sized 64 by 64 but stored with no images and no bytes: nothing to upload.
TEST_F(Texture2DTest, ATextureStoredWithoutItsImagesIsRefusedAndNotUploaded)
{
    const int imageBytes = 64 * 64 * 4;
    // Starts from a sound stream, which then loses its 16384 bytes of pixels. Width and height
    // stay 64, so a check of the size alone would find nothing wrong.
    std::vector<UInt8> bytes = Write(Filled(64, 64, kTexFormatRGBA32, 1));
    bytes.resize(bytes.size() - imageBytes);
    const SInt32 none = 0;
    // With the pixels cut off, the last word left is their byte count. It is zeroed along with the
    // image count at offset 24, so the two agree with each other and with the missing data.
    std::memcpy(&bytes[bytes.size() - 4], &none, 4);
    std::memcpy(&bytes[24], &none, 4);
    LogCapture log;
    Texture2D* read = Read<StreamReadTransfer>(bytes);
    EXPECT_TRUE(log.Contains("the texture is left empty"));
    EXPECT_EQ(read->GetRawImageData(), nullptr);
    m_Device.uploads.clear();
    read->OnAfterLoad(1);
    EXPECT_TRUE(m_Device.uploads.empty());
}

TEST_F(Texture2DTest, ResizeRefusesBlockFormatsAndUnreadableTextures)
{
    Texture2D* texture = Filled(4, 4, kTexFormatRGBA32, 1);
    LogCapture log;
    EXPECT_FALSE(texture->Resize(8, 8, kTexFormatDXT1, false));
    EXPECT_TRUE(log.Contains("Can't resize to a compressed texture format"));
    // Works after the refusal above, which shows that a refused resize leaves the texture usable.
    EXPECT_TRUE(texture->Resize(8, 2, kTexFormatRGB24, false));
    EXPECT_EQ(texture->GetDataWidth(), 8);
    // The flag alone is enough for a refusal; no upload has freed the pixels here.
    texture->SetIsReadable(false);
    EXPECT_FALSE(texture->Resize(4, 4, kTexFormatRGB24, false));
    EXPECT_TRUE(log.Contains("Texture is not readable."));
}
TEST_F(Texture2DTest, GetPixelWrapsAndChecksTheImage)
{
    Texture2D* texture = Filled(4, 1, kTexFormatAlpha8, 0);
    const std::uint8_t row[4] = {10, 20, 30, 40};
    std::memcpy(texture->GetRawImageData(), row, 4);
    // With this mode coordinates repeat: -1 and -5 both reach column 3 (40), and -4 reaches column
    // 0 (10). In C++ -5 % 4 is -1, so a bare remainder would read in front of the row.
    texture->SetWrapMode(0);
    EXPECT_EQ(texture->GetPixel(0, -1, 0).a, 40 / 255.0f);
    EXPECT_EQ(texture->GetPixel(0, -5, 0).a, 40 / 255.0f);
    EXPECT_EQ(texture->GetPixel(0, -4, 0).a, 10 / 255.0f);
    // With this mode coordinates stop at the edge: -1 reads column 0 and 9 reads column 3.
    texture->SetWrapMode(1);
    EXPECT_EQ(texture->GetPixel(0, -1, 0).a, 10 / 255.0f);
    EXPECT_EQ(texture->GetPixel(0, 9, 0).a, 40 / 255.0f);

    LogCapture log;
    // There is one image, so index 1 is undefined. The call logs this and returns white, whose
    // four channels add up to 4.
    const ColorRGBAf white = texture->GetPixel(1, 0, 0);
    EXPECT_TRUE(log.Contains("GetPixel called on an undefined image (valid values are 0 - 0"));
    EXPECT_EQ(white.r + white.g + white.b + white.a, 4.0f);
}

TEST_F(Texture2DTest, AlphaOnlyPixelsReadDifferentlyPerCall)
{
    Texture2D* texture = Filled(2, 2, kTexFormatAlpha8, 128);
    // Single reads of an Alpha8 texture give 1 / 255 for the colours it does not store, and so
    // does the bilinear read.
    const ColorRGBAf one = texture->GetPixel(0, 0, 0);
    EXPECT_FLOAT_EQ(one.r, 1.0f / 255);
    EXPECT_FLOAT_EQ(one.a, 128.0f / 255);
    const ColorRGBAf sample = texture->GetPixelBilinear(0.25f, 0.25f);
    EXPECT_FLOAT_EQ(sample.g, 1.0f / 255);
    EXPECT_FLOAT_EQ(sample.a, 128.0f / 255);
    // The block read fills the same missing colours with 1.0, so the two kinds of read cannot be
    // exchanged for each other on Alpha8.
    ColorRGBAf many[4];
    ASSERT_TRUE(texture->GetPixels(0, 0, 2, 2, 0, many));
    EXPECT_EQ(many[3].b, 1.0f);
    EXPECT_FLOAT_EQ(many[3].a, 128.0f / 255);
}

TEST_F(Texture2DTest, SetPixelRoundsAndClampsAndBilinearBlends)
{
    Texture2D* texture = Filled(2, 2, kTexFormatARGB32, 0);
    // Stored alpha first: NaN becomes 0, 1.5 is clamped to 255, -0.2 to 0, and 0.5 rounds up from
    // 127.5 to 128.
    texture->SetPixel(0, 0, 0, ColorRGBAf(1.5f, -0.2f, 0.5f, std::nanf("")));
    const std::uint8_t expected[4] = {0, 255, 0, 128};
    EXPECT_EQ(std::memcmp(texture->GetRawImageData(), expected, 4), 0);

    const float reds[4] = {0.0f, 0.2f, 0.4f, 0.8f};
    // i & 1 is the column and i >> 1 the row, so 0.8 ends up at (1, 1).
    for (int i = 0; i < 4; ++i)
        texture->SetPixel(0, i & 1, i >> 1, ColorRGBAf(reds[i], 0, 0, 1));
    // Sampling has no half-pixel offset: 0.5 * 2 = 1 lands exactly on texel (1, 1). 0.25 * 2 = 0.5
    // lies midway between the four texels and gives their mean, about 1.4 / 4 = 0.35.
    EXPECT_FLOAT_EQ(texture->GetPixelBilinear(0.5f, 0.5f).r, ToByteValue(0.8f));
    EXPECT_NEAR(texture->GetPixelBilinear(0.25f, 0.25f).r,
                (ToByteValue(0.0f) + ToByteValue(0.2f) + ToByteValue(0.4f) + ToByteValue(0.8f)) / 4, 1e-6);
}

TEST_F(Texture2DTest, RectangleChecks)
{
    Texture2D* texture = Filled(4, 4, kTexFormatRGB24, 0);
    ColorRGBAf out[16];
    LogCapture log;
    // A width of zero counts as nothing to do and succeeds silently, even though the height is
    // negative. With a width of 2 the same height is an error.
    EXPECT_TRUE(texture->GetPixels(0, 0, 0, -3, 0, out));
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_FALSE(texture->GetPixels(0, 0, 2, -3, 0, out));
    EXPECT_TRUE(log.Contains("Width and height must be positive"));
    EXPECT_FALSE(texture->GetPixels(3, 0, 2, 1, 0, out));
    EXPECT_TRUE(log.Contains("Texture rectangle is out of bounds (3 + 2 > 4)"));
    EXPECT_FALSE(texture->GetPixels(-1, 0, 2, 1, 0, out));
    EXPECT_TRUE(log.Contains("Texture rectangle is out of bounds (-1 < 0)"));
    // The largest int as width, which must be refused without a loop or a size calculation on it.
    EXPECT_FALSE(texture->GetPixels(0, 0, 0x7fffffff, 1, 0, out));
    EXPECT_FALSE(texture->GetPixels(0, 0, 1, 1, 1, out));
    EXPECT_TRUE(log.Contains("Invalid mip level"));
    // An image past the buffer is no image.
    EXPECT_FALSE(texture->GetPixels(0, 0, 1, 1, 0, out, 1));
    EXPECT_FALSE(texture->GetPixels(0, 0, 1, 1, 0, out, -1));
    ImageReference none;
    EXPECT_FALSE(texture->GetImageReference(&none, 3, 0));

    const ColorRGBAf colors[2] = {ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1)};
    // The count is the number of colours supplied, here 2 for a 2 x 2 block that needs 4. The call
    // must refuse before it reads past the array.
    texture->SetPixels(0, 0, 2, 2, 2, colors, 0);
    EXPECT_TRUE(log.Contains("Array size must be at least width*height"));
    texture->SetPixels(3, 3, 2, 1, 2, colors, 0);
    EXPECT_TRUE(log.Contains("Texture rectangle is out of bounds"));
    // The same two colours fit at (1, 2), which shows that the refusals above came from the
    // rectangle and count and not from the texture.
    texture->SetPixels(1, 2, 2, 1, 2, colors, 0);
    ASSERT_TRUE(texture->GetPixels(1, 2, 2, 1, 0, out));
    EXPECT_EQ(out[0].r, 1.0f);
    EXPECT_EQ(out[1].g, 1.0f);

    Texture2D* rgba = Filled(4, 4, kTexFormatRGBA32, 0);
    rgba->SetPixels(0, 0, 1, 1, 2, colors, 0);
    EXPECT_TRUE(
        log.Contains("Unsupported image format - the texture needs to be either ARGB32, RGB24 or Alpha8"));
}

TEST_F(Texture2DTest, CompressedPixelsDecodeOnlyTheirBlocks)
{
    // 16 x 16 DXT1 with mips: level 0 red blocks, level 2 (4 x 4) one blue block.
    Texture2D* texture = Filled(16, 16, kTexFormatDXT1, 0, Texture2D::kMipMapFlag);
    // The first two bytes are the first endpoint, low byte first: 0xf800 is full red in 5:6:5. The
    // indices are zero, so each pixel takes that endpoint. Blue is 0x001f in the same way.
    const std::uint8_t red[8] = {0x00, 0xf8, 0x00, 0x00, 0, 0, 0, 0};
    const std::uint8_t blue[8] = {0x1f, 0x00, 0x00, 0x00, 0, 0, 0, 0};
    for (int i = 0; i < 16; ++i)
        std::memcpy(texture->GetRawImageData() + i * 8, red, 8);
    // Level 0 has 16 blocks of 8 bytes, 128 in all, and the 8 x 8 level 1 has 4, another 32. Level
    // 2 therefore starts at 160.
    std::memcpy(texture->GetRawImageData() + 128 + 32, blue, 8);
    EXPECT_EQ(texture->GetPixel(0, 13, 6).r, 1.0f);
    ColorRGBAf out[16];
    ASSERT_TRUE(texture->GetPixels(0, 0, 4, 4, 2, out));
    EXPECT_EQ(out[15].b, 1.0f);
    // The rectangle covers columns 3 to 8 and rows 3 to 4, so it crosses block borders both ways
    // and touches 3 x 2 blocks. Index 11 is its last pixel.
    ASSERT_TRUE(texture->GetPixels(3, 3, 6, 2, 0, out));
    EXPECT_EQ(out[11].r, 1.0f);
    std::vector<std::uint8_t> level(4 * 4 * 4);
    ASSERT_TRUE(texture->GetMipLevelRGBA32(2, level.data()));
    EXPECT_EQ(level[2], 255);
    // Levels below the block size still come out 4 x 4.
    ASSERT_TRUE(texture->GetMipLevelRGBA32(4, level.data()));

    LogCapture log;
    Texture2D* dxt5 = Filled(8, 8, kTexFormatDXT5, 3, Texture2D::kMipMapFlag);
    // Averaging would need decoded pixels, so the call only logs and must not touch the blocks;
    // the last byte of the chain is still 3.
    dxt5->RebuildMipMaps();
    EXPECT_TRUE(log.Contains("Rebuilding mipmaps of compressed textures is not supported"));
    EXPECT_EQ(dxt5->GetRawImageData()[dxt5->GetCompleteImageSize() - 1], 3);
}

TEST_F(Texture2DTest, MipLevelsRebuildAndRoundTripThroughRGBA32)
{
    Texture2D* texture = Filled(4, 4, kTexFormatRGB24, 0, Texture2D::kMipMapFlag);
    std::vector<std::uint8_t> rgba(4 * 4 * 4, 0);
    // Only red is set: rows 0 and 1 are 100, rows 2 and 3 are 200.
    for (int i = 0; i < 16; ++i)
        rgba[i * 4] = static_cast<std::uint8_t>(i < 8 ? 100 : 200);
    texture->SetMipLevelRGBA32(0, rgba.data());
    // Setting level 0 leaves the smaller levels as they were until this call. Level 1 then has a
    // row of 100 and a row of 200, so its pixel 2 is 200, and level 2 is their mean, 150.
    texture->RebuildMipMaps();
    std::vector<std::uint8_t> level(4 * 4, 0);
    ASSERT_TRUE(texture->GetMipLevelRGBA32(1, level.data()));
    EXPECT_EQ(level[0], 100);
    EXPECT_EQ(level[2 * 4], 200);
    ASSERT_TRUE(texture->GetMipLevelRGBA32(2, level.data()));
    EXPECT_EQ(level[0], 150);
}

TEST_F(Texture2DTest, ReadPixelsClipsFlipsAndWritesOnlyInsideTheImage)
{
    Texture2D* texture = Filled(64, 8, kTexFormatRGB24, 0);
    // Asks for 100 columns starting 10 left of the frame. Of the 90 that remain, 60 fit between
    // column 4 and the right edge of a 64-wide image. The destination column does not move with
    // the clipped start.
    texture->ReadPixels(0, -10, 0, 100, 2, 4, 1, false, false);
    ASSERT_EQ(m_Device.readbacks.size(), 1u);
    EXPECT_EQ(m_Device.readbacks[0], (std::vector<int>{0, 0, 60, 2, 4, 1}));
    // The area starts at (4, 1), and (5, 2) is one column and one row into it, which the recorded
    // device marks as 1 in red and green.
    EXPECT_EQ(texture->GetPixel(0, 4, 1).r, 0.0f);
    EXPECT_EQ(texture->GetPixel(0, 5, 2).r, 1 / 255.0f);
    EXPECT_EQ(texture->GetPixel(0, 5, 2).g, 1 / 255.0f);
    // Flipped, row 0 of the 8-high image is written to row 8 - 1 - 0 = 7.
    texture->ReadPixels(0, 0, 0, 1, 1, 0, 0, true, false);
    EXPECT_EQ(texture->GetPixel(0, 0, 7).b, 7 / 255.0f);
    // Destinations left of the image, or just past its last column at 64, are dropped before the
    // device is asked, so the count stays at two.
    texture->ReadPixels(0, 0, 0, 4, 4, -2, 0, false, false);
    texture->ReadPixels(0, 0, 0, 4, 4, 64, 0, false, false);
    EXPECT_EQ(m_Device.readbacks.size(), 2u);

    LogCapture log;
    Texture2D* alpha = Filled(4, 4, kTexFormatAlpha8, 0);
    alpha->ReadPixels(0, 0, 0, 4, 4, 0, 0, false, false);
    EXPECT_TRUE(log.Contains("Unsupported image format - the texture needs to be ARGB32 or RGB24"));
    texture->ReadPixels(2, 0, 0, 4, 4, 0, 0, false, false);
    EXPECT_TRUE(log.Contains("ReadPixels called on undefined image 2 (valid values are 0 - 0"));
}

// Pixels whose every byte tells its place: red = column, green = row.
std::vector<std::uint8_t> PositionPixels(int width, int height)
{
    std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            std::uint8_t* p = &rgba[(std::size_t(y) * width + x) * 4];
            // The widest image used with this is 7 pixels, so the largest value is 6 * 40 = 240
            // and no position wraps round to another.
            p[0] = std::uint8_t(x * 40);
            p[1] = std::uint8_t(y * 40);
            p[2] = 128;
            p[3] = 255;
        }
    return rgba;
}

// Each edge block must be the compression of the block completed by hand
// from the image's own pixels.
TEST(DXTCompressionTest, EdgeBlocksRepeatTheImagesOwnPixels)
{
    struct Case
    {
        int width, height;
        // The image columns of the last block's four columns, and the rows
        // (from the block row's start) of the last block row's four rows.
        int lastColumns[4], lastRows[4];
    };
    // With 6 columns the last block has 4 and 5 and repeats them as a pair. The two directions
    // differ when three are left: at width 7 the fourth column is taken from column 5, but at
    // height 3 the fourth row is taken from row 0.
    const Case cases[] = {{6, 6, {4, 5, 4, 5}, {0, 1, 0, 1}},
                          {7, 4, {4, 5, 6, 5}, {0, 1, 2, 3}},
                          {1, 1, {0, 0, 0, 0}, {0, 0, 0, 0}},
                          {4, 3, {0, 1, 2, 3}, {0, 1, 2, 0}}};
    for (const Case& c : cases)
    {
        const std::vector<std::uint8_t> rgba = PositionPixels(c.width, c.height);
        // Rounds up to whole blocks: 6 gives 2 and 1 gives 1.
        const int blocksX = (c.width + 3) / 4;
        const int blocksY = (c.height + 3) / 4;
        for (const bool alpha : {false, true})
        {
            const int blockBytes = alpha ? 16 : 8;
            std::vector<std::uint8_t> blocks(std::size_t(blocksX) * blocksY * blockBytes);
            // The compressor is given no buffer size, so the buffer must already be as large as
            // the format requires.
            ASSERT_EQ(int(blocks.size()),
                      CalculateImageSize(c.width, c.height, alpha ? kTexFormatDXT5 : kTexFormatDXT1));
            CompressImageDXT(c.width, c.height, rgba.data(), blocks.data(), alpha, false);
            // Takes the first and the last block row, which are the same row when there is just
            // one. Rows above the last are complete and are copied as they stand.
            for (const int by : {0, blocksY - 1})
            {
                std::uint8_t work[64];
                for (int r = 0; r < 4; ++r)
                    for (int column = 0; column < 4; ++column)
                    {
                        const int y = by * 4 + (by == blocksY - 1 ? c.lastRows[r] : r);
                        const int x = c.lastColumns[column];
                        std::memcpy(work + (r * 4 + column) * 4, &rgba[(std::size_t(y) * c.width + x) * 4],
                                    4);
                    }
                std::uint8_t expected[16];
                // The same compressor handles the block filled by hand, so its choice of endpoints
                // cancels out and a difference can only come from how the edge was filled.
                CompressImageDXT(4, 4, work, expected, alpha, false);
                EXPECT_EQ(0, std::memcmp(expected,
                                         &blocks[(std::size_t(by) * blocksX + blocksX - 1) * blockBytes],
                                         blockBytes))
                    << c.width << "x" << c.height << " block row " << by << " alpha " << alpha;
            }
        }
    }
    // Nothing to write for an empty image.
    std::uint8_t untouched[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The source is null, so an empty or negative size has to return before a pixel is read or a
    // block written.
    CompressImageDXT(0, 4, nullptr, untouched, false, false);
    CompressImageDXT(4, -1, nullptr, untouched, false, false);
    EXPECT_EQ(untouched[0], 1);
}

// Signal-to-noise ratio in decibels from the mean squared difference of the bytes; b must be at
// least as long as a. Equal inputs give 99, since the formula would divide by zero. The limit of
// 35 used below corresponds to a mean square of about 65025 / 3162 = 20.6, or 4.5 steps per byte.
double PSNR(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    return sum == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / (sum / a.size()));
}

TEST(DXTCompressionTest, CompressedGradientDecodesCloseToTheSource)
{
    const int size = 64;
    std::vector<std::uint8_t> rgba(size * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            std::uint8_t* p = &rgba[(y * size + x) * 4];
            // For 64 pixels the largest values are 252, 252, 252 and 255, so no gradient wraps
            // inside the image and the blocks stay smooth.
            p[0] = std::uint8_t(x * 4);
            p[1] = std::uint8_t(y * 4);
            p[2] = std::uint8_t((x + y) * 2);
            p[3] = std::uint8_t(255 - x * 2);
        }
    for (const int format : {kTexFormatDXT1, kTexFormatDXT5})
        for (const bool dither : {false, true})
        {
            std::vector<std::uint8_t> blocks(CalculateImageSize(size, size, format));
            CompressImageDXT(size, size, rgba.data(), blocks.data(), format == kTexFormatDXT5, dither);
            std::vector<std::uint8_t> decoded(rgba.size());
            ASSERT_TRUE(DecompressImageBlocks(format, size, size, blocks.data(), size, size, decoded.data(),
                                              kBlockColorsThreeColor));
            // DXT1 does not keep this alpha gradient. Copying the source alpha over takes that
            // loss out of the measure, which then reflects the colours.
            if (format == kTexFormatDXT1)
                for (std::size_t i = 3; i < rgba.size(); i += 4)
                    decoded[i] = rgba[i];
            EXPECT_GT(PSNR(rgba, decoded), 35.0) << format << " dither " << dither;
        }
}

TEST_F(Texture2DTest, CompressPicksTheFormatByAlphaAndKeepsEveryLevel)
{
    struct Case
    {
        int format, expected;
    };
    // Formats that carry alpha must become DXT5, and RGB24 becomes the smaller DXT1.
    for (const Case c : {Case{kTexFormatARGB32, kTexFormatDXT5}, Case{kTexFormatRGB24, kTexFormatDXT1},
                         Case{kTexFormatAlpha8, kTexFormatDXT5}})
    {
        Texture2D* texture = Filled(64, 64, c.format, 0, Texture2D::kMipMapFlag);
        // Each level its own grey, so that the new levels show where they came from.
        for (int level = 0; level < texture->GetMipmapCount(); ++level)
        {
            ImageReference image;
            ASSERT_TRUE(texture->GetImageReference(&image, 0, level));
            // The last of the 7 levels has 6 * 30 = 180, so the greys fit a byte. Level 0 is
            // black: levels rebuilt from it would be black as well, and the checks below would
            // fail.
            const std::uint8_t grey[4] = {std::uint8_t(level * 30), std::uint8_t(level * 30),
                                          std::uint8_t(level * 30), std::uint8_t(level * 30)};
            image.ClearImage(grey);
        }
        // Forgets earlier calls, so the single upload expected below is the one made by Compress.
        m_Device.ClearCalls();
        texture->Compress(true);
        EXPECT_EQ(texture->GetTextureFormat(), c.expected);
        // 64, 32, 16, 8, 4, 2 and 1 make seven levels.
        ASSERT_EQ(texture->GetMipmapCount(), 7);
        ASSERT_EQ(m_Device.uploads.size(), 1u);
        EXPECT_EQ(m_Device.uploads[0].format, c.expected);
        for (int level = 0; level < 7; ++level)
        {
            // Levels below the block size read as whole blocks.
            std::vector<std::uint8_t> rgba(std::size_t(std::max(64 >> level, 4)) * std::max(64 >> level, 4) *
                                           4);
            ASSERT_TRUE(texture->GetMipLevelRGBA32(level, rgba.data()));
            const int grey = level * 30;
            // Alpha-carrying formats must keep the level's grey in alpha to within one step, while
            // RGB24 has to read back opaque.
            EXPECT_NEAR(rgba[3], c.format == kTexFormatRGB24 ? 255 : grey, 1) << level;
            if (c.format != kTexFormatAlpha8)
            {
                // Colours get a wider tolerance, because block endpoints hold just 5 or 6 bits a
                // channel. Alpha8 is left out, as it has no colour of its own to compare.
                EXPECT_NEAR(rgba[0], grey, 4) << level;
            }
        }
    }
}

TEST_F(Texture2DTest, CompressLeavesWhatItCannotCompress)
{
    Texture2D* dxt = Filled(8, 8, kTexFormatDXT1, 0);
    m_Device.ClearCalls();
    // Blocks are not compressed again: the format stays and the device is not called.
    dxt->Compress(false);
    EXPECT_EQ(dxt->GetTextureFormat(), kTexFormatDXT1);
    EXPECT_TRUE(m_Device.uploads.empty());

    Texture2D* plain = Filled(8, 8, kTexFormatRGB24, 9);
    m_Device.caps.hasDXTCompression = false;
    plain->Compress(false);
    // Switched back straight away, so that the last part of the test fails on readability and not
    // on the missing capability.
    m_Device.caps.hasDXTCompression = true;
    EXPECT_EQ(plain->GetTextureFormat(), kTexFormatRGB24);
    EXPECT_TRUE(m_Device.uploads.empty());

    // A texture that freed its pixels keeps its device texture.
    plain->SetIsReadable(false);
    plain->Apply();
    m_Device.ClearCalls();
    LogCapture log;
    // Nothing is left in memory to compress, and the device holds the one remaining picture. The
    // call must refuse before it uploads or deletes anything.
    plain->Compress(false);
    EXPECT_TRUE(log.Contains("Texture is not readable."));
    EXPECT_EQ(plain->GetTextureFormat(), kTexFormatRGB24);
    EXPECT_TRUE(m_Device.uploads.empty());
    EXPECT_TRUE(m_Device.deleted.empty());
}
} // namespace
