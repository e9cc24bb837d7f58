#pragma once
// The clip's internal calls: "MivraEngine.AudioClip::get_length", "get_samples",
// "get_channels", "get_frequency" and "get_isReadyToPlay". The player's
// base-class registrar registers them.

void RegisterAudioClipBindings();
