/*
 * Mixes one block at a time into interleaved stereo, and answers questions about what was last
 * heard. Channels add themselves to their group's buffer, child groups fold into their parents,
 * the groups without a parent are summed, and the reverbs come last. The finished block also goes
 * into a ring, from which the wave data and the spectrum are read. MixBlock holds the mixer lock
 * for the whole block, so the readers, which take it too, see whole blocks only.
 */
#include "Runtime/Audio/Kit/AudioKit.h"

#include "Runtime/Audio/Kit/AudioKitInternal.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

int AudioKitSystem::GetOutputWaveData(float* samples, int count, int channelOffset)
{
    Lock lock(m_Mutex);
    if (!m_Initialized)
        return kAudioKitErrUninitialized;
    if (count <= 0 || unsigned(count) > kWaveDataFrames || channelOffset < 0 || channelOffset > 1)
        return kAudioKitErrInvalidParam;
    // The ring holds left and right by turns, hence the stride of 2. m_WaveDataEnd is the next
    // frame to be written, so the copy ends with the newest one.
    CopyRing(m_WaveData.data(), 2, std::size_t(channelOffset), m_WaveDataEnd, unsigned(count), samples);
    return kAudioKitOK;
}

int AudioKitSystem::GetOutputSpectrum(float* magnitudes, int count, int channelOffset, int window)
{
    // The transform needs twice as many samples as it gives values: a count of 512 reads 1024
    // frames, and a count whose double exceeds the ring fails in GetOutputWaveData. The lock is
    // held for that copy alone, not for the transform.
    return SpectrumOf(magnitudes, count, window,
                      [&](float* samples, int wanted)
                      { return GetOutputWaveData(samples, wanted, channelOffset); });
}

void AudioKitSystem::MixBlock(float* stereo, unsigned frames)
{
    // Taken before the lock, so that time spent waiting for it counts as well.
    const std::uint64_t started = Now();
    Lock lock(m_Mutex);
    if (!m_Initialized)
    {
        std::fill(stereo, stereo + std::size_t(frames) * 2, 0.0f);
        return;
    }
    Mix(stereo, frames);
    // Set under the lock before the wake, so that a thread testing it under the lock cannot miss
    // it.
    m_StreamsDue = true;
    m_StreamWake.notify_one();
    // The share of the output's time the mixer takes, over a tenth of a second.
    m_MixNanoseconds += Now() - started;
    m_MeasuredFrames += frames;
    if (m_MeasuredFrames >= unsigned(m_Rate / 10))
    {
        // In percent: 5,000,000 ns spent on 4800 frames at 48 kHz, which last 100,000,000 ns, give
        // 5.
        m_CPUUsage = float(double(m_MixNanoseconds) * m_Rate / (double(m_MeasuredFrames) * 1e7));
        m_MixNanoseconds = 0;
        m_MeasuredFrames = 0;
    }
}

void AudioKitSystem::Mix(float* stereo, unsigned frames)
{
    const std::size_t samples = std::size_t(frames) * 2;
    for (const std::unique_ptr<AudioKitChannelGroup>& group : m_Groups)
    {
        std::vector<float>& buffer = group->m_Buffer;
        buffer.assign(samples, 0.0f);
        // The tails of channels that stopped since the last mix.
        std::vector<float>& pending = group->m_Pending;
        // A tail may outlast the block: what fits is added now, and the rest moves to the front
        // for the next mix.
        const std::size_t tail = std::min(pending.size(), samples);
        for (std::size_t i = 0; i < tail; ++i)
            buffer[i] += pending[i];
        pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(tail));
    }
    for (const std::unique_ptr<AudioKitChannel>& channel : m_Channels)
    {
        if (channel->Ended() || channel->m_Paused)
            continue;
        const std::uint64_t start = channel->m_StartClock;
        if (start >= m_Clock + frames)
            continue;
        // With the clock at 10000, a start at 10100 leaves the first 100 frames untouched. A start
        // already past begins at 0.
        const unsigned offset = start > m_Clock ? unsigned(start - m_Clock) : 0;
        AudioKitChannelGroup& group = channel->m_Group != nullptr ? *channel->m_Group : *m_Master;
        channel->MixInto(group.m_Buffer.data(), offset, frames);
    }
    std::fill(stereo, stereo + samples, 0.0f);
    for (const std::unique_ptr<AudioKitChannelGroup>& group : m_Groups)
    {
        // Children are folded from within their parent; folding them here too would apply their
        // effects and volume twice.
        if (group->m_Parent != nullptr)
            continue;
        FoldGroup(*group, frames);
        for (std::size_t i = 0; i < samples; ++i)
            stereo[i] += group->m_Buffer[i];
    }
    AddReverbs(stereo, frames);
    for (unsigned i = 0; i < frames; ++i)
    {
        m_WaveData[std::size_t(m_WaveDataEnd) * 2] = stereo[std::size_t(i) * 2];
        m_WaveData[std::size_t(m_WaveDataEnd) * 2 + 1] = stereo[std::size_t(i) * 2 + 1];
        m_WaveDataEnd = (m_WaveDataEnd + 1) % kWaveDataFrames;
    }
    // Moves on only after the channels have placed their starts against the block's first frame.
    m_Clock += frames;
}

// Works depth first: a child's effects and volume are finished before its buffer is added, so the
// parent's effects and volume act on the sum. The effects come before the volume and hear the
// group at its full level.
void AudioKitSystem::FoldGroup(AudioKitChannelGroup& group, unsigned frames)
{
    std::vector<float>& buffer = group.m_Buffer;
    for (AudioKitChannelGroup* child : group.m_Children)
    {
        FoldGroup(*child, frames);
        for (std::size_t i = 0; i < buffer.size(); ++i)
            buffer[i] += child->m_Buffer[i];
    }
    for (AudioKitDSP* dsp : group.m_DSPs)
    {
        if (!dsp->m_Bypass)
            dsp->Process(buffer.data(), frames, m_Rate);
    }
    // A change of volume ramps over the block.
    const float from = group.m_AppliedVolume;
    // From 1.0 to 0.5 over 4 frames the step is -0.125 and the gains are 0.875, 0.75, 0.625 and
    // 0.5: the last frame lands on the new volume, where the next block begins.
    const float step = (group.m_Volume - from) / float(frames);
    for (unsigned i = 0; i < frames; ++i)
    {
        const float gain = from + float(i + 1) * step;
        buffer[std::size_t(i) * 2] *= gain;
        buffer[std::size_t(i) * 2 + 1] *= gain;
    }
    group.m_AppliedVolume = group.m_Volume;
}

int AudioKitSystem::GetDSPClock(std::uint64_t* clock)
{
    Lock lock(m_Mutex);
    *clock = m_Clock;
    return m_Initialized ? kAudioKitOK : kAudioKitErrUninitialized;
}

void AudioKitSystem::AddReverbs(float* stereo, unsigned frames)
{
    const std::size_t samples = std::size_t(frames) * 2;
    for (const std::unique_ptr<AudioKitReverb3D>& reverb : m_Reverbs)
    {
        if (!reverb->m_Active)
            continue;
        // The room runs even out of reach, so that its tail stays whole.
        reverb->m_Buffer.assign(stereo, stereo + samples);
        // Each room is fed the mix as it stands, with the share of the reverbs before it, so their
        // order matters.
        reverb->m_Room->Process(reverb->m_Buffer.data(), frames, m_Rate);
        const float weight = reverb->Weight(m_ListenerPosition);
        for (std::size_t i = 0; i < samples; ++i)
            stereo[i] += weight * reverb->m_Buffer[i];
    }
}
