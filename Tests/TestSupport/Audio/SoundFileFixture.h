#pragma once
// Sound files made in memory at test time: a 440 Hz tone in any format that
// libsndfile writes, and a small four-channel tracker module.

#include <cstdint>
#include <vector>

// Empty when this libsndfile cannot write the format.
std::vector<std::uint8_t> MakeSoundFile(int sndfileFormat, int channels, int rate, long frames);

// One pattern of 64 rows at speed 6 and tempo 125 (7.68 s) that plays one
// note of a looping square-wave sample.
std::vector<std::uint8_t> MakeTrackerModule();
