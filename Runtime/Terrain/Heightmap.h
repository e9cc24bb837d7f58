#pragma once
// The height field of one terrain: a square grid of 16-bit samples (32766
// is full height), a scale to world units, and for every patch of a fixed
// quad tree its level-of-detail error and height range. Patches are 17 x 17
// samples; level 0 is full resolution, level m_Levels the single root.
// It owns the physics kit's height field that the terrain colliders use.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/DefaultInitAllocator.h"

#include <memory>
#include <string>
#include <vector>
#include <xmmintrin.h>

class KitHeightField;
class Mesh;
class TerrainCollider;
class TerrainData;
class TerrainRenderer;

class Heightmap
{
public:
    static constexpr float kMaxSample = 32766.0f;

    explicit Heightmap(TerrainData& owner);
    ~Heightmap();
    Heightmap(const Heightmap&) = delete;
    Heightmap& operator=(const Heightmap&) = delete;

    static const char* GetTypeString() { return "Heightmap"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Heights, "m_Heights");
        transfer.Align();
        transfer.Transfer(m_PrecomputedError, "m_PrecomputedError");
        transfer.Transfer(m_MinMaxPatchHeights, "m_MinMaxPatchHeights");
        transfer.Transfer(m_DefaultPhysicMaterial, "m_DefaultPhysicMaterial");
        transfer.Transfer(m_Width, "m_Width");
        transfer.Transfer(m_Height, "m_Height");
        transfer.Transfer(m_Levels, "m_Levels");
        transfer.Transfer(m_Scale, "m_Scale");
    }

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetLevels() const { return m_Levels; }
    const Vector3f& GetScale() const { return m_Scale; }
    // Loaded samples overwrite the array whole: sizing it fills nothing.
    using Samples = std::vector<SInt16, DefaultInitAllocator<SInt16>>;
    const Samples& GetSamples() const { return m_Heights; }
    PPtr<PhysicMaterial> GetDefaultPhysicMaterial() const { return m_DefaultPhysicMaterial; }
    // The kit index of the default material, 0 without one.
    int GetPhysicMaterialIndex() const;

    // Grid and size.
    static int GetAdjustedSize(int requested);
    void SetResolution(int requested);
    Vector3f GetSize() const;
    void SetSize(const Vector3f& size);

    // Heights. Indices are clamped into the grid; normalized positions run 0..1.
    float GetHeight(int x, int z) const;
    // Whether the block lies inside the grid; reads and writes refuse it otherwise.
    bool IsBlockInside(int x0, int z0, int countX, int countZ) const;
    // Element i + j * countX is sample (x0 + i, z0 + j), normalized 0..1.
    bool GetHeights(int x0, int z0, int countX, int countZ, float* heights) const;
    bool SetHeights(int x0, int z0, int countX, int countZ, const float* heights, bool delayLod);
    float GetInterpolatedHeight(float u, float v) const;
    Vector3f GetInterpolatedNormal(float u, float v) const;
    float GetSteepness(float u, float v) const;
    Vector3f GetSampleNormal(int x, int z) const;

    // Level of detail.
    static int PatchCountForLevels(int levels);
    int GetPatchCount() const { return PatchCountForLevels(m_Levels); }
    int GetPatchIndex(int x, int z, int level) const;
    float GetPrecomputedError(int x, int z, int level) const;
    AABB GetPatchBounds(int x, int z, int level) const;
    // The 289 vertices of patch (x, z) at the level, heights and normals
    // past the terrain's edges taken from the renderer's neighbours.
    void FillPatchMesh(Mesh& mesh, int x, int z, int level, const TerrainRenderer* renderer) const;
    // Recomputes every pending patch; their indices come back in ascending order.
    void ComputeDelayedLod(std::vector<int>& recomputed);

    // Physics. The kit height field is made on demand; null for an empty grid.
    KitHeightField* GetKitHeightField();
    void UpdatePhysics();
    void RecreateColliders();
    void LinkCollider(TerrainCollider& collider);
    void UnlinkCollider(TerrainCollider& collider);
    const std::vector<TerrainCollider*>& GetColliders() const { return m_Colliders; }

    // Makes stored data agree with its own dimensions (see the definition);
    // appends what it mended to problems.
    void RepairAfterLoad(std::string& problems);

private:
    float SampleToWorld(int sample) const { return float(sample) * m_Scale.y / kMaxSample; }
    int ClampedSample(int x, int z) const;
    void UpdatePatchErrors(int x0, int z0, int w, int h, bool delay);
    float ComputePatchError(int x, int z, int level) const;
    void UpdatePatchMinMax(int x, int z, int level);
    void GetPatchHeights(int x, int z, int level, float grid[17][17]) const;
    void RecomputeAllPatches() { UpdatePatchErrors(0, 0, m_Width, m_Height, false); }
    void ReloadPhysicsAndColliders();
    void NotifyChanged(int flags);

    TerrainData* m_Owner;
    Samples m_Heights;
    std::vector<float> m_PrecomputedError;
    std::vector<float> m_MinMaxPatchHeights;
    PPtr<PhysicMaterial> m_DefaultPhysicMaterial;
    int m_Width = 0;
    int m_Height = 0;
    int m_Levels = 0;
    Vector3f m_Scale{1.0f, 1.0f, 1.0f};
    // Front first; a collider relinks at the front when its shape is rebuilt.
    std::vector<TerrainCollider*> m_Colliders;
    // Reads m_Heights in place: reloaded whenever they change.
    std::unique_ptr<KitHeightField> m_KitHeightField;
};

// The height map's interpolated heights and normals, bit for bit, for a run
// of points over an unchanging height map: the corner heights and normals of
// the last cell are kept, so points falling in one cell read the grid once.
// Inline: mesh fills ask for every instance they place.
class HeightmapCellCache
{
public:
    explicit HeightmapCellCache(const Heightmap& heightmap) : m_Heightmap(heightmap) {}

    float GetInterpolatedHeight(float u, float v)
    {
        const Cell cell = Locate(u, v);
        if (!m_HasHeights || cell.x != m_HeightsX || cell.z != m_HeightsZ)
            LoadHeights(cell);
        const float h00 = m_Heights[0], h10 = m_Heights[1], h01 = m_Heights[2], h11 = m_Heights[3];
        // Both triangles' heights, then the one the point is in chosen by a
        // mask: from point to point it is as good as random.
        const float upper = h00 + (h10 - h00) * cell.tx + (h11 - h10) * cell.tz;
        const float lower = h00 + (h11 - h01) * cell.tx + (h01 - h00) * cell.tz;
        const __m128 inUpper = _mm_cmpgt_ss(_mm_set_ss(cell.tx), _mm_set_ss(cell.tz));
        return _mm_cvtss_f32(
            _mm_or_ps(_mm_and_ps(inUpper, _mm_set_ss(upper)), _mm_andnot_ps(inUpper, _mm_set_ss(lower))));
    }

    Vector3f GetInterpolatedNormal(float u, float v)
    {
        const Cell cell = Locate(u, v);
        if (!m_HasNormals || cell.x != m_NormalsX || cell.z != m_NormalsZ)
            LoadNormals(cell);
        const float tx = cell.tx, tz = cell.tz;
        // The weighted corners and the division in lanes, each lane as the
        // scalar sum would be.
        const auto weighted = [&](int corner, float w)
        { return _mm_mul_ps(m_Normals[corner], _mm_set1_ps(w)); };
        const __m128 sum = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(weighted(0, (1.0f - tx) * (1.0f - tz)), weighted(1, tx * (1.0f - tz))),
                       weighted(2, (1.0f - tx) * tz)),
            weighted(3, tx * tz));
        return ToVector3(_mm_div_ps(sum, _mm_set1_ps(Magnitude(ToVector3(sum)))));
    }

private:
    // A point's cell and its place inside it.
    struct Cell
    {
        int x, z;
        float tx, tz;
    };
    Cell Locate(float u, float v) const
    {
        const float fx = (m_Heightmap.GetWidth() - 1) * u;
        const float fz = (m_Heightmap.GetHeight() - 1) * v;
        const int ix = int(fx);
        const int iz = int(fz);
        return {ix, iz, fx - ix, fz - iz};
    }
    void LoadHeights(const Cell& cell);
    void LoadNormals(const Cell& cell);
    static Vector3f ToVector3(__m128 lanes)
    {
        float f[4];
        _mm_storeu_ps(f, lanes);
        return Vector3f(f[0], f[1], f[2]);
    }

    const Heightmap& m_Heightmap;
    // Corners (x, z), (x + 1, z), (x, z + 1), (x + 1, z + 1); normals as
    // lanes (x, y, z, 0).
    float m_Heights[4] = {};
    __m128 m_Normals[4] = {};
    // Heights of the 4 x 4 block around the normals' cell, by x then z.
    float m_Block[4][4] = {};
    int m_HeightsX = 0, m_HeightsZ = 0, m_NormalsX = 0, m_NormalsZ = 0;
    bool m_HasHeights = false, m_HasNormals = false;
};
