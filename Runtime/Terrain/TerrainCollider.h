#pragma once
// The collider that makes a terrain solid: a height-field shape over the
// terrain data's height map at the Transform's position (never turned or
// scaled), and while the world plays a static upright capsule for every
// tree whose prefab has a capsule collider.

#include "Runtime/Dynamics/Collider.h"

class Heightmap;
class TerrainData;

class TerrainCollider : public Collider
{
    MIVRA_DECLARE_OBJECT_CLASS(TerrainCollider, Collider, 154)
    MIVRA_DECLARE_SERIALIZE()

    TerrainCollider(BaseAllocator* allocator, ObjectCreationMode mode);
    ~TerrainCollider() override;

    static void InitializeClass();
    static void CleanupClass() {}

    void CreateShape() override;
    void ScaleChanged() override {}
    void ReleaseShape() override;
    void UpdateShapePose() override;

    TerrainData* GetTerrainData() const;
    void SetTerrainData(PPtr<TerrainData> terrainData);
    bool GetCreateTreeColliders() const { return m_CreateTreeColliders; }
    // 1 / terrain size along x, y and z at the last shape creation.
    const Vector3f& GetInverseSize() const { return m_InverseSize; }
    const std::vector<KitShape*>& GetTreeShapes() const { return m_TreeShapes; }

private:
    void CreateTreeColliders(const TerrainData& terrainData);
    void ReleaseTreeColliders();
    void TransformChanged(int mask);
    void TerrainChanged(int flags);

    PPtr<TerrainData> m_TerrainData;
    bool m_CreateTreeColliders = true;
    std::vector<KitShape*> m_TreeShapes;
    Vector3f m_InverseSize{1.0f, 1.0f, 1.0f};
    // The height map this collider is linked into, while its shape exists.
    Heightmap* m_LinkedHeightmap = nullptr;
};
