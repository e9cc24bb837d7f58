/*
 * Keeps the state that textures share in step with the graphics device, the texture users and the
 * object's dirty mark. The integer setters store through ChangeSetting, which calls the virtual
 * ApplySettings, so a subclass with more than one device texture can reach them all; the users
 * then hear the mip bias. The two global switches store their new value first and then walk the
 * loaded textures, re-applying settings for anisotropy and reloading data for the size limit.
 */
#include "Runtime/Graphics/Texture.h"

#include "Runtime/Graphics/TextureDevice.h"

#include <algorithm>
#include <vector>

MIVRA_IMPLEMENT_OBJECT_CLASS(Texture, kAbstractClass)

int Texture::s_AnisoFilteringMode = 1;
int Texture::s_MasterTextureLimit = 0;

namespace
{
// Takes instance IDs rather than pointers because a reload may read from disk; each ID is resolved
// just before use, and whatever does not resolve to a Texture is passed over.
void ReloadTextures(std::vector<int>& instanceIDs)
{
    for (int instanceID : instanceIDs)
    {
        if (Texture* texture = CastWithClassTest<Texture>(Object::GetOrLoadObjectByInstanceID(instanceID)))
            texture->ReloadToGfxDevice();
    }
}
} // namespace

Texture::Texture(BaseAllocator* allocator, ObjectCreationMode mode)
    : NamedObject(allocator, mode), m_TexID(GetTextureDevice().CreateTextureID())
{
}

Texture::~Texture()
{
    m_Users.Clear();
}

void Texture::ApplySettings()
{
    m_TextureSettings.Apply(GetTextureID(), GetDimension(), HasMipMap());
    NotifyMipBiasChanged();
}

void Texture::ChangeSetting(int& setting, int value)
{
    if (value == setting)
        return;
    // The reference points into m_TextureSettings, which ApplySettings hands over as a whole, so
    // the value must be stored first.
    setting = value;
    ApplySettings();
    SetDirty();
}

void Texture::SetFilterMode(int mode)
{
    ChangeSetting(m_TextureSettings.m_FilterMode, mode);
}

void Texture::SetAnisoLevel(int level)
{
    ChangeSetting(m_TextureSettings.m_Aniso, level);
}

void Texture::SetWrapMode(int mode)
{
    ChangeSetting(m_TextureSettings.m_WrapMode, mode);
}

void Texture::SetMipMapBias(float bias)
{
    m_TextureSettings.m_MipBias = bias;
    ApplySettings();
    SetDirty();
}

template <class Notify> void Texture::ForEachUser(Notify notify)
{
    for (IntrusiveListNode& node : m_Users)
        notify(*static_cast<TextureUserNode&>(node).GetData());
}

void Texture::NotifyUVScaleChanged()
{
    ForEachUser([this](TextureUser& user) { user.OnTextureUVScaleChanged(m_UVScale); });
}

void Texture::NotifyMipBiasChanged()
{
    ForEachUser([this](TextureUser& user) { user.OnTextureMipBiasChanged(m_TextureSettings.m_MipBias); });
}

void Texture::SetAnisotropicFiltering(int mode)
{
    if (mode == s_AnisoFilteringMode)
        return;
    s_AnisoFilteringMode = mode;
    if (mode == 0)
        TextureSettings::SetAnisoLimits(1, 1);
    else if (mode == 2)
        TextureSettings::SetAnisoLimits(9, 16);
    else
        TextureSettings::SetAnisoLimits(1, 16);

    std::vector<Object*> textures;
    Object::FindLoadedObjectsOfClass(kClassID, &textures);
    for (Object* texture : textures)
        static_cast<Texture*>(texture)->ApplySettings();
}

void Texture::SetMasterTextureLimit(int limit)
{
    if (limit == s_MasterTextureLimit)
        return;
    // Stored before the reload, because uploads read the limit through GetMasterTextureLimit.
    s_MasterTextureLimit = limit;
    std::vector<int> instanceIDs;
    Object::CollectLoadedObjectsOfClass(kClassID, &instanceIDs);
    ReloadTextures(instanceIDs);
}

void Texture::ReloadAllTextures()
{
    std::vector<int> instanceIDs;
    Object::CollectLoadedObjectsOfClass(kClassID, &instanceIDs);
    std::sort(instanceIDs.begin(), instanceIDs.end());
    ReloadTextures(instanceIDs);
}
