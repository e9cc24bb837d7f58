#pragma once
// JPEG and PNG bytes into a Texture2D: decoded into the texture's pixels, or
// into an RGBA32 staging buffer that is then compressed to DXT with its mip
// chain. Bytes that neither decoder takes give an 8 x 8 question mark.

#include <array>
#include <cstdint>

class Texture2D;

enum ImageCompressionMode
{
    kImageKeepUncompressed = 0,
    kImageCompressDXT = 1,
    kImageCompressDXTHighQuality = 2,
};

// The bytes of the error image: RGB24, rows bottom-up.
extern const std::array<std::uint8_t, 8 * 8 * 3> kErrorImageRGB24;

// Fills and uploads the texture; true even when it shows the error image
// (which is reported as a warning).
bool LoadImageIntoTexture(Texture2D& texture, const std::uint8_t* data, int size, int compressionMode);
// Each false when the bytes are not an image of its kind that it can decode
// into the texture. A staging buffer (new[]) handed out is the caller's to
// free, also when the decoder fails.
bool LoadJPEGIntoTexture(Texture2D& texture, const std::uint8_t* data, int size, bool compress,
                         std::uint8_t*& staging);
bool LoadPNGIntoTexture(Texture2D& texture, const std::uint8_t* data, int size, bool compress,
                        std::uint8_t*& staging);
