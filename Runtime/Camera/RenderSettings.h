#pragma once
// The scene's fog, ambient light, skybox, halo and flare strengths, halo
// texture and spot cookie. Fog values reach the global shader properties and
// the default fog mode when they change and when a scene is loaded.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Color.h"

class RenderSettings : public LevelGameManager
{
    MIVRA_DECLARE_OBJECT_CLASS(RenderSettings, LevelGameManager, 104)
    MIVRA_DECLARE_SERIALIZE()

    // The fog mode that fog selects: exponential squared.
    static constexpr int kFogMode = 3;

    RenderSettings(BaseAllocator* allocator, ObjectCreationMode mode);

    static void InitializeClass();
    // What the class's start-up needs the device and the global shader
    // properties for: the built-in textures. Graphics start-up runs it, as
    // the classes' initialisation runs before there is a device.
    static void InitializeClassGraphics();
    static void CleanupClass();

    void OnAfterLoad(int mode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;

    // Global fog properties and the default fog mode.
    void ApplyFog();
    // The halo texture, or the built-in falloff when it does not resolve, as
    // the global "_HaloFalloff".
    void ApplyHaloTexture();

    void SetFog(bool fog);
    // As SetFog, without the dirty mark.
    void SetFogNoDirty(bool fog);
    void SetFogColor(const ColorRGBAf& color);
    // Stored unchanged; CheckConsistency brings it into 0 to 1.
    void SetFogDensity(float density);
    void SetAmbientLight(const ColorRGBAf& color);
    // Both update every loaded light's halo and flare.
    void SetHaloStrength(float strength);
    void SetFlareStrength(float strength);
    void UpdateLights();
    void SetSkyboxMaterial(PPtr<Object> material);

    bool GetFog() const { return m_Fog; }
    // 3 with fog, else 0.
    int GetFogMode() const { return m_FogMode; }
    const ColorRGBAf& GetFogColor() const { return m_FogColor; }
    float GetFogDensity() const { return m_FogDensity; }
    float GetFogStart() const { return m_FogStart; }
    float GetFogEnd() const { return m_FogEnd; }
    const ColorRGBAf& GetAmbientLight() const { return m_AmbientLight; }
    float GetHaloStrength() const { return m_HaloStrength; }
    float GetFlareStrength() const { return m_FlareStrength; }
    PPtr<Object> GetSkyboxMaterial() const { return m_SkyboxMaterial; }
    // What the fixed-function ambient gets: the ambient light at half strength.
    ColorRGBAf GetDeviceAmbient() const;
    // Hands that colour to the device.
    void SetupAmbient() const;
    // The scene's own cookie, else the built-in "Soft.psd"; null when neither exists.
    Texture2D* GetSpotCookie() const;
    // The amount of fog at a distance: 0 without fog.
    float CalculateFogFactor(float distance) const;
    LightManager& GetLightManager() { return m_LightManager; }

    PPtr<Texture2D> m_SpotCookie;
    PPtr<Texture2D> m_HaloTexture;

private:
    void SetFogMode();

    LightManager m_LightManager;
    ColorRGBAf m_AmbientLight;
    float m_HaloStrength;
    float m_FlareStrength;
    bool m_Fog;
    int m_FogMode = 0;
    ColorRGBAf m_FogColor;
    float m_FogStart = 0.0f;
    float m_FogEnd = 1000.0f;
    float m_FogDensity = 0.01f;
    // A material; the type is the serialized one.
    PPtr<Object> m_SkyboxMaterial;
};

// Null while no level provides one.
RenderSettings* GetRenderSettings();
