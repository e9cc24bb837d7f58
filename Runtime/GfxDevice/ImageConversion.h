#pragma once
// The pixel work the device does at upload: format conversion, DXT and ETC1
// decoding, RGBM decoding and box-filter scaling. Rows are tightly packed.

#include "Runtime/GfxDevice/TextureFormat.h"

#include <cstddef>
#include <cstdint>

// Formats 1 to 9 but 6: the ones the device converts and sends as pixels.
bool IsUncompressedUploadFormat(int format);

// Converts pixels between uncompressed formats (through 8-bit RGBA).
void ConvertPixels(const void* source, int sourceFormat, void* destination, int destinationFormat,
                   std::size_t pixelCount);
// Decodes DXT or ETC1 blocks into RGBA32 pixels of width x height (each at
// least 4); false for a format it cannot decode (PVRTC), with nothing written.
bool DecompressImageBlocks(int format, int width, int height, const void* blocks, std::uint8_t* destination);
// RGBM to plain colours, in place on 8-bit RGBA pixels: each colour channel
// times alpha x 4 / 255, saturating, and alpha 255.
void DecodeRGBMImage(std::uint8_t* rgba, std::size_t pixelCount);
// A box-filtered copy of an uncompressed image at a size no larger than the
// source's.
void ScaleImage(const void* source, int sourceWidth, int sourceHeight, void* destination, int width,
                int height, int format);
