// 10,000 GUI-style textured quads (a position and texture coordinates per
// corner) on the offscreen GL device: through immediate mode, one batch per
// quad and one batch for all, against the same quads in one chunk of the
// dynamic vertex stream (the baseline). Each iteration ends with glFinish, so
// the figures include the drawing. Read the results with --benchmark_out:
// the device's first log line sends the console to the player log.
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsContext.h"
#include "Runtime/GfxDevice/opengl/VBO.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
constexpr int kQuads = 10000;

// x, y, z, u, v of each corner, in the order of the dynamic stream.
struct Corner
{
    float position[3];
    float uv[2];
};

struct Scene
{
    std::vector<Corner> corners;
    int texture = 0;
};

// Quads of 2 x 2 pixels over a 100 x 100 grid in a 256 x 256 viewport.
Scene& GetScene()
{
    static Scene scene = []
    {
        SetUseOffscreenMasterContext(true);
        if (!InitializeGfxDevice())
            std::abort();
        GfxDevice& device = GetGfxDevice();
        device.SetViewport(0, 0, 256, 256);
        Matrix4x4f ortho;
        ortho.SetOrtho(0.0f, 256.0f, 0.0f, 256.0f, -1.0f, 1.0f);
        device.SetProjectionMatrix(ortho);
        device.SetViewMatrix(Matrix4x4f::identity);
        DepthStateDesc noDepth;
        noDepth.depthFunc = kFuncDisabled;
        device.SetDepthState(device.CreateDepthState(noDepth));

        Scene made;
        const std::vector<std::uint8_t> white(4 * 4 * 4, 255);
        made.texture = device.CreateTextureID();
        device.UploadTexture2D(made.texture, kTexDim2D, white.data(), 4, 4, kTexFormatRGBA32, 1, true, 0, 0);
        device.SetTextureParams(made.texture, kTexDim2D, kTexFilterBilinear, kTexWrapClamp, 1, false);
        for (int i = 0; i < kQuads; ++i)
        {
            const float x = float(i % 100) * 2.5f;
            const float y = float(i / 100) * 2.5f;
            made.corners.push_back({{x, y, 0}, {0, 0}});
            made.corners.push_back({{x + 2, y, 0}, {1, 0}});
            made.corners.push_back({{x + 2, y + 2, 0}, {1, 1}});
            made.corners.push_back({{x, y + 2, 0}, {0, 1}});
        }
        return made;
    }();
    GetGfxDevice().SetTexture(0, scene.texture, kTexDim2D);
    return scene;
}

void EmitCorners(GfxDevice& device, const Corner* corners, int count)
{
    for (int i = 0; i < count; ++i)
    {
        device.ImmediateTexCoordAll(corners[i].uv[0], corners[i].uv[1], 0.0f);
        device.ImmediateVertex(corners[i].position[0], corners[i].position[1], corners[i].position[2]);
    }
}

void ImmediateOneBatchPerQuad(benchmark::State& state)
{
    const Scene& scene = GetScene();
    GfxDevice& device = GetGfxDevice();
    for (auto _ : state)
    {
        for (int quad = 0; quad < kQuads; ++quad)
        {
            device.ImmediateBegin(kPrimitiveQuads);
            EmitCorners(device, &scene.corners[quad * 4], 4);
            device.ImmediateEnd();
        }
        device.FinishRendering();
    }
}
BENCHMARK(ImmediateOneBatchPerQuad)->Unit(benchmark::kMillisecond);

void ImmediateOneBatch(benchmark::State& state)
{
    const Scene& scene = GetScene();
    GfxDevice& device = GetGfxDevice();
    for (auto _ : state)
    {
        device.ImmediateBegin(kPrimitiveQuads);
        EmitCorners(device, scene.corners.data(), int(scene.corners.size()));
        device.ImmediateEnd();
        device.FinishRendering();
    }
}
BENCHMARK(ImmediateOneBatch)->Unit(benchmark::kMillisecond);

void DynamicVBOChunkBaseline(benchmark::State& state)
{
    const Scene& scene = GetScene();
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& stream = device.GetDynamicVBO();
    ChannelAssigns channels;
    channels.Bind(0, 1);
    channels.Bind(3, 4);
    const std::uint32_t mask = (1u << 0) | (1u << 3);
    const int vertexCount = int(scene.corners.size());
    for (auto _ : state)
    {
        void* vertices = nullptr;
        void* indices = nullptr;
        if (!stream.GetChunk(mask, vertexCount, 0, DynamicVBO::kQuads, &vertices, &indices))
            std::abort();
        std::memcpy(vertices, scene.corners.data(), scene.corners.size() * sizeof(Corner));
        stream.ReleaseChunk(vertexCount, 0);
        stream.DrawChunk(channels);
        device.FinishRendering();
    }
}
BENCHMARK(DynamicVBOChunkBaseline)->Unit(benchmark::kMillisecond);
} // namespace
