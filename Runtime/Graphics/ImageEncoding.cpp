/*
 * Turns an image into PNG bytes in a vector or a file. EncodeToPNG converts the pixels to RGB24 or
 * RGBA32, WriteRows feeds them to libpng, and AppendToOutput receives the compressed bytes. Errors
 * inside libpng jump back into WriteRows, which returns false, and EncodeToPNG then cuts the
 * output back to its earlier length.
 */
#include "Runtime/Graphics/ImageEncoding.h"

#include "Runtime/Utilities/File.h"

#include <png.h>

#include <csetjmp>

namespace
{
void AppendToOutput(png_structp png, png_bytep data, png_size_t length)
{
    auto* output = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    output->insert(output->end(), data, data + length);
}

// A null flush function would make libpng use its default, which treats the output pointer as a
// FILE.
void FlushNothing(png_structp) {}

// Kept free of objects with destructors: libpng's errors jump back here.
bool WriteRows(const ImageReference& image, int colorType, std::vector<std::uint8_t>& output)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &output, AppendToOutput, FlushNothing);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, png_uint_32(image.GetWidth()), png_uint_32(image.GetHeight()), 8, colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // PNG stores the top row first and row 0 is the bottom, so a 3-row image is written as rows 2,
    // 1, 0.
    for (int row = image.GetHeight() - 1; row >= 0; --row)
        png_write_row(png, image.GetRowPtr(row));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}
} // namespace

bool EncodeToPNG(const ImageReference& image, std::vector<std::uint8_t>& output)
{
    // A PNG has at least one pixel.
    if (image.GetWidth() <= 0 || image.GetHeight() <= 0 || image.GetImageData() == nullptr)
        return false;
    const bool rgb = image.GetFormat() == kTexFormatRGB24 || image.GetFormat() == kTexFormatRGB16;
    // Both formats hold their bytes in the order PNG expects, and the colour type given to
    // WriteRows must match the one chosen here.
    Image converted(image.GetWidth(), image.GetHeight(), rgb ? kTexFormatRGB24 : kTexFormatRGBA32);
    converted.BlitImage(image, kImageBlitCopy);
    output.reserve(output.size() + 4096);
    const std::size_t start = output.size();
    if (!WriteRows(converted, rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, output))
    {
        // A half-written stream is no PNG.
        output.resize(start);
        return false;
    }
    return output.size() > start;
}

bool WritePNGFile(const ImageReference& image, const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    if (!EncodeToPNG(image, bytes))
        return false;
    return StoreBytesToFile(bytes.data(), bytes.size(), path);
}
