#pragma once
// Writes streamed web archive bodies for the tests: a directory of files,
// LZMA-compressed with the SDK's encoder.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "PlatformDependent/CommonWebPlugin/CompressedFileStreamDiskCache.h"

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

// A cache folder of the test's own under the temporary folder: one
// entry folder per URL leaf. Deleted with everything in it at the end.
class FolderCache : public DownloadCache
{
public:
    FolderCache();
    ~FolderCache() override;

    std::string GetCachePath(const std::string& url) override;
    std::string GetTemporaryFolder() override;
    bool CreateCacheFolder() override;
    bool DeleteFromCache(const std::string& url) override;
    int64_t GetFreeSpace() override { return freeSpace; }
    void AddSpaceUsed(int64_t bytes) override { spaceUsed += bytes; }

    int64_t freeSpace = 1 << 30;
    int64_t spaceUsed = 0;

private:
    std::string m_Root;
};
