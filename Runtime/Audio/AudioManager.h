#pragma once
// The audio subsystem's owner of the audio kit: starts and closes the kit's
// sound system, makes the kit sounds of clips and plays them on paused
// channels. A failed sound or channel is not reported here: the kit's text and
// result code stay as the manager's last error for the caller.

#include "Runtime/Audio/AudioKit.h"

#include <memory>
#include <mutex>
#include <string>

class AudioClip;

class AudioManager
{
public:
    AudioManager() = default;
    // Closes the kit and releases its system.
    ~AudioManager();
    AudioManager(const AudioManager&) = delete;
    AudioManager& operator=(const AudioManager&) = delete;

    bool InitializeAudio();
    // Releases every clip's sound, then closes the kit; the system stays for
    // a new start-up.
    void CloseAudio();
    // Closes and starts the kit again, then makes every clip's sound again.
    void ReinitializeAudio();

    AudioKitSystem* GetKitSystem() const { return m_System.get(); }

    AudioKitSound* CreateSound(const void* data, unsigned length, bool threeD, int suggestedType, int format,
                               int frequency, int channels, bool stream);
    AudioKitSound* CreateMovieStream(AudioClip* clip, bool threeD);
    // `name` names the file for the kit; `stream` is handed to the open callback.
    AudioKitSound* CreateUserFileStream(const char* name, void* stream, bool threeD, int suggestedType,
                                        int format, int frequency, int channels);
    // Reuses *channel when the kit can; null on failure.
    AudioKitChannel* PlaySound(AudioKitSound* sound, bool paused, AudioKitChannel* reuse = nullptr);

    // A clip read on the loading thread may fail there: both are guarded.
    std::string GetLastErrorString() const;
    int GetLastResult() const;

private:
    bool InitializeOutput();
    // Keeps the failure as the last error; reports it when a message is given.
    void RecordFailure(int result, const char* message = nullptr, bool warning = false);
    AudioKitSound* CreateKitSound(const void* name, unsigned mode, const AudioKitSoundInfo& info);

    std::unique_ptr<AudioKitSystem> m_System;
    int m_DefaultSpeakerMode = 2;
    int m_DriverSpeakerMode = 2;
    mutable std::mutex m_LastErrorMutex;
    std::string m_LastErrorString;
    int m_LastResult = kAudioKitOK;
};

// The manager, made and started on first use.
AudioManager& GetAudioManager();
// Null until the first GetAudioManager.
AudioManager* GetAudioManagerPtr();
// Player shut-down, after every object is destroyed.
void CleanupAudioManager();

// Movie PCM bytes for a stream of the duration: 2 x duration x frequency x
// channels x bytes per sample, 4294967295 for an unknown (negative) duration.
unsigned MovieStreamLength(float duration, int frequency, int channels, int bitsPerSample);
// Seconds, samples and byte counts in float to unsigned 32-bit: negative and
// NaN give 0, 2^32 and above 4294967295.
unsigned FloatToUInt32Clamped(float value);
