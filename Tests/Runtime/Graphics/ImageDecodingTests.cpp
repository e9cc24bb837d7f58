/*
 * Feeds generated PNG and JPEG files to the image loader and checks the texture's format, size,
 * mip levels and bytes. The input is built in memory and sometimes damaged by hand. Textures stay
 * on the fixture's list until TearDown, while its recording device supplies the size and DXT
 * limits and counts uploads. PNGs are expected as ARGB32 and JPEGs as RGB24 unless the mode and
 * format lead to compression. Undecodable input still answers true and leaves an error image, so a
 * true result alone proves little.
 */
#include "Runtime/GfxDevice/ImageConversion.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageDecoding.h"
#include "Runtime/Graphics/ImageEncoding.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Tests/Runtime/Graphics/ImageFileFixtures.h"
#include "Tests/TestSupport/Graphics/TextureFakes.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Owns the textures of a test and the device that they upload to.
class ImageDecodingTest : public ::testing::Test
{
protected:
    void SetUp() override { StartTextureModel(); }
    void TearDown() override
    {
        // Runs before the members are destroyed, so the recording device still exists while the
        // textures go.
        for (Texture2D* texture : m_Textures)
            DestroyObjectLocked(texture);
    }

    Texture2D* Make(int width = 4, int height = 4, int format = kTexFormatARGB32, int flags = 0)
    {
        // Listed before it is initialised, so that TearDown also destroys a texture whose
        // initialisation fails. Callers must not destroy what they get.
        m_Textures.push_back(NewObject<Texture2D>());
        EXPECT_TRUE(m_Textures.back()->InitTexture(width, height, format, flags));
        return m_Textures.back();
    }

    // The level's pixels as RGBA32 bytes.
    static std::vector<std::uint8_t> Pixels(const Texture2D& texture, int level = 0)
    {
        // DXT data comes in blocks of 4 x 4 pixels, so small levels get room for a whole block.
        // Level 3 of a 32 x 16 texture is 4 x 2 and gets 64 bytes.
        const int width = std::max(std::max(texture.GetDataWidth() >> level, 1), 4);
        const int height = std::max(std::max(texture.GetDataHeight() >> level, 1), 4);
        std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4);
        EXPECT_TRUE(texture.GetMipLevelRGBA32(level, rgba.data()));
        // Cuts the buffer back to the level's real size, 32 bytes in the same example.
        rgba.resize(std::size_t(std::max(texture.GetDataWidth() >> level, 1)) *
                    std::max(texture.GetDataHeight() >> level, 1) * 4);
        return rgba;
    }

    // Tests change its caps to imitate other hardware and read its list of uploads.
    RecordingTextureDevice m_Device;
    std::vector<Texture2D*> m_Textures;
};

// Pseudo-random bytes, the same on every run.
std::vector<std::uint8_t> NoiseBytes(std::size_t count, unsigned seed)
{
    std::vector<std::uint8_t> bytes(count);
    for (std::uint8_t& byte : bytes)
    {
        // Unsigned arithmetic wraps around by definition, which makes the sequence the same on
        // every platform.
        seed = seed * 1103515245u + 12345u;
        // Takes bits 16 to 23, as the lowest bits of such a generator repeat after a few steps.
        byte = std::uint8_t(seed >> 16);
    }
    return bytes;
}

// A single value survives the lossy compression almost unchanged, so tests can compare with a
// small tolerance.
std::vector<std::uint8_t> SolidJPEG(int width, int height, int components, std::uint8_t value)
{
    return MakeJPEG(width, height, components,
                    std::vector<std::uint8_t>(std::size_t(width) * height * components, value));
}

// Three bytes a pixel, with the fixture's own colour type and bit depth left as they are.
PNGFixture RGBFixture(int width, int height, unsigned seed)
{
    PNGFixture f;
    f.width = width;
    f.height = height;
    f.rows = NoiseBytes(std::size_t(width) * height * 3, seed);
    return f;
}

TEST_F(ImageDecodingTest, UndecodableBytesGiveTheErrorImage)
{
    // The question mark as it must be seen, row 0 (bottom) first.
    const char* const rows[8] = {"WWWRRWWW", "WWWRRWWW", "WWWWWWWW", "WWWRRWWW",
                                 "WWWWRRWW", "WRRWWRRW", "WRRWWRRW", "WWRRRRWW"};
    // Fills 8 x 8 x 3 = 192 bytes. Red is 255 for both letters, while green and blue are 0 for R
    // and 255 for W.
    std::vector<std::uint8_t> expected;
    for (const char* row : rows)
        for (int x = 0; x < 8; ++x)
            for (const std::uint8_t channel : {255, row[x] == 'R' ? 0 : 255, row[x] == 'R' ? 0 : 255})
                expected.push_back(channel);

    // Noise hardly compresses, so half of the file ends within the pixel data, after a header that
    // reads well.
    std::vector<std::uint8_t> truncatedPNG = MakePNG(RGBFixture(16, 16, 3));
    truncatedPNG.resize(truncatedPNG.size() / 2);
    std::vector<std::uint8_t> headerOnlyJPEG = SolidJPEG(16, 16, 3, 90);
    headerOnlyJPEG.resize(20);
    // One row is enough, since the width of 10001 alone is what has to be refused.
    PNGFixture wide = RGBFixture(10001, 1, 4);
    const struct
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"seven bytes", NoiseBytes(7, 1)},          {"nothing", {}},
        {"CMYK JPEG", SolidJPEG(8, 8, 4, 60)},      {"truncated PNG", truncatedPNG},
        {"JPEG cut in its header", headerOnlyJPEG}, {"PNG wider than a texture may be", MakePNG(wide)}};
    for (const auto& c : cases)
        for (const int mode : {0, 2})
        {
            // The texture starts with another size, another format and mip maps. The checks below
            // show that the error image replaces all of them, in both modes.
            Texture2D* texture =
                Make(4, 4, mode == 0 ? kTexFormatARGB32 : kTexFormatDXT5, Texture2D::kMipMapFlag);
            LogCapture log;
            // Drops what creating the texture recorded, so the single upload counted below is that
            // of the load.
            m_Device.ClearCalls();
            EXPECT_TRUE(LoadImageIntoTexture(*texture, c.bytes.data(), int(c.bytes.size()), mode)) << c.name;
            EXPECT_TRUE(log.Contains("the texture shows the error image")) << c.name;
            // An ASSERT, because 192 bytes are read from the texture next and another format might
            // hold fewer.
            ASSERT_EQ(texture->GetTextureFormat(), kTexFormatRGB24) << c.name;
            EXPECT_EQ(texture->GetDataWidth(), 8);
            EXPECT_FALSE(texture->HasMipMap());
            EXPECT_EQ(std::vector<std::uint8_t>(texture->GetRawImageData(), texture->GetRawImageData() + 192),
                      expected)
                << c.name;
            EXPECT_EQ(m_Device.uploads.size(), 1u);
        }
}

// A small file whose header declares 10000 x 10000: refused from its header,
// before the decoder allocates or decodes a row.
TEST_F(ImageDecodingTest, DeclaredSizesBeyondTheLargestTextureAreRefusedFirst)
{
    // Writes the most significant byte first, as both file formats store sizes. 10000 is 0x2710,
    // so four bytes become 00 00 27 10 and two become 27 10.
    auto bigEndian = [](std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value, int count)
    {
        for (int i = 0; i < count; ++i)
            bytes[at + i] = std::uint8_t(value >> (8 * (count - 1 - i)));
    };
    std::vector<std::uint8_t> png = MakePNG(RGBFixture(16, 16, 5));
    // The width follows the 8-byte signature and the chunk's 4-byte length and 4-byte type, at
    // byte 16. The height comes right after it.
    bigEndian(png, 16, 10000, 4);
    bigEndian(png, 20, 10000, 4);
    // The IHDR chunk's CRC-32 over its type and data.
    std::uint32_t crc = 0xffffffffu;
    // Covers 17 bytes, the 4 of the type and the 13 of the header data.
    for (std::size_t i = 12; i < 29; ++i)
    {
        crc ^= png[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 1 ? (crc >> 1) ^ 0xedb88320u : crc >> 1;
    }
    // Without a matching checksum the decoder would reject the header as corrupt, and the size
    // check would not be reached.
    bigEndian(png, 29, ~crc, 4);
    std::vector<std::uint8_t> jpeg = SolidJPEG(16, 16, 3, 90);
    // Looks for the baseline frame marker. Its height lies 5 bytes on and its width 7, after the
    // marker, a 2-byte length and the precision. The loop bound keeps both writes inside the file.
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xff && jpeg[i + 1] == 0xc0)
        {
            bigEndian(jpeg, i + 5, 10000, 2);
            bigEndian(jpeg, i + 7, 10000, 2);
            // Stops at the first match, the frame header, and leaves later bytes as they are.
            break;
        }
    // The messages below quote this limit, so a changed default shows up here first.
    ASSERT_EQ(m_Device.caps.maxTextureSize, 4096);
    for (const auto& [kind, bytes] : {std::pair{"PNG", png}, std::pair{"JPEG", jpeg}})
        for (const int mode : {0, 2})
        {
            Texture2D* texture = Make();
            LogCapture log;
            EXPECT_TRUE(LoadImageIntoTexture(*texture, bytes.data(), int(bytes.size()), mode));
            EXPECT_TRUE(log.Contains(std::string(kind) +
                                     " image of 10000 x 10000 is larger than the largest texture (4096)"))
                << kind << " " << mode;
            EXPECT_TRUE(log.Contains("the texture shows the error image")) << kind;
            EXPECT_EQ(texture->GetDataWidth(), 8) << kind;
        }
}

TEST_F(ImageDecodingTest, PaletteWithTransparencyBecomesARGB32)
{
    PNGFixture f;
    f.width = 3;
    f.height = 2;
    f.colorType = PNG_COLOR_TYPE_PALETTE;
    f.palette = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    // Only two of the three palette entries have an alpha. The third counts as opaque, hence the
    // 255 expected for index 2.
    f.transparency = {0, 128};
    f.rows = {0, 1, 2, 2, 1, 0};
    const std::vector<std::uint8_t> png = MakePNG(f);
    // Starts with a size and a format that both differ from the result, so the load has to set
    // each of them.
    Texture2D* texture = Make(5, 5, kTexFormatRGB24);
    ASSERT_TRUE(LoadImageIntoTexture(*texture, png.data(), int(png.size()), 0));
    ASSERT_EQ(texture->GetTextureFormat(), kTexFormatARGB32);
    const std::uint8_t* p = texture->GetRawImageData();
    // The file's first row is the texture's last: A, R, G, B per pixel.
    const std::vector<std::uint8_t> bottom(p, p + 12);
    const std::vector<std::uint8_t> top(p + 12, p + 24);
    // The second file row is 2, 1, 0. Index 2 gives 255, 70, 80, 90 and index 1 gives 128, 40, 50,
    // 60.
    EXPECT_EQ(bottom, (std::vector<std::uint8_t>{255, 70, 80, 90, 128, 40, 50, 60, 0, 10, 20, 30}));
    EXPECT_EQ(top, (std::vector<std::uint8_t>{0, 10, 20, 30, 128, 40, 50, 60, 255, 70, 80, 90}));
}

TEST_F(ImageDecodingTest, SixteenBitGreyAndInterlacedPNGsReadAsEightBitColour)
{
    // 16-bit RGB: the high byte of each sample stays.
    PNGFixture deep;
    deep.width = 2;
    deep.height = 1;
    deep.bitDepth = 16;
    // Samples are stored high byte first, so 0x1234, 0x5678 and 0x9abc become 0x12, 0x56 and 0x9a.
    deep.rows = {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xff, 0xff, 0x00, 0x01, 0x80, 0x00};
    // 4-bit grey: each sample times 17.
    PNGFixture grey;
    grey.width = 2;
    grey.height = 1;
    grey.colorType = PNG_COLOR_TYPE_GRAY;
    grey.bitDepth = 4;
    // One byte holds two pixels, the left one in the high half. 3 becomes 3 x 17 = 0x33 and 12
    // becomes 0xcc.
    grey.rows = {0x3c};
    struct Case
    {
        PNGFixture fixture;
        std::vector<std::uint8_t> argb;
    };
    const Case cases[] = {{deep, {255, 0x12, 0x56, 0x9a, 255, 0xff, 0x00, 0x80}},
                          {grey, {255, 0x33, 0x33, 0x33, 255, 0xcc, 0xcc, 0xcc}}};
    for (const Case& c : cases)
    {
        const std::vector<std::uint8_t> png = MakePNG(c.fixture);
        Texture2D* texture = Make();
        ASSERT_TRUE(LoadImageIntoTexture(*texture, png.data(), int(png.size()), 0));
        ASSERT_EQ(texture->GetTextureFormat(), kTexFormatARGB32);
        EXPECT_EQ(std::vector<std::uint8_t>(texture->GetRawImageData(), texture->GetRawImageData() + 8),
                  c.argb);
    }

    // An interlaced file decodes to the pixels of its plain twin.
    PNGFixture plain;
    // Neither side is a multiple of 8, so the interlacing passes end in partial blocks, where a
    // wrong row or column would show.
    plain.width = 13;
    plain.height = 11;
    plain.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    plain.rows = NoiseBytes(13 * 11 * 4, 9);
    PNGFixture interlaced = plain;
    interlaced.interlaced = true;
    std::vector<std::uint8_t> results[2];
    int i = 0;
    for (const PNGFixture* f : {&plain, &interlaced})
    {
        const std::vector<std::uint8_t> png = MakePNG(*f);
        Texture2D* texture = Make();
        ASSERT_TRUE(LoadImageIntoTexture(*texture, png.data(), int(png.size()), 0));
        results[i++] = Pixels(*texture);
    }
    // Equal pixels alone could hide an error common to both, so the check after this one compares
    // with the source bytes.
    EXPECT_EQ(results[0], results[1]);
    // Top file row, first pixel: at the start of the texture's last row.
    EXPECT_EQ(0, std::memcmp(&results[0][10 * 13 * 4], plain.rows.data(), 4));
}

TEST_F(ImageDecodingTest, EncodedPNGLoadsBackBitExact)
{
    // Odd sides make any padding or wrong row length show up as shifted pixels.
    Texture2D* source = Make(37, 23, kTexFormatARGB32);
    const std::vector<std::uint8_t> noise = NoiseBytes(37 * 23 * 4, 5);
    // The noise fills alpha as well. An exact match later means that colours are kept even where
    // alpha is low or zero.
    std::memcpy(source->GetRawImageData(), noise.data(), noise.size());
    ImageReference image;
    ASSERT_TRUE(source->GetImageReference(&image, 0, 0));
    std::vector<std::uint8_t> png;
    ASSERT_TRUE(EncodeToPNG(image, png));
    Texture2D* loaded = Make(1, 1, kTexFormatRGB24);
    // The JPEG decoder, tried first, lets it pass without a word.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(LoadImageIntoTexture(*loaded, png.data(), int(png.size()), 0));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(loaded->GetTextureFormat(), kTexFormatARGB32);
    EXPECT_EQ(std::vector<std::uint8_t>(loaded->GetRawImageData(), loaded->GetRawImageData() + noise.size()),
              noise);
}

TEST_F(ImageDecodingTest, JPEGsDecodeToRGB24RowsBottomUp)
{
    // Top half red, bottom half blue.
    std::vector<std::uint8_t> samples;
    // The fixture's rows run from the top of the picture, so y below 8 is the red half.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            for (const std::uint8_t v : {y < 8 ? 255 : 0, 0, y < 8 ? 0 : 255})
                samples.push_back(v);
    const std::vector<std::uint8_t> jpeg = MakeJPEG(16, 16, 3, samples);
    Texture2D* texture = Make();
    ASSERT_TRUE(LoadImageIntoTexture(*texture, jpeg.data(), int(jpeg.size()), 0));
    ASSERT_EQ(texture->GetTextureFormat(), kTexFormatRGB24);
    ASSERT_EQ(texture->GetDataWidth(), 16);
    const std::uint8_t* bottom = texture->GetRawImageData();
    // The texture's last row holds the top of the picture and starts at byte 15 x 16 x 3 = 720.
    const std::uint8_t* top = bottom + 15 * 16 * 3;
    // JPEG is lossy, so the colours may be off by a few steps. Index 2 is blue, which belongs to
    // the bottom half.
    EXPECT_NEAR(bottom[2], 255, 8);
    EXPECT_NEAR(bottom[0], 0, 8);
    EXPECT_NEAR(top[0], 255, 8);
    EXPECT_NEAR(top[2], 0, 8);

    // Cut in its scan, a JPEG still ends (the missing rows are the library's).
    const std::vector<std::uint8_t> half(jpeg.begin(), jpeg.end() - 12);
    Texture2D* cut = Make();
    // The size and format come from the header, which is still complete, so this is a decoded
    // picture and not the 8-pixel error image.
    ASSERT_TRUE(LoadImageIntoTexture(*cut, half.data(), int(half.size()), 0));
    EXPECT_EQ(cut->GetDataWidth(), 16);
    EXPECT_EQ(cut->GetTextureFormat(), kTexFormatRGB24);
}

// Colour and grey JPEGs into the texture's RGB24 rows and into the staging
// buffer of a compressing load: the same colours, grey in all three
// channels, and opaque alpha in the staging pixels.
TEST_F(ImageDecodingTest, JPEGsDecodeAlikeIntoTextureRowsAndStagingPixels)
{
    for (int components : {3, 1})
    {
        const std::vector<std::uint8_t> jpeg =
            MakeJPEG(24, 8, components, NoiseBytes(std::size_t(24) * 8 * components, 5));
        Texture2D* texture = Make();
        std::uint8_t* unused = nullptr;
        // With false the rows go straight into the texture, and the staging pointer must stay
        // null.
        ASSERT_TRUE(LoadJPEGIntoTexture(*texture, jpeg.data(), int(jpeg.size()), false, unused));
        ASSERT_EQ(unused, nullptr);
        ASSERT_EQ(texture->GetTextureFormat(), kTexFormatRGB24);
        Texture2D* compressed = Make();
        std::uint8_t* staging = nullptr;
        // With true the pixels come back in a buffer made with new[], four bytes each, which the
        // caller has to free.
        ASSERT_TRUE(LoadJPEGIntoTexture(*compressed, jpeg.data(), int(jpeg.size()), true, staging));
        ASSERT_NE(staging, nullptr);
        const std::uint8_t* rgb = texture->GetRawImageData();
        for (int pixel = 0; pixel < 24 * 8; ++pixel)
        {
            // The same pixel lies at 3 bytes times its number here and at 4 bytes times its number
            // in staging. This only works if both store rows in the same order.
            const std::uint8_t* colour = rgb + pixel * 3;
            const std::uint8_t* staged = staging + pixel * 4;
            ASSERT_EQ(std::memcmp(colour, staged, 3), 0) << components << " components, pixel " << pixel;
            ASSERT_EQ(staged[3], 255) << pixel;
            if (components == 1)
            {
                ASSERT_TRUE(colour[0] == colour[1] && colour[1] == colour[2]) << pixel;
            }
        }
        // An ASSERT above that fails returns before this line, so the buffer is then left to the
        // end of the process.
        delete[] staging;
    }
}

TEST_F(ImageDecodingTest, CompressingLoadsFillEveryLevelFromTheFilteredChain)
{
    // A grey JPEG into a mip-mapped DXT1 texture of another size.
    const std::vector<std::uint8_t> jpeg = SolidJPEG(32, 16, 1, 100);
    // The load has to resize from 8 x 8 to 32 x 16 while keeping the DXT1 format and the mip maps.
    Texture2D* texture = Make(8, 8, kTexFormatDXT1, Texture2D::kMipMapFlag);
    ASSERT_TRUE(LoadImageIntoTexture(*texture, jpeg.data(), int(jpeg.size()), 2));
    ASSERT_EQ(texture->GetTextureFormat(), kTexFormatDXT1);
    ASSERT_EQ(texture->GetDataWidth(), 32);
    // The longer side runs 32, 16, 8, 4, 2, 1, which makes six levels.
    ASSERT_EQ(texture->GetMipmapCount(), 6);
    for (int level = 0; level < 6; ++level)
    {
        const std::vector<std::uint8_t> rgba = Pixels(*texture, level);
        for (std::size_t i = 0; i < rgba.size(); i += 4)
        {
            // Filtering a single grey gives the same grey, so each level must stay near 100. The
            // tolerance covers the rounding of JPEG and of DXT's 5 and 6-bit colours.
            ASSERT_NEAR(rgba[i], 100, 3) << level;
            ASSERT_EQ(rgba[i + 3], 255) << level;
        }
    }
    // The whole chain goes up once, after all levels are filled, and not level by level.
    ASSERT_EQ(m_Device.uploads.size(), 1u);
    EXPECT_EQ(m_Device.uploads.back().format, kTexFormatDXT1);

    // A PNG without alpha into DXT5 keeps its colours and reads opaque; the
    // same into an ARGB32 texture of its size compresses too.
    PNGFixture f;
    f.width = f.height = 8;
    for (int i = 0; i < 64; ++i)
        f.rows.insert(f.rows.end(), {200, 40, 10});
    const std::vector<std::uint8_t> png = MakePNG(f);
    // The ARGB32 texture becomes DXT5 as well, so the mode can start compression on a texture that
    // was not compressed.
    for (const int format : {kTexFormatDXT5, kTexFormatARGB32})
    {
        Texture2D* dxt5 = Make(8, 8, format);
        ASSERT_TRUE(LoadImageIntoTexture(*dxt5, png.data(), int(png.size()), 1));
        ASSERT_EQ(dxt5->GetTextureFormat(), kTexFormatDXT5);
        const std::vector<std::uint8_t> rgba = Pixels(*dxt5);
        EXPECT_NEAR(rgba[0], 200, 4);
        EXPECT_NEAR(rgba[1], 40, 4);
        EXPECT_NEAR(rgba[2], 10, 4);
        EXPECT_EQ(rgba[3], 255);
    }

    // A device without DXT gets the plain format.
    m_Device.caps.hasDXTCompression = false;
    Texture2D* plain = Make(8, 8, kTexFormatDXT1);
    ASSERT_TRUE(LoadImageIntoTexture(*plain, jpeg.data(), int(jpeg.size()), 2));
    m_Device.caps.hasDXTCompression = true;
    // The JPEG falls back to RGB24, the format of an uncompressed load, although the texture was
    // made as DXT1 and mode 2 was asked for.
    EXPECT_EQ(plain->GetTextureFormat(), kTexFormatRGB24);
}

TEST_F(ImageDecodingTest, OnePixelPNGIntoAMipMappedTextureHasOneLevel)
{
    PNGFixture f;
    // Three bytes are a single RGB pixel, and the fixture's size is left at its default, which the
    // width check below expects to be 1.
    f.rows = {1, 2, 3};
    const std::vector<std::uint8_t> png = MakePNG(f);
    Texture2D* texture = Make(16, 16, kTexFormatARGB32, Texture2D::kMipMapFlag);
    ASSERT_TRUE(LoadImageIntoTexture(*texture, png.data(), int(png.size()), 0));
    EXPECT_EQ(texture->GetDataWidth(), 1);
    // The mip map flag remains asked for, but a 1 x 1 image has no smaller level.
    EXPECT_EQ(texture->GetMipmapCount(), 1);
    EXPECT_EQ(std::vector<std::uint8_t>(texture->GetRawImageData(), texture->GetRawImageData() + 4),
              (std::vector<std::uint8_t>{255, 1, 2, 3}));
}

// Reads the colour type from a PNG's header.
int ColorTypeOf(const std::vector<std::uint8_t>& png)
{
    // The type is the second byte after the size fields: 16 + 4 + 4 + 1 for the bit depth. A file
    // too short gives -1, which equals no colour type.
    return png.size() > 25 ? png[25] : -1;
}

TEST_F(ImageDecodingTest, EncoderPicksRGBForRGB16AndRGBAForAlpha8)
{
    // Sixteen pixels of two bytes, read with rows of 8 bytes as RGB16. The Alpha8 image uses only
    // the first half, with rows of 4.
    std::uint8_t pixels[16 * 2] = {};
    std::vector<std::uint8_t> rgb, rgba;
    ASSERT_TRUE(EncodeToPNG(ImageReference(4, 4, 8, kTexFormatRGB16, pixels), rgb));
    ASSERT_TRUE(EncodeToPNG(ImageReference(4, 4, 4, kTexFormatAlpha8, pixels), rgba));
    EXPECT_EQ(ColorTypeOf(rgb), PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(ColorTypeOf(rgba), PNG_COLOR_TYPE_RGB_ALPHA);
}

// Every prefix and every single corrupted byte of small files: the load
// answers true and leaves a picture.
TEST_F(ImageDecodingTest, TruncatedAndCorruptFilesNeverBreakTheLoad)
{
    PNGFixture f = RGBFixture(6, 5, 11);
    f.interlaced = true;
    const std::vector<std::uint8_t> files[2] = {MakePNG(f), SolidJPEG(9, 7, 3, 77)};
    // One texture serves all loads, so each starts from the size and format that the one before
    // left behind.
    Texture2D* texture = Make();
    LogCapture log;
    for (const std::vector<std::uint8_t>& file : files)
        for (std::size_t i = 0; i < file.size(); ++i)
        {
            std::vector<std::uint8_t> corrupt = file;
            // The mask is not zero, so the byte always changes.
            corrupt[i] ^= 0xa5;
            for (const std::vector<std::uint8_t>* bytes :
                 {&corrupt, static_cast<std::vector<std::uint8_t>*>(nullptr)})
            {
                const std::uint8_t* data = bytes != nullptr ? bytes->data() : file.data();
                // The null entry stands for a prefix: the first i bytes of the undamaged file,
                // starting with an empty one at i = 0. The complete file is not among them.
                const int size = bytes != nullptr ? int(bytes->size()) : int(i);
                for (const int mode : {0, 2})
                {
                    // Each position gives four loads, a corrupted and a shortened file in two
                    // modes. Whether it decodes or falls back to the error image, the answer must
                    // be true.
                    ASSERT_TRUE(LoadImageIntoTexture(*texture, data, size, mode));
                    // A corrupted size field may well decode as another size.
                    ASSERT_GT(texture->GetDataWidth(), 0) << i;
                    ASSERT_NE(texture->GetRawImageData(), nullptr);
                }
            }
        }
}
} // namespace
