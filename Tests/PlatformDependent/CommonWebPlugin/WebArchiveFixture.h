#pragma once
// Writes streamed web archive bodies for the tests: a directory of files,
// LZMA-compressed with the SDK's encoder.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CompressedFileStream;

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

// A whole archive file: a version-1 header with the given level table
// (compressedEnd, uncompressedEnd), padded to at least headerSize bytes,
// then the compressed body.
std::vector<uint8_t> MakeWebArchive(const std::vector<std::pair<uint32_t, uint32_t>>& levels,
                                    uint32_t levelsBeforeReady, const std::vector<uint8_t>& compressedBody,
                                    uint32_t headerSize = 0);

// The bytes of an archived file from a memory reader's blocks; empty when
// the reader does not list it.
std::vector<uint8_t> ReadArchivedFile(const CompressedFileStream& reader, const std::string& name);
