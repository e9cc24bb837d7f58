/*
 * Keeps the list of levels and the version a game was built with, and answers queries by level
 * index or name. Loading fills the stored fields, after which OnAfterLoad derives the level file
 * names and the packed version number. File names are therefore empty until OnAfterLoad has run,
 * while the constructor already sets a default version. The version parser accepts incomplete text
 * and lets absent parts count as zero.
 */
#include "Runtime/Misc/BuildSettings.h"

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

#include <cctype>

namespace
{
constexpr const char* kDefaultVersion = "1.6.0";
constexpr const char* kUnusedFlagNames[5] = {"m_UnusedFlag0", "m_UnusedFlag1", "m_UnusedFlag2",
                                             "m_UnusedFlag3", "m_UnusedFlag4"};

// The cast is needed because isdigit is undefined for negative char values.
bool IsDigitAt(const std::string& text, std::size_t index)
{
    return index < text.size() && std::isdigit(static_cast<unsigned char>(text[index]));
}

// Anything but a digit counts as 0, so that no field spills into another.
int DigitAt(const std::string& text, std::size_t index)
{
    return IsDigitAt(text, index) ? text[index] - '0' : 0;
}

// The codes rise from d through a and b to f and r, so that comparing packed numbers orders the
// stages. Steps of 0x20 leave room for the hundreds digit of the number that follows.
int ReleaseCode(char letter)
{
    switch (letter)
    {
    case 'd':
    case 'D':
        return 0x20;
    case 'a':
    case 'A':
        return 0x40;
    case 'b':
    case 'B':
        return 0x60;
    case 'f':
    case 'F':
    case 'r':
    case 'R':
        return 0x80;
    default:
        return 0;
    }
}
} // namespace

int GetNumericVersion(const std::string& version)
{
    if (version.empty())
        return 0;
    int majorTens = 0;
    int majorUnits = DigitAt(version, 0);
    std::size_t next = 1;
    // A second digit moves the first into the tens: "10.2" has tens 1 and units 0.
    if (IsDigitAt(version, 1))
    {
        majorTens = majorUnits;
        majorUnits = DigitAt(version, 1);
        next = 2;
    }
    int minor = 0;
    int fix = 0;
    if (next < version.size() && version[next] == '.')
    {
        // Minor and fix are read as one digit each, to fit four bits apiece.
        minor = DigitAt(version, next + 1);
        next += 2;
        if (next < version.size() && version[next] == '.')
        {
            fix = DigitAt(version, next + 1);
            next += 2;
        }
    }
    // Text without a suffix counts as release number 0, so "3.0.0" packs to 0x03008000, just below
    // "3.0.0f1".
    char letter = 'r';
    int number = 0;
    if (next < version.size())
    {
        letter = version[next];
        // Stops after three digits, the most that the packing below has room for.
        for (std::size_t digit = next + 1; digit < next + 4 && IsDigitAt(version, digit); ++digit)
            number = number * 10 + DigitAt(version, digit);
    }
    // Each decimal digit gets its own hex digit: "10.2.0b12" becomes 0x10206000 plus 0x12, that is
    // 0x10206012. Unsigned shifts keep a large tens digit from overflowing a signed int.
    const unsigned packed = static_cast<unsigned>(majorTens) << 28 | static_cast<unsigned>(majorUnits) << 24 |
                            static_cast<unsigned>(minor) << 20 | static_cast<unsigned>(fix) << 16 |
                            static_cast<unsigned>(ReleaseCode(letter)) << 8;
    return static_cast<int>(packed + static_cast<unsigned>(number / 100) * 0x100 +
                            static_cast<unsigned>(number / 10 % 10) * 0x10 +
                            static_cast<unsigned>(number % 10));
}

MIVRA_IMPLEMENT_OBJECT_CLASS(BuildSettings, kConcreteClass)

template <class TransferFunction> void BuildSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Levels, "levels");
    for (int i = 0; i < 5; ++i)
        transfer.Transfer(m_UnusedFlags[i], kUnusedFlagNames[i]);
    transfer.Transfer(m_EnableDynamicBatching, "enableDynamicBatching");
    transfer.Transfer(m_IsDebugBuild, "isDebugBuild");
    // The alignment between the bools and the string is part of the stored layout, so it must stay
    // here.
    transfer.Align();
    transfer.Transfer(m_Version, "m_Version");
    transfer.Transfer(m_UnusedString, "m_UnusedText");
}

MIVRA_IMPLEMENT_SERIALIZE(BuildSettings)

BuildSettings::BuildSettings(BaseAllocator* allocator, ObjectCreationMode mode)
    : GlobalGameManager(allocator, mode), m_Version(kDefaultVersion),
      m_NumericVersion(::GetNumericVersion(kDefaultVersion))
{
}

void BuildSettings::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // Guarantees an element 0, which the assignment to m_LevelFileNames[0] below depends on.
    if (m_Levels.empty())
        m_Levels.emplace_back();
    m_LevelFileNames.resize(m_Levels.size());
    m_LevelFileNames[0] = "mainData";
    // The numbering lags the index by one, so three levels give "mainData", "level0" and "level1".
    for (std::size_t i = 1; i < m_Levels.size(); ++i)
        m_LevelFileNames[i] = FormatString("level%d", static_cast<int>(i - 1));
    // The leading :: is needed because the member of the same name hides the free function.
    m_NumericVersion = ::GetNumericVersion(m_Version);
}

std::string BuildSettings::GetLevelPathName(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_LevelFileNames.size()))
        return {};
    return m_LevelFileNames[index];
}

std::string BuildSettings::GetLevelName(int index) const
{
    if (index < 0 || index >= GetLevelCount())
        return {};
    // A stored path "Levels/Intro.scene" is reported as "Intro".
    return StripPathExtension(GetPathLeafName(m_Levels[index]));
}

int BuildSettings::GetLevelIndex(const std::string& name) const
{
    for (int i = 0; i < GetLevelCount(); ++i)
    {
        // Folders and extensions play no part in the match, so of two levels with the same leaf
        // name only the earlier can be found.
        if (CompareStringsNoCase(GetLevelName(i).c_str(), name.c_str()) == 0)
            return i;
    }
    return -1;
}

BuildSettings& GetBuildSettings()
{
    return *GetBuildSettingsPtr();
}

BuildSettings* GetBuildSettingsPtr()
{
    return GetManagerOfClass<BuildSettings>(kBuildSettingsSlot);
}
