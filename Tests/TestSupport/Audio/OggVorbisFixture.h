#pragma once
// Encodes a 440 Hz tone as an Ogg Vorbis file in memory.

#include <cstdint>
#include <vector>

// `comment` is a "NAME=value" user comment, or null for none.
std::vector<std::uint8_t> MakeOggVorbis(int channels, int rate, long frames, const char* comment = nullptr);
