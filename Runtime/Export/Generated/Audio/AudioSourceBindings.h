#pragma once
// The internal calls of "MivraEngine.AudioSource".

void RegisterAudioSourceBindings();
