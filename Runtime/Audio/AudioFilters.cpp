/*
 * Supplies the settings of five effect components. Transfer moves the fields to and from storage,
 * CheckConsistency forces them into range, and GetParameters pairs each value with its unit
 * parameter index for the base class to write. The base constructor receives the kind of unit, so
 * nothing here touches the kit directly.
 */
#include "Runtime/Audio/AudioFilters.h"

#include "Runtime/Audio/Kit/AudioKitEffects.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"

#include <algorithm>

MIVRA_IMPLEMENT_OBJECT_CLASS(AudioLowPassFilter, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(AudioHighPassFilter, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(AudioEchoFilter, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(AudioChorusFilter, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(AudioDistortionFilter, kConcreteClass)

namespace
{
// Clamps in place; the minimum must not exceed the maximum.
void ClampInto(float& value, float minimum, float maximum)
{
    value = std::clamp(value, minimum, maximum);
}
} // namespace

// ---- Low-pass

template <class TransferFunction> void AudioLowPassFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_CutoffFrequency, "m_CutoffFrequency");
    transfer.Transfer(m_LowpassResonanceQ, "m_LowpassResonanceQ");
    // The stored name lacks the m_ prefix of its neighbours and does not match the field's name.
    transfer.Transfer(m_LowpassLevelCustomCurve, "lowpassLevelCustomCurve");
}
MIVRA_IMPLEMENT_SERIALIZE(AudioLowPassFilter)

AudioLowPassFilter::AudioLowPassFilter(BaseAllocator* allocator, ObjectCreationMode mode)
    : AudioFilter(allocator, mode, kAudioKitDSPLowPass)
{
}

// Brings the two numbers into range: a cutoff of 5 becomes 10 and one of 30000 becomes 22000. The
// curve is left as it is.
void AudioLowPassFilter::CheckConsistency()
{
    ClampInto(m_CutoffFrequency, 10.0f, 22000.0f);
    ClampInto(m_LowpassResonanceQ, 1.0f, 10.0f);
}

// Needs no Update, unlike the other setters, because GetParameters does not send the curve to the
// unit.
void AudioLowPassFilter::SetLowpassLevelCustomCurve(const AnimationCurve& curve)
{
    m_LowpassLevelCustomCurve = curve;
    SetDirty();
}

// Array slot and parameter index agree here; the curve is left out because it is not a unit
// parameter.
int AudioLowPassFilter::GetParameters(Parameter* parameters) const
{
    parameters[0] = {0, m_CutoffFrequency};
    parameters[1] = {1, m_LowpassResonanceQ};
    return 2;
}

// ---- High-pass

template <class TransferFunction> void AudioHighPassFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_CutoffFrequency, "m_CutoffFrequency");
    transfer.Transfer(m_HighpassResonanceQ, "m_HighpassResonanceQ");
}
MIVRA_IMPLEMENT_SERIALIZE(AudioHighPassFilter)

AudioHighPassFilter::AudioHighPassFilter(BaseAllocator* allocator, ObjectCreationMode mode)
    : AudioFilter(allocator, mode, kAudioKitDSPHighPass)
{
}

// Uses the same limits as the low-pass filter: cutoff 10 to 22000, resonance 1 to 10.
void AudioHighPassFilter::CheckConsistency()
{
    ClampInto(m_CutoffFrequency, 10.0f, 22000.0f);
    ClampInto(m_HighpassResonanceQ, 1.0f, 10.0f);
}

int AudioHighPassFilter::GetParameters(Parameter* parameters) const
{
    parameters[0] = {0, m_CutoffFrequency};
    parameters[1] = {1, m_HighpassResonanceQ};
    return 2;
}

// ---- Echo

template <class TransferFunction> void AudioEchoFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Delay, "m_Delay");
    transfer.Transfer(m_DecayRatio, "m_DecayRatio");
    // Wet is transferred before dry, the reverse of their parameter order in GetParameters.
    transfer.Transfer(m_WetMix, "m_WetMix");
    transfer.Transfer(m_DryMix, "m_DryMix");
}
MIVRA_IMPLEMENT_SERIALIZE(AudioEchoFilter)

AudioEchoFilter::AudioEchoFilter(BaseAllocator* allocator, ObjectCreationMode mode)
    : AudioFilter(allocator, mode, kAudioKitDSPEcho)
{
}

// The signed view decides how large delays end: 7000 becomes 5000, but 3000000000 reads as
// -1294967296 and becomes 10.
void AudioEchoFilter::CheckConsistency()
{
    // A stored delay of 2^31 and more is negative to this check.
    m_Delay = UInt32(std::clamp(SInt32(m_Delay), 10, 5000));
    ClampInto(m_DecayRatio, 0.0f, 1.0f);
    ClampInto(m_WetMix, 0.0f, 1.0f);
    ClampInto(m_DryMix, 0.0f, 1.0f);
}

// Drops the fraction, so 250.9 gives 250. The 10 to 5000 range is not applied here, only in
// CheckConsistency.
void AudioEchoFilter::SetDelay(float milliseconds)
{
    // The negated test also sends NaN to 0. The upper test uses 2^32 because a float holds it
    // exactly, unlike 2^32 - 1; whatever passes both tests fits the cast.
    const UInt32 whole = !(milliseconds > 0.0f)          ? 0u
                         : milliseconds >= 4294967296.0f ? 4294967295u
                                                         : UInt32(milliseconds);
    // The template deduces one type from both arguments, so the value must be UInt32 just like the
    // field.
    SetFromScript(m_Delay, whole);
}

int AudioEchoFilter::GetParameters(Parameter* parameters) const
{
    // Parameter 2, the channel count, keeps the unit's own value.
    parameters[0] = {0, float(m_Delay)};
    parameters[1] = {1, m_DecayRatio};
    // From here slot and index differ: slot 2 carries parameter 3 and slot 3 carries parameter 4,
    // which keeps the indices increasing.
    parameters[2] = {3, m_DryMix};
    parameters[3] = {4, m_WetMix};
    return 4;
}

// ---- Chorus

namespace
{
// Stored names indexed by Setting. This table and the ranges below take their length from their
// initialisers, so a new setting needs a row in each, at the same position, or the loops would
// read past the end.
constexpr const char* kChorusNames[] = {"m_DryMix", "m_WetMix1", "m_WetMix2", "m_WetMix3",
                                        "m_Delay",  "m_Rate",    "m_Depth",   "m_FeedBack"};
// Minimum and maximum for each setting, in the same order; the delay alone has a lower limit above
// zero, 0.1.
constexpr float kChorusRanges[][2] = {{0, 1}, {0, 1}, {0, 1}, {0, 1}, {0.1f, 100}, {0, 20}, {0, 1}, {0, 1}};
} // namespace

template <class TransferFunction> void AudioChorusFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // One pass in enum order handles all the fields, so reordering the enum without the names
    // would load values into the wrong settings.
    for (int i = 0; i < kSettingCount; ++i)
        transfer.Transfer(m_Settings[i], kChorusNames[i]);
}
MIVRA_IMPLEMENT_SERIALIZE(AudioChorusFilter)

AudioChorusFilter::AudioChorusFilter(BaseAllocator* allocator, ObjectCreationMode mode)
    : AudioFilter(allocator, mode, kAudioKitDSPChorus)
{
}

void AudioChorusFilter::CheckConsistency()
{
    for (int i = 0; i < kSettingCount; ++i)
        ClampInto(m_Settings[i], kChorusRanges[i][0], kChorusRanges[i][1]);
}

// The Setting value serves directly as the parameter index, so the enum order must match the
// unit's. The eight entries fit the base's limit of 15.
int AudioChorusFilter::GetParameters(Parameter* parameters) const
{
    for (int i = 0; i < kSettingCount; ++i)
        parameters[i] = {i, m_Settings[i]};
    return kSettingCount;
}

// ---- Distortion

template <class TransferFunction> void AudioDistortionFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DistortionLevel, "m_DistortionLevel");
}
MIVRA_IMPLEMENT_SERIALIZE(AudioDistortionFilter)

AudioDistortionFilter::AudioDistortionFilter(BaseAllocator* allocator, ObjectCreationMode mode)
    : AudioFilter(allocator, mode, kAudioKitDSPDistortion)
{
}

void AudioDistortionFilter::CheckConsistency()
{
    // A stored level of 1.5 becomes 1; script values skip this until the next check.
    ClampInto(m_DistortionLevel, 0.0f, 1.0f);
}

int AudioDistortionFilter::GetParameters(Parameter* parameters) const
{
    // The single setting is parameter 0, so the count returned is 1.
    parameters[0] = {0, m_DistortionLevel};
    return 1;
}
