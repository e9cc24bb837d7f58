#include "Runtime/Audio/Kit/AudioKitResampler.h"

#include <array>
#include <cmath>
#include <cstring>

namespace AudioKitResampler
{
namespace
{
using Float4 = float __attribute__((vector_size(16)));

constexpr int kPhaseBits = 8;
constexpr int kPhases = 1 << kPhaseBits;
constexpr int kBlendBits = 32 - kPhaseBits;
// The pass band ends at 0.45 of the source rate: a tone at 0.36 of it loses
// under 1 dB, and its image lies more than 60 dB down.
constexpr double kCutoff = 0.45;
constexpr double kKaiserBeta = 6.0;
// Taps in vectors of four.
constexpr int kGroups = kTaps / 4;
static_assert(kTaps % 4 == 0);

double BesselI0(double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 40; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// For each phase: its taps in vectors, then the change of each tap to the
// next phase's, so that a position between phases blends the two.
struct Kernel
{
    alignas(16) std::array<Float4, std::size_t(kPhases) * 2 * kGroups> rows;

    Kernel()
    {
        std::array<std::array<float, kTaps>, kPhases + 1> taps{};
        for (int phase = 0; phase <= kPhases; ++phase)
        {
            double sum = 0.0;
            std::array<double, kTaps> row{};
            for (int k = 0; k < kTaps; ++k)
            {
                // The tap's distance from the resampled position.
                const double t = double(k - kTapsBefore) - double(phase) / kPhases;
                const double x = 2.0 * kCutoff * t;
                const double sinc = x == 0.0 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
                const double r = 2.0 * t / kTaps;
                const double window = r * r < 1.0 ? BesselI0(kKaiserBeta * std::sqrt(1.0 - r * r)) : 0.0;
                row[std::size_t(k)] = sinc * window;
                sum += row[std::size_t(k)];
            }
            // Every phase passes a constant level unchanged.
            for (int k = 0; k < kTaps; ++k)
                taps[std::size_t(phase)][std::size_t(k)] = float(row[std::size_t(k)] / sum);
        }
        for (int phase = 0; phase < kPhases; ++phase)
        {
            const auto& now = taps[std::size_t(phase)];
            const auto& next = taps[std::size_t(phase) + 1];
            Float4* row = &rows[std::size_t(phase) * 2 * kGroups];
            for (int k = 0; k < kTaps; ++k)
            {
                row[k / 4][k % 4] = now[std::size_t(k)];
                row[kGroups + k / 4][k % 4] = next[std::size_t(k)] - now[std::size_t(k)];
            }
        }
    }
};

const Kernel& TheKernel()
{
    static const Kernel kernel;
    return kernel;
}

Float4 Load(const float* at)
{
    Float4 v;
    std::memcpy(&v, at, sizeof(v));
    return v;
}

void Store(float* at, Float4 v)
{
    std::memcpy(at, &v, sizeof(v));
}

// The products of one output frame's taps, in lanes that sum to its value;
// inlined, since a call would pass them through memory.
[[gnu::always_inline]] inline Float4 Taps(const Kernel& kernel, const float* window, std::uint64_t position)
{
    const float* x = window + (position >> 32);
    const auto fraction = std::uint32_t(position);
    const Float4* row = &kernel.rows[std::size_t(fraction >> kBlendBits) * 2 * kGroups];
    const float blend = float(fraction & ((1u << kBlendBits) - 1)) * (1.0f / float(1u << kBlendBits));
    Float4 sum = Load(x) * (row[0] + blend * row[kGroups]);
    for (int group = 1; group < kGroups; ++group)
        sum += Load(x + 4 * group) * (row[group] + blend * row[kGroups + group]);
    return sum;
}

// The sums of four vectors' elements, one in each lane.
Float4 SumEach(Float4 a, Float4 b, Float4 c, Float4 d)
{
    const Float4 ab = __builtin_shufflevector(a, b, 0, 4, 1, 5) + __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const Float4 cd = __builtin_shufflevector(c, d, 0, 4, 1, 5) + __builtin_shufflevector(c, d, 2, 6, 3, 7);
    return __builtin_shufflevector(ab, cd, 0, 1, 4, 5) + __builtin_shufflevector(ab, cd, 2, 3, 6, 7);
}
} // namespace

void ToFloat(const std::int16_t* in, unsigned count, float* out)
{
    using Short8 = std::int16_t __attribute__((vector_size(16)));
    using Int4 = std::int32_t __attribute__((vector_size(16)));
    constexpr float kScale = 1.0f / 32768.0f;
    unsigned j = 0;
    for (; j + 8 <= count; j += 8)
    {
        Short8 samples;
        std::memcpy(&samples, in + j, sizeof(samples));
        // Each sample doubled into a 32-bit lane and shifted back down, sign
        // and all: the widening that SSE2 has no single instruction for.
        const Int4 low = Int4(__builtin_shufflevector(samples, samples, 0, 0, 1, 1, 2, 2, 3, 3)) >> 16;
        const Int4 high = Int4(__builtin_shufflevector(samples, samples, 4, 4, 5, 5, 6, 6, 7, 7)) >> 16;
        Store(out + j, __builtin_convertvector(low, Float4) * kScale);
        Store(out + j + 4, __builtin_convertvector(high, Float4) * kScale);
    }
    for (; j < count; ++j)
        out[j] = float(in[j]) * kScale;
}

void Resample(const float* window, std::uint64_t position, std::uint64_t step, float* out, unsigned count)
{
    const Kernel& kernel = TheKernel();
    unsigned j = 0;
    for (; j + 4 <= count; j += 4)
    {
        // Four named sums, not an array: they stay in registers.
        const Float4 a = Taps(kernel, window, position);
        const Float4 b = Taps(kernel, window, position + step);
        const Float4 c = Taps(kernel, window, position + 2 * step);
        const Float4 d = Taps(kernel, window, position + 3 * step);
        position += 4 * step;
        Store(out + j, SumEach(a, b, c, d));
    }
    for (; j < count; ++j, position += step)
    {
        const Float4 sum = Taps(kernel, window, position);
        out[j] = sum[0] + sum[1] + sum[2] + sum[3];
    }
}

namespace
{
// Adds four frames of each side into interleaved stereo.
void AddFour(float* stereo, Float4 left, Float4 right)
{
    Store(stereo, Load(stereo) + __builtin_shufflevector(left, right, 0, 4, 1, 5));
    Store(stereo + 4, Load(stereo + 4) + __builtin_shufflevector(left, right, 2, 6, 3, 7));
}

template <class Sample>
void Mix(float* stereo, unsigned count, float left, float leftStep, float right, float rightStep,
         Sample sample)
{
    const Float4 ramp = {1.0f, 2.0f, 3.0f, 4.0f};
    unsigned j = 0;
    for (; j + 4 <= count; j += 4)
    {
        const float done = float(j);
        const Float4 gainLeft = left + (done + ramp) * leftStep;
        const Float4 gainRight = right + (done + ramp) * rightStep;
        Float4 inLeft, inRight;
        sample(j, inLeft, inRight);
        AddFour(stereo + std::size_t(j) * 2, inLeft * gainLeft, inRight * gainRight);
    }
    for (; j < count; ++j)
    {
        Float4 inLeft, inRight;
        sample(j, inLeft, inRight);
        const float done = float(j + 1);
        stereo[std::size_t(j) * 2] += inLeft[0] * (left + done * leftStep);
        stereo[std::size_t(j) * 2 + 1] += inRight[0] * (right + done * rightStep);
    }
}
} // namespace

void MixMono(float* stereo, const float* in, unsigned count, float left, float leftStep, float right,
             float rightStep)
{
    Mix(stereo, count, left, leftStep, right, rightStep,
        [&](unsigned j, Float4& l, Float4& r)
        {
            l = j + 4 <= count ? Load(in + j) : Float4{in[j], 0.0f, 0.0f, 0.0f};
            r = l;
        });
}

void MixStereo(float* stereo, const float* inLeft, const float* inRight, unsigned count, float left,
               float leftStep, float right, float rightStep)
{
    Mix(stereo, count, left, leftStep, right, rightStep,
        [&](unsigned j, Float4& l, Float4& r)
        {
            if (j + 4 <= count)
            {
                l = Load(inLeft + j);
                r = Load(inRight + j);
                return;
            }
            l = Float4{inLeft[j], 0.0f, 0.0f, 0.0f};
            r = Float4{inRight[j], 0.0f, 0.0f, 0.0f};
        });
}
} // namespace AudioKitResampler
