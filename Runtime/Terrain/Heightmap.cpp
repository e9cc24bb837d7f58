/*
 * Stores a terrain's samples and keeps what is derived from them in step. SetResolution, SetSize
 * and SetHeights change the grid or its scale, bring the patch errors and height ranges up to date
 * or mark them pending, reload the physics height field, rebuild the linked colliders and then
 * notify the owner's users. Samples lie x-major (x * m_Height + z), while patch arrays run level
 * by level and z-major within a level. Point queries go through HeightmapCellCache, and
 * FillPatchMesh turns one patch into vertices. RepairAfterLoad brings loaded arrays to the lengths
 * that the indexing here relies on.
 */
#include "Runtime/Terrain/Heightmap.h"

#include "Runtime/Dynamics/PhysicsKitHeightField.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Terrain/TerrainCollider.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// A patch of 16 quads has 17 samples a side because neighbouring patches share their border row:
// sample 16 of patch 0 is sample 0 of patch 1.
constexpr int kPatchQuads = 16;
constexpr int kPatchSamples = 17;
// The finest grid this player makes or accepts: 4097 samples a side.
constexpr int kMaxLevels = 8;
// Marks a patch whose error and height range wait for ComputeDelayedLod. Infinity cannot be
// mistaken for a computed error, which is a difference of finite heights.
constexpr float kPendingError = std::numeric_limits<float>::infinity();

// Each level doubles the patches along a side, and the final + 1 closes the last quad: 5 levels
// give 16 * 32 + 1 = 513.
int SideForLevels(int levels)
{
    return kPatchQuads * (1 << levels) + 1;
}

// Counts the patches in all levels finer than the given one, level i having 4^(levels - i) of
// them. With levels = 2 the offsets of levels 0, 1 and 2 are 0, 16 and 20.
int LevelOffset(int levels, int level)
{
    int offset = 0;
    for (int i = 0; i < level; ++i)
        offset += 1 << (2 * (levels - i));
    return offset;
}

// Rounds to the nearest sample and limits the result to 0..32766, so 1.0 gives 32766 and 1.5 does
// too. The upper test comes before the cast because a float beyond the SInt16 range has no defined
// conversion.
SInt16 NormalizedToSample(float h)
{
    const float value = std::floor(h * Heightmap::kMaxSample + 0.5f);
    // NaN lands on 0 with the comparisons written this way round.
    if (!(value > 0.0f))
        return 0;
    return value >= 32767.0f ? SInt16(32766) : SInt16(value);
}
} // namespace

Heightmap::Heightmap(TerrainData& owner) : m_Owner(&owner) {}

Heightmap::~Heightmap()
{
    // Colliders unlink themselves as their shapes go; whatever is left
    // must not reach a height field that no longer exists.
    for (TerrainCollider* collider : std::vector<TerrainCollider*>(m_Colliders))
        collider->ReleaseShape();
    m_Colliders.clear();
}

// A material that reports a negative index counts as the default, 0.
int Heightmap::GetPhysicMaterialIndex() const
{
    const PhysicMaterial* material = m_DefaultPhysicMaterial;
    return material != nullptr ? std::max(material->GetMaterialIndex(), 0) : 0;
}

// Picks the smallest level count from 1 to 8 whose patches per side reach requested / 17, rounded
// down. 513 gives 30, so 5 levels and 513 again; 600 gives 35, so 6 levels and 1025. The result
// can be below the request: 560 gives 32 and therefore 513. Zero and negative requests end at 33.
int Heightmap::GetAdjustedSize(int requested)
{
    const int n = std::max(requested, 0) / kPatchSamples;
    int levels = 1;
    while (levels < 30 && (1 << levels) < n)
        ++levels;
    return SideForLevels(std::min(levels, kMaxLevels));
}

int Heightmap::PatchCountForLevels(int levels)
{
    // Asking for the offset one past the root sums every level: 2 levels give 16 + 4 + 1 = 21.
    return LevelOffset(levels, levels + 1);
}

// Discards all heights and starts flat. m_Scale is left alone, and since it holds the spacing
// between samples, the world width and length change with the resolution unless SetSize follows.
void Heightmap::SetResolution(int requested)
{
    const int side = GetAdjustedSize(requested);
    m_Levels = 0;
    // Ends exactly on side, because GetAdjustedSize returns only values that SideForLevels
    // produces.
    while (SideForLevels(m_Levels) < side)
        ++m_Levels;
    m_Width = m_Height = side;
    m_Heights.assign(std::size_t(m_Width) * m_Height, 0);
    // Zero errors and ranges are already correct for flat ground, so no patch needs computing.
    m_PrecomputedError.assign(GetPatchCount(), 0.0f);
    m_MinMaxPatchHeights.assign(2 * std::size_t(GetPatchCount()), 0.0f);
    // The kit height field reads m_Heights in place, and the assignment may have moved that
    // storage, so it must be reloaded before the colliders are rebuilt.
    ReloadPhysicsAndColliders();
    NotifyChanged(kHeightsChanged);
}

Vector3f Heightmap::GetSize() const
{
    return Vector3f((m_Width - 1) * m_Scale.x, m_Scale.y, (m_Height - 1) * m_Scale.z);
}

void Heightmap::SetSize(const Vector3f& size)
{
    // The normals divide by the spacing of the samples.
    if (!std::isfinite(size.x) || !std::isfinite(size.y) || !std::isfinite(size.z) || size.x == 0.0f ||
        size.z == 0.0f)
    {
        // One text whatever the numbers, so that the reporter's repeat limit holds it.
        ErrorStringWithInstanceID(
            "Terrain size is refused: each side must be a finite number and the width and "
            "length must not be 0",
            m_Owner->GetInstanceID());
        return;
    }
    // x and z become the distance between samples, y the height of a full sample. A width of 1024
    // over 513 samples gives a spacing of 2.
    m_Scale =
        Vector3f(size.x / float(std::max(m_Width - 1, 1)), size.y, size.z / float(std::max(m_Height - 1, 1)));
    // Patch errors are stored in world units, so a new height scale invalidates them although no
    // sample changed.
    RecomputeAllPatches();
    ReloadPhysicsAndColliders();
    NotifyChanged(kHeightsChanged);
}

int Heightmap::ClampedSample(int x, int z) const
{
    // An empty grid must leave here, since std::clamp is undefined when its upper bound, -1, lies
    // below 0.
    if (m_Heights.empty())
        return 0;
    x = std::clamp(x, 0, m_Width - 1);
    z = std::clamp(z, 0, m_Height - 1);
    return m_Heights[std::size_t(x) * m_Height + z];
}

float Heightmap::GetHeight(int x, int z) const
{
    return SampleToWorld(ClampedSample(x, z));
}

// Subtracting the count from the size, rather than adding it to the start, keeps large arguments
// from overflowing. Blocks with a zero count pass, even when they start right at the far edge.
bool Heightmap::IsBlockInside(int x0, int z0, int countX, int countZ) const
{
    return x0 >= 0 && z0 >= 0 && countX >= 0 && countZ >= 0 && x0 <= m_Width - countX &&
           z0 <= m_Height - countZ;
}

bool Heightmap::GetHeights(int x0, int z0, int countX, int countZ, float* heights) const
{
    if (!IsBlockInside(x0, z0, countX, countZ))
        return false;
    const float toNormalized = 1.0f / kMaxSample;
    // The caller's buffer runs along x first while the grid runs along z first, so the block is
    // transposed on the way out. SetHeights does the reverse.
    for (int j = 0; j < countZ; ++j)
        for (int i = 0; i < countX; ++i)
            heights[i + std::size_t(j) * countX] =
                float(m_Heights[std::size_t(x0 + i) * m_Height + (z0 + j)]) * toNormalized;
    return true;
}

// Nothing is written when the block does not fit. With delayLod the samples and physics still
// change at once; only the patch errors and height ranges wait, and the flag passed to the users
// tells them so.
bool Heightmap::SetHeights(int x0, int z0, int countX, int countZ, const float* heights, bool delayLod)
{
    if (!IsBlockInside(x0, z0, countX, countZ))
        return false;
    for (int j = 0; j < countZ; ++j)
        for (int i = 0; i < countX; ++i)
            m_Heights[std::size_t(x0 + i) * m_Height + (z0 + j)] =
                NormalizedToSample(heights[i + std::size_t(j) * countX]);
    ReloadPhysicsAndColliders();
    UpdatePatchErrors(x0, z0, countX, countZ, delayLod);
    NotifyChanged(delayLod ? kHeightsChangedLodPending : kHeightsChanged);
    return true;
}

float Heightmap::GetInterpolatedHeight(float u, float v) const
{
    // The cache lives for this one call, so a later change of the heights cannot leave it stale.
    // Runs of points should share one cache instead.
    return HeightmapCellCache(*this).GetInterpolatedHeight(u, v);
}

// The Sobel normal of the heights around a sample, height(dx, dz) for
// offsets -1..1.
template <class Height> static Vector3f SobelNormal(const Height& height, const Vector3f& scale)
{
    // The 1-2-1 weights over two sample steps make gx / scale.x equal 8 on a slope of 1 along x,
    // giving (-8, 5, 0) before normalizing. The scale's x and z must not be 0, which SetSize and
    // RepairAfterLoad ensure. FillPatchMesh repeats this formula with neighbouring terrains'
    // heights, so change both together.
    const float gx = (height(1, -1) + 2.0f * height(1, 0) + height(1, 1)) -
                     (height(-1, -1) + 2.0f * height(-1, 0) + height(-1, 1));
    const float gz = (height(-1, 1) + 2.0f * height(0, 1) + height(1, 1)) -
                     (height(-1, -1) + 2.0f * height(0, -1) + height(1, -1));
    return Normalize(Vector3f(-gx / scale.x, 5.0f, -gz / scale.z));
}

Vector3f Heightmap::GetSampleNormal(int x, int z) const
{
    // GetHeight clamps its indices, so at the border the missing outer samples repeat the edge
    // sample.
    return SobelNormal([&](int dx, int dz) { return GetHeight(x + dx, z + dz); }, m_Scale);
}

Vector3f Heightmap::GetInterpolatedNormal(float u, float v) const
{
    return HeightmapCellCache(*this).GetInterpolatedNormal(u, v);
}

void HeightmapCellCache::LoadHeights(const Cell& cell)
{
    // Corner bit 0 steps along x and bit 1 along z, the order GetInterpolatedHeight unpacks. At u
    // = 1 the cell starts on the last sample and the clamped lookup supplies its outer corners.
    for (int corner = 0; corner < 4; ++corner)
        m_Heights[corner] = m_Heightmap.GetHeight(cell.x + corner % 2, cell.z + corner / 2);
    m_HeightsX = cell.x;
    m_HeightsZ = cell.z;
    m_HasHeights = true;
}

void HeightmapCellCache::LoadNormals(const Cell& cell)
{
    // The four corners' normals share their heights: the 4 x 4 block around
    // the cell is read once. The next cell along x shares three of its
    // columns and two of its corners.
    const bool nextAlongX = m_HasNormals && cell.z == m_NormalsZ && cell.x == m_NormalsX + 1;
    if (nextAlongX)
    {
        // Column i of the block holds x - 1 + i, so after a step of one cell the old columns 1..3
        // become 0..2 and only column 3 is read below. The columns must move in ascending order,
        // or they would be overwritten before being copied.
        for (int i = 0; i < 3; ++i)
            std::copy_n(m_Block[i + 1], 4, m_Block[i]);
        m_Normals[0] = m_Normals[1];
        m_Normals[2] = m_Normals[3];
    }
    for (int i = nextAlongX ? 3 : 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m_Block[i][j] = m_Heightmap.GetHeight(cell.x - 1 + i, cell.z - 1 + j);
    // After a step along x only corners 1 and 3, the cell's far side, are new; otherwise all four
    // are computed.
    for (int corner = nextAlongX ? 1 : 0; corner < 4; corner += nextAlongX ? 2 : 1)
    {
        const int i = corner % 2, j = corner / 2;
        const Vector3f n = SobelNormal([&](int dx, int dz) { return m_Block[1 + i + dx][1 + j + dz]; },
                                       m_Heightmap.GetScale());
        m_Normals[corner] = _mm_setr_ps(n.x, n.y, n.z, 0.0f);
    }
    m_NormalsX = cell.x;
    m_NormalsZ = cell.z;
    m_HasNormals = true;
}

// The angle between the normal and straight up, in degrees: 0 on flat ground. Without the clamp,
// acos would return NaN for a value just over 1.
float Heightmap::GetSteepness(float u, float v) const
{
    // Rounding may carry the component a hair past 1.
    const float y = std::clamp(GetInterpolatedNormal(u, v).y, -1.0f, 1.0f);
    return std::acos(y) * 0.5f / 3.1415927f * 360.0f;
}

// Level 0 comes first, then each coarser level, with x running fastest. With 5 levels, patch (3,
// 2) of level 1 is 1024 + 2 * 16 + 3 = 1059. ComputeDelayedLod loops in this same order, which is
// why its indices come out ascending.
int Heightmap::GetPatchIndex(int x, int z, int level) const
{
    return LevelOffset(m_Levels, level) + z * (1 << (m_Levels - level)) + x;
}

float Heightmap::GetPrecomputedError(int x, int z, int level) const
{
    return m_PrecomputedError[GetPatchIndex(x, z, level)];
}

// Builds the centre and half size in the terrain's own space. At level 1 patch x = 2 spans samples
// 64 to 96, so its centre is 80 and its half size 16, each times the spacing. The stored range is
// a fraction of the height scale and is multiplied back here.
AABB Heightmap::GetPatchBounds(int x, int z, int level) const
{
    const int step = kPatchQuads << level;
    const float a = float(step * x), b = float(step * (x + 1));
    const float c = float(step * z), d = float(step * (z + 1));
    const int index = GetPatchIndex(x, z, level);
    const float lo = m_MinMaxPatchHeights[2 * index];
    const float hi = m_MinMaxPatchHeights[2 * index + 1];
    return AABB(Vector3f((a + b) / 2 * m_Scale.x, (lo + hi) / 2 * m_Scale.y, (c + d) / 2 * m_Scale.z),
                Vector3f((b - a) / 2 * m_Scale.x, (hi - lo) / 2 * m_Scale.y, (d - c) / 2 * m_Scale.z));
}

void Heightmap::GetPatchHeights(int x, int z, int level, float grid[17][17]) const
{
    // A level's vertices lie 2^level samples apart: at level 2, patch x = 1 reads samples 64, 68
    // and so on up to 128.
    const int s = 1 << level;
    for (int i = 0; i < kPatchSamples; ++i)
        for (int j = 0; j < kPatchSamples; ++j)
            grid[i][j] = GetHeight((kPatchQuads * x + i) * s, (kPatchQuads * z + j) * s);
}

// Returns the largest vertical distance, in world units, between the full-resolution samples under
// the patch and the bilinear surface through its 17 x 17 vertices. Level 0 uses every sample and
// so has no error. Each level visits roughly the whole grid, which makes a full recompute
// expensive.
float Heightmap::ComputePatchError(int x, int z, int level) const
{
    if (level == 0)
        return 0.0f;
    float grid[17][17];
    GetPatchHeights(x, z, level, grid);
    const int s = 1 << level;
    const float toNormalized = 1.0f / float(kPatchSamples * s);
    float error = 0.0f;
    for (int i = 0; i <= kPatchQuads * s; ++i)
    {
        // This comes to i / s, the position in vertex steps: at level 1, i = 3 gives 1.5, halfway
        // between vertices 1 and 2.
        const float pi = float(i) * toNormalized * float(kPatchSamples);
        const int r = int(std::floor(pi));
        // On the last row r is already 16, so r + 1 would read outside the grid.
        const int r1 = std::min(r + 1, kPatchQuads);
        const float tr = pi - float(r);
        for (int j = 0; j <= kPatchQuads * s; ++j)
        {
            const float pj = float(j) * toNormalized * float(kPatchSamples);
            const int c = int(std::floor(pj));
            const int c1 = std::min(c + 1, kPatchQuads);
            const float tc = pj - float(c);
            const float interpolated = (tr * grid[r1][c1] + (1.0f - tr) * grid[r][c1]) * tc +
                                       (tr * grid[r1][c] + (1.0f - tr) * grid[r][c]) * (1.0f - tc);
            const float fine = GetHeight(kPatchQuads * s * x + i, kPatchQuads * s * z + j);
            error = std::max(error, std::abs(fine - interpolated));
        }
    }
    return error;
}

// Takes the range from the patch's own vertices, the samples FillPatchMesh places at that level,
// and stores it as fractions of the height scale.
void Heightmap::UpdatePatchMinMax(int x, int z, int level)
{
    float grid[17][17];
    GetPatchHeights(x, z, level, grid);
    const auto [lo, hi] = std::minmax_element(&grid[0][0], &grid[0][0] + kPatchSamples * kPatchSamples);
    // A zero height scale has no fractions; the range is then empty.
    const float toFraction = m_Scale.y != 0.0f ? 1.0f / m_Scale.y : 0.0f;
    const int index = GetPatchIndex(x, z, level);
    m_MinMaxPatchHeights[2 * index] = *lo * toFraction;
    m_MinMaxPatchHeights[2 * index + 1] = *hi * toFraction;
}

void Heightmap::UpdatePatchErrors(int x0, int z0, int w, int h, bool delay)
{
    if (m_PrecomputedError.empty())
        return;
    for (int level = 0; level <= m_Levels; ++level)
    {
        const int s = 1 << level;
        const int side = 1 << (m_Levels - level);
        for (int z = 0; z < side; ++z)
            for (int x = 0; x < side; ++x)
            {
                // The test reaches one step past the patch so that patches sharing an edited
                // border sample are included. At level 0 an edit of sample 112 alone touches patch
                // 6, which ends there, and patch 7, which begins there.
                const bool affected =
                    kPatchQuads * s * x + kPatchSamples * s >= x0 && kPatchQuads * s * x <= x0 + w &&
                    kPatchQuads * s * z + kPatchSamples * s >= z0 && kPatchQuads * s * z <= z0 + h;
                if (!affected)
                    continue;
                if (delay)
                {
                    m_PrecomputedError[GetPatchIndex(x, z, level)] = kPendingError;
                    continue;
                }
                m_PrecomputedError[GetPatchIndex(x, z, level)] = ComputePatchError(x, z, level);
                UpdatePatchMinMax(x, z, level);
            }
    }
    m_Owner->SetDirty();
}

// Finishes what delayed SetHeights calls left pending. It marks the owner dirty but does not
// notify the users, so the caller has to act on the returned indices.
void Heightmap::ComputeDelayedLod(std::vector<int>& recomputed)
{
    recomputed.clear();
    for (int level = 0; level <= m_Levels && !m_PrecomputedError.empty(); ++level)
    {
        const int side = 1 << (m_Levels - level);
        for (int z = 0; z < side; ++z)
            for (int x = 0; x < side; ++x)
            {
                const int index = GetPatchIndex(x, z, level);
                if (m_PrecomputedError[index] != kPendingError)
                    continue;
                m_PrecomputedError[index] = ComputePatchError(x, z, level);
                UpdatePatchMinMax(x, z, level);
                recomputed.push_back(index);
            }
    }
    if (!recomputed.empty())
        m_Owner->SetDirty();
}

KitHeightField* Heightmap::GetKitHeightField()
{
    // Made on first use, and only when the grid has at least one cell. It keeps pointing into
    // m_Heights, so any resize or rewrite of the samples has to be followed by a reload.
    if (m_KitHeightField == nullptr && m_Width >= 2 && m_Height >= 2)
        m_KitHeightField = std::make_unique<KitHeightField>(m_Width, m_Height, m_Heights.data());
    return m_KitHeightField.get();
}

// Unlike ReloadPhysicsAndColliders, this also creates the kit height field when there is none yet.
void Heightmap::UpdatePhysics()
{
    if (m_KitHeightField != nullptr)
        m_KitHeightField->Reload(m_Width, m_Height, m_Heights.data());
    else
        GetKitHeightField();
    RecreateColliders();
}

void Heightmap::ReloadPhysicsAndColliders()
{
    if (m_KitHeightField != nullptr)
        m_KitHeightField->Reload(m_Width, m_Height, m_Heights.data());
    RecreateColliders();
}

void Heightmap::RecreateColliders()
{
    // Each rebuild relinks its collider at the front: walk a copy.
    for (TerrainCollider* collider : std::vector<TerrainCollider*>(m_Colliders))
        collider->CreateShape();
}

void Heightmap::LinkCollider(TerrainCollider& collider)
{
    // Removing the collider first keeps the list free of duplicates when it relinks after a
    // rebuild.
    UnlinkCollider(collider);
    m_Colliders.insert(m_Colliders.begin(), &collider);
}

void Heightmap::UnlinkCollider(TerrainCollider& collider)
{
    std::erase(m_Colliders, &collider);
}

void Heightmap::NotifyChanged(int flags)
{
    m_Owner->SetDirty();
    m_Owner->UpdateUsers(flags);
}

// Stored grids are trusted nowhere else: a grid whose sides do not follow
// from its level count is dropped, arrays of the wrong length are resized
// (samples zero-filled) and their patches recomputed, a scale that is
// not finite becomes (1, 1, 1), and a sample spacing of 0 becomes 1.
void Heightmap::RepairAfterLoad(std::string& problems)
{
    if (!std::isfinite(m_Scale.x) || !std::isfinite(m_Scale.y) || !std::isfinite(m_Scale.z))
    {
        problems += " the height scale is not finite;";
        m_Scale = Vector3f(1.0f, 1.0f, 1.0f);
    }
    // The normals divide by the spacing of the samples.
    if (m_Scale.x == 0.0f || m_Scale.z == 0.0f)
    {
        problems += " the height map's sample spacing is 0;";
        m_Scale.x = m_Scale.x == 0.0f ? 1.0f : m_Scale.x;
        m_Scale.z = m_Scale.z == 0.0f ? 1.0f : m_Scale.z;
    }
    // A height map without any grid is legitimate and is not reported.
    const bool empty = m_Width == 0 && m_Height == 0 && m_Levels == 0;
    // The level range is tested first, so SideForLevels never shifts by a stored count that is
    // negative or too large.
    const bool validGrid =
        m_Levels >= 0 && m_Levels <= kMaxLevels && m_Width == SideForLevels(m_Levels) && m_Height == m_Width;
    if (!empty && !validGrid)
    {
        problems += " the height map's size does not match its levels;";
        m_Width = m_Height = m_Levels = 0;
    }
    const std::size_t samples = std::size_t(m_Width) * std::size_t(m_Height);
    // GetPatchCount returns 1 for zero levels, so an empty grid needs its own case to end up with
    // no patches.
    const std::size_t patches = m_Width == 0 ? 0 : std::size_t(GetPatchCount());
    bool recompute = false;
    if (m_Heights.size() != samples)
    {
        problems += " the height map holds the wrong number of samples;";
        // The 0 is passed explicitly because the vector's allocator leaves new elements unfilled
        // in a plain resize.
        m_Heights.resize(samples, 0);
        recompute = true;
    }
    if (m_PrecomputedError.size() != patches || m_MinMaxPatchHeights.size() != 2 * patches)
    {
        problems += " the patch arrays do not match the height map;";
        recompute = true;
    }
    m_PrecomputedError.resize(patches, 0.0f);
    m_MinMaxPatchHeights.resize(2 * patches, 0.0f);
    // Runs last because it indexes all three arrays and needs their final lengths and the mended
    // scale.
    if (recompute)
        RecomputeAllPatches();
}

namespace
{
// The world height of sample (x, z), continued into the renderer's
// neighbours past the edges; neighbours share their border samples.
float HeightAcrossNeighbors(const Heightmap* heightmap, const TerrainRenderer* renderer, int x, int z)
{
    // Moves both the height map and the renderer to the neighbour. Since x is settled before z, a
    // corner lookup goes through the side neighbour to that one's own top or bottom neighbour.
    // Without a neighbour the index stays outside and GetHeight clamps it.
    const auto step = [&](TerrainRenderer::Side side)
    {
        TerrainRenderer* next = renderer != nullptr ? renderer->GetNeighbor(side) : nullptr;
        TerrainData* terrain = next != nullptr ? next->GetTerrainData() : nullptr;
        if (terrain == nullptr)
            return false;
        heightmap = &terrain->GetHeightmap();
        renderer = next;
        return true;
    };
    if (x < 0 && step(TerrainRenderer::kLeft))
        x += heightmap->GetWidth() - 1;
    if (x >= heightmap->GetWidth())
    {
        // The width is saved before step replaces the height map, as the shift to the right
        // depends on the terrain being left: x = 513 becomes 1 there, 0 being the shared sample.
        const int width = heightmap->GetWidth();
        if (step(TerrainRenderer::kRight))
            x -= width - 1;
    }
    if (z < 0 && step(TerrainRenderer::kBottom))
        z += heightmap->GetHeight() - 1;
    if (z >= heightmap->GetHeight())
    {
        const int height = heightmap->GetHeight();
        if (step(TerrainRenderer::kTop))
            z -= height - 1;
    }
    return heightmap->GetHeight(x, z);
}
} // namespace

void Heightmap::FillPatchMesh(Mesh& mesh, int x, int z, int level, const TerrainRenderer* renderer) const
{
    Vector3f positions[kPatchSamples * kPatchSamples];
    Vector3f normals[kPatchSamples * kPatchSamples];
    Vector2f uvs[kPatchSamples * kPatchSamples];
    const int s = 1 << level;
    const float toU = m_Width > 1 ? 1.0f / float(m_Width - 1) : 0.0f;
    const float toV = m_Height > 1 ? 1.0f / float(m_Height - 1) : 0.0f;
    const auto height = [&](int sx, int sz) { return HeightAcrossNeighbors(this, renderer, sx, sz); };
    for (int i = 0; i < kPatchSamples; ++i)
        for (int j = 0; j < kPatchSamples; ++j)
        {
            // X and Z are full-resolution sample indices. The normals below use samples one apart
            // at any level, so a vertex keeps the same normal when its patch changes level.
            const int X = (kPatchQuads * x + i) * s;
            const int Z = (kPatchQuads * z + j) * s;
            // Vertices run along z first, so whatever triangles the mesh uses must index them as i
            // * 17 + j; none are set here.
            const int v = i * kPatchSamples + j;
            positions[v] = Vector3f(float(X) * m_Scale.x, GetHeight(X, Z), float(Z) * m_Scale.z);
            uvs[v] = Vector2f(float(X) * toU, float(Z) * toV);
            const float gx = (height(X + 1, Z - 1) + 2.0f * height(X + 1, Z) + height(X + 1, Z + 1)) -
                             (height(X - 1, Z - 1) + 2.0f * height(X - 1, Z) + height(X - 1, Z + 1));
            const float gz = (height(X - 1, Z + 1) + 2.0f * height(X, Z + 1) + height(X + 1, Z + 1)) -
                             (height(X - 1, Z - 1) + 2.0f * height(X, Z - 1) + height(X + 1, Z - 1));
            normals[v] = Normalize(Vector3f(-gx / m_Scale.x, 5.0f, -gz / m_Scale.z));
        }
    const std::size_t count = kPatchSamples * kPatchSamples;
    mesh.SetVertices(positions, count);
    mesh.SetUV(uvs, count);
    mesh.SetNormals(normals, count);
    mesh.SetChannelsDirty(true, false);
}
