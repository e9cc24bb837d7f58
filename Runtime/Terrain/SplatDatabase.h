#pragma once
// The texture layers of a terrain: the layer records, their weights four to
// an RGBA weight texture (layer l in texture l / 4, channel l mod 4), and the
// base map, one colour texture mixed from the layers that distant patches
// draw instead of every layer.

#include "Runtime/Terrain/TerrainRecords.h"

#include <memory>
#include <vector>

class TerrainData;

class SplatDatabase
{
public:
    static constexpr int kMinResolution = 16;
    static constexpr int kMaxResolution = 2048;

    explicit SplatDatabase(TerrainData& owner);
    ~SplatDatabase();
    SplatDatabase(const SplatDatabase&) = delete;
    SplatDatabase& operator=(const SplatDatabase&) = delete;

    static const char* GetTypeString() { return "SplatDatabase"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Splats, "m_Splats");
        transfer.Transfer(m_AlphaTextures, "m_AlphaTextures");
        transfer.Transfer(m_AlphamapResolution, "m_AlphamapResolution");
        transfer.Transfer(m_BaseMapResolution, "m_BaseMapResolution");
    }

    const std::vector<SplatPrototype>& GetSplatPrototypes() const { return m_Splats; }
    const std::vector<PPtr<Texture2D>>& GetAlphaTextures() const { return m_AlphaTextures; }
    int GetAlphamapResolution() const { return m_AlphamapResolution; }
    int GetBaseMapResolution() const { return m_BaseMapResolution; }
    int GetDepth() const { return int(m_Splats.size()); }

    // Null for an index outside the list or an empty reference.
    Texture2D* GetAlphaTexture(int index) const;
    Texture2D* GetBasemap() const { return m_BaseMap; }
    bool IsBasemapDirty() const { return m_BaseMapDirty; }
    void SetBasemapDirty(bool dirty) { m_BaseMapDirty = dirty; }

    void SetSplatPrototypes(const std::vector<SplatPrototype>& splats);
    // Both clamp to 16..2048. A new weight resolution resets every weight.
    void SetAlphamapResolution(int resolution);
    void SetBaseMapResolution(int resolution);

    // Weights of a rectangle of weight texels: element (row j, column i,
    // layer l) at (j * width + i) * depth + l. The rectangle must lie inside.
    bool IsRectangleInside(int x, int y, int width, int height) const;
    void GetAlphamaps(int x, int y, int width, int height, float* weights) const;
    void SetAlphamaps(int x, int y, int width, int height, const float* weights);
    // Every weight texel's bytes, depth to a texel, texels row by row.
    void GetAlphamapBytes(std::vector<UInt8>& bytes) const;

    void RecalculateBasemap(bool upload);
    bool RecalculateBasemapIfDirty();
    void UploadBasemap();
    // Mends what stored data got wrong and replaces weight textures that do
    // not resolve; nothing for the loading thread's call.
    void OnAfterLoad(int mode);
    // Brings the resolutions into range and gives every layer group its weight
    // texture slot; also safe on the loading thread.
    void RepairAfterLoad();

private:
    Texture2D* AddAlphaTexture(const ColorRGBAf& color);

    TerrainData* m_Owner;
    std::vector<SplatPrototype> m_Splats;
    std::vector<PPtr<Texture2D>> m_AlphaTextures;
    int m_AlphamapResolution = 512;
    int m_BaseMapResolution = 512;
    Texture2D* m_BaseMap = nullptr;
    bool m_BaseMapDirty = true;
};

// Every texel of level 0 becomes the colour, then the mip maps follow.
void FillTextureWithColor(Texture2D& texture, const ColorRGBAf& color);
