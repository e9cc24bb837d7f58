#pragma once
// The scene's list of lightmaps, which renderers index with their lightmap
// index. Beside the references it keeps the device texture IDs of every
// entry, rebuilt whenever the list changes, so that drawing binds a
// lightmap without resolving references.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Texture2D.h"

#include <vector>

struct LightmapData
{
    PPtr<Texture2D> m_Lightmap;
    PPtr<Texture2D> m_IndirectLightmap;

    static const char* GetTypeString() { return "LightmapData"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Lightmap, "m_Lightmap");
        transfer.Transfer(m_IndirectLightmap, "m_IndirectLightmap");
    }
};

class LightmapSettings : public LevelGameManager
{
    MIVRA_DECLARE_OBJECT_CLASS(LightmapSettings, LevelGameManager, 157)
    MIVRA_DECLARE_SERIALIZE()

    // Appended lightmaps fill at most this many entries: index 254 does not
    // count as lightmapped and 255 means none.
    static constexpr int kMaxLightmaps = 254;

    struct TextureIDs
    {
        int lightmap;
        int indirect;
    };

    LightmapSettings(BaseAllocator* allocator, ObjectCreationMode mode);

    void OnAfterLoad(int mode) override;

    const std::vector<LightmapData>& GetLightmaps() const { return m_Lightmaps; }
    void SetLightmaps(const std::vector<LightmapData>& lightmaps);
    void ClearLightmaps();
    // The lightmaps of an additively loaded level, after its renderers'
    // indices were shifted by the current count. Past the limit the entries
    // stay null, with a report.
    void AppendLightmaps(const std::vector<LightmapData>& lightmaps);
    // Resolves every entry (loading it when needed); 0 for a missing texture.
    void UpdateLightmapTextures();
    // One pair per entry, as of the last rebuild.
    const std::vector<TextureIDs>& GetLightmapTextureIDs() const { return m_TextureIDs; }

    // Single (0) or dual (1) lightmaps; read and written without a rebuild.
    int m_LightmapsMode = 1;

private:
    std::vector<TextureIDs> m_TextureIDs;
    std::vector<LightmapData> m_Lightmaps;
};

// Null while no level provides one.
LightmapSettings* GetLightmapSettings();
