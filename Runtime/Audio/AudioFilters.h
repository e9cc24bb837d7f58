/*
 * A value set by script takes one path in all five classes: SetFromScript stores it, has the base
 * rewrite the unit's parameters and marks the object dirty. Getters read the component's field,
 * not the unit, so they work even when no unit exists. Ranges are enforced only in
 * CheckConsistency, so a field can hold an out-of-range value in between.
 */
#pragma once
// The effect components over the kit's built-in units: low-pass, high-pass,
// echo, chorus and distortion. Each keeps a few settings, clamps them when
// loaded and writes them into its unit's parameters by index.

#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Math/AnimationCurve.h"

// Holds two kinds of setting: the cutoff and resonance go to the unit, while the curve is only
// kept for others to read.
class AudioLowPassFilter : public AudioFilter
{
    MIVRA_DECLARE_OBJECT_CLASS(AudioLowPassFilter, AudioFilter, 169)
    MIVRA_DECLARE_SERIALIZE()

    AudioLowPassFilter(BaseAllocator* allocator, ObjectCreationMode mode);
    void CheckConsistency() override;

    float GetCutoffFrequency() const { return m_CutoffFrequency; }
    // A value of 5 is stored and sent as 5, although CheckConsistency would raise it to 10.
    void SetCutoffFrequency(float value) { SetFromScript(m_CutoffFrequency, value); }
    float GetLowpassResonanceQ() const { return m_LowpassResonanceQ; }
    void SetLowpassResonanceQ(float value) { SetFromScript(m_LowpassResonanceQ, value); }
    // The level over the distance to the listener that sources on the game
    // object turn into the cutoff: 0 open, 1 closed.
    AnimationCurve& GetLowpassLevelCustomCurve() { return m_LowpassLevelCustomCurve; }
    // Copies the curve and marks the object dirty without touching the unit.
    void SetLowpassLevelCustomCurve(const AnimationCurve& curve);

private:
    // Private in each class because only the base calls it, through its own virtual declaration.
    int GetParameters(Parameter* parameters) const override;

    AnimationCurve m_LowpassLevelCustomCurve;
    // The defaults lie inside the ranges of CheckConsistency, so checking a new component changes
    // nothing.
    float m_CutoffFrequency = 5000.0f;
    float m_LowpassResonanceQ = 1.0f;
};

// Mirrors the low-pass filter's two numeric settings but has no distance curve.
class AudioHighPassFilter : public AudioFilter
{
    MIVRA_DECLARE_OBJECT_CLASS(AudioHighPassFilter, AudioFilter, 165)
    MIVRA_DECLARE_SERIALIZE()

    AudioHighPassFilter(BaseAllocator* allocator, ObjectCreationMode mode);
    void CheckConsistency() override;

    float GetCutoffFrequency() const { return m_CutoffFrequency; }
    void SetCutoffFrequency(float value) { SetFromScript(m_CutoffFrequency, value); }
    float GetHighpassResonanceQ() const { return m_HighpassResonanceQ; }
    void SetHighpassResonanceQ(float value) { SetFromScript(m_HighpassResonanceQ, value); }

private:
    int GetParameters(Parameter* parameters) const override;

    float m_CutoffFrequency = 5000.0f;
    float m_HighpassResonanceQ = 1.0f;
};

// The only filter here with an integer setting: scripts see the delay as a float, but it is held
// in whole milliseconds.
class AudioEchoFilter : public AudioFilter
{
    MIVRA_DECLARE_OBJECT_CLASS(AudioEchoFilter, AudioFilter, 168)
    MIVRA_DECLARE_SERIALIZE()

    AudioEchoFilter(BaseAllocator* allocator, ObjectCreationMode mode);
    void CheckConsistency() override;

    // Exact up to 2^24; above that a float cannot hold each integer, so 16777217 comes back as
    // 16777216.
    float GetDelay() const { return float(m_Delay); }
    // Whole milliseconds: negative gives 0, beyond 2^32 - 1 saturates.
    void SetDelay(float milliseconds);
    float GetDecayRatio() const { return m_DecayRatio; }
    void SetDecayRatio(float value) { SetFromScript(m_DecayRatio, value); }
    float GetDryMix() const { return m_DryMix; }
    void SetDryMix(float value) { SetFromScript(m_DryMix, value); }
    float GetWetMix() const { return m_WetMix; }
    void SetWetMix(float value) { SetFromScript(m_WetMix, value); }

private:
    int GetParameters(Parameter* parameters) const override;

    // Unsigned in storage, yet checked as a signed number in CheckConsistency.
    UInt32 m_Delay = 500;
    float m_DecayRatio = 0.5f;
    float m_DryMix = 1.0f;
    float m_WetMix = 1.0f;
};

// Keeps its settings in one array instead of named fields, so storing, clamping and sending are
// each a single loop over Setting.
class AudioChorusFilter : public AudioFilter
{
    MIVRA_DECLARE_OBJECT_CLASS(AudioChorusFilter, AudioFilter, 166)
    MIVRA_DECLARE_SERIALIZE()

    AudioChorusFilter(BaseAllocator* allocator, ObjectCreationMode mode);
    void CheckConsistency() override;

    // The settings in parameter order: dry mix, the three taps' wet mixes,
    // delay (ms), rate (Hz), depth, feedback.
    enum Setting
    {
        // These values index m_Settings and the name and range tables, and are also the unit's
        // parameter numbers. Inserting or moving one shifts all of these together.
        kDryMix,
        kWetMix1,
        kWetMix2,
        kWetMix3,
        kDelay,
        kRate,
        kDepth,
        kFeedBack,
        // Must stay last, as it sizes the array and ends the loops; it is not a setting to pass to
        // Get or Set.
        kSettingCount
    };
    // The index is not checked, so the caller must pass one of the eight real settings.
    float Get(Setting setting) const { return m_Settings[setting]; }
    void Set(Setting setting, float value) { SetFromScript(m_Settings[setting], value); }

private:
    int GetParameters(Parameter* parameters) const override;

    // Listed in Setting order: four mixes of 0.5, a delay of 40 ms, a rate of 0.8 Hz, a depth of
    // 0.03 and no feedback.
    float m_Settings[kSettingCount] = {0.5f, 0.5f, 0.5f, 0.5f, 40.0f, 0.8f, 0.03f, 0.0f};
};

class AudioDistortionFilter : public AudioFilter
{
    MIVRA_DECLARE_OBJECT_CLASS(AudioDistortionFilter, AudioFilter, 170)
    MIVRA_DECLARE_SERIALIZE()

    AudioDistortionFilter(BaseAllocator* allocator, ObjectCreationMode mode);
    void CheckConsistency() override;

    float GetDistortionLevel() const { return m_DistortionLevel; }
    void SetDistortionLevel(float value) { SetFromScript(m_DistortionLevel, value); }

private:
    int GetParameters(Parameter* parameters) const override;

    // Kept within 0 to 1 by CheckConsistency; the default sits in the middle.
    float m_DistortionLevel = 0.5f;
};
