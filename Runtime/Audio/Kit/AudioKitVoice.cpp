/*
 * Plays one sound on one channel and mixes it into stereo blocks. For each block MixInto plans how
 * many frames can play, aims the gain ramp, renders through the resampler and moves the cursor on,
 * ending the channel once its sound is over. Positions are a whole frame and a 32-bit fraction,
 * and backward play is mirrored so that the rendering code only ever runs forwards. Rendering goes
 * through the system's shared window and resample buffers, so two channels must not render at
 * once.
 */
#include "Runtime/Audio/Kit/AudioKit.h"

#include "Runtime/Audio/Kit/AudioKitInternal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

// End clears the sound's pointer back to this channel, which would otherwise dangle.
AudioKitChannel::~AudioKitChannel()
{
    End();
}

void AudioKitChannel::Refresh3D()
{
    Refresh3DAt(Length(Difference(m_Position3D, m_System.m_ListenerPosition)),
                [this](AudioKitRolloffCallback callback, float distance)
                { return callback(this, distance); });
}

// The pitch is (c + listener) / (c + source), with speeds positive along the line from listener to
// source. A source coming closer at half the speed of sound gives 1 / 0.5 = 2, an octave up; a
// listener closing in at that speed gives 1.5. The distance must be that of the present positions.
void AudioKitChannel::RefreshDoppler(float distance, float scale)
{
    const AudioKitSystem& system = m_System;
    // Velocities along the line from the listener to the channel, kept
    // below the speed of sound so that the shift stays finite.
    const AudioKitVector toSource = Difference(m_Position3D, system.m_ListenerPosition);
    // With both speeds held within 0.9 c the pitch stays between 0.1 / 1.9 and 1.9 / 0.1, about
    // 0.05 to 19.
    const float limit = 0.9f * kSpeedOfSound;
    const float listener =
        std::clamp(scale * Dot(system.m_ListenerVelocity, toSource) / distance, -limit, limit);
    const float source = std::clamp(scale * Dot(m_Velocity3D, toSource) / distance, -limit, limit);
    const float pitch = (kSpeedOfSound + listener) / (kSpeedOfSound + source);
    // A distance of 0 gives 0 / 0, a NaN that passes through the clamps and ends here as no shift.
    m_DopplerPitch = IsFinite(pitch) ? pitch : 1.0f;
}

void AudioKitChannel::Gains(float& left, float& right) const
{
    float gain = m_Mute ? 0.0f : m_Volume;
    float pan = m_Pan;
    const AudioKitSystem& system = m_System;
    if (m_3D)
    {
        gain *= m_RolloffGain;
        const AudioKitVector toSource = Difference(m_Position3D, system.m_ListenerPosition);
        const float distance = Length(toSource);
        // The listener's right in this left-handed space is up x forward.
        const AudioKitVector rightAxis = Cross(system.m_ListenerUp, system.m_ListenerForward);
        const float rightLength = Length(rightAxis);
        // The cosine of the angle to the listener's right: 1 for a source straight to the right, 0
        // ahead or behind, -1 to the left. A source on top of the listener, or up and forward
        // vectors in line, has no direction and would divide by about zero.
        const float direction = distance > 1e-5f && rightLength > 1e-5f
                                    ? Dot(toSource, rightAxis) / (distance * rightLength)
                                    : 0.0f;
        // A full spread plays the channel from every side: no direction.
        const float spread = 1.0f - std::clamp(m_Spread, 0.0f, 360.0f) / 360.0f;
        // The pan level blends the set pan with the direction. A pan of 0.5, a level of 0.25 and a
        // source to the right without spread give 0.5 * 0.75 + 1 * 0.25 = 0.625.
        pan = pan * (1.0f - m_PanLevel) + direction * spread * m_PanLevel;
    }
    pan = std::clamp(pan, -1.0f, 1.0f);
    // Pan only lowers the far side: 0.25 gives 0.75 left and 1 right, and the centre leaves both
    // at full gain.
    left = gain * (pan > 0.0f ? 1.0f - pan : 1.0f);
    right = gain * (pan < 0.0f ? 1.0f + pan : 1.0f);
}

// Puts every setting back to its default, so nothing of the channel's last play carries over;
// callers apply their own settings afterwards.
void AudioKitChannel::Start(AudioKitSound& sound, bool paused)
{
    // A stream plays on one channel: a second play takes it over.
    if (sound.m_Stream && sound.m_StreamChannel != nullptr)
    {
        sound.m_StreamChannel->RenderTail();
        sound.m_StreamChannel->End();
    }
    // Taken before m_Sound and m_3D change, as Recount3D needs the old state to keep the system's
    // count of live 3D channels right.
    const bool wasLive3D = IsLive3D();
    m_Sound = &sound;
    m_Group = nullptr;
    m_UserData = nullptr;
    m_Paused = paused;
    m_3D = sound.m_3D;
    Recount3D(wasLive3D);
    m_Loop = false;
    m_Mute = false;
    m_Volume = 1.0f;
    m_Frequency = float(sound.m_Frequency);
    m_Pan = 0.0f;
    m_Priority = 128;
    m_Cursor = {};
    m_StartClock = 0;
    m_Ramp = {};
    m_Entry = Entry::kFade;
    m_Position3D = {};
    m_Velocity3D = {};
    m_MinDistance = 1.0f;
    m_MaxDistance = 10000.0f;
    m_PanLevel = 1.0f;
    m_Spread = 0.0f;
    m_DopplerLevel = 1.0f;
    m_RolloffGain = 1.0f;
    m_DopplerPitch = 1.0f;
    if (!sound.m_Stream)
        return;
    RestartStream(0);
    // A decoder that never played stands at its start.
    if (!sound.m_StreamUsed)
        m_Stream.seek = StreamState::kNoSeek;
    // Set only after the test above, which would otherwise drop the seek a used decoder needs to
    // get back to its start.
    sound.m_StreamUsed = true;
    sound.m_StreamChannel = this;
}

// Safe to repeat: a channel without a sound returns at once. A tail must be rendered before this
// call, since rendering needs m_Sound.
void AudioKitChannel::End()
{
    if (m_Sound == nullptr)
        return;
    if (m_Sound->m_StreamChannel == this)
        m_Sound->m_StreamChannel = nullptr;
    const bool wasLive3D = IsLive3D();
    m_Sound = nullptr;
    Recount3D(wasLive3D);
    m_Stream.samples = {};
    m_Stream.wraps = {};
    // A pump's frames for the play that ended are dropped.
    ++m_Stream.generation;
    // An empty history also turns recording off, as Record tests for it.
    m_History[0] = {};
    m_History[1] = {};
}

// Empties the buffer and puts its origin and the cursor at the frame, leaving a seek request for
// the decoding side. After a decoder failure the end is that same frame, so Finished is true at
// once.
void AudioKitChannel::RestartStream(std::uint64_t frame)
{
    m_Stream.samples.clear();
    m_Stream.wraps.clear();
    m_Stream.first = frame;
    m_Stream.passStart = 0;
    m_Cursor = {std::int64_t(frame), 0};
    // A decoder that failed is not asked again.
    m_Stream.end = m_Sound->m_DecoderFailed ? frame : StreamState::kNoEnd;
    m_Stream.seek = frame;
    m_Stream.skip = 0;
    // Frames being decoded for the old position carry the old number and can be told from the new
    // ones.
    ++m_Stream.generation;
}

// Turns a position p into frames - 1 - p, and is its own inverse. With 10 frames, 2 becomes 7, and
// 2.5 becomes 6.5: frame 7 steps down to 6 and the fraction is taken from one.
AudioKitChannel::Cursor AudioKitChannel::Mirrored(Cursor at, std::uint64_t frames)
{
    at.frame = std::int64_t(frames) - 1 - at.frame;
    if (at.fraction != 0)
    {
        --at.frame;
        at.fraction = std::uint32_t(AudioKitResampler::kOne - at.fraction);
    }
    return at;
}

// Source frames per output frame, in fixed point with 32 fraction bits: a 24000 Hz sound on a
// 48000 Hz output steps by 0.5, or 2^31. The sign is handed back apart from the size.
std::uint64_t AudioKitChannel::Step(bool& backwards) const
{
    const double speed = double(m_Frequency) * (m_3D ? m_DopplerPitch : 1.0f) / double(m_System.m_Rate);
    backwards = speed < 0.0;
    return std::uint64_t(std::min(std::abs(speed), double(kMostStep)) * double(AudioKitResampler::kOne));
}

std::uint64_t AudioKitChannel::StreamLimit() const
{
    // A looping stream goes on while its decoder does.
    if (m_Loop && !m_Sound->m_DecoderFailed)
        return StreamState::kNoEnd;
    // Frames decoded past the end of the present pass are not played once it stops looping.
    if (!m_Stream.wraps.empty())
        return std::min(m_Stream.end, m_Stream.wraps.front());
    // With no wrap buffered, only the decoder's end counts. With one at frame 1000, a loop
    // switched off at frame 900 still plays up to 1000.
    return m_Stream.end;
}

bool AudioKitChannel::Finished() const
{
    const AudioKitSound& sound = *m_Sound;
    if (sound.m_Stream)
        return m_Cursor.frame >= 0 && std::uint64_t(m_Cursor.frame) >= StreamLimit();
    if (m_Loop)
        return false;
    // Backwards, the end is the sound's start: in 10 frames a cursor at -1 mirrors to 10 and is
    // finished, while one at 0 mirrors to 9 and still has a frame to play.
    bool backwards = false;
    Step(backwards);
    const Cursor at = backwards ? Mirrored(m_Cursor, sound.m_Frames) : m_Cursor;
    return at.frame >= std::int64_t(sound.m_Frames);
}

// Decides without changing the channel, so RenderTail can plan a tail as well. The plan may cover
// fewer frames than asked for.
AudioKitChannel::Plan AudioKitChannel::PlanBlock(unsigned frames) const
{
    const AudioKitSound& sound = *m_Sound;
    Plan plan;
    plan.step = Step(plan.backwards);
    plan.from = m_Cursor;
    if (!sound.m_Stream)
    {
        if (plan.backwards)
            plan.from = Mirrored(m_Cursor, sound.m_Frames);
        // Without a loop, only output frames that start before the end count: from frame 95 of 100
        // at a step of 2, the positions 95, 97 and 99 give 3 frames.
        plan.frames = m_Loop ? frames
                             : FramesBefore(plan.from.frame, plan.from.fraction, std::int64_t(sound.m_Frames),
                                            plan.step, frames);
        return plan;
    }
    // A stream decodes forwards only: it holds, silent, while its rate is negative.
    if (plan.backwards)
        return plan;
    const std::uint64_t limit = StreamLimit();
    // One past the last buffered frame, counted like the cursor from the stream's numbering rather
    // than from the buffer. If 1000 frames have arrived and the taps reach 8 ahead, play stops
    // short of position 992.
    const std::uint64_t available = m_Stream.first + m_Stream.samples.size() / std::size_t(sound.m_Channels);
    plan.frames = FramesBefore(plan.from.frame, plan.from.fraction,
                               std::int64_t(std::min<std::uint64_t>(limit, INT64_MAX)), plan.step, frames);
    // Data still to come: the taps stay within what has arrived, and the
    // rest of the block waits for it in silence.
    if (available < limit)
        plan.frames = std::min(
            plan.frames, FramesBefore(plan.from.frame, plan.from.fraction,
                                      std::int64_t(available) - AudioKitResampler::ReachOf(plan.step).after,
                                      plan.step, frames));
    return plan;
}

// Sets where the gains are heading; Render moves them. An unchanged target leaves a running ramp
// alone.
void AudioKitChannel::Aim(Ramp& ramp)
{
    float left = 0.0f;
    float right = 0.0f;
    Gains(left, right);
    // The fade applies to one Aim only, and later gain changes use kRampFrames. If no frames play
    // yet, the ramp keeps its full length until some do.
    const Entry entry = std::exchange(m_Entry, Entry::kRamp);
    if (entry == Entry::kRamp && left == ramp.targetLeft && right == ramp.targetRight)
        return;
    ramp.targetLeft = left;
    ramp.targetRight = right;
    ramp.frames = entry == Entry::kFade ? kFadeFrames : kRampFrames;
}

void AudioKitChannel::Gather(const Plan& plan, int side, std::int64_t first, unsigned length)
{
    const AudioKitSound& sound = *m_Sound;
    const std::size_t channels = std::size_t(sound.m_Channels);
    const std::size_t offset = std::size_t(std::min(side, sound.m_Channels - 1));
    float* window = m_System.m_Window[side].data();
    if (sound.m_Stream)
    {
        // Stream positions keep counting through loop ends, so the buffer's first frame is
        // subtracted and no looping is asked for: the repeated passes already lie one after
        // another in the buffer.
        const auto begin = std::int64_t(m_Stream.first);
        GatherSide(m_Stream.samples.data(), offset, channels,
                   std::int64_t(m_Stream.samples.size() / channels), first - begin, length, false, false,
                   window);
        return;
    }
    GatherSide(sound.m_Samples.data(), offset, channels, std::int64_t(sound.m_Frames), first, length,
               plan.backwards, m_Loop, window);
}

// A plan must not exceed kBlockFrames, the size of the resample buffers. The ramp is a parameter
// so that a tail can fade out on its own ramp.
void AudioKitChannel::Render(const Plan& plan, Ramp& ramp, float* stereo, bool record)
{
    // Also guards the frames - 1 below, which would wrap around at 0.
    if (plan.frames == 0)
        return;
    using namespace AudioKitResampler;
    AudioKitSystem& system = m_System;
    const int sides = std::min(m_Sound->m_Channels, 2);
    // Whole source frames from the first output frame to the last: a fraction of 0.5 and 4 frames
    // at a step of 1.5 give 0.5 + 4.5 = 5. The window adds the last frame itself and the taps on
    // both sides.
    const std::uint64_t span =
        (std::uint64_t(plan.from.fraction) + std::uint64_t(plan.frames - 1) * plan.step) >> 32;
    const Reach reach = ReachOf(plan.step);
    const std::int64_t first = plan.from.frame - reach.before;
    // At the output's rate on a whole frame the samples pass as they are.
    const bool direct = plan.step == kOne && plan.from.fraction == 0;
    const float* in[2] = {};
    for (int side = 0; side < sides; ++side)
    {
        Gather(plan, side, first, unsigned(span) + unsigned(reach.before + 1 + reach.after));
        const float* window = system.m_Window[side].data();
        if (direct)
        {
            in[side] = window + reach.before;
            continue;
        }
        float* resampled = system.m_Resampled[side].data();
        Resample(window, plan.from.fraction, plan.step, resampled, plan.frames);
        in[side] = resampled;
    }
    // Runs at most twice: once for what is left of the ramp, then at steady gains. With 64 ramp
    // frames left in a block of 256, it mixes 64 and then 192.
    for (unsigned done = 0; done < plan.frames;)
    {
        const unsigned left = plan.frames - done;
        const unsigned count = ramp.frames > 0 ? std::min(ramp.frames, left) : left;
        const float leftStep = ramp.frames > 0 ? (ramp.targetLeft - ramp.left) / float(ramp.frames) : 0.0f;
        const float rightStep = ramp.frames > 0 ? (ramp.targetRight - ramp.right) / float(ramp.frames) : 0.0f;
        float* out = stereo + std::size_t(done) * 2;
        if (sides == 1)
            MixMono(out, in[0] + done, count, ramp.left, leftStep, ramp.right, rightStep);
        else
            MixStereo(out, in[0] + done, in[1] + done, count, ramp.left, leftStep, ramp.right, rightStep);
        if (ramp.frames > 0)
        {
            ramp.frames -= count;
            // The last step lands on the target itself, not on a rounded sum. RenderTail relies on
            // this, as it takes gains of exactly 0 for silence.
            ramp.left = ramp.frames == 0 ? ramp.targetLeft : ramp.left + float(count) * leftStep;
            ramp.right = ramp.frames == 0 ? ramp.targetRight : ramp.right + float(count) * rightStep;
        }
        done += count;
    }
    if (record)
        Record(in, sides, plan.frames);
}

void AudioKitChannel::Record(const float* const* sides, int count, unsigned frames)
{
    if (m_History[0].empty())
        return;
    // The history holds the sound after volume and roll-off but before pan, so it does not depend
    // on where the channel sits between the sides.
    const float gain = (m_Mute ? 0.0f : m_Volume) * (m_3D ? m_RolloffGain : 1.0f);
    for (int side = 0; side < count; ++side)
    {
        float* ring = m_History[side].data();
        for (unsigned i = 0; i < frames; ++i)
            ring[(m_HistoryEnd + i) % AudioKitSystem::kWaveDataFrames] = sides[side][i] * gain;
    }
    // Moved once after both sides, which share the one write position.
    m_HistoryEnd = (m_HistoryEnd + frames) % AudioKitSystem::kWaveDataFrames;
    m_HistoryFrames = std::min(m_HistoryFrames + frames, AudioKitSystem::kWaveDataFrames);
}

void AudioKitChannel::Advance(const Plan& plan)
{
    const std::uint64_t moved = std::uint64_t(plan.from.fraction) + std::uint64_t(plan.frames) * plan.step;
    Cursor to{plan.from.frame + std::int64_t(moved >> 32), std::uint32_t(moved)};
    const AudioKitSound& sound = *m_Sound;
    if (!sound.m_Stream)
    {
        const auto frames = std::int64_t(sound.m_Frames);
        // The second modulo is for negative frames: looping backwards from 9.5 in 10 frames starts
        // at -0.5 once mirrored, and frame -1 has to become 9. MixInto has already turned away
        // sounds of 0 frames.
        if (m_Loop)
            to.frame = (to.frame % frames + frames) % frames;
        m_Cursor = plan.backwards ? Mirrored(to, sound.m_Frames) : to;
        return;
    }
    m_Cursor = to;
    // A loop, since one block can pass several ends of a very short sound.
    while (!m_Stream.wraps.empty() &&
           std::uint64_t(std::max<std::int64_t>(to.frame, 0)) >= m_Stream.wraps.front())
    {
        m_Stream.passStart = m_Stream.wraps.front();
        m_Stream.wraps.erase(m_Stream.wraps.begin());
    }
    DropPlayedStreamFrames();
}

// Keeps the buffer from growing without end. With the first frame at 1000, the cursor at 1100 and
// a reach of 16 before it, 84 frames go and the first becomes 1084.
void AudioKitChannel::DropPlayedStreamFrames()
{
    // Whatever the next block's step, its taps before the cursor stay.
    const std::int64_t keep = m_Cursor.frame - AudioKitResampler::kMostReach.before;
    if (keep <= std::int64_t(m_Stream.first))
        return;
    const std::size_t channels = std::size_t(m_Sound->m_Channels);
    const std::uint64_t drop =
        std::min<std::uint64_t>(std::uint64_t(keep) - m_Stream.first, m_Stream.samples.size() / channels);
    m_Stream.samples.erase(m_Stream.samples.begin(),
                           m_Stream.samples.begin() + std::ptrdiff_t(drop * channels));
    m_Stream.first += drop;
}

// The channel starts at the offset within the block and fills at most the rest. A stream waiting
// for data plans 0 frames but is not finished, so it stays.
void AudioKitChannel::MixInto(float* stereo, unsigned offset, unsigned frames)
{
    const AudioKitSound& sound = *m_Sound;
    if (sound.m_Channels <= 0 || (!sound.m_Stream && sound.m_Frames == 0) || Finished())
    {
        End();
        return;
    }
    const Plan plan = PlanBlock(frames - offset);
    Aim(m_Ramp);
    Render(plan, m_Ramp, stereo + std::size_t(offset) * 2, true);
    Advance(plan);
    // Tested again after the advance, so a channel is free in the very block its sound ends in.
    if (Finished())
        End();
}

// Keeps a cut from clicking: the next kFadeFrames frames are rendered now, fading to zero, into
// the group's pending buffer. The cursor stays where it was. Paused, not yet started or silent
// channels have nothing to fade.
void AudioKitChannel::RenderTail()
{
    AudioKitSystem& system = m_System;
    const bool sounding = !Ended() && system.m_Initialized && !m_Paused && m_StartClock <= system.m_Clock &&
                          (m_Ramp.left != 0.0f || m_Ramp.right != 0.0f);
    if (!sounding)
        return;
    Ramp fade{m_Ramp.left, m_Ramp.right, 0.0f, 0.0f, kFadeFrames};
    std::vector<float>& pending = (m_Group != nullptr ? *m_Group : *system.m_Master).m_Pending;
    // Grown but not cleared, as it may already hold another channel's tail.
    if (pending.size() < std::size_t(kFadeFrames) * 2)
        pending.resize(std::size_t(kFadeFrames) * 2, 0.0f);
    Render(PlanBlock(kFadeFrames), fade, pending.data(), false);
    // What plays next fades in.
    m_Ramp = {};
    m_Entry = Entry::kFade;
}
