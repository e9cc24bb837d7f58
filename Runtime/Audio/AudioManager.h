#pragma once
// The audio subsystem's global manager: it owns the audio kit's sound system
// and the channel groups that every channel hangs under, keeps the game's
// audio settings, and keeps allocation-free lists of the live listeners, of
// the sources that play, are paused with the game or wait for their start,
// and drives them once per frame and once per fixed step. Clips and sources
// reach the kit through its sound-creation and play helpers; a failed sound
// or channel is not reported there: the kit's text and result code stay as
// the manager's last error for the caller.

#include "Runtime/Audio/AudioOutputCapture.h"
#include "Runtime/Audio/Kit/AudioKitTypes.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/IntrusiveList.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class AudioClip;
class AudioListener;
class AudioReverbZone;
class AudioSource;
class GameObject;

class AudioManager : public GlobalGameManager
{
    MIVRA_DECLARE_OBJECT_CLASS(AudioManager, GlobalGameManager, 11)
    MIVRA_DECLARE_SERIALIZE()

    AudioManager(BaseAllocator* allocator, ObjectCreationMode mode);
    // Closes the kit, releases its system and empties the lists.
    ~AudioManager() override;

    static void InitializeClass() {}
    static void CleanupClass() {}

    void OnAfterLoad(int mode) override;

    bool InitializeAudio();
    // Releases the kit objects of every source and clip, then
    // closes the kit; the system stays for a new start-up.
    void CloseAudio();
    // Closes and starts the kit again, then restores every clip's sound, the
    // listener's filters and the reverb zones; sources stay stopped. The kit
    // keeps the volume and the 3D settings across.
    void ReinitializeAudio();

    AudioKitSystem* GetKitSystem() const { return m_System.get(); }
    // Starts on a system whose output the caller chose (a loopback output,
    // say) instead of one on the default device.
    void AdoptKitSystem(std::unique_ptr<AudioKitSystem> system);
    AudioKitChannelGroup* GetMasterGroup() const { return m_MasterGroup; }
    AudioKitChannelGroup* GetWetGroup() const { return m_WetGroup; }
    AudioKitChannelGroup* GetDryGroup() const { return m_DryGroup; }
    AudioKitChannelGroup* GetIgnoreVolumeGroup() const { return m_IgnoreVolumeGroup; }

    // The player loop's passes.
    void Update();
    void FixedUpdate();
    void SetPause(bool pause);
    bool GetPause() const { return m_IsPaused; }

    // Only with a kit system; not clamped.
    void SetVolume(float volume);
    float GetVolume() const { return m_ActiveVolume; }
    // Even the present mode restarts the kit.
    void SetSpeakerMode(int mode);
    int GetSpeakerMode() const { return m_DefaultSpeakerMode; }
    int GetDriverSpeakerMode() const { return m_DriverSpeakerMode; }
    float GetRolloffScale() const { return m_RolloffScale; }

    void AddListener(AudioListener& listener);
    void RemoveListener(AudioListener& listener);
    void AddReverbZone(AudioReverbZone& zone);
    void RemoveReverbZone(AudioReverbZone& zone);
    // The listener added last; null without one. Inline: every 3D source asks in each frame pass.
    AudioListener* GetFirstListener()
    {
        return m_Listeners.IsEmpty()
                   ? nullptr
                   : static_cast<ListNode<AudioListener>*>(m_Listeners.Head().prev)->GetData();
    }
    void SetListenerAttributes(const Vector3f& position, const Vector3f& velocity, const Vector3f& up,
                               const Vector3f& forward);

    void AddPlayingSource(AudioSource& source);
    void AddPausedSource(AudioSource& source);
    // Waits for the next frame pass, which starts it `delay` output frames on.
    void ScheduleSource(AudioSource& source, std::uint64_t delay);
    void UnscheduleSource(AudioSource& source);
    void RemoveSource(AudioSource& source);
    void StopSources();

    // 1 when the game object or an ancestor has a rigid body, else 2.
    static int IsMovedByPhysics(GameObject& gameObject);

    AudioKitSound* CreateSound(const void* data, unsigned length, bool threeD, int suggestedType, int format,
                               int frequency, int channels, bool stream);
    AudioKitSound* CreateMovieStream(AudioClip* clip, bool threeD);
    // `name` names the file for the kit; `stream` is handed to the open callback.
    AudioKitSound* CreateUserFileStream(const char* name, void* stream, bool threeD, int suggestedType,
                                        int format, int frequency, int channels);
    // Reuses *channel when the kit can; null on failure.
    AudioKitChannel* PlaySound(AudioKitSound* sound, bool paused, AudioKitChannel* reuse = nullptr);

    // The bytes the kit holds; 0 without a system.
    int GetMemoryAllocated() const;
    // The kit's mixing time as a percentage of the output's; 0 without a system.
    float GetCPUUsage() const;

    // A clip read on the loading thread may fail there: both are guarded.
    std::string GetLastErrorString() const;
    int GetLastResult() const;

    // The kit's system callback: a changed list of output devices selects
    // the default one again. It touches only the system it is given.
    static int SystemCallback(AudioKitSystem* system, int kind, void* data1, void* data2);

private:
    bool InitializeOutput();
    bool CreateChannelGroups();
    // The active volume and the 3D settings.
    void ApplySettings();
    // Keeps the failure as the last error; reports it when a message is given.
    void RecordFailure(int result, const char* message = nullptr, bool warning = false);
    AudioKitSound* CreateKitSound(const void* name, unsigned mode, const AudioKitSoundInfo& info);
    void ReleaseChannelGroups();

    float m_Volume = 1.0f;
    float m_ActiveVolume = 1.0f;
    float m_SpeedOfSound = 347.0f;
    float m_DopplerFactor = 1.0f;
    bool m_IsPaused = false;
    IntrusiveList m_PlayingSources;
    IntrusiveList m_PausedSources;
    IntrusiveList m_Listeners;
    IntrusiveList m_ReverbZones;
    IntrusiveList m_ScheduledSources;
    std::unique_ptr<AudioKitSystem> m_System;
    // Set for test runs that capture the mix; the system then mixes only
    // for it, at the end of every frame pass.
    std::unique_ptr<AudioOutputCapture> m_Capture;
    AudioKitChannelGroup* m_MasterGroup = nullptr;
    AudioKitChannelGroup* m_WetGroup = nullptr;
    AudioKitChannelGroup* m_DryGroup = nullptr;
    AudioKitChannelGroup* m_IgnoreVolumeGroup = nullptr;
    int m_DefaultSpeakerMode = 2;
    int m_DriverSpeakerMode = 2;
    float m_RolloffScale = 1.0f;
    int m_IOSDSPBufferSize = 0;
    mutable std::mutex m_LastErrorMutex;
    std::string m_LastErrorString;
    int m_LastResult = kAudioKitOK;
};

// The manager of its slot; made with default settings when a game or a test
// has none, so that callers can rely on it.
AudioManager& GetAudioManager();
// Null while the slot is empty.
AudioManager* GetAudioManagerPtr();
// Destroys the manager when the player's shut-down has not.
void CleanupAudioManager();

inline AudioKitVector ToKitVector(const Vector3f& v)
{
    return {v.x, v.y, v.z};
}

// Movie PCM bytes for a stream of the duration: 2 x duration x frequency x
// channels x bytes per sample, 4294967295 for an unknown (negative) duration.
unsigned MovieStreamLength(float duration, int frequency, int channels, int bitsPerSample);
// Seconds, samples and byte counts in float to unsigned 32-bit: negative and
// NaN give 0, 2^32 and above 4294967295.
unsigned FloatToUInt32Clamped(float value);
