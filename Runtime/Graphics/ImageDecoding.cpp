/*
 * Decodes JPEG or PNG bytes into a texture and uploads it, with the error image as the last
 * resort. LoadImageIntoTexture tries the JPEG decoder, then the PNG decoder; each checks the
 * declared size and has PrepareDestination size the texture and pick where the rows go.
 * Uncompressed images land directly in level 0, while those to be compressed go through a staging
 * buffer that CompressStaging turns into DXT levels. Library errors leave a decoder by longjmp, so
 * the staging pointer is passed by reference: LoadImageIntoTexture still sees and frees it after a
 * failed decode.
 */
#include "Runtime/Graphics/ImageDecoding.h"

#include "Runtime/Graphics/DXTCompression.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/JPEGMemorySource.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

// The decoders below keep every object with a destructor out of the frames
// that the libraries' error exits jump across: plain pointers and structs only.

const std::array<std::uint8_t, 8 * 8 * 3> kErrorImageRGB24 = []
{
    // A red question mark on white, top row first as it is seen.
    const char* const picture[8] = {"  ####  ", " ##  ## ", " ##  ## ", "    ##  ",
                                    "   ##   ", "        ", "   ##   ", "   ##   "};
    std::array<std::uint8_t, 8 * 8 * 3> bytes{};
    for (int row = 0; row < 8; ++row)
        for (int x = 0; x < 8; ++x)
        {
            // The strings run top first and the bytes bottom first, so byte row 0 comes from
            // picture[7]. A '#' gives 255, 0, 0 and a blank 255, 255, 255.
            const bool red = picture[7 - row][x] == '#';
            std::uint8_t* pixel = &bytes[(row * 8 + x) * 3];
            pixel[0] = 255;
            pixel[1] = pixel[2] = red ? 0 : 255;
        }
    return bytes;
}();

namespace
{
// The limit is exclusive: 16384 x 8192 is exactly 2^27 pixels and is refused. Level 0 at four
// bytes per pixel thus stays below 2^29 bytes.
constexpr std::int64_t kMaxStagingPixels = std::int64_t(1) << 27;

// Bytes of an RGBA32 staging buffer (with the whole chain when asked), or -1
// for a size that must not be compressed.
std::int64_t StagingBytes(int width, int height, bool mipMaps)
{
    if (width <= 0 || height <= 0 || std::int64_t(width) * height >= kMaxStagingPixels)
        return -1;
    std::int64_t bytes = 0;
    const int levels = mipMaps ? CalculateMipMapCount(width, height) : 1;
    // Each side halves per level but stops at 1. A 4 x 2 image with three levels needs (8 + 2 + 1)
    // * 4 = 44 bytes.
    for (int level = 0; level < levels; ++level)
        bytes += std::int64_t(std::max(width >> level, 1)) * std::max(height >> level, 1) * 4;
    return bytes;
}

// The declared size, read before the decoder allocates or decodes anything.
bool IsDecodableSize(std::int64_t width, std::int64_t height, bool compress, const char* what)
{
    return FitsLargestTexture(width, height, what) &&
           (!compress || (width > 0 && height > 0 && width * height < kMaxStagingPixels));
}

// The texture set up for an image of the size in the target format, and the
// reference its rows go to: its own level 0, or a staging buffer. False when
// the texture refuses the size (its old, smaller buffer must not be written).
bool PrepareDestination(Texture2D& texture, int width, int height, int targetFormat, bool compress,
                        std::uint8_t*& staging, ImageReference& destination)
{
    // Asked twice: first to keep a texture that already has the right size and format, then to
    // confirm that InitTexture really produced them.
    const auto fits = [&]
    {
        return texture.GetDataWidth() == width && texture.GetDataHeight() == height &&
               texture.GetTextureFormat() == targetFormat;
    };
    if (!fits() && !texture.InitTexture(width, height, targetFormat,
                                        texture.HasMipMap() ? Texture2D::kMipMapFlag : 0, 1))
        return false;
    if (!fits())
        return false;
    if (!compress)
        return texture.GetImageReference(&destination, 0, 0) && destination.GetWidth() == width &&
               destination.GetHeight() == height;
    const std::int64_t bytes = StagingBytes(width, height, texture.HasMipMap());
    if (bytes < 0)
        return false;
    staging = new std::uint8_t[std::size_t(bytes)];
    destination = ImageReference(width, height, width * 4, kTexFormatRGBA32, staging);
    return true;
}

struct JPEGErrorManager
{
    // Must stay the first member: libjpeg only knows the address of this part, and JPEGErrorExit
    // casts it back to the whole struct to reach the jump buffer.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg does not expect error_exit to return, so control goes back to the setjmp in
// LoadJPEGIntoTexture, which cleans up and returns false.
[[noreturn]] void JPEGErrorExit(j_common_ptr decompressor)
{
    (*decompressor->err->output_message)(decompressor);
    std::longjmp(reinterpret_cast<JPEGErrorManager*>(decompressor->err)->jump, 1);
}

// The unread part of the PNG bytes. It lives in LoadPNGIntoTexture's frame, and libpng holds a
// pointer to it until the read struct is destroyed.
struct PNGCursor
{
    const std::uint8_t* data;
    std::size_t remaining;
};

void ReadPNGBytes(png_structp png, png_bytep destination, png_size_t length)
{
    auto* cursor = static_cast<PNGCursor*>(png_get_io_ptr(png));
    // With 4 bytes left and 10 asked for, 4 are copied and png_error then jumps out, so the read
    // does not pass the end of the data.
    const std::size_t count = std::min<std::size_t>(length, cursor->remaining);
    std::memcpy(destination, cursor->data, count);
    cursor->data += count;
    cursor->remaining -= count;
    // libpng needs every byte it asks for; a short file must not decode
    // from whatever its buffer held before.
    if (count < length)
        png_error(png, "PNG data ends early");
}

void IgnorePNGWarning(png_structp, png_const_charp) {}

void CompressStaging(Texture2D& texture, const std::uint8_t* staging, bool highQuality)
{
    const int width = texture.GetDataWidth();
    const int height = texture.GetDataHeight();
    const int format = texture.GetTextureFormat() == kTexFormatDXT5 ? kTexFormatDXT5 : kTexFormatDXT1;
    const int levels = texture.GetMipmapCount();
    // CreateMipMap writes the smaller levels behind level 0, hence the cast; StagingBytes left
    // room for them. They must exist before the loop reads them.
    if (texture.HasMipMap())
        CreateMipMap(const_cast<std::uint8_t*>(staging), width, height, 1, 4, kTexFormatRGBA32);
    for (int level = 0; level < levels; ++level)
        CompressImageDXT(std::max(width >> level, 1), std::max(height >> level, 1),
                         staging + CalculateMipMapSizeForLevels(width, height, kTexFormatRGBA32, level),
                         texture.GetRawImageData() +
                             CalculateMipMapSizeForLevels(width, height, format, level),
                         format == kTexFormatDXT5, highQuality);
}
} // namespace

bool LoadJPEGIntoTexture(Texture2D& texture, const std::uint8_t* data, int size, bool compress,
                         std::uint8_t*& staging)
{
    // Data that does not begin with the start-of-image marker is left to the
    // next decoder without the decoder's complaint.
    if (data == nullptr || size < 2 || data[0] != 0xFF || data[1] != 0xD8)
        return false;
    // Zeroed, so that the error exit may destroy it even before it is created.
    jpeg_decompress_struct decompressor{};
    JPEGErrorManager errors;
    // The handlers go in before the decompressor is created, because jpeg_create_decompress can
    // already fail through error_exit.
    decompressor.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JPEGErrorExit;
    if (setjmp(errors.jump))
    {
        jpeg_destroy_decompress(&decompressor);
        return false;
    }
    jpeg_create_decompress(&decompressor);
    SetJPEGMemorySource(&decompressor, data, std::size_t(size));
    jpeg_read_header(&decompressor, TRUE);
    if (!IsDecodableSize(decompressor.image_width, decompressor.image_height, compress, "JPEG image"))
    {
        jpeg_destroy_decompress(&decompressor);
        return false;
    }
    // The decoder writes the destination's own pixels: colour or grey as
    // three bytes, or four with opaque alpha for the staging buffer. Other
    // colour spaces keep theirs and are refused below.
    const J_COLOR_SPACE pixels = compress ? JCS_EXT_RGBX : JCS_RGB;
    // The output colour space has to be changed at this point: jpeg_read_header sets its default,
    // and jpeg_start_decompress acts on it.
    if (decompressor.out_color_space == JCS_RGB || decompressor.out_color_space == JCS_GRAYSCALE)
        decompressor.out_color_space = pixels;
    jpeg_start_decompress(&decompressor);
    const int width = int(decompressor.output_width);
    const int height = int(decompressor.output_height);
    const std::int64_t stride = std::int64_t(width) * decompressor.output_components;
    ImageReference destination;
    const int target = compress ? kTexFormatDXT1 : kTexFormatRGB24;
    if (decompressor.out_color_space != pixels || stride > 0x7fffffff ||
        !PrepareDestination(texture, width, height, target, compress, staging, destination))
    {
        jpeg_destroy_decompress(&decompressor);
        return false;
    }
    while (decompressor.output_scanline < decompressor.output_height)
    {
        // libjpeg delivers the top scanline first and row 0 is the bottom: at height 4, scanline 0
        // goes to row 3.
        JSAMPROW row = destination.GetRowPtr(height - 1 - int(decompressor.output_scanline));
        jpeg_read_scanlines(&decompressor, &row, 1);
    }
    jpeg_finish_decompress(&decompressor);
    jpeg_destroy_decompress(&decompressor);
    return true;
}

bool LoadPNGIntoTexture(Texture2D& texture, const std::uint8_t* data, int size, bool compress,
                        std::uint8_t*& staging)
{
    if (data == nullptr || size < 8 || png_sig_cmp(data, 0, 8) != 0)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, IgnorePNGWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr || setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    PNGCursor cursor{data, std::size_t(size)};
    png_set_read_fn(png, &cursor, ReadPNGBytes);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    if (!IsDecodableSize(width, height, compress, "PNG image"))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // From here to png_read_update_info the transformations bring the colour types to four 8-bit
    // channels, which the row size check below relies on.
    png_set_strip_16(png);
    png_set_packing(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (transparency)
        png_set_tRNS_to_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    // ARGB32 level 0 wants alpha first, the RGBA32 staging buffer alpha last; the filler position
    // below follows the same choice.
    if (!compress)
        png_set_swap_alpha(png);
    if ((colorType & PNG_COLOR_MASK_ALPHA) == 0 && !transparency)
        png_set_filler(png, 0xff, compress ? PNG_FILLER_AFTER : PNG_FILLER_BEFORE);
    double gamma = 0.0;
    // Only files that state their gamma are corrected, for a display exponent of 2.0; the others
    // keep their values.
    if (png_get_gAMA(png, info, &gamma) != 0)
        png_set_gamma(png, 2.0, gamma);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    ImageReference destination;
    // The width limit is tested first so that width * 4 cannot wrap in 32 bits.
    if (width > 0x7fffffff / 4 || height > 0x7fffffff || png_get_rowbytes(png, info) != width * 4 ||
        !PrepareDestination(texture, int(width), int(height), compress ? kTexFormatDXT5 : kTexFormatARGB32,
                            compress, staging, destination))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // An interlaced image takes seven passes, each adding pixels to rows that must still hold the
    // earlier ones, so every pass uses the same row pointers. Otherwise there is one pass.
    for (int pass = 0; pass < passes; ++pass)
        for (int row = int(height) - 1; row >= 0; --row)
            png_read_row(png, destination.GetRowPtr(row), nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool LoadImageIntoTexture(Texture2D& texture, const std::uint8_t* data, int size, int compressionMode)
{
    if (!GetTextureDevice().GetTextureCaps().hasDXTCompression)
        compressionMode = kImageKeepUncompressed;
    const bool compress = compressionMode != kImageKeepUncompressed;
    std::uint8_t* staging = nullptr;
    if (!LoadJPEGIntoTexture(texture, data, size, compress, staging))
    {
        // The JPEG decoder may have allocated before it failed on a broken scanline, and the PNG
        // decoder would overwrite the pointer.
        delete[] staging;
        staging = nullptr;
        if (!LoadPNGIntoTexture(texture, data, size, compress, staging))
        {
            WarningStringWithInstanceID("The image data is neither a JPEG nor a PNG that can be decoded; the "
                                        "texture shows the error image",
                                        texture.GetInstanceID());
            texture.InitTexture(8, 8, kTexFormatRGB24, 0, 1);
            std::memcpy(texture.GetRawImageData(), kErrorImageRGB24.data(), kErrorImageRGB24.size());
        }
    }
    // The texture's format decides, not the request: after a failed decode a staging buffer may
    // remain, but the error image is RGB24 and must not be overwritten with blocks.
    const bool compressed = IsDXTFormat(texture.GetTextureFormat());
    if (compressed && staging != nullptr)
        CompressStaging(texture, staging, compressionMode == kImageCompressDXTHighQuality);
    delete[] staging;
    // CompressStaging has already filled the levels, so a compressed texture is applied as it is;
    // otherwise the smaller levels are rebuilt from level 0.
    if (compressed)
        texture.Apply();
    else
        texture.ApplyRebuildingMipMaps();
    return true;
}
