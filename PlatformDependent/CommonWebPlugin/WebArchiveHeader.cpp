#include "PlatformDependent/CommonWebPlugin/WebArchiveHeader.h"

#include <algorithm>
#include <cstring>

namespace
{
const char kSignature[] = "MivraWeb";
// Version texts are short; a longer one marks no archive, and keeps the
// parser, which runs again on every arrival of bytes, from rescanning a
// whole download for a NUL.
const size_t kMaxVersionStringLength = 256;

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

    // A text up to its NUL, which must lie inside the bytes: kNeedsMoreData
    // when it does not yet, kInvalid when it is too long.
    int ReadString(std::string& text)
    {
        size_t searched = std::min(Remaining(), kMaxVersionStringLength + 1);
        const void* nul = searched ? std::memchr(m_Position, 0, searched) : nullptr;
        if (nul == nullptr)
            return searched > kMaxVersionStringLength ? kWebArchiveHeaderInvalid
                                                      : kWebArchiveHeaderNeedsMoreData;
        const auto* terminator = static_cast<const uint8_t*>(nul);
        text.assign(reinterpret_cast<const char*>(m_Position), static_cast<size_t>(terminator - m_Position));
        m_Position = terminator + 1;
        return kWebArchiveHeaderComplete;
    }

private:
    const uint8_t* m_Position;
    const uint8_t* m_End;
};
} // namespace

int ParseWebArchiveHeader(WebArchiveHeader& header, const uint8_t* begin, const uint8_t* end)
{
    // Bytes that stop matching the signature are no archive, however few.
    size_t count = static_cast<size_t>(end - begin);
    if (count == 0)
        return kWebArchiveHeaderNeedsMoreData;
    if (std::memcmp(begin, kSignature, std::min(count, sizeof(kSignature))) != 0)
        return kWebArchiveHeaderInvalid;
    if (count < sizeof(kSignature))
        return kWebArchiveHeaderNeedsMoreData;

    HeaderReader reader(begin + sizeof(kSignature), end);
    if (!reader.ReadBigEndian(header.formatVersion))
        return kWebArchiveHeaderNeedsMoreData;
    for (std::string* text : {&header.versionString1, &header.versionString2})
        if (int result = reader.ReadString(*text); result != kWebArchiveHeaderComplete)
            return result;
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
