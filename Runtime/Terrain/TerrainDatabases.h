#pragma once
// The stored parts of a terrain beside its height map: the splat layers with
// their weight textures, the detail grid with its prototypes, and the placed
// trees with their kinds; the tree lists are stored inside the detail record.

#include "Runtime/Terrain/SplatDatabase.h"
#include "Runtime/Terrain/TerrainRecords.h"
#include "Runtime/Terrain/TreePrototypeRenderData.h"

#include <string>
#include <vector>

class TerrainData;

class TreeDatabase
{
public:
    explicit TreeDatabase(TerrainData& owner) : m_Owner(&owner) {}

    std::vector<TreeInstance>& GetInstances() { return m_Instances; }
    const std::vector<TreeInstance>& GetInstances() const { return m_Instances; }
    std::vector<TreePrototype>& GetTreePrototypes() { return m_Prototypes; }
    const std::vector<TreePrototype>& GetTreePrototypes() const { return m_Prototypes; }
    // Trees whose kind is outside the list take the first kind, or -1 when
    // there is none; the renderers and colliders skip -1.
    void ValidateTrees();
    // The operations below validate the trees, mark the asset changed and
    // tell its users that the trees changed.
    // After the instance list was replaced wholesale.
    void SetTreeInstances();
    // Appends the tree standing on the terrain, whatever its height was.
    void AddTree(const TreeInstance& tree);
    // Removes the trees of kind k (any kind for -1) within r of (px, pz) in
    // normalized terrain space; the number removed. Nothing changes without one.
    int RemoveTrees(float px, float pz, float r, int k);
    // Every tree's height becomes the terrain's under it, as a share of the
    // terrain height.
    void RecalculateTreePositions();

    // Replaces the kinds, validates the trees and refreshes the render data.
    void SetTreePrototypes(const std::vector<TreePrototype>& prototypes);
    // Rebuilds every kind's render data from its prefab and tells the users
    // that the kinds changed.
    void RefreshPrototypes();
    // Only an editor removes kinds: reported, nothing changes.
    void RemoveTreePrototype(int index);
    // One record per kind, in kind order, after a refresh.
    const std::vector<TreePrototypeRenderData>& GetRenderData() const { return m_RenderData; }
    TerrainData& GetOwner() const { return *m_Owner; }

private:
    void PlaceOnTerrain(TreeInstance& tree) const;
    void TreesChanged();

    TerrainData* m_Owner;
    std::vector<TreeInstance> m_Instances;
    std::vector<TreePrototype> m_Prototypes;
    std::vector<TreePrototypeRenderData> m_RenderData;
};

class DetailDatabase
{
public:
    DetailDatabase(TerrainData&, TreeDatabase& trees) : m_Trees(&trees) {}

    static const char* GetTypeString() { return "DetailDatabase"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Patches, "m_Patches");
        transfer.Transfer(m_DetailPrototypes, "m_DetailPrototypes");
        transfer.Transfer(m_PatchCount, "m_PatchCount");
        transfer.Transfer(m_PatchSamples, "m_PatchSamples");
        transfer.Transfer(m_RandomRotations, "m_RandomRotations");
        transfer.Transfer(m_WavingGrassTint, "WavingGrassTint");
        transfer.Transfer(m_WavingGrassStrength, "m_WavingGrassStrength");
        transfer.Transfer(m_WavingGrassAmount, "m_WavingGrassAmount");
        transfer.Transfer(m_WavingGrassSpeed, "m_WavingGrassSpeed");
        transfer.Transfer(m_Trees->GetInstances(), "m_TreeInstances");
        transfer.Transfer(m_Trees->GetTreePrototypes(), "m_TreePrototypes");
        transfer.Transfer(m_PreloadTextureAtlasData, "m_PreloadTextureAtlasData");
    }

    const std::vector<DetailPatch>& GetPatches() const { return m_Patches; }
    const std::vector<DetailPrototype>& GetDetailPrototypes() const { return m_DetailPrototypes; }
    int GetPatchCount() const { return m_PatchCount; }
    int GetPatchSamples() const { return m_PatchSamples; }
    void MarkPrototypesChanged() { m_PrototypesChanged = true; }
    bool ArePrototypesChanged() const { return m_PrototypesChanged; }
    // Brings the patch grid in step with its own counts: the grid gets
    // m_PatchCount squared patches, layers outside the prototypes go, and
    // every density block has its full size.
    void RepairAfterLoad(std::string& problems);

private:
    TreeDatabase* m_Trees;
    bool m_PrototypesChanged = true;
    std::vector<DetailPatch> m_Patches;
    std::vector<DetailPrototype> m_DetailPrototypes;
    int m_PatchCount = 0;
    int m_PatchSamples = 16;
    std::vector<Vector3f> m_RandomRotations;
    ColorRGBAf m_WavingGrassTint{0.7f, 0.6f, 0.5f, 0.0f};
    float m_WavingGrassStrength = 0.5f;
    float m_WavingGrassAmount = 0.5f;
    float m_WavingGrassSpeed = 0.5f;
    std::vector<PPtr<Texture2D>> m_PreloadTextureAtlasData;
};
