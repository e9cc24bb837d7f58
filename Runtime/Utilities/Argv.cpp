/*
 * Looks options up in the command line given to SetArguments by scanning the kept pointers anew,
 * so the argument array must outlive the lookups. Before that call, or after one with a count of 0
 * or null arguments, the count is 0 and searches find nothing. The additional arguments are a
 * separate list that the searches do not read.
 */
#include "Runtime/Utilities/Argv.h"

#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PlayerLog.h"
#include "Runtime/Utilities/Word.h"

#include <cstdlib>

namespace
{
int g_ArgumentCount = 0;
const char* const* g_Arguments = nullptr;
std::vector<std::string> g_AdditionalArguments;

// Index of the first argument that is "-" + name, or -1.
int FindArgument(const std::string& name)
{
    std::string option = "-" + name;
    for (int i = 0; i < g_ArgumentCount; ++i)
    {
        if (CompareStringsNoCase(g_Arguments[i], option.c_str()) == 0)
            return i;
    }
    return -1;
}
} // namespace

void SetArguments(int count, const char* const* arguments)
{
    bool valid = count > 0 && arguments != nullptr;
    g_ArgumentCount = valid ? count : 0;
    g_Arguments = valid ? arguments : nullptr;
}

bool HasArgument(const std::string& name)
{
    return FindArgument(name) >= 0;
}

std::vector<std::string> GetArgumentValues(const std::string& name)
{
    std::vector<std::string> values;
    int option = FindArgument(name);
    if (option < 0)
        return values;
    // With "-scene a b -x", the name "scene" gives a and b. A value such as "-5" ends the list
    // too, while an empty argument is kept as a value.
    for (int i = option + 1; i < g_ArgumentCount && g_Arguments[i][0] != '-'; ++i)
        values.emplace_back(g_Arguments[i]);
    return values;
}

std::string GetFirstArgumentValue(const std::string& name)
{
    std::vector<std::string> values = GetArgumentValues(name);
    return values.empty() ? std::string() : values.front();
}

bool IsBatchMode()
{
    return HasArgument("batchmode");
}

void PrintArguments()
{
    for (int i = 0; i < g_ArgumentCount; ++i)
        ConsolePrintf("%s\n", g_Arguments[i]);
}

void ReportErrorAndAbortBatchMode(const std::string& message)
{
    if (message.empty())
        return;
    // The place the player names for this report, whatever this file's layout.
    ReportLogMessageString(message, 0, "Runtime/Utilities/Argv", 85, kLogModeError, 0, 0);
    if (!IsBatchMode())
        return;
    // Comes before the print, so that the failure text goes to the restored output; exit then does
    // not return.
    RestoreStandardOutput();
    ConsolePrintf("\nAborting batchmode due to failure:\n%s\n\n", message.c_str());
    exit(1);
}

void AddAdditionalArgument(const std::string& argument)
{
    g_AdditionalArguments.push_back(argument);
}

std::vector<std::string> GetAdditionalArguments()
{
    return g_AdditionalArguments;
}
