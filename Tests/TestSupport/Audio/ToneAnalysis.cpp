/*
 * Turns captured sound into numbers a test can compare. A wave file is read whole and its chunks
 * walked to pull one channel out as floats, which can then be measured for the level of one
 * frequency or searched for the first loud sample. Both tone measures share one filter and differ
 * only in the weight given to each sample.
 */
#include "Tests/TestSupport/Audio/ToneAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

std::vector<float> ReadWaveChannel(const std::filesystem::path& path, int channel, int& rate)
{
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto word = [&bytes](std::size_t at, int size)
    {
        std::uint32_t value = 0;
        for (int i = size - 1; i >= 0; --i)
            value = (value << 8) | std::uint8_t(bytes[at + std::size_t(i)]);
        return value;
    };
    std::vector<float> samples;
    int channels = 0;
    int bits = 0;
    // Chunks start after the 12 bytes of the RIFF header. The format chunk has to come before the
    // data: until it is met, channels and bits are 0 and no data is taken.
    for (std::size_t at = 12; at + 8 <= bytes.size();)
    {
        const std::string id = bytes.substr(at, 4);
        const std::size_t size = word(at + 4, 4);
        if (id == "fmt ")
        {
            channels = int(word(at + 10, 2));
            rate = int(word(at + 12, 4));
            bits = int(word(at + 22, 2));
        }
        if (id == "data" && bits == 16 && channel < channels)
        {
            // A data size larger than the file, as in a recording cut short, is held to the bytes
            // present; the loop then drops an incomplete last frame.
            const std::size_t end = std::min(bytes.size(), at + 8 + size);
            for (std::size_t i = at + 8; i + std::size_t(2 * channels) <= end; i += std::size_t(2 * channels))
                samples.push_back(float(std::int16_t(word(i + std::size_t(2 * channel), 2))) / 32768.0f);
        }
        // Chunks are padded to an even length: one of 5 bytes advances by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return samples;
}

namespace
{
// A Goertzel filter over the weighted samples, scaled by the weights' sum.
template <class Weight>
float WeightedToneAmplitude(const float* samples, std::size_t count, float frequency, int rate, Weight weight)
{
    const double coefficient = 2.0 * std::cos(2.0 * M_PI * frequency / rate);
    double previous = 0.0;
    double beforePrevious = 0.0;
    double weights = 0.0;
    for (std::size_t i = 0; i < count; ++i)
    {
        const double w = weight(i);
        weights += w;
        const double current = w * samples[i] + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    // Rounding can leave this slightly below zero, so it is clamped before the square root.
    const double power =
        previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
    // A sine of amplitude A gives a magnitude near A times half the weights' sum, so doubling and
    // dividing gives A back: 250 over 1000 unit weights is 0.5. No samples give 0.
    return weights > 0.0 ? float(2.0 * std::sqrt(std::max(power, 0.0)) / weights) : 0.0f;
}
} // namespace

float ToneAmplitude(const float* samples, std::size_t count, float frequency, int rate)
{
    return WeightedToneAmplitude(samples, count, frequency, rate, [](std::size_t) { return 1.0; });
}

float HannToneAmplitude(const float* samples, std::size_t count, float frequency, int rate)
{
    // One cosine period spans the samples, so the weight is 0 at both ends and 1 in the middle. A
    // single sample gets weight 0, and the result is 0.
    const double step = count > 1 ? 2.0 * M_PI / double(count - 1) : 0.0;
    return WeightedToneAmplitude(samples, count, frequency, rate,
                                 [step](std::size_t i) { return 0.5 - 0.5 * std::cos(step * double(i)); });
}

std::size_t FindOnset(const std::vector<float>& samples, std::size_t from, float threshold)
{
    for (std::size_t i = from; i < samples.size(); ++i)
        if (std::fabs(samples[i]) > threshold)
            return i;
    return samples.size();
}
