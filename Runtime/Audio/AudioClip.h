#pragma once
// The sound asset. It keeps sound data and owns the kit sound made from it;
// the sound comes from its stored data, from a web download still arriving
// (read through file callbacks, Ogg Vorbis only) or from a movie that pushes
// 16-bit PCM into the clip's queue.

#include "Runtime/Audio/Kit/AudioKitTypes.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Graphics/MovieAudio.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

class SafeBinaryRead;

class AudioClip : public NamedObject, public MovieAudioClip
{
    MIVRA_DECLARE_OBJECT_CLASS(AudioClip, NamedObject, 83)
    MIVRA_DECLARE_SERIALIZE()

    AudioClip(BaseAllocator* allocator, ObjectCreationMode mode);
    ~AudioClip() override;

    // The class table's set-up callbacks; the clip needs none.
    static void InitializeClass() {}
    static void CleanupClass() {}

    void OnAfterLoad(int mode) override;
    void OnAfterLoadThreaded() override;

    // Releases the current sound and makes a new one from the clip's source.
    bool CreateSound();
    // Reads the stored data again when it is gone, then makes the sound.
    bool Reload();
    void ReleaseSound();
    // A paused channel playing the clip, in 3D or 2D mode; null for none.
    AudioKitChannel* CreateChannel();

    bool IsReadyToPlay() override;
    int GetFrequency() const { return m_Frequency; }
    bool Is3D() const { return m_3D; }
    int GetChannels() const { return m_Channels; }
    int GetBitsPerSample() const { return m_BitsPerSample; }
    MoviePlayback* GetMoviePlayback() override { return m_MoviePlayback; }
    AudioKitSound* GetSound() const { return m_Sound; }
    float GetLength() const;
    // Its PCM comes from a playing movie.
    bool IsMovieFed() const { return m_ExternalStream && m_WWW == nullptr && m_MoviePlayback != nullptr; }
    unsigned GetSampleCount() const;

    // False when the bytes make no sound.
    bool SetAudioData(const std::uint8_t* data, unsigned size, bool threeD, bool hardware, bool stream,
                      bool externalStream, int type, int format);

    void SetStreamSources(WWW* download, MoviePlayback* playback) override;
    void SetMoviePlayback(MoviePlayback* playback) override;
    // The movie PCM queue, shared with the kit's streaming thread.
    bool AppendStreamData(const std::uint8_t* bytes, int count) override;
    bool ReadStreamData(std::uint8_t* destination, unsigned count);
    void ClearStreamBuffer() override;

    // Kit callbacks; the kit may call them on its streaming thread.
    static int StreamFileOpen(const char* name, int unicode, unsigned* fileSize, void** handle,
                              void** userData);
    static int StreamFileClose(void* handle, void* userData);
    static int StreamFileRead(void* handle, void* buffer, unsigned wanted, unsigned* read, void* userData);
    static int StreamFileSeek(void* handle, unsigned position, void* userData);
    static int MoviePCMReadCallback(AudioKitSound* sound, void* destination, unsigned bytes);

    static constexpr unsigned kStreamQueueLimit = 65535;

    // Hands the channel that plays a movie-fed clip to its movie, which
    // paces its decoding by it and pauses, rewinds and loops it.
    void HandChannelToMovie(AudioKitChannel* channel);

private:
    // The movie's hold on the channel of the clip's sound: once the channel
    // ends or plays another sound, it no longer reaches it.
    class MovieChannel final : public MovieAudioChannel
    {
    public:
        void Attach(AudioKitChannel* channel, AudioKitSound* sound);
        bool IsPlaying() override;
        void SetPaused(bool paused) override;
        void SetPositionMilliseconds(unsigned int position) override;
        void SetLooping(bool loop) override;

    private:
        // Null unless the channel still plays the sound.
        AudioKitChannel* Live() const;
        AudioKitChannel* m_Channel = nullptr;
        AudioKitSound* m_Sound = nullptr;
    };

    // Versions 1 and 2 kept an old format number and headerless PCM.
    void ReadOldVersion(SafeBinaryRead& transfer);
    // Wraps PCM into an in-memory RIFF WAVE image as the clip's data.
    void ConvertOldPCMToWAV(int frequency, std::uint32_t byteCount, int channels, int bitsPerSample,
                            const std::uint8_t* data);

    struct StreamInstance
    {
        AudioKitSound* sound = nullptr;
        AudioKitChannel* channel = nullptr;
    };

    AudioKitSound* CreateSoundFromSource();
    // CreateSound for a clip just read; stored data that makes no sound is reported.
    void CreateStoredSound();
    AudioKitChannel* CreateStreamChannel();
    // Streamed as asked, or because its data would decode to too much: each
    // channel that plays it at once needs a sound of its own.
    bool PlaysAsStream() const;

    int m_Frequency = 0;
    int m_Type = kAudioKitTypeUnknown;
    int m_Format = kAudioKitFormatNone;
    int m_Channels = 0;
    bool m_3D = true;
    bool m_UseHardware = false;
    int m_BitsPerSample = 0;
    std::vector<std::uint8_t> m_AudioData;
    std::vector<std::uint8_t> m_StreamData;
    std::recursive_mutex m_StreamDataMutex;
    bool m_Stream = false;
    WWW* m_WWW = nullptr;
    bool m_ExternalStream = false;
    MoviePlayback* m_MoviePlayback = nullptr;
    AudioKitSound* m_Sound = nullptr;
    int m_LoadState = kNotReady;
    std::vector<StreamInstance> m_StreamInstances;
    MovieChannel m_MovieChannel;

    static constexpr int kReady = 0;
    static constexpr int kNotReady = 3;
};

constexpr std::size_t kVorbisStreamStartBytes = 40;
// Whether the bytes begin with the first page of an Ogg stream that starts
// with a Vorbis identification header (at least 40 bytes).
bool StartsVorbisStream(const std::uint8_t* data, std::size_t size);

// Class and script registration: the player and the game builder attach the class.
void AttachAudioClasses();

// What movies use to reach the clips of their sound (MovieAudioHooks): the
// clip of an instance ID, and a new clip, reset to its defaults, by its
// instance ID.
MovieAudioClip* FindMovieAudioClip(int instanceID);
int CreateMovieAudioClip();
