/*
 * Chooses which patches of a terrain to draw and hands their meshes to a camera or a scene. The
 * patches form a quadtree in one array, with level 0 the finest and the root the coarsest. Step 1
 * splits by distance and error, step 2 splits further so that touching patches differ by one level
 * at most, and step 3 creates or drops meshes by comparing each state with that of the last draw.
 * Steps 2 and 3 also read linked terrains, so those need their step 1 done beforehand.
 */
#include "Runtime/Terrain/TerrainRenderer.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainPatchStrips.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kPatchMeshHideFlags = 4;
constexpr int kMeshCreatedByCode = 4;

// A missing neighbour counts as shown, so the rim of the landscape keeps its full edge. A hidden
// one means that a coarser patch covers that place and the edge must be stitched.
bool IsShown(const TerrainPatch* patch)
{
    return patch == nullptr || patch->state != TerrainPatch::kHidden;
}
} // namespace

TerrainRenderer::TerrainRenderer(int terrainDataInstanceID, const Vector3f& position, int lightmapIndex)
    : m_SplatMaterials(new SplatMaterials(terrainDataInstanceID)), m_Position(position),
      m_TerrainData(terrainDataInstanceID), m_LightmapIndex(lightmapIndex)
{
    // The level count has to be known before BuildPatches, which sizes the patch array by it.
    if (TerrainData* terrain = GetTerrainData())
        m_LevelCount = terrain->GetHeightmap().GetLevels();
    BuildPatches();
}

TerrainRenderer::~TerrainRenderer()
{
    // Comes first so that no neighbouring renderer is left with a pointer to this one.
    Unlink();
    delete m_SplatMaterials;
    for (TerrainPatch& patch : m_Patches)
        DestroyMesh(patch);
}

TerrainData* TerrainRenderer::GetTerrainData() const
{
    // Resolved from the instance ID on each call, so no pointer to the asset is kept that could
    // outlive it.
    return PPtr<TerrainData>(m_TerrainData);
}

void TerrainRenderer::Unlink()
{
    // m_LinkedFrom lists the renderers that point here, so their links can be cleared without
    // searching all terrains. The SetNeighbors call below then removes this renderer from the
    // lists of those it points to.
    for (TerrainRenderer* other : m_LinkedFrom)
        for (TerrainRenderer*& link : other->m_Neighbors)
            if (link == this)
                link = nullptr;
    m_LinkedFrom.clear();
    SetNeighbors(nullptr, nullptr, nullptr, nullptr);
}

void TerrainRenderer::SetNeighbors(TerrainRenderer* left, TerrainRenderer* top, TerrainRenderer* right,
                                   TerrainRenderer* bottom)
{
    for (TerrainRenderer* old : m_Neighbors)
        if (old != nullptr)
            std::erase(old->m_LinkedFrom, this);
    // The link goes one way: the neighbour does not get this renderer in return. The parameters
    // come as left, top, right, bottom, while the directions run left, right, top, bottom.
    m_Neighbors[kLeft] = left;
    m_Neighbors[kRight] = right;
    m_Neighbors[kTop] = top;
    m_Neighbors[kBottom] = bottom;
    for (TerrainRenderer* added : m_Neighbors)
        if (added != nullptr)
            added->m_LinkedFrom.push_back(this);
}

int TerrainRenderer::PatchIndex(int x, int y, int level) const
{
    // Patches lie level by level, finest first, and row by row within a level. With two levels
    // above the finest, patch (1, 1) of level 1 is at 16 + 1 * 2 + 1 = 19.
    return m_LevelOffsets[level] + y * (1 << (m_LevelCount - level)) + x;
}

TerrainPatch* TerrainRenderer::FindPatchAndRenderer(int x, int y, int level, TerrainRenderer*& renderer)
{
    // Set even when no patch is found, so the caller has a renderer in every case.
    renderer = this;
    if (level < 0 || level > m_LevelCount || m_Patches.empty())
        return nullptr;
    const int n = 1 << (m_LevelCount - level);
    if (x >= 0 && x < n && y >= 0 && y < n)
        return &m_Patches[PatchIndex(x, y, level)];
    TerrainRenderer* next = nullptr;
    // One step off an edge enters the neighbour at its opposite edge: x = -1 becomes the last
    // column of the left terrain.
    if (x == -1 && m_Neighbors[kLeft] != nullptr)
        next = m_Neighbors[kLeft], x = n - 1;
    else if (x == n && m_Neighbors[kRight] != nullptr)
        next = m_Neighbors[kRight], x = 0;
    else if (y == n && m_Neighbors[kTop] != nullptr)
        next = m_Neighbors[kTop], y = 0;
    else if (y == -1 && m_Neighbors[kBottom] != nullptr)
        next = m_Neighbors[kBottom], y = n - 1;
    if (next == nullptr)
        return nullptr;
    renderer = next;
    if (level > next->m_LevelCount || next->m_Patches.empty())
        return nullptr;
    // The neighbour may have another number of levels and so another grid size, which is why the
    // coordinates are checked again against its own.
    const int m = 1 << (next->m_LevelCount - level);
    if (x < 0 || x >= m || y < 0 || y >= m)
        return nullptr;
    return &next->m_Patches[next->PatchIndex(x, y, level)];
}

TerrainPatch* TerrainRenderer::FindPatch(int x, int y, int level)
{
    TerrainRenderer* renderer = nullptr;
    return FindPatchAndRenderer(x, y, level, renderer);
}

// Children lie inside the terrain: no neighbour is asked.
TerrainPatch* TerrainRenderer::GetChildPatch(const TerrainPatch& patch, int child)
{
    // Bit 0 of the child picks the column and bit 1 the row, so child 3 of patch (1, 0) is (3, 1)
    // one level finer. The patch must not be of level 0.
    return &m_Patches[PatchIndex(2 * patch.x + (child & 1), 2 * patch.y + (child >> 1), patch.level - 1)];
}

// Parents lie inside the same terrain; the root has none.
TerrainPatch* TerrainRenderer::GetParentPatch(const TerrainPatch& patch)
{
    if (patch.level >= m_LevelCount)
        return nullptr;
    return &m_Patches[PatchIndex(patch.x / 2, patch.y / 2, patch.level + 1)];
}

[[gnu::always_inline]] inline TerrainPatch*
TerrainRenderer::GetNeighborPatchAndRenderer(const TerrainPatch& patch, int direction,
                                             TerrainRenderer*& renderer)
{
    // Steps for left, right, top and bottom; the index doubles as the bit number in the edge mask.
    static const int kSteps[4][2] = {{-1, 0}, {1, 0}, {0, 1}, {0, -1}};
    const int x = patch.x + kSteps[direction][0];
    const int y = patch.y + kSteps[direction][1];
    // Most neighbours lie inside this terrain, and every frame asks each
    // drawn patch for all four.
    const unsigned n = 1u << (m_LevelCount - patch.level);
    // As an unsigned number -1 is huge, so one comparison rejects both ends of the range.
    if (unsigned(x) < n && unsigned(y) < n)
    {
        renderer = this;
        return &m_Patches[PatchIndex(x, y, patch.level)];
    }
    return FindPatchAndRenderer(x, y, patch.level, renderer);
}

void TerrainRenderer::DestroyMesh(TerrainPatch& patch)
{
    if (patch.mesh != nullptr)
        DestroyObjectLocked(patch.mesh);
    patch.mesh = nullptr;
}

// Lays out the whole quadtree and copies errors and bounds from the height map. Existing patches
// keep their states, so ReloadAll releases the meshes before it gets here.
void TerrainRenderer::BuildPatches()
{
    // The sum of 4^k over all levels: a level count of 2 gives (64 - 1) / 3 = 21, which is 16 + 4
    // + 1 patches.
    const int count = (((1 << (2 * (m_LevelCount + 1))) - 1) / 3);
    m_LevelOffsets.assign(std::size_t(m_LevelCount) + 1, 0);
    for (int level = 1; level <= m_LevelCount; ++level)
    {
        const int side = 1 << (m_LevelCount - level + 1);
        m_LevelOffsets[level] = m_LevelOffsets[level - 1] + side * side;
    }
    // Patches about to be cut off by the resize would take their mesh pointers with them, so those
    // meshes are destroyed first.
    for (std::size_t i = std::size_t(count); i < m_Patches.size(); ++i)
        DestroyMesh(m_Patches[i]);
    m_Patches.resize(std::size_t(count));
    TerrainData* terrain = GetTerrainData();
    if (terrain == nullptr)
        return;
    const Heightmap& heightmap = terrain->GetHeightmap();
    // A height map without samples, as a stored grid that could not be
    // repaired leaves it, has no tables either: there is nothing to draw.
    if (heightmap.GetWidth() == 0)
    {
        ReleasePatchMeshes();
        m_Patches.clear();
        return;
    }
    // Without tables for this very grid the patches only get their coordinates, since lookups by
    // them would go astray.
    const bool hasTables = heightmap.GetPatchCount() == count && heightmap.GetLevels() == m_LevelCount;
    for (int level = 0; level <= m_LevelCount; ++level)
    {
        const int n = 1 << (m_LevelCount - level);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
            {
                TerrainPatch& patch = m_Patches[PatchIndex(x, y, level)];
                patch.x = x;
                patch.y = y;
                patch.level = level;
                if (!hasTables)
                    continue;
                patch.error = heightmap.GetPrecomputedError(x, y, level);
                patch.bounds = heightmap.GetPatchBounds(x, y, level);
                // The height map gives bounds relative to the terrain, while the camera distance
                // is taken in world space.
                patch.bounds.m_Center += m_Position;
            }
    }
}

void TerrainRenderer::ReleasePatchMeshes()
{
    // The states are about to be reset, so a replay of recorded splits would no longer fit them.
    ForgetDecisions();
    for (TerrainPatch& patch : m_Patches)
    {
        DestroyMesh(patch);
        // Both states go back to hidden: the next draw then creates the mesh anew and does not
        // look for one from before.
        patch.state = patch.stateAtLastDraw = TerrainPatch::kHidden;
    }
}

void TerrainRenderer::Dispose()
{
    ReleasePatchMeshes();
    m_SplatMaterials->Cleanup();
    Unlink();
}

void TerrainRenderer::ReloadAll()
{
    ReleasePatchMeshes();
    m_SplatMaterials->Cleanup();
    // Read only after the old meshes are gone and before BuildPatches, which lays out the array
    // for the new count.
    if (TerrainData* terrain = GetTerrainData())
        m_LevelCount = terrain->GetHeightmap().GetLevels();
    delete m_SplatMaterials;
    m_SplatMaterials = new SplatMaterials(m_TerrainData);
    BuildPatches();
}

void TerrainRenderer::ReloadPrecomputedError()
{
    ForgetDecisions();
    TerrainData* terrain = GetTerrainData();
    // With a different grid the patch coordinates do not fit the height map's tables, so the old
    // values stay until ReloadAll.
    if (terrain == nullptr || terrain->GetHeightmap().GetLevels() != m_LevelCount)
        return;
    for (TerrainPatch& patch : m_Patches)
        patch.error = terrain->GetHeightmap().GetPrecomputedError(patch.x, patch.y, patch.level);
}

void TerrainRenderer::ReloadBounds()
{
    ForgetDecisions();
    TerrainData* terrain = GetTerrainData();
    if (terrain == nullptr || terrain->GetHeightmap().GetLevels() != m_LevelCount)
        return;
    for (TerrainPatch& patch : m_Patches)
    {
        patch.bounds = terrain->GetHeightmap().GetPatchBounds(patch.x, patch.y, patch.level);
        // The centre has just been replaced by the terrain's own, so the position is added once
        // and does not pile up over reloads.
        patch.bounds.m_Center += m_Position;
    }
}

// Squared distance to the nearest point of the bounds, 0 from inside. An offset of 5 along x with
// an extent of 2 leaves 3, so the result is 9.
float TerrainRenderer::DistanceSquared(const TerrainPatch& patch) const
{
    const Vector3f offset = m_CameraPosition - patch.bounds.m_Center;
    const float dx = std::max(std::abs(offset.x) - patch.bounds.m_Extent.x, 0.0f);
    const float dy = std::max(std::abs(offset.y) - patch.bounds.m_Extent.y, 0.0f);
    const float dz = std::max(std::abs(offset.z) - patch.bounds.m_Extent.z, 0.0f);
    return dx * dx + dy * dy + dz * dz;
}

void TerrainRenderer::RenderStep1(Camera* camera, int maxLodLevel, float pixelError, float baseMapDistance)
{
    if (camera == nullptr)
        return;
    const View view{camera->GetPosition(), camera->GetFieldOfView(), camera->GetNear(),
                    camera->GetScreenViewportRect().height};
    RenderStep1(view, maxLodLevel, pixelError, baseMapDistance);
}

void TerrainRenderer::RenderStep1(const View& view, int maxLodLevel, float pixelError, float baseMapDistance)
{
    if (m_Patches.empty())
        return;
    const float n = view.nearPlane;
    // Turns a patch's error into the distance at which it covers pixelError pixels. A field of
    // view of 90 degrees, 1000 pixels of height and a pixel error of 5 give 1 / 0.01 = 100, so an
    // error of 2 asks for a split up to a distance of 200.
    m_LodFactor = (n / std::abs(std::tan(0.5f * view.fieldOfView / 360.0f * 2.0f * 3.14159265f) * n)) /
                  (2.0f * pixelError / view.pixelHeight);
    m_CameraPosition = view.position;
    // The finest level allowed: selection stops there, so 0 permits full detail and the level
    // count draws the root alone.
    m_MaxLodLevel = std::clamp(maxLodLevel, 0, m_LevelCount);
    m_BaseMapDistanceSquared = baseMapDistance * baseMapDistance;
    m_DecisionCount = 0;
    m_DecisionsChanged = false;
    SelectLOD(Root());
    // Decide notices differing entries, but a walk that matches and then ends early shows only in
    // the count.
    m_DecisionsChanged |= m_DecisionCount != m_Decisions.size();
    m_Decisions.resize(m_DecisionCount);
}

// Compares the walk with the last one entry by entry, overwriting from the first difference on.
// The order of visits is fixed, so equal lists mean equal selections.
void TerrainRenderer::Decide(int state)
{
    if (m_DecisionCount < m_Decisions.size() && m_Decisions[m_DecisionCount] == state)
    {
        ++m_DecisionCount;
        return;
    }
    m_DecisionsChanged = true;
    if (m_DecisionCount < m_Decisions.size())
        m_Decisions[m_DecisionCount] = std::uint8_t(state);
    else
        m_Decisions.push_back(std::uint8_t(state));
    ++m_DecisionCount;
}

void TerrainRenderer::HideChildren(TerrainPatch& patch)
{
    if (patch.level == 0)
        return;
    for (int child = 0; child < 4; ++child)
    {
        TerrainPatch* c = GetChildPatch(patch, child);
        // A hidden child has a hidden subtree already, so the walk can stop at it.
        if (c->state == TerrainPatch::kHidden)
            continue;
        c->state = TerrainPatch::kHidden;
        SetSubtreeState(*c, TerrainPatch::kHidden);
    }
}

// Walks down from the root and settles each visited patch as split or drawn. The recorded
// decisions cover only this step, not the splits that step 2 adds.
void TerrainRenderer::SelectLOD(TerrainPatch& patch)
{
    const float d2 = DistanceSquared(patch);
    const float t = (m_LodFactor * patch.error) * (m_LodFactor * patch.error);
    // Written as a negated comparison so that a threshold that is not a number splits as well. An
    // infinite error splits down to the finest level allowed.
    if (!(d2 > t) && patch.level != m_MaxLodLevel && patch.level > 0)
    {
        Decide(TerrainPatch::kSplit);
        patch.state = TerrainPatch::kSplit;
        for (int child = 0; child < 4; ++child)
            SelectLOD(*GetChildPatch(patch, child));
        return;
    }
    // A patch drawn last frame has its subtree hidden already: a still
    // camera then never looks below the drawn patches.
    if (patch.state != TerrainPatch::kDrawn)
        HideChildren(patch);
    Decide(TerrainPatch::kDrawn);
    patch.state = TerrainPatch::kDrawn;
    // Near patches are drawn with the splat materials, the others with the base map.
    patch.near = m_BaseMapDistanceSquared > d2;
}

void TerrainRenderer::SetSubtreeState(TerrainPatch& patch, int state)
{
    if (patch.level == 0)
        return;
    for (int child = 0; child < 4; ++child)
    {
        TerrainPatch* c = GetChildPatch(patch, child);
        if (c->state == state)
            continue;
        c->state = state;
        SetSubtreeState(*c, state);
    }
}

void TerrainRenderer::RenderStep2()
{
    if (m_Patches.empty())
        return;
    // Step 1 decided as last frame for the same view: step 2 would force
    // the same splits, so they are replayed instead of searched for again.
    // Only a terrain without neighbours can tell: theirs change its splits.
    const bool alone = m_LinkedFrom.empty() && std::all_of(std::begin(m_Neighbors), std::end(m_Neighbors),
                                                           [](TerrainRenderer* r) { return r == nullptr; });
    // The camera and the base map distance are compared too, because the near flags stored with
    // the forced splits depend on them even where the decisions are the same.
    if (alone && m_ForcedSplitsValid && !m_DecisionsChanged && m_ForcedSplitsCamera == m_CameraPosition &&
        m_ForcedSplitsBaseMapDistanceSquared == m_BaseMapDistanceSquared)
    {
        // Replayed in recorded order: a patch first drawn by one split and later split itself
        // appears twice, and the later entry must win.
        for (const ForcedState& forced : m_ForcedSplits)
        {
            TerrainPatch& patch = m_Patches[std::size_t(forced.index)];
            patch.state = forced.state;
            patch.near = forced.near;
        }
        m_SplitsRepeated = true;
        return;
    }
    m_SplitsRepeated = false;
    m_ForcedSplits.clear();
    EnforceNeighbors(Root());
    // Splits found with neighbours around are not marked for replay, as they also depend on the
    // other terrains' states.
    m_ForcedSplitsValid = alone;
    m_ForcedSplitsCamera = m_CameraPosition;
    m_ForcedSplitsBaseMapDistanceSquared = m_BaseMapDistanceSquared;
}

// Needed whenever errors, bounds or states change outside the steps: the next selection then
// counts as changed, step 2 searches again and step 3 works out the edge masks anew.
void TerrainRenderer::ForgetDecisions()
{
    m_Decisions.clear();
    m_ForcedSplitsValid = false;
    m_SplitsRepeated = false;
}

// Goes down to the drawn patches and checks their four sides for a neighbour more than one level
// coarser.
void TerrainRenderer::EnforceNeighbors(TerrainPatch& patch)
{
    if (patch.state == TerrainPatch::kHidden)
        return;
    if (patch.state == TerrainPatch::kSplit)
    {
        for (int child = 0; child < 4; ++child)
            EnforceNeighbors(*GetChildPatch(patch, child));
        return;
    }
    for (int direction = 0; direction < 4; ++direction)
    {
        TerrainRenderer* renderer = nullptr;
        TerrainPatch* neighbor = GetNeighborPatchAndRenderer(patch, direction, renderer);
        if (neighbor == nullptr || neighbor->state != TerrainPatch::kHidden)
            continue;
        // A hidden neighbour means a coarser patch covers that place. If its parent is drawn the
        // gap is one level, which stitching handles; if the parent is hidden too, the gap is at
        // least two and that side must split.
        TerrainPatch* parent = renderer->GetParentPatch(*neighbor);
        if (parent != nullptr && parent->state == TerrainPatch::kHidden)
            renderer->ForceSplit(*parent);
    }
}

// Makes a hidden patch drawn by splitting its parent. If the parent is hidden as well, the coarser
// levels are split first, from the drawn ancestor downwards.
void TerrainRenderer::ForceSplit(TerrainPatch& patch)
{
    TerrainPatch* parent = GetParentPatch(patch);
    if (parent == nullptr)
        return;
    if (parent->state == TerrainPatch::kHidden)
        ForceSplit(*parent);
    // The recursion or an earlier split may have dealt with this parent already, and then there is
    // nothing left to do.
    if (parent->state != TerrainPatch::kDrawn)
        return;
    for (int child = 0; child < 4; ++child)
    {
        TerrainPatch* c = GetChildPatch(*parent, child);
        c->state = TerrainPatch::kDrawn;
        c->near = m_BaseMapDistanceSquared > DistanceSquared(*c);
        HideChildren(*c);
        m_ForcedSplits.push_back({int(c - m_Patches.data()), TerrainPatch::kDrawn, c->near});
    }
    for (int child = 0; child < 4; ++child)
        EnforceNeighbors(*GetChildPatch(*parent, child));
    parent->state = TerrainPatch::kSplit;
    m_ForcedSplits.push_back({int(parent - m_Patches.data()), TerrainPatch::kSplit, parent->near});
}

void TerrainRenderer::RenderStep3(Camera* camera, int layer, bool castShadows)
{
    m_Layer = layer;
    m_Camera = camera;
    // With a camera the renderers go to it alone; the scene is looked up only without one.
    m_Scene = camera == nullptr ? GetScene() : nullptr;
    m_CastShadows = castShadows;
    TerrainData* terrain = GetTerrainData();
    // A height map of another grid waits for ReloadAll: the patches would
    // name tables it does not have.
    if (terrain == nullptr || m_Patches.empty() || terrain->GetHeightmap().GetLevels() != m_LevelCount)
        return;
    m_SplatMaterialList = m_SplatMaterials->GetSplatMaterials(m_SplatMaterialCount);
    m_BaseMapMaterial = m_SplatMaterials->GetBaseMapMaterial();
    // Patch meshes are in terrain space, so one translation serves all of them.
    m_Matrix.SetTranslate(m_Position);
    m_Renderers.Rewind();
    DrawPatch(Root(), terrain->GetHeightmap());
}

// Brings a patch's mesh in line with its new state, using the state at the last draw to tell what
// exists. That state is updated last, since the branches still need the old one.
void TerrainRenderer::DrawPatch(TerrainPatch& patch, Heightmap& heightmap)
{
    switch (patch.state)
    {
    case TerrainPatch::kDrawn:
    {
        // Repeated splits leave every drawn patch's neighbours as they were.
        int mask = patch.edgeMask;
        if (!m_SplitsRepeated || patch.stateAtLastDraw != TerrainPatch::kDrawn)
        {
            mask = 0;
            for (int direction = 0; direction < 4; ++direction)
            {
                TerrainRenderer* renderer = nullptr;
                // A set bit keeps the full edge, a clear one makes the strip skip the odd vertices
                // to match the coarser side.
                if (IsShown(GetNeighborPatchAndRenderer(patch, direction, renderer)))
                    mask |= 1 << direction;
            }
        }
        if (patch.stateAtLastDraw == TerrainPatch::kDrawn && patch.mesh != nullptr)
        {
            // Patches with an infinite error have their vertices filled again at each draw; the
            // others keep what they got on creation.
            if (std::isinf(patch.error))
                heightmap.FillPatchMesh(*patch.mesh, patch.x, patch.y, patch.level, this);
            // The vertices do not depend on the edges, so a new mask only swaps the index strip.
            if (mask != patch.edgeMask)
                SetTerrainPatchTriangles(*patch.mesh, mask);
        }
        else
            CreatePatchMesh(patch, heightmap, mask);
        patch.edgeMask = mask;
        AddPatchRenderers(patch);
        // The patch was split before and now covers its children, whose meshes are no longer
        // needed.
        if (patch.stateAtLastDraw == TerrainPatch::kSplit)
            ReleaseChildren(patch);
        break;
    }
    case TerrainPatch::kSplit:
        if (patch.stateAtLastDraw == TerrainPatch::kDrawn)
            DestroyMesh(patch);
        for (int child = 0; child < 4; ++child)
            DrawPatch(*GetChildPatch(patch, child), heightmap);
        break;
    default:
        if (patch.stateAtLastDraw == TerrainPatch::kSplit)
            ReleaseChildren(patch);
        else if (patch.stateAtLastDraw == TerrainPatch::kDrawn)
            DestroyMesh(patch);
        break;
    }
    patch.stateAtLastDraw = patch.state;
}

void TerrainRenderer::ReleaseChildren(TerrainPatch& patch)
{
    if (patch.level == 0)
        return;
    for (int child = 0; child < 4; ++child)
        ReleasePreviousMeshes(*GetChildPatch(patch, child));
}

// Follows the states of the last draw, not the current ones, because those tell where meshes still
// hang. Clearing the state keeps a later draw from looking for them again.
void TerrainRenderer::ReleasePreviousMeshes(TerrainPatch& patch)
{
    if (patch.stateAtLastDraw == TerrainPatch::kDrawn)
        DestroyMesh(patch);
    else if (patch.stateAtLastDraw == TerrainPatch::kSplit)
        ReleaseChildren(patch);
    patch.stateAtLastDraw = TerrainPatch::kHidden;
}

void TerrainRenderer::CreatePatchMesh(TerrainPatch& patch, Heightmap& heightmap, int mask)
{
    DestroyMesh(patch);
    Mesh* mesh =
        static_cast<Mesh*>(Object::CreateObjectByClassID(Mesh::kClassID, 0, nullptr, kCreateObjectDefault));
    if (mesh == nullptr)
        return;
    mesh->ResetToDefaults();
    mesh->OnAfterLoad(kMeshCreatedByCode);
    mesh->SetHideFlags(kPatchMeshHideFlags);
    // These bounds stay relative to the terrain, unlike the patch's own, because the matrix moves
    // the mesh into place.
    mesh->SetBounds(heightmap.GetPatchBounds(patch.x, patch.y, patch.level));
    heightmap.FillPatchMesh(*mesh, patch.x, patch.y, patch.level, this);
    SetTerrainPatchTriangles(*mesh, mask);
    patch.mesh = mesh;
}

void TerrainRenderer::AddPatchRenderers(TerrainPatch& patch)
{
    // A mesh that could not be created skips the patch for this draw; the next draw tries again,
    // as DrawPatch also checks for null.
    if (patch.mesh == nullptr)
        return;
    const Matrix4x4f& matrix = m_Matrix;
    Mivra::Scene* scene = m_Scene;
    if (m_Camera == nullptr && scene == nullptr)
        return;
    const auto add = [&](Material* material)
    {
        IntermediateRenderer* renderer =
            m_Renderers.Take(matrix, patch.mesh, PPtr<Material>(material), m_Layer, m_CastShadows, true, 0);
        renderer->SetLightmapIndex(m_LightmapIndex);
        if (m_Camera != nullptr)
            m_Camera->GetIntermediateRenderers().push_back(renderer);
        else
            scene->AddIntermediateRenderer(renderer);
    };
    if (!patch.near)
    {
        add(m_BaseMapMaterial);
        return;
    }
    // A near patch gets one renderer for each splat material, all sharing its mesh, in list order;
    // a count of 0 adds none.
    for (int i = 0; i < m_SplatMaterialCount; ++i)
        add(m_SplatMaterialList[i]);
}
