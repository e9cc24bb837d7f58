#pragma once
// The audio kit: a sound system with a mixer of its own and OpenAL Soft for
// output. Sounds decode Ogg Vorbis (vorbisfile), RIFF WAVE and AIFF
// (libsndfile), MPEG audio (mpg123), tracker modules (libopenmpt) and
// headerless PCM, from memory, through user file callbacks or from a user PCM
// reader; they play on channels that start paused. The mixer sums channels
// into a tree of channel groups, each with a volume and effect units, and
// counts the frames it has mixed on a 64-bit clock. Its output is an OpenAL
// device fed by the mixer thread, a no-sound output (a thread that mixes at
// the device's pace and drops the result), or a loopback output that the
// owner renders on demand. Every call answers one of the result codes.

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

enum AudioKitResult
{
    kAudioKitOK = 0,
    kAudioKitErrFileBad = 13,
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

// The mixer lock. A thread that holds it takes it again by counting alone,
// so the channel calls of a frame pass that holds it cost no system call.
class AudioKitMixerMutex
{
public:
    // Always inline: a frame pass takes it again for every channel call.
    [[gnu::always_inline]] void lock()
    {
        const void* self = ThisThread();
        if (m_Owner.load(std::memory_order_relaxed) == self)
        {
            ++m_Depth;
            return;
        }
        LockFirst(self);
    }

    [[gnu::always_inline]] void unlock()
    {
        if (--m_Depth != 0)
            return;
        m_Owner.store(nullptr, std::memory_order_relaxed);
        m_Mutex.unlock();
    }

private:
    [[gnu::noinline]] void LockFirst(const void* self)
    {
        m_Mutex.lock();
        m_Owner.store(self, std::memory_order_relaxed);
        m_Depth = 1;
    }

    // Each thread's own address: its thread pointer, one register read
    // (a thread-local variable costs a call in position-independent code).
    static const void* ThisThread() { return __builtin_thread_pointer(); }

    std::mutex m_Mutex;
    std::atomic<const void*> m_Owner{nullptr};
    int m_Depth = 0;
};

// Holds the mixer lock for a scope. Always inline, unlike std::lock_guard
// here: a frame pass takes it for every channel call.
class AudioKitMixerLock
{
public:
    [[gnu::always_inline]] explicit AudioKitMixerLock(AudioKitMixerMutex& mutex) : m_Mutex(mutex)
    {
        m_Mutex.lock();
    }
    [[gnu::always_inline]] ~AudioKitMixerLock() { m_Mutex.unlock(); }
    AudioKitMixerLock(const AudioKitMixerLock&) = delete;
    AudioKitMixerLock& operator=(const AudioKitMixerLock&) = delete;

private:
    AudioKitMixerMutex& m_Mutex;
};

// The kit's text for a result code; "Unknown error." for a code it does not know.
const char* AudioKitErrorString(int result);

// The output's 16-bit samples of mixed ones: clipped to -1..1 and rounded.
void AudioKitToPCM16(const float* mixed, std::size_t samples, std::int16_t* pcm);

// Sound-type codes a sound may be asked to open as; for any other code the
// data's content chooses the decoder.
enum AudioKitSoundType
{
    kAudioKitTypeUnknown = 0,
    kAudioKitTypeOggVorbis = 14,
    kAudioKitTypeRaw = 16,
    kAudioKitTypeWav = 20,
};

// The sample rates a sound may have.
constexpr int kAudioKitLowestSoundRate = 1000;
constexpr int kAudioKitHighestSoundRate = 384000;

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
class AudioKitChannelGroup;
class AudioKitDSP;
class AudioKitReverb3D;
class AudioDecoder;

// File callbacks through which a streamed sound reads its file. The kit may
// call them on its mixer thread. Open receives the creation record's user
// data in *userData and may replace it with its own; the others get that.
using AudioKitFileOpen = int (*)(const char* name, int unicode, unsigned* fileSize, void** handle,
                                 void** userData);
using AudioKitFileClose = int (*)(void* handle, void* userData);
using AudioKitFileRead = int (*)(void* handle, void* buffer, unsigned wanted, unsigned* read, void* userData);
using AudioKitFileSeek = int (*)(void* handle, unsigned position, void* userData);
// Fills all of the destination or answers an error and gives nothing.
using AudioKitPCMRead = int (*)(AudioKitSound* sound, void* destination, unsigned bytes);
// The gain of a 3D channel at a distance from the listener; called with the
// mixer lock held whenever the channel or the listener moves.
using AudioKitRolloffCallback = float (*)(AudioKitChannel* channel, float distance);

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

enum AudioKitTimeUnit
{
    kAudioKitTimeMilliseconds,
    kAudioKitTimePCM,
};

struct AudioKitVector
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

class AudioKitSystem;

// The kit's listener found at a caller's listener position: the mark holds
// until the listener, the 3D settings or the roll-off callback change or the
// system updates, so that a pass over many channels compares the positions
// once. A default mark never holds.
struct AudioKitListenerMark
{
    const AudioKitSystem* system = nullptr;
    std::uint64_t generation = 0;
};

// What a 3D source gives its channel in each frame pass, stored under one
// hold of the mixer lock.
struct AudioKitChannel3DFrame
{
    AudioKitVector position, velocity;
    // The caller's distance from the listener position it marked: the
    // roll-off uses it while the mark holds, and measures its own otherwise.
    AudioKitListenerMark listener;
    float distance = 0.0f;
    // As Set3DPanLevel and Set3DSpread; NaN leaves the value as it is.
    float panLevel = 1.0f;
    float spread = 0.0f;
};

class AudioKitSystem
{
public:
    // Frames the mixer mixes at a time.
    static constexpr unsigned kBlockFrames = 512;
    // Output frames kept for the wave-data query.
    static constexpr unsigned kWaveDataFrames = 16384;

    AudioKitSystem() = default;
    virtual ~AudioKitSystem();
    AudioKitSystem(const AudioKitSystem&) = delete;
    AudioKitSystem& operator=(const AudioKitSystem&) = delete;

    // The calls of the manager's start-up and its sound creation are virtual,
    // so that tests can script their results and watch their order.

    // Output devices that could be opened; 0 leaves only the no-sound output.
    virtual int GetNumDrivers(int* count);
    virtual int SetOutputNoSound();
    // Mixes only when RenderLoopback asks, at the given rate.
    int SetOutputLoopback(int rate);
    // The speaker mode of the driver's output: stereo on every device here.
    virtual int GetDriverSpeakerMode(int* mode);
    // Only checked: the mixer mixes for two speakers.
    virtual int SetSpeakerMode(int mode);
    virtual int GetSpeakerMode(int* mode);
    virtual int Init(int maxChannels);
    // Ends every channel and stops the mixer thread; Init may run again. The
    // master volume, the listener and the 3D settings stay for it.
    int Close();
    // The loopback output's mix of the next frames, interleaved stereo.
    int RenderLoopback(float* stereo, unsigned frames);
    int GetOutputRate(int* rate);
    // The `count` most recent output samples of one output channel (0 left, 1 right).
    int GetOutputWaveData(float* samples, int count, int channelOffset);
    // `count` magnitudes of the spectrum of the 2 x count most recent output
    // samples of the channel; count is a power of two from 64 to 8192.
    int GetOutputSpectrum(float* magnitudes, int count, int channelOffset, int window);

    // No mixing step runs between the two.
    void LockMixer() { m_Mutex.lock(); }
    void UnlockMixer() { m_Mutex.unlock(); }
    AudioKitMixerMutex& GetMixerMutex() { return m_Mutex; }
    // Frames mixed since Init.
    int GetDSPClock(std::uint64_t* clock);

    virtual int GetMasterChannelGroup(AudioKitChannelGroup** group);
    virtual int CreateChannelGroup(const char* name, AudioKitChannelGroup** group);
    // Takes ownership of the unit; the system frees it on Release or Close.
    int AddDSP(std::unique_ptr<AudioKitDSP> unit, AudioKitDSP** dsp);
    // A built-in unit of a kind of AudioKitEffects.h.
    int CreateDSPByType(int type, AudioKitDSP** dsp);
    // A reverb placed in the world, inactive until activated.
    int CreateReverb(AudioKitReverb3D** reverb);

    virtual int Set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale);
    int Set3DListenerAttributes(const AudioKitVector& position, const AudioKitVector& velocity,
                                const AudioKitVector& forward, const AudioKitVector& up);
    // The callback runs on the thread that moves channels or calls Update,
    // never on the mixer thread, and under the mixer lock.
    virtual int Set3DRolloffCallback(AudioKitRolloffCallback callback);
    // Refreshes the roll-off and doppler shift of every 3D channel that has
    // not been refreshed since the listener or the 3D settings last changed.
    int Update();
    // Of a caller that holds the mixer lock: a mark of the listener being at
    // the position, or one that never holds when it is elsewhere.
    AudioKitListenerMark MarkListenerAtLocked(const AudioKitVector& position) const
    {
        const AudioKitVector& at = m_ListenerPosition;
        if (at.x == position.x && at.y == position.y && at.z == position.z)
            return {this, m_3DGeneration};
        return {};
    }

    // `name` is the data for memory sounds, else the name handed to the open callback.
    virtual int CreateSound(const void* name, unsigned mode, const AudioKitSoundInfo& info,
                            AudioKitSound** sound);
    // Reuses *channel when it is an ended channel of this system, else takes a free one.
    int PlaySound(AudioKitSound* sound, bool paused, AudioKitChannel** channel);

private:
    friend class AudioKitSound;
    friend class AudioKitChannel;
    friend class AudioKitChannelGroup;
    friend class AudioKitDSP;
    friend class AudioKitReverb3D;

    void OutputLoop();
    void NoSoundLoop();
    void Mix(float* stereo, unsigned frames);
    void FoldGroup(AudioKitChannelGroup& group, unsigned frames);
    void EndChannelsOf(AudioKitSound* sound);
    void ReleaseGroup(AudioKitChannelGroup* group);
    void ReleaseDSP(AudioKitDSP* dsp);
    void AddReverbs(float* stereo, unsigned frames);
    void StopThread();
    void Next3DGeneration()
    {
        ++m_3DGeneration;
        m_Fresh3DChannels = 0;
    }

    AudioKitMixerMutex m_Mutex;
    // Channels that play a sound in 3D: without them Update has nothing to
    // refresh. Declared before the channels, which count down as they end.
    int m_Live3DChannels = 0;
    // Of them, those refreshed in the present generation; it counts only
    // those refreshed while live in 3D and may fall short, never over.
    int m_Fresh3DChannels = 0;
    std::vector<std::unique_ptr<AudioKitChannel>> m_Channels;
    std::vector<std::unique_ptr<AudioKitChannelGroup>> m_Groups;
    std::vector<std::unique_ptr<AudioKitDSP>> m_DSPs;
    std::vector<std::unique_ptr<AudioKitReverb3D>> m_Reverbs;
    std::set<AudioKitSound*> m_Sounds;
    AudioKitChannelGroup* m_Master = nullptr;
    float m_MasterVolume = 1.0f;
    void* m_Device = nullptr;
    void* m_Context = nullptr;
    std::thread m_Mixer;
    std::condition_variable_any m_Wake;
    bool m_StopMixer = false;
    bool m_Initialized = false;
    bool m_NoSound = false;
    bool m_Loopback = false;
    int m_Rate = 48000;
    int m_MaxChannels = 0;
    std::uint64_t m_Clock = 0;
    AudioKitVector m_ListenerPosition, m_ListenerVelocity, m_ListenerForward{0, 0, 1}, m_ListenerUp{0, 1, 0};
    float m_RolloffScale = 1.0f;
    float m_DopplerScale = 1.0f;
    AudioKitRolloffCallback m_Rolloff = nullptr;
    // Counts the changes of the listener and the 3D settings, and the Update
    // calls: a channel refreshed since the last of them needs no refresh in Update.
    std::uint64_t m_3DGeneration = 0;
    // Its velocity is zero: a channel at rest then keeps a doppler pitch of 1.
    bool m_ListenerAtRest = true;
    std::vector<float> m_Scratch;
    // The last kWaveDataFrames frames of the output, a ring of stereo frames.
    std::vector<float> m_WaveData;
    unsigned m_WaveDataEnd = 0;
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
};

// An effect unit on a channel group: it processes the group's interleaved
// stereo mix in place, on the mixer thread.
class AudioKitDSP
{
public:
    virtual ~AudioKitDSP() = default;
    int SetBypass(bool bypass);
    int GetBypass(bool* bypass);
    int SetParameter(int index, float value);
    int GetParameter(int index, float* value);
    // Takes the unit out of the group it is on.
    int Remove();
    int Release();

protected:
    virtual void Process(float* stereo, unsigned frames, int rate) = 0;
    // False for an index the unit does not have.
    virtual bool StoreParameter(int index, float value) = 0;
    virtual bool LoadParameter(int index, float* value) const = 0;

private:
    friend class AudioKitSystem;
    friend class AudioKitChannelGroup;
    friend class AudioKitReverb3D;
    AudioKitSystem* m_System = nullptr;
    AudioKitChannelGroup* m_Group = nullptr;
    bool m_Bypass = false;
};

// A unit that scales the signal by its parameter 0.
class AudioKitGainDSP final : public AudioKitDSP
{
public:
    explicit AudioKitGainDSP(float gain) : m_Gain(gain) {}

private:
    void Process(float* stereo, unsigned frames, int rate) override;
    bool StoreParameter(int index, float value) override;
    bool LoadParameter(int index, float* value) const override;
    float m_Gain;
};

// The properties of a 3D reverb: levels in whole millibels, times in
// seconds, references in Hz, diffusion and density in percent.
struct AudioKitReverbProperties
{
    int room = -10000;
    int roomHF = -10000;
    int roomLF = 0;
    float decayTime = 1.0f;
    float decayHFRatio = 1.0f;
    int reflections = -2602;
    float reflectionsDelay = 0.007f;
    int reverb = 200;
    float reverbDelay = 0.011f;
    float hfReference = 5000.0f;
    float lfReference = 250.0f;
    float roomRolloffFactor = 0.0f;
    float diffusion = 0.0f;
    float density = 0.0f;
};

// A reverb at a place in the world: while active it adds its room to the
// whole mix, fully while the listener is within the minimum distance and
// fading to nothing at the maximum.
class AudioKitReverb3D
{
public:
    int Set3DAttributes(const AudioKitVector& position, float minDistance, float maxDistance);
    int SetProperties(const AudioKitReverbProperties& properties);
    int SetActive(bool active);
    int Release();

private:
    friend class AudioKitSystem;
    AudioKitReverb3D(AudioKitSystem& system, std::unique_ptr<AudioKitDSP> room);
    // 1 within the minimum distance of the listener, 0 from the maximum on.
    float Weight(const AudioKitVector& listener) const;

    AudioKitSystem& m_System;
    std::unique_ptr<AudioKitDSP> m_Room;
    AudioKitVector m_Position;
    float m_MinDistance = 1.0f;
    float m_MaxDistance = 1.0f;
    bool m_Active = false;
    std::vector<float> m_Buffer;
};

class AudioKitChannelGroup
{
public:
    int SetVolume(float volume);
    int GetVolume(float* volume);
    // Moves the child out of its parent into this group.
    int AddGroup(AudioKitChannelGroup* child);
    // Units process in the order they were added.
    int AddDSP(AudioKitDSP* dsp);
    // Its channels and child groups move to the master group.
    int Release();
    const std::string& GetName() const { return m_Name; }

private:
    friend class AudioKitSystem;
    friend class AudioKitChannel;
    friend class AudioKitDSP;
    AudioKitChannelGroup(AudioKitSystem& system, const char* name) : m_System(system), m_Name(name) {}

    AudioKitSystem& m_System;
    std::string m_Name;
    float m_Volume = 1.0f;
    AudioKitChannelGroup* m_Parent = nullptr;
    std::vector<AudioKitChannelGroup*> m_Children;
    std::vector<AudioKitDSP*> m_DSPs;
    std::vector<float> m_Buffer;
};

// Aligned to a cache line, so that what a frame pass reads and writes
// takes one line, and a 3D channel's roll-off one more.
class alignas(64) AudioKitChannel
{
public:
    int Stop();
    int SetPaused(bool paused);
    int GetPaused(bool* paused);
    // What a frame pass asks of a channel it holds, under one hold of the
    // lock: lost (ended, or started by another owner since), paused or playing.
    enum class FrameState
    {
        kLost,
        kPaused,
        kPlaying,
    };
    // The caller holds the mixer lock (the frame pass), so that no channel
    // of the pass takes it again.
    FrameState GetFrameStateLocked(const void* owner) const;
    // A paused channel plays too: only an ended one does not.
    int IsPlaying(bool* playing);
    int SetMode3D(bool threeD);
    int SetLoop(bool loop);
    int SetVolume(float volume);
    int GetVolume(float* volume);
    // Source frames per second.
    int SetFrequency(float frequency);
    int GetFrequency(float* frequency);
    int SetPan(float pan);
    int GetPan(float* pan);
    int SetMute(bool mute);
    int GetMute(bool* mute);
    int SetPriority(int priority);
    int GetPriority(int* priority);
    int SetPosition(unsigned position, AudioKitTimeUnit unit);
    int GetPosition(unsigned* position, AudioKitTimeUnit unit);
    // A paused channel with a start clock starts on that output frame once unpaused.
    int SetDelay(std::uint64_t startClock);
    // Null puts the channel in the master group.
    int SetChannelGroup(AudioKitChannelGroup* group);
    // Cleared whenever the channel starts another sound, so that an owner
    // can tell its channel from one the kit handed to someone else.
    int SetUserData(void* userData);
    int GetUserData(void** userData);
    // Of a caller that holds the mixer lock, as the roll-off callback. Only
    // the calls of the channel's user set it, never the mixer thread.
    void* GetUserDataLocked() const { return m_UserData; }
    // The sound the channel plays; an ended channel answers invalid handle.
    int GetCurrentSound(AudioKitSound** sound);
    int Set3DAttributes(const AudioKitVector& position, const AudioKitVector& velocity);
    // Of a caller that holds the mixer lock, as the frame pass.
    int Set3DAttributesLocked(const AudioKitVector& position, const AudioKitVector& velocity);
    // `rolloff(callback, distance)` answers what the system's roll-off
    // callback gives this channel at the distance: a caller that knows the
    // callback may run its inline form instead of the call.
    template <class Rolloff> int Set3DFrameLocked(const AudioKitChannel3DFrame& frame, Rolloff rolloff);
    int Set3DMinMaxDistance(float minDistance, float maxDistance);
    int Get3DMinMaxDistance(float* minDistance, float* maxDistance);
    // 0 pans as a 2D channel, 1 fully by the direction to the listener.
    int Set3DPanLevel(float level);
    int Get3DPanLevel(float* level);
    // Degrees, 0..360: how far the channel spreads over the speakers.
    int Set3DSpread(float degrees);
    int Get3DSpread(float* degrees);
    int Set3DDopplerLevel(float level);
    int Get3DDopplerLevel(float* level);
    ~AudioKitChannel();

private:
    friend class AudioKitSystem;
    friend class AudioKitSound;
    friend class AudioKitChannelGroup;
    explicit AudioKitChannel(AudioKitSystem& system) : m_System(system) {}
    bool Ended() const { return m_Sound == nullptr; }
    bool IsLive3D() const { return !Ended() && m_3D; }
    // Runs the body on a live channel under the mixer lock.
    template <class Body> int Live(Body body);
    // A finite value held within 0..highest, on a live channel; NaN and
    // infinities leave the field as it is.
    int StoreWithin(float& field, float value, float highest);
    void StoreWithinLocked(float& field, float value, float highest);
    // Holds a finite value within 0..highest as std::clamp holds it; false
    // for NaN and infinities. A value in range, the common case, takes two
    // compares.
    static bool HoldWithin(float& value, float highest)
    {
        if (value >= 0.0f && value <= highest)
            return true;
        if (!std::isfinite(value))
            return false;
        value = value < 0.0f ? 0.0f : highest;
        return true;
    }
    void Start(AudioKitSound& sound, bool paused);
    void End();
    // Mixes up to `frames` frames into the stereo buffer, from `offset` on.
    void MixInto(float* stereo, unsigned offset, unsigned frames);
    void MixSample(float* stereo, unsigned offset, unsigned frames, float leftGain, float rightGain,
                   double step);
    void MixStream(float* stereo, unsigned offset, unsigned frames, float leftGain, float rightGain,
                   double step);
    // Makes stream frames up to `frame` available; false while they are not.
    bool EnsureStreamFrames(std::uint64_t frame);
    // A decoded stream frame's samples for the left and right output.
    void FrameAt(std::uint64_t frame, float& left, float& right) const;
    void Gains(float& left, float& right) const;
    // The roll-off gain and doppler pitch by the positions of channel and listener.
    void Refresh3D();
    // As Refresh3D, with the channel's distance to the listener known and the
    // roll-off callback run as Set3DFrameLocked's `rolloff`. Inline: the frame
    // pass refreshes every 3D channel it moves.
    template <class Rolloff> void Refresh3DAt(float distance, Rolloff rolloff);
    // The doppler pitch factor of a channel that or whose listener moves.
    void RefreshDoppler(float distance, float scale);
    // Either zero in each component: by the bits without the sign, fewer
    // steps than three compares.
    static bool IsZero(const AudioKitVector& v)
    {
        return ((std::bit_cast<std::uint32_t>(v.x) | std::bit_cast<std::uint32_t>(v.y) |
                 std::bit_cast<std::uint32_t>(v.z))
                << 1) == 0;
    }
    // Counts the channel in or out of the live 3D ones after a change of its sound or mode.
    void Recount3D(bool wasLive3D);

    // The first line: what a frame pass and the system's update read.
    AudioKitSystem& m_System;
    AudioKitSound* m_Sound = nullptr;
    void* m_UserData = nullptr;
    std::uint64_t m_Refreshed3DGeneration = ~std::uint64_t(0);
    bool m_Paused = false;
    bool m_3D = false;
    bool m_Loop = false;
    bool m_Mute = false;
    AudioKitVector m_Position3D, m_Velocity3D;
    float m_MinDistance = 1.0f;
    // The second line: the rest of the roll-off and doppler state.
    float m_MaxDistance = 10000.0f;
    float m_PanLevel = 1.0f;
    float m_Spread = 0.0f;
    float m_DopplerLevel = 1.0f;
    // Of the last Refresh3D: the roll-off gain within 0..1 and the doppler pitch factor.
    float m_RolloffGain = 1.0f;
    float m_DopplerPitch = 1.0f;
    AudioKitChannelGroup* m_Group = nullptr;
    float m_Volume = 1.0f;
    float m_Frequency = 0.0f;
    float m_Pan = 0.0f;
    int m_Priority = 128;
    double m_Position = 0.0;
    std::uint64_t m_StartClock = 0;
    // Decoded frames of a stream: m_StreamSamples holds frames from m_StreamFirst on.
    std::vector<std::int16_t> m_StreamSamples;
    std::uint64_t m_StreamFirst = 0;
    bool m_DecoderEnded = false;
};

// Asked of every channel in each frame pass: inline, so that a pass holding
// the mixer lock pays no call for them.
inline int AudioKitChannel::GetPaused(bool* paused)
{
    AudioKitMixerLock lock(m_System.m_Mutex);
    *paused = !Ended() && m_Paused;
    return Ended() ? kAudioKitErrInvalidHandle : kAudioKitOK;
}

inline AudioKitChannel::FrameState AudioKitChannel::GetFrameStateLocked(const void* owner) const
{
    if (Ended() || m_UserData != owner)
        return FrameState::kLost;
    return m_Paused ? FrameState::kPaused : FrameState::kPlaying;
}

inline int AudioKitChannel::IsPlaying(bool* playing)
{
    AudioKitMixerLock lock(m_System.m_Mutex);
    *playing = !Ended();
    return Ended() ? kAudioKitErrInvalidHandle : kAudioKitOK;
}

// Called for every channel in each frame pass, as the three below.
inline int AudioKitChannel::Set3DAttributes(const AudioKitVector& position, const AudioKitVector& velocity)
{
    AudioKitMixerLock lock(m_System.m_Mutex);
    return Set3DAttributesLocked(position, velocity);
}

inline int AudioKitChannel::Set3DAttributesLocked(const AudioKitVector& position,
                                                  const AudioKitVector& velocity)
{
    if (Ended())
        return kAudioKitErrInvalidHandle;
    m_Position3D = position;
    m_Velocity3D = velocity;
    // A 2D channel mixes without them.
    if (m_3D)
        Refresh3D();
    return kAudioKitOK;
}

inline void AudioKitChannel::StoreWithinLocked(float& field, float value, float highest)
{
    if (HoldWithin(value, highest))
        field = value;
}

inline int AudioKitChannel::StoreWithin(float& field, float value, float highest)
{
    AudioKitMixerLock lock(m_System.m_Mutex);
    if (Ended())
        return kAudioKitErrInvalidHandle;
    StoreWithinLocked(field, value, highest);
    return kAudioKitOK;
}

template <class Rolloff>
[[gnu::always_inline]] inline void AudioKitChannel::Refresh3DAt(float distance, Rolloff rolloff)
{
    AudioKitSystem& system = m_System;
    const bool fresh = m_Refreshed3DGeneration == system.m_3DGeneration;
    m_Refreshed3DGeneration = system.m_3DGeneration;
    m_DopplerPitch = 1.0f;
    if (!m_3D)
    {
        m_RolloffGain = 1.0f;
        return;
    }
    // Every caller refreshes a live channel.
    system.m_Fresh3DChannels += int(!fresh);
    float gain = 1.0f;
    if (system.m_Rolloff != nullptr)
        gain = rolloff(system.m_Rolloff, distance);
    else if (distance > m_MinDistance)
        gain = m_MinDistance /
               (m_MinDistance + system.m_RolloffScale * (std::min(distance, m_MaxDistance) - m_MinDistance));
    // The callback may give more than 1 near the source or less than 0 far
    // from it: a voice is never louder than its volume, nor inverted.
    m_RolloffGain = HoldWithin(gain, 1.0f) ? gain : 0.0f;
    // Without motion or doppler the shift is 1 whatever the distance. Rest,
    // the common case, is asked first.
    if ((system.m_ListenerAtRest && IsZero(m_Velocity3D)) || distance <= 1e-5f)
        return;
    const float scale = system.m_DopplerScale * m_DopplerLevel;
    if (scale == 0.0f)
        return;
    RefreshDoppler(distance, scale);
}

template <class Rolloff>
[[gnu::always_inline]] inline int AudioKitChannel::Set3DFrameLocked(const AudioKitChannel3DFrame& frame,
                                                                    Rolloff rolloff)
{
    if (Ended())
        return kAudioKitErrInvalidHandle;
    m_Position3D = frame.position;
    m_Velocity3D = frame.velocity;
    StoreWithinLocked(m_PanLevel, frame.panLevel, 1.0f);
    StoreWithinLocked(m_Spread, frame.spread, 360.0f);
    if (!m_3D)
        return kAudioKitOK;
    if (frame.listener.system == &m_System && frame.listener.generation == m_System.m_3DGeneration)
        Refresh3DAt(frame.distance, rolloff);
    else
        Refresh3D();
    return kAudioKitOK;
}

inline int AudioKitChannel::Set3DPanLevel(float level)
{
    return StoreWithin(m_PanLevel, level, 1.0f);
}

inline int AudioKitChannel::Set3DSpread(float degrees)
{
    return StoreWithin(m_Spread, degrees, 360.0f);
}

inline int AudioKitChannel::GetUserData(void** userData)
{
    AudioKitMixerLock lock(m_System.m_Mutex);
    *userData = m_UserData;
    return kAudioKitOK;
}
