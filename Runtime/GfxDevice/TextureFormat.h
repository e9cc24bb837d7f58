#pragma once
// The pixel layouts of textures and images, and the byte sizes of images and
// mip chains in each. Every buffer of the texture code is sized by these
// rules; all queries are total (an unknown value is an unsupported format).

enum TextureFormat
{
    kTexFormatAlpha8 = 1,
    kTexFormatRGBA16 = 2,
    kTexFormatRGB24 = 3,
    kTexFormatRGBA32 = 4,
    kTexFormatARGB32 = 5,
    kTexFormatARGBFloat = 6,
    kTexFormatRGB16 = 7,
    kTexFormatBGR24 = 8,
    kTexFormatAlpha16 = 9,
    kTexFormatDXT1 = 10,
    kTexFormatDXT3 = 11,
    kTexFormatDXT5 = 12,
    // Console formats: names and alpha rules only, never valid here.
    kTexFormatWiiI4 = 13,
    kTexFormatWiiI8 = 14,
    kTexFormatWiiIA44 = 15,
    kTexFormatWiiI488 = 16,
    kTexFormatWiiRGB16 = 17,
    kTexFormatWiiRGBA15_3 = 18,
    kTexFormatWiiRGBA32 = 19,
    kTexFormatWiiCompressed = 20,
    kTexFormatPVRTC_RGB2 = 30,
    kTexFormatPVRTC_RGBA2 = 31,
    kTexFormatPVRTC_RGB4 = 32,
    kTexFormatPVRTC_RGBA4 = 33,
    kTexFormatETC_RGB4 = 34,
};

const char* GetTextureFormatName(int format);
// "Uncompressed", "DXT1", "DXT3", "DXT5", "WiiCMPR", "PVRTC" or "ETC1".
const char* GetCompressionTypeName(int format);
// 0 for the block formats and for anything unknown.
int GetBytesFromTextureFormat(int format);
int GetRowBytesFromWidthAndFormat(int width, int format);
bool HasAlphaTextureFormat(int format);
bool IsAlphaOnlyTextureFormat(int format);
bool IsValidTextureFormat(int format);
inline bool IsDXTFormat(int format)
{
    return format >= kTexFormatDXT1 && format <= kTexFormatDXT5;
}
// Formats stored as blocks of 4 x 4 pixels.
inline bool IsBlockTextureFormat(int format)
{
    return IsDXTFormat(format) || (format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatETC_RGB4);
}
inline bool IsPVRTCFormat(int format)
{
    return format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatPVRTC_RGBA4;
}
// The format that keeps the colour layout and adds alpha; others unchanged.
int GetAlphaTextureFormat(int format);
// The smallest width and height at which a mip level of the format decodes.
int GetMinimumTextureSize(int format);

// Bytes of one image; the slice count is the depth of a 3D upload, else 1.
int CalculateImageSize(int width, int height, int format, int sliceCount = 1);
// Levels of a full chain down to 1 x 1 x 1.
int CalculateMipMapCount(int width, int height, int depth = 1);
// Bytes of one image with its full mip chain, level 0 first.
int CalculateImageMipMapSize(int width, int height, int format);
// Bytes of the first levelCount levels of a chain.
int CalculateMipMapSizeForLevels(int width, int height, int format, int levelCount);
