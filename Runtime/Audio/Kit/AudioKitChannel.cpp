/*
 * Carries out the calls a user makes on a channel: changing and reading its state, moving it and
 * copying out what it lately played. The work on a channel's state happens under the mixer lock
 * after a check that the channel is live, mostly through RunLockedIfLive. Where a call cuts off or
 * moves what is heard, it renders the fading tail first, from the state still in place, and only
 * then changes that state. Changes that bear on 3D end by refreshing the roll-off and doppler.
 */
#include "Runtime/Audio/Kit/AudioKit.h"

#include "Runtime/Audio/Kit/AudioKitInternal.h"

#include <algorithm>
#include <cstdint>

int AudioKitChannel::Stop()
{
    Lock lock(m_System.m_Mutex);
    if (Ended())
        return kAudioKitErrInvalidHandle;
    // The tail plays from the channel's sound and place, so it must come before End.
    RenderTail();
    End();
    return kAudioKitOK;
}

// The body cannot change the answer: a value it ignores, such as a NaN volume, still gives
// kAudioKitOK.
template <class Body> int AudioKitChannel::RunLockedIfLive(Body body)
{
    Lock lock(m_System.m_Mutex);
    if (Ended())
        return kAudioKitErrInvalidHandle;
    body();
    return kAudioKitOK;
}

int AudioKitChannel::SetPaused(bool paused)
{
    return RunLockedIfLive(
        [&]
        {
            // Only the step from playing to paused fades out; pausing a channel again adds no
            // second tail.
            if (paused && !m_Paused)
                RenderTail();
            m_Paused = paused;
        });
}

int AudioKitChannel::SetMode3D(bool threeD)
{
    return RunLockedIfLive(
        [&]
        {
            // Taken before m_3D changes, since Recount3D works from the difference between old and
            // new state.
            const bool wasLive3D = IsLive3D();
            m_3D = threeD;
            Recount3D(wasLive3D);
            Refresh3D();
        });
}

void AudioKitChannel::Recount3D(bool wasLive3D)
{
    const bool live3D = IsLive3D();
    // Entering 3D adds 1 - 0 = 1, leaving adds 0 - 1 = -1, and setting the same mode again adds 0,
    // so no channel is counted twice.
    m_System.m_Live3DChannels += int(live3D) - int(wasLive3D);
    // One that leaves fresh may not have been counted: the count then falls short.
    if (wasLive3D && !live3D && m_Refreshed3DGeneration == m_System.m_3DGeneration)
        --m_System.m_Fresh3DChannels;
}

int AudioKitChannel::SetLoop(bool loop)
{
    return RunLockedIfLive([&] { m_Loop = loop; });
}

int AudioKitChannel::SetVolume(float volume)
{
    // NaN and infinities keep the present volume; std::clamp alone would let a NaN through to the
    // mixer.
    return RunLockedIfLive([&] { m_Volume = IsFinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : m_Volume; });
}

int AudioKitChannel::GetVolume(float* volume)
{
    return RunLockedIfLive([&] { *volume = m_Volume; });
}

int AudioKitChannel::SetFrequency(float frequency)
{
    return RunLockedIfLive(
        [&]
        {
            if (!IsFinite(frequency))
                return;
            const float next = std::clamp(frequency, -kMaxFrequency, kMaxFrequency);
            // A stream holds while its rate is negative: it fades out first.
            if (m_Sound->m_Stream && next < 0.0f && m_Frequency >= 0.0f)
                RenderTail();
            // Stored after the tail: a stream already at a negative rate would hold, with nothing
            // left to fade out.
            m_Frequency = next;
        });
}

int AudioKitChannel::GetFrequency(float* frequency)
{
    return RunLockedIfLive([&] { *frequency = m_Frequency; });
}

int AudioKitChannel::SetPan(float pan)
{
    return RunLockedIfLive([&] { m_Pan = IsFinite(pan) ? std::clamp(pan, -1.0f, 1.0f) : m_Pan; });
}

int AudioKitChannel::GetPan(float* pan)
{
    return RunLockedIfLive([&] { *pan = m_Pan; });
}

int AudioKitChannel::SetMute(bool mute)
{
    return RunLockedIfLive([&] { m_Mute = mute; });
}

int AudioKitChannel::GetMute(bool* mute)
{
    return RunLockedIfLive([&] { *mute = m_Mute; });
}

int AudioKitChannel::SetPriority(int priority)
{
    return RunLockedIfLive([&] { m_Priority = std::clamp(priority, 0, 255); });
}

int AudioKitChannel::GetPriority(int* priority)
{
    return RunLockedIfLive([&] { *priority = m_Priority; });
}

int AudioKitChannel::SetPosition(unsigned position, AudioKitTimeUnit unit)
{
    Lock lock(m_System.m_Mutex);
    if (Ended())
        return kAudioKitErrInvalidHandle;
    const AudioKitSound& sound = *m_Sound;
    Cursor at{std::int64_t(position), 0};
    if (unit != kAudioKitTimePCM)
    {
        // Milliseconds times frames per second gives thousandths of a frame, in 64 bits so that
        // the product cannot overflow. At 44100, 1001 ms is 44144100 thousandths: frame 44144,
        // with the remaining 100 becoming the 32-bit fraction 429496729, a tenth of a frame.
        const std::uint64_t thousandths =
            std::uint64_t(position) * std::uint64_t(std::max(sound.m_Frequency, 1));
        at = {std::int64_t(thousandths / 1000), std::uint32_t(((thousandths % 1000) << 32) / 1000)};
    }
    // A looping stream's place past its end lies within its loop; decoding
    // the passes before it would keep the mixer silent for them.
    if (sound.m_Stream && m_Loop && sound.m_Frames > 0)
        at.frame %= std::int64_t(sound.m_Frames);
    // Fades out what plays at the old place, so it comes before the cursor or the stream moves.
    RenderTail();
    // A stream restarts on a whole frame and drops the fraction; a sample keeps both.
    if (sound.m_Stream)
        RestartStream(std::uint64_t(at.frame));
    else
        m_Cursor = at;
    // Away from the start of its data it fades in.
    if (at.frame != 0 || at.fraction != 0)
        m_Entry = Entry::kFade;
    return kAudioKitOK;
}

int AudioKitChannel::GetPosition(unsigned* position, AudioKitTimeUnit unit)
{
    Lock lock(m_System.m_Mutex);
    *position = 0;
    if (Ended())
        return kAudioKitErrInvalidHandle;
    const AudioKitSound& sound = *m_Sound;
    std::uint64_t frames = std::uint64_t(std::max<std::int64_t>(m_Cursor.frame, 0));
    // A stream's cursor runs on through its passes, so the start of the present one is taken off:
    // cursor 130000 with passStart 100000 gives 30000, or 625 ms at 48000. The min keeps the
    // unsigned difference from wrapping below zero.
    if (sound.m_Stream)
        frames -= std::min(frames, m_Stream.passStart);
    // Brings a cursor past the end back within the sound; a sound with 0 frames skips this, as the
    // remainder would divide by zero.
    if (sound.m_Frames > 0)
        frames %= sound.m_Frames;
    *position = unit == kAudioKitTimePCM
                    ? ClampToUInt32(frames)
                    : ClampToUInt32(frames * 1000 / std::uint64_t(std::max(sound.m_Frequency, 1)));
    return kAudioKitOK;
}

int AudioKitChannel::SetDelay(std::uint64_t startClock)
{
    return RunLockedIfLive([&] { m_StartClock = startClock; });
}

int AudioKitChannel::SetChannelGroup(AudioKitChannelGroup* group)
{
    // A group belongs to one system, and another system's is refused; null passes, for the master
    // group.
    if (group != nullptr && &group->m_System != &m_System)
        return kAudioKitErrInvalidHandle;
    return RunLockedIfLive([&] { m_Group = group; });
}

int AudioKitChannel::SetUserData(void* userData)
{
    return RunLockedIfLive([&] { m_UserData = userData; });
}

int AudioKitChannel::GetCurrentSound(AudioKitSound** sound)
{
    *sound = nullptr;
    return RunLockedIfLive([&] { *sound = m_Sound; });
}

int AudioKitChannel::Set3DMinMaxDistance(float minDistance, float maxDistance)
{
    // NaN fails no comparison here, hence the explicit finite tests. Equal distances are accepted.
    // Bad values answer invalid param even on an ended channel, as this comes before the live
    // check.
    if (!IsFinite(minDistance) || !IsFinite(maxDistance) || minDistance < 0.0f || maxDistance < minDistance)
        return kAudioKitErrInvalidParam;
    return RunLockedIfLive(
        [&]
        {
            m_MinDistance = minDistance;
            m_MaxDistance = maxDistance;
            Refresh3D();
        });
}

int AudioKitChannel::Get3DMinMaxDistance(float* minDistance, float* maxDistance)
{
    return RunLockedIfLive(
        [&]
        {
            *minDistance = m_MinDistance;
            *maxDistance = m_MaxDistance;
        });
}

int AudioKitChannel::Get3DPanLevel(float* level)
{
    return RunLockedIfLive([&] { *level = m_PanLevel; });
}

int AudioKitChannel::Get3DSpread(float* degrees)
{
    return RunLockedIfLive([&] { *degrees = m_Spread; });
}

int AudioKitChannel::Set3DDopplerLevel(float level)
{
    return RunLockedIfLive(
        [&]
        {
            m_DopplerLevel = IsFinite(level) ? std::clamp(level, 0.0f, 5.0f) : m_DopplerLevel;
            Refresh3D();
        });
}

int AudioKitChannel::Get3DDopplerLevel(float* level)
{
    return RunLockedIfLive([&] { *level = m_DopplerLevel; });
}

int AudioKitChannel::GetWaveData(float* samples, int count, int channelOffset)
{
    Lock lock(m_System.m_Mutex);
    if (Ended())
        return kAudioKitErrInvalidHandle;
    const int sides = std::min(m_Sound->m_Channels, 2);
    // The sign is tested first, so the cast to unsigned is sound. A mono sound has one side and
    // refuses offset 1.
    if (count <= 0 || unsigned(count) > AudioKitSystem::kWaveDataFrames || channelOffset < 0 ||
        channelOffset >= sides)
        return kAudioKitErrInvalidParam;
    if (m_History[0].empty())
    {
        // Reached only with valid arguments, so a refused call starts no record. The frame count
        // is then 0, so this same call answers not ready.
        for (int side = 0; side < sides; ++side)
            m_History[side].assign(AudioKitSystem::kWaveDataFrames, 0.0f);
        m_HistoryEnd = 0;
        m_HistoryFrames = 0;
    }
    if (m_HistoryFrames < unsigned(count))
        return kAudioKitErrNotReady;
    CopyRing(m_History[channelOffset].data(), 1, 0, m_HistoryEnd, unsigned(count), samples);
    return kAudioKitOK;
}

int AudioKitChannel::GetSpectrum(float* magnitudes, int count, int channelOffset, int window)
{
    // GetWaveData takes the lock and checks the wanted samples, 2 x count, against
    // kWaveDataFrames, so a count above half of that is refused there.
    return SpectrumOf(magnitudes, count, window,
                      [&](float* samples, int wanted)
                      { return GetWaveData(samples, wanted, channelOffset); });
}
