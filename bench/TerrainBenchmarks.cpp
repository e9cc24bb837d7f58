// Terrain figures, each beside a baseline of the same run:
// - 100 brush writes of 16 x 16 on a 513 x 513 map with their patch errors
//   updated at once, against the same writes with delayed errors and one
//   ComputeDelayedLod (the delayed path should be at least 4 times faster);
// - loading a 1025 x 1025 terrain (read, repair, physics height field)
//   against a plain read of its bytes from the same file (ratio at most 3),
//   with the bytes its heights and patch arrays hold;
// - the capsules of 20,000 trees made by the terrain collider and brought
//   into Bullet's world, against 20,000 static Bullet capsules added to a
//   world directly (ratio at most 1.3);
// - SetHeights then GetHeights of a whole 513 x 513 map (with its patch
//   errors updated at once, and delayed), against the raw loop that turns
//   the same floats into samples and back.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/CapsuleCollider.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsKit.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Serialize/MemoryBufferTransfer.h"
#include "Runtime/Terrain/TerrainCollider.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Utilities/PlayerLog.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"
#include "bench/SmokeRun.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace
{
// Times terrain operations next to simpler versions of the same work, so that ratios can be read
// from one run. Each case that needs engine objects calls Start, builds its terrain through
// MakeTerrain and destroys it after the loop; the baselines use only Bullet, a file or plain
// arrays. The two loading cases share one file, written on first use by TerrainFile, and the two
// tree cases share TreePosition. The sizes chosen by FullOrSmoke depend on the environment, so
// they are set at program start and cannot be constexpr.
const int kBrushes = FullOrSmoke(100, 5);
constexpr int kBrushSide = 16;
const int kTrees = FullOrSmoke(20000, 200);
// The resolution of the loaded terrain.
const int kLoadedMap = FullOrSmoke(1025, 129);

void Start()
{
    // The console stays on the terminal, where the figures go.
    RedirectStandardOutput(nullptr);
    StartObjectModel<GameObject, Transform, PhysicsManager, PhysicMaterial, Rigidbody, Collider,
                     CapsuleCollider, TerrainCollider, TerrainData>();
}

// A map of 513 samples a side has 512 gaps, so a size of resolution - 1 puts neighbouring samples
// one unit apart. The caller destroys the terrain.
TerrainData* MakeTerrain(int resolution)
{
    TerrainData* terrain = NewObject<TerrainData>();
    terrain->GetHeightmap().SetResolution(resolution);
    terrain->GetHeightmap().SetSize(Vector3f(float(resolution - 1), 100.0f, float(resolution - 1)));
    return terrain;
}

// Both variants make the same writes. With `delayed` set, the single ComputeDelayedLod after the
// strokes is inside the timed loop, so the comparison covers the whole work of bringing the patch
// errors up to date.
void BrushWrites(benchmark::State& state, bool delayed)
{
    Start();
    TerrainData* terrain = MakeTerrain(513);
    Heightmap& heightmap = terrain->GetHeightmap();
    std::vector<float> brush(kBrushSide * kBrushSide);
    std::vector<int> recomputed;
    float value = 0.0f;
    for (auto _ : state)
    {
        for (int i = 0; i < kBrushes; ++i)
        {
            // Climbs in steps of 0.01 and drops back to 0 from about 0.9, so each brush writes a
            // height different from the one before and stays within 0 to 1.
            value = value < 0.9f ? value + 0.01f : 0.0f;
            std::fill(brush.begin(), brush.end(), value);
            // A stroke across the map.
            const int x = 20 + (i * 37) % 460;
            // x stays within 20 to 479 and z within 40 to 479, so a brush of 16 always fits the
            // map of 513. Stroke 13 lands at x = 20 + 481 % 460 = 41 and z = 40 + 143 = 183.
            const int z = 40 + (i * 11) % 440;
            heightmap.SetHeights(x, z, kBrushSide, kBrushSide, brush.data(), delayed);
        }
        if (delayed)
            heightmap.ComputeDelayedLod(recomputed);
        benchmark::DoNotOptimize(heightmap.GetPrecomputedError(0, 0, heightmap.GetLevels()));
    }
    DestroyObjectLocked(terrain);
}
void BM_BrushWritesUpdatingErrors(benchmark::State& state)
{
    BrushWrites(state, false);
}
void BM_BrushWritesDelayedThenComputed(benchmark::State& state)
{
    BrushWrites(state, true);
}
BENCHMARK(BM_BrushWritesUpdatingErrors)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrushWritesDelayedThenComputed)->Unit(benchmark::kMillisecond);

const std::string& TerrainFile()
{
    // The initializer runs once, on the first call, and writes the file; later calls only return
    // the path. Callers ask for it before their timed loop, so the writing is not measured.
    static const std::string path = []
    {
        Start();
        TerrainData* terrain = MakeTerrain(kLoadedMap);
        Heightmap& heightmap = terrain->GetHeightmap();
        std::vector<float> heights(std::size_t(kLoadedMap) * kLoadedMap);
        // The values stay below 1, and the period does not divide the row length, so rows differ:
        // in the full map, row 4 starts at sample 4100, which is 4100 % 4099 = 1.
        for (std::size_t i = 0; i < heights.size(); ++i)
            heights[i] = float(i % 4099) / 4099.0f;
        // Passing false updates the patch errors here, so that they are current when the terrain
        // is written out.
        heightmap.SetHeights(0, 0, kLoadedMap, kLoadedMap, heights.data(), false);
        std::vector<UInt8> bytes;
        WriteToMemoryBuffer(bytes, 0,
                            [&](StreamWriteTransfer& transfer) { terrain->DoStreamWriteTransfer(transfer); });
        DestroyObjectLocked(terrain);
        const std::string file =
            (std::filesystem::temp_directory_path() / "mivra-terrain-bench.data").string();
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before anyone reads the file.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return file;
    }();
    return path;
}

std::vector<UInt8> ReadFile(const std::string& path)
{
    // Opening at the end makes tellg return the file's size; the position has to go back to 0
    // before the read.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<UInt8> bytes(std::size_t(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    return bytes;
}

void BM_ReadTerrainFileBytes(benchmark::State& state)
{
    const std::string& path = TerrainFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadFile(path).data());
}
BENCHMARK(BM_ReadTerrainFileBytes)->Unit(benchmark::kMillisecond);

// The file is read again in every iteration, by the same ReadFile as in the baseline, so the ratio
// of the two shows what deserializing and OnAfterLoad add.
void BM_LoadTerrain1025(benchmark::State& state)
{
    const std::string& path = TerrainFile();
    double heldBytes = 0.0;
    double boundBytes = 0.0;
    for (auto _ : state)
    {
        TerrainData* terrain = NewObject<TerrainData>();
        const std::vector<UInt8> bytes = ReadFile(path);
        ReadFromMemoryBuffer<StreamReadTransfer>(
            bytes, 0, [&](StreamReadTransfer& transfer) { terrain->DoStreamReadTransfer(transfer); });
        terrain->OnAfterLoad(1);
        const Heightmap& heightmap = terrain->GetHeightmap();
        const double patches = heightmap.GetPatchCount();
        // Two bytes for each sample, by capacity and not by size, so that spare room in the vector
        // counts as held, and 12 bytes for each patch.
        heldBytes = double(heightmap.GetSamples().capacity()) * 2.0 + patches * 12.0;
        // The bound starts from the samples the map needs and allows a tenth more. For 1025 x 1025
        // the samples alone are 2101250 bytes.
        boundBytes = 1.1 * (double(heightmap.GetWidth()) * heightmap.GetHeight() * 2.0 + 12.0 * patches);
        state.PauseTiming();
        DestroyObjectLocked(terrain);
        state.ResumeTiming();
    }
    state.counters["heightBytes"] = heldBytes;
    state.counters["boundBytes"] = boundBytes;
}
BENCHMARK(BM_LoadTerrain1025)->Unit(benchmark::kMillisecond);

// Tree i of a 200 x 100 grid.
Vector3f TreePosition(int i)
{
    // Positions are fractions of the terrain's extent: tree 450 is in column 50 of row 2, at x =
    // 0.25 and z = 0.02.
    return Vector3f(float(i % 200) / 200.0f, 0.0f, float(i / 200) / 100.0f);
}

void BM_TerrainTreeColliders(benchmark::State& state)
{
    Start();
    PhysicsManager* manager = NewObject<PhysicsManager>();
    manager->ResetToDefaults();
    // The manager goes into its slot before the terrain's collider is created and used, and leaves
    // it again before it is destroyed.
    SetManagerInSlot(kPhysicsManagerSlot, manager);
    manager->OnAfterLoad(0);
    GameObject* prefab = CreateGameObjectWithComponents("Tree", {"Transform", "CapsuleCollider"});
    TerrainData* terrain = MakeTerrain(33);
    // The single prototype is the capsule prefab, which therefore has to outlive the terrain's use
    // of it; it is destroyed after the terrain.
    terrain->GetTreeDatabase().GetTreePrototypes() = {{prefab, 1.0f}};
    std::vector<TreeInstance>& trees = terrain->GetTreeDatabase().GetInstances();
    trees.resize(kTrees);
    for (int i = 0; i < kTrees; ++i)
        trees[i].position = TreePosition(i);
    GameObject* gameObject = CreateGameObjectWithComponents("Terrain", {"Transform", "TerrainCollider"});
    TerrainCollider& collider = *gameObject->QueryComponent<TerrainCollider>();
    SetWorldPlaying(true);
    for (auto _ : state)
    {
        collider.SetTerrainData(terrain);
        // The capsules are only queued until the next step brings them into
        // Bullet, as the baseline adds them.
        benchmark::DoNotOptimize(&GetPhysicsScene()->GetDynamicsWorld());
        benchmark::DoNotOptimize(collider.GetTreeShapes().size());
        state.PauseTiming();
        // Taking the terrain away again, untimed, makes the next iteration build all its capsules
        // anew.
        collider.SetTerrainData(nullptr);
        state.ResumeTiming();
    }
    SetWorldPlaying(false);
    DestroyObjectLocked(gameObject);
    DestroyObjectLocked(terrain);
    DestroyObjectLocked(prefab);
    SetManagerInSlot(kPhysicsManagerSlot, nullptr);
    DestroyObjectLocked(manager);
}
BENCHMARK(BM_TerrainTreeColliders)->Unit(benchmark::kMillisecond);

// Bullet keeps plain pointers throughout: the world to the four parts above it, the objects to
// their shapes. Declaring each before its user makes the destruction run in the opposite order,
// users first.
void BM_DirectStaticCapsules(benchmark::State& state)
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    std::vector<std::unique_ptr<btCapsuleShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    for (auto _ : state)
    {
        for (int i = 0; i < kTrees; ++i)
        {
            // A terrain made with 33 samples is 32 units wide, so this scale puts the capsules at
            // the same x and z as the collider's trees.
            const Vector3f p = TreePosition(i) * 32.0f;
            shapes.push_back(std::make_unique<btCapsuleShape>(0.5f, 1.0f));
            // A plain btCollisionObject is static by default, without the mass and motion of a
            // rigid body.
            objects.push_back(std::make_unique<btCollisionObject>());
            objects.back()->setCollisionShape(shapes.back().get());
            // Bullet's capsule height leaves out the caps: 1 plus two radii of 0.5 is 2 in all, so
            // a centre at y = 1 stands the capsule on the ground.
            objects.back()->setWorldTransform(
                btTransform(btQuaternion::getIdentity(), btVector3(p.x, 1.0f, p.z)));
            world.addCollisionObject(objects.back().get());
        }
        benchmark::DoNotOptimize(objects.size());
        state.PauseTiming();
        // The objects leave the world before they are freed, as it still points to them, and they
        // go before the shapes they point to.
        for (auto& object : objects)
            world.removeCollisionObject(object.get());
        objects.clear();
        shapes.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DirectStaticCapsules)->Unit(benchmark::kMillisecond);

const int kWholeMap = FullOrSmoke(513, 129);

std::vector<float> WholeMapHeights()
{
    std::vector<float> heights(std::size_t(kWholeMap) * kWholeMap);
    for (std::size_t i = 0; i < heights.size(); ++i)
        heights[i] = float(i % 1021) / 1021.0f;
    return heights;
}

void BM_SetAndGetHeights513(benchmark::State& state)
{
    Start();
    TerrainData* terrain = MakeTerrain(kWholeMap);
    Heightmap& heightmap = terrain->GetHeightmap();
    const std::vector<float> heights = WholeMapHeights();
    std::vector<float> read(heights.size());
    // With 1 the patch errors are left pending and no ComputeDelayedLod follows, so that variant
    // times the conversion and copying without the error update.
    const bool delayLod = state.range(0) != 0;
    for (auto _ : state)
    {
        heightmap.SetHeights(0, 0, kWholeMap, kWholeMap, heights.data(), delayLod);
        heightmap.GetHeights(0, 0, kWholeMap, kWholeMap, read.data());
        benchmark::DoNotOptimize(read.data());
    }
    DestroyObjectLocked(terrain);
}
BENCHMARK(BM_SetAndGetHeights513)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RawHeightConversion513(benchmark::State& state)
{
    const std::vector<float> heights = WholeMapHeights();
    std::vector<SInt16> samples(heights.size());
    std::vector<float> read(heights.size());
    for (auto _ : state)
    {
        // Scales to 0 to 32766, rounds to the nearest and clamps: 0.25 gives 8191.5, plus 0.5 is
        // 8192, and reading back gives 8192 / 32766, about 0.250015. A height of 1 gives exactly
        // 32766.
        for (std::size_t i = 0; i < heights.size(); ++i)
            samples[i] = SInt16(std::min(std::max(std::floor(heights[i] * 32766.0f + 0.5f), 0.0f), 32766.0f));
        // Makes the samples count as used between the loops, so that the compiler cannot merge the
        // two conversions and skip storing them.
        benchmark::DoNotOptimize(samples.data());
        for (std::size_t i = 0; i < samples.size(); ++i)
            read[i] = float(samples[i]) / 32766.0f;
        benchmark::DoNotOptimize(read.data());
    }
}
BENCHMARK(BM_RawHeightConversion513)->Unit(benchmark::kMillisecond);
} // namespace
