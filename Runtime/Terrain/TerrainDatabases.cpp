/*
 * Keeps the placed trees and their kinds consistent and tells the terrain's users about edits.
 * Edits to the instance list end in TreesChanged, which validates, marks the asset dirty and then
 * sends the message, so receivers see only valid trees. Changes of kinds go through
 * RefreshPrototypes, which rebuilds the render data first.
 */
#include "Runtime/Terrain/TerrainDatabases.h"

#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>

namespace
{
float ClampUnit(float value)
{
    // std::clamp would hand a NaN back unchanged, so it is caught first and becomes 0.
    return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
}
} // namespace

void TreeDatabase::ValidateTrees()
{
    const int last = int(m_Prototypes.size()) - 1;
    for (TreeInstance& tree : m_Instances)
    {
        tree.position =
            Vector3f(ClampUnit(tree.position.x), ClampUnit(tree.position.y), ClampUnit(tree.position.z));
        // Without kinds no index is valid.
        tree.index = last < 0 ? -1 : std::clamp(tree.index, 0, last);
    }
}

void TreeDatabase::PlaceOnTerrain(TreeInstance& tree) const
{
    const Heightmap& heightmap = m_Owner->GetHeightmap();
    // Stored as a share of the terrain height: ground at 30 on a terrain 120 high gives 0.25. The
    // callers run ValidateTrees afterwards, which brings the result into 0 to 1.
    tree.position.y =
        heightmap.GetInterpolatedHeight(tree.position.x, tree.position.z) / heightmap.GetSize().y;
}

void TreeDatabase::TreesChanged()
{
    ValidateTrees();
    m_Owner->SetDirty();
    m_Owner->UpdateUsers(kTreeInstancesChanged);
}

void TreeDatabase::SetTreeInstances()
{
    TreesChanged();
}

void TreeDatabase::AddTree(const TreeInstance& tree)
{
    m_Instances.push_back(tree);
    PlaceOnTerrain(m_Instances.back());
    TreesChanged();
}

int TreeDatabase::RemoveTrees(float px, float pz, float r, int k)
{
    const auto removed = std::erase_if(m_Instances,
                                       [&](const TreeInstance& tree)
                                       {
                                           const float dx = tree.position.x - px;
                                           const float dz = tree.position.z - pz;
                                           // Only the horizontal distance counts, and the rim
                                           // belongs to the circle. With r = 0.1, offsets of 0.03
                                           // and 0.04 give 0.0025 against 0.01, so the tree goes.
                                           return (k == -1 || tree.index == k) && dx * dx + dz * dz <= r * r;
                                       });
    if (removed == 0)
        return 0;
    TreesChanged();
    return int(removed);
}

void TreeDatabase::RecalculateTreePositions()
{
    for (TreeInstance& tree : m_Instances)
        PlaceOnTerrain(tree);
    TreesChanged();
}

void TreeDatabase::SetTreePrototypes(const std::vector<TreePrototype>& prototypes)
{
    m_Prototypes = prototypes;
    // A shorter list can leave trees with an index past its end, so they are clamped before
    // RefreshPrototypes notifies the users.
    ValidateTrees();
    RefreshPrototypes();
    m_Owner->SetDirty();
}

void TreeDatabase::RefreshPrototypes()
{
    // Clearing before the resize gives each kind a fresh record instead of one that still carries
    // its former prefab's data.
    m_RenderData.clear();
    m_RenderData.resize(m_Prototypes.size());
    for (std::size_t i = 0; i < m_Prototypes.size(); ++i)
        m_RenderData[i].Refresh(m_Prototypes[i]);
    m_Owner->UpdateUsers(kPrototypesChanged);
}

void TreeDatabase::RemoveTreePrototype(int)
{
    ErrorString("only implemented in editor");
}
