#include "Runtime/Audio/Kit/AudioKitEffects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace
{
struct ParameterRange
{
    float minimum, maximum, initial;
};

// A unit whose parameters are floats kept in ranges; Process sees whether
// they changed since the last block, to rebuild what it derives from them.
template <int Count> class ParameterDSP : public AudioKitDSP
{
protected:
    explicit ParameterDSP(const std::array<ParameterRange, Count>& ranges) : m_Ranges(ranges)
    {
        for (int i = 0; i < Count; ++i)
            m_Values[i] = ranges[i].initial;
    }

    bool StoreParameter(int index, float value) override
    {
        if (index < 0 || index >= Count)
            return false;
        m_Values[index] = std::clamp(value, m_Ranges[index].minimum, m_Ranges[index].maximum);
        m_Changed = true;
        return true;
    }

    bool LoadParameter(int index, float* value) const override
    {
        if (index < 0 || index >= Count)
            return false;
        *value = m_Values[index];
        return true;
    }

    // True once after a parameter or the rate changed.
    bool Refresh(int rate)
    {
        const bool changed = m_Changed || rate != m_Rate;
        m_Changed = false;
        m_Rate = rate;
        return changed;
    }

    std::array<ParameterRange, Count> m_Ranges;
    std::array<float, Count> m_Values{};

private:
    bool m_Changed = true;
    int m_Rate = 0;
};

// A second-order resonant low- or high-pass, per output channel.
class ResonantFilterDSP final : public ParameterDSP<2>
{
public:
    explicit ResonantFilterDSP(bool highPass)
        : ParameterDSP<2>({{{10, 22000, 5000}, {1, 10, 1}}}), m_HighPass(highPass)
    {
    }

private:
    void Process(float* stereo, unsigned frames, int rate) override
    {
        if (Refresh(rate))
            Design(rate);
        // The state in locals: the compiler need not reload it after every store.
        float z1l = m_Z1[0], z2l = m_Z2[0], z1r = m_Z1[1], z2r = m_Z2[1];
        for (unsigned i = 0; i < frames; ++i)
        {
            const float inL = stereo[std::size_t(i) * 2];
            const float inR = stereo[std::size_t(i) * 2 + 1];
            const float outL = m_B0 * inL + z1l;
            const float outR = m_B0 * inR + z1r;
            z1l = m_B1 * inL - m_A1 * outL + z2l;
            z1r = m_B1 * inR - m_A1 * outR + z2r;
            z2l = m_B2 * inL - m_A2 * outL;
            z2r = m_B2 * inR - m_A2 * outR;
            stereo[std::size_t(i) * 2] = outL;
            stereo[std::size_t(i) * 2 + 1] = outR;
        }
        m_Z1[0] = z1l;
        m_Z2[0] = z2l;
        m_Z1[1] = z1r;
        m_Z2[1] = z2r;
    }

    void Design(int rate)
    {
        // Above the Nyquist frequency the design fails; stay just below it.
        const double cutoff = std::min(double(m_Values[0]), 0.45 * rate);
        const double w0 = 2.0 * std::numbers::pi * cutoff / rate;
        const double cosine = std::cos(w0);
        const double alpha = std::sin(w0) / (2.0 * double(m_Values[1]));
        const double a0 = 1.0 + alpha;
        const double edge = m_HighPass ? (1.0 + cosine) / 2.0 : (1.0 - cosine) / 2.0;
        m_B0 = float(edge / a0);
        m_B1 = float((m_HighPass ? -2.0 * edge : 2.0 * edge) / a0);
        m_B2 = m_B0;
        m_A1 = float(-2.0 * cosine / a0);
        m_A2 = float((1.0 - alpha) / a0);
    }

    bool m_HighPass;
    float m_B0 = 1, m_B1 = 0, m_B2 = 0, m_A1 = 0, m_A2 = 0;
    float m_Z1[2] = {0, 0}, m_Z2[2] = {0, 0};
};

// Repeats after the delay, each repeat the decay ratio of the one before.
class EchoDSP final : public ParameterDSP<5>
{
public:
    EchoDSP() : ParameterDSP<5>({{{10, 5000, 500}, {0, 1, 0.5f}, {0, 16, 0}, {0, 1, 1}, {0, 1, 1}}}) {}

private:
    enum
    {
        kDelay,
        kDecay,
        kChannels,
        kDryMix,
        kWetMix
    };

    void Process(float* stereo, unsigned frames, int rate) override
    {
        if (Refresh(rate))
        {
            const std::size_t delay =
                std::max<std::size_t>(1, std::lround(m_Values[kDelay] * rate / 1000.0f));
            if (delay * 2 != m_Line.size())
            {
                m_Line.assign(delay * 2, 0.0f);
                m_Position = 0;
            }
        }
        const float decay = m_Values[kDecay];
        const float dry = m_Values[kDryMix];
        const float wet = m_Values[kWetMix];
        const std::size_t size = m_Line.size();
        for (std::size_t i = 0; i < std::size_t(frames) * 2; ++i)
        {
            // The ring holds exactly the delay: what it gives was written one delay ago.
            const float delayed = m_Line[m_Position];
            m_Line[m_Position] = stereo[i] + decay * delayed;
            stereo[i] = dry * stereo[i] + wet * delayed;
            m_Position = m_Position + 1 == size ? 0 : m_Position + 1;
        }
    }

    std::vector<float> m_Line;
    std::size_t m_Position = 0;
};

// A soft clipper whose knee sharpens with the level.
class DistortionDSP final : public ParameterDSP<1>
{
public:
    DistortionDSP() : ParameterDSP<1>({{{0, 1, 0.5f}}}) {}

private:
    void Process(float* stereo, unsigned frames, int /*rate*/) override
    {
        const float level = std::min(m_Values[0], 0.99f);
        const float k = 2.0f * level / (1.0f - level);
        for (std::size_t i = 0; i < std::size_t(frames) * 2; ++i)
            stereo[i] = (1.0f + k) * stereo[i] / (1.0f + k * std::fabs(stereo[i]));
    }
};

// Three taps of one modulated delay line, a quarter period apart.
class ChorusDSP final : public ParameterDSP<8>
{
public:
    ChorusDSP()
        : ParameterDSP<8>({{{0, 1, 0.5f},
                            {0, 1, 0.5f},
                            {0, 1, 0.5f},
                            {0, 1, 0.5f},
                            {0.1f, 100, 40},
                            {0, 20, 0.8f},
                            {0, 1, 0.03f},
                            {0, 1, 0}}})
    {
    }

private:
    enum
    {
        kDryMix,
        kWetMix1,
        kDelay = 4,
        kRate,
        kDepth,
        kFeedback
    };
    // The longest tap: the longest delay at the deepest modulation, in ms.
    static constexpr float kLongestMs = 200.0f;

    void Process(float* stereo, unsigned frames, int rate) override
    {
        if (Refresh(rate))
        {
            const std::size_t size = std::size_t(kLongestMs * rate / 1000.0f) + 2;
            if (size != m_Frames)
            {
                m_Frames = size;
                m_Line.assign(size * 2, 0.0f);
                m_Write = 0;
            }
        }
        // The modulation turns as a unit phasor (sine, cosine): no sine per
        // frame; the taps a quarter period apart read sin, cos and -sin.
        const double phaseStep = 2.0 * std::numbers::pi * m_Values[kRate] / rate;
        const double stepCos = std::cos(phaseStep);
        const double stepSin = std::sin(phaseStep);
        double sine = std::sin(m_Phase);
        double cosine = std::cos(m_Phase);
        const float delayFrames = m_Values[kDelay] * float(rate) / 1000.0f;
        const float swing = delayFrames * m_Values[kDepth];
        const float wet[3] = {m_Values[kWetMix1], m_Values[kWetMix1 + 1], m_Values[kWetMix1 + 2]};
        const float dry = m_Values[kDryMix];
        const float feedback = m_Values[kFeedback] / 3.0f;
        for (unsigned i = 0; i < frames; ++i)
        {
            const float taps[3] = {delayFrames + swing * float(sine), delayFrames + swing * float(cosine),
                                   delayFrames - swing * float(sine)};
            float mixed[2] = {0.0f, 0.0f};
            float sum[2] = {0.0f, 0.0f};
            for (int t = 0; t < 3; ++t)
            {
                float left = 0.0f, right = 0.0f;
                Read(taps[t], left, right);
                mixed[0] += wet[t] * left;
                mixed[1] += wet[t] * right;
                sum[0] += left;
                sum[1] += right;
            }
            for (int c = 0; c < 2; ++c)
            {
                float& sample = stereo[std::size_t(i) * 2 + c];
                m_Line[m_Write * 2 + c] = sample + feedback * sum[c];
                sample = dry * sample + mixed[c];
            }
            m_Write = m_Write + 1 == m_Frames ? 0 : m_Write + 1;
            const double turned = sine * stepCos + cosine * stepSin;
            cosine = cosine * stepCos - sine * stepSin;
            sine = turned;
        }
        m_Phase = std::fmod(m_Phase + phaseStep * frames, 2.0 * std::numbers::pi);
    }

    // Both channels of the line `delay` frames before the frame being written, interpolated.
    void Read(float delay, float& left, float& right) const
    {
        const float clamped = std::clamp(delay, 1.0f, float(m_Frames - 2));
        const std::size_t whole = std::size_t(clamped);
        const float fraction = clamped - float(whole);
        const std::size_t a = m_Write >= whole ? m_Write - whole : m_Write + m_Frames - whole;
        const std::size_t b = a == 0 ? m_Frames - 1 : a - 1;
        left = m_Line[a * 2] + (m_Line[b * 2] - m_Line[a * 2]) * fraction;
        right = m_Line[a * 2 + 1] + (m_Line[b * 2 + 1] - m_Line[a * 2 + 1]) * fraction;
    }

    std::vector<float> m_Line;
    std::size_t m_Frames = 0;
    std::size_t m_Write = 0;
    double m_Phase = 0.0;
};

// Levels in millibels as gains; the model's floor of -100 dB is silence.
float MillibelsToGain(float millibels)
{
    return millibels <= -10000.0f ? 0.0f : std::pow(10.0f, millibels / 2000.0f);
}

// The coefficient of a one-pole low-pass with its corner at `frequency`.
float OnePoleCoefficient(float frequency, int rate)
{
    return std::exp(-2.0f * std::numbers::pi_v<float> * std::min(frequency, 0.45f * rate) / rate);
}

// A ring of samples read a fixed length after they were written.
class DelayLine
{
public:
    void Resize(std::size_t length)
    {
        m_Samples.assign(std::max<std::size_t>(1, length), 0.0f);
        m_Position = 0;
    }
    // The sample written one length ago.
    float Front() const { return m_Samples[m_Position]; }
    // Takes the front's place and moves on.
    void Push(float input)
    {
        m_Samples[m_Position] = input;
        m_Position = m_Position + 1 == m_Samples.size() ? 0 : m_Position + 1;
    }
    float Exchange(float input)
    {
        const float output = Front();
        Push(input);
        return output;
    }
    std::size_t Length() const { return m_Samples.size(); }

private:
    std::vector<float> m_Samples{0.0f};
    std::size_t m_Position = 0;
};

// A room: the mono input, shaped by the room's high and low shelves, feeds
// an early reflection tap and, later, eight damped feedback combs in
// parallel and four all-passes in series per channel (the right channel's
// lines a little longer, for width). Each comb's feedback makes its echo
// fall 60 dB over the decay time, and faster above the high reference by the
// decay ratio. The room roll-off has no distance to act on here.
class ReverbDSP final : public ParameterDSP<15>
{
public:
    ReverbDSP()
        : ParameterDSP<15>({{{-10000, 0, 0},
                             {-10000, 0, -1000},
                             {-10000, 0, -100},
                             {0, 10, 0},
                             {0.1f, 20, 1.49f},
                             {0.1f, 2, 0.83f},
                             {-10000, 1000, -2602},
                             {0, 0.3f, 0.007f},
                             {-10000, 2000, 200},
                             {0, 0.1f, 0.011f},
                             {0, 100, 100},
                             {0, 100, 100},
                             {20, 20000, 5000},
                             {-10000, 0, 0},
                             {20, 1000, 250}}})
    {
    }

private:
    enum
    {
        kDryLevel,
        kRoom,
        kRoomHF,
        kRoomRolloff,
        kDecayTime,
        kDecayHFRatio,
        kReflections,
        kReflectionsDelay,
        kReverb,
        kReverbDelay,
        kDiffusion,
        kDensity,
        kHFReference,
        kRoomLF,
        kLFReference
    };
    static constexpr int kCombs = 8;
    static constexpr int kAllPasses = 4;
    // The classic tunings at 44.1 kHz, in frames.
    static constexpr int kCombFrames[kCombs] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static constexpr int kAllPassFrames[kAllPasses] = {556, 441, 341, 225};
    static constexpr int kStereoSpread = 23;
    // Eight combs summed stay near the input's level.
    static constexpr float kLateScale = 0.125f;

    struct Comb
    {
        DelayLine line;
        float feedback = 0.0f;
        float damping = 0.0f;
        float state = 0.0f;
    };

    void Process(float* stereo, unsigned frames, int rate) override
    {
        if (Refresh(rate))
            Design(rate);
        for (std::size_t i = 0; i < std::size_t(frames); ++i)
        {
            float& left = stereo[i * 2];
            float& right = stereo[i * 2 + 1];
            float input = 0.5f * (left + right);
            // Three bands split at the references, the outer two scaled by the room's shelves.
            m_BelowHigh = input + m_HighCoefficient * (m_BelowHigh - input);
            m_BelowLow = input + m_LowCoefficient * (m_BelowLow - input);
            input = m_LowGain * m_BelowLow + (m_BelowHigh - m_BelowLow) + m_HighGain * (input - m_BelowHigh);
            const float early = m_EarlyGain * m_Early.Exchange(input);
            const float late = m_Late.Exchange(input);
            float out[2];
            for (int c = 0; c < 2; ++c)
            {
                float sum = 0.0f;
                for (Comb& comb : m_Combs[c])
                {
                    const float delayed = comb.line.Front();
                    comb.state = delayed + comb.damping * (comb.state - delayed);
                    comb.line.Push(late + comb.feedback * comb.state);
                    sum += delayed;
                }
                for (DelayLine& allPass : m_AllPasses[c])
                {
                    const float delayed = allPass.Front();
                    const float fed = sum + m_AllPassGain * delayed;
                    allPass.Push(fed);
                    sum = delayed - m_AllPassGain * fed;
                }
                out[c] = early + m_LateGain * sum;
            }
            left = m_DryGain * left + out[0];
            right = m_DryGain * right + out[1];
        }
    }

    void Design(int rate)
    {
        const float scale = float(rate) / 44100.0f;
        // Denser rooms space the combs' echoes more tightly.
        const float density = 0.6f + 0.4f * m_Values[kDensity] / 100.0f;
        const float decay = m_Values[kDecayTime];
        const float decayHF = decay * m_Values[kDecayHFRatio];
        const float cosine = std::cos(2.0f * std::numbers::pi_v<float> *
                                      std::min(m_Values[kHFReference], 0.45f * rate) / rate);
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < kCombs; ++k)
            {
                Comb& comb = m_Combs[c][k];
                const std::size_t length =
                    std::size_t(float(kCombFrames[k] + c * kStereoSpread) * scale * density);
                if (length != comb.line.Length())
                {
                    comb.line.Resize(length);
                    comb.state = 0.0f;
                }
                const float seconds = float(length) / rate;
                comb.feedback = std::pow(10.0f, -3.0f * seconds / decay);
                comb.damping = DampingFor(std::pow(10.0f, -3.0f * seconds / decayHF) / comb.feedback, cosine);
            }
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < kAllPasses; ++k)
            {
                const std::size_t length = std::size_t(float(kAllPassFrames[k] + c * kStereoSpread) * scale);
                if (length != m_AllPasses[c][k].Length())
                    m_AllPasses[c][k].Resize(length);
            }
        const std::size_t early = std::size_t(m_Values[kReflectionsDelay] * rate) + 1;
        const std::size_t late = early + std::size_t(m_Values[kReverbDelay] * rate);
        if (early != m_Early.Length())
            m_Early.Resize(early);
        if (late != m_Late.Length())
            m_Late.Resize(late);
        m_AllPassGain = 0.5f * m_Values[kDiffusion] / 100.0f;
        const float room = MillibelsToGain(m_Values[kRoom]);
        m_DryGain = MillibelsToGain(m_Values[kDryLevel]);
        m_EarlyGain = room * MillibelsToGain(m_Values[kReflections]);
        m_LateGain = room * kLateScale * MillibelsToGain(m_Values[kReverb]);
        m_HighGain = MillibelsToGain(m_Values[kRoomHF]);
        m_LowGain = MillibelsToGain(m_Values[kRoomLF]);
        m_HighCoefficient = OnePoleCoefficient(m_Values[kHFReference], rate);
        m_LowCoefficient = OnePoleCoefficient(m_Values[kLFReference], rate);
    }

    // The one-pole coefficient whose gain at the high reference is `ratio`
    // of its gain at 0 Hz; none when the highs decay no faster.
    static float DampingFor(float ratio, float cosine)
    {
        if (!(ratio < 1.0f))
            return 0.0f;
        const float r2 = ratio * ratio;
        const float b = 1.0f - r2 * cosine;
        const float a = 1.0f - r2;
        return (b - std::sqrt(std::max(0.0f, b * b - a * a))) / a;
    }

    Comb m_Combs[2][kCombs];
    DelayLine m_AllPasses[2][kAllPasses];
    DelayLine m_Early, m_Late;
    float m_BelowHigh = 0.0f, m_BelowLow = 0.0f;
    float m_DryGain = 1.0f, m_EarlyGain = 0.0f, m_LateGain = 0.0f, m_HighGain = 1.0f, m_LowGain = 1.0f;
    float m_HighCoefficient = 0.0f, m_LowCoefficient = 0.0f, m_AllPassGain = 0.5f;
};
} // namespace

std::unique_ptr<AudioKitDSP> MakeAudioKitDSP(int type)
{
    switch (type)
    {
    case kAudioKitDSPLowPass:
        return std::make_unique<ResonantFilterDSP>(false);
    case kAudioKitDSPHighPass:
        return std::make_unique<ResonantFilterDSP>(true);
    case kAudioKitDSPEcho:
        return std::make_unique<EchoDSP>();
    case kAudioKitDSPDistortion:
        return std::make_unique<DistortionDSP>();
    case kAudioKitDSPChorus:
        return std::make_unique<ChorusDSP>();
    case kAudioKitDSPReverb:
        return std::make_unique<ReverbDSP>();
    default:
        return nullptr;
    }
}
