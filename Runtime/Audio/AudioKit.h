#pragma once
// The audio kit: a small sound system over OpenAL Soft. Sounds decode Ogg
// Vorbis (vorbisfile), RIFF WAVE (libsndfile) and headerless PCM, from memory,
// through user file callbacks or from a user PCM reader; they play on paused
// channels that the system's streaming thread keeps fed. Without an output
// device the system runs on a no-sound output: sounds are made and measured,
// channels exist, nothing is heard. Every call answers one of the result codes.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

enum AudioKitResult
{
    kAudioKitOK = 0,
    kAudioKitErrFormat = 19,
    kAudioKitErrFileCouldNotSeek = 20,
    kAudioKitErrFileEOF = 22,
    kAudioKitErrOutputInit = 30,
    kAudioKitErrInvalidHandle = 36,
    kAudioKitErrInvalidParam = 37,
    kAudioKitErrNoFreeChannel = 41,
    kAudioKitErrNotReady = 56,
    kAudioKitErrUninitialized = 64,
};

// The kit's text for a result code; "Unknown error." for a code it does not know.
const char* AudioKitErrorString(int result);

// Sound-type codes a sound may be asked to open as; others are refused.
enum AudioKitSoundType
{
    kAudioKitTypeUnknown = 0,
    kAudioKitTypeOggVorbis = 14,
    kAudioKitTypeRaw = 16,
    kAudioKitTypeWav = 20,
};

// Sample formats of raw data and of a user PCM reader.
enum AudioKitFormat
{
    kAudioKitFormatNone = 0,
    kAudioKitFormatPCM8 = 1,
    kAudioKitFormatPCM16 = 2,
};

enum AudioKitMode : unsigned
{
    kAudioKitMode2D = 0,
    kAudioKitMode3D = 1u << 0,
    // Decoded while it plays instead of decompressed whole at creation.
    kAudioKitModeStream = 1u << 1,
    // The name argument is the data; the info's length is its byte count.
    kAudioKitModeOpenMemory = 1u << 2,
    // Headerless PCM with the info's channels, frequency and format.
    kAudioKitModeOpenRaw = 1u << 3,
    // Samples come from the info's PCM reader.
    kAudioKitModeOpenUser = 1u << 4,
};

class AudioKitSound;
class AudioKitChannel;
class AudioDecoder;

// File callbacks through which a streamed sound reads its file. The kit may
// call them on its streaming thread. Open receives the creation record's user
// data in *userData and may replace it with its own; the others get that.
using AudioKitFileOpen = int (*)(const char* name, int unicode, unsigned* fileSize, void** handle,
                                 void** userData);
using AudioKitFileClose = int (*)(void* handle, void* userData);
using AudioKitFileRead = int (*)(void* handle, void* buffer, unsigned wanted, unsigned* read, void* userData);
using AudioKitFileSeek = int (*)(void* handle, unsigned position, void* userData);
// Fills all of the destination or answers an error and gives nothing.
using AudioKitPCMRead = int (*)(AudioKitSound* sound, void* destination, unsigned bytes);

// The extended creation record.
struct AudioKitSoundInfo
{
    unsigned length = 0;
    int channels = 0;
    int defaultFrequency = 0;
    int format = kAudioKitFormatNone;
    int suggestedType = kAudioKitTypeUnknown;
    // Bytes a PCM reader is asked for at a time; 0 for the kit's own size.
    unsigned decodeBufferSize = 0;
    void* userData = nullptr;
    AudioKitPCMRead pcmRead = nullptr;
    AudioKitFileOpen fileOpen = nullptr;
    AudioKitFileClose fileClose = nullptr;
    AudioKitFileRead fileRead = nullptr;
    AudioKitFileSeek fileSeek = nullptr;
};

class AudioKitSystem
{
public:
    AudioKitSystem() = default;
    ~AudioKitSystem();
    AudioKitSystem(const AudioKitSystem&) = delete;
    AudioKitSystem& operator=(const AudioKitSystem&) = delete;

    // Output devices that could be opened; 0 leaves only the no-sound output.
    int GetNumDrivers(int* count);
    int SetOutputNoSound();
    // The speaker mode of the driver's output: stereo on every device here.
    int GetDriverSpeakerMode(int* mode);
    // Only checked: OpenAL Soft mixes for the layout of its device.
    int SetSpeakerMode(int mode);
    int Init(int maxChannels);
    // Ends every channel and stops the streaming thread; Init may run again.
    int Close();

    // `name` is the data for memory sounds, else the name handed to the open callback.
    int CreateSound(const void* name, unsigned mode, const AudioKitSoundInfo& info, AudioKitSound** sound);
    // Reuses *channel when it is an ended channel of this system, else takes a free one.
    int PlaySound(AudioKitSound* sound, bool paused, AudioKitChannel** channel);

private:
    friend class AudioKitSound;
    friend class AudioKitChannel;

    void StreamLoop();
    void EndChannelsOf(AudioKitSound* sound);

    std::recursive_mutex m_Mutex;
    std::vector<std::unique_ptr<AudioKitChannel>> m_Channels;
    std::set<AudioKitSound*> m_Sounds;
    void* m_Device = nullptr;
    void* m_Context = nullptr;
    std::thread m_Streamer;
    std::condition_variable_any m_Wake;
    bool m_StopStreamer = false;
    bool m_Initialized = false;
    bool m_NoSound = false;
    int m_MaxChannels = 0;
};

class AudioKitSound
{
public:
    int GetLengthMilliseconds(unsigned* length);
    // Sample frames: samples per channel.
    int GetLengthPCM(unsigned* length);
    int GetFormat(int* channels, int* bitsPerSample);
    int GetDefaultFrequency(float* frequency);
    void* GetUserData() const { return m_UserData; }
    // Ends the channels that play it.
    int Release();

private:
    friend class AudioKitSystem;
    friend class AudioKitChannel;
    AudioKitSound(AudioKitSystem& system, unsigned mode, void* userData);
    ~AudioKitSound();
    // The OpenAL buffer of a decompressed sound, made on its first play.
    unsigned SampleBuffer();
    void DropBuffer();

    AudioKitSystem& m_System;
    std::unique_ptr<AudioDecoder> m_Decoder;
    void* m_UserData;
    int m_Channels = 0;
    int m_Frequency = 0;
    int m_Bits = 16;
    std::uint64_t m_Frames = 0;
    bool m_3D = false;
    bool m_Stream = false;
    // A stream plays on one channel at a time and starts over on the next.
    AudioKitChannel* m_StreamChannel = nullptr;
    bool m_StreamUsed = false;
    std::vector<std::int16_t> m_Samples;
    unsigned m_Buffer = 0;
};

class AudioKitChannel
{
public:
    int Stop();
    int SetPaused(bool paused);
    int GetPaused(bool* paused);
    // A paused channel plays too: only an ended one does not.
    int IsPlaying(bool* playing);
    int SetMode3D(bool threeD);
    ~AudioKitChannel();

private:
    friend class AudioKitSystem;
    friend class AudioKitSound;
    explicit AudioKitChannel(AudioKitSystem& system) : m_System(system) {}
    bool Ended() { return m_Sound == nullptr; }
    void Start(AudioKitSound& sound, bool paused);
    void End();
    // Streaming thread: queues decoded blocks and notices the end.
    void Feed();
    void CheckEnded();
    void ApplyMode();

    AudioKitSystem& m_System;
    AudioKitSound* m_Sound = nullptr;
    bool m_Paused = false;
    bool m_3D = false;
    bool m_DecoderEnded = false;
    unsigned m_Source = 0;
    std::vector<unsigned> m_FreeBuffers;
    std::vector<unsigned> m_AllBuffers;
};
