/*
 * Gives scripts access to the quality level and to the values of the current level's record. Calls
 * about levels and record values pass through AskQuality, which fetches the manager each time and
 * copes with its absence. Reads take a field from the current record, while writes go through the
 * manager's setters. Texture limits are registered straight from Texture, and the queued frame
 * count goes to the graphics device, so neither depends on the manager.
 */
#include "Runtime/Export/Generated/Graphics/QualityBindings.h"

#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Misc/Player/QualitySettings.h"
#include "Runtime/Mono/InternalCalls.h"

#include <mono/metadata/object.h>

namespace
{
// Without the manager (a game that has none yet) reads give the type's zero
// and writes change nothing.
template <class Query> auto AskQuality(Query query) -> decltype(query(std::declval<QualitySettings&>()))
{
    QualitySettings* settings = GetQualitySettingsPtr();
    // For a setter the query returns void, and void() is a valid expression, so the same line
    // serves both reads and writes. For an int query the fallback is 0.
    return settings != nullptr ? query(*settings) : decltype(query(*settings))();
}

// The return type is that of the record's field, so changing a field's type also changes the
// signature that the script call sees.
template <auto Field> auto GetCurrentValue()
{
    return AskQuality([](QualitySettings& settings) { return settings.GetCurrent().*Field; });
}

// Value is spelled out at registration, where there is no argument to deduce it from.
template <auto Setter, class Value> void SetCurrentValue(Value value)
{
    AskQuality([value](QualitySettings& settings) { (settings.*Setter)(value); });
}

// Without a manager this gives 0, which is also a valid level.
int GetCurrentLevel()
{
    return AskQuality([](QualitySettings& settings) { return settings.GetCurrentLevel(); });
}

void SetCurrentLevel(int level)
{
    // The true lets the level change apply settings that need a new GL context, which StepLevel
    // rules out with false.
    AskQuality([level](QualitySettings& settings) { settings.SetCurrentLevel(level, true); });
}

// One step never recreates the GL context, so antialiasing and vertical sync
// stay as they are.
template <int Step> void StepLevel()
{
    AskQuality(
        [](QualitySettings& settings)
        {
            // Widened so that adding the step cannot overflow. Steps past either end are ignored
            // and do not wrap: from level 0 a step of -1 gives -1, and from the last level a step
            // of 1 gives kLevelCount, both outside the range.
            const long long level = static_cast<long long>(settings.GetCurrentLevel()) + Step;
            if (level >= 0 && level < QualitySettings::kLevelCount)
                settings.SetCurrentLevel(static_cast<int>(level), false);
        });
}

MonoBoolean GetSoftVegetation()
{
    return GetCurrentValue<&QualitySetting::softVegetation>();
}

void SetSoftVegetation(MonoBoolean soft)
{
    // The cast makes Value deduce as bool instead of the script's boolean type.
    SetCurrentValue<&QualitySettings::SetSoftVegetation>(static_cast<bool>(soft));
}

int GetMaxQueuedFrames()
{
    const GfxDevice* device = GetGfxDevicePtr();
    // Without a device the answer is -1, not the zero that AskQuality would give.
    return device != nullptr ? device->GetMaxBufferedFrames() : -1;
}

// Without a device the count is dropped and not kept for later.
void SetMaxQueuedFrames(int count)
{
    if (GfxDevice* device = GetGfxDevicePtr())
        device->SetMaxBufferedFrames(count);
}

} // namespace

void RegisterQualityBindings()
{
    RegisterInternalCall<&GetCurrentLevel>("MivraEngine.QualitySettings::get_currentLevel");
    RegisterInternalCall<&SetCurrentLevel>("MivraEngine.QualitySettings::set_currentLevel");
    RegisterInternalCall<&StepLevel<1>>("MivraEngine.QualitySettings::IncreaseLevel");
    RegisterInternalCall<&StepLevel<-1>>("MivraEngine.QualitySettings::DecreaseLevel");
    RegisterInternalCall<&GetCurrentValue<&QualitySetting::pixelLightCount>>(
        "MivraEngine.QualitySettings::get_pixelLightCount");
    RegisterInternalCall<&SetCurrentValue<&QualitySettings::SetPixelLightCount, int>>(
        "MivraEngine.QualitySettings::set_pixelLightCount");
    // Light's property uses the same functions as the one of QualitySettings, so a change through
    // either name shows in both.
    RegisterInternalCall<&GetCurrentValue<&QualitySetting::pixelLightCount>>(
        "MivraEngine.Light::get_pixelLightCount");
    RegisterInternalCall<&SetCurrentValue<&QualitySettings::SetPixelLightCount, int>>(
        "MivraEngine.Light::set_pixelLightCount");
    RegisterInternalCall<&GetCurrentValue<&QualitySetting::shadowCascades>>(
        "MivraEngine.QualitySettings::get_shadowCascades");
    RegisterInternalCall<&SetCurrentValue<&QualitySettings::SetShadowCascades, int>>(
        "MivraEngine.QualitySettings::set_shadowCascades");
    RegisterInternalCall<&GetCurrentValue<&QualitySetting::shadowDistance>>(
        "MivraEngine.QualitySettings::get_shadowDistance");
    RegisterInternalCall<&SetCurrentValue<&QualitySettings::SetShadowDistance, float>>(
        "MivraEngine.QualitySettings::set_shadowDistance");
    RegisterInternalCall<&GetSoftVegetation>("MivraEngine.QualitySettings::get_softVegetation");
    RegisterInternalCall<&SetSoftVegetation>("MivraEngine.QualitySettings::set_softVegetation");
    RegisterInternalCall<&Texture::GetMasterTextureLimit>(
        "MivraEngine.QualitySettings::get_masterTextureLimit");
    RegisterInternalCall<&Texture::SetMasterTextureLimit>(
        "MivraEngine.QualitySettings::set_masterTextureLimit");
    RegisterInternalCall<&Texture::GetAnisotropicFiltering>(
        "MivraEngine.QualitySettings::get_anisotropicFiltering");
    RegisterInternalCall<&Texture::SetAnisotropicFiltering>(
        "MivraEngine.QualitySettings::set_anisotropicFiltering");
    RegisterInternalCall<&GetMaxQueuedFrames>("MivraEngine.QualitySettings::get_maxQueuedFrames");
    RegisterInternalCall<&SetMaxQueuedFrames>("MivraEngine.QualitySettings::set_maxQueuedFrames");
}
