/*
 * Checks what ParseWebArchiveHeader answers for complete, cut and malformed headers. HeaderBytes
 * appends single fields, MakeHeader puts them together into a header, and Parse hands the first
 * bytes of it to the parser. The answer is one of three: complete, invalid, or more data needed,
 * and much of the testing is about keeping the last two apart, because a download delivers the
 * header in pieces.
 */
#include <gtest/gtest.h>

#include "PlatformDependent/CommonWebPlugin/WebArchiveHeader.h"

namespace
{
// Writes header fields in file order.
struct HeaderBytes
{
    std::vector<uint8_t> bytes;

    // Strings are stored with a closing NUL and no length, so a reader knows where one ends only
    // when the NUL has arrived.
    HeaderBytes& Text(const std::string& text)
    {
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
        return *this;
    }
    // Appends the value with its highest byte first: 200 becomes 00 00 00 C8.
    HeaderBytes& Word(uint32_t value)
    {
        // The shift must be signed: the loop ends when it drops from 0 to -8.
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<uint8_t>(value >> shift));
        return *this;
    }
};

// A complete header: every field, then padding up to a small headerSize; a
// headerSize of 0 stands for the header's own length.
std::vector<uint8_t> MakeHeader(uint32_t formatVersion, uint32_t headerSize, uint32_t levelsBeforeReady,
                                uint32_t levelCount, const std::string& signature = "MivraWeb",
                                const std::string& version = "3.0.0f5")
{
    HeaderBytes header;
    header.Text(signature).Word(formatVersion).Text(version).Text("build").Word(7).Word(headerSize);
    header.Word(levelsBeforeReady).Word(levelCount);
    // Gives each level ends that can be told apart: level 0 gets (100, 1000), level 1 gets (200,
    // 2000).
    for (uint32_t level = 0; level < levelCount; ++level)
        header.Word(100 * (level + 1)).Word(1000 * (level + 1));
    if (formatVersion >= 2)
        header.Word(0xABCD);
    // The length is known only after all fields are written, so the size word is patched
    // afterwards. Overwriting it in place leaves the length unchanged.
    if (headerSize == 0)
    {
        HeaderBytes size;
        size.Word(static_cast<uint32_t>(header.bytes.size()));
        // Offset of the size word: signature, format version, version text, "build" with its NUL
        // (6) and the word 7 (4). With the default texts that is 9 + 4 + 8 + 6 + 4 = 31. A change
        // to the fields before it must be repeated here.
        size_t at = signature.size() + 1 + 4 + version.size() + 1 + 6 + 4;
        std::copy(size.bytes.begin(), size.bytes.end(), header.bytes.begin() + at);
    }
    // Only ever lengthens the header: a headerSize of 20 leaves the fields whole, and one of
    // 0xFFFFFFFF stays a bare claim instead of asking for 4 GB of padding.
    if (header.bytes.size() < headerSize && headerSize <= 4096)
        header.bytes.resize(headerSize, 0xEE);
    return header.bytes;
}

// Parses the first count bytes into a fresh header, so no call sees the fields of an earlier one.
// The count must not exceed the size of bytes. The fields are copied out whatever the result, so a
// test can also look at a header that was not completed.
int Parse(const std::vector<uint8_t>& bytes, size_t count, WebArchiveHeader* out = nullptr)
{
    WebArchiveHeader header;
    int result = ParseWebArchiveHeader(header, bytes.data(), bytes.data() + count);
    if (out)
        *out = header;
    return result;
}

// Version 1 with two levels: 9 + 4 + 8 + 6 + 4 + 4 + 4 + 4 + 16 = 59 bytes.
constexpr uint32_t kV1Length = 59;
} // namespace

TEST(WebArchiveHeader, CompleteHeaderKeepsEveryField)
{
    // The fields take 63 bytes: 43 without levels, 16 for two levels and 4 for the trailing word.
    // The other 17 up to 80 are padding.
    std::vector<uint8_t> bytes = MakeHeader(2, 80, 1, 2);
    WebArchiveHeader header;
    ASSERT_EQ(Parse(bytes, bytes.size(), &header), kWebArchiveHeaderComplete);
    EXPECT_TRUE(header.parsed);
    EXPECT_EQ(header.formatVersion, 2u);
    EXPECT_EQ(header.versionString1, "3.0.0f5");
    EXPECT_EQ(header.versionString2, "build");
    EXPECT_EQ(header.reservedWord, 7u);
    EXPECT_EQ(header.headerSize, 80u);
    EXPECT_EQ(header.levelsBeforeReady, 1u);
    // Stops the test here if a level is missing, since the next check indexes the second one.
    ASSERT_EQ(header.levels.size(), 2u);
    EXPECT_EQ(header.levels[1], std::make_pair(200u, 2000u));
    EXPECT_EQ(header.trailingWord, 0xABCDu);
}

TEST(WebArchiveHeader, TrailingWordOnlyFromVersionTwo)
{
    // 0xFFFFFFFF shows that the version is compared as unsigned; read as -1 it would count as
    // below 2 and lose its trailing word.
    for (uint32_t version : {0u, 1u, 2u, 3u, 0xFFFFFFFFu})
    {
        std::vector<uint8_t> bytes = MakeHeader(version, 0, 0, 2);
        WebArchiveHeader header;
        EXPECT_EQ(Parse(bytes, bytes.size(), &header), kWebArchiveHeaderComplete) << version;
        EXPECT_EQ(header.trailingWord, version >= 2 ? 0xABCDu : 0u) << version;
        // A version-2 header cut before its trailing word waits for it.
        if (version >= 2)
        {
            EXPECT_EQ(Parse(bytes, bytes.size() - 1), kWebArchiveHeaderNeedsMoreData) << version;
        }
    }
}

TEST(WebArchiveHeader, ResultTable)
{
    std::vector<uint8_t> valid = MakeHeader(1, kV1Length, 2, 2);
    ASSERT_EQ(valid.size(), kV1Length);
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t count;
        int expected;
    };
    // The counts cut the valid header at known offsets: the signature ends at 9, the format
    // version at 13, the first version string at 21 and the level table at 59. So 11 falls inside
    // the format version, and 56 leaves one byte of the last level's decompressed end.
    std::vector<Case> cases = {
        {"empty", valid, 0, kWebArchiveHeaderNeedsMoreData},
        {"first five letters, no NUL", valid, 5, kWebArchiveHeaderNeedsMoreData},
        {"signature only", valid, 9, kWebArchiveHeaderNeedsMoreData},
        {"inside the format version", valid, 11, kWebArchiveHeaderNeedsMoreData},
        {"first version string without its NUL", valid, 15, kWebArchiveHeaderNeedsMoreData},
        {"second version string missing", valid, 21, kWebArchiveHeaderNeedsMoreData},
        {"inside the level table", valid, kV1Length - 3, kWebArchiveHeaderNeedsMoreData},
        {"one letter more", MakeHeader(1, 0, 0, 0, "MivraWebX"), 64, kWebArchiveHeaderInvalid},
        {"lower case", MakeHeader(1, 0, 0, 0, "mivraweb"), 40, kWebArchiveHeaderInvalid},
        {"other text", MakeHeader(1, 0, 0, 0, "<html>"), 40, kWebArchiveHeaderInvalid},
        // The signature is judged only once its NUL has arrived.
        {"one letter more, nine bytes", MakeHeader(1, 0, 0, 0, "MivraWebX"), 9,
         kWebArchiveHeaderNeedsMoreData},
        {"signature then text without a NUL", MakeHeader(1, 0, 0, 0, "MivraWebXYZ"), 11,
         kWebArchiveHeaderNeedsMoreData},
        {"first bytes differ", MakeHeader(1, 0, 0, 0, "<html>"), 3, kWebArchiveHeaderNeedsMoreData},
        {"version text of 256", MakeHeader(1, 0, 0, 0, "MivraWeb", std::string(256, 'v')), 400,
         kWebArchiveHeaderComplete},
        {"version text of 5000", MakeHeader(1, 0, 0, 0, "MivraWeb", std::string(5000, 'v')), 6000,
         kWebArchiveHeaderComplete},
        {"long version text, cut", MakeHeader(1, 0, 0, 0, "MivraWeb", std::string(5000, 'v')), 4000,
         kWebArchiveHeaderNeedsMoreData},
        {"levels before ready equal to the count", MakeHeader(1, kV1Length, 2, 2), kV1Length,
         kWebArchiveHeaderComplete},
        {"levels before ready one more", MakeHeader(1, kV1Length, 3, 2), kV1Length, kWebArchiveHeaderInvalid},
        {"no levels", MakeHeader(1, 0, 0, 0), kV1Length - 16, kWebArchiveHeaderComplete},
        {"header size past the bytes", MakeHeader(1, 200, 0, 2), kV1Length, kWebArchiveHeaderNeedsMoreData},
        {"header size present", MakeHeader(1, 200, 0, 2), 200, kWebArchiveHeaderComplete},
        // The body would start inside the header.
        {"header size below the header", MakeHeader(1, 20, 0, 2), kV1Length, kWebArchiveHeaderInvalid},
        {"header size 0xFFFFFFFF", MakeHeader(1, 0xFFFFFFFF, 0, 2), kV1Length,
         kWebArchiveHeaderNeedsMoreData},
    };
    // Some counts are deliberately larger than their header and mean all of it: 64 becomes 44 for
    // "MivraWebX", and 6000 becomes 5036 for the version text of 5000.
    for (const Case& c : cases)
        EXPECT_EQ(Parse(c.bytes, std::min(c.count, c.bytes.size())), c.expected) << c.name;
}

TEST(WebArchiveHeader, HugeLevelCountsWaitWithoutReservingTheTable)
{
    // 2^29 entries would wrap a 32-bit table size to 0; 0xFFFFFFFF would ask
    // for 32 GB. Neither fits in the bytes given, so both wait for more.
    for (uint32_t count : {1u << 29, (1u << 29) + 1, 0xFFFFFFFFu})
    {
        HeaderBytes header;
        // Built by hand because MakeHeader would write out every level it announces, 8 bytes for
        // each of 2^29 or more.
        header.Text("MivraWeb").Word(1).Text("v").Text("w").Word(0).Word(0).Word(0).Word(count);
        // Room for 8 entries of 8 bytes. That matters for 2^29 + 1: its table size would wrap to 8
        // in 32 bits and seem to fit, so the count has to be checked without that multiplication.
        header.bytes.resize(header.bytes.size() + 64, 0);
        WebArchiveHeader parsed;
        EXPECT_EQ(Parse(header.bytes, header.bytes.size(), &parsed), kWebArchiveHeaderNeedsMoreData) << count;
        EXPECT_EQ(parsed.levels.capacity(), 0u) << count;
    }
}

TEST(WebArchiveHeader, EveryPrefixOfAValidHeaderAsksForMore)
{
    // The fields end at 43 + 24 + 4 = 71 bytes and padding fills the rest up to 90. Prefixes of 71
    // to 89 bytes therefore hold every field, and only headerSize keeps them waiting.
    std::vector<uint8_t> bytes = MakeHeader(2, 90, 1, 3);
    for (size_t count = 0; count < bytes.size(); ++count)
    {
        int result = Parse(bytes, count);
        // Short of headerSize bytes nothing is complete.
        EXPECT_EQ(result, kWebArchiveHeaderNeedsMoreData) << count;
    }
    EXPECT_EQ(Parse(bytes, bytes.size()), kWebArchiveHeaderComplete);
}
