/*
 * Connects the listener and audio settings script classes to the engine. Volume, pause and speaker
 * mode are read and written on the single audio manager and take no script object, while the
 * velocity update mode belongs to the listener passed in. Both output reads go through
 * OutputArray, which checks the sound system and the count, then turns the fetched floats into a
 * managed array.
 */
#include "Runtime/Export/Generated/Audio/AudioListenerBindings.h"

#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/Kit/AudioKit.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <mono/metadata/appdomain.h>

#include <cstdint>
#include <vector>

namespace
{
std::int32_t GetVelocityUpdateMode(MonoObject* self)
{
    return ScriptingObjectToNative<AudioListener>(self)->GetVelocityUpdateMode();
}

void SetVelocityUpdateMode(MonoObject* self, std::int32_t mode)
{
    ScriptingObjectToNative<AudioListener>(self)->SetVelocityUpdateMode(mode);
}

float GetVolume()
{
    return GetAudioManager().GetVolume();
}

void SetVolume(float volume)
{
    GetAudioManager().SetVolume(volume);
}

MonoBoolean GetPause()
{
    return GetAudioManager().GetPause();
}

void SetPause(MonoBoolean pause)
{
    // MonoBoolean is an integer type, so the comparison turns any nonzero value into true.
    GetAudioManager().SetPause(pause != 0);
}

std::int32_t GetSpeakerMode()
{
    return GetAudioManager().GetSpeakerMode();
}

void SetSpeakerMode(std::int32_t mode)
{
    GetAudioManager().SetSpeakerMode(mode);
}

std::int32_t GetDriverCaps()
{
    return GetAudioManager().GetDriverSpeakerMode();
}
// Null while the audio system does not run, and for a count no output history holds.
template <class Query> MonoArray* OutputArray(int count, Query query)
{
    AudioKitSystem* system = GetAudioManager().GetKitSystem();
    AudioKitChannelGroup* master = nullptr;
    // The tests run left to right, so a null system is never called. The master group only shows
    // that the system is up; the query below gets the system itself. With no system the count is
    // not examined, so a bad one is not reported either.
    if (system == nullptr || system->GetMasterChannelGroup(&master) != kAudioKitOK || master == nullptr)
        return nullptr;
    if (!IsOutputSampleCount(count))
        return nullptr;
    // Filled with zeros first, so a slot that the query leaves unwritten reads as 0 in the script.
    std::vector<float> values(std::size_t(count), 0.0f);
    query(*system, values.data());
    return CreateManagedArrayFromBuffer(values.data(), count, mono_get_single_class());
}

MonoArray* GetOutputData(std::int32_t count, std::int32_t channel)
{
    return OutputArray(count, [&](AudioKitSystem& system, float* values)
                       { system.GetOutputWaveData(values, count, channel); });
}

MonoArray* GetSpectrumData(std::int32_t count, std::int32_t channel, std::int32_t window)
{
    return OutputArray(count, [&](AudioKitSystem& system, float* values)
                       { system.GetOutputSpectrum(values, count, channel, window); });
}
} // namespace

bool IsOutputSampleCount(std::int32_t count)
{
    // The sign is tested before the cast, which would turn -1 into 4294967295. Both 0 and
    // kWaveDataFrames itself pass.
    if (count >= 0 && unsigned(count) <= AudioKitSystem::kWaveDataFrames)
        return true;
    ErrorString(FormatString("The output data holds at most %u samples, not %d.",
                             AudioKitSystem::kWaveDataFrames, count));
    return false;
}

void RegisterAudioListenerBindings()
{
    // Mono finds an internal call by its full name, so each string has to match the managed class
    // and method exactly.
    RegisterInternalCall<&GetOutputData>("MivraEngine.AudioListener::GetOutputData");
    RegisterInternalCall<&GetSpectrumData>("MivraEngine.AudioListener::GetSpectrumData");
    RegisterInternalCall<&GetVelocityUpdateMode>("MivraEngine.AudioListener::get_velocityUpdateMode");
    RegisterInternalCall<&SetVelocityUpdateMode>("MivraEngine.AudioListener::set_velocityUpdateMode");
    RegisterInternalCall<&GetVolume>("MivraEngine.AudioListener::get_volume");
    RegisterInternalCall<&SetVolume>("MivraEngine.AudioListener::set_volume");
    RegisterInternalCall<&GetPause>("MivraEngine.AudioListener::get_pause");
    RegisterInternalCall<&SetPause>("MivraEngine.AudioListener::set_pause");
    RegisterInternalCall<&GetSpeakerMode>("MivraEngine.AudioSettings::get_speakerMode");
    RegisterInternalCall<&SetSpeakerMode>("MivraEngine.AudioSettings::set_speakerMode");
    RegisterInternalCall<&GetDriverCaps>("MivraEngine.AudioSettings::get_driverCaps");
}
