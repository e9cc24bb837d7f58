/*
 * Keeps the reverb's settings in one array indexed by Setting, which loading, clamping, the preset
 * copy and the parameter list all share. Update first lets CopyPreset overwrite the array from the
 * selected preset, then runs the base class's update. GetParameters hands out whatever the array
 * holds at that moment, so the copy has to come before the push.
 */
#include "Runtime/Audio/AudioReverbFilter.h"

#include "Runtime/Audio/AudioReverbPresets.h"
#include "Runtime/Audio/Kit/AudioKitEffects.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"

#include <algorithm>

MIVRA_IMPLEMENT_OBJECT_CLASS(AudioReverbFilter, kConcreteClass)

namespace
{
// Indexed by Setting, so the names must follow the enum's order and not the stored one.
constexpr const char* kNames[] = {
    "m_DryLevel",    "m_Room",         "m_RoomHF",           "m_RoomRolloff",
    "m_DecayTime",   "m_DecayHFRatio", "m_ReflectionsLevel", "m_ReflectionsDelay",
    "m_ReverbLevel", "m_ReverbDelay",  "m_Diffusion",        "m_Density",
    "m_HFReference", "m_RoomLF",       "m_LFReference"};
// The stored order keeps the reflections delay last.
constexpr AudioReverbFilter::Setting kStoredOrder[] = {
    AudioReverbFilter::kDryLevel,         AudioReverbFilter::kRoom,
    AudioReverbFilter::kRoomHF,           AudioReverbFilter::kRoomRolloff,
    AudioReverbFilter::kDecayTime,        AudioReverbFilter::kDecayHFRatio,
    AudioReverbFilter::kReflectionsLevel, AudioReverbFilter::kReverbLevel,
    AudioReverbFilter::kReverbDelay,      AudioReverbFilter::kDiffusion,
    AudioReverbFilter::kDensity,          AudioReverbFilter::kHFReference,
    AudioReverbFilter::kRoomLF,           AudioReverbFilter::kLFReference,
    AudioReverbFilter::kReflectionsDelay};
// Lowest and highest value by Setting. The {0, 0} in the eighth place belongs to the reflections
// delay and is not used; clamping with it would force the delay to 0.
constexpr float kRanges[][2] = {{-10000, 0}, {-10000, 0},    {-10000, 0}, {0, 10},        {0.1f, 20},
                                {0.1f, 2},   {-10000, 1000}, {0, 0},      {-10000, 2000}, {0, 0.1f},
                                {0, 100},    {0, 100},       {20, 20000}, {-10000, 0},    {20, 10000}};
} // namespace

template <class TransferFunction> void AudioReverbFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    for (Setting setting : kStoredOrder)
        transfer.Transfer(m_Settings[setting], kNames[setting]);
    transfer.Transfer(m_ReverbPreset, "m_ReverbPreset");
}
MIVRA_IMPLEMENT_SERIALIZE(AudioReverbFilter)

AudioReverbFilter::AudioReverbFilter(BaseAllocator* allocator, ObjectCreationMode mode)
    : AudioFilter(allocator, mode, kAudioKitDSPReverb)
{
}

void AudioReverbFilter::CheckConsistency()
{
    // The reflections delay is left as it is; the unit keeps it in range.
    for (int i = 0; i < kSettingCount; ++i)
        if (i != kReflectionsDelay)
            m_Settings[i] = std::clamp(m_Settings[i], kRanges[i][0], kRanges[i][1]);
}

void AudioReverbFilter::Update()
{
    // Marks the object dirty only when a preset was copied; with the default number 27 the
    // settings stay untouched.
    if (CopyPreset())
        SetDirty();
    Super::Update();
}

// Takes effect at once: after the call Get returns the preset's values. Changing from a preset to
// 27 copies nothing, so the settings keep that preset's values as a starting point.
void AudioReverbFilter::SetReverbPreset(int preset)
{
    m_ReverbPreset = preset;
    Update();
}

// Overwrites thirteen of the fifteen settings on every call, so a room level set by hand lasts
// only until the next Update while a preset is selected.
bool AudioReverbFilter::CopyPreset()
{
    const AudioReverbPreset* preset = FindAudioReverbPreset(m_ReverbPreset);
    if (preset == nullptr)
        return false;
    m_Settings[kRoom] = float(preset->room);
    m_Settings[kRoomHF] = float(preset->roomHF);
    m_Settings[kRoomRolloff] = kAudioReverbPresetRoomRolloff;
    m_Settings[kDecayTime] = preset->decayTime;
    m_Settings[kDecayHFRatio] = preset->decayHFRatio;
    m_Settings[kReflectionsLevel] = float(preset->reflections);
    m_Settings[kReverbLevel] = float(preset->reverb);
    m_Settings[kReverbDelay] = preset->reverbDelay;
    m_Settings[kDiffusion] = preset->diffusion;
    m_Settings[kDensity] = preset->density;
    m_Settings[kHFReference] = kAudioReverbPresetHFReference;
    m_Settings[kRoomLF] = float(kAudioReverbPresetRoomLF);
    m_Settings[kLFReference] = kAudioReverbPresetLFReference;
    return true;
}

int AudioReverbFilter::GetParameters(Parameter* parameters) const
{
    // The array index doubles as the parameter number, so reordering Setting would send values to
    // other parameters. The caller's array needs room for kSettingCount entries.
    for (int i = 0; i < kSettingCount; ++i)
        parameters[i] = {i, m_Settings[i]};
    return kSettingCount;
}
