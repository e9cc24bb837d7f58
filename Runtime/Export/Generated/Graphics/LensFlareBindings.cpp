/*
 * Passes a lens flare's asset, brightness and colour between scripts and the native LensFlare.
 * Each call first resolves the managed self to its native object and then uses the matching getter
 * or setter. The colour travels by pointer, the asset as a managed wrapper.
 */
#include "Runtime/Export/Generated/Graphics/LensFlareBindings.h"

#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/LensFlare.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingBinding.h"

namespace
{
MonoObject* GetLensFlareAsset(MonoObject* self)
{
    // Scripts cannot hold the native flare itself, so they are given its managed wrapper.
    return GetOrCreateManagedWrapper(ScriptingObjectToNative<LensFlare>(self)->GetFlare());
}

// Anything but a live flare clears it.
void SetLensFlareAsset(MonoObject* self, MonoObject* flare)
{
    // Self is resolved by the strict form and raises when null or gone; only the flare may be
    // missing.
    LensFlare* lens = ScriptingObjectToNative<LensFlare>(self);
    lens->SetFlare(ScriptingObjectToNativeOrNull<Flare>(flare));
}

float GetLensFlareBrightness(MonoObject* self)
{
    return ScriptingObjectToNative<LensFlare>(self)->GetBrightness();
}

void SetLensFlareBrightness(MonoObject* self, float brightness)
{
    ScriptingObjectToNative<LensFlare>(self)->SetBrightness(brightness);
}

void GetLensFlareColor(MonoObject* self, ColorRGBAf* out)
{
    *out = ScriptingObjectToNative<LensFlare>(self)->GetColor();
}

void SetLensFlareColor(MonoObject* self, const ColorRGBAf* color)
{
    ScriptingObjectToNative<LensFlare>(self)->SetColor(*color);
}
} // namespace

void RegisterLensFlareBindings()
{
    RegisterInternalCall<&GetLensFlareAsset>("MivraEngine.LensFlare::get_flare");
    RegisterInternalCall<&SetLensFlareAsset>("MivraEngine.LensFlare::set_flare");
    RegisterInternalCall<&GetLensFlareBrightness>("MivraEngine.LensFlare::get_brightness");
    RegisterInternalCall<&SetLensFlareBrightness>("MivraEngine.LensFlare::set_brightness");
    RegisterInternalCall<&GetLensFlareColor>("MivraEngine.LensFlare::INTERNAL_get_color");
    RegisterInternalCall<&SetLensFlareColor>("MivraEngine.LensFlare::INTERNAL_set_color");
}
