/*
 * Checks pixel views, owning images and compressed block decoding against results worked out by
 * hand or by a plain reference loop. Most inputs are small literals or a repeatable byte pattern,
 * so a failing pixel can be recomputed on paper. Blit tests write into a second image and compare
 * its bytes, with padding, clipping and overlap set up to expose stride and order mistakes.
 * Refused operations are observed through captured log messages. The tests share only constant
 * data and can run in any order.
 */
#include "Runtime/GfxDevice/ImageConversion.h"
#include "Runtime/Graphics/Image.h"
#include "Tests/TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Formats that must survive a round trip through RGBA32. The float format is absent because
// BlitImage refuses it.
const int kDataFormats[] = {kTexFormatAlpha8, kTexFormatRGBA16, kTexFormatRGB24, kTexFormatRGBA32,
                            kTexFormatARGB32, kTexFormatRGB16,  kTexFormatBGR24};

// Gives the same bytes on each run: 11, 48, 85 and so on, modulo 256. As 37 is odd, all 256 values
// occur before the sequence repeats, so swapped channels or shifted rows rarely go unnoticed.
std::vector<std::uint8_t> Pattern(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
    return bytes;
}

TEST(ImageReferenceTest, OnlyTheEightPixelFormatsCarryData)
{
    std::uint8_t pixels[64] = {};
    // An unsupported format drops the pixel pointer but keeps the width and row length the caller
    // passed.
    for (int format : {int(kTexFormatAlpha16), int(kTexFormatDXT5), 0, 40})
    {
        const ImageReference reference(4, 4, 16, format, pixels);
        EXPECT_EQ(reference.GetImageData(), nullptr) << format;
        EXPECT_FALSE(reference.IsValid());
        EXPECT_EQ(reference.GetWidth(), 4);
        EXPECT_EQ(reference.GetRowBytes(), 16);
    }
    EXPECT_TRUE(ImageReference(4, 4, 16, kTexFormatRGBA32, pixels).IsValid());
    // A supported format is not enough: a zero width or the constructor without pixels also makes
    // the reference invalid.
    EXPECT_FALSE(ImageReference(0, 4, 16, kTexFormatRGBA32, pixels).IsValid());
    EXPECT_FALSE(ImageReference(4, 4, kTexFormatRGBA32).IsValid());
}

TEST(ImageReferenceTest, EqualsComparesDescriptionAndRows)
{
    std::uint8_t a[16] = {1, 2, 3, 4};
    std::uint8_t b[16] = {1, 2, 3, 4};
    EXPECT_TRUE(
        ImageReference(2, 2, 8, kTexFormatRGBA32, a).Equals(ImageReference(2, 2, 8, kTexFormatRGBA32, b)));
    // Byte 15 is the last byte of the second row, so a comparison that stops early would miss it.
    b[15] = 9;
    EXPECT_FALSE(
        ImageReference(2, 2, 8, kTexFormatRGBA32, a).Equals(ImageReference(2, 2, 8, kTexFormatRGBA32, b)));
    // A view with pixels differs from one without, yet two views without pixels are equal when
    // their descriptions match.
    EXPECT_FALSE(ImageReference(2, 2, 8, kTexFormatRGBA32, a).Equals(ImageReference(2, 2, kTexFormatRGBA32)));
    EXPECT_TRUE(ImageReference(2, 2, kTexFormatRGBA32).Equals(ImageReference(2, 2, kTexFormatRGBA32)));
}

TEST(ImageReferenceTest, ClipClampsTheStartAndCutsAtTheFarEdge)
{
    Image image(10, 10, kTexFormatRGBA32);
    struct Case
    {
        int x, width, expectedWidth, expectedColumn;
    };
    // A start of -5 moves to 0 without shortening the width, so 8 columns remain rather than 3.
    // From column 7 only 10 - 7 = 3 are left, and a start of 12 moves to 10 and leaves none. The
    // huge width is cut to the 10 columns available.
    const Case cases[] = {{-5, 8, 8, 0}, {7, 8, 3, 7}, {12, 8, 0, 10}, {2, 3, 3, 2}, {0, 0x7fffffff, 10, 0}};
    for (const Case& c : cases)
    {
        const ImageReference clip = image.ClipImage(c.x, 4, c.width, 3);
        EXPECT_EQ(clip.GetWidth(), c.expectedWidth) << c.x;
        EXPECT_EQ(clip.GetHeight(), 3);
        // A clip shares its parent's pixels, so it keeps the parent's stride of 10 * 4 bytes even
        // when it is narrower.
        EXPECT_EQ(clip.GetRowBytes(), 40);
        if (c.expectedWidth == 0)
            EXPECT_EQ(clip.GetImageData(), nullptr);
        else
            EXPECT_EQ(clip.GetImageData(), image.GetRowPtr(4) + c.expectedColumn * 4);
    }
    // Clipping a view that has no pixels gives an empty view, not a sized one with a null pointer.
    const ImageReference empty = ImageReference(4, 4, kTexFormatRGB24).ClipImage(0, 0, 2, 2);
    EXPECT_EQ(empty.GetWidth(), 0);
    EXPECT_EQ(empty.GetRowBytes(), 0);
}

TEST(ImageReferenceTest, ConversionsBetweenFormatsOfTheSameChannelsAreLossless)
{
    // RGBA32, ARGB32 keep every channel; RGB24, BGR24 every colour.
    const int pairs[][2] = {{kTexFormatRGBA32, kTexFormatARGB32},
                            {kTexFormatARGB32, kTexFormatRGBA32},
                            {kTexFormatRGB24, kTexFormatBGR24},
                            {kTexFormatBGR24, kTexFormatRGB24}};
    // Each pair has the same channels in a different byte order, so going there and back must
    // restore every byte.
    for (const auto& pair : pairs)
    {
        const int bytes = GetBytesFromTextureFormat(pair[0]);
        std::vector<std::uint8_t> source = Pattern(std::size_t(16) * 8 * bytes);
        Image there(16, 8, 16 * bytes, pair[0], source.data());
        Image converted(16, 8, pair[1]);
        converted.BlitImage(there);
        Image back(16, 8, pair[0]);
        back.BlitImage(converted);
        EXPECT_TRUE(back.Equals(there)) << pair[0] << " " << pair[1];
    }
    // Every format to RGBA32 and back gives the same pixels.
    for (int format : kDataFormats)
    {
        const int bytes = GetBytesFromTextureFormat(format);
        std::vector<std::uint8_t> source = Pattern(std::size_t(8) * 4 * bytes);
        Image original(8, 4, 8 * bytes, format, source.data());
        Image wide(8, 4, kTexFormatRGBA32);
        wide.BlitImage(original);
        Image back(8, 4, format);
        back.BlitImage(wide);
        // Through 8 bits a channel keeps the bits it had.
        EXPECT_TRUE(back.Equals(original)) << format;
    }
}

TEST(ImageReferenceTest, CopyModeConvertsTheOverlapAndScaleModeFiltersTheWhole)
{
    // The source is ARGB32, so byte 0 of a pixel is alpha and byte 1 is red. Red is 200 only in
    // the first 32 columns of the first 32 rows, which lets one channel tell copying from scaling.
    Image source(64, 64, kTexFormatARGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            std::uint8_t* p = source.GetRowPtr(y) + x * 4;
            p[0] = 255;
            p[1] = x < 32 && y < 32 ? 200 : 0;
            p[2] = 100;
            p[3] = 50;
        }
    Image copied(32, 32, kTexFormatRGB24);
    // Copy mode takes the 32 x 32 corner both images cover, where red is 200 throughout.
    copied.BlitImage(source, kImageBlitCopy);
    Image filtered(32, 32, kTexFormatRGB24);
    // Scaling halves the whole source, so the red quadrant shrinks to 16 x 16. Its edge lies
    // between pixels 31 and 32, so no 2 x 2 block mixes the two values and the result is exactly
    // 200 or 0.
    filtered.BlitImage(source, kImageBlitBilinearScale);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
        {
            const std::uint8_t* c = copied.GetRowPtr(y) + x * 3;
            EXPECT_EQ(c[0], 200);
            EXPECT_EQ(c[1], 100);
            EXPECT_EQ(c[2], 50);
            const std::uint8_t* f = filtered.GetRowPtr(y) + x * 3;
            EXPECT_EQ(f[0], x < 16 && y < 16 ? 200 : 0);
        }
    // Growing samples the source.
    Image grown(128, 128, kTexFormatARGB32);
    grown.BlitImage(source, kImageBlitBilinearScale);
    // At twice the size, pixel 10 falls on source pixel 5, inside the red quadrant, and pixel 100
    // falls on 50, outside it.
    EXPECT_EQ(grown.GetRowPtr(10)[10 * 4 + 1], 200);
    EXPECT_EQ(grown.GetRowPtr(100)[100 * 4 + 1], 0);
}

// Halving takes the rounded mean of each 2 x 2 block per channel (through
// 8-bit RGBA), for formats of byte channels and packed ones alike, also when
// the destination lies over the source's last row in the same buffer.
TEST(ImageReferenceTest, HalvingAveragesEachChannelWhereverTheImagesLie)
{
    constexpr int kWidth = 16, kHeight = 6;
    // Four bytes a pixel is enough for the widest format tested; narrower ones use the front of
    // the pattern.
    const std::vector<std::uint8_t> pattern = Pattern(std::size_t(kWidth) * kHeight * 4);
    for (int format : {kTexFormatAlpha8, kTexFormatRGB24, kTexFormatBGR24, kTexFormatRGBA32, kTexFormatARGB32,
                       kTexFormatRGB16, kTexFormatRGBA16})
    {
        const int bytes = GetBytesFromTextureFormat(format);
        std::vector<std::uint8_t> rgba(std::size_t(kWidth) * kHeight * 4);
        // The reference is computed in RGBA32, so formats that pack several channels into one byte
        // are averaged per channel, not per byte.
        ConvertPixels(pattern.data(), format, rgba.data(), kTexFormatRGBA32, std::size_t(kWidth) * kHeight);
        std::vector<std::uint8_t> meanRGBA(std::size_t(kWidth / 2) * (kHeight / 2) * 4);
        for (int y = 0; y < kHeight / 2; ++y)
            for (int x = 0; x < kWidth / 2; ++x)
                for (int k = 0; k < 4; ++k)
                {
                    // Reads channel k of one of the four source pixels under destination pixel (x,
                    // y).
                    auto at = [&](int dx, int dy)
                    { return rgba[((2 * y + dy) * kWidth + 2 * x + dx) * 4 + k]; };
                    // Adding 2 before dividing by 4 rounds to nearest: 1, 2, 3 and 4 sum to 10,
                    // giving 3 where truncation would give 2.
                    meanRGBA[(y * kWidth / 2 + x) * 4 + k] =
                        std::uint8_t((at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1) + 2) / 4);
                }
        std::vector<std::uint8_t> expected(std::size_t(kWidth / 2) * (kHeight / 2) * bytes);
        ConvertPixels(meanRGBA.data(), kTexFormatRGBA32, expected.data(), format, meanRGBA.size() / 4);

        std::vector<std::uint8_t> buffer(pattern.begin(),
                                         pattern.begin() + std::ptrdiff_t(kWidth) * kHeight * bytes);
        // Makes room for a destination that starts right after the source. This has to come before
        // any view is made, since resizing may move the buffer.
        buffer.resize(buffer.size() + expected.size());
        const ImageReference source(kWidth, kHeight, kWidth * bytes, format, buffer.data());
        // Starting at row 6 the images only touch. Starting at row 5, the first two output rows of
        // 8 pixels fill source row 5, which the third output row still needs, so writing results
        // straight out would spoil the last average.
        for (int destinationRow : {kHeight, kHeight - 1})
        {
            // The overlapping case overwrites source pixels, so each pass starts from a fresh
            // copy.
            std::memcpy(buffer.data(), pattern.data(), std::size_t(kWidth) * kHeight * bytes);
            ImageReference destination(kWidth / 2, kHeight / 2, kWidth / 2 * bytes, format,
                                       source.GetRowPtr(destinationRow));
            destination.BlitImage(source, kImageBlitBilinearScale);
            EXPECT_EQ(std::memcmp(destination.GetImageData(), expected.data(), expected.size()), 0)
                << "format " << format << ", destination at row " << destinationRow;
        }
    }
}

// Each grown pixel is the source pixel its position falls on, whatever the
// pixel size, for a source whose rows are wider than it (a clip), and
// through a format change.
TEST(ImageReferenceTest, GrowingTakesTheSourcePixelEachPositionFallsOn)
{
    struct Case
    {
        int sourceFormat, format, width, height;
    };
    const Case cases[] = {{kTexFormatARGB32, kTexFormatARGB32, 29, 17},
                          {kTexFormatRGB24, kTexFormatRGB24, 32, 40},
                          {kTexFormatAlpha8, kTexFormatAlpha8, 11, 64},
                          {kTexFormatRGB24, kTexFormatRGBA32, 30, 30}};
    for (const Case& c : cases)
    {
        // The view is 10 x 7 inside a 13 x 9 image, so stepping by the view's width instead of its
        // stride would read wrong pixels.
        Image whole(13, 9, c.sourceFormat);
        const std::vector<std::uint8_t> pattern = Pattern(std::size_t(13) * 9 * 4);
        std::memcpy(whole.GetImageData(), pattern.data(),
                    std::size_t(13) * 9 * GetBytesFromTextureFormat(c.sourceFormat));
        const ImageReference source = whole.ClipImage(2, 1, 10, 7);
        // A same-size copy does the format change alone and serves as the reference for the
        // enlarged image.
        Image converted(10, 7, c.format);
        converted.BlitImage(source, kImageBlitCopy);
        Image grown(c.width, c.height, c.format);
        grown.BlitImage(source, kImageBlitBilinearScale);
        const int bytes = GetBytesFromTextureFormat(c.format);
        // Positions map by truncating division: in the 29-wide case column 2 gives 20 / 29 = 0,
        // column 3 gives 30 / 29 = 1 and column 28 gives 280 / 29 = 9. The expected result is a
        // whole source pixel, never a blend, although the mode is named bilinear.
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(std::memcmp(grown.GetRowPtr(y) + x * bytes,
                                      converted.GetRowPtr(y * 7 / c.height) + (x * 10 / c.width) * bytes,
                                      bytes),
                          0)
                    << c.format << " at " << x << ", " << y;
    }
}

TEST(ImageReferenceTest, FloatImagesAreRefusedAndEmptySidesDoNothing)
{
    Image floats(4, 4, kTexFormatARGBFloat);
    Image bytes(4, 4, kTexFormatRGBA32);
    // Fills all 4 * 4 * 4 bytes with 7, so any write by a refused blit shows up.
    std::memset(bytes.GetImageData(), 7, 64);
    LogCapture log;
    bytes.BlitImage(floats);
    EXPECT_TRUE(log.Contains("Float blitting is not supported in the standalone player"));
    EXPECT_EQ(bytes.GetImageData()[5], 7);
    const std::uint8_t color[4] = {1, 2, 3, 4};
    floats.ClearImage(color);
    EXPECT_TRUE(log.Contains("Clearing float images not supported in player"));
    // A destination or source without pixels makes the blit a no-op.
    ImageReference(4, 4, kTexFormatRGBA32).BlitImage(bytes);
    bytes.BlitImage(ImageReference(4, 4, kTexFormatRGBA32));
    EXPECT_EQ(bytes.GetImageData()[5], 7);
}

TEST(ImageReferenceTest, ClearFlipPremultiplyAndBlitAt)
{
    Image image(3, 3, kTexFormatRGBA32);
    const std::uint8_t color[4] = {200, 100, 50, 128};
    image.ClearImage(color);
    // Marks one byte of the first row; after the flip it must be in the last row, while the middle
    // of the three rows stays put.
    image.GetRowPtr(0)[0] = 1;
    image.FlipVertically();
    EXPECT_EQ(image.GetRowPtr(2)[0], 1);
    EXPECT_EQ(image.GetRowPtr(1)[0], 200);
    image.PremultiplyAlpha();
    const std::uint8_t* p = image.GetRowPtr(1);
    // The product is divided by 255 and truncated: 200 * 128 / 255 gives 100, and alpha itself is
    // unchanged.
    EXPECT_EQ(p[0], 200 * 128 / 255);
    EXPECT_EQ(p[1], 100 * 128 / 255);
    EXPECT_EQ(p[2], 50 * 128 / 255);
    EXPECT_EQ(p[3], 128);

    LogCapture log;
    Image rgb(2, 2, kTexFormatRGB24);
    // RGB24 has no alpha to multiply by, so the call logs a message.
    rgb.PremultiplyAlpha();
    EXPECT_TRUE(log.Contains("Unsupported"));

    Image target(4, 4, kTexFormatAlpha8);
    std::memset(target.GetImageData(), 0, 16);
    Image stamp(2, 2, kTexFormatAlpha8);
    std::memset(stamp.GetImageData(), 9, 4);
    // The 2 x 2 stamp covers columns 3 and 4 of rows -1 and 0, so only its lower left pixel lands
    // on the target, at column 3 of row 0.
    target.BlitImageAt(3, -1, stamp);
    EXPECT_EQ(target.GetRowPtr(0)[3], 9);
    EXPECT_EQ(target.GetRowPtr(1)[3], 0);
    EXPECT_EQ(target.GetRowPtr(0)[2], 0);
}

TEST(ImageReferenceTest, AlphaScaledColourIsDecoded)
{
    // Each colour becomes colour * 8 * alpha / 510, capped at 255, and alpha becomes opaque. With
    // alpha 128, 100 gives 102400 / 510 = 200, 10 gives 20, and 255 would give 512 and is capped.
    std::uint8_t pixel[4] = {100, 10, 255, 128};
    ImageReference(1, 1, 4, kTexFormatRGBA32, pixel).DecodeAlphaScaledColor();
    EXPECT_EQ(pixel[0], 200);
    EXPECT_EQ(pixel[1], 10 * 8 * 128 / 510);
    EXPECT_EQ(pixel[2], 255);
    EXPECT_EQ(pixel[3], 255);
}

TEST(ImageTest, OwnsOnePixelMoreAndKeepsItsBufferWhenItFits)
{
    Image image(4, 4, kTexFormatRGB24);
    EXPECT_EQ(image.GetRowBytes(), 12);
    // Shrinking must reuse this allocation, while the stride follows the new width: 2 * 3 = 6
    // bytes.
    std::uint8_t* buffer = image.GetImageData();
    image.SetImageSize(2, 2, kTexFormatRGB24);
    EXPECT_EQ(image.GetImageData(), buffer);
    EXPECT_EQ(image.GetRowBytes(), 6);
    image.SetImageSize(2, 2, kTexFormatRGB24, true);
    EXPECT_NE(image.GetImageData(), nullptr);
    // A zero side leaves the image without a pixel pointer, as does a compressed format.
    image.SetImageSize(0, 2, kTexFormatRGB24);
    EXPECT_EQ(image.GetImageData(), nullptr);
    EXPECT_EQ(Image(4, 4, kTexFormatDXT1).GetImageData(), nullptr);

    std::vector<std::uint8_t> source = Pattern(4 * 4 * 4);
    Image original(4, 4, 16, kTexFormatRGBA32, source.data());
    // The image is empty at this point, so Assign has to take over size and format as well as
    // pixels.
    image.Assign(original);
    EXPECT_TRUE(image.Equals(original));
    image.ReformatImage(2, 2, kTexFormatARGB32, kImageBlitBilinearScale);
    EXPECT_EQ(image.GetWidth(), 2);
    EXPECT_EQ(image.GetRowBytes(), 8);
    // Assigning an image to itself must leave it intact.
    image.Assign(image);
    EXPECT_EQ(image.GetWidth(), 2);
}

TEST(ImageTest, PadRepeatsTheLastUsedColumnThenRow)
{
    Image image(4, 3, kTexFormatAlpha8);
    const std::uint8_t used[2][2] = {{1, 2}, {3, 4}};
    for (int y = 0; y < 2; ++y)
        std::memcpy(image.GetRowPtr(y), used[y], 2);
    // Only the 2 x 2 corner is filled beforehand. Columns are extended before rows, so the added
    // bottom row repeats the already padded 3, 4, 4, 4.
    PadImageBorder(image, 2, 2);
    const std::uint8_t expected[3][4] = {{1, 2, 2, 2}, {3, 4, 4, 4}, {3, 4, 4, 4}};
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(std::memcmp(image.GetRowPtr(y), expected[y], 4), 0) << y;
}

TEST(ImageTest, DownsampleAveragesEachByteAndTruncates)
{
    const std::uint8_t line[4] = {1, 2, 10, 13};
    std::uint8_t half[2] = {};
    // Two pixels of two bytes each: (1 + 10) / 2 = 5 and (2 + 13) / 2 = 7, both truncated from a
    // half.
    DownsampleImage2x(line, half, 2, 1, 1, 2);
    EXPECT_EQ(half[0], 5);
    EXPECT_EQ(half[1], 7);

    const std::uint8_t square[4] = {1, 2, 3, 5};
    std::uint8_t one = 0;
    // The four bytes sum to 11, and 11 / 4 truncates to 2.
    // HalvingAveragesEachChannelWhereverTheImagesLie expects rounding instead, so the two paths
    // are not interchangeable.
    DownsampleImage2x(square, &one, 2, 2, 1, 1);
    EXPECT_EQ(one, 2);

    const std::uint8_t cube[8] = {0, 0, 0, 0, 8, 8, 8, 23};
    // With a depth of 2 all eight bytes count: 47 / 8 truncates to 5.
    DownsampleImage2x(cube, &one, 2, 2, 2, 1);
    EXPECT_EQ(one, 5);

    // One pixel wide: the column is not read past; a buffer of its exact
    // size lets the address checks see a stray read.
    const std::vector<std::uint8_t> column = {10, 20, 30, 40};
    std::uint8_t narrow[2] = {};
    // Only the height is halved here: (10 + 30) / 2 = 20 and (20 + 40) / 2 = 30.
    DownsampleImage2x(column.data(), narrow, 1, 2, 1, 2);
    EXPECT_EQ(narrow[0], 20);
    EXPECT_EQ(narrow[1], 30);
}

TEST(ImageTest, MipChainLevelsFollowEachOther)
{
    const int size = CalculateImageMipMapSize(4, 2, kTexFormatAlpha8);
    std::vector<std::uint8_t> chain(size, 0);
    const std::uint8_t level0[8] = {10, 20, 30, 40, 10, 20, 30, 40};
    std::memcpy(chain.data(), level0, 8);
    CreateMipMap(chain.data(), 4, 2, 1, 1, kTexFormatAlpha8);
    // Level 0 takes bytes 0 to 7, the 2 x 1 level follows at 8 and the single pixel at 10. Each
    // level is made from the one before: 10, 20, 10, 20 average to 15, then 15 and 35 to 25.
    EXPECT_EQ(chain[8], 15);
    EXPECT_EQ(chain[9], 35);
    EXPECT_EQ(chain[10], 25);
}

TEST(ImageTest, CompressedBlockRowsAreCopiedAndPadded)
{
    // A 4x8 DXT1 image (two block rows) into 8x12 (three rows of two).
    std::vector<std::uint8_t> source = Pattern(16);
    std::vector<std::uint8_t> destination(48, 0xee);
    CopyCompressedImageBlocks(kTexFormatDXT1, source.data(), 4, 8, destination.data(), 8, 12, true);
    // A DXT1 block is 8 bytes, so a destination row of two blocks is 16 and the second source
    // block moves from offset 8 to 16.
    EXPECT_EQ(std::memcmp(destination.data(), source.data(), 8), 0);
    EXPECT_EQ(std::memcmp(destination.data() + 16, source.data() + 8, 8), 0);
    // These are the first and last bytes of the three gaps: the second block of rows one and two,
    // and the whole third row.
    for (int i : {8, 15, 24, 31, 32, 47})
        EXPECT_EQ(destination[i], 0) << i;
    std::vector<std::uint8_t> kept(48, 0xee);
    CopyCompressedImageBlocks(kTexFormatDXT1, source.data(), 4, 8, kept.data(), 8, 12, false);
    // Without padding the same gaps keep what the destination held before.
    EXPECT_EQ(kept[8], 0xee);
    EXPECT_EQ(kept[40], 0xee);

    std::vector<std::uint8_t> dxt5(64, 0);
    // DXT5 blocks are 16 bytes, an opaque alpha half and then the colour half. With two blocks a
    // row, the second row starts at 32 and its colours at 40.
    ConvertDXT1ToDXT5Blocks(source.data(), 4, 8, dxt5.data(), 8);
    EXPECT_EQ(dxt5[0], 0xff);
    EXPECT_EQ(dxt5[7], 0xff);
    EXPECT_EQ(std::memcmp(dxt5.data() + 8, source.data(), 8), 0);
    EXPECT_EQ(std::memcmp(dxt5.data() + 40, source.data() + 8, 8), 0);
}

TEST(BlockDecodingTest, KnownBlocksDecode)
{
    // DXT1 with c0 = red above c1 = blue; rows use indices 0, 1, 2, 3.
    const std::uint8_t dxt1[8] = {0x00, 0xf8, 0x1f, 0x00, 0xe4, 0xe4, 0xe4, 0xe4};
    std::uint8_t out[16 * 4];
    ASSERT_TRUE(DecompressImageBlocks(kTexFormatDXT1, 4, 4, dxt1, out));
    const std::uint8_t expected[4][4] = {
        {255, 0, 0, 255}, {0, 0, 255, 255}, {170, 0, 85, 255}, {85, 0, 170, 255}};
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(std::memcmp(out + x * 4, expected[x], 4), 0) << x;

    // DXT5 alpha 255 and 0 with every index 7: (255 + 6 * 0) / 7.
    std::uint8_t dxt5[16] = {255, 0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    std::memcpy(dxt5 + 8, dxt1, 8);
    ASSERT_TRUE(DecompressImageBlocks(kTexFormatDXT5, 4, 4, dxt5, out));
    for (int texel = 0; texel < 16; ++texel)
        EXPECT_EQ(out[texel * 4 + 3], 36);

    // DXT3: pixel j of row k takes four bits of word k, times 17.
    std::uint8_t dxt3[16] = {0x21, 0x43};
    std::memcpy(dxt3 + 8, dxt1, 8);
    ASSERT_TRUE(DecompressImageBlocks(kTexFormatDXT3, 4, 4, dxt3, out));
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(out[x * 4 + 3], (x + 1) * 17);

    // A format the decoder does not handle is reported by the return value.
    EXPECT_FALSE(DecompressImageBlocks(kTexFormatPVRTC_RGB4, 4, 4, dxt1, out));
}

TEST(BlockDecodingTest, ThreeColourRuleForPixelReads)
{
    // c0 = c1 = green: index 2 the mean, index 3 transparent black, in every
    // DXT format for pixel reads; GL's rule keeps DXT1 black opaque.
    const std::uint8_t colour[8] = {0xe0, 0x07, 0xe0, 0x07, 0xe4, 0xe4, 0xe4, 0xe4};
    std::uint8_t out[16 * 4];
    ASSERT_TRUE(DecompressImageBlocks(kTexFormatDXT1, 4, 4, colour, 4, 4, out, kBlockColorsThreeColor));
    const std::uint8_t mean[4] = {0, 255, 0, 255};
    const std::uint8_t clear[4] = {0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(out + 8, mean, 4), 0);
    EXPECT_EQ(std::memcmp(out + 12, clear, 4), 0);
    // The overload without a rule argument keeps the alpha of pixel 3 at 255.
    ASSERT_TRUE(DecompressImageBlocks(kTexFormatDXT1, 4, 4, colour, out));
    EXPECT_EQ(out[15], 255);

    std::uint8_t dxt5[16] = {255, 255};
    std::memcpy(dxt5 + 8, colour, 8);
    ASSERT_TRUE(DecompressImageBlocks(kTexFormatDXT5, 4, 4, dxt5, 4, 4, out, kBlockColorsThreeColor));
    EXPECT_EQ(out[8 + 1], 255);
    EXPECT_EQ(out[12 + 1], 0);

    // A 2x2 image still fills its whole 4x4 block; the row length is kept.
    std::vector<std::uint8_t> wide(6 * 5 * 4, 0xaa);
    // Pixel (3, 3) lies outside the 2 x 2 image but is still written, so the destination needs
    // room for whole blocks. The next pixel in that row and the fifth row must keep their fill.
    ASSERT_TRUE(DecompressImageBlocks(kTexFormatDXT5, 2, 2, dxt5, 6, 5, wide.data(), kBlockColorsThreeColor));
    EXPECT_EQ(wide[(3 * 6 + 3) * 4 + 1], 0);
    EXPECT_EQ(wide[(3 * 6 + 4) * 4], 0xaa);
    EXPECT_EQ(wide[(4 * 6) * 4], 0xaa);
}

TEST(BlockDecodingTest, ETC1IndividualModeBlock)
{
    // Both halves base 0x88 with table 0; pixel (0, 0) takes +8, (1, 1) -2.
    const std::uint8_t block[8] = {0x88, 0x88, 0x88, 0x00, 0x00, 0x20, 0x00, 0x01};
    std::uint8_t out[16 * 4];
    ASSERT_TRUE(DecompressImageBlocks(kTexFormatETC_RGB4, 4, 4, block, 4, 4, out, kBlockColorsThreeColor));
    EXPECT_EQ(out[0], 0x88 + 8);
    EXPECT_EQ(out[(1 * 4 + 1) * 4], 0x88 - 2);
    EXPECT_EQ(out[(2 * 4 + 3) * 4 + 2], 0x88 + 2);
    EXPECT_EQ(out[3], 255);
}
} // namespace
