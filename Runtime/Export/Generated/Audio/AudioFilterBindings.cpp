#include "Runtime/Export/Generated/Audio/AudioFilterBindings.h"

#include "Runtime/Audio/AudioFilters.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingBinding.h"

#include <string>

namespace
{
template <class Filter, auto Getter> float GetFilterValue(MonoObject* self)
{
    return (ScriptingObjectToNative<Filter>(self)->*Getter)();
}

template <class Filter, auto Setter> void SetFilterValue(MonoObject* self, float value)
{
    (ScriptingObjectToNative<Filter>(self)->*Setter)(value);
}

template <AudioChorusFilter::Setting setting> float GetChorus(MonoObject* self)
{
    return ScriptingObjectToNative<AudioChorusFilter>(self)->Get(setting);
}

template <AudioChorusFilter::Setting setting> void SetChorus(MonoObject* self, float value)
{
    ScriptingObjectToNative<AudioChorusFilter>(self)->Set(setting, value);
}

template <class Filter, auto Getter, auto Setter> void RegisterFilterProperty(const char* property)
{
    const std::string prefix = std::string("MivraEngine.") + Filter::kClassName + "::";
    RegisterInternalCall<&GetFilterValue<Filter, Getter>>((prefix + "get_" + property).c_str());
    RegisterInternalCall<&SetFilterValue<Filter, Setter>>((prefix + "set_" + property).c_str());
}

template <AudioChorusFilter::Setting setting> void RegisterChorus(const char* property)
{
    const std::string prefix = "MivraEngine.AudioChorusFilter::";
    RegisterInternalCall<&GetChorus<setting>>((prefix + "get_" + property).c_str());
    RegisterInternalCall<&SetChorus<setting>>((prefix + "set_" + property).c_str());
}
} // namespace

void RegisterAudioFilterBindings()
{
    using Low = AudioLowPassFilter;
    using High = AudioHighPassFilter;
    using Echo = AudioEchoFilter;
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
    RegisterChorus<AudioChorusFilter::kDryMix>("dryMix");
    RegisterChorus<AudioChorusFilter::kWetMix1>("wetMix1");
    RegisterChorus<AudioChorusFilter::kWetMix2>("wetMix2");
    RegisterChorus<AudioChorusFilter::kWetMix3>("wetMix3");
    RegisterChorus<AudioChorusFilter::kDelay>("delay");
    RegisterChorus<AudioChorusFilter::kRate>("rate");
    RegisterChorus<AudioChorusFilter::kDepth>("depth");
    RegisterChorus<AudioChorusFilter::kFeedBack>("feedback");
}
