/*
 * Turns a light's stored settings and its transform into the values the render loops read, and
 * passes them on to the scene's light manager, the halo manager, the flare manager and the
 * graphics device. Most setters store a value, raise the change counter through Changed and
 * rebuild the derived values in SetupDerivedParameters, which ends by refreshing the halo and
 * flare entries. The change counter is the link to the fixed-function path: a cached description
 * or a bound device light counts as current only while its number equals the counter. The
 * installed managers, the attenuation texture and the light keyword now set are file-level state
 * shared by all lights.
 */
#include "Runtime/Camera/Light.h"

#include "External/shaderlang/Library/PropertySheet.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/LightHaloFlare.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cmath>
#include <type_traits>

MIVRA_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(Light, kConcreteClass, &Light::InitializeClass,
                                            &Light::CleanupClass)
MIVRA_IMPLEMENT_SERIALIZE(Light)

namespace
{
// Marks the settings an inspector shows first.
constexpr TransferMetaFlags kLightSettingMetaFlag = 0x800;
constexpr int kCubemapClassID = 89;
constexpr int kFlareClassID = 121;
constexpr float kMaxIntensity = 8.0f;
// The flare manager skips these layers' occluders.
constexpr std::uint32_t kFlareIgnoreMask = 6;

// Neither manager is owned here: installing one only stores the pointer, and a light asks for its
// entry at its next UpdateHalo or UpdateFlare.
LightHaloManager* s_HaloManager = nullptr;
LightFlareManager* s_FlareManager = nullptr;
// Kept as an instance ID, with 0 for none, and resolved to a texture each time it is needed.
int s_AttenuationTextureID = 0;
// kLightKeywordCount while no light keyword is set.
int s_CurrentLightKeyword = kLightKeywordCount;

// The keyword must be below kLightKeywordCount: that value means "none" and would read past the
// end of the table.
std::uint32_t LightKeywordBit(int keyword)
{
    // The rows must stay in the order of the LightKeyword enum, which indexes them. The registry
    // is asked once, at the first call.
    static const std::uint32_t bits[kLightKeywordCount] = {
        1u << GetShaderKeywordIndex("SPOT"), 1u << GetShaderKeywordIndex("DIRECTIONAL"),
        1u << GetShaderKeywordIndex("DIRECTIONAL_COOKIE"), 1u << GetShaderKeywordIndex("POINT"),
        1u << GetShaderKeywordIndex("POINT_COOKIE")};
    return bits[keyword];
}

// For 90 degrees the half angle is 0.7854 radians and the result 1; for 30 degrees it is about
// 3.73. An angle of 0 would divide by zero, which the lower limit of 1 degree in CheckConsistency
// prevents.
float CotangentOfHalfAngle(float degrees)
{
    const float radians = 0.5f * degrees / 360.0f * 2.0f * 3.1415927f;
    return std::cos(radians) / std::sin(radians);
}

bool IsCubemap(const Texture& texture)
{
    return Object::IsDerivedFromClassID(texture.GetClassID(), kCubemapClassID);
}

// Null while there are no render settings, so each caller tests the result before using it.
LightManager* GetSceneLightManager()
{
    RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? &settings->GetLightManager() : nullptr;
}
} // namespace

void SetLightHaloManager(LightHaloManager* manager)
{
    s_HaloManager = manager;
}

LightHaloManager* GetLightHaloManager()
{
    return s_HaloManager;
}

void SetLightFlareManager(LightFlareManager* manager)
{
    s_FlareManager = manager;
}

LightFlareManager* GetLightFlareManager()
{
    return s_FlareManager;
}

// Lights copy this ID in SetupDerivedParameters, so a light that is already set up takes a new
// texture only when that runs again.
void SetLightAttenuationTexture(Texture* texture)
{
    s_AttenuationTextureID = texture != nullptr ? texture->GetInstanceID() : 0;
}

Texture* GetLightAttenuationTexture()
{
    return PPtr<Texture>(s_AttenuationTextureID);
}

// Whole numbers are stored under the type name "int".
template <class TransferFunction> void ShadowSettings::Transfer(TransferFunction& transfer)
{
    transfer.TransferWithTypeString(m_Type, "m_Type", "int", kLightSettingMetaFlag);
    transfer.TransferWithTypeString(m_Resolution, "m_Resolution", "int");
    transfer.Transfer(m_Strength, "m_Strength");
    transfer.TransferWithTypeString(m_Projection, "m_Projection", "int");
    transfer.Transfer(m_Bias, "m_Bias");
}

template <class TransferFunction> void Light::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.TransferWithTypeString(m_Type, "m_Type", "int", kLightSettingMetaFlag);
    transfer.Transfer(m_Color, "m_Color", kLightSettingMetaFlag);
    transfer.Transfer(m_Intensity, "m_Intensity");
    transfer.Transfer(m_Range, "m_Range", kLightSettingMetaFlag);
    transfer.Transfer(m_SpotAngle, "m_SpotAngle", kLightSettingMetaFlag);
    // Cleared when the cookie size is worked out from older data, so that the read below does not
    // look for a field which that data lacks.
    bool readCookieSize = true;
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // Older lights had no cookie size; their cookies covered twice the cone.
        if (transfer.IsVersionAtMost(2))
        {
            // Relies on the spot angle having been read above, so that field must stay ahead of
            // this block. An old light with a 30 degree cone gets a cookie size of 60.
            m_CookieSize = 2.0f * m_SpotAngle;
            readCookieSize = false;
        }
    }
    if (readCookieSize)
        transfer.Transfer(m_CookieSize, "m_CookieSize");
    transfer.Transfer(m_Shadows, "m_Shadows");
    transfer.Transfer(m_Cookie, "m_Cookie");
    transfer.Transfer(m_DrawHalo, "m_DrawHalo", kLightSettingMetaFlag);
    transfer.Transfer(m_ActuallyLightmapped, "m_ActuallyLightmapped");
    // Restores alignment after the two one-byte flags, before the wider fields that follow.
    transfer.Align();
    transfer.TransferWithTypeString(m_Flare, "m_Flare", "PPtr<Flare>");
    transfer.TransferWithTypeString(m_RenderMode, "m_RenderMode", "int");
    transfer.Transfer(m_CullingMask, "m_CullingMask");
    transfer.TransferWithTypeString(m_Lightmapping, "m_Lightmapping", "int");
}

Light::Light(BaseAllocator* allocator, ObjectCreationMode mode) : Behaviour(allocator, mode) {}

// Virtual calls in a destructor no longer reach a derived class, so the call names Light's own
// version outright.
Light::~Light()
{
    // A light destroyed without leaving its game object first.
    if (IsAddedToManager())
        Light::RemoveFromManager();
}

void Light::InitializeClass()
{
    RegisterMessageHandler<&Light::OnTransformChanged>(kTransformChanged);
}

// Resets stored settings only. The cookie, the flare and the manager handles stay as they are, and
// of the derived values only the cotangent is set here.
void Light::ResetToDefaults()
{
    m_Shadows = ShadowSettings();
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_Intensity = 1.0f;
    m_Range = 10.0f;
    m_CookieSize = 10.0f;
    m_SpotAngle = 30.0f;
    // 0.2617994 radians is 15 degrees, half of the default spot angle, so this must change
    // together with m_SpotAngle above.
    m_CotanHalfSpotAngle = std::cos(0.2617994f) / std::sin(0.2617994f);
    m_Lightmapping = kLightmappingAuto;
    m_RenderMode = kLightRenderAuto;
    m_DrawHalo = false;
    m_Type = kLightPoint;
    m_CullingMask = BitField(0xFFFFFFFFu);
}

// Repairs the settings in place without counting a change or rebuilding derived values. Callers
// therefore run it before SetupDerivedParameters, which would otherwise use the unrepaired cookie
// or angle.
void Light::CheckConsistency()
{
    Super::CheckConsistency();
    Texture* cookie = GetCookie();
    // True when exactly one side holds: a point light with a flat texture, or another type with a
    // cube map. A point light with a cube map compares true with true and keeps its cookie.
    if (cookie != nullptr && (m_Type == kLightPoint) != IsCubemap(*cookie))
    {
        // Point lights take cube maps only, the others never.
        m_Cookie = PPtr<Texture>();
        // The local pointer is cleared as well, so the square test below does not look at a cookie
        // that was just dropped.
        cookie = nullptr;
    }
    if (cookie != nullptr && m_Type == kLightSpot && cookie->GetDataWidth() != cookie->GetDataHeight())
    {
        ErrorStringWithInstanceID("Spotlight cookies must be square (width and height must be equal)",
                                  GetInstanceID());
        m_Cookie = PPtr<Texture>();
    }
    // Written so that a value that is not a number is repaired too.
    if (!(m_Range >= 0.0f))
        m_Range = 0.0f;
    // An angle of 200 becomes 179 and an angle of 0 becomes 1. At 180 the cotangent would fall to
    // about 0, and the spot matrix divides by it.
    if (m_SpotAngle > 179.0f)
        m_SpotAngle = 179.0f;
    if (!(m_SpotAngle >= 1.0f))
        m_SpotAngle = 1.0f;
    if (!(m_CookieSize >= 0.0f))
        m_CookieSize = 0.0f;
    if (!(m_Shadows.m_Bias >= 0.0f))
        m_Shadows.m_Bias = 0.0f;
    if (m_Shadows.m_Bias > 10.0f)
        m_Shadows.m_Bias = 10.0f;
}

// Managers are told only when the lowest bit of the mode is clear and the light is active, but the
// derived values are rebuilt in every case, so an inactive light has them ready too.
void Light::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    if ((mode & 1) == 0 && IsActiveAndEnabled())
    {
        CacheWorldToLightMatrix();
        if (LightManager* manager = GetSceneLightManager())
        {
            manager->UpdateLightBounds(*this);
            manager->UpdateLight(*this);
        }
        UpdateHalo();
        UpdateFlare();
    }
    // Makes the cached fixed-function description outdated, since the loaded settings may differ
    // from those it was made from.
    ++m_ChangeCount;
    SetupDerivedParameters();
}

// The halo and flare are refreshed even without render settings; only the entry in the light
// manager depends on them.
void Light::AddToManager()
{
    if (LightManager* manager = GetSceneLightManager())
        manager->AddLight(*this);
    CacheWorldToLightMatrix();
    UpdateHalo();
    UpdateFlare();
}

// The handles are zeroed even when no manager is installed, so an old number is never handed to a
// manager installed later, and a light enabled again asks for new entries.
void Light::RemoveFromManager()
{
    if (LightManager* manager = GetSceneLightManager())
        manager->RemoveLight(*this);
    if (m_HaloHandle != 0 && s_HaloManager != nullptr)
        s_HaloManager->RemoveHalo(m_HaloHandle);
    m_HaloHandle = 0;
    if (m_FlareHandle != 0 && s_FlareManager != nullptr)
        s_FlareManager->RemoveFlare(m_FlareHandle);
    m_FlareHandle = 0;
}

// The matrix of a light outside the manager is left alone, as AddToManager caches it afresh. The
// counter rises in both cases, because the fixed-function description holds the world position and
// direction.
void Light::OnTransformChanged()
{
    if (IsAddedToManager())
    {
        CacheWorldToLightMatrix();
        if (LightManager* manager = GetSceneLightManager())
            manager->UpdateLightBounds(*this);
        SetupDerivedParameters();
    }
    ++m_ChangeCount;
}

void Light::CacheWorldToLightMatrix()
{
    const Transform* transform = QueryComponent<Transform>();
    m_WorldToLight = transform != nullptr ? transform->GetWorldToLocalTRMatrix() : Matrix4x4f::identity;
}

// Reads the present flags, not whether the light has been added to the manager; IsAddedToManager
// answers that separately.
bool Light::IsActiveAndEnabled() const
{
    const GameObject* gameObject = GetGameObject();
    return gameObject != nullptr && gameObject->IsActive() && GetEnabled();
}

// A light without a game object counts as layer 0. Callers turn the result into a mask bit: layer
// 5 gives 1 << 5, which is 32.
int Light::GetLayer() const
{
    const GameObject* gameObject = GetGameObject();
    // Masked: a damaged layer must not shift past the word.
    return gameObject != nullptr ? int(gameObject->GetLayer() & 31) : 0;
}

Vector3f Light::GetWorldPosition() const
{
    const Transform* transform = QueryComponent<Transform>();
    return transform != nullptr ? transform->GetWorldPosition() : Vector3f::zero;
}

// Without a transform the axis comes back unchanged, as if the light were not rotated.
Vector3f Light::GetWorldAxis(const Vector3f& axis) const
{
    const Transform* transform = QueryComponent<Transform>();
    return transform != nullptr ? transform->RotateVectorToWorld(axis) : axis;
}

Texture* Light::GetCookie() const
{
    return m_Cookie;
}

// Must run after a change to the type, colour, intensity, range, spot angle or cookie. It does not
// raise the change counter itself; its callers do that.
void Light::SetupDerivedParameters()
{
    Texture* cookie = GetCookie();
    const int cookieID = cookie != nullptr ? cookie->GetInstanceID() : 0;
    const int attenuationID = s_AttenuationTextureID;
    switch (m_Type)
    {
    case kLightDirectional:
        // A directional light has no falloff over distance, so it needs no attenuation texture and
        // the second slot stays empty.
        m_TextureID = cookieID;
        m_TextureBID = 0;
        m_TextureMode = cookie != nullptr ? kLightTextureDirectionalCookie : kLightTextureDirectional;
        m_Keyword = cookie != nullptr ? kLightKeywordDirectionalCookie : kLightKeywordDirectional;
        break;
    case kLightPoint:
        // A cookie takes the first slot and moves the attenuation lookup to the second. With
        // attenuation ID 40 and cookie ID 70 the slots are (40, 0) without the cookie and (70, 40)
        // with it.
        m_TextureID = cookie != nullptr ? cookieID : attenuationID;
        m_TextureBID = cookie != nullptr ? attenuationID : 0;
        m_TextureMode = kLightTexturePoint;
        m_Keyword = cookie != nullptr ? kLightKeywordPointCookie : kLightKeywordPoint;
        break;
    case kLightSpot:
    {
        // A spot light without a cookie of its own borrows the one in the render settings, so one
        // keyword serves both cases. Attenuation always sits in the second slot.
        const RenderSettings* settings = GetRenderSettings();
        const Texture* spotCookie = settings != nullptr ? settings->GetSpotCookie() : nullptr;
        m_TextureID =
            cookie != nullptr ? cookieID : (spotCookie != nullptr ? spotCookie->GetInstanceID() : 0);
        m_TextureBID = attenuationID;
        m_TextureMode = kLightTextureSpot;
        m_Keyword = kLightKeywordSpot;
        break;
    }
    // An unknown type keeps the textures, mode and keyword it had; the colour and cotangent below
    // are still renewed.
    default:
        break;
    }
    m_FinalColor = ColorRGBAf(m_Intensity * m_Color.r, m_Intensity * m_Color.g, m_Intensity * m_Color.b,
                              m_Intensity * m_Color.a);
    m_CotanHalfSpotAngle = CotangentOfHalfAngle(m_SpotAngle);
    UpdateHalo();
    UpdateFlare();
}

// Adds, refreshes or removes the entry to match the present state, so it can be called repeatedly:
// a handle that is not 0 is used again.
void Light::UpdateHalo()
{
    if (m_DrawHalo && IsActiveAndEnabled() && s_HaloManager != nullptr)
    {
        const RenderSettings* settings = GetRenderSettings();
        const float strength = settings != nullptr ? settings->GetHaloStrength() : 0.0f;
        if (m_HaloHandle == 0)
            m_HaloHandle = s_HaloManager->AddHalo();
        // The manager had no entry to give. The handle stays 0, so the next call tries again.
        if (m_HaloHandle == 0)
            return;
        // The factor already contains the alpha, so the stored alpha gets it twice: strength 0.5,
        // intensity 2 and alpha 0.5 give a factor of 0.5 and an alpha of 0.25.
        const float f = strength * m_Intensity * m_Color.a;
        const ColorRGBA32 color(ColorRGBAf(f * m_Color.r, f * m_Color.g, f * m_Color.b, f * m_Color.a));
        s_HaloManager->UpdateHalo(m_HaloHandle, GetWorldPosition(), color, strength * m_Range,
                                  1u << GetLayer());
        return;
    }
    if (m_HaloHandle != 0 && s_HaloManager != nullptr)
        s_HaloManager->RemoveHalo(m_HaloHandle);
    m_HaloHandle = 0;
}

void Light::UpdateFlare()
{
    // The reference is typed as a plain Object, so the class is checked here; an object of another
    // class counts as no flare and the entry is removed.
    Object* flare = m_Flare;
    if (flare != nullptr && !Object::IsDerivedFromClassID(flare->GetClassID(), kFlareClassID))
        flare = nullptr;
    if (flare != nullptr && IsActiveAndEnabled() && s_FlareManager != nullptr)
    {
        const bool directional = m_Type == kLightDirectional;
        // A directional light has no meaningful place, so its world forward axis is passed in the
        // position argument, and the directional flag tells the manager which of the two it
        // received.
        const Vector3f position = directional ? GetWorldAxis(Vector3f(0, 0, 1)) : GetWorldPosition();
        const RenderSettings* settings = GetRenderSettings();
        const float brightness = settings != nullptr ? settings->GetFlareStrength() : 0.0f;
        if (m_FlareHandle == 0)
            m_FlareHandle = s_FlareManager->AddFlare();
        // The colour goes through 8 bits per channel.
        const ColorRGBAf color = ColorRGBA32(ColorRGBAf(m_Intensity * m_Color.r, m_Intensity * m_Color.g,
                                                        m_Intensity * m_Color.b, m_Intensity * m_Color.a))
                                     .ToColorRGBAf();
        s_FlareManager->UpdateFlare(m_FlareHandle, flare, position, directional, brightness, color,
                                    1u << GetLayer(), kFlareIgnoreMask);
        return;
    }
    if (m_FlareHandle != 0 && s_FlareManager != nullptr)
        s_FlareManager->RemoveFlare(m_FlareHandle);
    m_FlareHandle = 0;
}

// Only marks and counts; setters whose value feeds derived data call SetupDerivedParameters
// themselves.
void Light::Changed()
{
    SetDirty();
    ++m_ChangeCount;
}

namespace
{
// Lets the manager look again at a light whose main-light brightness may have changed. A light
// outside the manager is left out.
void UpdateMainLight(Light& light)
{
    if (!light.IsAddedToManager())
        return;
    if (LightManager* manager = GetSceneLightManager())
        manager->UpdateLight(light);
}
} // namespace

void Light::SetType(int type)
{
    Changed();
    m_Type = type;
    SetupDerivedParameters();
    UpdateMainLight(*this);
}

void Light::SetColor(const ColorRGBAf& color)
{
    Changed();
    m_Color = color;
    SetupDerivedParameters();
    UpdateMainLight(*this);
}

void Light::SetIntensity(float intensity)
{
    Changed();
    // 12 is stored as 8 and -1 as 0. A value that is not a number fails both comparisons and is
    // stored as 0.
    m_Intensity = intensity > kMaxIntensity ? kMaxIntensity : (intensity > 0.0f ? intensity : 0.0f);
    SetupDerivedParameters();
    UpdateMainLight(*this);
}

// No derived value depends on the shadow type, but GetMainLightBrightness does, so only the
// manager is told.
void Light::SetShadows(int shadowType)
{
    Changed();
    m_Shadows.m_Type = shadowType;
    UpdateMainLight(*this);
}

void Light::SetCookie(Texture* cookie)
{
    const int instanceID = cookie != nullptr ? cookie->GetInstanceID() : 0;
    if (instanceID == m_Cookie.GetInstanceID())
        return;
    Changed();
    m_Cookie = cookie;
    // Drops a cookie that does not fit the light type before the derived textures and keyword are
    // chosen from it.
    CheckConsistency();
    SetupDerivedParameters();
}

void Light::SetFlare(Object* flare)
{
    const int instanceID = flare != nullptr ? flare->GetInstanceID() : 0;
    if (instanceID == m_Flare.GetInstanceID())
        return;
    m_Flare = flare;
    // An inactive light only stores the flare; AddToManager makes the entry when the light is
    // enabled.
    if (IsActiveAndEnabled())
        UpdateFlare();
}

void Light::SetRange(float range)
{
    m_Range = range > 0.0f ? range : 0.0f;
    Changed();
    SetupDerivedParameters();
}

void Light::SetSpotAngle(float degrees)
{
    m_SpotAngle = degrees;
    // Has to come before SetupDerivedParameters, so that the cotangent is taken from the limited
    // angle.
    CheckConsistency();
    Changed();
    SetupDerivedParameters();
}

void Light::SetShadowStrength(float strength)
{
    m_Shadows.m_Strength = strength;
    Changed();
}

void Light::SetRenderMode(int mode)
{
    m_RenderMode = mode;
    Changed();
}

void Light::SetCullingMask(std::uint32_t mask)
{
    m_CullingMask = BitField(mask);
    Changed();
}

float Light::GetMainLightBrightness() const
{
    if (m_Type != kLightDirectional || m_RenderMode == kLightRenderNotImportant ||
        GetLightmappingMode() == kLightmappingBakedOnly)
        return 0.0f;
    // The weights add up to 1, so a white light of intensity 1 scores 1. With shadows the score is
    // multiplied by 16: a shadowed white light of intensity 0.1 scores 1.6 and outweighs it.
    const float brightness = (0.3f * m_Color.r + 0.59f * m_Color.g + 0.11f * m_Color.b) * m_Intensity;
    return m_Shadows.m_Type != 0 ? brightness * 16.0f : brightness;
}

// Takes the squared distance, which spares callers a square root. At range 10 the factor is 0.25,
// so distance 2 gives 1 / (1 + 1) = 0.5 and distance 10 gives 1 / 26, about 0.04: the curve does
// not reach 0 at the range.
float Light::GetAttenuation(float squaredDistance) const
{
    return 1.0f / (1.0f + (25.0f / (m_Range * m_Range)) * squaredDistance);
}

void Light::CalculateLightMatrix(int textureMode, const Matrix4x4f& worldToLight, Matrix4x4f& out) const
{
    const float inverseRange = 1.0f / m_Range;
    Matrix4x4f scale;
    switch (textureMode)
    {
    case kLightTextureSpot:
    {
        scale.SetScale(Vector3f(inverseRange, inverseRange, inverseRange));
        Matrix4x4f projection = Matrix4x4f::identity;
        // Makes w equal to 2 z / cotangent, so the divide by w maps the cone to -0.5 to 0.5. At 90
        // degrees the cotangent is 1 and w is 2 z; a point on the edge, where x equals z, lands at
        // 0.5.
        projection.Get(3, 2) = 2.0f / m_CotanHalfSpotAngle;
        projection.Get(3, 3) = 0.0f;
        // The product applies from right to left: into light space, then scaled by the range, then
        // projected.
        out = projection * (scale * worldToLight);
        break;
    }
    case kLightTexturePoint:
        // Distances become fractions of the range: a point 5 away from a light of range 10 ends at
        // length 0.5.
        scale.SetScale(Vector3f(inverseRange, inverseRange, inverseRange));
        out = scale * worldToLight;
        break;
    case kLightTextureDirectionalCookie:
    {
        const float inverseSize = 1.0f / m_CookieSize;
        // The zero flattens depth, so the cookie looks the same all along the light's direction.
        scale.SetScale(Vector3f(inverseSize, inverseSize, 0.0f));
        Matrix4x4f translate;
        // Moves the light's axis to the middle of the texture. With a cookie size of 10, x from -5
        // to 5 becomes -0.5 to 0.5 and then 0 to 1.
        translate.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
        out = translate * (scale * worldToLight);
        break;
    }
    default:
        break;
    }
}

// Keeps at most one light-type bit set by clearing the one it set last. It trusts its own record
// of that bit, so code that changes these bits elsewhere would put the two out of step.
void Light::SetLightKeyword() const
{
    if (s_CurrentLightKeyword == m_Keyword)
        return;
    // Nothing needs clearing before the first light, and the "none" value has no row in the bit
    // table.
    if (s_CurrentLightKeyword != kLightKeywordCount)
        gShaderKeywords &= ~LightKeywordBit(s_CurrentLightKeyword);
    gShaderKeywords |= LightKeywordBit(m_Keyword);
    s_CurrentLightKeyword = m_Keyword;
}

void Light::SetLightTextureParams(float colorScale) const
{
    if (GfxDevice* device = GetGfxDevicePtr())
    {
        // The colour goes straight into the device's built-in vectors, while the textures go
        // through the global property sheet; either part works when the other is absent.
        float* color = device->GetBuiltinVectors()[kBuiltinVectorLightColor0];
        color[0] = colorScale * m_FinalColor.r;
        color[1] = colorScale * m_FinalColor.g;
        color[2] = colorScale * m_FinalColor.b;
        color[3] = colorScale * m_FinalColor.a;
    }
    ShaderLang::PropertySheet* sheet = ShaderLang::GetGlobalProperties();
    if (sheet == nullptr)
        return;
    static const FastPropertyName texture0 = MakePropertyName("_LightTexture0");
    static const FastPropertyName textureB0 = MakePropertyName("_LightTextureB0");
    if (Texture* texture = PPtr<Texture>(m_TextureID))
        sheet->SetTexture(texture0, texture);
    if (Texture* texture = PPtr<Texture>(m_TextureBID))
        sheet->SetTexture(textureB0, texture);
}

void Light::CalculateFixedFunctionLight(GfxVertexLight& out) const
{
    const Vector3f position = GetWorldPosition();
    switch (m_Type)
    {
    case kLightDirectional:
    {
        const Vector3f forward = GetWorldAxis(Vector3f(0, 0, 1));
        out.position[0] = forward.x;
        out.position[1] = forward.y;
        out.position[2] = forward.z;
        // A w of 0 marks the vector as a direction, and a w of 1, as used below, marks it as a
        // position.
        out.position[3] = 0.0f;
        out.quadAtten = 0.0f;
        // -1 stands for "not a spot light"; the spot direction is then just a filler value.
        out.spotAngle = -1.0f;
        out.spotDirection[0] = 1.0f;
        out.spotDirection[1] = out.spotDirection[2] = out.spotDirection[3] = 0.0f;
        break;
    }
    case kLightPoint:
    case kLightSpot:
    {
        out.position[0] = position.x;
        out.position[1] = position.y;
        out.position[2] = position.z;
        out.position[3] = 1.0f;
        // The same factor as in GetAttenuation, so fixed-function and computed falloff agree:
        // range 10 gives 0.25.
        out.quadAtten = 25.0f / (m_Range * m_Range);
        if (m_Type == kLightPoint)
        {
            out.spotAngle = -1.0f;
            out.spotDirection[0] = 1.0f;
            out.spotDirection[1] = out.spotDirection[2] = out.spotDirection[3] = 0.0f;
        }
        else
        {
            const Vector3f forward = GetWorldAxis(Vector3f(0, 0, 1));
            out.spotAngle = m_SpotAngle;
            out.spotDirection[0] = forward.x;
            out.spotDirection[1] = forward.y;
            out.spotDirection[2] = forward.z;
            out.spotDirection[3] = 0.0f;
        }
        break;
    }
    default:
        // Only the error is logged here: the position and spot fields keep what the caller had in
        // them, while the colour and range are still filled in.
        ErrorStringWithInstanceID("Unsupported light type", GetInstanceID());
        break;
    }
    out.color = ColorRGBAf(m_Intensity * m_Color.r, m_Intensity * m_Color.g, m_Intensity * m_Color.b,
                           m_Intensity * m_Color.a);
    out.range = m_Range;
}

// Does the least work needed: enables the slot if it already holds this version of the light,
// otherwise sends the cached description, and recalculates that only when the light has changed
// since. An index outside the supported range is ignored.
void Light::SetupFixedFunctionLight(int index)
{
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr || index < 0 || index >= kMaxSupportedLights)
        return;
    // A reference into the device's own record, so the writes at the end are what the next call
    // compares with.
    GfxDevice::OwnerStamp& stamp = device->GetLightOwnerStamp(index);
    if (stamp.owner == GetInstanceID() && stamp.stamp == m_ChangeCount)
    {
        device->EnableLight(index);
        return;
    }
    // The cached version starts at -1 and the counter at 0, so the first use always calculates. A
    // light bound to several slots shares one calculation.
    if (m_FixedFunctionVersion != m_ChangeCount)
    {
        CalculateFixedFunctionLight(m_FixedFunctionLight);
        m_FixedFunctionVersion = m_ChangeCount;
    }
    // Enabling a light that was off forgets its owner, so the pair is stored after.
    device->EnableLight(index);
    stamp.owner = GetInstanceID();
    stamp.stamp = m_ChangeCount;
    device->SetLight(index, m_FixedFunctionLight);
}
