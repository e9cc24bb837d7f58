/*
 * Pins down the texture format queries and the size arithmetic built on them. One table gives the
 * expected answer of every query for each listed format number, including numbers that are no
 * format. The later tests work up from single images to whole mip chains, where block-compressed
 * formats round up to full blocks and so differ from a plain pixel count.
 */
#include "Runtime/GfxDevice/TextureFormat.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
TEST(TextureFormatTest, QueriesFollowTheFormatTable)
{
    struct Row
    {
        // A plain int, so that rows can hold numbers outside the known formats, such as -1 and 99.
        int format;
        const char* name;
        const char* family;
        // Bytes per pixel. It is 0 for the block-compressed formats, whose pixels have no size of
        // their own, and for the formats listed as not valid.
        int bytes;
        bool alpha;
        bool valid;
        // The format to use when alpha is needed. Formats with alpha map to themselves; RGB24 and
        // BGR24 go to ARGB32, RGB16 and ETC to RGBA16, DXT1 to DXT5. Wii I8, Wii Compressed and
        // unknown numbers come back unchanged although they have no alpha.
        int alphaFormat;
        int minimumSize;
    };
    const Row rows[] = {
        {0, "Unsupported", "Uncompressed", 0, false, false, 0, 1},
        {kTexFormatAlpha8, "Alpha 8", "Uncompressed", 1, true, true, kTexFormatAlpha8, 1},
        {kTexFormatRGBA16, "RGBA 16 bit", "Uncompressed", 2, true, true, kTexFormatRGBA16, 1},
        {kTexFormatRGB24, "RGB 24 bit", "Uncompressed", 3, false, true, kTexFormatARGB32, 1},
        {kTexFormatRGBA32, "RGBA 32 bit", "Uncompressed", 4, true, true, kTexFormatRGBA32, 1},
        {kTexFormatARGB32, "ARGB 32 bit", "Uncompressed", 4, true, true, kTexFormatARGB32, 1},
        {kTexFormatARGBFloat, "ARGB float", "Uncompressed", 16, true, true, kTexFormatARGBFloat, 1},
        {kTexFormatRGB16, "RGB 16 bit", "Uncompressed", 2, false, true, kTexFormatRGBA16, 1},
        {kTexFormatBGR24, "BGR 24 bit", "Uncompressed", 3, false, true, kTexFormatARGB32, 1},
        {kTexFormatAlpha16, "Alpha 16 bit", "Uncompressed", 2, true, true, kTexFormatAlpha16, 1},
        {kTexFormatDXT1, "RGB Compressed DXT1", "DXT1", 0, false, true, kTexFormatDXT5, 4},
        {kTexFormatDXT3, "RGBA Compressed DXT3", "DXT3", 0, true, true, kTexFormatDXT3, 4},
        {kTexFormatDXT5, "RGBA Compressed DXT5", "DXT5", 0, true, true, kTexFormatDXT5, 4},
        {kTexFormatWiiI4, "Wii I4", "Uncompressed", 0, true, false, kTexFormatWiiI4, 1},
        {kTexFormatWiiI8, "Wii I8", "Uncompressed", 0, false, false, kTexFormatWiiI8, 1},
        {kTexFormatWiiRGBA15_3, "Wii RGBA 15/3 bit", "Uncompressed", 0, true, false, kTexFormatWiiRGBA15_3,
         1},
        {kTexFormatWiiRGBA32, "Wii RGBA 32bit", "Uncompressed", 0, true, false, kTexFormatWiiRGBA32, 1},
        {kTexFormatWiiCompressed, "Wii Compressed", "WiiCMPR", 0, false, false, kTexFormatWiiCompressed, 1},
        {21, "Unsupported", "Uncompressed", 0, false, false, 21, 1},
        {29, "Unsupported", "Uncompressed", 0, false, false, 29, 1},
        {kTexFormatPVRTC_RGB2, "RGB Compressed PVRTC 2 bits", "PVRTC", 0, false, true, kTexFormatPVRTC_RGBA2,
         16},
        {kTexFormatPVRTC_RGBA2, "RGBA Compressed PVRTC 2 bits", "PVRTC", 0, true, true, kTexFormatPVRTC_RGBA2,
         16},
        {kTexFormatPVRTC_RGB4, "RGB Compressed PVRTC 4 bits", "PVRTC", 0, false, true, kTexFormatPVRTC_RGBA4,
         8},
        {kTexFormatPVRTC_RGBA4, "RGBA Compressed PVRTC 4 bits", "PVRTC", 0, true, true, kTexFormatPVRTC_RGBA4,
         8},
        {kTexFormatETC_RGB4, "RGB Compressed ETC 4 bits", "ETC1", 0, false, true, kTexFormatRGBA16, 4},
        {35, "Unsupported", "Uncompressed", 0, false, false, 35, 1},
        {-1, "Unsupported", "Uncompressed", 0, false, false, -1, 1},
        {99, "Unsupported", "Uncompressed", 0, false, false, 99, 1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.format);
        EXPECT_STREQ(GetTextureFormatName(row.format), row.name);
        EXPECT_STREQ(GetCompressionTypeName(row.format), row.family);
        EXPECT_EQ(GetBytesFromTextureFormat(row.format), row.bytes);
        // Rows are not padded: five RGB24 pixels take 15 bytes, not 16.
        EXPECT_EQ(GetRowBytesFromWidthAndFormat(5, row.format), 5 * row.bytes);
        EXPECT_EQ(HasAlphaTextureFormat(row.format), row.alpha);
        EXPECT_EQ(IsValidTextureFormat(row.format), row.valid);
        // Alpha 16 has only alpha by its name, yet Alpha 8 alone counts here.
        EXPECT_EQ(IsAlphaOnlyTextureFormat(row.format), row.format == kTexFormatAlpha8);
        EXPECT_EQ(GetAlphaTextureFormat(row.format), row.alphaFormat);
        EXPECT_EQ(GetMinimumTextureSize(row.format), row.minimumSize);
    }
}

TEST(TextureFormatTest, ImageSizes)
{
    struct Row
    {
        int width, height, format, slices, bytes;
    };
    // Block formats round each side up: 5 x 5 in DXT1 is 2 x 2 blocks of 8 bytes, 32 in all. PVRTC
    // has a smallest size instead, so 2 x 2 is charged as 16 x 8 at 2 bits or 8 x 8 at 4 bits, 32
    // bytes either way. Slices multiply the result, and a format that is not valid gives 0.
    const Row rows[] = {
        {1, 1, kTexFormatDXT1, 1, 8},
        {5, 5, kTexFormatDXT1, 1, 32},
        {4, 4, kTexFormatDXT1, 3, 24},
        {1, 1, kTexFormatDXT3, 1, 16},
        {8, 4, kTexFormatDXT5, 1, 32},
        {2, 2, kTexFormatPVRTC_RGB2, 1, 32},
        {32, 8, kTexFormatPVRTC_RGBA2, 1, 64},
        {2, 2, kTexFormatPVRTC_RGB4, 1, 32},
        {16, 16, kTexFormatPVRTC_RGBA4, 1, 128},
        {2, 2, kTexFormatETC_RGB4, 1, 8},
        {8, 4, kTexFormatETC_RGB4, 1, 16},
        // Whole blocks, as the decoder reads them.
        {6, 6, kTexFormatETC_RGB4, 1, 32},
        {1, 9, kTexFormatETC_RGB4, 1, 24},
        {5, 3, kTexFormatRGB24, 1, 45},
        {4, 4, kTexFormatRGBA32, 3, 192},
        {3, 2, kTexFormatARGBFloat, 1, 96},
        {7, 1, kTexFormatAlpha8, 1, 7},
        {4, 4, kTexFormatWiiI8, 1, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.width << "x" << row.height << " format " << row.format);
        EXPECT_EQ(CalculateImageSize(row.width, row.height, row.format, row.slices), row.bytes);
    }
}

TEST(TextureFormatTest, MipChains)
{
    // The largest of the three sizes sets the count, halving with the remainder dropped: 5, 2, 1
    // gives three levels, and 4 x 4 with a third size of 32 gives six.
    EXPECT_EQ(CalculateMipMapCount(1, 1, 1), 1);
    EXPECT_EQ(CalculateMipMapCount(256, 64, 1), 9);
    EXPECT_EQ(CalculateMipMapCount(3, 5, 1), 3);
    EXPECT_EQ(CalculateMipMapCount(4, 4, 32), 6);
    EXPECT_EQ(CalculateMipMapCount(512, 512, 1), 10);

    // Ten levels of one block row each down to a 1 x 1 level that still takes a block.
    const int dxt5 = CalculateImageMipMapSize(512, 512, kTexFormatDXT5);
    // The sum is built independently of the code under test. The block counts per side run 128, 64
    // and so on to 1, and the levels of size 2 and 1 would give 0 blocks without the max.
    int expected = 0;
    for (int size = 512; size >= 1; size /= 2)
        expected += std::max(size / 4, 1) * std::max(size / 4, 1) * 16;
    EXPECT_EQ(dxt5, expected);
    // The difference isolates the tenth level, 1 x 1, which costs one full 16-byte block.
    EXPECT_EQ(CalculateMipMapSizeForLevels(512, 512, kTexFormatDXT5, 10) -
                  CalculateMipMapSizeForLevels(512, 512, kTexFormatDXT5, 9),
              16);

    // A non-square chain keeps the short side at 1: 4x1, 2x1, 1x1.
    EXPECT_EQ(CalculateImageMipMapSize(4, 1, kTexFormatRGBA32), (4 + 2 + 1) * 4);
    EXPECT_EQ(CalculateMipMapSizeForLevels(8, 8, kTexFormatRGB24, 2), (64 + 16) * 3);
    EXPECT_EQ(CalculateMipMapSizeForLevels(8, 8, kTexFormatRGB24, 0), 0);
    // Levels past the 32nd stay 1 x 1 rather than shifting out of range.
    EXPECT_EQ(CalculateMipMapSizeForLevels(2, 2, kTexFormatAlpha8, 40), 4 + 39);
}
} // namespace
