/*
 * Encodes raw pixel rows with libpng and libjpeg and returns the finished file as a byte vector,
 * with no disk access. PNG output arrives through a write callback that appends to the result,
 * while libjpeg grows a heap buffer that is copied out and freed. Both paths set the header fields
 * first, then write the rows, then finish the stream. An encoder error ends the process, so
 * callers get no partial file.
 */
#include "Tests/Runtime/Graphics/ImageFileFixtures.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#include <png.h>

namespace
{
void Append(png_structp png, png_bytep data, png_size_t length)
{
    auto* output = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    output->insert(output->end(), data, data + length);
}

void NoFlush(png_structp) {}
} // namespace

std::vector<std::uint8_t> MakePNG(const PNGFixture& f)
{
    std::vector<std::uint8_t> bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by longjmp to this point, so a bad fixture aborts the test run.
    if (setjmp(png_jmpbuf(png)))
        std::abort();
    png_set_write_fn(png, &bytes, Append, NoFlush);
    png_set_IHDR(png, info, f.width, f.height, f.bitDepth, f.colorType,
                 f.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    for (std::size_t i = 0; i + 2 < f.palette.size(); i += 3)
        palette.push_back({f.palette[i], f.palette[i + 1], f.palette[i + 2]});
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
    if (!f.transparency.empty())
        png_set_tRNS(png, info, f.transparency.data(), int(f.transparency.size()), nullptr);
    // Zero means no gAMA chunk at all, which differs from a file that states a gamma.
    if (f.gamma != 0.0)
        png_set_gAMA(png, info, f.gamma);
    png_write_info(png, info);
    // The stride comes from the data, so packed and 16-bit rows need no special case; height must
    // not be zero.
    const std::size_t rowBytes = f.rows.size() / std::size_t(f.height);
    std::vector<png_bytep> rows;
    for (int y = 0; y < f.height; ++y)
        rows.push_back(const_cast<png_bytep>(f.rows.data() + y * rowBytes));
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

std::vector<std::uint8_t> MakeJPEG(int width, int height, int components,
                                   const std::vector<std::uint8_t>& samples)
{
    jpeg_compress_struct compressor;
    jpeg_error_mgr errors;
    compressor.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compressor);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&compressor, &buffer, &size);
    compressor.image_width = JDIMENSION(width);
    compressor.image_height = JDIMENSION(height);
    compressor.input_components = components;
    compressor.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    // The defaults depend on in_color_space, so that has to be set before this call.
    jpeg_set_defaults(&compressor);
    jpeg_set_quality(&compressor, 100, TRUE);
    jpeg_start_compress(&compressor, TRUE);
    while (compressor.next_scanline < compressor.image_height)
    {
        JSAMPROW row =
            const_cast<JSAMPROW>(samples.data() + std::size_t(compressor.next_scanline) * width * components);
        jpeg_write_scanlines(&compressor, &row, 1);
    }
    jpeg_finish_compress(&compressor);
    // Size and buffer are final only after jpeg_finish_compress; destroying the compressor leaves
    // the buffer to be freed here.
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    jpeg_destroy_compress(&compressor);
    std::free(buffer);
    return bytes;
}
