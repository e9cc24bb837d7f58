// Handing a 10,000-vertex mesh's buffer to a draw: with nothing changed,
// against right after its positions were set again, in one run, on the
// offscreen GL device.
#include "Runtime/Allocator/MivraDefaultAllocator.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsContext.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
const int kSide = 100;

struct DeviceMesh
{
    DeviceMesh() : mesh(&GetMivraDefaultAllocator(), kCreateObjectDefault)
    {
        SetUseOffscreenMasterContext(true);
        valid = InitializeGfxDevice();
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                positions.emplace_back(float(x), 0.0f, float(y));
        std::vector<Vector2f> uv(positions.size(), Vector2f(0.5f, 0.5f));
        std::vector<UInt32> indices;
        for (int y = 0; y + 1 < kSide; ++y)
        {
            for (int x = 0; x + 1 < kSide; ++x)
            {
                const UInt32 v = static_cast<UInt32>(y * kSide + x);
                indices.insert(indices.end(), {v, v + kSide, v + 1, v + 1, v + kSide, v + kSide + 1});
            }
        }
        mesh.SetVertices(positions.data(), positions.size());
        mesh.SetUV(uv.data(), uv.size());
        mesh.SetIndicesUInt32(indices.data(), indices.size(), 0, false);
    }

    Mesh mesh;
    std::vector<Vector3f> positions;
    bool valid = false;
};

// Made once and kept for the process, with its device.
DeviceMesh& GetDeviceMesh()
{
    static DeviceMesh* deviceMesh = new DeviceMesh();
    return *deviceMesh;
}

const UInt32 kChannels = kMeshChannelVertex | kMeshChannelUV;

void GetVBOClean(benchmark::State& state)
{
    DeviceMesh& d = GetDeviceMesh();
    if (!d.valid)
        state.SkipWithError("no GL device");
    UInt32 missing;
    d.mesh.GetVBO(kChannels, missing);
    for (auto _ : state)
        benchmark::DoNotOptimize(d.mesh.GetVBO(kChannels, missing));
}

// The positions are set again before every hand-off, which uploads them.
void GetVBOAfterSetVertices(benchmark::State& state)
{
    DeviceMesh& d = GetDeviceMesh();
    if (!d.valid)
        state.SkipWithError("no GL device");
    UInt32 missing;
    for (auto _ : state)
    {
        state.PauseTiming();
        d.mesh.SetVertices(d.positions.data(), d.positions.size());
        state.ResumeTiming();
        benchmark::DoNotOptimize(d.mesh.GetVBO(kChannels, missing));
    }
}
} // namespace

BENCHMARK(GetVBOClean);
BENCHMARK(GetVBOAfterSetVertices)->Unit(benchmark::kMicrosecond);
