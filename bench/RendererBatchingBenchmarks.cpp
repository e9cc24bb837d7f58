// Mesh renderers drawn in batches against one by one, on the offscreen GL
// device in one run: 300 cubes of 24 vertices with position, normal and
// colour as one dynamic batch against 300 single draws; and the append of one
// cube into a batch against a plain copy of the bytes it writes.
#include "Runtime/Filters/DynamicBatch.h"
#include "Runtime/Filters/MeshRenderer.h"
#include "Runtime/Filters/RenderStateHelpers.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsContext.h"
#include "Runtime/Math/ScaleKind.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
// Two pairs of benchmarks are set side by side. The first pair draws the same entries, either in
// one RenderDynamicBatch call or by setting each matrix and calling Render; after its timed loop
// each repeats the work once, untimed, to report the draw count. The second pair works in plain
// memory, appending the cube's mesh or copying as many bytes. GetCubes builds the mesh, channels
// and entries on first use, and every benchmark but the plain copy takes them from there.
const int kCubes = 300;

// Corners are not shared between faces, since each face needs its own normal: 6 faces of 4
// vertices give 24, and 6 indices a face give 36. The size constants further down depend on these
// counts.
Mesh* MakeCube()
{
    Mesh* mesh = NewObject<Mesh>();
    std::vector<Vector3f> positions, normals;
    std::vector<ColorRGBA32> colors;
    std::vector<UInt16> indices;
    const Vector3f axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int face = 0; face < 6; ++face)
    {
        // Each pair of faces shares an axis and differs in sign. Face 3 has axis 1 and an odd
        // number, so n is (0,-1,0), u is the z axis and v the x axis.
        const Vector3f n = axes[face / 2] * (face % 2 == 0 ? 1.0f : -1.0f);
        const Vector3f u = axes[(face / 2 + 1) % 3];
        const Vector3f v = axes[(face / 2 + 2) % 3];
        // Taken before the face's vertices are added, so its indices start at its own first
        // corner: 8 for face 2.
        const auto base = static_cast<UInt16>(positions.size());
        for (const float* c :
             {(const float[]){-1, -1}, (const float[]){1, -1}, (const float[]){1, 1}, (const float[]){-1, 1}})
        {
            // Halving gives a cube of side 1 about the origin. The first corner of face 0 is (0.5,
            // -0.5, -0.5).
            positions.push_back((n + u * c[0] + v * c[1]) * 0.5f);
            normals.push_back(n);
            colors.emplace_back(200, 100, 50, 255);
        }
        for (int i : {0, 1, 2, 0, 2, 3})
            indices.push_back(static_cast<UInt16>(base + i));
    }
    mesh->SetVertices(positions.data(), positions.size());
    mesh->SetNormals(normals.data(), normals.size());
    mesh->SetColorsRGBA32(colors.data(), colors.size());
    mesh->SetIndicesUInt16(indices.data(), indices.size(), 0, false);
    return mesh;
}

struct Cubes
{
    Cubes()
    {
        // The context choice comes before the device is made, and the object model starts before
        // the first NewObject.
        SetUseOffscreenMasterContext(true);
        valid = InitializeGfxDevice();
        StartObjectModel<Mesh, MeshRenderer>();
        mesh = MakeCube();
        channels.Bind(0, 1);
        channels.Bind(1, 3);
        channels.Bind(2, 2);
        for (int i = 0; i < kCubes; ++i)
        {
            auto* renderer = NewObject<MeshRenderer>();
            renderer->SetSharedMesh(mesh);
            BatchInstance entry{};
            // A grid of 20 columns and 15 rows; cube 45 stands at (5, 2, 0).
            entry.matrix.SetTranslate(Vector3f(float(i % 20), float(i / 20), 0));
            entry.renderer = renderer;
            // True because the matrix only translates. An entry with a scale in its matrix would
            // need a different kind.
            entry.transformType = kUnitScale;
            entries.push_back(entry);
        }
    }

    Mesh* mesh = nullptr;
    ChannelAssigns channels;
    std::vector<BatchInstance> entries;
    bool valid = false;
};

// Made once and kept for the process, with its device.
Cubes& GetCubes()
{
    // Only the pointer is static, so no destructor runs for the cubes at exit.
    static Cubes* cubes = new Cubes();
    return *cubes;
}

// The caller must have enabled the statistics, reset the frame and drawn once. Switching them off
// again keeps counting out of the next benchmark's timed loop.
void CountDraws(benchmark::State& state)
{
    GfxDeviceStats& stats = GetGfxDevice().GetFrameStats();
    state.counters["draws"] = stats.GetDrawCalls();
    stats.SetStatsEnabled(false);
}

void RenderDynamicBatchOf300Cubes(benchmark::State& state)
{
    Cubes& cubes = GetCubes();
    if (!cubes.valid)
        state.SkipWithError("no GL device");
    for (auto _ : state)
        MeshRenderer::RenderDynamicBatch(cubes.entries.data(), kCubes, cubes.channels);
    GetGfxDevice().GetFrameStats().SetStatsEnabled(true);
    GetGfxDevice().GetFrameStats().ResetFrame();
    MeshRenderer::RenderDynamicBatch(cubes.entries.data(), kCubes, cubes.channels);
    CountDraws(state);
}
BENCHMARK(RenderDynamicBatchOf300Cubes);

void Render300CubesOneByOne(benchmark::State& state)
{
    Cubes& cubes = GetCubes();
    if (!cubes.valid)
        state.SkipWithError("no GL device");
    // One lambda serves the timed loop and the counted run, so the count describes the work that
    // was timed.
    auto drawAll = [&]
    {
        for (BatchInstance& entry : cubes.entries)
        {
            // Render is given no matrix, so each entry's own must be on the device before its
            // draw.
            SetObjectMatrixOnDevice(entry.matrix, entry.transformType);
            entry.renderer->Render(0, cubes.channels);
        }
    };
    for (auto _ : state)
        drawAll();
    GetGfxDevice().GetFrameStats().SetStatsEnabled(true);
    GetGfxDevice().GetFrameStats().ResetFrame();
    drawAll();
    CountDraws(state);
}
BENCHMARK(Render300CubesOneByOne);

const std::uint32_t kChannelMask = kMeshChannelVertex | kMeshChannelNormal | kMeshChannelColor;
// 24 vertices of 28 bytes: 12 for the position, 12 for the normal and 4 for the colour, 672 in
// all. The buffers are sized from this, so it must follow the channel mask and MakeCube.
const int kCubeVertexBytes = 24 * 28;
const int kCubeIndexCount = 36;

void AppendMeshOfACube(benchmark::State& state)
{
    Cubes& cubes = GetCubes();
    std::vector<std::uint8_t> vertices(kCubeVertexBytes);
    std::vector<std::uint16_t> indices(kCubeIndexCount);
    Matrix4x4f matrix;
    matrix.SetTranslate(Vector3f(1, 2, 3));
    for (auto _ : state)
    {
        // Made anew on each pass with both pointers at the start of the buffers, so every append
        // begins at the same place.
        DynamicBatch::Output output{vertices.data(), indices.data()};
        DynamicBatch::AppendMesh(*cubes.mesh, 0, matrix, kChannelMask, output);
        benchmark::DoNotOptimize(output);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(AppendMeshOfACube);

void CopyBytesOfACube(benchmark::State& state)
{
    // 672 bytes of vertices and 36 two-byte indices make 744 bytes.
    std::vector<std::uint8_t> source(kCubeVertexBytes + kCubeIndexCount * 2, 1);
    std::vector<std::uint8_t> target(source.size());
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(source.data());
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(CopyBytesOfACube);
} // namespace
