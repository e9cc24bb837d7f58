// Terrain surface figures, each beside a baseline of the same run:
// - the base map of 1024 x 1024 texels mixed from 8 layers, against the same
//   sum done in floats with nearest lookups (ratio at most 0.5);
// - one still frame of the patch renderer's three steps on a 1025 x 1025
//   terrain, against one bare pass over its 5,461 patch records (ratio at
//   most 5), with the meshes and materials a frame makes (none).
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/ScriptMapper.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Runtime/Utilities/PlayerLog.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace
{
// Two pieces of terrain work are timed here, each next to a simpler loop that gives its time a
// scale. The base map pair shares the one terrain that LayeredTerrain builds on first use, and the
// patch pair shares the one scene behind GetPatchScene. Both fixtures go through Start, which sets
// up the object model once, so the benchmarks can run in any order or alone. Fixtures are fetched
// before the timed loops, which keeps their building out of the figures. They live until the
// process ends.
constexpr int kBaseMapSide = 1024;
constexpr int kLayers = 8;
constexpr int kLayerSide = 256;

void Start()
{
    // LayeredTerrain and the PatchScene constructor both call this, and only the first call does
    // the work.
    static bool started = false;
    if (started)
        return;
    started = true;
    RedirectStandardOutput(nullptr);
    StartObjectModel<GameObject, Transform, TerrainData, Texture2D, Shader, Material, ScriptMapper, Mesh,
                     Mivra::Scene>();
    // This has to come before PatchScene puts its script mapper and scene into manager slots.
    FillManagerClassIDs(GetManagerTable());
}

// Level 0 of an RGBA32 texture with mip maps, noise of a seed.
Texture2D* NoiseTexture(unsigned seed)
{
    Texture2D* texture = CreateTextureObject<Texture2D>(0);
    texture->Resize(kLayerSide, kLayerSide, kTexFormatRGBA32, true);
    UInt8* data = texture->GetRawImageData();
    // Fills level 0 alone, 256 * 256 * 4 = 262,144 bytes.
    for (int i = 0; i < kLayerSide * kLayerSide * 4; ++i)
    {
        // A linear congruential step that relies on unsigned wrap-around. The top byte is taken
        // because the low bits of such a sequence repeat after short periods. Seed 1 becomes
        // 1,015,568,748, whose top byte is 60.
        seed = seed * 1664525u + 1013904223u;
        data[i] = UInt8(seed >> 24);
    }
    // The smaller levels are derived from level 0, so this must follow the fill. The float
    // baseline reads those levels back.
    texture->RebuildMipMaps();
    return texture;
}

// A 513-sample terrain of 8 layers whose weights change from texel to texel.
TerrainData& LayeredTerrain()
{
    // Built by whichever base map benchmark runs first and then shared, so both mix the same
    // layers and weights.
    static TerrainData* terrain = nullptr;
    if (terrain != nullptr)
        return *terrain;
    Start();
    terrain = NewObject<TerrainData>();
    terrain->GetHeightmap().SetResolution(513);
    terrain->GetHeightmap().SetSize(Vector3f(512, 50, 512));
    SplatDatabase& splats = terrain->GetSplatDatabase();
    splats.SetAlphamapResolution(512);
    splats.SetBaseMapResolution(kBaseMapSide);
    std::vector<SplatPrototype> layers(kLayers);
    for (int i = 0; i < kLayers; ++i)
    {
        // Seeds 1 to 8 give each layer its own noise, the same in every run.
        layers[i].texture = NoiseTexture(unsigned(i + 1));
        // Tile widths run from 15 to 22 units, so the layers repeat between about 34 and 23 times
        // across the 512 units and do not all need the same mip level.
        layers[i].tileSize = Vector2f(15.0f + float(i), 15.0f);
    }
    splats.SetSplatPrototypes(layers);
    const int A = splats.GetAlphamapResolution();
    std::vector<float> weights(std::size_t(A) * A * kLayers);
    // The layer index runs fastest: the 8 weights of a texel lie side by side. Each weight is at
    // most 31/256, so the 8 together stay below 1. For p = 1 and l = 2 the value is (7 + 26) % 32
    // = 1, which gives 1/256.
    for (std::size_t p = 0; p < std::size_t(A) * A; ++p)
        for (int l = 0; l < kLayers; ++l)
            weights[p * kLayers + l] = float((p * 7 + std::size_t(l) * 13) % 32) / (32.0f * kLayers);
    splats.SetAlphamaps(0, 0, A, A, weights.data());
    return *terrain;
}

void BM_RecalculateBasemap(benchmark::State& state)
{
    SplatDatabase& splats = LayeredTerrain().GetSplatDatabase();
    for (auto _ : state)
        splats.RecalculateBasemap(false);
    benchmark::DoNotOptimize(splats.GetBasemap()->GetRawImageData()[5]);
}
BENCHMARK(BM_RecalculateBasemap)->Unit(benchmark::kMillisecond);

// The same weighted sum in floats: each layer's chosen mip level as float
// colours, float weights, float texture coordinates wrapped by floor.
struct FloatLayer
{
    // Three floats per texel with alpha left out, hence the factor 3 in the lookup.
    std::vector<float> rgb;
    int width = 0;
    int height = 0;
    // Texture repeats covered by a step of one base map texel in x and in y.
    float du = 0, dv = 0;
};

// Mip levels and weights are turned into floats before the loop, so only the mixing itself is
// timed.
void BM_FloatBasemapBaseline(benchmark::State& state)
{
    TerrainData& terrain = LayeredTerrain();
    SplatDatabase& splats = terrain.GetSplatDatabase();
    const int R = kBaseMapSide;
    const int A = splats.GetAlphamapResolution();
    const Vector3f size = terrain.GetHeightmap().GetSize();
    std::vector<FloatLayer> layers(kLayers);
    for (int i = 0; i < kLayers; ++i)
    {
        const SplatPrototype& splat = splats.GetSplatPrototypes()[i];
        Texture2D* texture = splat.texture;
        const float repeats = size.x / splat.tileSize.x;
        // The log2 of the layer texels that fall on one base map texel, rounded down. A tile width
        // of 15 gives 256 * 34.13 / 1024 = 8.53 and level 3, a side of 32 texels; a width of 22
        // gives 5.82 and level 2, a side of 64. The upper limit of 8 is the level where a
        // 256-texel side has shrunk to 1.
        const int level = std::clamp(int(std::log2(float(kLayerSide) * repeats / float(R))), 0, 8);
        FloatLayer& layer = layers[i];
        layer.width = layer.height = kLayerSide >> level;
        std::vector<UInt8> bytes(std::size_t(layer.width) * layer.height * 4);
        texture->GetMipLevelRGBA32(level, bytes.data());
        for (std::size_t t = 0; t < bytes.size(); t += 4)
            for (int c = 0; c < 3; ++c)
                layer.rgb.push_back(float(bytes[t + c]) / 255.0f);
        layer.du = repeats / float(R);
        // The y step has its own tile size, while the mip level above was chosen from x alone.
        layer.dv = (size.z / splat.tileSize.y) / float(R);
    }
    std::vector<UInt8> weightBytes;
    splats.GetAlphamapBytes(weightBytes);
    std::vector<float> weights(weightBytes.begin(), weightBytes.end());
    for (float& w : weights)
        w /= 255.0f;
    std::vector<UInt8> out(std::size_t(R) * R * 4);
    for (auto _ : state)
    {
        UInt8* texel = out.data();
        for (int y = 0; y < R; ++y)
        {
            // Integer division picks the nearest weight row at or below. With 512 weight rows
            // under 1024 map rows, rows 4 and 5 both read weight row 2.
            const float* weightRow = weights.data() + std::size_t(y * A / R) * A * kLayers;
            for (int x = 0; x < R; ++x, texel += 4)
            {
                const float* w = weightRow + std::size_t(x * A / R) * kLayers;
                float r = 0, g = 0, b = 0;
                for (int i = 0; i < kLayers; ++i)
                {
                    const FloatLayer& layer = layers[i];
                    // The half samples at the texel's centre. For the layer of tile width 15, x =
                    // 100 gives 100.5 / 30 = 3.35 repeats; the wrap leaves 0.35, which is texel 11
                    // of 32.
                    float u = (float(x) + 0.5f) * layer.du;
                    float v = (float(y) + 0.5f) * layer.dv;
                    // Leaves a fraction from 0 up to but not including 1, which keeps the texel
                    // index inside the layer.
                    u -= std::floor(u);
                    v -= std::floor(v);
                    const float* c = &layer.rgb[(std::size_t(v * float(layer.height)) * layer.width +
                                                 std::size_t(u * float(layer.width))) *
                                                3];
                    r += c[0] * w[i];
                    g += c[1] * w[i];
                    b += c[2] * w[i];
                }
                // The sum is capped at 1 first because converting a float above 255 to a byte is
                // undefined. The conversion itself rounds down.
                texel[0] = UInt8(std::min(r, 1.0f) * 255.0f);
                texel[1] = UInt8(std::min(g, 1.0f) * 255.0f);
                texel[2] = UInt8(std::min(b, 1.0f) * 255.0f);
                texel[3] = 0;
            }
        }
        // These two calls make the compiler treat the buffer as read, so the writes of each
        // iteration have to happen.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FloatBasemapBaseline)->Unit(benchmark::kMillisecond);

// Copies the whole file through its stream buffer. A file that does not open gives an empty
// string.
std::string ReadShaderText(const char* file)
{
    std::ifstream in(std::string(MIVRA_BUILTIN_SHADERS_FOLDER) + "/" + file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A 1025-sample terrain of hills and five layers, its renderer, the
// shaders found by name and the scene that takes the frame's renderers.
struct PatchScene
{
    PatchScene()
    {
        Start();
        ScriptMapper* mapper = NewObject<ScriptMapper>();
        // The mapper and the scene take their slots before any shader is added and before the
        // renderer exists.
        SetManagerInSlot(kScriptMapperSlot, mapper);
        scene = NewObject<Mivra::Scene>();
        SetManagerInSlot(kSceneSlot, scene);
        for (const char* file : {"Normal-Diffuse.shader", "TerrainShaders/Splats/FirstPass.shader",
                                 "TerrainShaders/Splats/AddPass.shader"})
        {
            Shader* shader = NewObject<Shader>();
            shader->SetScriptText(ReadShaderText(file));
            mapper->AddShader(*shader);
        }
        terrain = NewObject<TerrainData>();
        Heightmap& heightmap = terrain->GetHeightmap();
        heightmap.SetResolution(1025);
        heightmap.SetSize(Vector3f(1024, 200, 1024));
        std::vector<float> heights(1025 * 1025);
        // Samples are stored row by row with x running fastest. The waves keep them between 0.18
        // and 0.62, inside the range 0 to 1. The largest x * z is 1,048,576, which fits an int.
        for (int z = 0; z < 1025; ++z)
            for (int x = 0; x < 1025; ++x)
                heights[x + std::size_t(z) * 1025] =
                    0.4f + 0.2f * std::sin(float(x) * 0.013f) * std::cos(float(z) * 0.021f) +
                    0.02f * std::sin(float(x * z) * 0.001f);
        heightmap.SetHeights(0, 0, 1025, 1025, heights.data(), false);
        terrain->GetSplatDatabase().SetBaseMapResolution(64);
        std::vector<SplatPrototype> layers(5);
        terrain->GetSplatDatabase().SetSplatPrototypes(layers);
        // Made last, when the heights and layers it is to draw are in place. The terrain is passed
        // by instance ID, not by pointer.
        renderer = std::make_unique<TerrainRenderer>(terrain->GetInstanceID(), Vector3f::zero, -1);
    }

    // Runs the three steps in their order and then empties the scene's intermediate renderers, so
    // that those of one frame do not pile up into the next.
    void Frame()
    {
        renderer->RenderStep1(view, 0, 5.0f, 300.0f);
        renderer->RenderStep2();
        renderer->RenderStep3(nullptr, 0, true);
        scene->ClearIntermediateRenderers();
    }

    // Constant, so that every frame sees the same view; the count of objects made per frame
    // depends on that.
    const TerrainRenderer::View view{{512, 140, 300}, 60.0f, 0.3f, 768.0f};
    Mivra::Scene* scene = nullptr;
    TerrainData* terrain = nullptr;
    std::unique_ptr<TerrainRenderer> renderer;
};

PatchScene& GetPatchScene()
{
    static PatchScene scene;
    return scene;
}

void BM_TerrainRenderSteps1025(benchmark::State& state)
{
    PatchScene& scene = GetPatchScene();
    // The first frame makes the meshes and materials; a still camera then
    // makes none.
    scene.Frame();
    // Taken after the warm-up frame, so the difference after the loop covers the timed frames
    // alone.
    const unsigned objectChanges = Object::GetTableChangeCount();
    for (auto _ : state)
        scene.Frame();
    state.counters["objects made or destroyed per frame"] =
        double(Object::GetTableChangeCount() - objectChanges) / double(state.iterations());
    // Counts the states left by the last frame, outside the timing.
    std::size_t drawn = 0;
    for (const TerrainPatch& patch : scene.renderer->GetPatches())
        drawn += patch.state == TerrainPatch::kDrawn;
    state.counters["drawn patches"] = double(drawn);
    state.counters["patches"] = double(scene.renderer->GetPatches().size());
}
BENCHMARK(BM_TerrainRenderSteps1025)->Unit(benchmark::kMicrosecond);

// One pass over the patch records: the squared distance of each one's
// bounds from the camera against its projected error.
void BM_BarePatchPassBaseline(benchmark::State& state)
{
    PatchScene& scene = GetPatchScene();
    // A copy, because the loop overwrites each record's state and the renderer's own patches must
    // keep theirs.
    std::vector<TerrainPatch> patches = scene.renderer->GetPatches();
    const Vector3f camera = scene.view.position;
    for (auto _ : state)
    {
        for (TerrainPatch& patch : patches)
        {
            const Vector3f offset = camera - patch.bounds.m_Center;
            // Distance from the camera to the box along one axis, or zero when the camera lies
            // within the box's span. An offset of 100 with an extent of 32 leaves 68; an offset of
            // 20 leaves 0.
            const float dx = std::max(std::abs(offset.x) - patch.bounds.m_Extent.x, 0.0f);
            const float dy = std::max(std::abs(offset.y) - patch.bounds.m_Extent.y, 0.0f);
            const float dz = std::max(std::abs(offset.z) - patch.bounds.m_Extent.z, 0.0f);
            // Both sides of the comparison are squared, which saves a square root. An error of 0.5
            // gives t = 300, so the patch counts as drawn once its box is more than 300 units
            // away.
            const float t = 600.0f * patch.error;
            patch.state = dx * dx + dy * dy + dz * dz > t * t ? TerrainPatch::kDrawn : TerrainPatch::kSplit;
        }
        benchmark::DoNotOptimize(patches.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BarePatchPassBaseline)->Unit(benchmark::kMicrosecond);
} // namespace
