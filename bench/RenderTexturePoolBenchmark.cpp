// A temporary render texture taken from the pool, drawn into and given back,
// against making and destroying a render texture of the same description
// for each use. Surfaces come from the tests' recording device, so the
// figures are the engine's own work.
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Tests/TestSupport/Graphics/TextureFakes.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
constexpr int kCycles = 10000;

void DrawInto(RenderTexture* texture)
{
    RenderTexture::SetActive(texture);
    RenderTexture::SetActive(nullptr);
}

void BM_PooledTempBuffer(benchmark::State& state)
{
    StartTextureModel();
    FakeRenderSurfaceDevice surfaces;
    RenderBufferManager pool;
    for (auto _ : state)
    {
        for (int cycle = 0; cycle < kCycles; ++cycle)
        {
            RenderTexture* texture = pool.GetTempBuffer(256, 256, kDepthFormat24Stencil8, kRTFormatARGB32, false,
                                                        false);
            DrawInto(texture);
            pool.ReleaseTempBuffer(texture);
        }
        pool.GarbageCollectTempBuffers();
    }
    pool.ReleaseAllTempBuffers();
}
BENCHMARK(BM_PooledTempBuffer)->Unit(benchmark::kMillisecond);

// The baseline: what the pool does for a new texture, every time.
void BM_CreateAndDestroyRenderTexture(benchmark::State& state)
{
    StartTextureModel();
    FakeRenderSurfaceDevice surfaces;
    int name = 0;
    for (auto _ : state)
    {
        for (int cycle = 0; cycle < kCycles; ++cycle)
        {
            auto* texture = static_cast<RenderTexture*>(
                Object::CreateObjectByClassID(RenderTexture::kClassID, 0, nullptr, kCreateObjectDefault));
            texture->ResetToDefaults();
            texture->SetHideFlags(4);
            texture->SetName(("TempBuffer " + std::to_string(++name)).c_str());
            texture->SetWidth(256);
            texture->SetHeight(256);
            texture->OnAfterLoad(4);
            DrawInto(texture);
            DestroyObjectLocked(texture);
        }
    }
}
BENCHMARK(BM_CreateAndDestroyRenderTexture)->Unit(benchmark::kMillisecond);
} // namespace
