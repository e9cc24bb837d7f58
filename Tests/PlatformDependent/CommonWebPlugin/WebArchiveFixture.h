#pragma once
// Writes streamed web archive bodies for the tests: a directory of files,
// LZMA-compressed with the SDK's encoder.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct ArchiveFile
{
    std::string name;
    std::vector<uint8_t> bytes;
};

// The decompressed body: directory, then each file's bytes in the given
// order.
std::vector<uint8_t> MakeArchiveBody(const std::vector<ArchiveFile>& files);
// An LZMA-alone stream: 5 property bytes, the 8-byte size, the coded data.
std::vector<uint8_t> CompressLzma(const std::vector<uint8_t>& body);
// Bytes that compress poorly, so that a body spans many decoding steps.
std::vector<uint8_t> NoiseBytes(size_t count, uint32_t seed);
