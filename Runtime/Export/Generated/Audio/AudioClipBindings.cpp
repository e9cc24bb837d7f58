/*
 * Gives scripts read access to an audio clip's length, format and load state. Each call turns the
 * managed object into its native clip through ClipSelf and returns one value from it.
 */
#include "Runtime/Export/Generated/Audio/AudioClipBindings.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingBinding.h"

#include <cstdint>

namespace
{
// The result is dereferenced unchecked, so this relies on the conversion never returning null.
AudioClip& ClipSelf(MonoObject* self)
{
    return *ScriptingObjectToNative<AudioClip>(self);
}

float GetLength(MonoObject* self)
{
    return ClipSelf(self).GetLength();
}

// Counts of 2^31 and more read as negative numbers.
std::int32_t GetSamples(MonoObject* self)
{
    // The bits are kept and only the sign changes: 3,000,000,000 samples read as -1,294,967,296.
    return std::int32_t(ClipSelf(self).GetSampleCount());
}

std::int32_t GetChannels(MonoObject* self)
{
    return ClipSelf(self).GetChannels();
}

std::int32_t GetFrequency(MonoObject* self)
{
    return ClipSelf(self).GetFrequency();
}

MonoBoolean IsReadyToPlay(MonoObject* self)
{
    return ClipSelf(self).IsReadyToPlay();
}
} // namespace

void RegisterAudioClipBindings()
{
    RegisterInternalCall<&GetLength>("MivraEngine.AudioClip::get_length");
    RegisterInternalCall<&GetSamples>("MivraEngine.AudioClip::get_samples");
    RegisterInternalCall<&GetChannels>("MivraEngine.AudioClip::get_channels");
    RegisterInternalCall<&GetFrequency>("MivraEngine.AudioClip::get_frequency");
    RegisterInternalCall<&IsReadyToPlay>("MivraEngine.AudioClip::get_isReadyToPlay");
}
