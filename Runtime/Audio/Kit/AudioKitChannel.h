#pragma once
// A channel: one sound playing, its 3D state and its voice in the mixer.
// The calls a frame pass makes for every channel are inline, in AudioKit.h,
// which they need whole.

#include "Runtime/Audio/Kit/AudioKitTypes.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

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
    // The `count` most recent samples of one of its sound's first two
    // channels as the channel played them, volume and roll-off applied,
    // before the pan. The first ask starts the record: it answers not ready
    // until the record holds `count` samples.
    int GetWaveData(float* samples, int count, int channelOffset);
    // As the system's spectrum, of that record; it needs 2 x count samples.
    int GetSpectrum(float* magnitudes, int count, int channelOffset, int window);
    ~AudioKitChannel();

private:
    friend class AudioKitSystem;
    friend class AudioKitSound;
    friend class AudioKitChannelGroup;
    explicit AudioKitChannel(AudioKitSystem& system) : m_System(system) {}
    bool Ended() const { return m_Sound == nullptr; }
    bool IsLive3D() const { return !Ended() && m_3D; }
    // Runs the body under the mixer lock on a live channel; an ended one
    // answers an invalid handle.
    template <class Body> int RunLockedIfLive(Body body);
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
    // A position in source frames: a whole frame and a 32-bit fraction.
    struct Cursor
    {
        std::int64_t frame = 0;
        std::uint32_t fraction = 0;
    };
    // The gains the last mixed frame had, those they ramp to and the frames
    // the ramp still takes.
    struct Ramp
    {
        float left = 0.0f, right = 0.0f;
        float targetLeft = 0.0f, targetRight = 0.0f;
        unsigned frames = 0;
    };
    // What a block of a voice plays: frames, from where and how fast.
    struct Plan
    {
        unsigned frames = 0;
        // In the direction of play: a sample played backwards counts from its end.
        Cursor from;
        std::uint64_t step = 0;
        bool backwards = false;
    };
    // The position seen from the other end of a sound of `frames` frames.
    static Cursor Mirrored(Cursor at, std::uint64_t frames);

    void Start(AudioKitSound& sound, bool paused);
    void End();
    // Mixes up to `frames` frames into the stereo buffer, from `offset` on.
    void MixInto(float* stereo, unsigned offset, unsigned frames);
    // Fades what the channel plays out over a few milliseconds into its
    // group's next output, as it stops, pauses or moves.
    void RenderTail();
    // Starts a ramp toward the gains when they changed, or the entry's fade.
    void Aim(Ramp& ramp);
    Plan PlanBlock(unsigned frames) const;
    // It played to its end; a looping sample never does.
    bool Finished() const;
    // The play-through frame at which a stream's play ends, if known.
    std::uint64_t StreamLimit() const;
    // Mixes the planned frames with the ramp into the stereo buffer; records
    // them when `record` is set.
    void Render(const Plan& plan, Ramp& ramp, float* stereo, bool record);
    // The source frames from `first` on of one side of the sound, in the
    // direction of play, into the system's window.
    void Gather(const Plan& plan, int side, std::int64_t first, unsigned length);
    // Adds what the sides played to the record, when one was asked for.
    void Record(const float* const* sides, int count, unsigned frames);
    void Advance(const Plan& plan);
    // Source frames per output frame, 32.32, and the direction.
    std::uint64_t Step(bool& backwards) const;
    // Drops the stream frames the voice has played and no tap reaches.
    void DropPlayedStreamFrames();
    // A stream starts over from a frame of its sound, the pump to seek there.
    void RestartStream(std::uint64_t frame);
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
    // For a stream, on its play-through count: frames since it started or
    // moved, its passes counted one after another.
    Cursor m_Cursor;
    std::uint64_t m_StartClock = 0;
    Ramp m_Ramp;
    // How the next ramp begins: a start, a resume or a move fades in from
    // silence; anything else ramps from the gains last mixed.
    enum class Entry : std::uint8_t
    {
        kRamp,
        kFade,
    };
    Entry m_Entry = Entry::kFade;
    // What a stream's voice plays from, which the pump plans by and fills.
    struct StreamState
    {
        static constexpr std::uint64_t kNoEnd = ~std::uint64_t(0);
        static constexpr std::uint64_t kNoSeek = ~std::uint64_t(0);
        // Decoded frames, from the play-through frame `first` on.
        std::vector<std::int16_t> samples;
        std::uint64_t first = 0;
        // Play-through frames at which the sound starts again, and where the
        // present pass started.
        std::vector<std::uint64_t> wraps;
        std::uint64_t passStart = 0;
        // Where its data ends, when known.
        std::uint64_t end = kNoEnd;
        // The sound's frame the pump is to seek to, and the frames it still
        // drops after a decoder that could not seek started over.
        std::uint64_t seek = kNoSeek;
        std::uint64_t skip = 0;
        // Counts the starts and moves, so that a pump's frames for the stream
        // as it was are dropped.
        std::uint32_t generation = 0;
    };
    StreamState m_Stream;
    // The record of what it played, per side, a ring of kWaveDataFrames;
    // empty until asked for.
    std::vector<float> m_History[2];
    unsigned m_HistoryEnd = 0;
    unsigned m_HistoryFrames = 0;
};
