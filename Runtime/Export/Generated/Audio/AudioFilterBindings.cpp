/*
 * Makes the settings of the audio filters readable and writable from scripts. Templates generate a
 * getter and a setter function for each property, so no binding is written by hand. Filters with a
 * method pair per property go through RegisterFilterProperty, those with a settings table through
 * RegisterSetting, and both end in RegisterCalls, which builds the script names. The reverb filter
 * uses both ways.
 */
#include "Runtime/Export/Generated/Audio/AudioFilterBindings.h"

#include "Runtime/Audio/AudioFilters.h"
#include "Runtime/Audio/AudioReverbFilter.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingBinding.h"

#include <string>

namespace
{
// The member function is a template argument, not a runtime one, so each property gets a plain
// function of its own whose address can be registered. Value is the type that crosses to the
// script.
template <class Filter, class Value, auto Getter> Value GetFilterValue(MonoObject* self)
{
    return (ScriptingObjectToNative<Filter>(self)->*Getter)();
}

template <class Filter, class Value, auto Setter> void SetFilterValue(MonoObject* self, Value value)
{
    (ScriptingObjectToNative<Filter>(self)->*Setter)(value);
}

// For the filters that keep their settings in one table.
template <class Filter, typename Filter::Setting setting> float GetSetting(MonoObject* self)
{
    return ScriptingObjectToNative<Filter>(self)->Get(setting);
}

// The table index is fixed at compile time, so the script passes just the object and the new
// value.
template <class Filter, typename Filter::Setting setting> void SetSetting(MonoObject* self, float value)
{
    ScriptingObjectToNative<Filter>(self)->Set(setting, value);
}

// Registers both directions of one property. With a kClassName of AudioEchoFilter, the property
// delay gives MivraEngine.AudioEchoFilter::get_delay and MivraEngine.AudioEchoFilter::set_delay.
template <class Filter, auto Getter, auto Setter> void RegisterCalls(const char* property)
{
    const std::string prefix = std::string("MivraEngine.") + Filter::kClassName + "::";
    // The joined name is a temporary, so the pointer passed here is valid only until the end of
    // the statement.
    RegisterInternalCall<Getter>((prefix + "get_" + property).c_str());
    RegisterInternalCall<Setter>((prefix + "set_" + property).c_str());
}

// Value comes last and defaults to float, so only a property of another type has to name it.
template <class Filter, auto Getter, auto Setter, class Value = float>
void RegisterFilterProperty(const char* property)
{
    RegisterCalls<Filter, &GetFilterValue<Filter, Value, Getter>, &SetFilterValue<Filter, Value, Setter>>(
        property);
}

// The setting must belong to the filter's own Setting type, so an entry from another filter's
// table does not compile.
template <class Filter, typename Filter::Setting setting> void RegisterSetting(const char* property)
{
    RegisterCalls<Filter, &GetSetting<Filter, setting>, &SetSetting<Filter, setting>>(property);
}
} // namespace

void RegisterAudioFilterBindings()
{
    using Low = AudioLowPassFilter;
    using High = AudioHighPassFilter;
    using Echo = AudioEchoFilter;
    // The string is the part of the script name after get_ and set_, so its spelling and case must
    // match the script declaration exactly. The compiler checks the methods but not this text.
    RegisterFilterProperty<Low, &Low::GetCutoffFrequency, &Low::SetCutoffFrequency>("cutoffFrequency");
    RegisterFilterProperty<Low, &Low::GetLowpassResonanceQ, &Low::SetLowpassResonanceQ>("lowpassResonaceQ");
    RegisterFilterProperty<High, &High::GetCutoffFrequency, &High::SetCutoffFrequency>("cutoffFrequency");
    RegisterFilterProperty<High, &High::GetHighpassResonanceQ, &High::SetHighpassResonanceQ>(
        "highpassResonaceQ");
    RegisterFilterProperty<Echo, &Echo::GetDelay, &Echo::SetDelay>("delay");
    RegisterFilterProperty<Echo, &Echo::GetDecayRatio, &Echo::SetDecayRatio>("decayRatio");
    RegisterFilterProperty<Echo, &Echo::GetWetMix, &Echo::SetWetMix>("wetMix");
    RegisterFilterProperty<Echo, &Echo::GetDryMix, &Echo::SetDryMix>("dryMix");
    RegisterFilterProperty<AudioDistortionFilter, &AudioDistortionFilter::GetDistortionLevel,
                           &AudioDistortionFilter::SetDistortionLevel>("distortionLevel");
    RegisterSetting<AudioChorusFilter, AudioChorusFilter::kDryMix>("dryMix");
    RegisterSetting<AudioChorusFilter, AudioChorusFilter::kWetMix1>("wetMix1");
    RegisterSetting<AudioChorusFilter, AudioChorusFilter::kWetMix2>("wetMix2");
    RegisterSetting<AudioChorusFilter, AudioChorusFilter::kWetMix3>("wetMix3");
    RegisterSetting<AudioChorusFilter, AudioChorusFilter::kDelay>("delay");
    RegisterSetting<AudioChorusFilter, AudioChorusFilter::kRate>("rate");
    RegisterSetting<AudioChorusFilter, AudioChorusFilter::kDepth>("depth");
    RegisterSetting<AudioChorusFilter, AudioChorusFilter::kFeedBack>("feedback");
    using Reverb = AudioReverbFilter;
    // The only property here that crosses as an int and not as a float. It has its own method
    // pair, while the other reverb values are entries in the table.
    RegisterFilterProperty<Reverb, &Reverb::GetReverbPreset, &Reverb::SetReverbPreset, int>("reverbPreset");
    RegisterSetting<Reverb, Reverb::kDryLevel>("dryLevel");
    RegisterSetting<Reverb, Reverb::kRoom>("room");
    RegisterSetting<Reverb, Reverb::kRoomHF>("roomHF");
    RegisterSetting<Reverb, Reverb::kRoomRolloff>("roomRolloff");
    RegisterSetting<Reverb, Reverb::kDecayTime>("decayTime");
    RegisterSetting<Reverb, Reverb::kDecayHFRatio>("decayHFRatio");
    RegisterSetting<Reverb, Reverb::kReflectionsLevel>("reflectionsLevel");
    RegisterSetting<Reverb, Reverb::kReflectionsDelay>("reflectionsDelay");
    RegisterSetting<Reverb, Reverb::kReverbLevel>("reverbLevel");
    RegisterSetting<Reverb, Reverb::kReverbDelay>("reverbDelay");
    RegisterSetting<Reverb, Reverb::kDiffusion>("diffusion");
    RegisterSetting<Reverb, Reverb::kDensity>("density");
    RegisterSetting<Reverb, Reverb::kHFReference>("hfReference");
    RegisterSetting<Reverb, Reverb::kRoomLF>("roomLF");
    RegisterSetting<Reverb, Reverb::kLFReference>("lFReference");
}
