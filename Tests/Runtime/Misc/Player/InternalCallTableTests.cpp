// The player's internal-call registrars against the declarations of the
// engine's scripting library (every name registered is declared there as an
// internal call and every such declaration is registered), and against the
// table of the calls that a game's scripting library may make.
#include "Runtime/Export/Generated/ScriptBindings.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Tests/TestSupport/ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The program's path is given twice: once as what to run and once as the first argument, as a
// process expects. Each line the child prints becomes one name, in the order printed.
std::vector<std::string> DeclaredInternalCalls()
{
    const ChildProcessResult result = RunChildProcess(
        MONO_PROGRAM, {MONO_PROGRAM, INTERNAL_CALL_LIST, ENGINE_DLL}, GetProcessEnvironment());
    // A failed child does not end the function: the expectation marks the test as failed, shows
    // the output, and the lines are still read as names.
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::vector<std::string> names;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);)
        names.push_back(line);
    return names;
}

// The runtime starts once a process.
const std::vector<std::string>& RegisteredCalls()
{
    // Both tests share this list. The lambda runs on the first call only, so the start and the
    // clean-up of the runtime happen together, once.
    static const std::vector<std::string> names = []
    {
        InstallScriptBindings();
        const std::string managed = std::filesystem::path(ENGINE_DLL).parent_path().string();
        EXPECT_TRUE(InitializeMonoFromMain({managed}, kMonoSystemConfigFolder, 0, nullptr));
        // The names are copied out before the clean-up, so the list does not depend on a running
        // runtime.
        std::vector<std::string> registered = GetRegisteredInternalCallNames();
        CleanupMono();
        return registered;
    }();
    return names;
}

// Takes its list by value and sorts that copy, so the shared constant list can be passed in.
std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

// The names of the first sorted list that the second lacks.
std::vector<std::string> Difference(const std::vector<std::string>& from,
                                    const std::vector<std::string>& without)
{
    // Both lists must already be sorted the same way, since they are walked side by side. Repeats
    // count: {a, a, b} without {a} leaves {a, b}, so a name registered twice shows up as left
    // over.
    std::vector<std::string> left;
    std::set_difference(from.begin(), from.end(), without.begin(), without.end(), std::back_inserter(left));
    return left;
}

// "MivraEngine.Transform::get_parent" belongs to "Transform".
std::string ClassOf(const std::string& name)
{
    // For the example this is "MivraEngine.Transform", and the last dot, at 11, leaves what starts
    // at 12. With no dot, rfind gives npos, adding one wraps to 0 and the whole text is kept.
    const std::string qualified = name.substr(0, name.find("::"));
    return qualified.substr(qualified.rfind('.') + 1);
}

TEST(InternalCallTables, ThePlayerRegistersWhatTheEngineLibraryDeclares)
{
    const std::vector<std::string> registered = Sorted(RegisteredCalls());

    const std::vector<std::string> declared = DeclaredInternalCalls();
    // Comparing with an empty list, instead of testing for emptiness, makes a failure print the
    // names themselves.
    EXPECT_EQ(Difference(registered, declared), std::vector<std::string>()) << "undeclared";
    EXPECT_EQ(Difference(declared, registered), std::vector<std::string>()) << "unregistered";
}

struct CallTable
{
    // The count written in each class's header line, kept apart from the names so that a lost or
    // extra line can be noticed.
    std::map<std::string, int> statedCounts;
    std::map<std::string, std::vector<std::string>> names;
};

// A header line holds a class and its count, and the lines under it, indented by two spaces, are
// that class's full call names. The class name carries over from line to line until the next
// header.
CallTable ReadCallTable()
{
    CallTable table;
    std::ifstream file(ENGINE_CALL_TABLE);
    EXPECT_TRUE(file.good()) << ENGINE_CALL_TABLE;
    std::string className;
    for (std::string line; std::getline(file, line);)
    {
        // The empty test must come first, as the second one reads the first character.
        if (line.empty() || line[0] == '#')
            continue;
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the line begins with two spaces.
        if (line.rfind("  ", 0) == 0)
        {
            table.names[className].push_back(line.substr(2));
            continue;
        }
        std::istringstream header(line);
        // The class name has to be read before it serves as the key; since C++17 the left side of
        // >> is evaluated first.
        header >> className >> table.statedCounts[className];
    }
    return table;
}

std::map<std::string, std::vector<std::string>> NamesPerClass(const std::vector<std::string>& names)
{
    std::map<std::string, std::vector<std::string>> perClass;
    for (const std::string& name : names)
        perClass[ClassOf(name)].push_back(name);
    // Each list is sorted here because Difference needs sorted input, whatever order the names
    // came in.
    for (auto& [className, list] : perClass)
        std::sort(list.begin(), list.end());
    return perClass;
}

// The player's own calls beyond the table: the keyboard focus that the
// managed GUI library reads and moves.
const std::vector<std::string> kPlayerOwnCalls = {
    "MivraEngine.GUIUtility::Internal_GetKeyboardControl",
    "MivraEngine.GUIUtility::Internal_SetKeyboardControl",
};

TEST(InternalCallTables, EveryCallOfTheTableIsRegisteredUnderItsName)
{
    const CallTable table = ReadCallTable();
    int total = 0;
    for (const auto& [className, names] : table.names)
    {
        // A name line before the first header would be filed under an empty class, for which at()
        // throws.
        EXPECT_EQ(static_cast<int>(names.size()), table.statedCounts.at(className)) << className;
        total += static_cast<int>(names.size());
    }
    // The fixed total catches a table that lost names together with their stated counts.
    EXPECT_EQ(total, 1799);

    std::vector<std::string> registered = RegisteredCalls();
    // Works on a copy of the shared list. The player's own calls are taken out first, or they
    // would be reported as not in the table.
    registered.erase(std::remove_if(registered.begin(), registered.end(),
                                    [](const std::string& name) {
                                        return std::find(kPlayerOwnCalls.begin(), kPlayerOwnCalls.end(),
                                                         name) != kPlayerOwnCalls.end();
                                    }),
                     registered.end());

    const auto registeredPerClass = NamesPerClass(registered);
    for (const auto& [className, names] : table.names)
    {
        const std::vector<std::string> expected = Sorted(names);
        const auto found = registeredPerClass.find(className);
        // A class with nothing registered is compared as an empty list, so each of its names is
        // reported missing.
        const std::vector<std::string> actual =
            found != registeredPerClass.end() ? found->second : std::vector<std::string>();
        EXPECT_EQ(Difference(expected, actual), std::vector<std::string>()) << className << ": missing";
        EXPECT_EQ(Difference(actual, expected), std::vector<std::string>())
            << className << ": not in the table";
    }
    // The loop above visits only the table's classes, so a registered class unknown to the table
    // has to be looked for from this side.
    for (const auto& [className, names] : registeredPerClass)
        EXPECT_TRUE(table.names.count(className)) << className << " is not in the table";
}
} // namespace
