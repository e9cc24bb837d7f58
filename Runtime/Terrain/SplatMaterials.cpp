/*
 * Creates, fills and destroys the materials that draw a terrain's splat layers. Materials are made
 * on first request and kept, while the layer textures, scales and offsets are written to them
 * again on each call of GetSplatMaterials. The terrain is looked up by instance ID each time, and
 * a null result ends the request early. Cleanup destroys the materials and clears their pointers,
 * so a later request makes new ones.
 */
#include "Runtime/Terrain/SplatMaterials.h"

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/ScriptMapper.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Terrain/TerrainData.h"

#include <algorithm>
#include <cstdio>

namespace
{
FastPropertyName MainTexProperty()
{
    static const FastPropertyName name = MakePropertyName("_MainTex");
    return name;
}

FastPropertyName ControlProperty()
{
    static const FastPropertyName name = MakePropertyName("_Control");
    return name;
}

FastPropertyName SplatProperty(int slot)
{
    // A local array, so the digit at index 6 can be replaced; slot must be a single digit, here 0
    // to 3.
    char name[] = "_Splat0";
    name[6] = char('0' + slot);
    return MakePropertyName(name);
}

// A layer past the end clears the slot, which happens for layer 0 when the terrain has no layers.
void SetupSplat(Material& material, FastPropertyName property, int layer, const SplatDatabase& splats,
                const Vector3f& size)
{
    const std::vector<SplatPrototype>& prototypes = splats.GetSplatPrototypes();
    if (layer >= int(prototypes.size()))
    {
        material.SetTexture(property, nullptr);
        return;
    }
    const SplatPrototype& prototype = prototypes[layer];
    material.SetTexture(property, static_cast<Texture2D*>(prototype.texture));
    // Repeats across the terrain: size 1000 with tiles of 10 gives 100. An offset of 5 then
    // becomes 5 / 1000 * 100, half a tile.
    const Vector2f scale(size.x / prototype.tileSize.x, size.z / prototype.tileSize.y);
    material.SetTextureScale(property, scale);
    material.SetTextureOffset(property, Vector2f((prototype.tileOffset.x / size.x) * scale.x,
                                                 scale.y * (prototype.tileOffset.y / size.z)));
}

// Takes the pointer by reference so that it ends up null and the next request sees that the
// material is gone.
void Destroy(Material*& material)
{
    if (material != nullptr)
        DestroyObjectLocked(material);
    material = nullptr;
}
} // namespace

TerrainData* SplatMaterials::GetTerrainData() const
{
    return PPtr<TerrainData>(m_TerrainData);
}

void SplatMaterials::LoadShaders()
{
    // The base shader stands for all three: once it is found, none is looked up again.
    if (m_BaseShader != nullptr)
        return;
    ScriptMapper* mapper = GetScriptMapperIfExists();
    if (mapper == nullptr)
        return;
    m_BaseShader = mapper->FindShader("Diffuse");
    m_FirstPassShader = mapper->FindShader("Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass");
    m_AddPassShader = mapper->FindShader("Hidden/TerrainEngine/Splatmap/Lightmap-AddPass");
}

Material* const* SplatMaterials::GetSplatMaterials(int& count)
{
    count = 0;
    LoadShaders();
    TerrainData* terrain = GetTerrainData();
    if (terrain == nullptr)
        return m_PassMaterials;
    const SplatDatabase& splats = terrain->GetSplatDatabase();
    const Vector3f size = terrain->GetHeightmap().GetSize();
    // At least one pass, so a terrain without layers still gets a material; at most 128 layers,
    // the size of the array times four.
    const int layers = std::min(std::max(splats.GetDepth(), 1), 4 * kMaxPassMaterials);
    for (int i = 0; i < layers; ++i)
    {
        const int m = i / 4;
        Material*& material = m_PassMaterials[m];
        if (i % 4 == 0)
        {
            if (material == nullptr)
            {
                // Without its shader the group cannot draw: the list ends.
                Shader* shader = m == 0 ? m_FirstPassShader : m_AddPassShader;
                if (shader == nullptr)
                    return m_PassMaterials;
                material = Material::CreateMaterial(*shader, Object::kHideAndDontSave);
                // Done only on creation, so later groups draw after earlier ones and kept
                // materials do not move further back.
                material->SetCustomRenderQueue(material->GetRenderQueue() + m);
            }
            // Raised as soon as a group has its material, so every early return below reports a
            // matching count.
            count = m + 1;
            if (material->HasProperty(MainTexProperty()))
                material->SetTexture(MainTexProperty(), splats.GetBasemap());
            // A shader not tagged for four splats gets no control or splat textures, and the list
            // ends with its material.
            if (material->GetTag("SplatCount", false, "") != "4")
                return m_PassMaterials;
        }
        material->SetTexture(ControlProperty(), splats.GetDepth() == 0 ? nullptr : splats.GetAlphaTexture(m));
        SetupSplat(*material, SplatProperty(i % 4), i, splats, size);
    }
    return m_PassMaterials;
}

Material* SplatMaterials::GetBaseMapMaterial()
{
    LoadShaders();
    // Kept only while it still has a texture. One made before the base map existed is destroyed
    // and made again at the next request.
    if (m_BaseMapMaterial != nullptr && m_BaseMapMaterial->GetTexture(MainTexProperty()) != nullptr)
        return m_BaseMapMaterial;
    Destroy(m_BaseMapMaterial);
    TerrainData* terrain = GetTerrainData();
    if (m_BaseShader == nullptr || terrain == nullptr)
        return nullptr;
    m_BaseMapMaterial = Material::CreateMaterial(*m_BaseShader, Object::kHideAndDontSave);
    m_BaseMapMaterial->SetTexture(MainTexProperty(), terrain->GetSplatDatabase().GetBasemap());
    return m_BaseMapMaterial;
}

void SplatMaterials::Cleanup()
{
    for (Material*& material : m_PassMaterials)
        Destroy(material);
    Destroy(m_BaseMapMaterial);
}
