#pragma once
// Reading captured sound: wave files, tone levels and onsets.

#include <cstddef>
#include <filesystem>
#include <vector>

// One channel (0 left, 1 right) of a 16-bit PCM RIFF WAVE file, as floats;
// empty when the file is not one.
std::vector<float> ReadWaveChannel(const std::filesystem::path& path, int channel, int& rate);

// The amplitude of the frequency in the samples, by a Goertzel filter.
float ToneAmplitude(const float* samples, std::size_t count, float frequency, int rate);
// The same under a Hann window, whose side lobes fall off fast: for a tone
// beside louder ones.
float HannToneAmplitude(const float* samples, std::size_t count, float frequency, int rate);

// The first sample at or after `from` louder than the threshold; the size when none is.
std::size_t FindOnset(const std::vector<float>& samples, std::size_t from, float threshold);
