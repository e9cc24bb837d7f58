#pragma once
// The kit's built-in effect units, made by kind (the reverb's parameters are
// those of the room model: levels in millibels, times in seconds). Each keeps its parameters
// inside the ranges of its kind: a value outside is brought to the nearest
// end, so that no script value can drive a unit's state to infinity or NaN.

#include "Runtime/Audio/Kit/AudioKit.h"

#include <memory>

enum AudioKitDSPType
{
    kAudioKitDSPLowPass = 3,
    kAudioKitDSPHighPass = 5,
    kAudioKitDSPEcho = 6,
    kAudioKitDSPDistortion = 8,
    kAudioKitDSPChorus = 12,
    kAudioKitDSPReverb = 18,
};

// Null for a kind the kit does not offer.
std::unique_ptr<AudioKitDSP> MakeAudioKitDSP(int type);
