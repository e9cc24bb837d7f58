#pragma once
// The fixed reverb presets shared by the reverb filter and the reverb zones.
// Levels are whole millibels.

struct AudioReverbPreset
{
    int room;
    int roomHF;
    float decayTime;
    float decayHFRatio;
    int reflections;
    float reflectionsDelay;
    int reverb;
    float reverbDelay;
    float diffusion;
    float density;
};

// The columns every preset shares.
constexpr int kAudioReverbPresetRoomLF = 0;
constexpr float kAudioReverbPresetHFReference = 5000.0f;
constexpr float kAudioReverbPresetLFReference = 250.0f;
constexpr float kAudioReverbPresetRoomRolloff = 0.0f;

constexpr int kAudioReverbPresetCount = 27;

// Null for a number past the table: the user's own settings.
const AudioReverbPreset* FindAudioReverbPreset(int number);
