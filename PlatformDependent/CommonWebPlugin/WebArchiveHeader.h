#pragma once
// The header of a streamed web archive: signature, versions, where the
// compressed body starts and the level table that divides it.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct WebArchiveHeader
{
    uint32_t formatVersion = 0;
    std::string versionString1;
    std::string versionString2;
    uint32_t reservedWord = 0;
    uint32_t headerSize = 0;
    uint32_t trailingWord = 0;
    uint32_t levelsBeforeReady = 0;
    // Per level: (compressedEnd, uncompressedEnd).
    std::vector<std::pair<uint32_t, uint32_t>> levels;
    bool parsed = false;
};

enum WebArchiveHeaderResult
{
    kWebArchiveHeaderComplete = 0,
    kWebArchiveHeaderNeedsMoreData = 1,
    kWebArchiveHeaderInvalid = 2,
};

// Parses the first bytes of a download, [begin, end). Reads nothing past end
// and reserves the level table only once it is known to fit.
int ParseWebArchiveHeader(WebArchiveHeader& header, const uint8_t* begin, const uint8_t* end);

// The bytes begin with the whole signature, its NUL included: whatever
// follows, they are meant as an archive.
bool HasWebArchiveSignature(const uint8_t* begin, const uint8_t* end);
