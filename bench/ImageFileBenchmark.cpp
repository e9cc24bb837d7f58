// DXT compression of a 1024^2 RGBA image, with and without dither, against
// decoding its blocks again; a 1024^2 PNG loaded into a texture against a
// bare libpng decode of the same file into a buffer; and the same pair for
// a 2100^2 PNG, loaded as a script's LoadImage does, with the copy grown to
// the power-of-two size; and PNG and JPEG files of several sizes loaded into
// a texture against the bare library decode of the same file.
#include "Runtime/GfxDevice/ImageConversion.h"
#include "Runtime/Graphics/DXTCompression.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageDecoding.h"
#include "Runtime/Graphics/ImageEncoding.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Tests/Runtime/Graphics/ImageFileFixtures.h"
#include "Tests/TestSupport/Graphics/TextureFakes.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>

#include <cstring>
#include <map>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

constexpr int kSize = 1024;
// Not a power of two, so the texture path has to grow the picture to 4096, the next one up.
constexpr int kNonPowerOfTwoSize = 2100;

// Smooth colours with some noise, as a photograph-like picture.
Bytes Picture(int size = kSize)
{
    Bytes rgba(std::size_t(size) * size * 4);
    // A fixed seed gives the same noise in every run, so results from different runs compare the
    // same picture.
    unsigned seed = 1;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            seed = seed * 1103515245u + 12345u;
            std::uint8_t* p = &rgba[(std::size_t(y) * size + x) * 4];
            // The top four bits of the 32-bit state, a value from 0 to 15.
            const int noise = int(seed >> 28);
            // The narrowing cast wraps modulo 256: at x = 1023 with noise 15 the sum is 270,
            // stored as 14.
            p[0] = std::uint8_t(x / 4 + noise);
            p[1] = std::uint8_t(y / 4 + noise);
            p[2] = std::uint8_t((x + y) / 8);
            // Alpha falls from 255 to 128 across 1,024 pixels. In the 2,100 pixel picture it
            // passes zero and wraps, so x = 2099 gives -7, stored as 249.
            p[3] = std::uint8_t(255 - x / 8);
        }
    return rgba;
}

const Bytes& PictureBytes()
{
    // Made once and shared. Callers fetch it before their timed loop, so generating the picture is
    // not measured.
    static const Bytes picture = Picture();
    return picture;
}

// Argument: dither.
void CompressImageDXT5(benchmark::State& state)
{
    const Bytes& rgba = PictureBytes();
    Bytes blocks(CalculateImageSize(kSize, kSize, kTexFormatDXT5));
    for (auto _ : state)
    {
        CompressImageDXT(kSize, kSize, rgba.data(), blocks.data(), true, state.range(0) != 0);
        benchmark::DoNotOptimize(blocks.data());
    }
}
BENCHMARK(CompressImageDXT5)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void DecompressTheCompressedBlocks(benchmark::State& state)
{
    Bytes blocks(CalculateImageSize(kSize, kSize, kTexFormatDXT5));
    // Compressed once, without dither, ahead of the loop, so only the decoding is timed.
    CompressImageDXT(kSize, kSize, PictureBytes().data(), blocks.data(), true, false);
    Bytes out(std::size_t(kSize) * kSize * 4);
    for (auto _ : state)
    {
        DecompressImageBlocks(kTexFormatDXT5, kSize, kSize, blocks.data(), kSize, kSize, out.data(),
                              kBlockColorsThreeColor);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(DecompressTheCompressedBlocks)->Unit(benchmark::kMillisecond);

// Rows are tightly packed, so the stride passed to the encoder is size * 4 bytes.
Bytes EncodedPicture(int size)
{
    Bytes picture = Picture(size);
    Bytes bytes;
    EncodeToPNG(ImageReference(size, size, size * 4, kTexFormatRGBA32, picture.data()), bytes);
    return bytes;
}

const Bytes& PNGFile(int size = kSize)
{
    // The first call encodes both files, whichever size it asks for, so it belongs outside a timed
    // loop. Any size other than kSize returns the 2,100 pixel file, so only the two constants
    // should be passed.
    static const Bytes png = EncodedPicture(kSize);
    static const Bytes nonPowerOfTwo = EncodedPicture(kNonPowerOfTwoSize);
    return size == kSize ? png : nonPowerOfTwo;
}

void LoadPNGIntoTexture1024(benchmark::State& state)
{
    // The object model has to be running before NewObject can make a texture.
    StartTextureModel();
    Texture2D* texture = NewObject<Texture2D>();
    const Bytes& png = PNGFile();
    for (auto _ : state)
    {
        // The loader takes this pointer by reference, and the buffer is released here after each
        // load, so making and freeing it is part of the time. Starting from null keeps the delete
        // harmless if nothing was allocated.
        std::uint8_t* staging = nullptr;
        benchmark::DoNotOptimize(LoadPNGIntoTexture(*texture, png.data(), int(png.size()), false, staging));
        delete[] staging;
    }
    DestroyObjectLocked(texture);
}
BENCHMARK(LoadPNGIntoTexture1024)->Unit(benchmark::kMillisecond);

// The part of the file that libpng has not read yet. Read moves both fields on by the length of
// each request.
struct Cursor
{
    const std::uint8_t* data;
    std::size_t remaining;
};

void Read(png_structp png, png_bytep destination, png_size_t length)
{
    auto* cursor = static_cast<Cursor*>(png_get_io_ptr(png));
    std::memcpy(destination, cursor->data, length);
    cursor->data += length;
    cursor->remaining -= length;
}

// Expects a square RGBA file with 8 bits per channel and the given side, and a buffer of at least
// size * size * 4 bytes. The reader is made anew for each decode, so its setup is part of the
// time.
void BareLibpngDecodeOnce(const Bytes& png, int size, Bytes& pixels)
{
    png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(reader);
    Cursor cursor{png.data(), png.size()};
    png_set_read_fn(reader, &cursor, Read);
    png_read_info(reader, info);
    // Asks for alpha in front of the colours, ARGB instead of RGBA. It has to come before
    // png_read_update_info, which brings the info up to date with the requested transformations.
    png_set_swap_alpha(reader);
    png_read_update_info(reader, info);
    // PNG stores the top row first, and filling the buffer from its end leaves the picture bottom
    // row first. For side 1,024 the first row read lands in row 1,023.
    for (int row = size - 1; row >= 0; --row)
        png_read_row(reader, pixels.data() + std::size_t(row) * size * 4, nullptr);
    png_read_end(reader, nullptr);
    png_destroy_read_struct(&reader, &info, nullptr);
}

void BareLibpngDecode(benchmark::State& state, int size)
{
    const Bytes& png = PNGFile(size);
    // Allocated once and reused by every iteration, so the baseline times the decode without a
    // buffer allocation.
    Bytes pixels(std::size_t(size) * size * 4);
    for (auto _ : state)
    {
        BareLibpngDecodeOnce(png, size, pixels);
        benchmark::DoNotOptimize(pixels.data());
    }
}

void BareLibpngDecode1024(benchmark::State& state)
{
    BareLibpngDecode(state, kSize);
}
BENCHMARK(BareLibpngDecode1024)->Unit(benchmark::kMillisecond);

// JPEG carries no alpha, so the first three of every four bytes are packed together: pixel 2 moves
// from byte 8 to byte 6.
Bytes EncodedJPEG(int size)
{
    const Bytes rgba = Picture(size);
    Bytes rgb(std::size_t(size) * size * 3);
    for (std::size_t i = 0; i < std::size_t(size) * size; ++i)
        std::memcpy(&rgb[i * 3], &rgba[i * 4], 3);
    return MakeJPEG(size, size, 3, rgb);
}

// The values double as benchmark arguments and appear in the reported names, 0 for PNG and 1 for
// JPEG. Reordering them would change what those names mean.
enum FileKind
{
    kPNG,
    kJPEG
};

// Arguments of the pairs below: file kind, side.
const Bytes& ImageFile(const benchmark::State& state)
{
    // Files are encoded on first use and kept by kind and side, so callers look theirs up before
    // timing. Inserting into a map does not move its other elements, so references returned
    // earlier stay valid.
    static std::map<std::pair<int, int>, Bytes> files;
    const auto key = std::make_pair(int(state.range(0)), int(state.range(1)));
    auto found = files.find(key);
    if (found == files.end())
        found = files.emplace(key, key.first == kPNG ? EncodedPicture(key.second) : EncodedJPEG(key.second))
                    .first;
    return found->second;
}

void ImageFileArguments(benchmark::internal::Benchmark* benchmark)
{
    // Two kinds and five sides make ten runs. Side 100 is the only one that is not a power of two.
    for (int kind : {kPNG, kJPEG})
        for (int side : {32, 64, 100, 256, 1024})
            benchmark->Args({kind, side});
}

void LoadImageFileIntoTexture(benchmark::State& state)
{
    StartTextureModel();
    // With mip maps, as a script's new texture has them.
    Texture2D* texture = NewObject<Texture2D>();
    // The 4 x 4 size is only a start, as the untimed load below brings in the real picture.
    texture->InitTexture(4, 4, kTexFormatARGB32, Texture2D::kMipMapFlag, 1);
    const Bytes& file = ImageFile(state);
    // The texture's buffers are made once, as the baseline's buffer is.
    LoadImageIntoTexture(*texture, file.data(), int(file.size()), kImageKeepUncompressed);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            LoadImageIntoTexture(*texture, file.data(), int(file.size()), kImageKeepUncompressed));
    DestroyObjectLocked(texture);
}
BENCHMARK(LoadImageFileIntoTexture)->Apply(ImageFileArguments)->Unit(benchmark::kMicrosecond);

// The buffer must hold the height times the stride of the decoded picture. libjpeg's standard
// error handler ends the process on a fatal error, so there is no failure result to check.
void BareJPEGDecode(const Bytes& file, Bytes& pixels)
{
    jpeg_decompress_struct decompressor{};
    jpeg_error_mgr errors;
    // The error manager is set before the decompressor is created, because creation can already
    // report errors through it.
    decompressor.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&decompressor);
    jpeg_mem_src(&decompressor, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&decompressor, TRUE);
    jpeg_start_decompress(&decompressor);
    // The output width and component count are final only after jpeg_start_decompress, so the
    // stride cannot be worked out earlier.
    const std::size_t stride = std::size_t(decompressor.output_width) * decompressor.output_components;
    while (decompressor.output_scanline < decompressor.output_height)
    {
        // Flips the picture as the PNG baseline does: with 32 rows, scanline 0 goes to row 31 and
        // scanline 31 to row 0.
        JSAMPROW row = &pixels[(decompressor.output_height - 1 - decompressor.output_scanline) * stride];
        // Reading a line also advances output_scanline, which is what moves the loop towards its
        // end.
        jpeg_read_scanlines(&decompressor, &row, 1);
    }
    jpeg_finish_decompress(&decompressor);
    jpeg_destroy_decompress(&decompressor);
}

void BareImageFileDecode(benchmark::State& state)
{
    const Bytes& file = ImageFile(state);
    const int side = int(state.range(1));
    // Sized for four bytes per pixel to suit both kinds. A JPEG decodes to three, so at side 32 it
    // fills 3,072 of the 4,096 bytes.
    Bytes pixels(std::size_t(side) * side * 4);
    for (auto _ : state)
    {
        if (state.range(0) == kPNG)
            BareLibpngDecodeOnce(file, side, pixels);
        else
            BareJPEGDecode(file, pixels);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BareImageFileDecode)->Apply(ImageFileArguments)->Unit(benchmark::kMicrosecond);

// Decoded, grown to 4096^2 for the device and its mipmaps built, as a
// script's Texture2D.LoadImage does.
void LoadImageNonPowerOfTwo(benchmark::State& state)
{
    StartTextureModel();
    Texture2D* texture = NewObject<Texture2D>();
    // Fetched before the loop, because the first request encodes the file.
    const Bytes& png = PNGFile(kNonPowerOfTwoSize);
    // The texture's buffers are made (and their pages faulted in) once, as
    // the baseline's buffer is.
    LoadImageIntoTexture(*texture, png.data(), int(png.size()), kImageKeepUncompressed);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            LoadImageIntoTexture(*texture, png.data(), int(png.size()), kImageKeepUncompressed));
    DestroyObjectLocked(texture);
}
BENCHMARK(LoadImageNonPowerOfTwo)->Unit(benchmark::kMillisecond);

void BareLibpngDecodeNonPowerOfTwo(benchmark::State& state)
{
    // Decodes the same file as LoadImageNonPowerOfTwo but stops at 2,100 pixels a side, so the
    // difference between the two is the cost of growing, mipmaps and the texture itself.
    BareLibpngDecode(state, kNonPowerOfTwoSize);
}
BENCHMARK(BareLibpngDecodeNonPowerOfTwo)->Unit(benchmark::kMillisecond);
} // namespace
