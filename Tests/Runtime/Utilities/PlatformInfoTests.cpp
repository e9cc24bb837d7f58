/*
 * Tests GUID text and generation, and what the runtime finds out about its host: kernel version,
 * memory, language and processor name. The parsers run on tables of fixed text, so their rules can
 * be checked exactly. Functions that ask the real machine are checked only for properties that
 * hold on any host. The locale tests change variables of the whole process, which their fixture
 * saves and restores.
 */
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/SystemInfo.h"

#include "Tests/Runtime/Utilities/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <sys/utsname.h>

namespace
{
TEST(GUIDText, WritesEachWordLeastSignificantDigitFirst)
{
    // The words keep their order, but the hex digits inside each are reversed: 0x12345678 is
    // written as 87654321.
    GUID guid(0x12345678, 0, 0, 0xFFFFFFFF);
    EXPECT_EQ("87654321" + std::string(16, '0') + std::string(8, 'f'), GUIDToString(guid));

    char characters[33];
    // Marks the byte after the 32 digits, to show that the function writes exactly 32.
    characters[32] = '#';
    GUIDToHexChars(GUID(0x0000000A, 0x10, 0xB0000000, 0x01234567), characters);
    EXPECT_EQ("a0000000"
              "01000000"
              "0000000b"
              "76543210",
              std::string(characters, 32));
    EXPECT_EQ('#', characters[32]); // no terminating NUL
}

TEST(GUIDText, ParseReadsBackWhatWasWritten)
{
    std::vector<GUID> guids = {GUID(), GUID(0x12345678, 0x9ABCDEF0, 0x0F1E2D3C, 0xFFFFFFFF),
                               GUID(1, 2, 3, 4)};
    for (int i = 0; i < 100; ++i)
    {
        guids.emplace_back();
        guids.back().Init();
    }
    for (const GUID& guid : guids)
        EXPECT_EQ(guid, ParseGUID(GUIDToString(guid))) << GUIDToString(guid);
}

TEST(GUIDText, ParseGivesTheNullGUIDForAnyOtherText)
{
    const std::string valid = GUIDToString(GUID(0x12345678, 0x9ABCDEF0, 0x0F1E2D3C, 0xFFFFFFFF));
    // Proves that the base text parses, so each refusal below comes from the change made to it.
    ASSERT_TRUE(ParseGUID(valid).IsValid());
    // Two texts have the wrong length, 31 and 33, and one is empty. The others keep 32 bytes, so
    // there it is the character that is refused; the accented letter replaces two digits because
    // it takes two bytes.
    const std::string texts[] = {
        "",
        valid.substr(0, 31),
        valid + "0",
        "87654321" + std::string(16, '0') + "FFFFFFFF", // uppercase
        valid.substr(0, 31) + "g",
        valid.substr(0, 30) + "\xC3\xA9",              // a non-ASCII character
        valid.substr(0, 10) + '\0' + valid.substr(11), // an embedded NUL
        valid.substr(0, 31) + " ",
    };
    // PrintToString makes the NUL and the non-ASCII bytes readable in a failure message.
    for (const std::string& text : texts)
        EXPECT_FALSE(ParseGUID(text).IsValid()) << testing::PrintToString(text);
}

TEST(GUIDInit, MakesDistinctVersion4UUIDs)
{
    std::set<GUID> seen;
    for (int i = 0; i < 1000; ++i)
    {
        GUID guid;
        guid.Init();
        ASSERT_TRUE(guid.IsValid());
        // UUID byte 6 is the third byte of word 1, byte 8 the first of word 2.
        EXPECT_EQ(0x4u, (guid.data[1] >> 20) & 0xF);
        // The top two bits of that byte must be binary 10, the variant mark of a standard UUID.
        EXPECT_EQ(0x2u, (guid.data[2] >> 6) & 0x3);
        seen.insert(guid);
    }
    // A set drops duplicates, so the full size means that all were distinct.
    EXPECT_EQ(1000u, seen.size());
}

TEST(OSVersion, ParsesTheReleaseNumbers)
{
    struct Case
    {
        const char* release;
        int major, minor, patch;
    };
    // Up to three numbers separated by dots are read, and missing ones become 0. A fourth number
    // or any suffix is ignored. A number too large for an int is held at 2147483647, and parsing
    // still goes on to the next one.
    const Case cases[] = {
        {"6.1.0-18-amd64", 6, 1, 0},
        {"5.15.153.1-microsoft-standard", 5, 15, 153},
        {"4.19", 4, 19, 0},
        {"6", 6, 0, 0},
        {"", 0, 0, 0},
        {"linux", 0, 0, 0},
        {"3.10.0+", 3, 10, 0},
        {"6.1.", 6, 1, 0},
        {"99999999999999.1.2", 2147483647, 1, 2},
    };
    for (const Case& c : cases)
    {
        // Starting at -1 shows up a number that the parser leaves unset, since a missing one must
        // come back as 0.
        int major = -1, minor = -1, patch = -1;
        ParseOSVersion(c.release, major, minor, patch);
        EXPECT_EQ(c.major, major) << c.release;
        EXPECT_EQ(c.minor, minor) << c.release;
        EXPECT_EQ(c.patch, patch) << c.release;
    }
}

TEST(OSVersion, TextNamesTheRunningKernel)
{
    struct utsname name;
    // An assertion that stops the test, because the release text is not filled in when uname
    // fails.
    ASSERT_EQ(0, uname(&name));
    int major, minor, patch;
    ParseOSVersion(name.release, major, minor, patch);
    // Without this, a failed parse giving 0.0.0 on both sides would pass the comparison below.
    EXPECT_GT(major, 0);
    EXPECT_EQ("Linux " + std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch),
              GetOSVersionString());
}

TEST(PhysicalMemory, IsReported)
{
    EXPECT_GT(GetPhysicalMemoryMB(), 0);
}

TEST(SystemLanguage, IndexFromLocaleName)
{
    // 40 is also the answer for text that names no known language, such as "C", "e" or the empty
    // string, and capitals do not match. Old and new codes share an index, "iw" with "he" and "in"
    // with "id", as do "hr" and "sr".
    const std::pair<const char*, int> cases[] = {
        {"pt-BR", 28},
        {"pt_BR.UTF-8@euro", 28},
        {"nb", 40},
        {"nb_NO.UTF-8", 40},
        {"hr", 31},
        {"sr@latin", 31},
        {"he", 17},
        {"iw", 17},
        {"in", 20},
        {"id_ID", 20},
        {"af", 0},
        {"vi", 39},
        {"en_US.UTF-8", 10},
        {"zh_CN.GB2312", 6},
        {"de", 15},
        {"C", 40},
        {"C.UTF-8", 40},
        {"POSIX", 40},
        {"", 40},
        {"e", 40},
        {"EN_us", 40},
    };
    for (const auto& [locale, index] : cases)
        EXPECT_EQ(index, SystemLanguageFromLocale(locale)) << locale;
}

// Sets the locale variables for one test and puts them back afterwards.
class LocaleEnvironment : public testing::Test
{
protected:
    // SetAll and the test tables pair values with these names by position, so the order must stay
    // the same everywhere.
    static constexpr const char* kNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

    void SetUp() override
    {
        // Copied into strings, since a later setenv may invalidate what getenv returned. An unset
        // variable gets no entry, which is how TearDown knows to unset it again.
        for (const char* name : kNames)
            if (const char* value = getenv(name))
                m_Saved[name] = value;
    }
    void TearDown() override
    {
        for (const char* name : kNames)
            Set(name, m_Saved.count(name) ? std::optional<std::string>(m_Saved[name]) : std::nullopt);
    }
    static void Set(const char* name, const std::optional<std::string>& value)
    {
        // Unset and set to empty are different states, and the tests need both.
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    // Values for LANGUAGE, LC_ALL, LC_MESSAGES and LANG; nullopt unsets.
    static void SetAll(const std::optional<std::string> (&values)[4])
    {
        for (int i = 0; i < 4; ++i)
            Set(kNames[i], values[i]);
    }

private:
    std::map<std::string, std::string> m_Saved;
};

TEST_F(LocaleEnvironment, PreferredLocaleFollowsTheMessagesLanguage)
{
    using V = std::optional<std::string>;
    struct Case
    {
        V values[4];
        const char* locale;
    };
    // The first non-empty of LC_ALL, LC_MESSAGES and LANG gives the locale. LANGUAGE then
    // overrides it with the first non-empty entry of its colon-separated list, but only when a
    // locale was found, so "sv" alone gives an empty answer.
    const Case cases[] = {
        {{std::nullopt, std::nullopt, std::nullopt, std::nullopt}, ""},
        {{std::nullopt, std::nullopt, std::nullopt, V("fr_FR.UTF-8")}, "fr_FR.UTF-8"},
        {{std::nullopt, std::nullopt, V("de_DE"), V("fr_FR")}, "de_DE"},
        {{std::nullopt, V("ru_RU"), V("de_DE"), V("fr_FR")}, "ru_RU"},
        {{V(""), V(""), V(""), V("it_IT")}, "it_IT"},
        {{V("sv:en"), std::nullopt, std::nullopt, V("fr_FR")}, "sv"},
        {{V(":sv"), std::nullopt, std::nullopt, V("fr_FR")}, "sv"},
        {{V("sv:en"), V("C"), std::nullopt, V("fr_FR")}, "C"}, // the C locale ignores the list
        {{V("sv"), std::nullopt, std::nullopt, std::nullopt}, ""},
    };
    for (const Case& c : cases)
    {
        SetAll(c.values);
        EXPECT_EQ(c.locale, GetPreferredLocale());
    }
}

TEST_F(LocaleEnvironment, SystemLanguageIsComputedOnce)
{
    // The first call in the process fixes the answer, so this test needs to run before anything
    // else asks for the system language.
    SetAll({std::nullopt, std::nullopt, std::nullopt, std::string("de_DE.UTF-8")});
    EXPECT_EQ(15, GetSystemLanguage());
    SetAll({std::nullopt, std::nullopt, std::nullopt, std::string("fr_FR.UTF-8")});
    // Still the index of "de": the changed environment is not read again.
    EXPECT_EQ(15, GetSystemLanguage());
}

TEST(ProcessorBrand, CollapsesWhitespaceRunsToTheirLastCharacter)
{
    // The last character of a run survives, whatever it is: space, tab, space becomes a space,
    // while a single tab at the end stays a tab.
    const std::pair<std::string, std::string> cases[] = {
        {"  Intel(R)  Core(TM)2 Duo", " Intel(R) Core(TM)2 Duo"},
        {"A \t B\t", "A B\t"},
        {"tail  ", "tail "},
        {"\t\n x", " x"},
        {"plain text", "plain text"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(expected, CollapseWhitespaceRuns(text)) << testing::PrintToString(text);
}

TEST(ProcessorBrand, ReadsTheModelNameOrSaysUnknown)
{
    using namespace std::string_literals;
    TemporaryFolder folder;
    // A very long line ahead of the wanted one, which has to be skipped as a whole.
    const std::string flags = "flags\t\t: " + std::string(5000, 'f') + "\n";
    // The first "model name" line wins. One blank after the colon is dropped before whitespace is
    // collapsed, which is why " Spaced Out " keeps its leading blank. A value of 998 characters is
    // accepted, while 999 gives "Unknown" and not a shortened name. A line behind 70000 bytes is
    // not found. The s suffix keeps the text after the embedded NULs.
    const std::pair<std::string, std::string> cases[] = {
        {"processor\t: 0\nmodel name\t: AMD  Ryzen 7\nmodel name\t: Second\n", "AMD Ryzen 7"},
        {flags + "model name\t:  Spaced   Out  \n", " Spaced Out "},
        {"model name: NoBlank", "NoBlank"},
        {"model name\t: At the end without newline", "At the end without newline"},
        {"processor\t: 0\nvendor_id\t: ARM\n", "Unknown"},
        {"model name\t:\n", "Unknown"},
        {"model name\t: \n", "Unknown"},
        {"model names\t: Not this one\n", "Unknown"},
        {"model name no colon\n", "Unknown"},
        {"model name\t: " + std::string(998, 'x') + "\n", std::string(998, 'x')},
        {"model name\t: " + std::string(999, 'x') + "\n", "Unknown"},
        {std::string(70000, '\n') + "model name\t: Too far down\n", "Unknown"},
        {"junk\0\0\nmodel name\t: x\n"s, "x"},
        {"", "Unknown"},
    };
    // The message shows just the first 80 bytes, as some contents run to thousands.
    for (const auto& [contents, expected] : cases)
        EXPECT_EQ(expected, ReadProcessorBrand(folder.Write("cpuinfo", contents).c_str()))
            << testing::PrintToString(contents.substr(0, 80));
    // A file that cannot be opened gives the same answer as one without the line.
    EXPECT_EQ("Unknown", ReadProcessorBrand((folder / "missing").c_str()));
}

TEST(ProcessorBrand, ComesFromTheSystem)
{
    std::string brand = GetProcessorBrandString();
    EXPECT_FALSE(brand.empty());
    // The real name is not known here, but collapsing a collapsed text changes nothing, so
    // equality shows it was already done.
    EXPECT_EQ(brand, CollapseWhitespaceRuns(brand));
}
} // namespace
