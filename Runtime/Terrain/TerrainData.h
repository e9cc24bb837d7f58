#pragma once
// The terrain asset: the height map, the splat layers, the detail grid and
// the placed trees of one landscape. Game objects register as its users and
// hear "OnTerrainChanged" with one of the flags below whenever a part changes.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/TerrainDatabases.h"

#include <set>

class GameObject;

enum TerrainChangedFlags
{
    kHeightsChanged = 1,
    kTreeInstancesChanged = 2,
    kHeightsChangedLodPending = 4,
    kPrototypesChanged = 8,
    kDetailDensitiesChanged = 16,
    kTerrainRemoved = 256,
};

class TerrainData : public NamedObject
{
    MIVRA_DECLARE_OBJECT_CLASS(TerrainData, NamedObject, 156)
    MIVRA_DECLARE_SERIALIZE()

    TerrainData(BaseAllocator* allocator, ObjectCreationMode mode);
    ~TerrainData() override;

    void OnAfterLoad(int mode) override;
    void OnAfterLoadThreaded() override;

    // Null game objects count as the instance ID 0.
    void AddUser(const GameObject* user);
    void RemoveUser(const GameObject* user);
    bool HasUser(const GameObject* user) const;
    void UpdateUsers(int flags);
    const std::set<int>& GetUsers() const { return m_Users; }

    SplatDatabase& GetSplatDatabase() { return m_SplatDatabase; }
    TreeDatabase& GetTreeDatabase() { return m_TreeDatabase; }
    const TreeDatabase& GetTreeDatabase() const { return m_TreeDatabase; }
    DetailDatabase& GetDetailDatabase() { return m_DetailDatabase; }
    Heightmap& GetHeightmap() { return m_Heightmap; }
    const Heightmap& GetHeightmap() const { return m_Heightmap; }

private:
    // Stored data is mended once, before anything uses it; one error names
    // everything that was wrong.
    void RepairStoredData();

    SplatDatabase m_SplatDatabase;
    TreeDatabase m_TreeDatabase;
    DetailDatabase m_DetailDatabase;
    Heightmap m_Heightmap;
    std::set<int> m_Users;
};
