/*
 * Stores and edits the density grid of a terrain's details and repairs it after loading. Rectangle
 * calls go through ForEachPatchArea, which cuts a sample rectangle into one local range per patch.
 * In a patch, layerIndices and numberOfObjects run in parallel: slot k names a layer and owns the
 * k-th block of m_PatchSamples squared densities, so both must change together. Edits mark the
 * owning terrain data dirty and, for densities and prototypes, notify its users. RepairAfterLoad
 * restores these size rules, on which the unchecked indexing elsewhere depends.
 */
#include "Runtime/Terrain/DetailDatabase.h"

#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <numeric>

namespace
{
// A million patches at most, from scripts or stored data: an empty patch
// still costs its record, and larger grids only exhaust memory.
constexpr int kMaxDetailPatchCount = 1024;
constexpr int kMinDetailPatchSamples = 8;
// Keeps a block at a million samples at most, so block sizes and density sums fit an int.
constexpr int kMaxDetailPatchSamples = 1000;
constexpr const char* kZeroResolution = "Terrain has zero detail resolution";
constexpr int kMaxStoredDetailLayer = 255;
} // namespace

DetailDatabase::~DetailDatabase()
{
    // The atlas belongs to this database; copying is deleted, so no second owner can destroy it
    // again.
    DestroyObjectLocked(m_AtlasTexture);
}

void DetailDatabase::MarkTerrainDataDirty()
{
    m_Owner->SetDirty();
}

// Ranges are half-open and local to the patch. With 16 samples per patch, xBase 10 and width 10
// give samples 10 to 15 of patch 0 and 0 to 3 of patch 1. Parts outside the grid are dropped.
template <class Visit>
void DetailDatabase::ForEachPatchArea(int xBase, int yBase, int width, int height, const Visit& visit) const
{
    const long long n = m_PatchCount;
    const long long s = m_PatchSamples;
    if (n <= 0 || s <= 0)
        return;
    // Wide arithmetic: script rectangles may reach past the int range.
    const auto clamp = [](long long v, long long low, long long high)
    { return int(std::clamp(v, low, high)); };
    const long long xEnd = (long long)xBase + width;
    const long long yEnd = (long long)yBase + height;
    // The end is exclusive, so an end on a patch border also selects the next patch, if there is
    // one; its range comes out empty and is skipped below.
    const int px0 = clamp(xBase / s, 0, n - 1), px1 = clamp(xEnd / s, 0, n - 1);
    const int py0 = clamp(yBase / s, 0, n - 1), py1 = clamp(yEnd / s, 0, n - 1);
    for (int py = py0; py <= py1; ++py)
        for (int px = px0; px <= px1; ++px)
        {
            // A start beyond the grid leaves an empty range rather than
            // the last sample, whose array element would lie before the array.
            const PatchArea area{px,
                                 py,
                                 clamp(xBase - px * s, 0, s),
                                 clamp(xEnd - px * s, 0, s),
                                 clamp(yBase - py * s, 0, s),
                                 clamp(yEnd - py * s, 0, s)};
            // Also catches zero or negative widths and heights, so visit gets only ranges with at
            // least one sample.
            if (area.lx0 >= area.lx1 || area.ly0 >= area.ly1)
                continue;
            visit(area);
        }
}

// Writes only samples whose patch stores the layer. Everything else in out, including parts
// outside the grid, keeps its value, so the caller must clear the array beforehand.
void DetailDatabase::GetLayer(int xBase, int yBase, int width, int height, int layer, int* out) const
{
    if (m_PatchCount <= 0)
    {
        ErrorString(kZeroResolution);
        return;
    }
    const int s = m_PatchSamples;
    ForEachPatchArea(xBase, yBase, width, height,
                     [&](const PatchArea& area)
                     {
                         const DetailPatch& patch = m_Patches[area.px + area.py * m_PatchCount];
                         for (std::size_t k = 0; k < patch.layerIndices.size(); ++k)
                         {
                             if (patch.layerIndices[k] != layer)
                                 continue;
                             // Slot k's block begins k * s * s densities in: with 16 samples per
                             // side, slot 2 starts at 512.
                             const UInt8* densities = patch.numberOfObjects.data() + k * s * s;
                             for (int ly = area.ly0; ly < area.ly1; ++ly)
                                 for (int lx = area.lx0; lx < area.lx1; ++lx)
                                     out[(area.py * s + ly - yBase) * width + (area.px * s + lx - xBase)] =
                                         densities[ly * s + lx];
                         }
                     });
}

// Returns the layer's slot, reusing an existing one so that a layer occurs once per patch. A new
// slot starts with zero densities.
int DetailDatabase::AddLayerToPatch(DetailPatch& patch, int layer)
{
    for (std::size_t k = 0; k < patch.layerIndices.size(); ++k)
        if (patch.layerIndices[k] == layer)
            return int(k);
    patch.layerIndices.push_back(UInt8(layer));
    // May move the array, so pointers into numberOfObjects must be taken after this call.
    patch.numberOfObjects.resize(patch.numberOfObjects.size() + std::size_t(m_PatchSamples * m_PatchSamples),
                                 0);
    return int(patch.layerIndices.size()) - 1;
}

// Later slots move down by one, so slot numbers and density pointers obtained earlier are no
// longer valid.
void DetailDatabase::RemoveLayerFromPatch(DetailPatch& patch, int slot)
{
    const std::size_t block = std::size_t(m_PatchSamples * m_PatchSamples);
    patch.layerIndices.erase(patch.layerIndices.begin() + slot);
    const auto first = patch.numberOfObjects.begin() + std::ptrdiff_t(slot * block);
    patch.numberOfObjects.erase(first, first + std::ptrdiff_t(block));
}

void DetailDatabase::SetLayers(int xBase, int yBase, int width, int height, int layer, const int* map)
{
    // A negative layer becomes a huge unsigned value, so one comparison rejects both ends.
    if (unsigned(layer) >= m_DetailPrototypes.size())
    {
        ErrorString("Detail index out of bounds in DetailDatabase.SetLayers");
        return;
    }
    // A patch stores its layer numbers in one byte each.
    if (layer > kMaxStoredDetailLayer)
    {
        ErrorString(FormatString("Detail layer %d cannot be stored: patches hold layers 0 to %d", layer,
                                 kMaxStoredDetailLayer));
        return;
    }
    if (m_PatchCount <= 0)
    {
        ErrorString(kZeroResolution);
        return;
    }
    const int s = m_PatchSamples;
    ForEachPatchArea(xBase, yBase, width, height,
                     [&](const PatchArea& area)
                     {
                         DetailPatch& patch = m_Patches[area.px + area.py * m_PatchCount];
                         // The slot is added even if the map holds only zeros here; the sum test
                         // below takes it out again.
                         const int slot = AddLayerToPatch(patch, layer);
                         UInt8* densities = patch.numberOfObjects.data() + slot * s * s;
                         for (int ly = area.ly0; ly < area.ly1; ++ly)
                             for (int lx = area.lx0; lx < area.lx1; ++lx)
                             {
                                 // Densities are stored in a byte: 300 becomes 255 and -4 becomes
                                 // 0.
                                 const int v = std::clamp(
                                     map[(area.py * s + ly - yBase) * width + (area.px * s + lx - xBase)], 0,
                                     255);
                                 // Only a real change marks the patch dirty, so writing the same
                                 // map again leaves it unmarked.
                                 if (densities[ly * s + lx] == v)
                                     continue;
                                 densities[ly * s + lx] = UInt8(v);
                                 patch.dirty = true;
                             }
                         // Sums the whole block, not just the edited area, since samples outside
                         // the rectangle may still hold objects. Dropping empty layers lets
                         // PatchIsEmpty test for missing blocks alone.
                         if (std::accumulate(densities, densities + s * s, 0) == 0)
                             RemoveLayerFromPatch(patch, slot);
                     });
    MarkTerrainDataDirty();
    m_Owner->UpdateUsers(kDetailDensitiesChanged);
    // Cleared after UpdateUsers, so that PatchIsDirty still reports the changed patches during the
    // notification.
    ResetDirtyDetails();
}

// Works at patch precision: a layer counts as present if a touched patch stores it, even when its
// objects all lie outside the rectangle.
int DetailDatabase::GetSupportedLayers(int xBase, int yBase, int width, int height, int* out) const
{
    if (m_PatchCount < 1)
    {
        ErrorString(kZeroResolution);
        return 0;
    }
    std::vector<bool> present(m_DetailPrototypes.size(), false);
    ForEachPatchArea(xBase, yBase, width, height,
                     [&](const PatchArea& area)
                     {
                         for (UInt8 index : m_Patches[area.px + area.py * m_PatchCount].layerIndices)
                             if (index < present.size())
                                 present[index] = true;
                     });
    int count = 0;
    for (std::size_t i = 0; i < present.size(); ++i)
    {
        if (!present[i])
            continue;
        // A caller can pass null first to learn the count, then call again with an array of that
        // length.
        if (out != nullptr)
            out[count] = int(i);
        ++count;
    }
    return count;
}

void DetailDatabase::SetDetailResolution(int resolution, int resolutionPerPatch)
{
    // A per-patch count below one divides as the smallest patch would.
    const int divisor = resolutionPerPatch > 0 ? resolutionPerPatch : kMinDetailPatchSamples;
    // The division drops the remainder: 1000 with 16 per patch gives 62 patches, or 992 samples. A
    // negative resolution gives an empty grid.
    m_PatchCount = std::clamp(resolution / divisor, 0, kMaxDetailPatchCount);
    m_PatchSamples = std::clamp(resolutionPerPatch, kMinDetailPatchSamples, kMaxDetailPatchSamples);
    // Without the clear, resize would keep old patches whose blocks have the former sample count.
    m_Patches.clear();
    m_Patches.resize(std::size_t(m_PatchCount) * std::size_t(m_PatchCount));
    MarkTerrainDataDirty();
}

void DetailDatabase::ResetDirtyDetails()
{
    for (DetailPatch& patch : m_Patches)
        patch.dirty = false;
}

void DetailDatabase::SetDetailPrototypes(const std::vector<DetailPrototype>& prototypes)
{
    m_DetailPrototypes = prototypes;
    // Runs before the users are notified, so they find templates that match the new prototypes.
    RefreshPrototypes();
    MarkTerrainDataDirty();
    m_Owner->UpdateUsers(kPrototypesChanged);
}

void DetailDatabase::RemoveDetailPrototype(int)
{
    ErrorString("only implemented in editor");
}

// Checks each coordinate by itself, because x = -1 in row 1 would otherwise reach the last patch
// of row 0. The size check covers a grid that does not match its count.
const DetailPatch* DetailDatabase::FindPatch(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_PatchCount || y >= m_PatchCount)
        return nullptr;
    const std::size_t index = std::size_t(x) + std::size_t(y) * std::size_t(m_PatchCount);
    return index < m_Patches.size() ? &m_Patches[index] : nullptr;
}

// Positions outside the grid count as empty, and in PatchIsDirty as not dirty, so callers may ask
// about neighbours without checking bounds.
bool DetailDatabase::PatchIsEmpty(int x, int y) const
{
    const DetailPatch* patch = FindPatch(x, y);
    return patch == nullptr || patch->numberOfObjects.empty();
}

bool DetailDatabase::PatchIsDirty(int x, int y) const
{
    const DetailPatch* patch = FindPatch(x, y);
    return patch != nullptr && patch->dirty;
}

const DetailTemplate& DetailDatabase::GetTemplate(std::size_t prototype) const
{
    // Static, so the returned reference stays valid for an index without a template.
    static const DetailTemplate kNone;
    return prototype < m_Templates.size() ? m_Templates[prototype] : kNone;
}

// Repairs the counts first, because the patch number and block size derive from them, then the
// patches. Each kind of problem adds its text once, however many patches it affects.
void DetailDatabase::RepairAfterLoad(std::string& problems)
{
    if (m_PatchCount < 0 || m_PatchCount > kMaxDetailPatchCount || m_PatchSamples < 0 ||
        m_PatchSamples > kMaxDetailPatchSamples)
    {
        problems += " the detail grid's size is out of range;";
        m_PatchCount = 0;
        m_PatchSamples = 16;
    }
    const std::size_t patches = std::size_t(m_PatchCount) * std::size_t(m_PatchCount);
    if (m_Patches.size() != patches)
    {
        problems += " the detail grid holds the wrong number of patches;";
        m_Patches.resize(patches);
    }
    const std::size_t block = std::size_t(m_PatchSamples) * std::size_t(m_PatchSamples);
    bool layersDropped = false;
    bool densitiesResized = false;
    for (DetailPatch& patch : m_Patches)
    {
        // Drop layers outside the prototypes together with their densities.
        std::vector<UInt8> layers;
        std::vector<UInt8> densities;
        for (std::size_t k = 0; k < patch.layerIndices.size(); ++k)
        {
            if (patch.layerIndices[k] >= m_DetailPrototypes.size())
            {
                layersDropped = true;
                continue;
            }
            layers.push_back(patch.layerIndices[k]);
            // Reads from stored slot k but appends at the next kept slot, so blocks close up after
            // a dropped layer. With blocks of 256 and 300 stored densities, slot 1 copies 256 to
            // 299 and the resize adds 212 zeros.
            const std::size_t first = std::min(k * block, patch.numberOfObjects.size());
            const std::size_t end = std::min(first + block, patch.numberOfObjects.size());
            densities.insert(densities.end(), patch.numberOfObjects.begin() + first,
                             patch.numberOfObjects.begin() + end);
            densities.resize(layers.size() * block, 0);
        }
        // A dropped layer usually changes the size as well, which is why the size message below
        // appears only when no layer was dropped.
        densitiesResized |= densities.size() != patch.numberOfObjects.size();
        patch.layerIndices = std::move(layers);
        patch.numberOfObjects = std::move(densities);
    }
    if (layersDropped)
        problems += " detail patches name layers that do not exist;";
    else if (densitiesResized)
        problems += " detail patches hold the wrong number of densities;";
}
