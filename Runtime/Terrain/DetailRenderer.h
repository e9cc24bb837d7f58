#pragma once
// Draws one terrain's grass and detail objects for one camera at a time:
// the patches within the view distance get one mesh per render mode, built
// once and cached, and the visible ones are queued for the camera with the
// waving-grass properties. Patches a render no longer touches leave the
// cache. Not an engine object: the managed terrain code owns it.

#include "Runtime/Math/Vector3.h"
#include "Runtime/Terrain/DetailDatabase.h"

#include <map>
#include <vector>

class Camera;
class Material;
class Mesh;
class TerrainData;

struct DetailPatchMeshEntry
{
    Mesh* mesh = nullptr;
    bool visible = false;
    bool empty = false;
    bool built = false;
    int lastRender = 0;
    int patchX = 0;
    int patchY = 0;
};

class DetailRenderer
{
public:
    static constexpr int kModeCount = DetailDatabase::kRenderModeCount;

    DetailRenderer(int terrainDataInstanceID, const Vector3f& position, int lightmapIndex);
    ~DetailRenderer();
    DetailRenderer(const DetailRenderer&) = delete;
    DetailRenderer& operator=(const DetailRenderer&) = delete;

    // Without a camera or terrain data nothing is drawn.
    void Render(Camera* camera, float viewDistance, int layer, float density);
    void ReloadDirtyDetails();
    void ReloadAllDetails();
    // Destroys the materials and every cached mesh.
    void Cleanup();

    int GetLightmapIndex() const { return m_LightmapIndex; }
    void SetLightmapIndex(int index) { m_LightmapIndex = index & 0xff; }
    int GetRenderCount() const { return m_RenderCount; }
    float GetWaveTime() const { return m_WaveTime; }
    const std::map<int, DetailPatchMeshEntry>& GetCache(int mode) const { return m_Caches[mode]; }
    Material* GetMaterial(int mode) const { return m_Materials[mode]; }

private:
    using Cache = std::map<int, DetailPatchMeshEntry>;
    TerrainData* GetTerrainData() const;
    DetailPatchMeshEntry& FetchPatch(DetailDatabase& details, int x, int y, int mode, float density);
    void CleanupPatches(Cache& cache);
    static void DropEntry(Cache& cache, Cache::iterator& entry);
    void KeepAsSpare(Cache& cache, Cache::iterator& entry);
    void DestroySpares();

    Material* m_Materials[kModeCount] = {};
    int m_TerrainData = 0;
    Vector3f m_TerrainSize = Vector3f::zero;
    int m_LightmapIndex = 255;
    Cache m_Caches[kModeCount];
    // Meshes of patches the last render left, refilled for patches coming
    // into view; those still unused after a render are destroyed.
    std::vector<Mesh*> m_SpareMeshes;
    Vector3f m_Position;
    int m_RenderCount = 0;
    // An unusable terrain size or distance is reported once.
    bool m_ReportedUnusableArea = false;
    bool m_ReportedDensity = false;
    float m_WaveTime = 0.0f;
};
