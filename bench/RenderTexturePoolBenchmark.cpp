// A temporary render texture taken from the pool, drawn into and given back,
// against making and destroying a render texture of the same description
// for each use. Argument 0 takes surfaces from the tests' recording device
// (the engine's own work only), 1 from the GL device on an offscreen context.
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsContext.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/opengl/GfxRenderSurfaceDevice.h"
#include "Runtime/Graphics/opengl/GfxTextureDevice.h"
#include "Tests/TestSupport/Graphics/TextureFakes.h"
#include "bench/SmokeRun.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace
{
const int kCycles = FullOrSmoke(10000, 100);

// The devices of one run: the recording one, or GL's.
class Devices
{
public:
    explicit Devices(bool gl)
    {
        StartTextureModel();
        if (!gl)
        {
            m_Fake = std::make_unique<FakeRenderSurfaceDevice>();
            return;
        }
        SetUseOffscreenMasterContext(true);
        if (GetGfxDevicePtr() == nullptr && !InitializeGfxDevice())
            std::abort();
        InstallGfxTextureDevice();
        InstallGfxRenderSurfaceDevice();
    }
    ~Devices()
    {
        if (m_Fake != nullptr)
            return;
        RemoveGfxRenderSurfaceDevice();
        RemoveGfxTextureDevice();
    }

private:
    std::unique_ptr<FakeRenderSurfaceDevice> m_Fake;
};

void DrawInto(RenderTexture* texture)
{
    RenderTexture::SetActive(texture);
    RenderTexture::SetActive(nullptr);
}

void BM_PooledTempBuffer(benchmark::State& state)
{
    Devices devices(state.range(0) != 0);
    RenderBufferManager pool;
    for (auto _ : state)
    {
        for (int cycle = 0; cycle < kCycles; ++cycle)
        {
            RenderTexture* texture =
                pool.GetTempBuffer(256, 256, kDepthFormat24Stencil8, kRTFormatARGB32, false, false);
            DrawInto(texture);
            pool.ReleaseTempBuffer(texture);
        }
        pool.GarbageCollectTempBuffers();
    }
    pool.ReleaseAllTempBuffers();
}
BENCHMARK(BM_PooledTempBuffer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The baseline: what the pool does for a new texture, every time.
void BM_CreateAndDestroyRenderTexture(benchmark::State& state)
{
    Devices devices(state.range(0) != 0);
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
BENCHMARK(BM_CreateAndDestroyRenderTexture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
} // namespace
