/*
 * Holds a level's lightmaps and a table of their texture IDs. m_TextureIDs runs parallel to
 * m_Lightmaps and is not serialized, so loading and each method here that changes the list must
 * call UpdateLightmapTextures before the table is used again.
 */
#include "Runtime/Graphics/LightmapSettings.h"

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>

MIVRA_IMPLEMENT_OBJECT_CLASS(LightmapSettings, kConcreteClass)

template <class TransferFunction> void LightmapSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Lightmaps, "m_Lightmaps");
    transfer.TransferWithTypeString(m_LightmapsMode, "m_LightmapsMode", "int");
}

MIVRA_IMPLEMENT_SERIALIZE(LightmapSettings)

LightmapSettings::LightmapSettings(BaseAllocator* allocator, ObjectCreationMode mode)
    : LevelGameManager(allocator, mode)
{
}

void LightmapSettings::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    UpdateLightmapTextures();
}

namespace
{
int ResolveTextureID(const PPtr<Texture2D>& reference)
{
    // A reference that resolves to no texture gives the ID 0.
    const Texture2D* texture = reference;
    return texture != nullptr ? texture->GetTextureID() : 0;
}
} // namespace

void LightmapSettings::UpdateLightmapTextures()
{
    // Resizes and zeroes in one step, so no ID of an earlier list survives, and an empty list
    // gives an empty table.
    m_TextureIDs.assign(m_Lightmaps.size(), TextureIDs{0, 0});
    for (size_t i = 0; i < m_Lightmaps.size(); ++i)
    {
        m_TextureIDs[i].lightmap = ResolveTextureID(m_Lightmaps[i].m_Lightmap);
        m_TextureIDs[i].indirect = ResolveTextureID(m_Lightmaps[i].m_IndirectLightmap);
    }
}

void LightmapSettings::SetLightmaps(const std::vector<LightmapData>& lightmaps)
{
    m_Lightmaps = lightmaps;
    UpdateLightmapTextures();
    SetDirty();
}

void LightmapSettings::ClearLightmaps()
{
    m_Lightmaps.clear();
    UpdateLightmapTextures();
    SetDirty();
}

void LightmapSettings::AppendLightmaps(const std::vector<LightmapData>& lightmaps)
{
    const int current = static_cast<int>(m_Lightmaps.size());
    const int incoming = static_cast<int>(lightmaps.size());
    int copied = incoming;
    if (current + incoming > kMaxLightmaps)
    {
        ErrorString(FormatString(
            "Can't append %i lightmaps, since that would exceed the %i lightmaps limit. Appending "
            "only %i lightmaps. Objects that use lightmaps past that limit won't get proper "
            "lightmaps.",
            incoming, kMaxLightmaps, kMaxLightmaps - current));
        // With 3 places left and 5 incoming, 3 are copied. SetLightmaps checks no limit, so the
        // list may already exceed it; the lower bound then gives 0 instead of a negative count.
        copied = std::max(kMaxLightmaps - current, 0);
    }
    m_Lightmaps.resize(current + incoming);
    std::copy_n(lightmaps.begin(), copied, m_Lightmaps.begin() + current);
    UpdateLightmapTextures();
    SetDirty();
}

LightmapSettings* GetLightmapSettings()
{
    return GetManagerOfClass<LightmapSettings>(kLightmapSettingsSlot);
}
