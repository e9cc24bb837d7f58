#pragma once
// The 44-byte header of a PCM RIFF WAVE file whose sample data follows it.

#include <cstdint>
#include <vector>

std::vector<std::uint8_t> MakeWaveHeader(int frequency, std::uint32_t dataBytes, int channels,
                                         int bitsPerSample);
