#pragma once
// The mixer's inner loops: source samples made floats, a windowed-sinc
// resampler over a window of them, and the sum of resampled samples into
// interleaved stereo under gains that ramp linearly. Each works on four or
// eight frames at a time.

#include <cstdint>

namespace AudioKitResampler
{
// Positions and steps in source frames, 32.32 fixed point.
constexpr std::uint64_t kOne = std::uint64_t(1) << 32;
// Source frames a voice steps over per output frame at the most.
constexpr unsigned kMostStep = 32;

// A step of at most kOne resamples with kTaps taps. A faster one narrows the
// pass band to the output's and widens its kernel as much, up to kMostTaps.
constexpr int kTaps = 12;
constexpr int kMostTaps = kTaps * int(kMostStep);

// A frame is resampled from the window samples `before` it to `after` it.
struct Reach
{
    int before = 0;
    int after = 0;
};
Reach ReachOf(std::uint64_t step);
constexpr Reach kMostReach{kMostTaps / 2 - 1, kMostTaps / 2};

// out[j] for j < count: the window resampled at position + j x step, where
// position 0 lies ReachOf(step).before samples into the window. The window
// holds every sample those positions' taps reach.
void Resample(const float* window, std::uint64_t position, std::uint64_t step, float* out, unsigned count);

// out[j] = in[j] / 32768 for j < count.
void ToFloat(const std::int16_t* in, unsigned count, float* out);

// stereo[2j] += in[j] x (left + (j + 1) x leftStep), and the same on the
// right, for j < count.
void MixMono(float* stereo, const float* in, unsigned count, float left, float leftStep, float right,
             float rightStep);
// As MixMono with a sample of its own for each side.
void MixStereo(float* stereo, const float* inLeft, const float* inRight, unsigned count, float left,
               float leftStep, float right, float rightStep);
} // namespace AudioKitResampler
