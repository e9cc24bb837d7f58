#pragma once
// Sound files made in memory at test time: a 440 Hz tone in any format that
// libsndfile writes, and a small four-channel tracker module.

#include <cstdint>
#include <vector>

// Empty when this libsndfile cannot write the format.
std::vector<std::uint8_t> MakeSoundFile(int sndfileFormat, int channels, int rate, long frames);

// One pattern of 64 rows that plays one note of a looping square-wave
// sample, `orders` times over, at the speed (ticks a row) and tempo given:
// 7.68 s at the defaults, 19,840 s at 128 orders, speed 31 and tempo 32.
std::vector<std::uint8_t> MakeTrackerModule(int orders = 1, int speed = 6, int tempo = 125);
