#pragma once
// Texture pixel formats as the texture system stores them, and the pixel
// work the device does at upload: format conversion, DXT decoding, RGBM
// decoding and box-filter scaling. Levels lie one after the other, level 0
// first; rows are tightly packed.

#include <cstddef>
#include <cstdint>

enum TextureFormat
{
    kTexFormatAlpha8 = 1,
    kTexFormatRGBA4444 = 2,
    kTexFormatRGB24 = 3,
    kTexFormatRGBA32 = 4,
    kTexFormatARGB32 = 5,
    kTexFormatARGBFloat = 6,
    kTexFormatRGB565 = 7,
    kTexFormatBGR24 = 8,
    kTexFormatAlpha16 = 9,
    kTexFormatDXT1 = 10,
    kTexFormatDXT3 = 11,
    kTexFormatDXT5 = 12,
    kTexFormatPVRTC_RGB2 = 30,
    kTexFormatPVRTC_RGBA2 = 31,
    kTexFormatPVRTC_RGB4 = 32,
    kTexFormatPVRTC_RGBA4 = 33,
    kTexFormatETC_RGB4 = 34,
};

inline bool IsDXTFormat(int format)
{
    return format >= kTexFormatDXT1 && format <= kTexFormatDXT5;
}
inline bool IsMobileCompressedFormat(int format)
{
    return format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatETC_RGB4;
}
// Formats 1 to 12 but 6: the ones the device converts and sends as pixels.
bool IsUncompressedUploadFormat(int format);

// Bytes per pixel of an uncompressed format, 0 for the others.
int GetBytesFromTextureFormat(int format);
// Bytes of one image of `depth` slices.
std::size_t CalculateImageSize(int width, int height, int format, int depth = 1);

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
