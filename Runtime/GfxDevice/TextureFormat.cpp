/*
 * Answers questions about texture formats from one table indexed by format value, and works out
 * image and mip chain sizes. The simple queries all go through Info, which turns an out-of-range
 * value into the unsupported entry, so they need no checks of their own. Sizes of block-compressed
 * formats are computed from their block layout, the others from the table's bytes per pixel. The
 * mip chain functions add up the single-image size level by level.
 */
#include "Runtime/GfxDevice/TextureFormat.h"

#include <algorithm>
#include <bit>
#include <iterator>

namespace
{
struct FormatInfo
{
    const char* name;
    const char* family;
    // 0 for block-compressed and invalid formats, where no whole number of bytes per pixel
    // applies.
    int bytesPerPixel;
    bool hasAlpha;
    // Kept apart from the name, since the Wii entries have names but are not valid.
    bool valid;
};

// Its family reads "Uncompressed", so the family alone does not show that a format exists; the
// valid flag does.
constexpr FormatInfo kUnsupported = {"Unsupported", "Uncompressed", 0, false, false};

// Indexed by format value; the gap 21 to 29 holds no format.
constexpr FormatInfo kFormats[] = {
    kUnsupported,
    {"Alpha 8", "Uncompressed", 1, true, true},
    {"RGBA 16 bit", "Uncompressed", 2, true, true},
    {"RGB 24 bit", "Uncompressed", 3, false, true},
    {"RGBA 32 bit", "Uncompressed", 4, true, true},
    {"ARGB 32 bit", "Uncompressed", 4, true, true},
    {"ARGB float", "Uncompressed", 16, true, true},
    {"RGB 16 bit", "Uncompressed", 2, false, true},
    {"BGR 24 bit", "Uncompressed", 3, false, true},
    {"Alpha 16 bit", "Uncompressed", 2, true, true},
    {"RGB Compressed DXT1", "DXT1", 0, false, true},
    {"RGBA Compressed DXT3", "DXT3", 0, true, true},
    {"RGBA Compressed DXT5", "DXT5", 0, true, true},
    {"Wii I4", "Uncompressed", 0, true, false},
    {"Wii I8", "Uncompressed", 0, false, false},
    {"Wii IA44", "Uncompressed", 0, false, false},
    {"Wii I488", "Uncompressed", 0, false, false},
    {"Wii RGB 16 bit", "Uncompressed", 0, false, false},
    {"Wii RGBA 15/3 bit", "Uncompressed", 0, true, false},
    {"Wii RGBA 32bit", "Uncompressed", 0, true, false},
    {"Wii Compressed", "WiiCMPR", 0, false, false},
    kUnsupported,
    kUnsupported,
    kUnsupported,
    kUnsupported,
    kUnsupported,
    kUnsupported,
    kUnsupported,
    kUnsupported,
    kUnsupported,
    {"RGB Compressed PVRTC 2 bits", "PVRTC", 0, false, true},
    {"RGBA Compressed PVRTC 2 bits", "PVRTC", 0, true, true},
    {"RGB Compressed PVRTC 4 bits", "PVRTC", 0, false, true},
    {"RGBA Compressed PVRTC 4 bits", "PVRTC", 0, true, true},
    {"RGB Compressed ETC 4 bits", "ETC1", 0, false, true},
};

const FormatInfo& Info(int format)
{
    if (format < 0 || format >= static_cast<int>(std::size(kFormats)))
        return kUnsupported;
    return kFormats[format];
}
} // namespace

const char* GetTextureFormatName(int format)
{
    return Info(format).name;
}

const char* GetCompressionTypeName(int format)
{
    return Info(format).family;
}

int GetBytesFromTextureFormat(int format)
{
    return Info(format).bytesPerPixel;
}

// Gives 0 for block-compressed formats. Rows have no padding: 5 pixels of RGB 24 bit take 15
// bytes.
int GetRowBytesFromWidthAndFormat(int width, int format)
{
    return width * GetBytesFromTextureFormat(format);
}

bool HasAlphaTextureFormat(int format)
{
    return Info(format).hasAlpha;
}

bool IsAlphaOnlyTextureFormat(int format)
{
    return format == kTexFormatAlpha8;
}

bool IsValidTextureFormat(int format)
{
    return Info(format).valid;
}

int GetAlphaTextureFormat(int format)
{
    switch (format)
    {
    case kTexFormatRGB24:
    case kTexFormatBGR24:
        return kTexFormatARGB32;
    case kTexFormatRGB16:
    // The table has no ETC format with alpha, so the result is uncompressed, growing from 8 bytes
    // per 4 x 4 block to 2 bytes per pixel.
    case kTexFormatETC_RGB4:
        return kTexFormatRGBA16;
    case kTexFormatDXT1:
        return kTexFormatDXT5;
    case kTexFormatPVRTC_RGB2:
        return kTexFormatPVRTC_RGBA2;
    case kTexFormatPVRTC_RGB4:
        return kTexFormatPVRTC_RGBA4;
    // Formats that already have alpha come back unchanged, and so do unknown values.
    default:
        return format;
    }
}

int GetMinimumTextureSize(int format)
{
    switch (format)
    {
    case kTexFormatPVRTC_RGB2:
    case kTexFormatPVRTC_RGBA2:
        return 16;
    case kTexFormatPVRTC_RGB4:
    case kTexFormatPVRTC_RGBA4:
        return 8;
    case kTexFormatDXT1:
    case kTexFormatDXT3:
    case kTexFormatDXT5:
    case kTexFormatETC_RGB4:
        return 4;
    default:
        return 1;
    }
}

int CalculateImageSize(int width, int height, int format, int sliceCount)
{
    switch (format)
    {
    case kTexFormatDXT1:
    // Partial blocks count as whole ones: 5 x 5 pixels need 2 x 2 blocks, 32 bytes a slice.
    case kTexFormatETC_RGB4:
        // ETC is decoded by whole blocks, like DXT1.
        return ((width + 3) / 4) * ((height + 3) / 4) * sliceCount * 8;
    case kTexFormatDXT3:
    case kTexFormatDXT5:
        return ((width + 3) / 4) * ((height + 3) / 4) * sliceCount * 16;
    case kTexFormatPVRTC_RGB4:
    case kTexFormatPVRTC_RGBA4:
        // Sides below 8 are raised to 8, so a 2 x 2 level still takes 8 x 8 x 4 bits, 32 bytes.
        // Adding 7 rounds bits up to whole bytes.
        return (std::max(width, 8) * std::max(height, 8) * 4 + 7) / 8;
    case kTexFormatPVRTC_RGB2:
    case kTexFormatPVRTC_RGBA2:
        // At 2 bits the least width is 16 but the least height stays 8, which again gives 32
        // bytes.
        return (std::max(width, 16) * std::max(height, 8) * 2 + 7) / 8;
    default:
        // A 3D upload's slices lie one after the other, as with the blocks.
        return width * GetBytesFromTextureFormat(format) * height * sliceCount;
    }
}

int CalculateMipMapCount(int width, int height, int depth)
{
    // The 1 in the list makes zero or negative sizes count as one level and keeps the cast from
    // wrapping. The bit width is the number of halvings down to 1, plus one: 256 x 64 gives 9
    // levels.
    const unsigned largest = static_cast<unsigned>(std::max({width, height, depth, 1}));
    return std::bit_width(largest);
}

int CalculateMipMapSizeForLevels(int width, int height, int format, int levelCount)
{
    int size = 0;
    for (int level = 0; level < levelCount; ++level)
    {
        // Past bit 31 every level is 1 x 1; a larger shift is undefined.
        const int shift = std::min(level, 31);
        // Each side stops at 1 on its own, so 8 x 2 runs 8 x 2, 4 x 1, 2 x 1, 1 x 1. Compressed
        // levels smaller than a block still add a full block.
        size += CalculateImageSize(std::max(width >> shift, 1), std::max(height >> shift, 1), format);
    }
    return size;
}

int CalculateImageMipMapSize(int width, int height, int format)
{
    return CalculateMipMapSizeForLevels(width, height, format, CalculateMipMapCount(width, height));
}
