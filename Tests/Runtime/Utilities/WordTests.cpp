/*
 * Fixes the exact behaviour of the string helpers: ASCII case changes, comparison, splitting,
 * formatting, number parsing and file names made from URLs. Tables of inputs and results cover the
 * edges, such as truncation, saturation and malformed numbers, and report the failing input. The
 * parsers read as far as the text makes sense and ignore the rest, while the numeric check judges
 * the whole text. A random test closes the file by checking which characters a generated name may
 * hold.
 */
#include "Runtime/Utilities/Word.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <random>

namespace
{
// Reduces a comparison result to -1, 0 or 1, so that the table needn't fix its size: -7 gives 0 -
// 1 = -1.
int Sign(int value)
{
    return (value > 0) - (value < 0);
}

TEST(Word, CaseChangesOnlyAsciiLetters)
{
    // '@', '[', '`' and '{' sit directly beside the letter ranges in ASCII, so a range test that
    // is off by one would change them. The last two bytes are one non-ASCII letter, which must
    // stay as it is.
    std::string text = "aZ09_@[`{\xC3\xA9";
    EXPECT_EQ(LowerCaseCopy(text), "az09_@[`{\xC3\xA9");
    EXPECT_EQ(UpperCaseCopy(text), "AZ09_@[`{\xC3\xA9");
    UpperCaseInPlace(text);
    EXPECT_EQ(text, "AZ09_@[`{\xC3\xA9");
    LowerCaseInPlace(text);
    EXPECT_EQ(text, "az09_@[`{\xC3\xA9");
}

TEST(Word, CompareStringsNoCase)
{
    struct Case
    {
        const char* a;
        const char* b;
        int sign;
    };
    // '[' is 0x5B, between 'A' (0x41) and 'a' (0x61). Its place before "a" shows that letters are
    // compared in lower case; folding to upper case would reverse the sign.
    const Case cases[] = {
        {"ABC", "abd", -1}, {"abc", "ABC", 0}, {"", "", 0},       {"ab", "abc", -1},
        {"b", "A", 1},      {"[", "a", -1},    {"\xC3", "a", -1}, // high bytes compare as signed characters
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sign(CompareStringsNoCase(c.a, c.b)), c.sign) << c.a << " vs " << c.b;
    // Here the value itself counts: the difference of the first two lowered characters that
    // differ.
    EXPECT_EQ(CompareStringsNoCase("ABC", "abd"), 'c' - 'd');

    // The limit of 3 ends the comparison before 'X' and 'y'; with 4 they decide it. A limit past
    // the end, as with 100 below, stops at the NUL.
    EXPECT_EQ(CompareStringsNoCaseN("abcX", "ABCy", 3), 0);
    EXPECT_LT(CompareStringsNoCaseN("abcX", "ABCy", 4), 0);
    EXPECT_EQ(CompareStringsNoCaseN("a", "b", 0), 0);
    EXPECT_EQ(CompareStringsNoCaseN("ab", "AB", 100), 0);
}

TEST(Word, PrefixAndSuffix)
{
    EXPECT_TRUE(HasPrefix(std::string("m_LocalPosition.x"), "m_LocalPosition"));
    EXPECT_TRUE(HasPrefix(std::string("abc"), ""));
    EXPECT_FALSE(HasPrefix(std::string("ab"), "abc"));
    EXPECT_FALSE(HasPrefix(std::string("Abc"), "ab"));
    // The prefix ends at its first NUL.
    EXPECT_TRUE(HasPrefix(std::string("ab"), std::string("ab\0zz", 5)));
    EXPECT_TRUE(HasPrefixCString("abc", "ab"));
    EXPECT_TRUE(HasPrefixCString("", ""));
    EXPECT_FALSE(HasPrefixCString("a", "ab"));

    EXPECT_TRUE(HasSuffix("file.txt", ".txt"));
    EXPECT_TRUE(HasSuffix("x", ""));
    EXPECT_FALSE(HasSuffix("txt", ".txt"));
    EXPECT_FALSE(HasSuffix("file.TXT", ".txt"));
}

TEST(Word, Concatenation)
{
    EXPECT_EQ(ConcatStringAndCString("ab", "cd"), "abcd");
    EXPECT_EQ(ConcatCStrings("", "cd"), "cd");
    EXPECT_EQ(ConcatCStringAndString("ab", ""), "ab");
}

TEST(Word, SplitStringDropsEmptyParts)
{
    using Parts = std::vector<std::string>;
    EXPECT_EQ(SplitString("//a//b/", '/'), (Parts{"a", "b"}));
    EXPECT_EQ(SplitString("a", '/'), (Parts{"a"}));
    EXPECT_EQ(SplitString("", '/'), Parts{});
    EXPECT_EQ(SplitString("///", '/'), Parts{});
    EXPECT_EQ(SplitString("a b,c", ','), (Parts{"a b", "c"}));
}

TEST(Word, FormatStringCutsAt10239Characters)
{
    EXPECT_EQ(FormatString("%s=%d", "x", 5), "x=5");
    std::string longText(20000, 'q');
    std::string formatted = FormatString("%s", longText.c_str());
    EXPECT_EQ(formatted, std::string(10239, 'q'));
    // Outside text passed through "%s" keeps its '%' signs.
    EXPECT_EQ(FormatString("%s", "100% %s %n"), "100% %s %n");
}

TEST(Word, FormatNumbers)
{
    EXPECT_EQ(FormatInt(-42, "%i"), "-42");
    EXPECT_EQ(FormatInt(7, "%03d"), "007");
    // Formats written for 32-bit long are still right for every int.
    EXPECT_EQ(FormatInt(INT_MIN, "%li"), "-2147483648");
    EXPECT_EQ(FormatInt(-1, "%5ld|"), "   -1|");
    // The "%%" ahead of the conversion must come out as one '%' and not be taken for the
    // conversion itself.
    EXPECT_EQ(FormatInt(INT_MAX, "100%% %i"), "100% 2147483647");
    EXPECT_EQ(FormatFloat(1.5f, "%.2f"), "1.50");
    EXPECT_EQ(FormatFloat(NAN, "%f"), "NaN");
    EXPECT_EQ(FormatFloat(-INFINITY, "%f"), "-Infinity");
    EXPECT_EQ(FormatFloat(INFINITY, "%f"), "Infinity");
    // The results hold at most 255 characters.
    EXPECT_EQ(FormatInt(1, "%300d").size(), 255u);
    // FLT_MAX has 39 digits before the point, so with the point and 200 decimals it is 240
    // characters long. Padding to 300 takes it past the limit.
    EXPECT_EQ(FormatFloat(FLT_MAX, "%300.200f").size(), 255u);
}

TEST(Word, FormatHexBytes)
{
    std::uint8_t bytes[20];
    // 17 is 0x11, so the first 16 bytes are 00, 11 up to ff. From 16 on the product wraps: 16 * 17
    // = 272 becomes 0x10.
    for (int i = 0; i < 20; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 17);
    EXPECT_EQ(FormatHex16Bytes(bytes), "00112233445566778899aabbccddeeff");
    EXPECT_EQ(FormatHex20Bytes(bytes), "00112233445566778899aabbccddeeff10213243");
}

TEST(Word, FormatByteSize)
{
    struct Case
    {
        std::int64_t count;
        const char* text;
    };
    // Each unit takes over at half its size, so 512 bytes already read "0.5 KB". Rounding can show
    // the full 512 just below a switch: 524287 / 1024 = 511.999 prints as "512.0 KB", and one byte
    // more gives "0.5 MB". Gigabytes have two decimals.
    const Case cases[] = {
        {-1, "Unknown"},
        {0, "0 B"},
        {511, "511 B"},
        {512, "0.5 KB"},
        {524287, "512.0 KB"},
        {524288, "0.5 MB"},             // megabytes from 512 KiB on
        {1024 * 1024 + 1023, "1.0 MB"}, // truncated kibibytes
        {512ll * 1024 * 1024 - 1, "512.0 MB"},
        {512ll * 1024 * 1024, "0.50 GB"},
        {INT64_MAX, "8589934592.00 GB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatByteSize(c.count), c.text) << c.count;
}

TEST(Word, ParseIntSaturates)
{
    struct Case
    {
        const char* text;
        int value;
    };
    // Leading spaces and a sign are accepted, and reading stops at the first character that isn't
    // a digit, so "0x10" gives the 0 before the 'x'. Values outside int go to the nearer limit,
    // however long the text.
    const Case cases[] = {
        {"42", 42},
        {"  -17xyz", -17},
        {"+5", 5},
        {"", 0},
        {"abc", 0},
        {"-", 0},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"-2147483649", INT_MIN},
        {"99999999999999999999999999999999", INT_MAX},
        {"-99999999999999999999999999999999", INT_MIN},
        {"0x10", 0},
        {"1.9", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseInt(c.text), c.value) << c.text;
}

TEST(Word, ParseFloat)
{
    struct Case
    {
        const char* text;
        float value;
    };
    // An exponent without digits is ignored, so "1e" is 1. "0e99999" must stay 0: multiplying zero
    // by an infinite power of ten would give NaN.
    const Case cases[] = {
        {"1.5", 1.5f},
        {" \t\n\r\v\f-2.25", -2.25f},
        {"+3", 3.0f},
        {".5", 0.5f},
        {"5.", 5.0f},
        {"1e3", 1000.0f},
        {"1E+2", 100.0f},
        {"25e-1", 2.5f},
        {"1e", 1.0f},
        {"1.5x7", 1.5f},
        {"", 0.0f},
        {"-", 0.0f},
        {"abc", 0.0f},
        {"1,5", 1.0f}, // only '.' is a decimal point
        {"3.4028235e38", FLT_MAX},
        {"1e39", INFINITY},
        {"-1e39", -INFINITY},
        {"1e-50", 0.0f},
        // Huge exponents saturate: no overflow, no endless loop.
        {"1e99999999999999999999", INFINITY},
        {"1e-99999999999999999999", 0.0f},
        {"0e99999", 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseFloat(c.text), c.value) << c.text;
    EXPECT_FLOAT_EQ(ParseFloat("0.1"), 0.1f);
    EXPECT_FLOAT_EQ(ParseFloat("123.456e2"), 12345.6f);
    // -0.0 == 0.0 is true, so the sign has to be examined separately.
    EXPECT_TRUE(std::signbit(ParseFloat("-0")));
}

TEST(Word, ParseFloatLongDigitRuns)
{
    EXPECT_EQ(ParseFloat(("1." + std::string(1000, '0')).c_str()), 1.0f);
    EXPECT_EQ(ParseFloat(("0." + std::string(1000, '0') + "1").c_str()), 0.0f);
    EXPECT_FLOAT_EQ(ParseFloat(("0." + std::string(1000, '3')).c_str()), 1.0f / 3.0f);
    EXPECT_EQ(ParseFloat(std::string(1000, '9').c_str()), INFINITY);
    // This is 10^350 * 10^-349 = 10. The digits alone exceed the range of a double, so digits and
    // exponent have to be weighed together before anything overflows.
    EXPECT_FLOAT_EQ(ParseFloat(("1" + std::string(350, '0') + "e-349").c_str()), 10.0f);
    EXPECT_FLOAT_EQ(ParseFloat(("0." + std::string(350, '7') + "e1").c_str()), 7.7777777f);
}

TEST(Word, LooksNumeric)
{
    struct Case
    {
        const char* text;
        bool numeric;
    };
    // Digits with at most one '.' or ',' pass, and at least one digit is required; signs, spaces
    // and exponents fail. Passing doesn't mean that ParseFloat reads it all: it takes "1,5" as 1.
    const Case cases[] = {
        {"1.5", true}, {"1,5", true},   {"12", true},  {".5", true},  {"1.5.0", false}, {".", false},
        {"", false},   {"1.,5", false}, {"-1", false}, {" 1", false}, {"1e3", false},   {",", false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(LooksNumeric(c.text), c.numeric) << c.text;
        EXPECT_EQ(LooksNumericCString(c.text), c.numeric) << c.text;
    }
}

TEST(Word, MakeFileNameFromURL)
{
    struct Case
    {
        const char* url;
        const char* name;
    };
    // Other characters become '_' and their hex code, so ':' (0x3A) turns into "_3a", and a run of
    // slashes becomes one '-'. A byte above 0x7F is widened with its sign first, hence the eight
    // digits of "_ffffffc3".
    const Case cases[] = {
        {"a:b/C", "a_3ab-C"}, // the last run keeps its case
        {"x%2Fy", "x-y"},     // an escaped '/' is a '-' too
        {"x%41", "xa"},       // decoded letters are lowered
        {"a b?c", "a b"},     // the query is dropped
        {"x%2e", "x_2e"},     // a decoded '.' is escaped
        {"x%zz", "x_00"},     // a bad hex digit counts as 0
        {"AB%4", "ab_254"},   // '%' without two characters after it
        {"Http://Host.COM//a///B.png", "http_3a-host_2ecom-a-b_2epng"},
        {"ends/", "ends-"},
        {"\xC3\xA9t\xC3\xA9", "_ffffffc3_ffffffa9t_ffffffc3_ffffffa9"},
        {"", ""},
        {"?query", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeFileNameFromURL(c.url), c.name) << c.url;
}

// What callers building a cache path from the name rely on.
TEST(Word, MakeFileNameFromURLNeverNamesAPathComponentOfItsOwn)
{
    std::mt19937 random(12345);
    for (int round = 0; round < 2000; ++round)
    {
        std::string url(random() % 40, '\0');
        for (char& c : url)
            c = static_cast<char>(random() % 4 == 0 ? "%/?.:"[random() % 5] : random() % 256);
        std::string name = MakeFileNameFromURL(url);
        for (char c : name)
        {
            // With '.' and '/' shut out, a name can be neither ".." nor a path of several parts.
            // An empty name passes, as there is nothing to check.
            bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == ' ' || c == '-' || c == '_';
            ASSERT_TRUE(allowed) << "byte " << static_cast<int>(c) << " in the name of a " << url.size()
                                 << "-byte URL";
        }
    }
}
} // namespace
