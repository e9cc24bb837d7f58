// Texture upload into the batch master's GL: every format read back from GL,
// block decoding against GL's own, level skipping for quality, size and
// budget, cube face order, and texture names from several threads.
#include "Runtime/GfxDevice/ImageConversion.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"

#include "Tests/Runtime/GfxDevice/opengl/GfxDeviceFixture.h"
#include "Tests/Runtime/GfxDevice/opengl/RecordingGLDispatch.h"
#include "Tests/TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

// The standard fixes the output of mt19937, so a seed gives the same bytes in every run and a
// failure can be repeated. Each byte is the low 8 bits of one draw.
Bytes RandomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (std::uint8_t& byte : bytes)
        byte = static_cast<std::uint8_t>(random());
    return bytes;
}

// The bytes of a whole chain of levels.
std::size_t ChainSize(int width, int height, int format, int levels)
{
    // Sides halve down to 1, so 8 x 4 in RGBA32 with two levels is 128 + 32 = 160 bytes. Block
    // formats need a whole block even for the smallest levels: 8 x 8 in DXT1 with four levels is
    // 32 + 8 + 8 + 8 = 56.
    std::size_t size = 0;
    for (int level = 0; level < levels; ++level)
        size += CalculateImageSize(std::max(width >> level, 1), std::max(height >> level, 1), format);
    return size;
}

GLint LevelParameter(GLenum target, int level, GLenum name)
{
    // GL leaves the value alone when a query fails, so -1 marks a failure. The query is about the
    // texture now bound to the target.
    GLint value = -1;
    glGetTexLevelParameteriv(target, level, name, &value);
    return value;
}

// Reads a level of the bound texture, which GL decodes if it is compressed. The buffer holds one
// image, so a volume level may be read this way only when its depth is 1.
Bytes ReadRGBA(GLenum target, int level, int width, int height)
{
    Bytes pixels(std::size_t(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(target, level, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Pixels of RGBA16, ARGB32 or RGB16 as RGBA32, by the formats' channel masks
// (each pixel read as a little-endian word), every channel widened to 8 bits
// by repeating its top bits; without an alpha mask a pixel is opaque.
Bytes ExpectedRGBA32(const std::uint8_t* pixels, int format, std::size_t count)
{
    struct Layout
    {
        int bytes;
        std::uint32_t masks[4];
    };
    // Masks stand in the order red, green, blue, alpha. Any format other than the first two gets
    // the 5-6-5 layout, so callers must pass only the three formats named above.
    const Layout layout = format == kTexFormatRGBA16 ? Layout{2, {0x0f00, 0x00f0, 0x000f, 0xf000}}
                          : format == kTexFormatARGB32
                              ? Layout{4, {0x0000ff00, 0x00ff0000, 0xff000000, 0x000000ff}}
                              : Layout{2, {0xf800, 0x07e0, 0x001f, 0}};
    const auto widen = [](std::uint32_t word, std::uint32_t mask) -> std::uint8_t
    {
        if (mask == 0)
            return 255;
        const int bits = std::popcount(mask);
        const std::uint32_t value = (word & mask) >> std::countr_zero(mask);
        // The 5-bit value 10110 (22) is repeated to 1011010110 (726), then shifted right by 10 - 8
        // = 2 to give 10110101 (181). A full channel thus becomes 255 and an 8-bit one stays as it
        // is.
        std::uint32_t repeated = value;
        int filled = bits;
        for (; filled < 8; filled += bits)
            repeated = (repeated << bits) | value;
        return std::uint8_t(repeated >> (filled - 8));
    };
    Bytes rgba;
    for (std::size_t i = 0; i < count; ++i)
    {
        // The word is put together byte by byte, so the result does not depend on the byte order
        // of the machine.
        std::uint32_t word = 0;
        for (int byte = 0; byte < layout.bytes; ++byte)
            word |= std::uint32_t(pixels[i * layout.bytes + byte]) << (8 * byte);
        for (std::uint32_t mask : layout.masks)
            rgba.push_back(widen(word, mask));
    }
    return rgba;
}

// The largest difference between bytes at the same place. Two bytes differ by at most 255, so
// starting at 256 for unequal sizes fails any tolerance a test could sensibly give.
int MaxDifference(const Bytes& a, const Bytes& b)
{
    int difference = a.size() == b.size() ? 0 : 256;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        difference = std::max(difference, std::abs(int(a[i]) - int(b[i])));
    return difference;
}

// Keeps the ids of the textures a test makes and deletes them at its end. The deletion goes
// through the device, so it comes before the base class's TearDown.
class TextureUpload : public GfxDeviceGL
{
protected:
    void TearDown() override
    {
        for (int id : textures)
            device->DeleteTexture(id);
        GfxDeviceGL::TearDown();
    }

    int NewTexture()
    {
        // Ids lie 1000 above the device's own counter: when CreateTextureID returns 1, the test
        // gets 1001. The id is recorded before anything is uploaded, so it is deleted even if the
        // upload is refused.
        textures.push_back(device->CreateTextureID() + 1000);
        return textures.back();
    }

    int Upload(const Bytes& data, int width, int height, int format, int mipCount, int skip = 0,
               int usage = 0)
    {
        // The argument true asks for a full upload, which creates the levels; with false an
        // existing texture takes sub images instead.
        const int id = NewTexture();
        device->UploadTexture2D(id, kTexDim2D, data.data(), width, height, format, mipCount, true, skip,
                                usage);
        return id;
    }

    // A test that deletes a texture itself must take its id out of here, or TearDown deletes it
    // again.
    std::vector<int> textures;
};
} // namespace

TEST(TextureFormat, ImageSizesOfEveryFamily)
{
    // Block formats round up to whole blocks: 6 x 6 in DXT3 is 2 x 2 blocks of 16 bytes, 64 in
    // all. PVRTC has a larger minimum, so 2 x 2 pixels still take 32 bytes. Rows of plain formats
    // are not padded: 5 x 3 in RGB24 is 45 bytes.
    struct Case
    {
        int width, height, format, size;
    } const cases[] = {
        {1, 1, kTexFormatDXT1, 8},     {5, 3, kTexFormatRGB24, 45},  {2, 2, kTexFormatPVRTC_RGB2, 32},
        {2, 2, kTexFormatETC_RGB4, 8}, {8, 8, kTexFormatDXT5, 64},   {6, 6, kTexFormatDXT3, 64},
        {3, 3, kTexFormatAlpha16, 18}, {4, 2, kTexFormatARGB32, 32}, {16, 16, kTexFormatPVRTC_RGBA4, 128},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(c.size, CalculateImageSize(c.width, c.height, c.format));
    }
    // The optional fourth argument is the depth, which multiplies the size of one slice.
    EXPECT_EQ(4 * 4 * 4 * 3, CalculateImageSize(4, 4, kTexFormatRGBA32, 3));
}

TEST(TextureFormat, ConversionsKeepTheChannels)
{
    // Each channel has its own value, so a swap shows, and its two hex digits are equal, so
    // narrowing to 4 bits gives exactly 1, 2, 3 and 4.
    const std::uint8_t rgba[4] = {0x11, 0x22, 0x33, 0x44};
    struct Case
    {
        int format;
        Bytes pixel;
    } const cases[] = {
        {kTexFormatRGB24, {0x11, 0x22, 0x33}},
        {kTexFormatARGB32, {0x44, 0x11, 0x22, 0x33}},
        {kTexFormatBGR24, {0x33, 0x22, 0x11}},
        {kTexFormatAlpha8, {0x44}},
        {kTexFormatAlpha16, {0x44, 0x44}},
        // A=4, R=1, G=2, B=3 in a little-endian 16-bit word.
        {kTexFormatRGBA16, {0x23, 0x41}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        Bytes converted(c.pixel.size());
        ConvertPixels(rgba, kTexFormatRGBA32, converted.data(), c.format, 1);
        EXPECT_EQ(c.pixel, converted);
    }
    // ARGB32 holds all four channels, so the way back is exact. RGB24 has lost the alpha, which
    // must come back as 0xFF.
    std::uint8_t back[4] = {};
    ConvertPixels(cases[1].pixel.data(), kTexFormatARGB32, back, kTexFormatRGBA32, 1);
    EXPECT_EQ(0, std::memcmp(rgba, back, 4));
    ConvertPixels(cases[0].pixel.data(), kTexFormatRGB24, back, kTexFormatRGBA32, 1);
    EXPECT_EQ(0, std::memcmp("\x11\x22\x33\xFF", back, 4));
}

TEST(TextureFormat, BoxScalingAveragesTheCoveredPixels)
{
    // A 4 x 2 RGB24 image of two 2 x 2 halves, black and white, plus grey.
    Bytes image(4 * 2 * 3, 0);
    // Fills the right half with 200 in every channel.
    for (int y = 0; y < 2; ++y)
        for (int x = 2; x < 4; ++x)
            std::fill_n(&image[(y * 4 + x) * 3], 3, std::uint8_t(200));
    // One red value of 100 among three zeros averages to 25, which tells a true average from
    // picking a single pixel.
    image[0] = 100;
    Bytes scaled(2 * 1 * 3);
    ScaleImage(image.data(), 4, 2, scaled.data(), 2, 1, kTexFormatRGB24);
    EXPECT_EQ(Bytes({25, 0, 0, 200, 200, 200}), scaled);
}

TEST(TextureFormat, RGBMDecodingScalesByAlphaAndSaturates)
{
    // An alpha of 128 doubles the colour and 255 makes it four times as bright, so 10 becomes 40
    // and 200 stops at 255 instead of wrapping. The decoded pixel has an alpha of 255.
    std::uint8_t pixels[8] = {100, 50, 20, 128, 200, 10, 0, 255};
    DecodeRGBMImage(pixels, 2);
    EXPECT_EQ(200, pixels[0]);
    EXPECT_EQ(100, pixels[1]);
    EXPECT_EQ(40, pixels[2]);
    EXPECT_EQ(255, pixels[3]);
    EXPECT_EQ(255, pixels[4]);
    EXPECT_EQ(40, pixels[5]);
}

TEST_F(TextureUpload, EveryFormatReadsBackAsSent)
{
    const int formats[] = {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12};
    for (bool packedPixels : {true, false})
    {
        // With packed formats off, formats 2, 5 and 7 have to be converted on the way to GL, so
        // the second round tests that conversion.
        gGraphicsCaps.hasPackedPixelFormats = packedPixels;
        for (int format : formats)
        {
            SCOPED_TRACE(format);
            SCOPED_TRACE(packedPixels);
            const Bytes data = RandomBytes(ChainSize(8, 4, format, 2), format);
            const int id = Upload(data, 8, 4, format, 2);
            if (IsDXTFormat(format))
            {
                // Compressed data is compared as blocks, since decoding would hide a change in
                // them. Only level 0 is compared; the buffer is sized for that level alone.
                Bytes stored(CalculateImageSize(8, 4, format));
                glGetCompressedTexImage(GL_TEXTURE_2D, 0, stored.data());
                EXPECT_EQ(Bytes(data.begin(), data.begin() + stored.size()), stored);
                continue;
            }
            // Read back as the format itself where GL took it as it is, else
            // as the fallback it was converted to.
            const bool converted = !packedPixels && (format == 2 || format == 5 || format == 7);
            const int readFormat = converted ? kTexFormatRGBA32 : format;
            for (int level = 0; level < 2; ++level)
            {
                const int w = 8 >> level, h = 4 >> level;
                // The offset is counted in the format that was sent, even where the level is read
                // back in another: level 1 starts after the 8 x 4 level.
                const std::size_t offset = level == 0 ? 0 : CalculateImageSize(8, 4, format);
                const std::size_t levelBytes = CalculateImageSize(w, h, readFormat);
                const Bytes expected = converted
                                           ? ExpectedRGBA32(data.data() + offset, format, std::size_t(w) * h)
                                           : Bytes(data.begin() + offset, data.begin() + offset + levelBytes);
                // Indexed by the format number. Entries 0 and 6 are blanks for numbers the list
                // above leaves out, and the DXT formats never get here, so a new format without
                // blocks needs its entry.
                static const GLenum kRead[][2] = {{0, 0},
                                                  {GL_ALPHA, GL_UNSIGNED_BYTE},
                                                  {GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV},
                                                  {GL_RGB, GL_UNSIGNED_BYTE},
                                                  {GL_RGBA, GL_UNSIGNED_BYTE},
                                                  {GL_BGRA, GL_UNSIGNED_INT_8_8_8_8},
                                                  {0, 0},
                                                  {GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
                                                  {GL_BGR, GL_UNSIGNED_BYTE},
                                                  {GL_ALPHA, GL_UNSIGNED_SHORT}};
                Bytes read(expected.size());
                glBindTexture(GL_TEXTURE_2D, id);
                glPixelStorei(GL_PACK_ALIGNMENT, 1);
                glGetTexImage(GL_TEXTURE_2D, level, kRead[readFormat][0], kRead[readFormat][1], read.data());
                EXPECT_EQ(expected, read) << "level " << level;
            }
        }
    }
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST_F(TextureUpload, BlocksDecodedHereMatchGLsOwnDecoding)
{
    for (int format : {kTexFormatDXT1, kTexFormatDXT3, kTexFormatDXT5})
    {
        SCOPED_TRACE(format);
        const Bytes data = RandomBytes(ChainSize(8, 8, format, 4), 100 + format);
        // With the capability on, GL gets the blocks and decodes them itself; with it off, the
        // same blocks must be decoded before the upload.
        gGraphicsCaps.hasS3TCCompression = true;
        const int byGL = Upload(data, 8, 8, format, 4);
        gGraphicsCaps.hasS3TCCompression = false;
        const int byUs = Upload(data, 8, 8, format, 4);
        glBindTexture(GL_TEXTURE_2D, byUs);
        // Shows that the second texture was really stored decoded; otherwise the loop below would
        // compare GL with itself.
        EXPECT_FALSE(LevelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED));
        // The sizes are 8, 4, 2 and 1, so the last two levels cover only part of a block.
        for (int level = 0; level < 4; ++level)
        {
            const int size = 8 >> level;
            glBindTexture(GL_TEXTURE_2D, byGL);
            const Bytes expected = ReadRGBA(GL_TEXTURE_2D, level, size, size);
            glBindTexture(GL_TEXTURE_2D, byUs);
            // Decoders may round the interpolated colours differently, so a channel may be off by
            // up to 8.
            EXPECT_LE(MaxDifference(expected, ReadRGBA(GL_TEXTURE_2D, level, size, size)), 8)
                << "level " << level;
        }
    }
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST_F(TextureUpload, ETC1BlocksDecodeAsGLDecodesThem)
{
    if (!HasGLExtension("GL_ARB_ES3_compatibility"))
        GTEST_SKIP() << "the GL has no ETC2 decoder to compare with";
    // ETC2 decodes ETC1 blocks alike unless a differential block overflows:
    // half the blocks individual, half differential with bases that do not.
    Bytes data = RandomBytes(CalculateImageSize(16, 16, kTexFormatETC_RGB4), 5);
    // Blocks are 8 bytes, so those at multiples of 16 are every other one. Bit 1 of byte 3 selects
    // the mode: clear for individual, set for differential.
    for (std::size_t block = 0; block < data.size(); block += 8)
    {
        if (block % 16 == 0)
        {
            data[block + 3] &= ~2u;
            continue;
        }
        data[block + 3] |= 2;
        // The top 5 bits are the base and the low 3 a signed step from -4 to 3. Bases are moved
        // into 8 to 23, so base plus step stays within 4 to 26 and never leaves 0 to 31. The byte
        // 0xFF, for example, has base 31, which becomes 8 + 15 = 23, and its step of -1 gives 22.
        for (int channel = 0; channel < 3; ++channel)
            data[block + channel] =
                std::uint8_t((8 + (data[block + channel] >> 3) % 16) << 3 | (data[block + channel] & 7));
    }
    const int byUs = Upload(data, 16, 16, kTexFormatETC_RGB4, 1);
    // This texture is made and deleted with plain GL calls, so it is not in the fixture's list.
    GLuint byGL = 0;
    glGenTextures(1, &byGL);
    glBindTexture(GL_TEXTURE_2D, byGL);
    glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB8_ETC2, 16, 16, 0, GLsizei(data.size()),
                           data.data());
    const Bytes expected = ReadRGBA(GL_TEXTURE_2D, 0, 16, 16);
    glDeleteTextures(1, &byGL);
    // Two blank images would also be equal; more than 20 distinct byte values show that GL decoded
    // something.
    EXPECT_LT(20u, std::set<std::uint8_t>(expected.begin(), expected.end()).size());
    glBindTexture(GL_TEXTURE_2D, byUs);
    // ETC decoding is defined exactly in integers, so no tolerance is given here, unlike for DXT.
    EXPECT_EQ(expected, ReadRGBA(GL_TEXTURE_2D, 0, 16, 16));
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST_F(TextureUpload, LevelsSkippedForQualitySizeAndBudget)
{
    // Skipping 9 levels of 1024 would give 2 x 2, less than a DXT block, so 4 x 4 is kept. A skip
    // of INT_MAX must be limited before it is used as a shift or added to. Where the chain has
    // smaller levels they are used as they are; a single level has to be scaled, and DXT blocks
    // must be decoded for that.
    struct Case
    {
        const char* what;
        int size, format, mipCount, skip, maxTextureSize;
        float videoMemoryMB;
        int expectedSize;
        bool expectedCompressed;
    } const cases[] = {
        {"DXT1 skip 9 stops at the 4 x 4 level", 1024, kTexFormatDXT1, 11, 9, 4096, 256, 4, true},
        // Scripts may set any master texture limit.
        {"DXT1 skip INT_MAX stops at the 4 x 4 level", 1024, kTexFormatDXT1, 11, INT_MAX, 4096, 256, 4, true},
        {"skip beyond the chain keeps the last level", 16, kTexFormatRGBA32, 5, 9, 4096, 256, 1, false},
        {"levels dropped to fit the maximum size", 256, kTexFormatRGBA32, 9, 0, 64, 256, 64, false},
        {"a single level scaled to the maximum size", 256, kTexFormatRGBA32, 1, 0, 64, 256, 64, false},
        // (1024 - 48) x 0.4 = 390 KB: 512^2 with mips needs 1365, 256^2 341.
        {"levels dropped to fit the budget", 512, kTexFormatRGBA32, 10, 0, 4096, 1, 256, false},
        {"a single DXT level over the size is decoded, then scaled", 256, kTexFormatDXT1, 1, 0, 64, 256, 64,
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Both limits are set for every case, so none carries over from the case before.
        gGraphicsCaps.maxTextureSize = c.maxTextureSize;
        gGraphicsCaps.videoMemoryMB = c.videoMemoryMB;
        // A uniform colour survives skipping and scaling unchanged.
        Bytes data(ChainSize(c.size, c.size, c.format, c.mipCount));
        if (c.format == kTexFormatRGBA32)
        {
            // Red 200, opaque, with green and blue left at 0. DXT1 data stays all zero, as only
            // its size and compression are checked.
            for (std::size_t i = 0; i < data.size(); i += 4)
                data[i] = 200, data[i + 3] = 255;
        }
        const int id = Upload(data, c.size, c.size, c.format, c.mipCount, c.skip);
        glBindTexture(GL_TEXTURE_2D, id);
        EXPECT_EQ(c.expectedSize, LevelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH));
        EXPECT_EQ(c.expectedCompressed, LevelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED) != 0);
        if (c.format == kTexFormatRGBA32)
        {
            const Bytes pixels = ReadRGBA(GL_TEXTURE_2D, 0, c.expectedSize, c.expectedSize);
            EXPECT_EQ(200, pixels[0]);
            // The red byte of the last pixel, so that both ends of the image are checked.
            EXPECT_EQ(200, pixels[pixels.size() - 4]);
        }
    }
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

// A single level over the budget is decoded to be scaled: the decoded
// texture must fit the budget, and so take less memory than the blocks.
TEST_F(TextureUpload, ADXTLevelOverTheBudgetFitsItAsDecoded)
{
    // Quadrants of solid red, green, blue and white blocks.
    const std::uint16_t colors[2][2] = {{0xF800, 0x07E0}, {0x001F, 0xFFFF}};
    const std::uint8_t expected[2][2][3] = {{{255, 0, 0}, {0, 255, 0}}, {{0, 0, 255}, {255, 255, 255}}};
    constexpr int kSize = 1024;
    constexpr int kBlocks = kSize / 4;
    for (int format : {kTexFormatDXT1, kTexFormatDXT5})
    {
        SCOPED_TRACE(format);
        const std::size_t blockSize = format == kTexFormatDXT1 ? 8 : 16;
        Bytes data(CalculateImageSize(kSize, kSize, format));
        for (int by = 0; by < kBlocks; ++by)
            for (int bx = 0; bx < kBlocks; ++bx)
            {
                // Blocks are stored row by row, and by * kBlocks is the number of blocks in the
                // rows before this one.
                std::uint8_t* block = data.data() + (std::size_t(by) * kBlocks + bx) * blockSize;
                if (format == kTexFormatDXT5)
                {
                    // A DXT5 block starts with 8 bytes of alpha. Both end values are 255 and the
                    // indices are 0, so every pixel is opaque; the colour half follows in the DXT1
                    // layout.
                    block[0] = block[1] = 255;
                    block += 8;
                }
                // Maps the 256 blocks of a side to two halves: block 127 gives 254 / 256 = 0 and
                // block 128 gives 1.
                const std::uint16_t color = colors[by * 2 / kBlocks][bx * 2 / kBlocks];
                // Both end colours are the same, low byte first, and the index bytes stay 0, so
                // every pixel of the block takes exactly this colour.
                block[0] = block[2] = std::uint8_t(color);
                block[1] = block[3] = std::uint8_t(color >> 8);
            }
        // (1024 - 48) x 0.4 = 390 KB of budget.
        gGraphicsCaps.videoMemoryMB = 1;
        const int id = Upload(data, kSize, kSize, format, 1);
        glBindTexture(GL_TEXTURE_2D, id);
        EXPECT_FALSE(LevelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED));
        const int size = LevelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH);
        EXPECT_EQ(size, LevelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT));
        // At 4 bytes a pixel a side of 512 takes 1024 KB, over the budget, and 256 takes 256 KB.
        // The blocks take 512 KB in DXT1 and 1024 KB in DXT5.
        const std::size_t bytes = std::size_t(size) * size * 4;
        EXPECT_LE(bytes, 390u * 1024u);
        EXPECT_LT(bytes, data.size());
        const Bytes pixels = ReadRGBA(GL_TEXTURE_2D, 0, size, size);
        for (int qy = 0; qy < 2; ++qy)
            for (int qx = 0; qx < 2; ++qx)
            {
                // The middle of each quadrant, such as 64 and 192 for a size of 256, lies away
                // from the borders, where scaling may mix two colours.
                const std::size_t x = qx * size / 2 + size / 4;
                const std::size_t y = qy * size / 2 + size / 4;
                const std::uint8_t* pixel = pixels.data() + (y * size + x) * 4;
                EXPECT_EQ(Bytes(pixel, pixel + 4),
                          Bytes({expected[qy][qx][0], expected[qy][qx][1], expected[qy][qx][2], 255}))
                    << "quadrant " << qx << ", " << qy;
            }
    }
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST_F(TextureUpload, RGBMLightmapsAreDecodedWhenTheCardCannot)
{
    const Bytes rgbm = {100, 50, 20, 128};
    // With more than two units the pixel must arrive unchanged, its alpha still the multiplier.
    // With two it must be decoded before the upload, and the alpha of 128 doubles the colour.
    for (int units : {4, 2})
    {
        SCOPED_TRACE(units);
        gGraphicsCaps.maxTexUnits = units;
        const int id = Upload(rgbm, 1, 1, kTexFormatRGBA32, 1, 0, 2);
        glBindTexture(GL_TEXTURE_2D, id);
        const Bytes expected = units > 2 ? rgbm : Bytes{200, 100, 40, 255};
        EXPECT_EQ(expected, ReadRGBA(GL_TEXTURE_2D, 0, 1, 1));
    }
}

TEST_F(TextureUpload, ExistingTexturesTakeSubImagesUnlessAFullUploadIsAsked)
{
    // Every byte is 0xFF, so the texture is opaque white.
    const Bytes red(4 * 4 * 4, 0xFF);
    const int id = Upload(red, 4, 4, kTexFormatRGBA32, 1);
    // Installed only after the first upload, so the TexImage2D that created the texture is not
    // among the calls counted.
    RecordingGLDispatch recorder;
    device->UploadTexture2D(id, kTexDim2D, red.data(), 4, 4, kTexFormatRGBA32, 1, false, 0, 0);
    const auto calls = recorder.TakeCalls();
    EXPECT_EQ(1, std::count(calls.begin(), calls.end(), "TexSubImage2D"));
    EXPECT_EQ(0, std::count(calls.begin(), calls.end(), "TexImage2D"));

    // A rectangle of one level, from RGB24 data.
    const Bytes blue = {0, 0, 255, 0, 0, 255};
    // Level 0, from x = 1, y = 2, two pixels wide and one high. The data has no alpha, so the
    // pixels must become opaque.
    device->UploadTextureSubData2D(id, 0, 1, 2, 2, 1, blue.data(), kTexFormatRGB24);
    glBindTexture(GL_TEXTURE_2D, id);
    const Bytes pixels = ReadRGBA(GL_TEXTURE_2D, 0, 4, 4);
    EXPECT_EQ(Bytes({0, 0, 255, 255}),
              Bytes(pixels.begin() + (2 * 4 + 1) * 4, pixels.begin() + (2 * 4 + 2) * 4));
    // The green of the pixel at x = 3, y = 2, just right of the rectangle. It is still 0xFF, where
    // a blue pixel would have 0.
    EXPECT_EQ(0xFF, pixels[(2 * 4 + 3) * 4 + 1]);
}

TEST_F(TextureUpload, BadCallsAreReportedAndUploadNothing)
{
    const Bytes data(64, 0);
    LogCapture log;
    RecordingGLDispatch recorder;
    // Each call has one thing wrong: the dimension, an unknown format, a format that is not taken,
    // a width of 0, and a block format for a volume.
    device->UploadTexture2D(NewTexture(), kTexDim3D, data.data(), 2, 2, kTexFormatRGBA32, 1, true, 0, 0);
    device->UploadTexture2D(NewTexture(), kTexDim2D, data.data(), 2, 2, 77, 1, true, 0, 0);
    device->UploadTexture2D(NewTexture(), kTexDim2D, data.data(), 2, 2, kTexFormatPVRTC_RGB4, 1, true, 0, 0);
    device->UploadTexture2D(NewTexture(), kTexDim2D, data.data(), 0, 2, kTexFormatRGBA32, 1, true, 0, 0);
    device->UploadTexture3D(NewTexture(), data.data(), 2, 2, 2, kTexFormatDXT1, 1);
    // A bad call must be turned down before its first GL call, so not even a bind is recorded.
    EXPECT_TRUE(recorder.TakeCalls().empty());
    EXPECT_TRUE(log.Contains("Incorrect texture dimension!"));
    EXPECT_TRUE(log.Contains("Texture format 77 cannot be uploaded"));
    EXPECT_TRUE(log.Contains("Texture format 32 cannot be uploaded"));
    EXPECT_TRUE(log.Contains("Invalid texture size 0x2x1 with 1 mip levels"));
    // One entry for each of the five calls, which also covers the volume, whose message is not
    // checked by itself.
    EXPECT_EQ(5u, log.Count());
}

// What GL refuses is reported after the upload, and what drawing did wrong
// at the end of the frame.
TEST_F(TextureUpload, GLErrorsOfUploadsAndOfTheFrameAreReported)
{
    const Bytes data(64, 7);
    const int id = Upload(data, 4, 4, kTexFormatRGBA32, 1);
    LogCapture log;
    // A rectangle beyond the level.
    device->UploadTextureSubData2D(id, 0, 2, 2, 4, 4, data.data(), kTexFormatRGBA32);
    // An assertion that ends the test, because the next line reads the first entry.
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ("Texture upload: invalid value", log.Entries()[0].message);
    log.Clear();
    // GL has no such capability, so it records GL_INVALID_ENUM, which stays pending until
    // something asks for it; here EndFrame does.
    glEnable(0x7FFF);
    device->EndFrame();
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ("Drawing: invalid enumerant", log.Entries()[0].message);
    // Reporting an error must also take it from GL, or it would be blamed on the next upload or
    // frame.
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

namespace
{
// The lambda that replaces TexImage2D captures nothing, so what it records has to live outside the
// test.
std::vector<GLenum> s_CubeTargets;
}

TEST_F(TextureUpload, CubeFacesAreSentInGLOrder)
{
    // Face f is filled with the value f; two levels each.
    const int bytesPerFace = int(ChainSize(2, 2, kTexFormatRGBA32, 2));
    // A face takes 16 + 4 = 20 bytes, its two levels together, and the faces follow one another.
    Bytes data(bytesPerFace * 6);
    // The fill is 40 times the face index, so faces 3 and 4 hold 120 and 160, and the largest
    // value, 200, still fits a byte.
    for (int face = 0; face < 6; ++face)
        std::fill_n(data.begin() + face * bytesPerFace, bytesPerFace, std::uint8_t(40 * face));
    // A copy of the whole table with one entry replaced, so all other calls go to GL as before.
    GLDispatch recording = *gGL;
    static GLDispatch* s_Real = gGL;
    // The initialiser of a static runs only once, so this assignment takes the current table if
    // the test is run again in the same process.
    s_Real = gGL;
    recording.TexImage2D = [](GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLint border,
                              GLenum format, GLenum type, const void* pixels)
    {
        // Counts a face once, though two levels are sent for it.
        if (level == 0)
            s_CubeTargets.push_back(target);
        s_Real->TexImage2D(target, level, internal, w, h, border, format, type, pixels);
    };
    gGL = &recording;
    const int id = NewTexture();
    device->UploadTextureCube(id, data.data(), bytesPerFace, 2, kTexFormatRGBA32, 2);
    // The table in use is a local variable, so the real one must be back before the test returns.
    gGL = s_Real;
    EXPECT_EQ(std::vector<GLenum>({GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X,
                                   GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y,
                                   GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z}),
              s_CubeTargets);
    glBindTexture(GL_TEXTURE_CUBE_MAP, id);
    // Level 1 of face 3, a single pixel of 120. It shows that the second level was found behind
    // the first within its own face.
    EXPECT_EQ(Bytes(4, 120), ReadRGBA(GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, 1, 1, 1));
    EXPECT_EQ(Bytes(16, 160), ReadRGBA(GL_TEXTURE_CUBE_MAP_POSITIVE_Z, 0, 2, 2));
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

// Levels halve the depth with the width and height, as a complete chain must.
TEST_F(TextureUpload, VolumeLevelsHalveTheirDepth)
{
    // The levels are 4 x 4 x 2, 2 x 2 x 1 and 1 x 1 x 1: 128 + 16 + 4 = 148 bytes.
    const Bytes data = RandomBytes(CalculateImageSize(4, 4, kTexFormatRGBA32, 2) +
                                       CalculateImageSize(2, 2, kTexFormatRGBA32, 1) +
                                       CalculateImageSize(1, 1, kTexFormatRGBA32, 1),
                                   7);
    const int id = NewTexture();
    device->UploadTexture3D(id, data.data(), 4, 4, 2, kTexFormatRGBA32, 3);
    glBindTexture(GL_TEXTURE_3D, id);
    EXPECT_EQ(1, LevelParameter(GL_TEXTURE_3D, 1, GL_TEXTURE_DEPTH));
    EXPECT_EQ(1, LevelParameter(GL_TEXTURE_3D, 2, GL_TEXTURE_DEPTH));
    // Skips the 128 bytes of level 0 and leaves off the last 4, which are level 2; the 16 between
    // are level 1.
    const Bytes level1(data.begin() + 4 * 4 * 4 * 2, data.end() - 4);
    EXPECT_EQ(level1, ReadRGBA(GL_TEXTURE_3D, 1, 2, 2));
    EXPECT_EQ(Bytes(data.end() - 4, data.end()), ReadRGBA(GL_TEXTURE_3D, 2, 1, 1));
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST_F(TextureUpload, DeletingForgetsTheTextureOnEveryUnitThatHasIt)
{
    const int id = Upload(Bytes(4, 1), 1, 1, kTexFormatRGBA32, 1);
    // The test deletes the texture itself, so TearDown must not do it again.
    textures.clear();
    DeviceStateGL& state = device->GetStateGL();
    // The units are written by hand, without binding in GL: the deleted texture on unit 3 and
    // another id on unit 5, which must be left alone.
    state.textures[3].texID = id;
    state.textures[3].texDim = kTexDim2D;
    state.textures[5].texID = id + 1;
    EXPECT_TRUE(device->IsTexture(id));
    device->DeleteTexture(id);
    EXPECT_FALSE(device->IsTexture(id));
    EXPECT_EQ(-1, state.textures[0].texID);
    EXPECT_EQ(-1, state.textures[3].texID);
    EXPECT_EQ(-1, state.textures[3].texDim);
    EXPECT_EQ(id + 1, state.textures[5].texID);
}

TEST_F(TextureUpload, TextureIDsAreUniqueAcrossThreads)
{
    const int first = device->CreateTextureID();
    // A new device counts from 1; the last two checks below build on this.
    EXPECT_EQ(1, first);
    // All four lists exist before the first thread starts, so the references the threads hold stay
    // valid. Each thread fills its own list, which leaves the device's counter as the only thing
    // they share.
    std::vector<std::vector<int>> perThread(4);
    std::vector<std::thread> threads;
    for (auto& ids : perThread)
        threads.emplace_back(
            [&ids, this]
            {
                for (int i = 0; i < 2000; ++i)
                    ids.push_back(device->CreateTextureID());
            });
    // The lists may be read only after every thread has finished.
    for (std::thread& thread : threads)
        thread.join();
    std::set<int> all;
    for (const auto& ids : perThread)
        all.insert(ids.begin(), ids.end());
    // Four threads with 2000 ids each. 8000 different values from 2 to 8001 leave no room for a
    // gap, so no id was lost or given twice.
    EXPECT_EQ(8000u, all.size());
    EXPECT_EQ(first + 1, *all.begin());
    EXPECT_EQ(first + 8000, *all.rbegin());
}
