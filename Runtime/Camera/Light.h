#pragma once
// The component that lights a scene: a spot, directional or point light.
// Besides its stored settings it keeps what the render loops read every
// frame, recomputed when a setting or its transform changes: the world-to-
// light matrix, the final colour, the light textures with their matrix
// mode, the light-type keyword and a cached fixed-function description.
// While it is enabled on an active game object it is in the scene's light
// manager, and it keeps its halo and lens-flare entries up to date.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/BitField.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"

class Texture;

enum LightType
{
    kLightSpot = 0,
    kLightDirectional = 1,
    kLightPoint = 2,
};

enum LightRenderMode
{
    kLightRenderAuto = 0,
    kLightRenderImportant = 1,
    kLightRenderNotImportant = 2,
};

enum LightmappingMode
{
    kLightmappingRealtimeOnly = 0,
    kLightmappingAuto = 1,
    kLightmappingBakedOnly = 2,
};

// How the light texture matrix maps world space.
enum LightTextureMode
{
    kLightTextureSpot = 0,
    kLightTexturePoint = 1,
    kLightTextureDirectionalCookie = 3,
    kLightTextureDirectional = 4,
};

// Indices of the light keywords, in the order of the keyword registry.
enum LightKeyword
{
    kLightKeywordSpot = 0,
    kLightKeywordDirectional,
    kLightKeywordDirectionalCookie,
    kLightKeywordPoint,
    kLightKeywordPointCookie,
    kLightKeywordCount,
};

struct ShadowSettings
{
    int m_Type = 0;
    int m_Resolution = -1;
    float m_Strength = 1.0f;
    int m_Projection = 1;
    float m_Bias = 0.05f;

    static const char* GetTypeString() { return "ShadowSettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

class Light : public Behaviour
{
    MIVRA_DECLARE_OBJECT_CLASS(Light, Behaviour, 108)
    MIVRA_DECLARE_SERIALIZE()

    Light(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Light() override;

    static void InitializeClass();
    static void CleanupClass() {}

    void OnAfterLoad(int mode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;

    void OnTransformChanged();
    void SetupDerivedParameters();
    void UpdateHalo();
    void UpdateFlare();

    // Setters: each marks the light dirty and counts a change unless said otherwise.
    void SetType(int type);
    void SetColor(const ColorRGBAf& color);
    // Kept within [0, 8].
    void SetIntensity(float intensity);
    void SetShadows(int shadowType);
    // Nothing when the texture is the present one.
    void SetCookie(Texture* cookie);
    // Neither dirty nor counted; nothing when the flare is the present one.
    void SetFlare(Object* flare);
    // What scripts set: a range at or below 0 is stored as 0; the spot angle
    // is repaired by CheckConsistency.
    void SetRange(float range);
    void SetSpotAngle(float degrees);
    void SetShadowStrength(float strength);
    void SetRenderMode(int mode);
    void SetCullingMask(std::uint32_t mask);

    int GetType() const { return m_Type; }
    const ColorRGBAf& GetColor() const { return m_Color; }
    float GetIntensity() const { return m_Intensity; }
    float GetRange() const { return m_Range; }
    float GetSpotAngle() const { return m_SpotAngle; }
    float GetCookieSize() const { return m_CookieSize; }
    float GetCotanHalfSpotAngle() const { return m_CotanHalfSpotAngle; }
    const ShadowSettings& GetShadowSettings() const { return m_Shadows; }
    int GetShadows() const { return m_Shadows.m_Type; }
    int GetRenderMode() const { return m_RenderMode; }
    std::uint32_t GetCullingMask() const { return m_CullingMask.m_Bits; }
    bool GetDrawHalo() const { return m_DrawHalo; }
    // As loaded data sets it; the next UpdateHalo takes it.
    void SetDrawHalo(bool draw) { m_DrawHalo = draw; }
    // The stored mode, in effect only for a light that was lightmapped.
    int GetLightmappingMode() const
    {
        return m_ActuallyLightmapped ? m_Lightmapping : kLightmappingRealtimeOnly;
    }
    // Null when unset or not loadable.
    Texture* GetCookie() const;
    PPtr<Object> GetFlare() const { return m_Flare; }

    int GetChangeCount() const { return m_ChangeCount; }
    int GetTextureMode() const { return m_TextureMode; }
    int GetKeyword() const { return m_Keyword; }
    const ColorRGBAf& GetFinalColor() const { return m_FinalColor; }
    int GetTextureInstanceID() const { return m_TextureID; }
    int GetTextureBInstanceID() const { return m_TextureBID; }
    const Matrix4x4f& GetWorldToLightMatrix() const { return m_WorldToLight; }
    int GetHaloHandle() const { return m_HaloHandle; }
    int GetFlareHandle() const { return m_FlareHandle; }

    Vector3f GetWorldPosition() const;
    // The world direction of the light's local axis.
    Vector3f GetWorldAxis(const Vector3f& axis) const;
    // What the choice of the main light compares: 0 for a light that
    // cannot be the main light.
    float GetMainLightBrightness() const;
    // 1 / (1 + 25 / range^2 x squared distance).
    float GetAttenuation(float squaredDistance) const;

    // The light texture matrix for the mode; the directional mode without a
    // cookie leaves the output as it was.
    void CalculateLightMatrix(int textureMode, const Matrix4x4f& worldToLight, Matrix4x4f& out) const;
    void CalculateLightMatrix(Matrix4x4f& out) const
    {
        CalculateLightMatrix(m_TextureMode, m_WorldToLight, out);
    }
    // Switches the light-type keyword of the global keyword set to this light's.
    void SetLightKeyword() const;
    // "_LightColor0" = scale x final colour, and the light textures that are set.
    void SetLightTextureParams(float colorScale) const;
    void CalculateFixedFunctionLight(GfxVertexLight& out) const;
    // Binds the light to a fixed-function light of the graphics device,
    // re-sending it only when another light or an older version is bound there.
    void SetupFixedFunctionLight(int index);

    // Enabled on an active game object.
    bool IsActiveAndEnabled() const;

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    void Changed();
    void CacheWorldToLightMatrix();
    int GetLayer() const;

    Matrix4x4f m_WorldToLight = Matrix4x4f::identity;
    ShadowSettings m_Shadows;
    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 1.0f};
    PPtr<Object> m_Flare;
    PPtr<Texture> m_Cookie;
    BitField m_CullingMask{0xFFFFFFFFu};
    float m_Intensity = 1.0f;
    float m_Range = 10.0f;
    float m_SpotAngle = 30.0f;
    float m_CookieSize = 10.0f;
    float m_CotanHalfSpotAngle = 1.0f;
    int m_RenderMode = kLightRenderAuto;
    int m_Lightmapping = kLightmappingAuto;
    int m_Type = kLightPoint;
    bool m_DrawHalo = false;
    bool m_ActuallyLightmapped = false;
    int m_TextureMode = kLightTexturePoint;
    int m_Keyword = kLightKeywordDirectional;
    // Derived: intensity x colour, and the light textures by instance ID.
    ColorRGBAf m_FinalColor{0.0f, 0.0f, 0.0f, 0.0f};
    int m_TextureID = 0;
    int m_TextureBID = 0;
    int m_HaloHandle = 0;
    int m_FlareHandle = 0;
    GfxVertexLight m_FixedFunctionLight;
    int m_FixedFunctionVersion = -1;
    int m_ChangeCount = 0;
};

// The attenuation curve of the built-in attenuation lookup, over the
// squared distance divided by the squared range: 1 / (1 + 25 x), fading
// linearly to 0 between 64 % and 100 % of the range.
float ComputeLightFalloff(float normalizedSquaredDistance);

// The built-in attenuation lookup that point and spot lights sample; the
// built-in textures install it when they are made. Without one those
// lights leave that texture unset.
void SetLightAttenuationTexture(Texture* texture);
Texture* GetLightAttenuationTexture();
