/*
 * Checks conversion between UTF-8 and UTF-16 in both directions. Tables of named cases drive the
 * vector, string and buffer wrappers and require them to agree, while separate tests call the
 * cores directly to see where their source and target pointers stop. A last test feeds random byte
 * mixes to the decoder and compares it with iconv. The decoder accepts text with an incomplete
 * sequence at its end and drops that tail, whereas the well-formedness check and iconv refuse it,
 * so the tests treat the two notions of validity separately.
 */
#include "Runtime/Utilities/UTF8.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iconv.h>
#include <random>

namespace
{
using Units = std::vector<std::uint16_t>;

// `converted` is the wrapper's return value, not a promise that the text is well formed: an
// incomplete sequence at the end still converts, with `units` holding what came before it. For
// refused text `units` is empty, even when good text came first.
struct DecodeCase
{
    const char* name;
    std::string utf8;
    bool converted;
    Units units;
};

// GoogleTest finds this by argument-dependent lookup and uses it to name the parameter in its
// messages; without it the struct would be dumped as raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* out)
{
    *out << c.name;
}

class UTF8ToUTF16 : public testing::TestWithParam<DecodeCase>
{
};

TEST_P(UTF8ToUTF16, VectorAndBufferWrappersAgree)
{
    const DecodeCase& c = GetParam();

    Units vector{0x1234}; // replaced, never appended to
    EXPECT_EQ(c.converted, ConvertUTF8StringToUTF16(c.utf8, vector));
    EXPECT_EQ(c.units, vector);

    // One unit per input byte is enough, since one to three bytes give one unit and four bytes
    // give two. The extra element keeps the buffer non-empty for empty text.
    Units buffer(c.utf8.size() + 1, 0xBEEF);
    // No case has 99 units, so a wrapper that leaves the count unset is noticed, also when the
    // conversion is refused and the count must be 0.
    std::size_t count = 99;
    EXPECT_EQ(c.converted, ConvertUTF8ToUTF16(c.utf8.data(), c.utf8.size(), buffer.data(), count));
    // This has to stop the test on failure, because the count is used next to form an iterator
    // into the buffer.
    ASSERT_EQ(c.units.size(), count);
    EXPECT_EQ(c.units, Units(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(count)));

    // A successful conversion may have dropped a tail, so the round trip decides whether the text
    // was complete. For "ab\xF5" the units are 'a' and 'b', which encode to "ab"; that differs
    // from the input, and the text must not count as well formed.
    bool complete = c.converted && [&]
    {
        std::string back;
        ConvertUTF16ToUTF8String(c.units, back);
        return back == c.utf8;
    }();
    EXPECT_EQ(complete, IsWellFormedUTF8(c.utf8.data(), c.utf8.size()));
}

const std::string kLongASCII = "0123456789abcdefghij"; // longer than the eight-byte fast path

INSTANTIATE_TEST_SUITE_P(
    Cases, UTF8ToUTF16,
    testing::Values(DecodeCase{"Empty", "", true, {}}, DecodeCase{"ASCII", "Az~", true, {'A', 'z', '~'}},
                    DecodeCase{"TwoBytes", "\xC3\xA9", true, {0x00E9}},
                    DecodeCase{"ThreeBytes", "\xE2\x82\xAC", true, {0x20AC}},
                    DecodeCase{"FourBytesBecomeAPair", "\xF0\x9F\x98\x80", true, {0xD83D, 0xDE00}},
                    DecodeCase{"Boundaries",
                               "\x7F\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF4\x8F\xBF\xBF",
                               true,
                               {0x7F, 0x7FF, 0x800, 0xFFFF, 0xDBFF, 0xDFFF}},
                    DecodeCase{"LongASCIIThenTwoBytes", kLongASCII + "\xC3\xA9", true,
                               []
                               {
                                   // Copying characters straight into units is right for ASCII
                                   // alone; a higher byte may be negative as a char and would
                                   // widen to a wrong unit.
                                   Units u(kLongASCII.begin(), kLongASCII.end());
                                   u.push_back(0xE9);
                                   return u;
                               }()},
                    DecodeCase{"OverlongTwoBytes", "a\xC0\x80", false, {}},
                    DecodeCase{"OverlongThreeBytes", "\xE0\x80\xAF", false, {}},
                    DecodeCase{"OverlongFourBytes", "\xF0\x80\x80\xAF", false, {}},
                    DecodeCase{"LeadF5", "\xF5\x80\x80\x80", false, {}},
                    DecodeCase{"AboveUnicode", "\xF4\x90\x80\x80", false, {}},
                    DecodeCase{"FiveByteForm", "\xF8\x88\x80\x80\x80", false, {}},
                    DecodeCase{"LoneContinuation", "\x80", false, {}},
                    DecodeCase{"EncodedSurrogate", "\xED\xA0\x80", false, {}},
                    DecodeCase{"BadContinuation", "\xC3\x41", false, {}},
                    DecodeCase{
                        "BadByteAfterGoodText", "\xE2\x82\xAC" + kLongASCII + "\xFF" + kLongASCII, false, {}},
                    DecodeCase{"BadByteInsideLongASCII", kLongASCII + "\x80" + kLongASCII, false, {}},
                    DecodeCase{"LeadF5AtEndIsATail", "ab\xF5", true, {'a', 'b'}},
                    DecodeCase{"LeadE2AtEndIsATail", "ab\xE2", true, {'a', 'b'}},
                    DecodeCase{"IncompleteThreeBytes", "x\xE2\x82", true, {'x'}},
                    DecodeCase{"IncompleteFourBytes", "\xC3\xA9\xF0\x9F\x98", true, {0xE9}}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

// There is no result flag, since the wrappers succeed for every case here: an unpaired surrogate
// is encoded by itself as three bytes, as 0xD800 becomes ED A0 80.
struct EncodeCase
{
    const char* name;
    Units units;
    std::string utf8;
};

void PrintTo(const EncodeCase& c, std::ostream* out)
{
    *out << c.name;
}

class UTF16ToUTF8 : public testing::TestWithParam<EncodeCase>
{
};

TEST_P(UTF16ToUTF8, StringAndBufferWrappersAgree)
{
    const EncodeCase& c = GetParam();

    std::string text = "old";
    EXPECT_TRUE(ConvertUTF16ToUTF8String(c.units, text));
    EXPECT_EQ(c.utf8, text);

    // Four bytes per unit is more than needed, as a lone unit takes at most three and a pair takes
    // four for two units. The last '#' therefore lies beyond any correct output and serves as a
    // guard.
    std::string buffer(c.units.size() * 4 + 1, '#');
    std::size_t count = 99;
    EXPECT_TRUE(ConvertUTF16ToUTF8(c.units.data(), c.units.size(), buffer.data(), count));
    EXPECT_EQ(c.utf8, buffer.substr(0, count));
    EXPECT_EQ('#', buffer.back());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UTF16ToUTF8,
    testing::Values(EncodeCase{"Empty", {}, ""}, EncodeCase{"ASCII", {'h', 'i'}, "hi"},
                    EncodeCase{"TwoBytes", {0xE9, 0x7FF}, "\xC3\xA9\xDF\xBF"},
                    EncodeCase{"ThreeBytes", {0x800, 0xFFFF}, "\xE0\xA0\x80\xEF\xBF\xBF"},
                    EncodeCase{"Pair", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
                    EncodeCase{"LoneHighSurrogate", {0xD800}, "\xED\xA0\x80"},
                    EncodeCase{"LoneLowSurrogate", {0xDC00}, "\xED\xB0\x80"},
                    EncodeCase{"HighSurrogateBeforeLetter",
                               {0xD800, 'A'},
                               "\xED\xA0\x80"
                               "A"},
                    EncodeCase{"PairReversed", {0xDE00, 0xD83D}, "\xED\xB8\x80\xED\xA0\xBD"}),
    [](const testing::TestParamInfo<EncodeCase>& info) { return std::string(info.param.name); });

// In strict mode the source pointer must be left on the surrogate that could not be converted, so
// a caller can tell how much was consumed.
TEST(UTF16ToUTF8Core, StrictModeStopsAtUnpairedSurrogates)
{
    struct Case
    {
        Units units;
        ConversionResult result;
        std::size_t unitsConverted;
    };
    // A high surrogate at the very end might still be completed by more input, so it counts as
    // exhausted. Followed by 'b' it can't be, and a low surrogate with nothing before it can't
    // either, so both are illegal. The 'a' in front makes the expected stop position 1.
    const Case cases[] = {
        {{'a', 0xD800}, kSourceExhausted, 1},
        {{'a', 0xD800, 'b'}, kSourceIllegal, 1},
        {{'a', 0xDC00}, kSourceIllegal, 1},
        {{0xD83D, 0xDE00}, kConversionOK, 2},
    };
    for (const Case& c : cases)
    {
        std::uint8_t target[16];
        // The encoder moves both pointers as it goes, so it gets copies and the start of the array
        // stays available for the subtraction below.
        const std::uint16_t* source = c.units.data();
        std::uint8_t* out = target;
        EXPECT_EQ(c.result,
                  EncodeUTF16ToUTF8(source, source + c.units.size(), out, target + 16, kStrictConversion));
        EXPECT_EQ(c.unitsConverted, static_cast<std::size_t>(source - c.units.data()));
    }
}

TEST(ConversionCores, AFullTargetStopsBeforeTheSequenceThatDoesNotFit)
{
    // 'a' takes one of the four bytes and the pair needs four, so three free bytes don't suffice.
    // Neither pointer may move into the pair: source and target both stop one element in.
    const std::uint16_t pair[] = {'a', 0xD83D, 0xDE00};
    std::uint8_t bytes[4];
    const std::uint16_t* source = pair;
    std::uint8_t* out = bytes;
    EXPECT_EQ(kTargetExhausted, EncodeUTF16ToUTF8(source, pair + 3, out, bytes + 4, kLenientConversion));
    EXPECT_EQ(pair + 1, source);
    EXPECT_EQ(bytes + 1, out);

    // The same in the other direction: 'a' fills one unit, and the four-byte sequence needs two
    // where one is left.
    const std::uint8_t emoji[] = {'a', 0xF0, 0x9F, 0x98, 0x80};
    std::uint16_t units[2];
    const std::uint8_t* in = emoji;
    std::uint16_t* written = units;
    EXPECT_EQ(kTargetExhausted, DecodeUTF8ToUTF16(in, emoji + 5, written, units + 2));
    EXPECT_EQ(emoji + 1, in);
    EXPECT_EQ(units + 1, written);
}

// Reference: the C library's converter, which accepts exactly the
// well-formed texts.
bool ReferenceDecode(const std::string& utf8, Units& units)
{
    // Naming the byte order keeps iconv from putting a byte-order mark first. The bytes are copied
    // into the units unchanged, which fits a little-endian host.
    iconv_t converter = iconv_open("UTF-16LE", "UTF-8");
    std::string in = utf8;
    std::string out(utf8.size() * 2 + 8, '\0');
    char* inPointer = in.data();
    char* outPointer = out.data();
    std::size_t inLeft = in.size();
    std::size_t outLeft = out.size();
    // iconv reports failure for an incomplete sequence at the end as well as for a bad byte, so
    // `ok` is stricter than the result of ConvertUTF8StringToUTF16.
    bool ok = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(converter);
    units.resize((out.size() - outLeft) / 2);
    if (!units.empty())
        std::memcpy(units.data(), out.data(), units.size() * 2);
    return ok;
}

TEST(UTF8ToUTF16Random, AgreesWithTheReferenceDecoder)
{
    // Texts of mostly well-formed sequences (boundary code points among them)
    // with stray bytes from the interesting ranges mixed in, so that every
    // branch of the decoder, valid or not, is taken many times.
    const std::string sequences[] = {"a",
                                     "\x7F",
                                     std::string(1, '\0'),
                                     "\xC2\x80",
                                     "\xC3\xA9",
                                     "\xDF\xBF",
                                     "\xE0\xA0\x80",
                                     "\xE2\x82\xAC",
                                     "\xED\x9F\xBF",
                                     "\xEE\x80\x80",
                                     "\xEF\xBF\xBF",
                                     "\xF0\x90\x80\x80",
                                     "\xF0\x9F\x98\x80",
                                     "\xF4\x8F\xBF\xBF"};
    const std::uint8_t strays[] = {0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0,
                                   0xE1, 0xED, 0xEF, 0xF0, 0xF3, 0xF4, 0xF5, 0xF8, 0xFC, 0xFE, 0xFF};
    // The fixed seed makes a failing text come up again on the next run.
    std::mt19937 random(12345);
    std::uniform_int_distribution<std::size_t> pickSequence(0, std::size(sequences) - 1);
    std::uniform_int_distribution<std::size_t> pickStray(0, std::size(strays) - 1);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> length(0, 12);
    int wellFormed = 0;
    for (int iteration = 0; iteration < 20000; ++iteration)
    {
        std::string text;
        for (int n = length(random); n > 0; --n)
            text += percent(random) < 85 ? sequences[pickSequence(random)]
                                         : std::string(1, static_cast<char>(strays[pickStray(random)]));
        SCOPED_TRACE(testing::PrintToString(text));

        Units expected;
        bool valid = ReferenceDecode(text, expected);
        Units units;
        bool converted = ConvertUTF8StringToUTF16(text, units);
        // Each unit needs at least one byte of input, which is what lets callers size a buffer by
        // the byte count.
        ASSERT_LE(units.size(), text.size());
        ASSERT_EQ(valid, IsWellFormedUTF8(text.data(), text.size()));
        wellFormed += valid;
        if (valid)
        {
            ASSERT_TRUE(converted);
            ASSERT_EQ(expected, units);
        }
        // A refused text has no units to examine further. Texts that are well formed go on through
        // the checks below with an empty tail.
        if (!converted)
            continue;

        // What was converted is a well-formed prefix; only a short tail
        // that starts with a lead byte may have been dropped.
        std::string prefix;
        // Encoding the units back shows how many input bytes they cover; whatever follows in the
        // text is the dropped tail.
        ConvertUTF16ToUTF8String(units, prefix);
        ASSERT_EQ(prefix, text.substr(0, prefix.size()));
        Units prefixUnits;
        // An unpaired surrogate would be encoded to three bytes equal to the input and pass the
        // comparison above, but the reference refuses such bytes.
        ASSERT_TRUE(ReferenceDecode(prefix, prefixUnits));
        ASSERT_EQ(prefixUnits, units);
        std::string tail = text.substr(prefix.size());
        if (!tail.empty())
        {
            // A tail starting with ASCII or a continuation byte would mean that the decoder
            // dropped something other than an unfinished sequence.
            ASSERT_GE(static_cast<std::uint8_t>(tail[0]), 0xC0);
            ASSERT_LE(tail.size(), 5u);
        }
    }
    EXPECT_GT(wellFormed, 2000); // the mix above does reach the valid paths
}
} // namespace
