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

// The detail grid needs the tree lists above for its stored record.
#include "Runtime/Terrain/DetailDatabase.h"
