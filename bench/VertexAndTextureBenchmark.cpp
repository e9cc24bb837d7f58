// Vertex interleaving, pixel conversions and DXT1 decoding against memcpy of
// the same output bytes, and a 2048^2 RGBA32 upload with its 12 levels
// through the device against raw glTexImage2D calls of the same levels, on
// the offscreen GL device. Read the results with --benchmark_out: the
// device's first log line sends the console to the player log.
#include "Runtime/GfxDevice/ImageConversion.h"
#include "Runtime/GfxDevice/VertexBufferData.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsContext.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

constexpr int kVertices = 1000000;
// Must stay equal to the 1024 by 1024 images below: sources are sized from the dimensions, outputs
// from this count.
constexpr int kPixels = 1024 * 1024;
constexpr int kUploadSize = 2048;
// The full chain for kUploadSize: 2048 >> 11 is 1, so level 11 is the last, one pixel wide. A
// change to one constant needs a change to the other.
constexpr int kUploadLevels = 12;

// The member initialisers fill the arrays before the constructor body takes their addresses. The
// channel pointers refer to this object's own vectors, so a copy would still point at the
// original's arrays, and resizing a vector could leave its channel dangling.
struct Mesh
{
    std::vector<float> positions = std::vector<float>(kVertices * 3, 1.0f);
    std::vector<float> normals = std::vector<float>(kVertices * 3, 0.5f);
    std::vector<float> uvs = std::vector<float>(kVertices * 2, 0.25f);
    std::vector<std::uint32_t> colors = std::vector<std::uint32_t>(kVertices, 0xFF00FF00u);
    VertexBufferData data;
    Bytes interleaved;
    Mesh()
    {
        data.channels[0] = positions.data();
        data.channels[1] = normals.data();
        // Colours go in channel 2 and texture coordinates in channel 3, unlike the order in which
        // the arrays are declared.
        data.channels[2] = colors.data();
        data.channels[3] = uvs.data();
        data.vertexCount = kVertices;
        // Comes last because the size is worked out from the channels and the vertex count set
        // above.
        interleaved.resize(GetInterleavedVertexDataSize(data));
    }
};

// Built on the first call and then shared. The benchmarks call it ahead of their loops, so filling
// the arrays is not timed.
Mesh& GetMesh()
{
    static Mesh mesh;
    return mesh;
}

void InterleaveVertexChannelsOfAMillionVertices(benchmark::State& state)
{
    Mesh& mesh = GetMesh();
    for (auto _ : state)
    {
        InterleaveVertexChannels(mesh.data, mesh.interleaved.data());
        benchmark::DoNotOptimize(mesh.interleaved.data());
    }
}
BENCHMARK(InterleaveVertexChannelsOfAMillionVertices)->Unit(benchmark::kMillisecond);

void MemcpyOfTheInterleavedBytes(benchmark::State& state)
{
    Mesh& mesh = GetMesh();
    // Takes its size from the interleaved output, so the copy moves exactly as many bytes as the
    // interleaving is given room for. Filling it with ones touches its memory before timing
    // starts.
    const Bytes source(mesh.interleaved.size(), 1);
    for (auto _ : state)
    {
        std::memcpy(mesh.interleaved.data(), source.data(), source.size());
        benchmark::DoNotOptimize(mesh.interleaved.data());
    }
}
BENCHMARK(MemcpyOfTheInterleavedBytes)->Unit(benchmark::kMillisecond);

// Argument: the source format, converted to RGBA32.
void ConvertToRGBA32(benchmark::State& state)
{
    const int format = int(state.range(0));
    const Bytes source(CalculateImageSize(1024, 1024, format), 7);
    Bytes out(kPixels * 4);
    for (auto _ : state)
    {
        ConvertPixels(source.data(), format, out.data(), kTexFormatRGBA32, kPixels);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(ConvertToRGBA32)->Arg(kTexFormatRGB24)->Arg(kTexFormatARGB32)->Unit(benchmark::kMillisecond);

// Writes three bytes per pixel, 3 MiB in all, so the 4 MiB copy in MemcpyOfTheDecodedSize is not
// its equal in output size.
void ConvertARGB32ToRGB24(benchmark::State& state)
{
    const Bytes source(kPixels * 4, 7);
    Bytes out(kPixels * 3);
    for (auto _ : state)
    {
        ConvertPixels(source.data(), kTexFormatARGB32, out.data(), kTexFormatRGB24, kPixels);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(ConvertARGB32ToRGB24)->Unit(benchmark::kMillisecond);

// Argument: the block format.
void DecodeBlocks(benchmark::State& state)
{
    const int format = int(state.range(0));
    Bytes blocks(CalculateImageSize(1024, 1024, format));
    // Gives the blocks varied contents instead of one repeated block. The product is cut to eight
    // bits, so index 7 gives 259 - 256 = 3. As 37 is odd, the pattern repeats only after 256
    // bytes, which is 32 DXT1 blocks or 16 DXT5 blocks.
    for (std::size_t i = 0; i < blocks.size(); ++i)
        blocks[i] = std::uint8_t(i * 37);
    Bytes out(kPixels * 4);
    for (auto _ : state)
    {
        DecompressImageBlocks(format, 1024, 1024, blocks.data(), 1024, 1024, out.data(),
                              kBlockColorsThreeColor);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(DecodeBlocks)->Arg(kTexFormatDXT1)->Arg(kTexFormatDXT5)->Unit(benchmark::kMillisecond);

void MemcpyOfTheDecodedSize(benchmark::State& state)
{
    const Bytes source(kPixels * 4, 3);
    Bytes out(kPixels * 4);
    for (auto _ : state)
    {
        std::memcpy(out.data(), source.data(), source.size());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(MemcpyOfTheDecodedSize)->Unit(benchmark::kMillisecond);

// The offscreen choice is made before the device is initialised, and gGL is used only after that
// has succeeded. A failure aborts the whole run, since neither upload could be measured.
struct UploadSetUp
{
    Bytes chain;
    GLuint rawTexture = 0;
    int deviceTexture = 0;
    UploadSetUp()
    {
        SetUseOffscreenMasterContext(true);
        if (!InitializeGfxDevice())
            std::abort();
        std::size_t size = 0;
        // Sums the levels as they lie back to back in one buffer: 2048, 1024 and so on down to 1
        // pixel square, 22369620 bytes at four bytes per pixel.
        for (int level = 0; level < kUploadLevels; ++level)
            size += CalculateImageSize(kUploadSize >> level, kUploadSize >> level, kTexFormatRGBA32);
        chain.assign(size, 128);
        gGL->GenTextures(1, &rawTexture);
        deviceTexture = GetGfxDevice().CreateTextureID() + 100000;
        // The budget must not skip levels of a texture the GL can hold.
        GetGfxDevice().GetFrameStats().ResetScreenParams();
    }
};

// Both upload benchmarks share this one set-up and read the same chain, but write to separate
// textures.
UploadSetUp& GetUpload()
{
    static UploadSetUp setUp;
    return setUp;
}

void UploadThroughTheDevice(benchmark::State& state)
{
    UploadSetUp& upload = GetUpload();
    for (auto _ : state)
    {
        GetGfxDevice().UploadTexture2D(upload.deviceTexture, kTexDim2D, upload.chain.data(), kUploadSize,
                                       kUploadSize, kTexFormatRGBA32, kUploadLevels, true, 0, 0);
        // Waits until the GL has completed the upload; without it the loop could time little more
        // than queuing the commands. The baseline ends its passes the same way.
        gGL->Finish();
    }
}
BENCHMARK(UploadThroughTheDevice)->Unit(benchmark::kMillisecond);

void RawTexImage2DBaseline(benchmark::State& state)
{
    UploadSetUp& upload = GetUpload();
    for (auto _ : state)
    {
        gGL->BindTexture(GL_TEXTURE_2D, upload.rawTexture);
        // Rows in the chain have no padding. With four-byte pixels an alignment of 4 would read
        // the same layout.
        gGL->PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        const std::uint8_t* level = upload.chain.data();
        for (int i = 0; i < kUploadLevels; ++i)
        {
            const int size = kUploadSize >> i;
            gGL->TexImage2D(GL_TEXTURE_2D, i, GL_RGBA, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, level);
            // Steps to the next level in the packed chain, using the same size function that laid
            // it out. The first step is 16777216 bytes.
            level += CalculateImageSize(size, size, kTexFormatRGBA32);
        }
        gGL->Finish();
    }
}
BENCHMARK(RawTexImage2DBaseline)->Unit(benchmark::kMillisecond);
} // namespace
