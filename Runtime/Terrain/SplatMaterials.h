#pragma once
// The run-time materials one terrain renderer draws with: one per group of
// four splat layers (the first-pass shader for the first group, the add-pass
// shader for the others, each group one render queue later), and one that
// draws the base map alone for distant patches. Their texture properties
// are applied again from the terrain's splat data at every request.

class Material;
class Shader;
class TerrainData;

class SplatMaterials
{
public:
    static constexpr int kMaxPassMaterials = 32;

    explicit SplatMaterials(int terrainDataInstanceID) : m_TerrainData(terrainDataInstanceID) {}
    ~SplatMaterials() { Cleanup(); }
    SplatMaterials(const SplatMaterials&) = delete;
    SplatMaterials& operator=(const SplatMaterials&) = delete;

    // The set's own array and how many of its materials to draw, valid
    // until the next cleanup; none without the terrain or its shaders.
    Material* const* GetSplatMaterials(int& count);
    Material* GetBaseMapMaterial();
    void Cleanup();

private:
    void LoadShaders();
    TerrainData* GetTerrainData() const;

    int m_TerrainData;
    Shader* m_BaseShader = nullptr;
    Shader* m_FirstPassShader = nullptr;
    Shader* m_AddPassShader = nullptr;
    Material* m_PassMaterials[kMaxPassMaterials] = {};
    Material* m_BaseMapMaterial = nullptr;
};
