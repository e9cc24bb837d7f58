#pragma once
// The abstract base of every texture asset: its name on the graphics device,
// its sampling settings, the UV scale and texel size shaders read, and the
// texture environments that bind it and hear of its changes. Also the two
// global quality switches: the anisotropic filtering mode and the master
// texture limit.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/GfxDevice/TextureDimension.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/IntrusiveList.h"

class ImageReference;

// What binds a texture (a texture environment); the texture pushes changes of
// its UV scale and mip bias into it and does not own it.
class TextureUser
{
public:
    virtual void OnTextureUVScaleChanged(const Vector2f& uvScale) = 0;
    virtual void OnTextureMipBiasChanged(float mipBias) = 0;

protected:
    ~TextureUser() = default;
};

using TextureUserNode = ListNode<TextureUser>;

class Texture : public NamedObject
{
    MIVRA_DECLARE_OBJECT_CLASS(Texture, NamedObject, 27)

    Texture(BaseAllocator* allocator, ObjectCreationMode mode);
    // The users stay alive, unlinked.
    ~Texture() override;

    void CheckConsistency() override { m_TextureSettings.CheckConsistency(); }
    // The unused-asset pass need not look into a texture for references.
    bool HasNoTrackedReferences() const override { return true; }

    virtual int GetDimension() const = 0;
    // Copies an image of the texture into the destination; false when none is available.
    virtual bool ExtractImage(ImageReference* destination, int imageIndex) const = 0;
    virtual int GetDataWidth() const = 0;
    virtual int GetDataHeight() const = 0;
    virtual int GetTextureID() const { return m_TexID; }
    virtual int GetGLWidth() const { return GetDataWidth(); }
    virtual int GetGLHeight() const { return GetDataHeight(); }
    // Hands the settings to the device texture and the mip bias to the users.
    virtual void ApplySettings();
    virtual bool HasMipMap() const { return false; }
    // Deletes the device texture and uploads the data again.
    virtual void ReloadToGfxDevice() = 0;

    const TextureSettings& GetSettings() const { return m_TextureSettings; }
    int GetFilterMode() const { return m_TextureSettings.m_FilterMode; }
    int GetAnisoLevel() const { return m_TextureSettings.m_Aniso; }
    int GetWrapMode() const { return m_TextureSettings.m_WrapMode; }
    float GetMipMapBias() const { return m_TextureSettings.m_MipBias; }
    void SetFilterMode(int mode);
    void SetAnisoLevel(int level);
    void SetWrapMode(int mode);
    // Re-applies and marks even when the bias is unchanged.
    void SetMipMapBias(float bias);

    const Vector2f& GetUVScale() const { return m_UVScale; }
    const Vector2f& GetTexelSize() const { return m_TexelSize; }

    // Moves a user (out of any list it is in) to the end of the user list.
    void AddUser(TextureUserNode& node) { m_Users.PushBack(node); }
    int GetUserCount() const { return m_Users.Count(); }
    void NotifyUVScaleChanged();
    void NotifyMipBiasChanged();

    static int GetAnisotropicFiltering() { return s_AnisoFilteringMode; }
    // 0 disabled, 1 per texture, 2 forced on; a change re-applies every loaded texture.
    static void SetAnisotropicFiltering(int mode);
    static int GetMasterTextureLimit() { return s_MasterTextureLimit; }
    // A change uploads every loaded texture again.
    static void SetMasterTextureLimit(int limit);
    // Uploads every loaded texture again, in ascending order of instance ID.
    static void ReloadAllTextures();

protected:
    void SetUVScale(const Vector2f& scale) { m_UVScale = scale; }
    void SetTexelSize(const Vector2f& size) { m_TexelSize = size; }

    TextureSettings m_TextureSettings;

private:
    // Stores, applies and marks the object changed, unless the value is the current one.
    void ChangeSetting(int& setting, int value);
    template <class Notify> void ForEachUser(Notify notify);

    int m_TexID;
    Vector2f m_UVScale{1.0f, 1.0f};
    Vector2f m_TexelSize{1.0f, 1.0f};
    IntrusiveList m_Users;

    static int s_AnisoFilteringMode;
    static int s_MasterTextureLimit;
};
