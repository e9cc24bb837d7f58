/*
 * Maps the script's audio source calls onto the native source. Most properties have no function of
 * their own: Get, Set and SetFlag take a member function pointer, and the registrar instantiates
 * them for each property. Separate functions handle what needs more than a plain cast, such as
 * clips, play delays, sample positions and output arrays. The output reads share the listener
 * bindings' count limit through IsOutputSampleCount. Properties that were removed stay registered,
 * so using them logs an error.
 */
#include "Runtime/Export/Generated/Audio/AudioSourceBindings.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Export/Generated/Audio/AudioListenerBindings.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Utilities/LogAssert.h"

#include <mono/metadata/appdomain.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace
{
// The script's delays count samples at this rate.
constexpr int kScriptDelayRate = 44100;

AudioSource& Self(MonoObject* self)
{
    // There is no null test here, so the conversion must never return null. Where null is a valid
    // answer, as for clips, ScriptingObjectToNativeOrNull is used instead.
    return *ScriptingObjectToNative<AudioSource>(self);
}

// Result is the type the managed signature expects. The cast brings the native getter's own return
// type to it, for example to MonoBoolean for GetLoop.
template <class Result, auto Getter> Result Get(MonoObject* self)
{
    return static_cast<Result>((Self(self).*Getter)());
}

// Value is the type that arrives from the script; the native setter's parameter type may differ
// and is then reached by implicit conversion.
template <class Value, auto Setter> void Set(MonoObject* self, Value value)
{
    (Self(self).*Setter)(value);
}

// Kept apart from Set because a MonoBoolean is an integer: comparing with 0 hands the setter a
// real bool.
template <auto Setter> void SetFlag(MonoObject* self, MonoBoolean value)
{
    (Self(self).*Setter)(value != 0);
}

MonoObject* GetClip(MonoObject* self)
{
    return GetOrCreateManagedWrapper(Self(self).GetClip());
}

// The clip argument is looked at before the source: anything but a live clip means none.
void SetClip(MonoObject* self, MonoObject* clip)
{
    AudioClip* native = ScriptingObjectToNativeOrNull<AudioClip>(clip);
    // A null clip is passed on rather than dropped, so assigning none in a script still reaches
    // the source.
    Self(self).SetClip(native);
}

void Play(MonoObject* self, std::uint64_t delay)
{
    // A delay of 0 goes straight to the source without asking for the manager or its sound system.
    if (delay != 0)
    {
        // The pointer form allows a missing manager, which is tested below together with its sound
        // system before either is used.
        const AudioManager* manager = GetAudioManagerPtr();
        int rate = 0;
        if (manager != nullptr && manager->GetKitSystem() != nullptr)
            manager->GetKitSystem()->GetOutputRate(&rate);
        delay *= std::uint64_t(rate / kScriptDelayRate);
    }
    Self(self).Play(delay);
}

void PlayOneShot(MonoObject* self, MonoObject* clip, float volumeScale)
{
    AudioClip* native = ScriptingObjectToNativeOrNull<AudioClip>(clip);
    // The source takes the clip by reference, so null has to stop here. The call then ends
    // silently, before self is even converted.
    if (native == nullptr)
        return;
    Self(self).PlayOneShot(*native, volumeScale);
}

void Pause(MonoObject* self)
{
    Self(self).Pause();
}

void Stop(MonoObject* self)
{
    Self(self).Stop();
}

MonoBoolean IsPlaying(MonoObject* self)
{
    return Self(self).IsPlaying();
}

std::int32_t GetTimeSamples(MonoObject* self)
{
    return std::int32_t(Self(self).GetTimeSamples());
}

void SetTimeSamples(MonoObject* self, std::int32_t samples)
{
    // The script's signed value is converted to unsigned with no range check, so a negative
    // position arrives as a very large one: -1 becomes 4294967295.
    Self(self).SetTimeSamples(unsigned(samples));
}

// What the main channel played: an empty array without one, none for a
// count no output history holds.
template <class Query> MonoArray* SourceOutputArray(MonoObject* self, std::int32_t count, Query query)
{
    // The source is converted before the count is checked, so an unusable source is dealt with
    // before a bad count is reported.
    AudioSource& source = Self(self);
    if (!IsOutputSampleCount(count))
        return nullptr;
    // An empty optional stands for no main channel and is kept apart from a vector of samples.
    const std::optional<std::vector<float>> values = query(source);
    // The array length is the requested count and not the vector's size, so a query that returns a
    // vector must fill at least count samples. A count of 256 gives 256 floats, or a zero-length
    // array when the optional is empty.
    return CreateManagedArrayFromBuffer(values ? values->data() : nullptr, values ? count : 0,
                                        mono_get_single_class());
}

MonoArray* GetSourceOutputData(MonoObject* self, std::int32_t count, std::int32_t channel)
{
    // The lambda holds count and channel by reference; this works because SourceOutputArray runs
    // it before returning and does not store it.
    return SourceOutputArray(self, count,
                             [&](AudioSource& source) { return source.GetOutputData(count, channel); });
}

MonoArray* GetSourceSpectrumData(MonoObject* self, std::int32_t count, std::int32_t channel,
                                 std::int32_t window)
{
    return SourceOutputArray(
        self, count, [&](AudioSource& source) { return source.GetSpectrumData(count, channel, window); });
}

// The properties that no longer exist only say so.
template <const char* Message> float ReportRemovedGetter(MonoObject*)
{
    // The text is a template argument because an internal call gets no hint of which property was
    // used. Each message therefore makes its own function.
    ErrorString(Message);
    // The script still needs a value back, so each removed property reads as 0.
    return 0.0f;
}

template <const char* Message> void ReportRemovedSetter(MonoObject*, float)
{
    ErrorString(Message);
}

// A string literal cannot be a template argument, but a named array with static storage can, so
// each message is an array of its own.
constexpr char kMinVolume[] =
    "minVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead.";
constexpr char kMaxVolume[] =
    "maxVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead.";
constexpr char kRolloffFactor[] =
    "rolloffFactor is not supported anymore. Use min-, maxDistance and rolloffMode instead.";
} // namespace

void RegisterAudioSourceBindings()
{
    // The template arguments below must agree with the managed declarations: Mono passes arguments
    // by the managed signature and does not compare it with the C++ function.
    RegisterInternalCall<&GetClip>("MivraEngine.AudioSource::get_clip");
    RegisterInternalCall<&SetClip>("MivraEngine.AudioSource::set_clip");
    RegisterInternalCall<&Play>("MivraEngine.AudioSource::Play");
    RegisterInternalCall<&PlayOneShot>("MivraEngine.AudioSource::PlayOneShot");
    // Pause and Stop are registered under INTERNAL_CALL_ names, since the string must carry the
    // managed method's name and not the property style used elsewhere.
    RegisterInternalCall<&Pause>("MivraEngine.AudioSource::INTERNAL_CALL_Pause");
    RegisterInternalCall<&Stop>("MivraEngine.AudioSource::INTERNAL_CALL_Stop");
    RegisterInternalCall<&IsPlaying>("MivraEngine.AudioSource::get_isPlaying");
    RegisterInternalCall<&GetSourceOutputData>("MivraEngine.AudioSource::GetOutputData");
    RegisterInternalCall<&GetSourceSpectrumData>("MivraEngine.AudioSource::GetSpectrumData");
    RegisterInternalCall<&Get<float, &AudioSource::GetTime>>("MivraEngine.AudioSource::get_time");
    RegisterInternalCall<&Set<float, &AudioSource::SetTime>>("MivraEngine.AudioSource::set_time");
    RegisterInternalCall<&GetTimeSamples>("MivraEngine.AudioSource::get_timeSamples");
    RegisterInternalCall<&SetTimeSamples>("MivraEngine.AudioSource::set_timeSamples");
    RegisterInternalCall<&Get<float, &AudioSource::GetVolume>>("MivraEngine.AudioSource::get_volume");
    RegisterInternalCall<&Set<float, &AudioSource::SetVolume>>("MivraEngine.AudioSource::set_volume");
    RegisterInternalCall<&Get<float, &AudioSource::GetPitch>>("MivraEngine.AudioSource::get_pitch");
    RegisterInternalCall<&Set<float, &AudioSource::SetPitch>>("MivraEngine.AudioSource::set_pitch");
    RegisterInternalCall<&Get<MonoBoolean, &AudioSource::GetLoop>>("MivraEngine.AudioSource::get_loop");
    // Flags pair Get with MonoBoolean for reading and SetFlag for writing; plain Set would pass
    // the raw integer on to the setter.
    RegisterInternalCall<&SetFlag<&AudioSource::SetLoop>>("MivraEngine.AudioSource::set_loop");
    RegisterInternalCall<&Get<MonoBoolean, &AudioSource::GetMute>>("MivraEngine.AudioSource::get_mute");
    RegisterInternalCall<&SetFlag<&AudioSource::SetMute>>("MivraEngine.AudioSource::set_mute");
    RegisterInternalCall<&Get<std::int32_t, &AudioSource::GetPriority>>(
        "MivraEngine.AudioSource::get_priority");
    RegisterInternalCall<&Set<std::int32_t, &AudioSource::SetPriority>>(
        "MivraEngine.AudioSource::set_priority");
    RegisterInternalCall<&Get<float, &AudioSource::GetPan>>("MivraEngine.AudioSource::get_pan");
    RegisterInternalCall<&Set<float, &AudioSource::SetPan>>("MivraEngine.AudioSource::set_pan");
    RegisterInternalCall<&Get<float, &AudioSource::GetDopplerLevel>>(
        "MivraEngine.AudioSource::get_dopplerLevel");
    RegisterInternalCall<&Set<float, &AudioSource::SetDopplerLevel>>(
        "MivraEngine.AudioSource::set_dopplerLevel");
    RegisterInternalCall<&Get<float, &AudioSource::GetMinDistance>>(
        "MivraEngine.AudioSource::get_minDistance");
    RegisterInternalCall<&Set<float, &AudioSource::SetMinDistance>>(
        "MivraEngine.AudioSource::set_minDistance");
    RegisterInternalCall<&Get<float, &AudioSource::GetMaxDistance>>(
        "MivraEngine.AudioSource::get_maxDistance");
    RegisterInternalCall<&Set<float, &AudioSource::SetMaxDistance>>(
        "MivraEngine.AudioSource::set_maxDistance");
    // The rolloff mode crosses as a 32-bit integer in both directions, as do the priority and the
    // velocity update mode.
    RegisterInternalCall<&Get<std::int32_t, &AudioSource::GetRolloffMode>>(
        "MivraEngine.AudioSource::get_rolloffMode");
    RegisterInternalCall<&Set<std::int32_t, &AudioSource::SetRolloffMode>>(
        "MivraEngine.AudioSource::set_rolloffMode");
    RegisterInternalCall<&Get<float, &AudioSource::GetSpread>>("MivraEngine.AudioSource::get_spread");
    RegisterInternalCall<&Set<float, &AudioSource::SetSpread>>("MivraEngine.AudioSource::set_spread");
    RegisterInternalCall<&Get<float, &AudioSource::GetPanLevel>>("MivraEngine.AudioSource::get_panLevel");
    RegisterInternalCall<&Set<float, &AudioSource::SetPanLevel>>("MivraEngine.AudioSource::set_panLevel");
    RegisterInternalCall<&Get<MonoBoolean, &AudioSource::GetBypassEffects>>(
        "MivraEngine.AudioSource::get_bypassEffects");
    RegisterInternalCall<&SetFlag<&AudioSource::SetBypassEffects>>(
        "MivraEngine.AudioSource::set_bypassEffects");
    RegisterInternalCall<&Get<MonoBoolean, &AudioSource::GetIgnoreListenerVolume>>(
        "MivraEngine.AudioSource::get_ignoreListenerVolume");
    RegisterInternalCall<&SetFlag<&AudioSource::SetIgnoreListenerVolume>>(
        "MivraEngine.AudioSource::set_ignoreListenerVolume");
    RegisterInternalCall<&Get<MonoBoolean, &AudioSource::GetPlayOnAwake>>(
        "MivraEngine.AudioSource::get_playOnAwake");
    RegisterInternalCall<&SetFlag<&AudioSource::SetPlayOnAwake>>("MivraEngine.AudioSource::set_playOnAwake");
    RegisterInternalCall<&Get<std::int32_t, &AudioSource::GetVelocityUpdateMode>>(
        "MivraEngine.AudioSource::get_velocityUpdateMode");
    RegisterInternalCall<&Set<std::int32_t, &AudioSource::SetVelocityUpdateMode>>(
        "MivraEngine.AudioSource::set_velocityUpdateMode");
    // Getter and setter of a removed property share one message, so reading and writing report the
    // same text.
    RegisterInternalCall<&ReportRemovedGetter<kMinVolume>>("MivraEngine.AudioSource::get_minVolume");
    RegisterInternalCall<&ReportRemovedSetter<kMinVolume>>("MivraEngine.AudioSource::set_minVolume");
    RegisterInternalCall<&ReportRemovedGetter<kMaxVolume>>("MivraEngine.AudioSource::get_maxVolume");
    RegisterInternalCall<&ReportRemovedSetter<kMaxVolume>>("MivraEngine.AudioSource::set_maxVolume");
    RegisterInternalCall<&ReportRemovedGetter<kRolloffFactor>>("MivraEngine.AudioSource::get_rolloffFactor");
    RegisterInternalCall<&ReportRemovedSetter<kRolloffFactor>>("MivraEngine.AudioSource::set_rolloffFactor");
}
