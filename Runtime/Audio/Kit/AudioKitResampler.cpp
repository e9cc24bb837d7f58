#include "Runtime/Audio/Kit/AudioKitResampler.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace AudioKitResampler
{
namespace
{
using Float4 = float __attribute__((vector_size(16)));

// The pass band ends at 0.45 of the lower of the source's and the output's
// rates: a tone at 0.36 of it loses under 1 dB, and its images, or what lies
// above the output's band, lie more than 50 dB down.
constexpr double kCutoff = 0.45;
constexpr double kKaiserBeta = 6.0;
// Phases of the kernel a sample: a position takes the nearest, whose error
// lies below the kernel's own images.
constexpr int kPhaseBits = 12;
static_assert(kTaps % 4 == 0);

double BesselI0(double x)
{
    const double quarterSquare = x * x / 4.0;
    double sum = 1.0, term = 1.0;
    for (int k = 1; term > 1e-12 * sum; ++k)
    {
        term *= quarterSquare / double(k * k);
        sum += term;
    }
    return sum;
}

// The Kaiser window at r^2 for r in -1..1, read from a table between its
// points: a kernel is made on the mixer thread, within a block, and the
// window is smooth enough that its error lies some 120 dB down.
class KaiserWindow
{
public:
    KaiserWindow()
    {
        for (std::size_t i = 0; i < m_Values.size(); ++i)
            m_Values[i] = BesselI0(kKaiserBeta * std::sqrt(1.0 - double(i) / kPoints));
    }
    double At(double rSquare) const
    {
        if (rSquare >= 1.0)
            return 0.0;
        const double at = rSquare * kPoints;
        const auto i = std::size_t(at);
        return m_Values[i] + (at - double(i)) * (m_Values[i + 1] - m_Values[i]);
    }

private:
    static constexpr int kPoints = 1024;
    std::array<double, kPoints + 1> m_Values;
};

// Scale `index` narrows the pass band by 2^(index / kScalesPerOctave), widening
// the kernel as much; index 0 is the kernel of steps up to kOne.
constexpr int kScalesPerOctave = 8;
constexpr int kScales = 5 * kScalesPerOctave + 1;
static_assert(kMostStep == 1u << ((kScales - 1) / kScalesPerOctave));

double ScaleOf(int index)
{
    return std::exp2(double(index) / kScalesPerOctave);
}

// 12 x the scale, rounded up to a multiple of four: kMostTaps at the last.
int TapsOfScale(int index)
{
    return 4 * int(std::ceil(kTaps * ScaleOf(index) / 4.0 - 1e-9));
}

int ScaleIndexOf(std::uint64_t step)
{
    if (step <= kOne)
        return 0;
    const double octaves = std::log2(double(step) / double(kOne));
    return std::min(int(std::ceil(octaves * kScalesPerOctave - 1e-9)), kScales - 1);
}

// For each phase, and the next sample's first: its taps in vectors. A wider
// kernel is smoother and takes fewer phases.
struct Kernel
{
    int groups = 0;
    // Of a position's fraction, the bits below its phase.
    int fractionBits = 0;
    std::vector<Float4> rows;

    explicit Kernel(int index)
    {
        const int taps = TapsOfScale(index);
        const double scale = ScaleOf(index);
        groups = taps / 4;
        const int before = taps / 2 - 1;
        const int phaseBits = kPhaseBits - index / kScalesPerOctave;
        const int phases = 1 << phaseBits;
        fractionBits = 32 - phaseBits;
        const auto width = std::size_t(taps);
        std::vector<double> row(width);
        rows.resize(std::size_t(phases + 1) * std::size_t(groups));
        static const KaiserWindow kaiser;
        for (int phase = 0; phase <= phases; ++phase)
        {
            double sum = 0.0;
            for (int k = 0; k < taps; ++k)
            {
                // The tap's distance from the resampled position.
                const double t = double(k - before) - double(phase) / phases;
                const double x = 2.0 * kCutoff / scale * t;
                const double sinc = x == 0.0 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
                const double r = 2.0 * t / taps;
                row[std::size_t(k)] = sinc * kaiser.At(r * r);
                sum += row[std::size_t(k)];
            }
            // Every phase passes a constant level unchanged.
            Float4* vectors = &rows[std::size_t(phase) * std::size_t(groups)];
            for (int k = 0; k < taps; ++k)
                vectors[k / 4][k % 4] = float(row[std::size_t(k)] / sum);
        }
    }
};

// Each scale's kernel is made the first time a voice needs it.
const Kernel& KernelOf(int index)
{
    static std::array<std::once_flag, kScales> made;
    static std::array<std::unique_ptr<Kernel>, kScales> kernels;
    std::call_once(made[std::size_t(index)],
                   [index] { kernels[std::size_t(index)] = std::make_unique<Kernel>(index); });
    return *kernels[std::size_t(index)];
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
// inlined, since a call would pass them through memory. `Groups` is the
// kernel's when it is known at compile time.
template <int Groups>
[[gnu::always_inline]] inline Float4 Taps(const Kernel& kernel, const float* window, std::uint64_t position)
{
    const int groups = Groups > 0 ? Groups : kernel.groups;
    const float* x = window + (position >> 32);
    const auto fraction = std::uint32_t(position);
    const std::uint64_t half = std::uint64_t(1) << (kernel.fractionBits - 1);
    const auto phase = std::size_t((std::uint64_t(fraction) + half) >> kernel.fractionBits);
    const Float4* row = &kernel.rows[phase * std::size_t(groups)];
    Float4 sum = Load(x) * row[0];
    for (int group = 1; group < groups; ++group)
        sum += Load(x + 4 * group) * row[group];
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

namespace
{
template <int Groups>
[[gnu::always_inline]] inline void ResampleWith(const Kernel& kernel, const float* window,
                                                std::uint64_t position, std::uint64_t step, float* out,
                                                unsigned count)
{
    unsigned j = 0;
    for (; j + 4 <= count; j += 4)
    {
        // Four named sums, not an array: they stay in registers.
        const Float4 a = Taps<Groups>(kernel, window, position);
        const Float4 b = Taps<Groups>(kernel, window, position + step);
        const Float4 c = Taps<Groups>(kernel, window, position + 2 * step);
        const Float4 d = Taps<Groups>(kernel, window, position + 3 * step);
        position += 4 * step;
        Store(out + j, SumEach(a, b, c, d));
    }
    for (; j < count; ++j, position += step)
    {
        const Float4 sum = Taps<Groups>(kernel, window, position);
        out[j] = sum[0] + sum[1] + sum[2] + sum[3];
    }
}
// The common case, at or below the output's rate, with its loop unrolled.
[[gnu::always_inline]] inline void ResampleAny(int index, const Kernel& kernel, const float* window,
                                               std::uint64_t position, std::uint64_t step, float* out,
                                               unsigned count)
{
    if (index == 0)
        ResampleWith<kTaps / 4>(kernel, window, position, step, out, count);
    else
        ResampleWith<0>(kernel, window, position, step, out, count);
}

void ResamplePlain(int index, const Kernel& kernel, const float* window, std::uint64_t position,
                   std::uint64_t step, float* out, unsigned count)
{
    ResampleAny(index, kernel, window, position, step, out, count);
}

// The same for processors with fused multiply-adds. Chosen at run time, not
// through an indirect symbol, which the sanitizers' start-up cannot take.
[[gnu::target("avx2,fma")]] void ResampleFused(int index, const Kernel& kernel, const float* window,
                                               std::uint64_t position, std::uint64_t step, float* out,
                                               unsigned count)
{
    ResampleAny(index, kernel, window, position, step, out, count);
}

bool HasFusedMultiplyAdd()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}
} // namespace

Reach ReachOf(std::uint64_t step)
{
    const int taps = TapsOfScale(ScaleIndexOf(step));
    return {taps / 2 - 1, taps / 2};
}

void Resample(const float* window, std::uint64_t position, std::uint64_t step, float* out, unsigned count)
{
    static const bool fused = HasFusedMultiplyAdd();
    const int index = ScaleIndexOf(step);
    const Kernel& kernel = KernelOf(index);
    (fused ? ResampleFused : ResamplePlain)(index, kernel, window, position, step, out, count);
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
