#pragma once
// The audio fuzzers' start: the object model with the base, graphics and
// audio classes, and the audio manager, once per process.

#include "Runtime/Audio/AudioManager.h"

#include <memory>

// The manager mixes on the given kit system; without one it opens the
// output as the player's does.
AudioManager& StartAudioManager(std::unique_ptr<AudioKitSystem> system);
