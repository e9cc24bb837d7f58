/*
 * Draws a terrain's detail patches for a camera. Render picks the patches around the camera, gets
 * their meshes through FetchPatch from one cache per mode, tests them against view distance and
 * frustum, and adds a renderer to the camera for each visible mesh. Entries not fetched in a
 * render leave the cache at its end, and their meshes become spares that the next render can
 * refill. The caches and the spare list own the meshes, and m_RenderCount tells which entries are
 * current.
 */
#include "Runtime/Terrain/DetailRenderer.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/GameCode/TimeManagerInterface.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/MaterialPropertyBlock.h"
#include "Runtime/Shaders/Assets/ScriptMapper.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr const char* kShaderNames[DetailRenderer::kModeCount] = {
    "Hidden/TerrainEngine/Details/BillboardWavingDoublePass", "Hidden/TerrainEngine/Details/Vertexlit",
    "Hidden/TerrainEngine/Details/WavingDoublePass"};

// A patch coordinate rounded down, kept within a grid of n patches' reach
// (NaN at its low end) so that a far camera or a huge distance converts to
// an int defined.
int PatchCoordinate(float v, int n)
{
    const float limit = 2.0f * float(n);
    v = v > -limit ? std::min(v, limit) : -limit;
    // The cast truncates towards zero, so negatives are first lowered by just under 1: -0.5
    // becomes -1, while -1 stays -1.
    return v >= 0.0f ? int(v) : int(v - 0.99999994f);
}

Vector3f NormalizeSafe(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 0.00001f ? v / length : Vector3f::zero;
}

struct Properties
{
    FastPropertyName mainTex = MakePropertyName("_MainTex");
    FastPropertyName cutoff = MakePropertyName("_Cutoff");
    FastPropertyName maxDistanceSqr = MakePropertyName("_maxDistanceSqr");
    FastPropertyName cameraPosition = MakePropertyName("_CameraPosition");
    FastPropertyName waveAndDistance = MakePropertyName("_WaveAndDistance");
    FastPropertyName wavingTint = MakePropertyName("_WavingTint");
    FastPropertyName cameraRight = MakePropertyName("_CameraRight");
    FastPropertyName cameraUp = MakePropertyName("_CameraUp");
};

const Properties& Names()
{
    // Built on the first call, so the names are looked up once and not on every render.
    static const Properties names;
    return names;
}
} // namespace

// Only the low byte of the lightmap index is kept, so -1 becomes 255.
DetailRenderer::DetailRenderer(int terrainDataInstanceID, const Vector3f& position, int lightmapIndex)
    : m_TerrainData(terrainDataInstanceID), m_LightmapIndex(lightmapIndex & 0xff), m_Position(position)
{
    ScriptMapper* mapper = GetScriptMapperIfExists();
    for (int mode = 0; mode < kModeCount; ++mode)
    {
        Shader* shader = mapper != nullptr ? mapper->FindShader(kShaderNames[mode]) : nullptr;
        // A mode without its shader draws nothing.
        if (shader == nullptr)
            continue;
        m_Materials[mode] = Material::CreateMaterial(*shader, Object::kHideAndDontSave);
        m_Materials[mode]->SetFloat(Names().cutoff, 0.375f);
    }
}

DetailRenderer::~DetailRenderer()
{
    Cleanup();
}

TerrainData* DetailRenderer::GetTerrainData() const
{
    // Resolved from the instance ID on each call, not held as a pointer. The result can be null,
    // so callers test it.
    return PPtr<TerrainData>(m_TerrainData);
}

// Advances the iterator itself, as erasing ends the old one. Loops that call this or KeepAsSpare
// must not increment it as well.
void DetailRenderer::DropEntry(Cache& cache, Cache::iterator& entry)
{
    if (entry->second.mesh != nullptr)
        DestroyObjectLocked(entry->second.mesh);
    entry = cache.erase(entry);
}

// Passes the mesh on to the spares, where FetchPatch can have it refilled instead of making a new
// one.
void DetailRenderer::KeepAsSpare(Cache& cache, Cache::iterator& entry)
{
    if (entry->second.mesh != nullptr)
        m_SpareMeshes.push_back(entry->second.mesh);
    entry = cache.erase(entry);
}

void DetailRenderer::DestroySpares()
{
    for (Mesh* mesh : m_SpareMeshes)
        DestroyObjectLocked(mesh);
    m_SpareMeshes.clear();
}

void DetailRenderer::CleanupPatches(Cache& cache)
{
    for (auto entry = cache.begin(); entry != cache.end();)
        DropEntry(cache, entry);
}

void DetailRenderer::Cleanup()
{
    for (Material*& material : m_Materials)
    {
        if (material != nullptr)
            DestroyObjectLocked(material);
        // Cleared so that a second Cleanup, such as the destructor's, finds nothing to destroy.
        material = nullptr;
    }
    ReloadAllDetails();
}

// Meshes are destroyed here, not kept as spares; the next Render builds the ones it needs.
void DetailRenderer::ReloadAllDetails()
{
    for (Cache& cache : m_Caches)
        CleanupPatches(cache);
    DestroySpares();
}

void DetailRenderer::ReloadDirtyDetails()
{
    TerrainData* terrain = GetTerrainData();
    if (terrain == nullptr)
        return;
    const DetailDatabase& details = terrain->GetDetailDatabase();
    for (Cache& cache : m_Caches)
        for (auto entry = cache.begin(); entry != cache.end();)
        {
            const DetailPatchMeshEntry& patch = entry->second;
            // An entry of an older, larger grid has no patch to ask.
            const bool outside =
                patch.patchX >= details.GetPatchCount() || patch.patchY >= details.GetPatchCount();
            // The grid test comes first, so PatchIsDirty is asked only about patches that exist.
            // The mesh becomes a spare because the next Render may well rebuild this same patch.
            if (outside || details.PatchIsDirty(patch.patchX, patch.patchY))
                KeepAsSpare(cache, entry);
            else
                ++entry;
        }
}

DetailPatchMeshEntry& DetailRenderer::FetchPatch(DetailDatabase& details, int x, int y, int mode,
                                                 float density)
{
    // Indexing adds a missing entry, which then gets built below. With 16 patches a side, patch
    // (3, 2) has the key 35.
    DetailPatchMeshEntry& entry = m_Caches[mode][x + y * details.GetPatchCount()];
    if (!entry.built)
    {
        Mesh* spare = m_SpareMeshes.empty() ? nullptr : m_SpareMeshes.back();
        entry.mesh = details.CreatePatchMesh(x, y, m_TerrainSize, m_LightmapIndex, mode, density, spare);
        // The spare leaves the list only if it was really used. For a patch with nothing to draw
        // it stays for the next one.
        if (spare != nullptr && entry.mesh == spare)
            m_SpareMeshes.pop_back();
        // A patch without a mesh is remembered too, so it is not counted afresh on each render.
        // The density takes effect only while building; an entry already built keeps its mesh.
        entry.empty = entry.mesh == nullptr;
        entry.patchX = x;
        entry.patchY = y;
        entry.built = true;
    }
    entry.lastRender = m_RenderCount;
    return entry;
}

void DetailRenderer::Render(Camera* camera, float viewDistance, int layer, float density)
{
    // The density becomes a count of each sample's objects.
    if (std::isnan(density))
    {
        if (!m_ReportedDensity)
            ErrorString("Terrain detail density is not a number; the full density is used");
        m_ReportedDensity = true;
        density = 1.0f;
    }
    // std::clamp would let not-a-number through, which is why it was replaced above.
    density = std::clamp(density, 0.0f, 1.0f);
    TerrainData* terrain = GetTerrainData();
    if (terrain == nullptr)
        return;
    DetailDatabase& details = terrain->GetDetailDatabase();
    const TimeManagerInterface* time = GetTimeManagerInterface();
    // Waves advance only while the world plays, and by delta time, so their speed does not depend
    // on the frame rate.
    if (IsWorldPlaying() && time != nullptr)
        m_WaveTime += time->GetDeltaTime() * details.GetWavingGrassStrength() * 0.05f;
    ++m_RenderCount;
    m_TerrainSize = terrain->GetHeightmap().GetSize();
    const int n = details.GetPatchCount();
    // With no patches the ranges below would run from 0 to -1, which std::clamp does not allow.
    if (n == 0 || camera == nullptr)
        return;
    // Must come before the atlas is set and before patches are fetched: a refresh can create the
    // atlas, and patch meshes are built from the templates.
    details.RefreshPrototypesIfChanged();
    for (Material* material : m_Materials)
        if (material != nullptr)
            material->SetTexture(Names().mainTex, details.GetAtlasTexture());

    const Transform* cameraTransform = camera->QueryComponent<Transform>();
    if (cameraTransform == nullptr)
        return;
    // Patch meshes are laid out from the terrain's origin, so the camera is brought into that
    // space by a shift alone.
    const Vector3f rel = cameraTransform->GetWorldPosition() - m_Position;
    const Vector3f& size = m_TerrainSize;
    // Written as a negated test so that a size that is not a number is caught as well. Both sizes
    // are divisors below.
    if (!(size.x > 0.0f && size.z > 0.0f) || std::isnan(viewDistance))
    {
        if (!m_ReportedUnusableArea)
            ErrorString(FormatString("Terrain details not drawn: terrain size %g x %g, view distance %g",
                                     size.x, size.z, viewDistance));
        m_ReportedUnusableArea = true;
        return;
    }
    // For example, 16 patches over 512 units with the camera at 100 give 3.125 + 0.5, so patch 3.
    // A view distance of 80 spans 2.5 patches, rounded up to 3 plus 1, so patches 0 to 7 are
    // looked at.
    const int cx = PatchCoordinate(rel.x * float(n) / size.x + 0.5f, n);
    const int cz = PatchCoordinate(rel.z * float(n) / size.z + 0.5f, n);
    const int rx = PatchCoordinate(std::ceil(float(n) * viewDistance / size.x), n) + 1;
    const int rz = PatchCoordinate(std::ceil(float(n) * viewDistance / size.z), n) + 1;
    // For a camera far outside, the range shrinks to patches on the edge, which the distance test
    // below then judges.
    const int x0 = std::clamp(cx - rx, 0, n - 1), x1 = std::clamp(cx + rx, 0, n - 1);
    const int z0 = std::clamp(cz - rz, 0, n - 1), z1 = std::clamp(cz + rz, 0, n - 1);

    Plane planes[6];
    ExtractProjectionPlanes(camera->GetWorldToClipMatrix(), planes);
    // Without a supported shader no billboard patches are fetched, and those still cached leave at
    // the end of the render.
    const bool billboards = m_Materials[0] != nullptr && m_Materials[0]->GetShader() != nullptr &&
                            m_Materials[0]->GetShader()->IsSupported();
    const float maxDistanceSqr = viewDistance * viewDistance;
    for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x)
        {
            if (details.PatchIsEmpty(x, z))
                continue;
            for (int mode = billboards ? 0 : 1; mode < kModeCount; ++mode)
            {
                DetailPatchMeshEntry& entry = FetchPatch(details, x, z, mode, density);
                // Cleared first, so that each early exit below leaves the entry hidden.
                entry.visible = false;
                if (entry.mesh == nullptr)
                    continue;
                AABB box = entry.mesh->m_LocalAABB;
                if (SqrDistancePointAABB(rel, box) > maxDistanceSqr)
                    continue;
                // The distance was measured in terrain space, where both the camera offset and the
                // mesh's box lie. The frustum planes are in world space, so the box is moved only
                // after that test.
                box.m_Center += m_Position;
                entry.visible = TestAABBAgainstFrustum(box, planes);
            }
        }

    // Projects the world's up onto the camera's view plane by dropping its local z. Looking
    // straight up or down leaves nothing of it, and NormalizeSafe then gives zero instead of
    // dividing by a tiny length.
    const Vector3f upLocal = cameraTransform->InverseTransformDirection(Vector3f(0, 1, 0));
    const Vector3f up =
        NormalizeSafe(cameraTransform->RotateVectorToWorld(Vector3f(upLocal.x, upLocal.y, 0)));
    // For an unturned camera this is (0, 0, -1), and its cross product with (0, 1, 0) is (1, 0,
    // 0), the camera's right.
    const Vector3f back = cameraTransform->RotateVectorToWorld(Vector3f(0, 0, -1));
    const Vector3f right = NormalizeSafe(Cross(back, up));
    const ColorRGBAf& tint = details.GetWavingGrassTint();
    Matrix4x4f matrix;
    matrix.SetTranslate(m_Position);
    for (int mode = 0; mode < kModeCount; ++mode)
    {
        // Every renderer of the mode holds the one block, unchanged from here on.
        MaterialPropertyBlock* block = MaterialPropertyBlock::Create();
        block->AddFloat(Names().maxDistanceSqr, maxDistanceSqr);
        block->AddVector(Names().cameraPosition, Vector4f(rel.x, rel.y, rel.z, 1.0f / maxDistanceSqr));
        // Vertex-lit details get a wave amount of 0, unlike the other two modes.
        block->AddVector(
            Names().waveAndDistance,
            Vector4f(m_WaveTime, details.GetWavingGrassSpeed() * 0.4f,
                     mode == DetailDatabase::kVertexLit ? 0.0f : details.GetWavingGrassAmount() * 6.0f,
                     maxDistanceSqr));
        block->AddVector(Names().wavingTint, Vector4f(tint.r, tint.g, tint.b, tint.a));
        block->AddVector(Names().cameraRight, Vector4f(right.x, right.y, right.z, 0));
        block->AddVector(Names().cameraUp, Vector4f(up.x, up.y, up.z, 0));
        if (m_Materials[mode] != nullptr)
            for (auto& [index, entry] : m_Caches[mode])
            {
                if (!entry.visible || entry.mesh == nullptr)
                    continue;
                // Nothing here deletes the renderer; it is left to the camera's list.
                auto* renderer = new IntermediateRenderer(
                    matrix, entry.mesh, PPtr<Material>(m_Materials[mode]), layer, false, true, 0);
                renderer->SetPropertyBlock(block);
                renderer->SetLightmapIndex(m_LightmapIndex);
                camera->GetIntermediateRenderers().push_back(renderer);
            }
        // Gives up this function's own reference, while the renderers keep theirs.
        block->Release();
    }

    // Spares that this render did not use are destroyed before new ones are collected. The other
    // way round, the meshes set aside below would be gone at once and the next render would have
    // none of them to refill.
    DestroySpares();
    for (Cache& cache : m_Caches)
        for (auto entry = cache.begin(); entry != cache.end();)
        {
            // FetchPatch stamped the entries of this render with the current count, so a lower one
            // means out of range, empty or no longer wanted.
            if (entry->second.lastRender < m_RenderCount)
                KeepAsSpare(cache, entry);
            else
                ++entry;
        }
}
