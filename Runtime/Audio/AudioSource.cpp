/*
 * Plays a clip on one main channel and any number of one-shots on channels of their own, all
 * sharing the source's volume, pitch, distances and mixer groups. The setters keep fields and
 * channels in step, so settings made before Play reach the channel through ApplyChannelProperties.
 * Play creates, routes, configures and places a channel before the manager schedules it. From then
 * on either the frame pass or the fixed step refreshes position, velocity and the distance curves
 * under the mixer lock, and drops channels that ended. Stop ends the channels and frees the
 * one-shot records and groups; it has to run before the source dies, because channels carry
 * pointers back to it.
 */
#include "Runtime/Audio/AudioSource.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioFilters.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

MIVRA_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(AudioSource, kConcreteClass, &AudioSource::InitializeClass,
                                            &AudioSource::CleanupClass)
MIVRA_IMPLEMENT_SERIALIZE(AudioSource)

namespace
{
constexpr const char* kReportFile = "Runtime/Audio/AudioSource";
constexpr TransferMetaFlags kClipMetaFlag = 0x2;
constexpr TransferMetaFlags kPlayOnAwakeMetaFlag = 0x800;
constexpr float kPlayOnAwakeDelay = -10.0f;
constexpr int kPlayOnAwakeModes = kDelayedCallFrame | kDelayedCallFrameStart;
constexpr float kMovieMaxPitch = 3.0f;
// Keeps the division in RolloffAt away from zero when source and listener coincide.
constexpr float kSmallestRolloffDistance = 0.000001f;
// Set in the low bit of a channel's user data when it points to a OneShot and not to an
// AudioSource. This relies on both types being aligned to at least two bytes, which leaves that
// bit zero in a real address.
constexpr std::uintptr_t kOneShotTag = 1;
// The spread curve holds fractions of this many degrees, so a key of 0.25 means 90.
constexpr float kFullSpread = 360.0f;
constexpr float kOpenCutoff = 22000.0f;
constexpr float kCutoffRange = 21990.0f;

// The curve at the distance, its end keys holding beyond them whatever the
// wrap modes; 0 without keys. A hit of the curve's cache reads no key.
[[gnu::always_inline]] inline float EvaluateAtDistance(AnimationCurve& curve, float distance)
{
    return curve.EvaluateClamped(distance);
}

// A one-key curve's value as it stands; else the curve at the distance.
// Inline: the frame pass asks it twice for every 3D source.
[[gnu::always_inline]] inline float ConstantOrAtDistance(AnimationCurve& curve, float distance)
{
    // The size as it is: GetKeyCount's narrowing to int costs a shift.
    return curve.m_Curve.size() == 1 ? curve.GetKey(0).value : EvaluateAtDistance(curve, distance);
}

// Makes the curve the single flat key (0, value).
void SetSingleKey(AnimationCurve& curve, float value)
{
    if (curve.GetKeyCount() == 0)
    {
        curve.AddKey(Keyframe(0.0f, value));
        return;
    }
    // The first key is kept and overwritten in place, so the curve is not empty in between. That
    // write bypasses the curve's own methods, hence the explicit cache reset: a cached segment
    // would otherwise go on answering with the old value.
    curve.RemoveKeys(1, curve.GetKeyCount());
    curve.m_Curve[0] = Keyframe(0.0f, value);
    curve.InvalidateCache();
}

// A missing key becomes `empty`; a single key's value is held in 0..1.
void CheckSingleKeyCurve(AnimationCurve& curve, float empty)
{
    // Curves of two or more keys pass unchanged. A lone key also has its time moved to 0, since
    // SetSingleKey rebuilds it.
    if (curve.GetKeyCount() == 0)
        SetSingleKey(curve, empty);
    else if (curve.GetKeyCount() == 1)
        SetSingleKey(curve, std::clamp(curve.GetKey(0).value, 0.0f, 1.0f));
}

void ReportKitFailure(int result)
{
    if (result != kAudioKitOK)
        ReportLogMessage(AudioKitErrorString(result), 0, kReportFile, 0, kLogModeError, 0, 0);
}

// The listener the 3D update measures from; null without a manager or a listener.
const AudioListener* FirstListener()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetFirstListener() : nullptr;
}

// The channel calls of a source's 3D update assume the mixer lock, which the
// manager's frame pass holds for all of its sources; an update outside the
// pass takes it here.
template <class Update> auto UnderMixerLock(Update update)
{
    AudioManager* manager = GetAudioManagerPtr();
    AudioKitSystem* system = manager != nullptr ? manager->GetKitSystem() : nullptr;
    // Without a kit there is no channel to update either.
    if (system == nullptr)
        return update();
    // Held until the update has returned, so its result is computed entirely under the lock.
    AudioKitMixerLock lock(system->GetMixerMutex());
    return update();
}

// Seconds or milliseconds to an unsigned count: negative gives 0, beyond 2^32 - 1 saturates.
unsigned ToCount(double value)
{
    // Written as a negated comparison so that NaN also gives 0. The upper bound is tested before
    // the cast because converting an out-of-range double to unsigned is undefined; fractions are
    // cut off, 2.9 giving 2.
    if (!(value > 0.0))
        return 0;
    return value >= 4294967295.0 ? 4294967295u : unsigned(value);
}
} // namespace

template <class TransferFunction> void AudioSource::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // Only this reader can meet an older layout, and ReadOldLayout accepts no other type, so the
    // branch must be compiled out for the rest.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        if (!transfer.IsCurrentVersion())
            return ReadOldLayout(transfer);
    }
    transfer.TransferWithTypeString(m_AudioClip, "m_audioClip", "PPtr<AudioClip>", kClipMetaFlag);
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake", kPlayOnAwakeMetaFlag);
    transfer.Align();
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_Pitch, "m_Pitch");
    transfer.Transfer(m_Loop, "Loop");
    transfer.Transfer(m_Mute, "Mute");
    transfer.Align();
    transfer.Transfer(m_Priority, "Priority");
    transfer.Transfer(m_DopplerLevel, "DopplerLevel");
    transfer.Transfer(m_MinDistance, "MinDistance");
    transfer.Transfer(m_MaxDistance, "MaxDistance");
    transfer.Transfer(m_Pan2D, "Pan2D");
    // The local carries the mode both ways: a writer takes its initial value, a reader overwrites
    // it and the assignment below stores the result.
    SInt32 rolloffMode = m_RolloffMode;
    transfer.Transfer(rolloffMode, "rolloffMode");
    m_RolloffMode = rolloffMode;
    transfer.Transfer(m_BypassEffects, "BypassEffects");
    transfer.Align();
    transfer.Transfer(m_RolloffCustomCurve, "rolloffCustomCurve");
    transfer.Transfer(m_PanLevelCustomCurve, "panLevelCustomCurve");
    transfer.Transfer(m_SpreadCustomCurve, "spreadCustomCurve");
}

// Its volume roll-off becomes a custom curve.
void AudioSource::ReadOldLayout(SafeBinaryRead& transfer)
{
    transfer.TransferWithTypeString(m_AudioClip, "m_audioClip", "PPtr<AudioClip>", kClipMetaFlag);
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake", kPlayOnAwakeMetaFlag);
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_Pitch, "m_Pitch");
    float minimumVolume = 0.0f;
    float maximumVolume = 1.0f;
    float factor = 1.0f;
    transfer.Transfer(minimumVolume, "m_MinVolume");
    transfer.Transfer(maximumVolume, "m_MaxVolume");
    transfer.Transfer(factor, "m_RolloffFactor");
    transfer.Transfer(m_Loop, "Loop");
    // Has to follow the read of m_Volume, which the conversion multiplies into the curve. This
    // layout reads no distances, so the curve extends to the m_MaxDistance the object already
    // holds.
    ConvertLegacyRolloff(factor, minimumVolume, maximumVolume);
    // Mode 2 makes RolloffAt read the custom curve just built.
    m_RolloffMode = 2;
}

AudioSource::AudioSource(BaseAllocator* allocator, ObjectCreationMode mode) : AudioBehaviour(allocator, mode)
{
    // Both curves start with one key, so the getters and the frame pass find a value without any
    // loaded data.
    SetSingleKey(m_PanLevelCustomCurve, 1.0f);
    SetSingleKey(m_SpreadCustomCurve, 0.0f);
    ApplyChannelProperties();
}

void AudioSource::InitializeClass()
{
    // A component added to the game object may be an audio filter, so the filters on the wet group
    // are applied again.
    RegisterMessageHandler<&AudioSource::ApplyFilters>(kDidAddComponent);
}

AudioSource::~AudioSource()
{
    // Channels hold this source's address as user data and RolloffCallback follows it, so they
    // have to be stopped before the memory goes.
    Stop();
    ReleaseChannelGroups();
}

// Sets the fields only. A channel that is already playing keeps its old values until
// ApplyChannelProperties runs.
void AudioSource::ResetToDefaults()
{
    m_Priority = 128;
    m_DopplerLevel = 1.0f;
    m_MinDistance = 1.0f;
    m_MaxDistance = 500.0f;
    m_Pan2D = 0.0f;
    m_Pitch = 1.0f;
    m_Volume = 1.0f;
    m_RolloffMode = 0;
    m_Loop = false;
    m_Mute = false;
    m_BypassEffects = false;
    m_AudioClip = nullptr;
    m_PlayOnAwake = true;
    SetSingleKey(m_PanLevelCustomCurve, 1.0f);
    SetSingleKey(m_SpreadCustomCurve, 0.0f);
}

void AudioSource::CheckConsistency()
{
    m_Volume = std::clamp(m_Volume, 0.0f, 1.0f);
    m_Priority = std::clamp(m_Priority, 0, 255);
    m_Pitch = std::clamp(m_Pitch, -3.0f, 3.0f);
    m_DopplerLevel = std::clamp(m_DopplerLevel, 0.0f, 5.0f);
    // The minimum is fixed before it serves as the floor of the maximum: 5 and 2 become 5 and 5.
    // With the bound as first argument, std::max also returns the bound for a NaN distance.
    m_MinDistance = std::max(0.0f, m_MinDistance);
    m_MaxDistance = std::max(m_MinDistance, m_MaxDistance);
    CheckSingleKeyCurve(m_PanLevelCustomCurve, 1.0f);
    CheckSingleKeyCurve(m_SpreadCustomCurve, 1.0f);
}

// Samples the old inverse-distance formula into keys at 0, at 0.1 and its doublings, and at the
// maximum distance. For a maximum of 500 the doublings end at 409.6, which gives 15 keys in all.
void AudioSource::ConvertLegacyRolloff(float factor, float minimumVolume, float maximumVolume)
{
    m_RolloffCustomCurve.RemoveKeys(0, m_RolloffCustomCurve.GetKeyCount());
    // The 1 stands for the old near distance of one unit.
    const auto value = [&](float t)
    {
        // With factor 1 a distance of 2 gives a denominator of 2 and a gain of 0.5. Close to the
        // source it can reach zero or below, as at distance 0 with factor 1, and the gain is then
        // taken as 1.
        const float denominator = (t - 1.0f) * factor + 1.0f;
        const float gain = denominator > 0.0f ? 1.0f / denominator : 1.0f;
        // The lower limit is applied last, so it wins if the two limits cross.
        return std::max(std::min(m_Volume * gain, maximumVolume), minimumVolume);
    };
    m_RolloffCustomCurve.AddKey(Keyframe(0.0f, value(0.0f)));
    // The strict comparison keeps a doubling that lands exactly on the maximum from adding a
    // second key beside the final one.
    for (float t = 0.1f; m_MaxDistance > t; t *= 2.0f)
    {
        // Slopes are measured over a tenth of the distance on each side; for t = 0.4 the samples
        // lie at 0.36 and 0.44. Taking the sides separately preserves the kink where a volume
        // limit sets in.
        const float u = t / 10.0f;
        Keyframe key(t, value(t));
        key.inSlope = (value(t) - value(t - u)) / u;
        key.outSlope = (value(t + u) - value(t)) / u;
        m_RolloffCustomCurve.AddKey(key);
    }
    m_RolloffCustomCurve.AddKey(Keyframe(m_MaxDistance, value(m_MaxDistance)));
}

float AudioSource::GetSpread() const
{
    // A curve stored empty reads as no spread.
    return m_SpreadCustomCurve.GetKeyCount() > 0 ? kFullSpread * m_SpreadCustomCurve.GetKey(0).value : 0.0f;
}

// Replaces the whole curve by one key, so a spread that varied with distance is lost. 90 degrees
// are stored as 0.25, and values outside 0 to 360 go to the nearer end.
void AudioSource::SetSpread(float degrees)
{
    SetSingleKey(m_SpreadCustomCurve, degrees < 0.0f          ? 0.0f
                                      : degrees > kFullSpread ? 1.0f
                                                              : degrees / kFullSpread);
}

float AudioSource::GetPanLevel() const
{
    // Reads the first key only; for a curve of several keys this is not the level at the current
    // distance.
    return m_PanLevelCustomCurve.GetKeyCount() > 0 ? m_PanLevelCustomCurve.GetKey(0).value : 1.0f;
}

void AudioSource::SetPanLevel(float level)
{
    SetSingleKey(m_PanLevelCustomCurve, std::clamp(level, 0.0f, 1.0f));
}

void AudioSource::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    ApplyChannelProperties();
    GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && gameObject->IsActive() && (mode & 0xd) != 0)
    {
        // Gives the first velocity computation a real starting point; otherwise it would measure a
        // jump from whatever m_LastPosition held before.
        if (const Transform* transform = gameObject->QueryComponent<Transform>())
            m_LastPosition = transform->GetWorldPosition();
    }
}

AudioClip* AudioSource::GetClip() const
{
    return m_AudioClip;
}

// Visits the main channel at scale 1 with the source's clip, then each one-shot with its own scale
// and clip.
template <class Apply> void AudioSource::ForEachChannel(Apply apply)
{
    if (AudioKitChannel* channel = LiveMainChannel())
        apply(*channel, 1.0f, GetClip());
    for (OneShot* oneShot : m_OneShots)
        apply(*oneShot->channel, oneShot->volumeScale, oneShot->clip);
}

// Runs each field through its own setter, which sends it to the main channel and the one-shots and
// stores back the accepted value. Loop and 3D mode concern the main channel alone, so one-shots do
// not take on the source's looping.
void AudioSource::ApplyChannelProperties()
{
    SetPriority(m_Priority);
    SetDopplerLevel(m_DopplerLevel);
    SetMinDistance(m_MinDistance);
    SetMaxDistance(m_MaxDistance);
    SetPan(m_Pan2D);
    SetPitch(m_Pitch);
    SetVolume(m_Volume);
    if (AudioKitChannel* channel = LiveMainChannel())
        channel->SetLoop(m_Loop);
    SetMute(m_Mute);
    SetBypassEffects(m_BypassEffects);
    AudioClip* clip = GetClip();
    if (AudioKitChannel* channel = LiveMainChannel(); channel != nullptr && clip != nullptr)
        channel->SetMode3D(clip->Is3D());
}

// With a live channel the kit decides the accepted value, which is read back into the field;
// without one the range is enforced here. The one-shots then receive the settled field and not the
// raw argument. The Doppler, pan and mute setters follow the same scheme.
void AudioSource::SetPriority(int priority)
{
    if (AudioKitChannel* channel = LiveMainChannel())
    {
        channel->SetPriority(priority);
        channel->GetPriority(&m_Priority);
    }
    else
        m_Priority = std::clamp(priority, 0, 255);
    for (OneShot* oneShot : m_OneShots)
        oneShot->channel->SetPriority(m_Priority);
}

void AudioSource::SetDopplerLevel(float level)
{
    if (AudioKitChannel* channel = LiveMainChannel())
    {
        channel->Set3DDopplerLevel(level);
        channel->Get3DDopplerLevel(&m_DopplerLevel);
    }
    else
        m_DopplerLevel = std::clamp(level, 0.0f, 5.0f);
    for (OneShot* oneShot : m_OneShots)
        oneShot->channel->Set3DDopplerLevel(m_DopplerLevel);
}

void AudioSource::SetPan(float pan)
{
    if (AudioKitChannel* channel = LiveMainChannel())
    {
        channel->SetPan(pan);
        channel->GetPan(&m_Pan2D);
    }
    else
        m_Pan2D = std::clamp(pan, -1.0f, 1.0f);
    for (OneShot* oneShot : m_OneShots)
        oneShot->channel->SetPan(m_Pan2D);
}

void AudioSource::SetMute(bool mute)
{
    if (AudioKitChannel* channel = LiveMainChannel())
    {
        channel->SetMute(mute);
        channel->GetMute(&m_Mute);
    }
    else
        m_Mute = mute;
    for (OneShot* oneShot : m_OneShots)
        oneShot->channel->SetMute(m_Mute);
}

void AudioSource::SetMinDistance(float distance)
{
    const float minimum = std::max(0.0f, distance);
    if (AudioKitChannel* channel = LiveMainChannel())
    {
        // The pair must stay ordered, so a minimum above the maximum lifts the latter: setting 20
        // with a maximum of 15 sends 20 and 20, and both fields are read back. Without a channel
        // m_MaxDistance stays 15, and the one-shots below get the lifted value.
        channel->Set3DMinMaxDistance(minimum, std::max(minimum, m_MaxDistance));
        channel->Get3DMinMaxDistance(&m_MinDistance, &m_MaxDistance);
    }
    else
        m_MinDistance = minimum;
    for (OneShot* oneShot : m_OneShots)
        oneShot->channel->Set3DMinMaxDistance(m_MinDistance, std::max(m_MinDistance, m_MaxDistance));
}

void AudioSource::SetMaxDistance(float distance)
{
    // A maximum below the minimum is raised to it: asking for 5 with a minimum of 10 gives 10.
    const float maximum = std::max(distance, m_MinDistance);
    if (AudioKitChannel* channel = LiveMainChannel())
    {
        channel->Set3DMinMaxDistance(m_MinDistance, maximum);
        channel->Get3DMinMaxDistance(&m_MinDistance, &m_MaxDistance);
    }
    else
        m_MaxDistance = maximum;
    for (OneShot* oneShot : m_OneShots)
        oneShot->channel->Set3DMinMaxDistance(m_MinDistance, m_MaxDistance);
}

void AudioSource::SetVolume(float volume)
{
    // NaN would pass through std::clamp, so it is caught here and the old volume stays. One-shots
    // multiply in their own scale: 0.5 at scale 0.5 plays at 0.25.
    m_Volume = std::isnan(volume) ? m_Volume : std::clamp(volume, 0.0f, 1.0f);
    ForEachChannel([this](AudioKitChannel& channel, float scale, AudioClip*)
                   { channel.SetVolume(m_Volume * scale); });
}

void AudioSource::SetPitch(float pitch)
{
    AudioClip* clip = GetClip();
    // A clip fed by a movie cannot run backwards, so its pitch is held between 0 and 3. Other
    // clips keep the given value, negative ones included.
    if (clip != nullptr && clip->IsMovieFed())
        pitch = std::clamp(pitch, 0.0f, kMovieMaxPitch);
    m_Pitch = pitch;
    if (AudioKitChannel* channel = LiveMainChannel(); channel != nullptr && clip != nullptr)
        channel->SetFrequency(float(clip->GetFrequency()) * m_Pitch);
    // Pitch scales each clip's own sample rate, so one-shots need their clip's frequency and not
    // the source's: 44100 Hz at pitch 1.5 becomes 66150 Hz.
    for (OneShot* oneShot : m_OneShots)
        oneShot->channel->SetFrequency(float(oneShot->clip->GetFrequency()) * m_Pitch);
}

void AudioSource::SetLoop(bool loop)
{
    if (AudioKitChannel* channel = LiveMainChannel())
        channel->SetLoop(loop);
    m_Loop = loop;
}

void AudioSource::SetBypassEffects(bool bypass)
{
    // Stored before the channels are visited, because SetupChannelGroups reads the field to choose
    // their group.
    m_BypassEffects = bypass;
    ForEachChannel([this](AudioKitChannel& channel, float, AudioClip*) { SetupChannelGroups(&channel); });
}

void AudioSource::SetIgnoreListenerVolume(bool ignore)
{
    m_IgnoreListenerVolume = ignore;
    ForEachChannel([this](AudioKitChannel& channel, float, AudioClip*) { SetupChannelGroups(&channel); });
}

void AudioSource::SetPlayOnAwake(bool playOnAwake)
{
    m_PlayOnAwake = playOnAwake;
    SetDirty();
}

void AudioSource::ApplyFilters()
{
    // Filters are applied to the wet group only, which is why a channel routed to the dry group
    // plays without them.
    if (GameObject* gameObject = GetGameObject())
        ApplyAudioFilters(*gameObject, m_WetChannelGroup);
}

// Creates the source's two groups on first need and hangs them under the manager's, then routes
// the channel. A null channel still gets the groups and filters prepared. Nothing happens until
// the manager has a kit and a wet group.
void AudioSource::SetupChannelGroups(AudioKitChannel* channel)
{
    AudioManager* manager = GetAudioManagerPtr();
    AudioKitSystem* system = manager != nullptr ? manager->GetKitSystem() : nullptr;
    if (system == nullptr || manager->GetWetGroup() == nullptr)
        return;
    if (m_DryChannelGroup == nullptr &&
        system->CreateChannelGroup("Dry Group", &m_DryChannelGroup) == kAudioKitOK)
        ReportKitFailure(manager->GetDryGroup()->AddGroup(m_DryChannelGroup));
    if (m_WetChannelGroup == nullptr)
    {
        const int result = system->CreateChannelGroup("Wet Group", &m_WetChannelGroup);
        ReportKitFailure(result);
        if (result == kAudioKitOK)
            ReportKitFailure(manager->GetWetGroup()->AddGroup(m_WetChannelGroup));
    }
    ApplyFilters();
    if (channel == nullptr)
        return;
    // Ignoring the listener volume outranks the bypass: such a channel goes straight to the
    // manager's group and through neither of the source's own.
    AudioKitChannelGroup* group = m_IgnoreListenerVolume ? manager->GetIgnoreVolumeGroup()
                                  : m_BypassEffects      ? m_DryChannelGroup
                                                         : m_WetChannelGroup;
    channel->SetChannelGroup(group);
}

void AudioSource::ReleaseChannelGroups()
{
    // Each pointer is cleared after its release, so repeated calls are harmless and
    // SetupChannelGroups creates fresh groups for the next sound.
    for (AudioKitChannelGroup** group : {&m_WetChannelGroup, &m_DryChannelGroup})
    {
        if (*group != nullptr)
            (*group)->Release();
        *group = nullptr;
    }
}

void AudioSource::Play(std::uint64_t delay)
{
    // Paused one-shots resume even if the clip below is missing or not ready.
    for (OneShot* oneShot : m_OneShots)
        oneShot->channel->SetPaused(false);
    AudioClip* clip = GetClip();
    if (clip == nullptr || !clip->IsReadyToPlay())
        return;
    bool paused = false;
    // A paused main channel goes on from where it stood instead of restarting. The properties are
    // applied again before it becomes audible.
    if (AudioKitChannel* channel = LiveMainChannel();
        channel != nullptr && channel->GetPaused(&paused) == kAudioKitOK && paused)
    {
        ApplyChannelProperties();
        channel->SetPaused(false);
        GetAudioManager().AddPlayingSource(*this);
        return;
    }
    // A channel still held here is being restarted. Stop also ends the one-shots and releases the
    // groups, so the groups must be set up after it.
    if (m_Channel != nullptr)
        Stop();
    m_Channel = clip->CreateChannel();
    // The plain address, without the one-shot tag, marks the channel as this source's main one.
    if (m_Channel != nullptr)
        m_Channel->SetUserData(this);
    SetupChannelGroups(m_Channel);
    if (m_Channel == nullptr)
        return;
    // Works through m_Channel and therefore has to follow its assignment. Properties, placement
    // and start position are all set before the manager schedules the channel, so it does not
    // begin with stale values.
    ApplyChannelProperties();
    Update3DAttributes(m_Channel);
    clip->HandChannelToMovie(m_Channel);
    m_Channel->SetPosition(m_SamplePosition, kAudioKitTimePCM);
    GetAudioManager().ScheduleSource(*this, delay);
    // From here IsPlaying reports true even while the channel is still paused waiting for its
    // scheduled start.
    m_PausedByUser = false;
}

void AudioSource::PlayOneShot(AudioClip& clip, float volumeScale)
{
    auto* oneShot = new OneShot();
    AudioKitChannel* channel = clip.CreateChannel();
    SetupChannelGroups(channel);
    if (channel == nullptr)
    {
        delete oneShot;
        return;
    }
    // The tag lets RolloffCallback tell this record from a source, and lets Stop and
    // UpdateOneShots check that the channel still belongs to it.
    channel->SetUserData(reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(oneShot) | kOneShotTag));
    *oneShot = {channel, &clip, volumeScale, this};
    if (const Transform* transform = GetGameObject()->QueryComponent<Transform>())
        channel->Set3DAttributes(ToKitVector(transform->GetWorldPosition()), AudioKitVector{});
    // The record joins the list before the properties are applied, because the setters reach
    // one-shots only through that list. Unpausing comes last, so the sound starts with volume,
    // pitch and group in place.
    m_OneShots.push_back(oneShot);
    ApplyChannelProperties();
    channel->SetPaused(false);
    GetAudioManager().AddPlayingSource(*this);
}

void AudioSource::Pause()
{
    // Separates a pause asked for by the user from a channel that is paused only because its start
    // is pending; IsPlaying depends on the difference.
    m_PausedByUser = true;
    if (AudioKitChannel* channel = LiveMainChannel())
        channel->SetPaused(true);
    for (OneShot* oneShot : m_OneShots)
        oneShot->channel->SetPaused(true);
}

void AudioSource::Stop()
{
    if (AudioKitChannel* channel = LiveMainChannel())
        channel->Stop();
    // Cleared even when no live channel was found, which drops a stale handle.
    m_Channel = nullptr;
    for (OneShot* oneShot : m_OneShots)
    {
        void* owner = nullptr;
        oneShot->channel->GetUserData(&owner);
        // A channel that ended may serve another owner by now.
        if (reinterpret_cast<std::uintptr_t>(owner) ==
            (reinterpret_cast<std::uintptr_t>(oneShot) | kOneShotTag))
            oneShot->channel->Stop();
        // The source owns these records, so they are freed whether or not their channel could
        // still be stopped.
        delete oneShot;
    }
    m_OneShots.clear();
    // Comes after the channels are stopped, since those were routed into these groups.
    ReleaseChannelGroups();
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveSource(*this);
    else
    {
        // Without a manager nobody else takes the source off its lists, so it unlinks both nodes
        // itself.
        m_ScheduleNode.Unlink();
        m_Node.Unlink();
    }
}

namespace
{
// Left as zeros when the channel cannot answer yet.
template <class Query>
std::optional<std::vector<float>> ChannelValues(AudioKitChannel* channel, int count, Query query)
{
    // No channel gives no result at all, which callers can tell apart from a buffer of silence.
    if (channel == nullptr)
        return std::nullopt;
    // A negative count would turn into a huge size_t, so the size is held at 0 or above.
    std::vector<float> values(std::size_t(std::max(count, 0)), 0.0f);
    query(*channel, values.data());
    return values;
}
} // namespace

std::optional<std::vector<float>> AudioSource::GetOutputData(int count, int channelOffset)
{
    return ChannelValues(LiveMainChannel(), count,
                         [&](AudioKitChannel& channel, float* values)
                         { channel.GetWaveData(values, count, channelOffset); });
}

std::optional<std::vector<float>> AudioSource::GetSpectrumData(int count, int channelOffset, int window)
{
    return ChannelValues(LiveMainChannel(), count,
                         [&](AudioKitChannel& channel, float* values)
                         { channel.GetSpectrum(values, count, channelOffset, window); });
}

bool AudioSource::IsPlaying()
{
    AudioKitChannel* channel = LiveMainChannel();
    bool paused = false;
    if (channel == nullptr || channel->GetPaused(&paused) != kAudioKitOK)
        return false;
    bool playing = false;
    channel->IsPlaying(&playing);
    // Unless Pause was called, a live channel counts as playing even while it is paused, which
    // covers a scheduled start. After Pause the channel's own state decides, so a resumed source
    // reports true again.
    return !m_PausedByUser || (playing && !paused);
}

void AudioSource::SetClip(AudioClip* clip)
{
    const int id = clip != nullptr ? clip->GetInstanceID() : 0;
    // Identities are compared, with 0 standing for no clip, so setting the current clip again does
    // not interrupt it.
    if (id == m_AudioClip.GetInstanceID())
        return;
    if (AudioKitChannel* channel = LiveMainChannel())
        channel->Stop();
    // Only the main channel is given up; one-shots play on with their own clips. The new clip is
    // not started until Play is called.
    m_Channel = nullptr;
    m_AudioClip = clip;
    SetDirty();
}

float AudioSource::GetTime()
{
    if (AudioKitChannel* channel = LiveMainChannel())
    {
        unsigned milliseconds = 0;
        channel->GetPosition(&milliseconds, kAudioKitTimeMilliseconds);
        return float(milliseconds) / 1000.0f;
    }
    const AudioClip* clip = GetClip();
    // Without a channel this is the stored start position: 22050 samples of a 44100 Hz clip read
    // as 0.5 seconds. The frequency test prevents a division by zero.
    return clip != nullptr && clip->GetFrequency() > 0 ? float(m_SamplePosition) / float(clip->GetFrequency())
                                                       : 0.0f;
}

void AudioSource::SetTime(float seconds)
{
    if (AudioKitChannel* channel = LiveMainChannel())
    {
        channel->SetPosition(ToCount(double(seconds) * 1000.0), kAudioKitTimeMilliseconds);
        return;
    }
    const AudioClip* clip = GetClip();
    // Kept for the next Play, which starts its channel there: 1.5 seconds of a 44100 Hz clip are
    // stored as 66150 samples. Without a clip there is no rate to convert with, and the position
    // becomes 0.
    m_SamplePosition = clip != nullptr ? ToCount(double(clip->GetFrequency()) * double(seconds)) : 0;
}

unsigned AudioSource::GetTimeSamples()
{
    unsigned samples = m_SamplePosition;
    if (AudioKitChannel* channel = LiveMainChannel())
        channel->GetPosition(&samples, kAudioKitTimePCM);
    return samples;
}

void AudioSource::SetTimeSamples(unsigned samples)
{
    if (AudioKitChannel* channel = LiveMainChannel())
        channel->SetPosition(samples, kAudioKitTimePCM);
    else
        m_SamplePosition = samples;
}

inline bool AudioSource::IsUpdateDue(int mode)
{
    // 0 means undecided, so the mode is asked for on first use and then remembered. FrameUpdate
    // asks for mode 2 and FixedUpdate for mode 1, which keeps a source from being placed by both.
    if (m_VelocityUpdateMode == 0)
        m_VelocityUpdateMode = AudioManager::IsMovedByPhysics(*GetGameObject());
    return m_VelocityUpdateMode == mode;
}

[[gnu::always_inline]] inline const AudioSource::FrameComponents& AudioSource::FindFrameComponents()
{
    // The cheap test for every frame: while the latest stamp of the component lists is unchanged,
    // the cached pointers still hold and the game object need not be looked at.
    if (const std::uint64_t latest = GameObject::GetLatestComponentListStamp();
        m_FrameComponents.checkedAt != latest)
        CheckFrameComponents(latest);
    return m_FrameComponents;
}

void AudioSource::CheckFrameComponents(std::uint64_t latest)
{
    GameObject& gameObject = *GetGameObject();
    // The latest stamp moved but this object's list did not, so the pointers stay and only the
    // time of the check is renewed.
    if (m_FrameComponents.stamp == gameObject.GetComponentListStamp())
    {
        m_FrameComponents.checkedAt = latest;
        return;
    }
    // Both stamps are taken before the walk: a resolution in it that changes
    // a list makes the next pass look again.
    FrameComponents found;
    found.checkedAt = latest;
    found.stamp = gameObject.GetComponentListStamp();
    // One walk over the components finds all three; none of their classes has subclasses.
    for (int i = gameObject.GetComponentCount() - 1; i >= 0; --i)
    {
        const int classID = gameObject.GetComponentClassIDAtIndex(i);
        if (classID == Transform::kClassID)
            found.transform = static_cast<Transform*>(gameObject.GetComponentAtIndex(i));
        else if (classID == Rigidbody::kClassID)
            found.body = static_cast<Rigidbody*>(gameObject.GetComponentAtIndex(i));
        else if (classID == AudioLowPassFilter::kClassID)
            found.lowPass = static_cast<AudioLowPassFilter*>(gameObject.GetComponentAtIndex(i));
    }
    m_FrameComponents = found;
}

[[gnu::always_inline]] inline float AudioSource::RolloffAt(float distance)
{
    // The distances are read by the modes that use them.
    switch (m_RolloffMode)
    {
    case 0:
    {
        // Inverse distance: with a minimum of 1 and scale 1, distance 4 gives 0.25; scale 2
        // stretches the part beyond the minimum to 1 + 2 * 3 = 7 and gives about 0.14. Inside the
        // minimum the result exceeds 1 and is not limited here.
        const float minimum = m_MinDistance;
        const AudioManager* manager = GetAudioManagerPtr();
        const float scale = manager != nullptr ? manager->GetRolloffScale() : 1.0f;
        if (distance > minimum && scale != 1.0f)
            distance = minimum + scale * (distance - minimum);
        return minimum / std::max(distance, kSmallestRolloffDistance);
    }
    case 1:
    {
        const float minimum = m_MinDistance;
        const float maximum = m_MaxDistance;
        const float range = maximum - minimum;
        // Falls in a straight line: between 10 and 20 a distance of 15 gives 0.5. Beyond the
        // maximum it turns negative and is not limited here. An empty range gives 1, while a NaN
        // range is passed on as NaN.
        return range > 0.0f || std::isnan(range) ? (maximum - distance) / range : 1.0f;
    }
    case 2:
        return EvaluateAtDistance(m_RolloffCustomCurve, distance);
    default:
        return 1.0f;
    }
}

[[gnu::always_inline]] inline void AudioSource::Apply3DFrame(AudioKitChannel& channel,
                                                             const Vector3f& position,
                                                             const Vector3f& velocity, bool hasClip,
                                                             const FrameListener& heard)
{
    // Computed once and shared by the pan level, the spread and the low-pass curve, so all of them
    // see the same distance.
    const float distance = Magnitude(position - heard.position);
    AudioKitChannel3DFrame frame;
    frame.position = ToKitVector(position);
    frame.velocity = ToKitVector(velocity);
    frame.listener = heard.mark;
    frame.distance = distance;
    frame.panLevel = ConstantOrAtDistance(m_PanLevelCustomCurve, distance);
    frame.spread = hasClip ? kFullSpread * ConstantOrAtDistance(m_SpreadCustomCurve, distance)
                           : std::numeric_limits<float>::quiet_NaN();
    // The channel is this source's: the kit's callback would find this source
    // and answer RolloffAt, which runs here without the call.
    channel.Set3DFrameLocked(frame,
                             [this, &channel](AudioKitRolloffCallback callback, float at) {
                                 // The comparison is needed because the channel may carry another
                                 // callback, which then has to be called as usual.
                                 return callback == &RolloffCallback ? RolloffAt(at) : callback(&channel, at);
                             });
    AudioLowPassFilter* lowPass = m_FrameComponents.lowPass;
    // The low-pass pointer is fresh because Apply3DAttributes has just run FindFrameComponents. A
    // curve with fewer than two keys does not vary with distance, and the filter's cutoff is left
    // alone.
    if (lowPass != nullptr && lowPass->GetLowpassLevelCustomCurve().GetKeyCount() >= 2)
    {
        // Level 0 leaves the filter open at 22000, level 1 closes it to 10, and 0.5 gives 11005.
        const float level = EvaluateAtDistance(lowPass->GetLowpassLevelCustomCurve(), distance);
        lowPass->SetCutoffFrequency(kOpenCutoff - kCutoffRange * level);
    }
}

// Inline into each caller: the frame pass runs it for every source.
[[gnu::always_inline]] inline bool AudioSource::Apply3DAttributes(AudioKitChannel& channel, bool hasClip,
                                                                  const FrameListener& heard)
{
    const FrameComponents& components = FindFrameComponents();
    // UpdateOneShots takes this false as a reason to end the one-shot.
    if (components.transform == nullptr)
        return false;
    const Vector3f position = components.transform->GetWorldPosition();
    // A source that has not moved since the last update is at rest: that
    // needs no reading of the frame time.
    const Vector3f velocity = components.body != nullptr ? components.body->GetVelocity()
                              : position == m_LastPosition
                                  ? Vector3f(0.0f, 0.0f, 0.0f)
                                  : (position - m_LastPosition) * AudioInverseDeltaTime();
    // Stored before the channel calls, which do not read it: the position
    // goes out of registers instead of being kept across them.
    m_LastPosition = position;
    // With no listener there is no distance, so only position and velocity are sent and the curves
    // are not evaluated.
    if (heard.listener == nullptr)
        channel.Set3DAttributesLocked(ToKitVector(position), ToKitVector(velocity));
    else
        Apply3DFrame(channel, position, velocity, hasClip, heard);
    return true;
}

void AudioSource::UpdateOneShots(bool update3D, const FrameListener& heard)
{
    // The main channel plays the clip; a one-shot's may be gone or never set.
    const bool hasClip = update3D && GetClip() != nullptr;
    for (auto it = m_OneShots.begin(); it != m_OneShots.end();)
    {
        OneShot* oneShot = *it;
        void* owner = nullptr;
        oneShot->channel->GetUserData(&owner);
        bool playing = false;
        const bool mine = reinterpret_cast<std::uintptr_t>(owner) ==
                          (reinterpret_cast<std::uintptr_t>(oneShot) | kOneShotTag);
        // A record survives only if its channel still carries its tag, answers, is playing and, in
        // a 3D update, could be placed. The ownership test comes first so that a channel reused by
        // someone else is neither queried further nor moved.
        if (mine && oneShot->channel->IsPlaying(&playing) == kAudioKitOK && playing &&
            (!update3D || Apply3DAttributes(*oneShot->channel, hasClip, heard)))
        {
            ++it;
            continue;
        }
        // A channel that has passed to another owner must not be stopped; only the record goes.
        if (mine)
            oneShot->channel->Stop();
        delete oneShot;
        // erase returns the following element, so the iterator advances only in the branch that
        // keeps a record.
        it = m_OneShots.erase(it);
    }
}

[[gnu::always_inline]] inline void AudioSource::UpdateChannels(bool update3D, const FrameListener& heard)
{
    if (!m_OneShots.empty())
        UpdateOneShots(update3D, heard);
    if (m_Channel == nullptr)
        return;
    switch (m_Channel->GetFrameStateLocked(this))
    {
    case AudioKitChannel::FrameState::kLost:
        // Dropped without a Stop, since the handle no longer stands for this source's sound; the
        // next Play creates a new channel.
        m_Channel = nullptr;
        break;
    case AudioKitChannel::FrameState::kPlaying:
        if (update3D)
            Apply3DAttributes(*m_Channel, true, heard);
        break;
    case AudioKitChannel::FrameState::kPaused:
        break;
    }
}

void AudioSource::Update()
{
    // The listener is marked inside the lock as well, because MarkListenerAtLocked relies on it.
    UnderMixerLock([this] { FrameUpdate(ListenTo(FirstListener())); });
}

AudioSource::FrameListener AudioSource::ListenTo(const AudioListener* listener)
{
    FrameListener heard;
    // The default result has a null listener, which sends Apply3DAttributes down the path without
    // curves.
    if (listener == nullptr)
        return heard;
    heard.listener = listener;
    heard.position = listener->GetLastPosition();
    AudioManager* manager = GetAudioManagerPtr();
    if (AudioKitSystem* system = manager != nullptr ? manager->GetKitSystem() : nullptr)
        heard.mark = system->MarkListenerAtLocked(ToKitVector(heard.position));
    return heard;
}

// The caller must hold the mixer lock. The listener is resolved once for the whole pass, so each
// source measures from the same position.
void AudioSource::UpdateAll(IntrusiveList& playing, const AudioListener* listener)
{
    const FrameListener heard = ListenTo(listener);
    for (IntrusiveListNode* node = playing.Head().next; node != &playing.Head();)
    {
        // Read before the update, so the walk goes on even if the update takes this node off the
        // list.
        IntrusiveListNode* next = node->next;
        static_cast<ListNode<AudioSource>*>(node)->GetData()->FrameUpdate(heard);
        node = next;
    }
}

[[gnu::always_inline]] inline void AudioSource::FrameUpdate(const FrameListener& heard)
{
    // Under a mode that updates nothing, ended one-shots still go, so that
    // their records cannot pile up.
    const bool due = IsUpdateDue(2);
    // Mode 1 is left wholly to FixedUpdate, which also clears that source's ended one-shots.
    if (due || m_VelocityUpdateMode != 1)
        UpdateChannels(due, heard);
}

void AudioSource::FixedUpdate()
{
    if (IsUpdateDue(1))
        UnderMixerLock([this] { UpdateChannels(true, ListenTo(FirstListener())); });
}

bool AudioSource::Update3DAttributes(AudioKitChannel* channel)
{
    bool playing = false;
    // Only an invalid handle is refused. A channel that is not playing yet is accepted, because
    // Play places it before it is scheduled.
    if (channel == nullptr || channel->IsPlaying(&playing) == kAudioKitErrInvalidHandle)
        return false;
    return UnderMixerLock(
        [&] { return Apply3DAttributes(*channel, GetClip() != nullptr, ListenTo(FirstListener())); });
}

void AudioSource::CleanupAudio()
{
    Stop();
    ReleaseChannelGroups();
}

void AudioSource::AddToManager()
{
    // Play is left to a delayed call, and PlayOnAwakeCallback checks again whether it is still
    // wanted.
    if (m_PlayOnAwake && IsWorldPlaying())
        AddDelayedCall(&AudioSource::PlayOnAwakeCallback, PPtr<Object>(this), kPlayOnAwakeDelay, nullptr,
                       0.0f, nullptr, kPlayOnAwakeModes);
}

void AudioSource::RemoveFromManager()
{
    Stop();
}

void AudioSource::Deactivate(int deactivationCode)
{
    // The old scene's objects are destroyed right after: their sound plays on until then.
    if (deactivationCode == kDeactivateForLevelLoad)
        return;
    Super::Deactivate(deactivationCode);
    Stop();
}

void AudioSource::PlayOnAwakeCallback(Object* object, void* /*userData*/)
{
    auto* source = static_cast<AudioSource*>(object);
    // The world may have stopped or a script may have called Play since the call was queued;
    // starting again would cut that sound off. The active state and the flag are read afresh below
    // for the same reason.
    if (!IsWorldPlaying() || source->IsPlaying())
        return;
    GameObject* gameObject = source->GetGameObject();
    if (gameObject != nullptr && gameObject->IsActive() && source->m_PlayOnAwake)
        source->Play(0);
}

float AudioSource::RolloffCallback(AudioKitChannel* channel, float distance)
{
    // A channel without an owner gets gain 0. Otherwise the low bit tells which type the address
    // belongs to and is masked off before use: 0x1001 means the OneShot at 0x1000, whose source
    // field leads back here.
    void* data = channel->GetUserDataLocked();
    if (data == nullptr)
        return 0.0f;
    const auto bits = reinterpret_cast<std::uintptr_t>(data);
    AudioSource& source = (bits & kOneShotTag) != 0
                              ? *reinterpret_cast<const OneShot*>(bits & ~kOneShotTag)->source
                              : *static_cast<AudioSource*>(data);
    return source.RolloffAt(distance);
}
