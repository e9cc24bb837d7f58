#pragma once
// The pixel work the device does at upload: format conversion, DXT and ETC1
// decoding, RGBM decoding and box-filter scaling. Rows are tightly packed.

#include "Runtime/GfxDevice/TextureFormat.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Formats 1 to 9 but 6: the ones the device converts and sends as pixels.
bool IsUncompressedUploadFormat(int format);

// Converts pixels between uncompressed formats (through 8-bit RGBA).
void ConvertPixels(const void* source, int sourceFormat, void* destination, int destinationFormat,
                   std::size_t pixelCount);
// How the colour blocks of DXT treat the first endpoint not above the second.
enum BlockColorRule
{
    // As the GL decoder the upload stands in for: DXT1 gives opaque black,
    // DXT3 and DXT5 always interpolate four colours.
    kBlockColorsLikeGL,
    // Three colours and transparent black in every DXT format (pixel reads).
    kBlockColorsThreeColor,
};

// Decodes DXT or ETC1 blocks into RGBA32 pixels, whole blocks into a
// destination of rowLength x rows pixels (parts past either are cut); false
// for a format it cannot decode (PVRTC), with nothing written.
bool DecompressImageBlocks(int format, int width, int height, const void* blocks, int destinationRowLength,
                           int destinationRows, std::uint8_t* destination, BlockColorRule rule);
// The upload's form: rows of max(width, 4) pixels, decoded as GL does.
bool DecompressImageBlocks(int format, int width, int height, const void* blocks, std::uint8_t* destination);
// RGBM to plain colours, in place on 8-bit RGBA pixels: each colour channel
// times alpha x 4 / 255, saturating, and alpha 255.
void DecodeRGBMImage(std::uint8_t* rgba, std::size_t pixelCount);
// A box-filtered copy of an uncompressed image at a size no larger than the
// source's.
void ScaleImage(const void* source, int sourceWidth, int sourceHeight, void* destination, int width,
                int height, int format);

// Calls work with the bytes of a pixel, as a constant for the common sizes so
// that per-pixel copies compile to plain moves.
template <class Work> void WithPixelBytes(int bytes, Work&& work)
{
    switch (bytes)
    {
    case 1:
        return work(std::integral_constant<int, 1>());
    case 2:
        return work(std::integral_constant<int, 2>());
    case 3:
        return work(std::integral_constant<int, 3>());
    case 4:
        return work(std::integral_constant<int, 4>());
    default:
        return work(bytes);
    }
}
