#pragma once
// A terrain's grass and small detail objects: a square grid of patches, in
// each one square grid of densities per layer present there, the layers'
// prototypes with the geometry one instance is made of, and the atlas that
// holds every prototype's texture. Builds one mesh per patch and render mode
// on request; the detail renderer keeps them.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Terrain/TerrainDatabases.h"
#include "Runtime/Terrain/TerrainRecords.h"

#include <string>
#include <vector>

class Mesh;
class TerrainData;
class Texture2D;

// What one instance of a prototype is made of, uvs in atlas space; empty
// when the prototype cannot be drawn.
struct DetailTemplate
{
    std::vector<Vector3f> vertices;
    std::vector<Vector3f> normals;
    std::vector<Vector2f> uvs;
    std::vector<ColorRGBA32> colors;
    std::vector<UInt16> triangles;
    // Where positions repeat (as a box's do at its corners), the distinct
    // ones bit for bit in order of first use, and each vertex's offset in
    // floats into them: instances move each position once. Empty otherwise.
    std::vector<Vector3f> distinctVertices;
    std::vector<int> distinctOffsets;
};

class DetailDatabase
{
public:
    enum RenderMode
    {
        kBillboards = 0,
        kVertexLit = 1,
        kWavingMeshes = 2,
        kRenderModeCount = 3,
    };
    static constexpr int kMaxPatchVertices = 50000;

    DetailDatabase(TerrainData& owner, TreeDatabase& trees) : m_Owner(&owner), m_Trees(&trees) {}
    ~DetailDatabase();
    DetailDatabase(const DetailDatabase&) = delete;
    DetailDatabase& operator=(const DetailDatabase&) = delete;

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

    // Sample rectangles of the whole grid; arrays are row-major, width
    // columns, at least width x height long.
    void GetLayer(int xBase, int yBase, int width, int height, int layer, int* out) const;
    void SetLayers(int xBase, int yBase, int width, int height, int layer, const int* map);
    // The prototype indices present, increasing; only counted without out.
    int GetSupportedLayers(int xBase, int yBase, int width, int height, int* out) const;
    // Replaces the grid with empty patches; the prototypes stay.
    void SetDetailResolution(int resolution, int resolutionPerPatch);
    void ResetDirtyDetails();
    void SetDetailPrototypes(const std::vector<DetailPrototype>& prototypes);
    void RemoveDetailPrototype(int index);

    bool PatchIsEmpty(int x, int y) const;
    bool PatchIsDirty(int x, int y) const;

    // Template geometry and atlas for every prototype.
    void RefreshPrototypes();
    void RefreshPrototypesIfChanged();
    void MarkPrototypesChanged() { m_PrototypesChanged = true; }
    bool ArePrototypesChanged() const { return m_PrototypesChanged; }
    // On the loading thread: packs the stored atlas sources ahead of the
    // first refresh, which then only uploads it.
    void PackPreloadedAtlas();

    // Null when the patch has nothing to draw in the mode. A spare mesh is
    // refilled instead of making one (its channels keep their memory) and
    // stays the caller's when null is returned.
    Mesh* CreatePatchMesh(int patchX, int patchY, const Vector3f& terrainSize, int lightmapIndex, int mode,
                          float density, Mesh* spare = nullptr);
    void CountPatchGeometry(const DetailPatch& patch, int mode, float density, int& vertexCount,
                            int& indexCount) const;
    void FillPatchMesh(Mesh& mesh, int patchX, int patchY, const Vector3f& terrainSize, int mode,
                       float density, int vertexCount, int indexCount);

    // Brings the patch grid in step with its own counts: the grid gets
    // m_PatchCount squared patches, layers outside the prototypes go, and
    // every density block has its full size.
    void RepairAfterLoad(std::string& problems);

    const std::vector<DetailPatch>& GetPatches() const { return m_Patches; }
    const std::vector<DetailPrototype>& GetDetailPrototypes() const { return m_DetailPrototypes; }
    // Empty for a prototype without geometry (or before the first refresh).
    const DetailTemplate& GetTemplate(std::size_t prototype) const;
    int GetPatchCount() const { return m_PatchCount; }
    int GetPatchSamples() const { return m_PatchSamples; }
    int GetResolution() const { return m_PatchCount * m_PatchSamples; }
    Texture2D* GetAtlasTexture() const { return m_AtlasTexture; }
    const std::vector<PPtr<Texture2D>>& GetPreloadTextureAtlasData() const
    {
        return m_PreloadTextureAtlasData;
    }
    void SetPreloadTextureAtlasData(const std::vector<PPtr<Texture2D>>& textures)
    {
        m_PreloadTextureAtlasData = textures;
    }

    const ColorRGBAf& GetWavingGrassTint() const { return m_WavingGrassTint; }
    void SetWavingGrassTint(const ColorRGBAf& tint) { m_WavingGrassTint = tint; }
    float GetWavingGrassStrength() const { return m_WavingGrassStrength; }
    void SetWavingGrassStrength(float value) { m_WavingGrassStrength = value; }
    float GetWavingGrassAmount() const { return m_WavingGrassAmount; }
    void SetWavingGrassAmount(float value) { m_WavingGrassAmount = value; }
    float GetWavingGrassSpeed() const { return m_WavingGrassSpeed; }
    void SetWavingGrassSpeed(float value) { m_WavingGrassSpeed = value; }

private:
    // One patch's share of a sample rectangle: its local sample range.
    struct PatchArea
    {
        int px, py, lx0, lx1, ly0, ly1;
    };
    template <class Visit>
    void ForEachPatchArea(int xBase, int yBase, int width, int height, const Visit& visit) const;
    const DetailPatch* FindPatch(int x, int y) const;
    int AddLayerToPatch(DetailPatch& patch, int layer);
    void RemoveLayerFromPatch(DetailPatch& patch, int slot);
    void MarkTerrainDataDirty();
    // One texture per prototype, none where it has none.
    void BuildPrototypeGeometry(std::vector<Texture2D*>& textures);
    void ClearPrototypeGeometry(DetailTemplate& geometry, const std::string& message);
    void MapUVs(DetailTemplate& geometry, const Rectf& rect);
    bool CreateAtlasTexture();

    bool m_PrototypesChanged = true;
    std::vector<DetailPatch> m_Patches;
    std::vector<DetailPrototype> m_DetailPrototypes;
    std::vector<DetailTemplate> m_Templates;
    TerrainData* m_Owner;
    TreeDatabase* m_Trees;
    int m_PatchCount = 0;
    int m_PatchSamples = 16;
    std::vector<Vector3f> m_RandomRotations;
    Texture2D* m_AtlasTexture = nullptr;
    // Set by the load-time packing until the next refresh uploads the atlas.
    bool m_AtlasPreloaded = false;
    ColorRGBAf m_WavingGrassTint{0.7f, 0.6f, 0.5f, 0.0f};
    float m_WavingGrassStrength = 0.5f;
    float m_WavingGrassAmount = 0.5f;
    float m_WavingGrassSpeed = 0.5f;
    Rand m_Random{0};
    std::vector<PPtr<Texture2D>> m_PreloadTextureAtlasData;
    std::vector<Rectf> m_PreloadedAtlasRects;
};
