// What the script calls Texture2D.GetPixels/SetPixels and Mesh.vertices do
// natively: a 1024^2 ARGB32 texture's pixels read into and written from
// floating-point colours, against a memcpy of the colour buffer; and the
// 65,000 vertices of a mesh replaced, against a memcpy of their bytes.
#include "Runtime/Allocator/MivraDefaultAllocator.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Tests/TestSupport/Graphics/TextureFakes.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
// Times pixel and vertex copies through the engine beside a plain memcpy of the same float data.
// Textures, meshes and buffers are built before the timed loop, so setup cost stays out of the
// figures, and an engine call and its baseline share a time unit so they can be read side by side.
// Iterations repeat the same input, and ClobberMemory makes the compiler treat the written memory
// as read, so the copies can't be dropped.
constexpr int kSize = 1024;
constexpr int kPixels = kSize * kSize;
constexpr std::size_t kVertices = 65000;

// Must outlive the timed loop, since its destructor destroys the texture.
struct PixelTexture
{
    PixelTexture()
    {
        StartTextureModel();
        texture = NewObject<Texture2D>();
        texture->InitTexture(kSize, kSize, kTexFormatARGB32, 0, 1);
    }
    ~PixelTexture() { DestroyObjectLocked(texture); }

    Texture2D* texture;
    // One buffer for both directions: GetPixels1024 overwrites it, SetPixels1024 reads from it.
    // Its kPixels entries must cover the whole kSize by kSize block.
    std::vector<ColorRGBAf> colors = std::vector<ColorRGBAf>(kPixels, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
};

void GetPixels1024(benchmark::State& state)
{
    PixelTexture pixels;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(pixels.texture->GetPixels(0, 0, kSize, kSize, 0, pixels.colors.data()));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(GetPixels1024)->Unit(benchmark::kMillisecond);

void SetPixels1024(benchmark::State& state)
{
    PixelTexture pixels;
    for (auto _ : state)
    {
        // The count passed here has to equal width times height, 1024 * 1024 = 1,048,576, and must
        // not exceed the size of colors.
        pixels.texture->SetPixels(0, 0, kSize, kSize, kPixels, pixels.colors.data(), 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(SetPixels1024)->Unit(benchmark::kMillisecond);

// The baseline of both: the float colours of 1024^2 pixels copied.
void MemcpyOfTheColours1024(benchmark::State& state)
{
    const std::vector<ColorRGBAf> source(kPixels, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    // Sized up front, so the loop measures the copy without an allocation.
    std::vector<ColorRGBAf> destination(kPixels);
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source.data(), source.size() * sizeof(ColorRGBAf));
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(MemcpyOfTheColours1024)->Unit(benchmark::kMillisecond);

// Lays the vertices out on a grid 256 wide, so no two coincide: index 300 gives (44, 1, 1), and
// the last, 64,999, gives (231, 253, 1).
std::vector<Vector3f> Positions()
{
    std::vector<Vector3f> positions(kVertices);
    for (std::size_t i = 0; i < kVertices; ++i)
        positions[i] = Vector3f(float(i % 256), float(i / 256), 1.0f);
    return positions;
}

void SetVertices65000(benchmark::State& state)
{
    const std::vector<Vector3f> positions = Positions();
    // One mesh serves the whole run: the first pass fills it, and later passes replace its
    // vertices with the same number.
    Mesh mesh(&GetMivraDefaultAllocator(), kCreateObjectDefault);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(mesh.SetVertices(positions.data(), positions.size()));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(SetVertices65000)->Unit(benchmark::kMicrosecond);

void MemcpyOfTheVertices65000(benchmark::State& state)
{
    const std::vector<Vector3f> positions = Positions();
    std::vector<Vector3f> destination(kVertices);
    for (auto _ : state)
    {
        std::memcpy(destination.data(), positions.data(), positions.size() * sizeof(Vector3f));
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(MemcpyOfTheVertices65000)->Unit(benchmark::kMicrosecond);
} // namespace
