#pragma once
// The internal calls of "MivraEngine.AudioListener" and "MivraEngine.AudioSettings".

#include <cstdint>

void RegisterAudioListenerBindings();

// Whether a script's sample count is one the output history can hold; one
// that is not is reported.
bool IsOutputSampleCount(std::int32_t count);
