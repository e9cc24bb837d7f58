// Tree rendering figures, each beside a baseline of the same run:
// - the drawing walk of the partition over 100,000 trees for a camera,
//   against a frustum and distance test of every tree (ratio at most 0.2);
// - the billboard mesh of 16,000 trees, against handing the mesh the same
//   number of precomputed positions, two texture coordinate sets and
//   colours (ratio at most 2);
// - ordering a 1,000-tree leaf's quads for a new direction, against
//   std::sort of 1,000 floats (ratio at most 3).
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/MeshFilter.h"
#include "Runtime/Filters/MeshRenderer.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TreeBillboards.h"
#include "Runtime/Terrain/TreeRenderer.h"
#include "Runtime/Utilities/PlayerLog.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{
// Culling, billboard building and billboard sorting of trees are each timed next to a plain loop
// over data of the same size. A Forest holds the mesh, material, prefab and terrain for one
// benchmark and destroys them at its end, so nothing is shared between benchmarks except the
// constants. Both culls use the same seeded trees, distances and camera planes and report their
// counts, which lets the results be compared as well as the times. Set-up comes before the timed
// loops.
constexpr int kCulledTrees = 100000;
constexpr int kBillboardTrees = 16000;
constexpr int kLeafTrees = 1000;
const Vector3f kTerrainSize(2000.0f, 100.0f, 2000.0f);
const Vector3f kCamera(1000.0f, 20.0f, 1000.0f);
const TreeDistances kDistances{50.0f, 500.0f, 20.0f};

void Start()
{
    RedirectStandardOutput(nullptr);
    StartObjectModel<GameObject, Transform, TerrainData, Mesh, MeshFilter, Renderer, MeshRenderer, Material,
                     Shader>();
}

std::vector<TreeInstance> RandomTrees(int count)
{
    // A fixed seed, so each Forest of the same size holds the same trees.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<TreeInstance> trees(static_cast<std::size_t>(count));
    // Positions are fractions of the terrain from 0 to 1, not world units: 0.25 in x stands for
    // 500 of the 2000 units.
    for (TreeInstance& tree : trees)
        tree.position = Vector3f(unit(random), 0.0f, unit(random));
    return trees;
}

// A terrain asset whose one kind is a 2 x 8 x 2 box with a material.
struct Forest
{
    // Objects are made in the order they refer to each other: mesh and material, then the prefab
    // that uses them, then the terrain whose tree kind is the prefab.
    explicit Forest(int trees)
    {
        Start();
        mesh = NewObject<Mesh>();
        mesh->ResetToDefaults();
        const Vector3f corners[3] = {Vector3f(-1, 0, -1), Vector3f(1, 8, 1), Vector3f(0, 4, 0)};
        mesh->SetVertices(corners, 3);
        const UInt16 triangle[3] = {0, 1, 2};
        mesh->SetIndices(triangle, 3, 0, Mesh::kIndicesAre16Bit);
        // Centre and half sizes of the box, set by hand: x and z from -1 to 1 and y from 0 to 8,
        // the span of the triangle's corners.
        mesh->SetBounds(AABB(Vector3f(0, 4, 0), Vector3f(1, 4, 1)));
        material = Material::CreateMaterialObject(4);
        prefab = CreateGameObjectWithComponents("Pine", {"Transform", "MeshFilter", "MeshRenderer"});
        prefab->QueryComponent<MeshFilter>()->SetSharedMesh(mesh);
        prefab->QueryComponent<MeshRenderer>()->SetMaterialCount(1);
        prefab->QueryComponent<MeshRenderer>()->SetMaterial(material, 0);
        terrain = NewObject<TerrainData>();
        terrain->GetHeightmap().SetResolution(33);
        terrain->GetHeightmap().SetSize(kTerrainSize);
        terrain->GetTreeDatabase().SetTreePrototypes({{PPtr<GameObject>(prefab), 1.0f}});
        // Replaces the database's instance list in place, after the one kind they belong to has
        // been set.
        terrain->GetTreeDatabase().GetInstances() = RandomTrees(trees);
    }
    // Destroys in the reverse order of making, so nothing goes while a later object still refers
    // to it.
    ~Forest()
    {
        DestroyObjectLocked(terrain);
        DestroyObjectLocked(prefab);
        DestroyObjectLocked(material);
        DestroyObjectLocked(mesh);
    }
    // Points into the terrain's tree database, so the result must not outlive the Forest.
    TreeSpace Space() const
    {
        return {&terrain->GetTreeDatabase().GetRenderData(), Vector3f::zero, kTerrainSize};
    }

    Mesh* mesh;
    Material* material;
    GameObject* prefab;
    TerrainData* terrain;
};

// Looking along +z from the middle of the terrain, 60 degrees wide.
void CameraPlanes(Plane planes[6])
{
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.5f, 0.3f, 1000.0f);
    Matrix4x4f view;
    // The inverse of the camera's placement, which takes world positions to camera space.
    view.SetTRInverse(kCamera, Quaternionf::identity);
    // The view looks down -z: flip z to look along +z.
    Matrix4x4f flip = Matrix4x4f::identity;
    // A point 10 units ahead of the camera has z = 10 in camera space; the flip makes it -10,
    // which the projection takes as in front.
    flip.Get(2, 2) = -1.0f;
    Matrix4x4f worldToClip;
    // At this stage the product is projection times flip and does not yet contain the camera's
    // position. The view is multiplied in next, on the right, so that it acts on a point first.
    MultiplyMatrices4x4(projection, flip, worldToClip);
    Matrix4x4f viewProjection;
    MultiplyMatrices4x4(worldToClip, view, viewProjection);
    ExtractProjectionPlanes(viewProjection, planes);
}

void BM_TreePartitionCull(benchmark::State& state)
{
    Forest forest(kCulledTrees);
    // Made before the loop, so the timing covers the walk alone. Declared after the forest, it is
    // destroyed first, while the terrain still exists.
    TreeRenderer renderer(forest.terrain->GetTreeDatabase(), Vector3f::zero, -1);
    Plane planes[6];
    CameraPlanes(planes);
    for (auto _ : state)
    {
        renderer.CullTrees(kDistances, planes, kCamera);
        benchmark::DoNotOptimize(renderer.GetMeshTrees().data());
    }
    // The counts are those of the last walk; camera and trees stay the same, so they hold for
    // every iteration.
    state.counters["mesh trees"] = double(renderer.GetMeshTrees().size());
    state.counters["leaf meshes"] = double(renderer.GetBillboardNodes().size());
}
BENCHMARK(BM_TreePartitionCull)->Unit(benchmark::kMicrosecond);

void BM_TreeBruteForceCull(benchmark::State& state)
{
    Forest forest(kCulledTrees);
    const TreeSpace space = forest.Space();
    const std::vector<TreeInstance>& trees = forest.terrain->GetTreeDatabase().GetInstances();
    Plane planes[6];
    CameraPlanes(planes);
    // The limits are squared once here, so the loop compares squared distances without a square
    // root.
    const float crossFadeEnd =
        (kDistances.billboard + kDistances.crossFade) * (kDistances.billboard + kDistances.crossFade);
    const float treeDistance = kDistances.tree * kDistances.tree;
    // Kept outside the loop: clear leaves the capacity, so the vectors grow in the first iteration
    // and are reused afterwards.
    std::vector<TreeInstance> meshTrees;
    std::vector<TreeInstance> billboards;
    for (auto _ : state)
    {
        meshTrees.clear();
        billboards.clear();
        // Each tree is copied because its squared distance is written below, while the source list
        // is const.
        for (TreeInstance tree : trees)
        {
            // The box test comes first, so trees outside the view skip the distance work.
            if (!TestAABBAgainstFrustum(space.WorldBox(tree), planes))
                continue;
            const Vector3f w = space.WorldPosition(tree);
            // Distance on the ground only; the height difference to the camera does not count.
            tree.sqrViewDistance =
                (w.x - kCamera.x) * (w.x - kCamera.x) + (w.z - kCamera.z) * (w.z - kCamera.z);
            // Near trees, up to the end of the cross-fade, go to the meshes, those up to the tree
            // distance to the billboards, and farther ones are dropped.
            if (tree.sqrViewDistance < crossFadeEnd)
                meshTrees.push_back(tree);
            else if (tree.sqrViewDistance < treeDistance)
                billboards.push_back(tree);
        }
        benchmark::DoNotOptimize(meshTrees.data());
        benchmark::DoNotOptimize(billboards.data());
    }
    state.counters["mesh trees"] = double(meshTrees.size());
    state.counters["billboards"] = double(billboards.size());
}
BENCHMARK(BM_TreeBruteForceCull)->Unit(benchmark::kMicrosecond);

void BM_BuildTreeBillboardMesh(benchmark::State& state)
{
    Forest forest(kBillboardTrees);
    const std::vector<TreeInstance>& trees = forest.terrain->GetTreeDatabase().GetInstances();
    // One texture area, for the forest's single kind of tree.
    const std::vector<Vector4f> areas = {Vector4f(0.01f, 0, 0.98f, 1)};
    // The same mesh is filled again in every iteration, so making the object is not part of the
    // time.
    Mesh* mesh = NewObject<Mesh>();
    mesh->ResetToDefaults();
    for (auto _ : state)
        BuildTreeBillboardMesh(*mesh, trees, forest.Space(), areas, false);
    DestroyObjectLocked(mesh);
}
BENCHMARK(BM_BuildTreeBillboardMesh)->Unit(benchmark::kMicrosecond);

void BM_MeshChannelsOfTheSameSize(benchmark::State& state)
{
    Start();
    // Four corners per tree, 64,000 vertices for 16,000 trees. The channels are filled before the
    // loop, which leaves the handing over to be timed.
    const std::size_t count = 4 * std::size_t(kBillboardTrees);
    const std::vector<Vector3f> positions(count, Vector3f(1, 2, 3));
    const std::vector<Vector2f> uv(count, Vector2f(0.5f, 1));
    const std::vector<Vector2f> uv1(count, Vector2f(-1, 2));
    const std::vector<ColorRGBAf> colors(count, ColorRGBAf(1, 0.5f, 0.25f, 1));
    Mesh* mesh = NewObject<Mesh>();
    mesh->ResetToDefaults();
    for (auto _ : state)
    {
        mesh->SetVertices(positions.data(), count);
        mesh->SetUV(uv.data(), count);
        mesh->SetUV1(uv1.data(), count);
        mesh->SetColors(colors.data(), count);
    }
    DestroyObjectLocked(mesh);
}
BENCHMARK(BM_MeshChannelsOfTheSameSize)->Unit(benchmark::kMicrosecond);

void BM_SortNodeBillboards(benchmark::State& state)
{
    Forest forest(kLeafTrees);
    TreeBSPNode leaf;
    leaf.trees = forest.terrain->GetTreeDatabase().GetInstances();
    Mesh* mesh = NewObject<Mesh>();
    mesh->ResetToDefaults();
    // Built from the leaf's own list, so the quads in the mesh match the trees in the order the
    // leaf holds them.
    BuildTreeBillboardMesh(*mesh, leaf.trees, forest.Space(), {}, false);
    leaf.billboardMesh = mesh;
    // Starts on neither of the two sides used, so the first iteration sorts for 2, the next for 6,
    // then 2 again.
    int direction = 0;
    for (auto _ : state)
    {
        // A new side each time, so that the quads are ordered again.
        direction = direction == 2 ? 6 : 2;
        SortNodeBillboards(leaf, direction);
    }
}
BENCHMARK(BM_SortNodeBillboards)->Unit(benchmark::kMicrosecond);

void BM_SortThousandFloats(benchmark::State& state)
{
    std::vector<float> values(kLeafTrees);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (float& value : values)
        value = unit(random);
    std::vector<float> sorted;
    for (auto _ : state)
    {
        // A fresh copy in random order each time, as the sort would otherwise run on sorted input
        // from the second iteration on. The copy is part of the time, but reuses the vector's
        // memory after the first.
        sorted = values;
        std::sort(sorted.begin(), sorted.end());
        benchmark::DoNotOptimize(sorted.data());
    }
}
BENCHMARK(BM_SortThousandFloats)->Unit(benchmark::kMicrosecond);
} // namespace
