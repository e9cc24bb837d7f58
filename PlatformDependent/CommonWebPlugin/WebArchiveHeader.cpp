#include "PlatformDependent/CommonWebPlugin/WebArchiveHeader.h"

#include <cstring>

namespace
{
const char kSignature[] = "MivraWeb";

// A cursor over the given bytes; every read fails once the bytes run out.
class HeaderReader
{
public:
    HeaderReader(const uint8_t* begin, const uint8_t* end) : m_Position(begin), m_End(end) {}

    size_t Remaining() const { return static_cast<size_t>(m_End - m_Position); }

    bool ReadBigEndian(uint32_t& value)
    {
        if (Remaining() < 4)
            return false;
        value = uint32_t(m_Position[0]) << 24 | uint32_t(m_Position[1]) << 16 | uint32_t(m_Position[2]) << 8 |
                uint32_t(m_Position[3]);
        m_Position += 4;
        return true;
    }

    // A text up to its NUL, which must lie inside the bytes.
    bool ReadString(std::string& text)
    {
        const void* nul = Remaining() > 0 ? std::memchr(m_Position, 0, Remaining()) : nullptr;
        if (nul == nullptr)
            return false;
        const auto* terminator = static_cast<const uint8_t*>(nul);
        text.assign(reinterpret_cast<const char*>(m_Position), static_cast<size_t>(terminator - m_Position));
        m_Position = terminator + 1;
        return true;
    }

private:
    const uint8_t* m_Position;
    const uint8_t* m_End;
};
} // namespace

int ParseWebArchiveHeader(WebArchiveHeader& header, const uint8_t* begin, const uint8_t* end)
{
    // The signature is the text up to the first NUL.
    HeaderReader reader(begin, end);
    std::string signature;
    if (!reader.ReadString(signature))
        return kWebArchiveHeaderNeedsMoreData;
    if (signature != kSignature)
        return kWebArchiveHeaderInvalid;
    if (!reader.ReadBigEndian(header.formatVersion) || !reader.ReadString(header.versionString1) ||
        !reader.ReadString(header.versionString2))
        return kWebArchiveHeaderNeedsMoreData;
    uint32_t levelCount = 0;
    if (!reader.ReadBigEndian(header.reservedWord) || !reader.ReadBigEndian(header.headerSize))
        return kWebArchiveHeaderNeedsMoreData;
    if (header.headerSize > static_cast<size_t>(end - begin))
        return kWebArchiveHeaderNeedsMoreData;
    if (!reader.ReadBigEndian(header.levelsBeforeReady) || !reader.ReadBigEndian(levelCount))
        return kWebArchiveHeaderNeedsMoreData;
    if (header.levelsBeforeReady > levelCount)
        return kWebArchiveHeaderInvalid;

    // In 64 bits: a count of 2^29 or more would wrap the table size.
    if (reader.Remaining() < uint64_t(levelCount) * 8)
        return kWebArchiveHeaderNeedsMoreData;
    header.levels.resize(levelCount);
    for (auto& level : header.levels)
    {
        reader.ReadBigEndian(level.first);
        reader.ReadBigEndian(level.second);
    }

    header.trailingWord = 0;
    if (header.formatVersion >= 2 && !reader.ReadBigEndian(header.trailingWord))
        return kWebArchiveHeaderNeedsMoreData;
    // A body that would start inside the header is no archive.
    if (header.headerSize < static_cast<size_t>(end - begin) - reader.Remaining())
        return kWebArchiveHeaderInvalid;
    header.parsed = true;
    return kWebArchiveHeaderComplete;
}

bool HasWebArchiveSignature(const uint8_t* begin, const uint8_t* end)
{
    return static_cast<size_t>(end - begin) >= sizeof(kSignature) &&
           std::memcmp(begin, kSignature, sizeof(kSignature)) == 0;
}
