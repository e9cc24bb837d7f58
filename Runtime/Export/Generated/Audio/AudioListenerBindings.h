#pragma once
// The internal calls of "MivraEngine.AudioListener" and "MivraEngine.AudioSettings".

void RegisterAudioListenerBindings();
