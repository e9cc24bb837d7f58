// Detail patch meshes beside a baseline of the same run: one full patch of
// 16 x 16 samples at density byte 8 of a 24-vertex mesh prototype, in a new
// mesh and refilling a spare one, against
// only the copy of the template vertices through the same instance matrices,
// each distinct position moved once (ratio at most 3). The bytes one such cached patch mesh holds, and how many
// patches a renderer caches on a 512-sample terrain at view distance 80.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/MeshFilter.h"
#include "Runtime/Filters/MeshRenderer.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Utilities/PlayerLog.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int kDensity = 8;
constexpr int kSamples = 16;
constexpr float kViewDistance = 80.0f;

// A box of 24 vertices: four per face, each face its own normal.
Mesh* BoxMesh()
{
    Mesh* mesh = NewObject<Mesh>();
    std::vector<Vector3f> vertices, normals;
    std::vector<Vector2f> uvs;
    std::vector<UInt16> triangles;
    const Vector3f axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int face = 0; face < 6; ++face)
    {
        const Vector3f n = axes[face / 2] * (face % 2 == 0 ? 1.0f : -1.0f);
        const Vector3f u = axes[(face / 2 + 1) % 3];
        const Vector3f v = Cross(n, u);
        const UInt16 first = UInt16(vertices.size());
        for (int corner = 0; corner < 4; ++corner)
        {
            const float a = corner == 0 || corner == 3 ? -0.5f : 0.5f;
            const float b = corner < 2 ? -0.5f : 0.5f;
            vertices.push_back(n * 0.5f + u * a + v * b + Vector3f(0, 0.5f, 0));
            normals.push_back(n);
            uvs.push_back(Vector2f(a + 0.5f, b + 0.5f));
        }
        for (UInt16 i : {0, 1, 2, 2, 3, 0})
            triangles.push_back(UInt16(first + i));
    }
    mesh->SetVertices(vertices.data(), vertices.size());
    mesh->SetNormals(normals.data(), normals.size());
    mesh->SetUV(uvs.data(), uvs.size());
    mesh->SetIndicesUInt16(triangles.data(), triangles.size(), 0, false);
    return mesh;
}

// A 513-sample terrain with details of 512 samples in patches of 16; patch
// (0, 0) full at density 8 of the box prototype in waving-mesh mode.
TerrainData& DetailTerrain()
{
    static TerrainData* terrain = nullptr;
    if (terrain != nullptr)
        return *terrain;
    RedirectStandardOutput(nullptr);
    StartObjectModel<GameObject, Transform, TerrainData, Texture2D, Mesh, MeshFilter, MeshRenderer, Material,
                     Shader>();
    terrain = NewObject<TerrainData>();
    terrain->GetHeightmap().SetResolution(513);
    terrain->GetHeightmap().SetSize(Vector3f(512, 50, 512));
    GameObject* box = CreateGameObjectWithComponents("Box", {"Transform", "MeshFilter", "MeshRenderer"});
    box->QueryComponent<MeshFilter>()->SetSharedMesh(BoxMesh());
    auto* renderer = box->QueryComponent<MeshRenderer>();
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Material>(NewObject<Material>()), 0);
    DetailDatabase& details = terrain->GetDetailDatabase();
    std::vector<DetailPrototype> prototypes(1);
    prototypes[0].prototype = box;
    prototypes[0].usePrototypeMesh = 1;
    prototypes[0].renderMode = DetailDatabase::kWavingMeshes;
    details.SetDetailPrototypes(prototypes);
    details.SetDetailResolution(512, kSamples);
    const std::vector<int> densities(kSamples * kSamples, kDensity);
    details.SetLayers(0, 0, kSamples, kSamples, 0, densities.data());
    return *terrain;
}

Vector3f Size()
{
    return DetailTerrain().GetHeightmap().GetSize();
}

std::size_t PatchMeshBytes(const Mesh& mesh)
{
    return mesh.m_Vertices.size() * (2 * sizeof(Vector3f) + sizeof(ColorRGBA32) + 2 * sizeof(Vector2f)) +
           mesh.m_IndexBuffer.size();
}

Mesh* CreateFullPatchMesh(Mesh* spare)
{
    return DetailTerrain().GetDetailDatabase().CreatePatchMesh(0, 0, Size(), 255,
                                                               DetailDatabase::kWavingMeshes, 1.0f, spare);
}

// A mesh made for the patch and destroyed: the first sight of a patch.
void BM_CreatePatchMesh(benchmark::State& state)
{
    DetailDatabase& details = DetailTerrain().GetDetailDatabase();
    std::size_t bytes = 0;
    for (auto _ : state)
    {
        Mesh* mesh = CreateFullPatchMesh(nullptr);
        benchmark::DoNotOptimize(mesh);
        bytes = PatchMeshBytes(*mesh);
        DestroyObjectLocked(mesh);
    }
    const int n = details.GetPatchCount();
    const int range = int(std::ceil(float(n) * kViewDistance / Size().x)) + 1;
    state.counters["bytes per cached patch"] = double(bytes);
    state.counters["patches cached at view distance 80"] = double((2 * range + 1) * (2 * range + 1));
}
BENCHMARK(BM_CreatePatchMesh)->Unit(benchmark::kMicrosecond);

// The renderer's case once patches come and go: the mesh of a patch that
// left the view distance refilled for one that came into it.
void BM_CreatePatchMeshIntoSpare(benchmark::State& state)
{
    Mesh* mesh = CreateFullPatchMesh(nullptr);
    for (auto _ : state)
    {
        mesh = CreateFullPatchMesh(mesh);
        benchmark::DoNotOptimize(mesh);
    }
    DestroyObjectLocked(mesh);
}
BENCHMARK(BM_CreatePatchMeshIntoSpare)->Unit(benchmark::kMicrosecond);

// The same instances' matrices, made once: only the template copy is timed.
void BM_CopyTemplateBaseline(benchmark::State& state)
{
    DetailDatabase& details = DetailTerrain().GetDetailDatabase();
    const DetailTemplate& box = details.GetTemplate(0);
    std::vector<Matrix4x4f> matrices(kSamples * kSamples * kDensity);
    for (std::size_t i = 0; i < matrices.size(); ++i)
    {
        const float angle = float(i) * 0.37f;
        matrices[i].SetTRS(Vector3f(float(i % 16), 1.0f, float(i / 16)),
                           Quaternionf(0, std::sin(angle), 0, std::cos(angle)), Vector3f(1.5f, 1.5f, 1.5f));
    }
    std::vector<Vector3f> out(matrices.size() * box.vertices.size());
    // Each distinct position moved once, then placed at every vertex that
    // shares it, as the box's 8 corners serve its 24 vertices.
    std::vector<Vector3f> moved(box.distinctVertices.size());
    for (auto _ : state)
    {
        Vector3f* to = out.data();
        for (const Matrix4x4f& matrix : matrices)
        {
            for (std::size_t i = 0; i < moved.size(); ++i)
                moved[i] = matrix.MultiplyPoint3(box.distinctVertices[i]);
            const float* floats = &moved[0].x;
            for (int offset : box.distinctOffsets)
                *to++ = Vector3f(floats[offset], floats[offset + 1], floats[offset + 2]);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["vertices"] = double(out.size());
}
BENCHMARK(BM_CopyTemplateBaseline)->Unit(benchmark::kMicrosecond);
} // namespace
