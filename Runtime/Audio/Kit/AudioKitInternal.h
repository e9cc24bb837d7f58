#pragma once
// For the audio kit's sources: the limits and timings they share, and the
// small helpers of the mixer, the voice and the 3D sums.

#include "Runtime/Audio/Kit/AudioKit.h"
#include "Runtime/Audio/Kit/AudioKitResampler.h"
#include "Runtime/Audio/Kit/AudioKitSpectrum.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
using Lock = AudioKitMixerLock;

// About 85 ms queued at 48 kHz: enough to ride out a busy machine without a gap.
constexpr int kOutputBufferCount = 8;
constexpr long kDecodeBlockFrames = 4096;
constexpr auto kOutputPoll = std::chrono::milliseconds(2);
constexpr float kMaxFrequency = 1.0e6f;
constexpr int kMaxSoundChannels = 8;
using AudioKitResampler::kMostStep;
// A window's taps around its frames, and room for the resampler's last loads.
constexpr unsigned kWindowPadding = AudioKitResampler::kMostTaps + 8;
// Gain changes ramp over this many output frames; starts and stops fade over
// the shorter time, 2 ms at 48 kHz.
constexpr unsigned kRampFrames = AudioKitSystem::kBlockFrames;
constexpr unsigned kFadeFrames = 96;
// A stream's decoding and dropping stay within this many blocks a pump.
constexpr unsigned kMostPumpBlocks = 64;
// The first round of a pump gives each stream what this many mix blocks
// take: a stream started beside many others has them while the others
// decode theirs.
constexpr unsigned kFirstRoundBlocks = 4;
constexpr std::uint64_t kDeviceRetryNanoseconds = 1000000000;

// Copies the `count` most recent frames of one side of a ring of
// kWaveDataFrames frames of `stride` samples that ends at `end`.
inline void CopyRing(const float* ring, std::size_t stride, std::size_t side, unsigned end, unsigned count,
                     float* out)
{
    constexpr unsigned kFrames = AudioKitSystem::kWaveDataFrames;
    const unsigned first = (end + kFrames - count) % kFrames;
    for (unsigned i = 0; i < count; ++i)
        out[i] = ring[std::size_t((first + i) % kFrames) * stride + side];
}

// The spectrum of count values from the 2 x count most recent samples that
// `wave` gives.
template <class Wave> int SpectrumOf(float* magnitudes, int count, int window, Wave wave)
{
    if (count < 64 || count > 8192 || (count & (count - 1)) != 0)
        return kAudioKitErrInvalidParam;
    std::vector<float> samples(std::size_t(count) * 2);
    if (const int result = wave(samples.data(), count * 2); result != kAudioKitOK)
        return result;
    ComputeSpectrum(samples.data(), count * 2, window, magnitudes);
    return kAudioKitOK;
}

// Output frames j < most whose source position, frame + fraction + j x step,
// lies before the frame `limit`.
inline unsigned FramesBefore(std::int64_t frame, std::uint32_t fraction, std::int64_t limit,
                             std::uint64_t step, unsigned most)
{
    if (frame >= limit)
        return 0;
    const auto room = std::uint64_t(limit - frame);
    if (step == 0 || room > ((std::uint64_t(most) * step) >> 32) + 1)
        return most;
    const std::uint64_t distance = (room << 32) - fraction;
    return unsigned(std::min<std::uint64_t>((distance - 1) / step + 1, most));
}

// out[i] for i < count: one side (`offset`) of frame first + i of `frames`
// frames of `channels` samples, read from the end when reversed. Frames
// outside them are silent, or wrap round when they loop.
inline void GatherSide(const std::int16_t* data, std::size_t offset, std::size_t channels,
                       std::int64_t frames, std::int64_t first, unsigned count, bool reversed, bool loop,
                       float* out)
{
    constexpr float kScale = 1.0f / 32768.0f;
    for (unsigned i = 0; i < count;)
    {
        std::int64_t frame = first + i;
        if (loop && frames > 0)
            frame = (frame % frames + frames) % frames;
        unsigned run = count - i;
        if (frame < 0 || frame >= frames)
        {
            if (frame < 0)
                run = unsigned(std::min<std::int64_t>(run, -frame));
            std::fill(out + i, out + i + run, 0.0f);
            i += run;
            continue;
        }
        run = unsigned(std::min<std::int64_t>(run, frames - frame));
        const std::int64_t at = reversed ? frames - 1 - frame : frame;
        const std::ptrdiff_t stride = reversed ? -std::ptrdiff_t(channels) : std::ptrdiff_t(channels);
        auto index = std::ptrdiff_t(std::size_t(at) * channels + offset);
        if (stride == 1)
            AudioKitResampler::ToFloat(data + index, run, out + i);
        else
            for (unsigned k = 0; k < run; ++k, index += stride)
                out[i + k] = float(data[index]) * kScale;
        i += run;
    }
}

inline unsigned ClampToUInt32(std::uint64_t value)
{
    return unsigned(std::min<std::uint64_t>(value, std::numeric_limits<unsigned>::max()));
}

inline float Length(const AudioKitVector& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

inline AudioKitVector Difference(const AudioKitVector& a, const AudioKitVector& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

inline float Dot(const AudioKitVector& a, const AudioKitVector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline AudioKitVector Cross(const AudioKitVector& a, const AudioKitVector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Metres per second; the doppler shift's only use of it.
constexpr float kSpeedOfSound = 343.0f;

inline bool IsFinite(float value)
{
    return std::isfinite(value);
}
} // namespace
