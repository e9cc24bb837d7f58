/*
 * Reads and writes the values of a Light for scripts. Plain numbers share the templates GetValue
 * and SetValue, which take the Light member function as a template argument. Colours, cookie,
 * flare and the reading of shadow strength have their own functions, since they need a pointer, a
 * wrapper or a settings field. Calls on one light resolve the managed self each time, so no light
 * is remembered between calls; GetLights instead asks the light manager for a list.
 */
#include "Runtime/Export/Generated/Graphics/LightBindings.h"

#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingBinding.h"

#include <mono/metadata/object.h>

#include <vector>

namespace
{
// SetFlare checks the script's object against this number, so it must stay equal to the class ID
// of the flare asset.
constexpr int kFlareClassID = 121;

// Each getter given here makes a separate function with its own address to register. The cast
// turns what the getter returns into the type the script declares.
template <class Result, auto Getter> Result GetValue(MonoObject* self)
{
    return static_cast<Result>((ScriptingObjectToNative<Light>(self)->*Getter)());
}

// The value reaches the setter by implicit conversion only, so a setter that took an enum would
// not compile with an int here.
template <class Value, auto Setter> void SetValue(MonoObject* self, Value value)
{
    (ScriptingObjectToNative<Light>(self)->*Setter)(value);
}

void GetLightColor(MonoObject* self, ColorRGBAf* out)
{
    *out = ScriptingObjectToNative<Light>(self)->GetColor();
}

void SetLightColor(MonoObject* self, const ColorRGBAf* color)
{
    ScriptingObjectToNative<Light>(self)->SetColor(*color);
}

// The strength is read from a field of the shadow settings, which GetValue cannot do, as it needs
// a getter on Light.
float GetShadowStrength(MonoObject* self)
{
    return ScriptingObjectToNative<Light>(self)->GetShadowSettings().m_Strength;
}

MonoObject* GetCookie(MonoObject* self)
{
    return GetOrCreateManagedWrapper(ScriptingObjectToNative<Light>(self)->GetCookie());
}

// Anything but a live texture means none.
void SetCookie(MonoObject* self, MonoObject* cookie)
{
    // A bad self raises before the cookie is looked at.
    Light* light = ScriptingObjectToNative<Light>(self);
    light->SetCookie(ScriptingObjectToNativeOrNull<Texture>(cookie));
}

MonoObject* GetFlare(MonoObject* self)
{
    // The light's reference is turned into a managed object by its instance ID, so the Flare type
    // is not needed here.
    return InstanceIDToScriptingObject(ScriptingObjectToNative<Light>(self)->GetFlare().GetInstanceID());
}

void SetFlare(MonoObject* self, MonoObject* flare)
{
    Light* light = ScriptingObjectToNative<Light>(self);
    // The check is by class ID, as the template form would need the Flare type.
    light->SetFlare(ScriptingObjectToNativeOrNull(flare, kFlareClassID));
}

// Only the lights the light manager holds: enabled, on active game objects.
MonoArray* GetLights(int type, int layer)
{
    // Stays empty when there are no render settings, and the script then gets an array of length
    // 0, not null.
    std::vector<Light*> lights;
    if (RenderSettings* settings = GetRenderSettings())
        settings->GetLightManager().GetLightsOfType(type, layer, lights);
    MonoArray* array = mono_array_new(
        mono_domain_get(), GetMonoManager().GetScriptClassForClassID(Light::kClassID), lights.size());
    // The array was made with the vector's length, so every slot is filled. mono_array_setref
    // tells the garbage collector about each stored reference, which a plain store would not.
    for (std::size_t i = 0; i < lights.size(); ++i)
        mono_array_setref(array, i, GetOrCreateManagedWrapper(lights[i]));
    return array;
}
} // namespace

void RegisterLightBindings()
{
    RegisterInternalCall<&GetValue<int, &Light::GetType>>("MivraEngine.Light::get_type");
    RegisterInternalCall<&SetValue<int, &Light::SetType>>("MivraEngine.Light::set_type");
    RegisterInternalCall<&GetLightColor>("MivraEngine.Light::INTERNAL_get_color");
    RegisterInternalCall<&SetLightColor>("MivraEngine.Light::INTERNAL_set_color");
    RegisterInternalCall<&GetValue<float, &Light::GetIntensity>>("MivraEngine.Light::get_intensity");
    RegisterInternalCall<&SetValue<float, &Light::SetIntensity>>("MivraEngine.Light::set_intensity");
    RegisterInternalCall<&GetValue<int, &Light::GetShadows>>("MivraEngine.Light::get_shadows");
    RegisterInternalCall<&SetValue<int, &Light::SetShadows>>("MivraEngine.Light::set_shadows");
    RegisterInternalCall<&GetShadowStrength>("MivraEngine.Light::get_shadowStrength");
    RegisterInternalCall<&SetValue<float, &Light::SetShadowStrength>>(
        "MivraEngine.Light::set_shadowStrength");
    RegisterInternalCall<&GetValue<float, &Light::GetRange>>("MivraEngine.Light::get_range");
    RegisterInternalCall<&SetValue<float, &Light::SetRange>>("MivraEngine.Light::set_range");
    RegisterInternalCall<&GetValue<float, &Light::GetSpotAngle>>("MivraEngine.Light::get_spotAngle");
    RegisterInternalCall<&SetValue<float, &Light::SetSpotAngle>>("MivraEngine.Light::set_spotAngle");
    RegisterInternalCall<&GetCookie>("MivraEngine.Light::get_cookie");
    RegisterInternalCall<&SetCookie>("MivraEngine.Light::set_cookie");
    RegisterInternalCall<&GetFlare>("MivraEngine.Light::get_flare");
    RegisterInternalCall<&SetFlare>("MivraEngine.Light::set_flare");
    RegisterInternalCall<&GetValue<int, &Light::GetRenderMode>>("MivraEngine.Light::get_renderMode");
    RegisterInternalCall<&SetValue<int, &Light::SetRenderMode>>("MivraEngine.Light::set_renderMode");
    RegisterInternalCall<&GetValue<int, &Light::GetCullingMask>>("MivraEngine.Light::get_cullingMask");
    // The mask goes in as std::uint32_t and comes out as int. The 32 bits are the same, so -1 from
    // a script arrives as 0xFFFFFFFF, every layer set.
    RegisterInternalCall<&SetValue<std::uint32_t, &Light::SetCullingMask>>(
        "MivraEngine.Light::set_cullingMask");
    RegisterInternalCall<&GetLights>("MivraEngine.Light::GetLights");
}
