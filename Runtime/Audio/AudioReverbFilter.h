#pragma once
// The reverb component. Besides its fifteen settings it keeps a preset
// number: while that selects a preset, every push copies the preset over
// all settings but the dry level and the reflections delay first.

#include "Runtime/Audio/AudioFilter.h"

class AudioReverbFilter : public AudioFilter
{
    MIVRA_DECLARE_OBJECT_CLASS(AudioReverbFilter, AudioFilter, 164)
    MIVRA_DECLARE_SERIALIZE()

    AudioReverbFilter(BaseAllocator* allocator, ObjectCreationMode mode);
    void CheckConsistency() override;
    // The preset step, then the push.
    void Update() override;

    // The settings in parameter order; levels in millibels, times in seconds.
    enum Setting
    {
        kDryLevel,
        kRoom,
        kRoomHF,
        kRoomRolloff,
        kDecayTime,
        kDecayHFRatio,
        kReflectionsLevel,
        kReflectionsDelay,
        kReverbLevel,
        kReverbDelay,
        kDiffusion,
        kDensity,
        kHFReference,
        kRoomLF,
        kLFReference,
        kSettingCount
    };
    float Get(Setting setting) const { return m_Settings[setting]; }
    void Set(Setting setting, float value) { SetFromScript(m_Settings[setting], value); }

    int GetReverbPreset() const { return m_ReverbPreset; }
    void SetReverbPreset(int preset);

private:
    int GetParameters(Parameter* parameters) const override;
    // Copies the selected preset into the settings; false when none is selected.
    bool CopyPreset();

    float m_Settings[kSettingCount] = {0, 0, 0, 10, 1, 0.5f, -10000, 0, 0, 0.04f, 100, 100, 5000, 0, 250};
    // Past the presets: the settings are the user's.
    int m_ReverbPreset = 27;
};
