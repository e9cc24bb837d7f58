// DXT compression of a 1024^2 RGBA image, with and without dither, against
// decoding its blocks again; a 1024^2 PNG loaded into a texture against a
// bare libpng decode of the same file into a buffer; and the same pair for
// a 2100^2 PNG, loaded as a script's LoadImage does, with the copy grown to
// the power-of-two size.
#include "Runtime/GfxDevice/ImageConversion.h"
#include "Runtime/Graphics/DXTCompression.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageDecoding.h"
#include "Runtime/Graphics/ImageEncoding.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Tests/TestSupport/Graphics/TextureFakes.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstring>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

constexpr int kSize = 1024;
constexpr int kNonPowerOfTwoSize = 2100;

// Smooth colours with some noise, as a photograph-like picture.
Bytes Picture(int size = kSize)
{
    Bytes rgba(std::size_t(size) * size * 4);
    unsigned seed = 1;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            seed = seed * 1103515245u + 12345u;
            std::uint8_t* p = &rgba[(std::size_t(y) * size + x) * 4];
            const int noise = int(seed >> 28);
            p[0] = std::uint8_t(x / 4 + noise);
            p[1] = std::uint8_t(y / 4 + noise);
            p[2] = std::uint8_t((x + y) / 8);
            p[3] = std::uint8_t(255 - x / 8);
        }
    return rgba;
}

const Bytes& PictureBytes()
{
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

Bytes EncodedPicture(int size)
{
    Bytes picture = Picture(size);
    Bytes bytes;
    EncodeToPNG(ImageReference(size, size, size * 4, kTexFormatRGBA32, picture.data()), bytes);
    return bytes;
}

const Bytes& PNGFile(int size = kSize)
{
    static const Bytes png = EncodedPicture(kSize);
    static const Bytes nonPowerOfTwo = EncodedPicture(kNonPowerOfTwoSize);
    return size == kSize ? png : nonPowerOfTwo;
}

void LoadPNGIntoTexture1024(benchmark::State& state)
{
    StartTextureModel();
    Texture2D* texture = NewObject<Texture2D>();
    const Bytes& png = PNGFile();
    for (auto _ : state)
    {
        std::uint8_t* staging = nullptr;
        benchmark::DoNotOptimize(LoadPNGIntoTexture(*texture, png.data(), int(png.size()), false, staging));
        delete[] staging;
    }
    DestroyObjectLocked(texture);
}
BENCHMARK(LoadPNGIntoTexture1024)->Unit(benchmark::kMillisecond);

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

void BareLibpngDecode(benchmark::State& state, int size)
{
    const Bytes& png = PNGFile(size);
    Bytes pixels(std::size_t(size) * size * 4);
    for (auto _ : state)
    {
        png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(reader);
        Cursor cursor{png.data(), png.size()};
        png_set_read_fn(reader, &cursor, Read);
        png_read_info(reader, info);
        png_set_swap_alpha(reader);
        png_read_update_info(reader, info);
        for (int row = size - 1; row >= 0; --row)
            png_read_row(reader, pixels.data() + std::size_t(row) * size * 4, nullptr);
        png_read_end(reader, nullptr);
        png_destroy_read_struct(&reader, &info, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
}

void BareLibpngDecode1024(benchmark::State& state)
{
    BareLibpngDecode(state, kSize);
}
BENCHMARK(BareLibpngDecode1024)->Unit(benchmark::kMillisecond);

// Decoded, grown to 4096^2 for the device and its mipmaps built, as a
// script's Texture2D.LoadImage does.
void LoadImageNonPowerOfTwo(benchmark::State& state)
{
    StartTextureModel();
    Texture2D* texture = NewObject<Texture2D>();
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
    BareLibpngDecode(state, kNonPowerOfTwoSize);
}
BENCHMARK(BareLibpngDecodeNonPowerOfTwo)->Unit(benchmark::kMillisecond);
} // namespace
