#pragma once
// The component that plays sound: its clip on one main channel, and further
// clips fire-and-forget on one-shot channels. It holds the playback settings
// and applies them to every channel it owns, routes its channels through a
// wet and a dry group of its own, and keeps the channels' 3D position and
// velocity in step with its game object. The audio manager lists it while it
// plays, is paused with the game or waits for its scheduled start.

#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Audio/Kit/AudioKit.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/IntrusiveList.h"

#include <cstdint>
#include <optional>
#include <vector>

class AudioClip;
class AudioListener;
class AudioLowPassFilter;
class GameObject;
class Rigidbody;
class Transform;

class AudioSource : public AudioBehaviour
{
    MIVRA_DECLARE_OBJECT_CLASS(AudioSource, AudioBehaviour, 82)
    MIVRA_DECLARE_SERIALIZE()

    AudioSource(BaseAllocator* allocator, ObjectCreationMode mode);
    ~AudioSource() override;

    static void InitializeClass();
    static void CleanupClass() {}

    void OnAfterLoad(int mode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;
    void Deactivate(int deactivationCode) override;
    void Update() override;
    void FixedUpdate() override;

    // `delay` in output frames; 0 starts at the manager's next frame pass.
    void Play(std::uint64_t delay);
    void PlayOneShot(AudioClip& clip, float volumeScale);
    void Pause();
    void Stop();
    bool IsPlaying();

    AudioClip* GetClip() const;
    void SetClip(AudioClip* clip);
    float GetTime();
    void SetTime(float seconds);
    unsigned GetTimeSamples();
    void SetTimeSamples(unsigned samples);

    float GetVolume() const { return m_Volume; }
    void SetVolume(float volume);
    float GetPitch() const { return m_Pitch; }
    void SetPitch(float pitch);
    bool GetLoop() const { return m_Loop; }
    void SetLoop(bool loop);
    bool GetMute() const { return m_Mute; }
    void SetMute(bool mute);
    int GetPriority() const { return m_Priority; }
    void SetPriority(int priority);
    float GetPan() const { return m_Pan2D; }
    void SetPan(float pan);
    float GetDopplerLevel() const { return m_DopplerLevel; }
    void SetDopplerLevel(float level);
    float GetMinDistance() const { return m_MinDistance; }
    void SetMinDistance(float distance);
    float GetMaxDistance() const { return m_MaxDistance; }
    void SetMaxDistance(float distance);
    int GetRolloffMode() const { return m_RolloffMode; }
    void SetRolloffMode(int mode) { m_RolloffMode = mode; }
    bool GetBypassEffects() const { return m_BypassEffects; }
    void SetBypassEffects(bool bypass);
    bool GetIgnoreListenerVolume() const { return m_IgnoreListenerVolume; }
    void SetIgnoreListenerVolume(bool ignore);
    bool GetPlayOnAwake() const { return m_PlayOnAwake; }
    void SetPlayOnAwake(bool playOnAwake);
    int GetVelocityUpdateMode() const { return m_VelocityUpdateMode; }
    void SetVelocityUpdateMode(int mode) { m_VelocityUpdateMode = mode; }
    // Degrees of spread and the pan level, each a constant that replaces its distance curve.
    float GetSpread() const;
    void SetSpread(float degrees);
    float GetPanLevel() const;
    void SetPanLevel(float level);
    AnimationCurve& GetCustomRolloffCurve() { return m_RolloffCustomCurve; }
    AnimationCurve& GetPanLevelCustomCurve() { return m_PanLevelCustomCurve; }
    AnimationCurve& GetSpreadCustomCurve() { return m_SpreadCustomCurve; }

    // The old volume roll-off (factor, minimum and maximum volume) as a custom curve.
    void ConvertLegacyRolloff(float factor, float minimumVolume, float maximumVolume);

    // Re-applies every setting to every channel of the source.
    void ApplyChannelProperties();
    // Before the kit closes: stops and releases the groups.
    void CleanupAudio();

    // The frame pass over the manager's list of playing sources, given its
    // first listener (null without one), under the mixer lock the caller
    // holds. A source's update may move it to another list: the next one is
    // taken first.
    static void UpdateAll(IntrusiveList& playing, const AudioListener* listener);

    // The `count` most recent samples of one side of what the main channel
    // played, before its pan, or their spectrum: zeros until the channel's
    // record holds them; none without a main channel.
    std::optional<std::vector<float>> GetOutputData(int count, int channelOffset);
    std::optional<std::vector<float>> GetSpectrumData(int count, int channelOffset, int window);

    // The manager's view of the source.
    AudioKitChannel* GetMainChannel() const { return m_Channel; }
    std::uint64_t GetStartDelay() const { return m_StartDelay; }
    void SetStartDelay(std::uint64_t delay) { m_StartDelay = delay; }
    bool IsPausedByUser() const { return m_PausedByUser; }
    ListNode<AudioSource>& GetListNode() { return m_Node; }
    ListNode<AudioSource>& GetScheduleNode() { return m_ScheduleNode; }
    AudioKitChannelGroup* GetWetGroup() const { return m_WetChannelGroup; }
    AudioKitChannelGroup* GetDryGroup() const { return m_DryChannelGroup; }
    int GetOneShotCount() const { return int(m_OneShots.size()); }

    // The kit's roll-off of a 3D channel of a source, by its mode, distances
    // and custom curve.
    static float RolloffCallback(AudioKitChannel* channel, float distance);

    static void PlayOnAwakeCallback(Object* source, void* userData);

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    struct OneShot
    {
        AudioKitChannel* channel = nullptr;
        AudioClip* clip = nullptr;
        float volumeScale = 0.0f;
        AudioSource* source = nullptr;
    };

    void ReadOldLayout(SafeBinaryRead& transfer);
    // Null when the channel ended or the kit handed it to another owner.
    // Inline: the frame pass asks for every source.
    AudioKitChannel* LiveMainChannel()
    {
        void* owner = nullptr;
        if (m_Channel != nullptr && (m_Channel->GetUserData(&owner) != kAudioKitOK || owner != this))
            m_Channel = nullptr;
        return m_Channel;
    }
    void SetupChannelGroups(AudioKitChannel* channel);
    // Rebuilds the wet group's chain from the filters of the game object.
    void ApplyFilters();
    void ReleaseChannelGroups();
    // The first listener a 3D update measures from (null without one), its
    // position and the kit's mark of it, taken once for a whole pass.
    struct FrameListener
    {
        const AudioListener* listener = nullptr;
        Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
        AudioKitListenerMark mark;
    };
    // Under the mixer lock.
    static FrameListener ListenTo(const AudioListener* listener);
    // One source's part of the frame pass.
    void FrameUpdate(const FrameListener& heard);
    // Drops ended channels; refreshes the 3D attributes of the others when
    // asked. This and the 3D updates below run under the mixer lock.
    void UpdateChannels(bool update3D, const FrameListener& heard);
    void UpdateOneShots(bool update3D, const FrameListener& heard);
    bool Update3DAttributes(AudioKitChannel* channel);
    // The components of the game object that the 3D update reads.
    struct FrameComponents
    {
        // The newest component-list stamp of any game object when they were
        // last checked: while it stays, no list has changed, and the game
        // object is not read.
        std::uint64_t checkedAt = 0;
        const Transform* transform = nullptr;
        const Rigidbody* body = nullptr;
        AudioLowPassFilter* lowPass = nullptr;
        // The game object's own stamp they were found under; 0 is no stamp.
        std::uint64_t stamp = 0;
    };
    // Looked up again only after the component list changed.
    const FrameComponents& FindFrameComponents();
    void CheckFrameComponents(std::uint64_t latest);
    // Of a channel known to be valid; false without a transform. The spread
    // applies only while the source has a clip.
    bool Apply3DAttributes(AudioKitChannel& channel, bool hasClip, const FrameListener& heard);
    // With a listener: the distance, the curves' pan level and spread, and the low-pass cutoff.
    void Apply3DFrame(AudioKitChannel& channel, const Vector3f& position, const Vector3f& velocity,
                      bool hasClip, const FrameListener& heard);
    bool IsUpdateDue(int mode);
    // The roll-off of the source's channels at the distance, as RolloffCallback gives it.
    float RolloffAt(float distance);
    // Applies a setting to the main channel and then to every one-shot.
    template <class Apply> void ForEachChannel(Apply apply);

    // What the frame pass reads of every playing source, first and together.
    ListNode<AudioSource> m_Node{this};
    AudioKitChannel* m_Channel = nullptr;
    std::vector<OneShot*> m_OneShots;
    int m_VelocityUpdateMode = 0;
    Vector3f m_LastPosition = Vector3f(0.0f, 0.0f, 0.0f);
    FrameComponents m_FrameComponents;
    int m_RolloffMode = 0;
    float m_MinDistance = 1.0f;
    float m_MaxDistance = 500.0f;
    AnimationCurve m_RolloffCustomCurve;
    AnimationCurve m_PanLevelCustomCurve;
    AnimationCurve m_SpreadCustomCurve;

    int m_Priority = 128;
    float m_DopplerLevel = 1.0f;
    float m_Pan2D = 0.0f;
    float m_Pitch = 1.0f;
    float m_Volume = 1.0f;
    bool m_Loop = false;
    bool m_Mute = false;
    bool m_BypassEffects = false;
    PPtr<AudioClip> m_AudioClip;
    ListNode<AudioSource> m_ScheduleNode{this};
    std::uint64_t m_StartDelay = 0;
    AudioKitChannelGroup* m_DryChannelGroup = nullptr;
    AudioKitChannelGroup* m_WetChannelGroup = nullptr;
    bool m_IgnoreListenerVolume = false;
    bool m_PlayOnAwake = true;
    unsigned m_SamplePosition = 0;
    bool m_PausedByUser = true;
};
