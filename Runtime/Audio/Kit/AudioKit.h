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

#include "Runtime/Audio/Kit/AudioKitChannel.h"
#include "Runtime/Audio/Kit/AudioKitGroups.h"
#include "Runtime/Audio/Kit/AudioKitMixerLock.h"
#include "Runtime/Audio/Kit/AudioKitTypes.h"

#include <algorithm>
#include <atomic>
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

// The output's 16-bit samples of mixed ones: clipped to -1..1 and rounded.
inline void AudioKitToPCM16(const float* mixed, std::size_t samples, std::int16_t* pcm)
{
    for (std::size_t i = 0; i < samples; ++i)
        pcm[i] = std::int16_t(std::lrint(std::clamp(mixed[i], -1.0f, 1.0f) * 32767.0f));
}

class AudioKitSystem
{
public:
    // Frames the mixer mixes at a time.
    static constexpr unsigned kBlockFrames = 512;
    // What a sound stored whole may decode to; a larger one streams.
    static constexpr std::uint64_t kMostDecodedBytes = std::uint64_t(128) << 20;
    // Output frames kept for the wave-data query.
    static constexpr unsigned kWaveDataFrames = 16384;

    AudioKitSystem();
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
    // How far each stream decodes ahead, in bytes of its samples (at least
    // what one mix block needs); a PCM reader's stream, its decode buffer.
    virtual int SetStreamBufferSize(unsigned size, AudioKitTimeUnit unit);
    virtual int SetCallback(AudioKitSystemCallback callback);
    // Opens the output on another device; 0 is the default one. Without
    // one the mixer goes on at the device's pace, dropping what it mixes.
    virtual int SetDriver(int driver);
    // The device went away: Update asks the callback, at most once a second.
    bool IsOutputLost() const { return m_OutputLost.load(); }
    // Bytes the kit holds for samples, streams and mixing.
    int GetMemoryUsed(std::size_t* bytes);
    // The time the mixer took for the last tenth of a second of output, as a
    // percentage of that time.
    int GetCPUUsage(float* total);
    // The clock of the CPU figure and of the device retries; a steady clock
    // unless a test sets its own.
    void SetClock(AudioKitClock clock) { m_ClockSource = clock; }
    // Calls into decoders made while the calling thread held the mixer lock:
    // a decoder must never keep the mixer waiting.
    std::uint64_t GetDecoderCallsUnderLock() const { return m_DecoderCallsUnderLock.load(); }
    // Frames the decoders have given: what playing and seeking cost.
    std::uint64_t GetDecodedFrames() const { return m_DecodedFrames.load(); }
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
    // Mixes at the pace of the output rate and drops the mix, while there is
    // no device or until the lost one is open again.
    void NoSoundLoop();
    // `missing` tells a device that is not there from one that failed.
    int OpenDevice(const char* name, bool* missing);
    void CloseDevice();
    static std::vector<std::string> ListDevices();
    // With the mixer thread, the streaming thread that decodes for it.
    void StartMixerThread();
    // Mixes one block of at most kBlockFrames of what the streams hold, and
    // wakes the streaming thread; the caller does not hold the mixer lock.
    void MixBlock(float* stereo, unsigned frames);
    void Mix(float* stereo, unsigned frames);
    // Pumps the streams whenever the mixer has mixed a block, so that no
    // decoding keeps the mixer thread from its next one.
    void StreamLoop();
    // Decodes, outside the mixer lock, what every stream needs for the next
    // block and then its read-ahead; each stream's frames join it as soon as
    // they are decoded.
    void PumpStreams();
    // Every call into a decoder goes through these two, which count the
    // calls made under the mixer lock.
    long Decode(AudioDecoder& decoder, std::int16_t* out, long frames);
    bool Seek(AudioDecoder& decoder, std::uint64_t frame);
    // A sound stored whole: its samples, or a stream above the bound.
    int DecodeWhole(AudioKitSound& sound);
    // What the pump decodes for one stream outside the lock.
    struct StreamJob
    {
        AudioKitChannel* channel = nullptr;
        AudioKitSound* sound = nullptr;
        std::uint32_t generation = 0;
        // The sound's frame to go to first, and the frames to drop after it.
        std::uint64_t seek = 0;
        bool seeks = false;
        std::uint64_t skip = 0;
        // Its data had ended; it loops now.
        bool resumes = false;
        bool loops = false;
        std::uint64_t wanted = 0;
        std::vector<std::int16_t> samples;
        // Frames into the samples at which the sound starts again.
        std::vector<std::uint64_t> wraps;
        bool ended = false;
        bool failed = false;
        // A pass from the sound's start gave no frames: it holds none.
        bool empty = false;
    };
    // Under the lock: what a stream's channel needs for the next block, or
    // also its read-ahead; false for nothing.
    bool PlanStreamJob(AudioKitChannel& channel, bool readAhead, StreamJob& job) const;
    // Outside the lock: the decoder to the job's first frame, then blocks of
    // its frames until it has what it wants or a pump's share.
    void DecodeStreamJob(StreamJob& job);
    void PositionStreamJob(StreamJob& job);
    // False when the job has all it gets this pump.
    bool DecodeStreamBlock(StreamJob& job, std::uint64_t& decoded);
    // At the end of the data: a looping job starts the sound over, any other
    // ends; false when it ended.
    bool WrapStreamJob(StreamJob& job);
    // The decoder back to the sound's start, a new pass; false when it could not.
    bool RestartDecoder(AudioKitSound& sound);
    // Under the lock; true when the stream could not decode on.
    bool ApplyStreamJob(StreamJob& job);
    std::uint64_t Now() const { return m_ClockSource(); }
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

    // What the kit's own threads touch. The mixer thread (OutputLoop or
    // NoSoundLoop, then MixBlock) holds m_Mutex for each block, in which it
    // reads m_Initialized, m_Rate, the listener, the groups, units and
    // reverbs, advances every playing channel, and writes the groups' and
    // reverbs' buffers, m_Window, m_Resampled, m_Clock, the wave-data ring,
    // the CPU figures and m_StreamsDue. Outside the lock it reads only
    // m_Device and m_Rate, which change only while it is stopped, and writes
    // m_OutputLost. The streaming thread (StreamLoop, then PumpStreams) waits
    // on m_StreamsDue and m_StopMixer under m_Mutex, holds m_PumpMutex for a
    // whole pump, plans and applies each stream's frames in its channel's
    // stream record and its sound under m_Mutex, and calls a sound's decoder
    // outside it only while that sound is marked pumping, which its Release waits
    // out; Close stops both threads and then takes m_PumpMutex. Both start in
    // StartMixerThread and stop in StopThread; a loopback output has neither,
    // and RenderLoopback pumps and mixes on its caller's thread. Every other
    // member belongs to the callers, under m_Mutex.
    AudioKitMixerMutex m_Mutex;
    // Signalled when a pump lets go of its sounds.
    std::condition_variable_any m_PumpDone;
    // One pump at a time.
    std::mutex m_PumpMutex;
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
    std::thread m_Streamer;
    std::condition_variable_any m_StreamWake;
    // A block was mixed since the streaming thread last pumped.
    bool m_StreamsDue = false;
    // Stops the mixer and the streaming thread.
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
    // The voices' source windows and resampled blocks, one of each per side.
    std::vector<float> m_Window[2];
    std::vector<float> m_Resampled[2];
    unsigned m_StreamBufferBytes = 16384;
    AudioKitSystemCallback m_Callback = nullptr;
    std::atomic<bool> m_OutputLost{false};
    std::uint64_t m_LastDeviceRetry = 0;
    AudioKitClock m_ClockSource;
    std::uint64_t m_MixNanoseconds = 0;
    unsigned m_MeasuredFrames = 0;
    float m_CPUUsage = 0.0f;
    std::atomic<std::uint64_t> m_DecoderCallsUnderLock{0};
    std::atomic<std::uint64_t> m_DecodedFrames{0};
    // The pump's, under m_PumpMutex.
    std::vector<StreamJob> m_StreamJobs;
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
    // Streamed while it plays: asked for, or too long to be stored whole.
    bool IsStream() const { return m_Stream; }
    // Ends the channels that play it, once no stream decodes it.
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
    // A stream's decoder belongs to the pump while this is set.
    bool m_Pumping = false;
    // It could not decode on, or holds nothing: every play of it ends where the data did.
    bool m_DecoderFailed = false;
    // The pump's: frames decoded since the decoder last started from a frame.
    std::uint64_t m_PassFrames = 0;
    std::uint64_t m_PassStart = 0;
    std::uint64_t m_ReadAheadFrames = 0;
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
