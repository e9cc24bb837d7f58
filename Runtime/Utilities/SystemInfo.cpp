/*
 * Reports the kernel version, memory size, user language and processor name. The values come from
 * uname, sysconf, environment variables and /proc/cpuinfo, and each has a fixed fallback for when
 * its source gives nothing usable. Parsing is kept apart from fetching, so a version text, a
 * locale or a cpuinfo path can also be supplied by the caller. Only the language is remembered
 * between calls.
 */
#include "Runtime/Utilities/SystemInfo.h"

#include "Runtime/Utilities/PlayerLog.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

namespace
{
// The processor's brand must fit a buffer of this many bytes with its NUL.
const std::size_t kBrandBufferSize = 999;
// The model name is near the start; this bounds what is read of an odd file.
const std::size_t kCpuInfoReadLimit = 64 * 1024;

struct LanguagePrefix
{
    const char* prefix;
    int index;
};

// In the order they are tested.
const LanguagePrefix kLanguagePrefixes[] = {
    {"af", 0},  {"ar", 1},  {"eu", 2},  {"be", 3},  {"bg", 4},  {"ca", 5},  {"zh", 6},  {"hr", 31},
    {"cs", 7},  {"da", 8},  {"nl", 9},  {"en", 10}, {"et", 11}, {"fo", 12}, {"fi", 13}, {"fr", 14},
    {"de", 15}, {"el", 16}, {"he", 17}, {"iw", 17}, {"hu", 18}, {"is", 19}, {"id", 20}, {"in", 20},
    {"it", 21}, {"ja", 22}, {"ko", 23}, {"lv", 24}, {"lt", 25}, {"no", 26}, {"pl", 27}, {"pt", 28},
    {"ro", 29}, {"ru", 30}, {"sr", 31}, {"sk", 32}, {"sl", 33}, {"es", 34}, {"sv", 35}, {"th", 36},
    {"tr", 37}, {"uk", 38}, {"vi", 39},
};

bool IsWhitespace(char c)
{
    // strchr also finds the terminating NUL, so that character has to be ruled out first.
    return c != '\0' && std::strchr(" \t\n\v\f\r", c) != nullptr;
}

bool IsCLocale(const std::string& locale)
{
    return locale.empty() || locale == "C" || locale == "POSIX" || HasPrefix(locale, "C.");
}

// At most limit bytes of the file; empty when it cannot be opened.
std::string ReadBounded(const char* path, std::size_t limit)
{
    std::string text;
    FILE* file = std::fopen(path, "rbe");
    if (file == nullptr)
        return text;
    char buffer[4096];
    while (text.size() < limit)
    {
        // Asking for no more than the remainder keeps the text from passing the limit.
        // ReadProcessorBrand relies on this: a size equal to the limit tells it that the text may
        // be cut.
        std::size_t got = std::fread(buffer, 1, std::min(sizeof(buffer), limit - text.size()), file);
        if (got == 0)
            break;
        text.append(buffer, got);
    }
    std::fclose(file);
    return text;
}

std::string TrimTrailingWhitespace(std::string text)
{
    while (!text.empty() && IsWhitespace(text.back()))
        text.pop_back();
    return text;
}
} // namespace

void ParseOSVersion(const char* release, int& major, int& minor, int& patch)
{
    int* parts[3] = {&major, &minor, &patch};
    // All three are cleared first because parsing may stop at any part: "5.15.0-91" gives 5, 15,
    // 0, and "6.1-rc2" gives 6, 1, 0.
    for (int* part : parts)
        *part = 0;
    for (int* part : parts)
    {
        if (!IsDigit(*release))
            return;
        int value = 0;
        // The bound is 214748363, the largest value that can take any further digit without
        // overflow. Past it the value becomes INT_MAX, which is itself above the bound, so later
        // digits leave it there.
        for (; IsDigit(*release); ++release)
            value = value > (INT_MAX - 9) / 10 ? INT_MAX : value * 10 + (*release - '0');
        *part = value;
        if (*release != '.')
            return;
        ++release;
    }
}

void GetOSVersion(int& major, int& minor, int& patch)
{
    struct utsname name;
    // An empty release parses as 0.0.0.
    if (uname(&name) != 0)
        name.release[0] = '\0';
    ParseOSVersion(name.release, major, minor, patch);
}

std::string GetOSVersionString()
{
    int major, minor, patch;
    GetOSVersion(major, minor, patch);
    return FormatString("Linux %i.%i.%i", major, minor, patch);
}

int GetPhysicalMemoryMB()
{
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    // The product needs 64 bits: 4194304 pages of 4096 bytes are 2^34 bytes, and the shift by 20
    // turns them into 16384 MB.
    return static_cast<int>((static_cast<std::int64_t>(pages) * pageSize) >> 20);
}

std::string GetPreferredLocale()
{
    std::string locale;
    // The first variable that is not empty wins, so LC_ALL overrides the other two.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        locale = GetEnvironmentValue(name);
        if (!locale.empty())
            break;
    }
    std::vector<std::string> languages = SplitString(GetEnvironmentValue("LANGUAGE"), ':');
    // As gettext does, the language list is not consulted for the C locale.
    if (!languages.empty() && !IsCLocale(locale))
        return languages.front();
    return locale;
}

int SystemLanguageFromLocale(const std::string& locale)
{
    // Only the start of the locale is compared, so "de_AT.UTF-8" matches "de" and gives 15.
    for (const LanguagePrefix& entry : kLanguagePrefixes)
        if (HasPrefix(locale, entry.prefix))
            return entry.index;
    return kSystemLanguageUnknown;
}

int GetSystemLanguage()
{
    // Found on the first call and then kept, so later changes to the environment do not alter a
    // language already found.
    static int s_Language = -1;
    if (s_Language == -1)
        s_Language = SystemLanguageFromLocale(GetPreferredLocale());
    return s_Language;
}

std::string CollapseWhitespaceRuns(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    // Keeps the last character of each run: in a tab followed by a space, the tab is dropped and
    // the space stays.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(IsWhitespace(text[i]) && i + 1 < text.size() && IsWhitespace(text[i + 1])))
            result += text[i];
    return result;
}

std::string ReadProcessorBrand(const char* cpuInfoPath)
{
    std::string text = ReadBounded(cpuInfoPath, kCpuInfoReadLimit);
    for (std::size_t start = 0; start < text.size();)
    {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
        {
            // A line cut off by the read limit is not trusted.
            if (text.size() == kCpuInfoReadLimit)
                break;
            // The file's last line may lack a newline. Its end is then the text's size, and the
            // next start lies past it, which ends the loop.
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        start = end + 1;

        std::size_t colon = line.find(':');
        // The kernel pads the field name with a tab before the colon, so the name is trimmed
        // before it is compared.
        if (colon == std::string::npos || TrimTrailingWhitespace(line.substr(0, colon)) != "model name")
            continue;
        std::string value = line.substr(colon + 1);
        if (!value.empty() && value[0] == ' ')
            value.erase(0, 1);
        // The length is checked before runs are collapsed. An unusable value ends the search, and
        // later processors' entries are not tried.
        if (value.empty() || value.size() >= kBrandBufferSize)
            break;
        return CollapseWhitespaceRuns(value);
    }
    return "Unknown";
}

std::string GetProcessorBrandString()
{
    return ReadProcessorBrand("/proc/cpuinfo");
}
