#include "Runtime/Export/Generated/Audio/AudioListenerBindings.h"

#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingBinding.h"

#include <cstdint>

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
} // namespace

void RegisterAudioListenerBindings()
{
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
