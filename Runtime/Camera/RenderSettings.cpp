/*
 * Holds a scene's lighting and fog values and passes them on to the places that use them. Loading
 * derives the fog mode from the fog flag, and OnAfterLoad then publishes fog and halo texture as
 * global shader properties. The fog setters store a value, mark the object dirty and publish
 * again, while the halo and flare setters refresh every loaded light. Ambient light takes another
 * path: it reaches the device only when SetupAmbient is called.
 */
#include "Runtime/Camera/RenderSettings.h"

#include "External/shaderlang/Library/DefaultFogMode.h"
#include "External/shaderlang/Library/PropertySheet.h"
#include "Runtime/BaseClasses/BuiltinResourceLookup.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/Serialize/SerializationRenames.h"
#include "Runtime/Shaders/BuiltinTextures/BuiltinTextures.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr TransferMetaFlags kSceneFieldMetaFlags = 0x800;
constexpr const char* kBuiltinSpotCookie = "Soft.psd";

// Found once; looked up again on every call until the resource exists.
int s_SpotCookieInstanceID = 0;

float Clamp01(float value)
{
    // For example, 1.7 gives 1 and -0.2 gives 0. NaN gives 0 as well, since std::max returns its
    // first argument when the comparison fails; swapping the arguments would let NaN through.
    return std::min(1.0f, std::max(0.0f, value));
}
} // namespace

MIVRA_IMPLEMENT_OBJECT_CLASS(RenderSettings, kConcreteClass)

template <class TransferFunction> void RenderSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Fog, "m_Fog", kSceneFieldMetaFlags);
    // The bool before this is a single byte, so the stream is padded before the colour's floats.
    transfer.Align();
    transfer.Transfer(m_FogColor, "m_FogColor", kSceneFieldMetaFlags);
    transfer.Transfer(m_FogDensity, "m_FogDensity", kSceneFieldMetaFlags);
    transfer.Transfer(m_AmbientLight, "m_AmbientLight", kSceneFieldMetaFlags);
    transfer.TransferWithTypeString(m_SkyboxMaterial, "m_SkyboxMaterial", "PPtr<Material>",
                                    kSceneFieldMetaFlags);
    transfer.Transfer(m_HaloStrength, "m_HaloStrength");
    transfer.Transfer(m_FlareStrength, "m_FlareStrength");
    transfer.Transfer(m_HaloTexture, "m_HaloTexture");
    transfer.Transfer(m_SpotCookie, "m_SpotCookie");
    // The mode is not stored, so it has to be derived from m_Fog after reading; ApplyFog relies on
    // it.
    if (transfer.IsReading())
        SetFogMode();
}

MIVRA_IMPLEMENT_SERIALIZE(RenderSettings)

RenderSettings::RenderSettings(BaseAllocator* allocator, ObjectCreationMode mode)
    : LevelGameManager(allocator, mode)
{
    // Fields without a constructed value take their defaults, so none is read unset.
    ResetToDefaults();
}

void RenderSettings::InitializeClass()
{
    // Lets data stored under the older name m_Ambient load into m_AmbientLight.
    RegisterFieldRename(kClassName, "m_Ambient", "m_AmbientLight");
}

void RenderSettings::InitializeClassGraphics()
{
    // The textures have to be created before the attenuation texture can be fetched and handed to
    // the lights.
    CreateBuiltinTextures();
    SetLightAttenuationTexture(GetBuiltinAttenuationTexture());
}

// Renames stay registered for the life of the process.
void RenderSettings::CleanupClass() {}

void RenderSettings::ResetToDefaults()
{
    // Only the fields are set here. The global shader properties keep their values until ApplyFog
    // runs.
    m_AmbientLight = ColorRGBAf(0.2f, 0.2f, 0.2f, 1.0f);
    m_HaloStrength = 0.5f;
    m_FlareStrength = 1.0f;
    m_Fog = false;
    m_FogColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    m_FogDensity = 0.01f;
}

void RenderSettings::CheckConsistency()
{
    Super::CheckConsistency();
    // Values that were loaded or set outside 0 to 1 are brought back into range; the flare
    // strength has no such limit here.
    m_FogDensity = Clamp01(m_FogDensity);
    m_HaloStrength = Clamp01(m_HaloStrength);
}

void RenderSettings::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // Relies on m_FogMode, which Transfer has derived by now when the settings were read from
    // data.
    ApplyFog();
    ApplyHaloTexture();
    if (GfxDevice* device = GetGfxDevicePtr())
        device->DisableLights(0);
    if ((mode & 1) == 0)
        UpdateLights();
}

void RenderSettings::SetFogMode()
{
    m_FogMode = m_Fog ? kFogMode : 0;
}

void RenderSettings::ApplyFog()
{
    // Without a global property sheet only the default fog mode is set.
    if (ShaderLang::PropertySheet* sheet = ShaderLang::GetGlobalProperties())
    {
        sheet->SetVector(MakePropertyName("mivra_FogColor"),
                         Vector4f(m_FogColor.r, m_FogColor.g, m_FogColor.b, m_FogColor.a));
        // Start and end keep their initial 0 and 1000, as nothing in this class changes or loads
        // them.
        sheet->SetFloat(MakePropertyName("mivra_FogStart"), m_FogStart);
        sheet->SetFloat(MakePropertyName("mivra_FogEnd"), m_FogEnd);
        sheet->SetFloat(MakePropertyName("mivra_FogDensity"), m_FogDensity);
    }
    ShaderLang::SetDefaultFogMode(m_FogMode);
}

void RenderSettings::ApplyHaloTexture()
{
    ShaderLang::PropertySheet* sheet = ShaderLang::GetGlobalProperties();
    Texture2D* halo = m_HaloTexture;
    // When the built-in texture is missing too, the property is left as it was.
    if (halo == nullptr)
        halo = GetBuiltinRadialFalloffTexture();
    if (sheet != nullptr && halo != nullptr)
        sheet->SetTexture(MakePropertyName("_HaloFalloff"), halo);
}

void RenderSettings::SetFogNoDirty(bool fog)
{
    m_Fog = fog;
    // The mode must follow the flag before ApplyFog runs, which publishes m_FogMode and not m_Fog.
    SetFogMode();
    ApplyFog();
}

void RenderSettings::SetFog(bool fog)
{
    SetDirty();
    SetFogNoDirty(fog);
}

void RenderSettings::SetFogColor(const ColorRGBAf& color)
{
    m_FogColor = color;
    SetDirty();
    ApplyFog();
}

void RenderSettings::SetFogDensity(float density)
{
    m_FogDensity = density;
    SetDirty();
    ApplyFog();
}

void RenderSettings::SetAmbientLight(const ColorRGBAf& color)
{
    m_AmbientLight = color;
    // This publishes the fog values only; the ambient colour itself goes to the device through
    // SetupAmbient.
    ApplyFog();
    SetDirty();
}

void RenderSettings::SetHaloStrength(float strength)
{
    SetDirty();
    // Stored before the lights are updated, so that a light reading the strength then gets the new
    // one.
    m_HaloStrength = strength;
    UpdateLights();
}

void RenderSettings::SetFlareStrength(float strength)
{
    SetDirty();
    m_FlareStrength = strength;
    UpdateLights();
}

void RenderSettings::UpdateLights()
{
    std::vector<Object*> lights;
    Object::FindLoadedObjectsOfClass(Light::kClassID, &lights);
    for (Object* object : lights)
    {
        // The cast holds because the search asked for Light's class ID.
        Light& light = static_cast<Light&>(*object);
        light.UpdateHalo();
        light.UpdateFlare();
    }
}

void RenderSettings::SetSkyboxMaterial(PPtr<Object> material)
{
    m_SkyboxMaterial = material;
    SetDirty();
}

ColorRGBAf RenderSettings::GetDeviceAmbient() const
{
    const ColorRGBAf& c = m_AmbientLight;
    // Alpha is halved with the rest: the default (0.2, 0.2, 0.2, 1) becomes (0.1, 0.1, 0.1, 0.5).
    return ColorRGBAf(c.r * 0.5f, c.g * 0.5f, c.b * 0.5f, c.a * 0.5f);
}

void RenderSettings::SetupAmbient() const
{
    if (GfxDevice* device = GetGfxDevicePtr())
        device->SetAmbient(GetDeviceAmbient());
}

Texture2D* RenderSettings::GetSpotCookie() const
{
    if (Texture2D* cookie = m_SpotCookie)
        return cookie;
    if (s_SpotCookieInstanceID == 0)
    {
        Object* builtin = GetBuiltinResource(Texture2D::kClassID, kBuiltinSpotCookie);
        // The ID is kept and not the pointer, so each call resolves the texture afresh and no
        // stale pointer is returned after an unload.
        s_SpotCookieInstanceID = builtin != nullptr ? builtin->GetInstanceID() : 0;
    }
    return PPtr<Texture2D>(s_SpotCookieInstanceID);
}

float RenderSettings::CalculateFogFactor(float distance) const
{
    if (!m_Fog)
        return 0.0f;
    // With density 0.01, a distance of 50 gives 0.5 and a factor of 1 - exp(-0.25), about 0.22; a
    // distance of 100 gives 1 and about 0.63. The factor nears 1 but does not exceed it.
    const float scaled = m_FogDensity * distance;
    return 1.0f - std::exp(-(scaled * scaled));
}

RenderSettings* GetRenderSettings()
{
    return GetManagerOfClass<RenderSettings>(kRenderSettingsSlot);
}
