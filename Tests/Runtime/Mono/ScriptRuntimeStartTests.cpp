// Start, load failures and shut-down of the script runtime, each scenario in
// a process of its own (the runtime starts once per process).

#include "Tests/TestSupport/ChildProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
using ScenarioResult = ChildProcessResult;

// The driver's environment: this one, without "MONO_ARGUMENTS" and the
// debugger variable unless given.
std::vector<std::string> MakeEnvironment(const std::vector<std::string>& extra)
{
    // Settings in the shell that runs the tests would otherwise leak into the driver and change
    // what a scenario prints.
    std::vector<std::string> environment;
    for (const std::string& entry : GetProcessEnvironment())
    {
        // With position 0, rfind can match only at the start, which makes it a prefix test. The
        // "=" belongs to the prefix, so a longer variable name that merely begins alike is kept.
        if (entry.rfind("MONO_ARGUMENTS=", 0) != 0 &&
            entry.rfind("MIVRA_GIVE_CHANCE_TO_ATTACH_DEBUGGER=", 0) != 0)
            environment.push_back(entry);
    }
    // Added after the filter, so a "MONO_ARGUMENTS=" entry given by a test survives and is the
    // only one of its name.
    environment.insert(environment.end(), extra.begin(), extra.end());
    return environment;
}

// A scenario that ends by a signal leaves its game folder behind.
void RemoveGameFolder(const std::string& output)
{
    static const std::string kMarker = "Mono path[0] = '";
    const std::size_t start = output.find(kMarker);
    // When the marker is missing, start is npos and this search finds nothing either; the check
    // below covers both cases.
    const std::size_t end = output.find("/Data/Managed'", start);
    if (start == std::string::npos || end == std::string::npos)
        return;
    // For the output "Mono path[0] = '/tmp/mivra-mono-a1/Data/Managed'" the root becomes
    // "/tmp/mivra-mono-a1", the folder above Data.
    const std::string root = output.substr(start + kMarker.size(), end - start - kMarker.size());
    // The path was parsed from printed text and is about to be deleted with everything in it, so
    // nothing outside the expected prefix is touched.
    if (root.rfind("/tmp/mivra-mono-", 0) == 0)
    {
        // With an error code, remove_all reports file system errors through it instead of
        // throwing, so a failed cleanup does not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
}

ScenarioResult RunScenario(const std::string& scenario, const std::vector<std::string>& extraEnvironment = {})
{
    // The driver's path appears twice: as the program to run and as the first argument, where a
    // program expects its own name.
    ScenarioResult result =
        RunChildProcess(SCENARIO_DRIVER, {SCENARIO_DRIVER, scenario}, MakeEnvironment(extraEnvironment));
    if (result.signal != 0)
        RemoveGameFolder(result.output);
    return result;
}

bool Has(const ScenarioResult& result, const std::string& text)
{
    // Matches anywhere in the output. Expected texts therefore end in a newline where more digits
    // could follow: "result=1\n" does not match "result=10".
    return result.output.find(text) != std::string::npos;
}
} // namespace

TEST(ScriptRuntimeStart, ReportsTheAssemblyPathAndLoadsTheGame)
{
    ScenarioResult result = RunScenario("load");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // The end of the folder's name differs between runs, so the path is checked by its head here
    // and by its tail below.
    EXPECT_TRUE(Has(result, "Mono path[0] = '/tmp/mivra-mono-")) << result.output;
    EXPECT_TRUE(Has(result, "/Data/Managed'\n")) << result.output;
    EXPECT_TRUE(Has(result, "result=0\n")) << result.output;
    EXPECT_FALSE(Has(result, "couldn't be found")) << result.output;
    EXPECT_FALSE(Has(result, "You can Attach a debugger")) << result.output;
}

TEST(ScriptRuntimeStart, MissingEngineLibraryLeavesTheGameWithoutScripts)
{
    ScenarioResult result = RunScenario("missing-engine");
    // Losing the engine library is no crash: the driver still ends normally, and the failure shows
    // in the message and in the result value.
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(Has(result, "Loading script assembly \"Managed/MivraEngine.dll\" failed!")) << result.output;
    EXPECT_TRUE(Has(result, "result=2\n")) << result.output;
}

TEST(ScriptRuntimeStart, BrokenAssembliesAreReportedAndTheRestLoads)
{
    ScenarioResult result = RunScenario("broken-assemblies");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(Has(result, "result=1\n")) << result.output;
    for (const char* name : {"Garbage.dll", "Empty.dll", "Truncated.dll"})
    {
        // Either wording of the message passes, with or without quotes around the path.
        EXPECT_TRUE(Has(result, std::string("Failed loading assembly Managed/") + name + "\n") ||
                    Has(result, std::string("Failed loading assembly 'Managed/") + name + "'\n"))
            << name << "\n"
            << result.output;
        // The second report is required on top of the first, so each broken file has to be named
        // twice.
        EXPECT_TRUE(Has(result, std::string("Loading script assembly \"Managed/") + name + "\" failed!"))
            << name << "\n"
            << result.output;
    }
    // A name that leaves the folder is refused, however real the file is.
    EXPECT_TRUE(
        Has(result, "The script assembly name '../Outside.dll' does not name a file in the Managed folder"))
        << result.output;
    // Without a file the assembly is skipped in silence.
    EXPECT_FALSE(Has(result, "Absent.dll")) << result.output;
    // The intact game assembly must not be drawn into the failures of its neighbours.
    EXPECT_FALSE(Has(result, "TestGame.dll\" failed")) << result.output;
}

TEST(ScriptRuntimeStart, DamagedSymbolFilesDoNotStopTheLoad)
{
    // The option turns debug support on, without which the damaged symbol files would not matter
    // to the run.
    ScenarioResult result = RunScenario("corrupt-symbols", {"MONO_ARGUMENTS=--soft-breakpoints"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(Has(result, "result=0\n")) << result.output;
    // A good load is not enough here: the scenario also has to get as far as its "threw" line.
    EXPECT_TRUE(Has(result, "threw=1\n")) << result.output;
}

TEST(ScriptRuntimeStart, SecondReloadIsReportedAndDoneAllTheSame)
{
    ScenarioResult result = RunScenario("reload-twice");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(Has(result, "Reload Assembly may not be called multiple times in the player"))
        << result.output;
    // The complaint does not replace the work; the second reload has to report success as well.
    EXPECT_TRUE(Has(result, "second=0\n")) << result.output;
}

TEST(ScriptRuntimeStart, RuntimeOptionsReachTheRuntime)
{
    // Several options, one, and an empty value (debug support on, no option).
    for (const char* value : {"MONO_ARGUMENTS=--soft-breakpoints --trace=disabled",
                              "MONO_ARGUMENTS=--soft-breakpoints", "MONO_ARGUMENTS="})
    {
        // Each value is a whole "NAME=value" entry, which MakeEnvironment appends as it stands.
        ScenarioResult result = RunScenario("load", {value});
        EXPECT_EQ(result.exitCode, 0) << value << "\n" << result.output;
        EXPECT_TRUE(Has(result, "result=0\n")) << value << "\n" << result.output;
    }
}

TEST(ScriptRuntimeStart, CommandLineReachesScripts)
{
    // Not UTF-8: the runtime would end the process; the argument is mended.
    ScenarioResult result = RunScenario("arguments");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(Has(result, "arguments=3\n")) << result.output;

    // The counterpart run shows that the count above comes from the arguments given and not from a
    // fixed number.
    ScenarioResult none = RunScenario("no-arguments");
    EXPECT_EQ(none.exitCode, 0) << none.output;
    EXPECT_TRUE(Has(none, "arguments=0\n")) << none.output;
}

TEST(ScriptRuntimeStart, DebuggerAttachAlertDoesNotWaitWithoutATerminal)
{
    // The variable is set but empty, so its presence alone has to bring up the alert. The plain
    // "load" scenario checks that the alert stays away without it.
    ScenarioResult result = RunScenario("load", {"MIVRA_GIVE_CHANCE_TO_ATTACH_DEBUGGER="});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(Has(result, "You can Attach a debugger now if you want\n")) << result.output;
    EXPECT_TRUE(Has(result, "result=0\n")) << result.output;
}

TEST(ScriptRuntimeStart, QuitDoesNotWaitForScriptThreads)
{
    ScenarioResult result = RunScenario("foreground-thread");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // Reaching this line together with a normal exit shows that the script thread did not hold the
    // process back.
    EXPECT_TRUE(Has(result, "quit=1\n")) << result.output;
}

TEST(ScriptRuntimeStart, NativeFaultsAreReportedAndEndTheProcess)
{
    for (const char* scenario : {"fault-on-unattached-thread", "fault-in-internal-call"})
    {
        ScenarioResult result = RunScenario(scenario);
        // SIGABRT in place of SIGSEGV tells that the fault was caught and reported before the
        // process was ended.
        EXPECT_EQ(result.signal, SIGABRT) << scenario << "\n" << result.output;
        EXPECT_TRUE(Has(result, "Receiving unhandled NULL exception\n")) << scenario << "\n" << result.output;
    }
}

TEST(ScriptRuntimeStart, FaultAfterShutDownTakesTheDefaultAction)
{
    ScenarioResult result = RunScenario("fault-after-cleanup");
    // The opposite of the test above: once the runtime is cleaned up, the signal itself ends the
    // process and no report is printed.
    EXPECT_EQ(result.signal, SIGSEGV) << result.output;
    EXPECT_FALSE(Has(result, "Receiving unhandled NULL exception")) << result.output;
}

TEST(ScriptRuntimeStart, NativePluginsAreFoundThroughThePlatformLookup)
{
    ScenarioResult result = RunScenario("plugin");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // A normal exit alone would not show that the plugin was reached, so the answer has to appear
    // too.
    EXPECT_TRUE(Has(result, "answer=42\n")) << result.output;
}
