/*
 * Exposes the scene's fog, ambient light, halo, flare and skybox settings to scripts. Every call
 * goes through AskSettings, which looks up the current settings object and falls back to a default
 * result when there is none. Plain values pass by value through GetValue and SetValue, colours
 * through pointers, and the skybox as a script object that is converted to and from a material
 * reference.
 */
#include "Runtime/Export/Generated/Graphics/RenderSettingsBindings.h"

#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingBinding.h"

#include <mono/metadata/object.h>

namespace
{
constexpr int kMaterialClassID = 21;

// Fetched each call, since a level load replaces it. Before the first scene
// reads give zeroes and writes change nothing.
template <class Query> auto AskSettings(Query query) -> decltype(query(std::declval<RenderSettings&>()))
{
    RenderSettings* settings = GetRenderSettings();
    // The fallback also compiles for setters, whose queries return void, because void() is a valid
    // expression.
    return settings != nullptr ? query(*settings) : decltype(query(*settings))();
}

// Result is the type the script call expects. The cast matters for fog, whose value is returned as
// the script's boolean.
template <class Result, auto Getter> Result GetValue()
{
    return AskSettings([](RenderSettings& settings) { return static_cast<Result>((settings.*Getter)()); });
}

template <class Value, auto Setter> void SetValue(Value value)
{
    AskSettings([value](RenderSettings& settings) { (settings.*Setter)(value); });
}

template <auto Getter> void GetColor(ColorRGBAf* out)
{
    *out = AskSettings([](RenderSettings& settings) { return (settings.*Getter)(); });
}

// The colour is copied out of the script's memory before the setter sees it.
template <auto Setter> void SetColor(const ColorRGBAf* color)
{
    SetValue<ColorRGBAf, Setter>(*color);
}

// Converts the script's boolean to the setter's bool, which is why fog is not registered through
// SetValue directly.
void SetFog(MonoBoolean fog)
{
    SetValue<bool, &RenderSettings::SetFog>(fog);
}

MonoObject* GetSkybox()
{
    // Without settings the query gives ID 0, and that is what gets looked up.
    return InstanceIDToScriptingObject(
        AskSettings([](RenderSettings& settings) { return settings.GetSkyboxMaterial().GetInstanceID(); }));
}

// Anything but a live material means none.
void SetSkybox(MonoObject* material)
{
    // The class ID makes the conversion give null for an object of another class as well as for a
    // null or destroyed one. The setter then receives an empty reference, which clears the skybox.
    SetValue<PPtr<Object>, &RenderSettings::SetSkyboxMaterial>(
        PPtr<Object>(ScriptingObjectToNativeOrNull(material, kMaterialClassID)));
}
} // namespace

// Colour accessors are registered under INTERNAL_ names because they take a pointer where the
// script property has a value.
void RegisterRenderSettingsBindings()
{
    RegisterInternalCall<&GetValue<MonoBoolean, &RenderSettings::GetFog>>(
        "MivraEngine.RenderSettings::get_fog");
    RegisterInternalCall<&SetFog>("MivraEngine.RenderSettings::set_fog");
    RegisterInternalCall<&GetColor<&RenderSettings::GetFogColor>>(
        "MivraEngine.RenderSettings::INTERNAL_get_fogColor");
    RegisterInternalCall<&SetColor<&RenderSettings::SetFogColor>>(
        "MivraEngine.RenderSettings::INTERNAL_set_fogColor");
    RegisterInternalCall<&GetValue<float, &RenderSettings::GetFogDensity>>(
        "MivraEngine.RenderSettings::get_fogDensity");
    RegisterInternalCall<&SetValue<float, &RenderSettings::SetFogDensity>>(
        "MivraEngine.RenderSettings::set_fogDensity");
    RegisterInternalCall<&GetColor<&RenderSettings::GetAmbientLight>>(
        "MivraEngine.RenderSettings::INTERNAL_get_ambientLight");
    RegisterInternalCall<&SetColor<&RenderSettings::SetAmbientLight>>(
        "MivraEngine.RenderSettings::INTERNAL_set_ambientLight");
    RegisterInternalCall<&GetValue<float, &RenderSettings::GetHaloStrength>>(
        "MivraEngine.RenderSettings::get_haloStrength");
    RegisterInternalCall<&SetValue<float, &RenderSettings::SetHaloStrength>>(
        "MivraEngine.RenderSettings::set_haloStrength");
    RegisterInternalCall<&GetValue<float, &RenderSettings::GetFlareStrength>>(
        "MivraEngine.RenderSettings::get_flareStrength");
    RegisterInternalCall<&SetValue<float, &RenderSettings::SetFlareStrength>>(
        "MivraEngine.RenderSettings::set_flareStrength");
    RegisterInternalCall<&GetSkybox>("MivraEngine.RenderSettings::get_skybox");
    RegisterInternalCall<&SetSkybox>("MivraEngine.RenderSettings::set_skybox");
}
