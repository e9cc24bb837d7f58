/*
 * Stores command lines with SetArguments and checks what the lookup, printing and abort functions
 * make of them. The stored line outlives a test, so a test that depends on it sets its own first.
 * Lookups run from a table through three query functions, while the printing tests compare
 * captured console text. The abort path ends the process, so it runs in a death-test child whose
 * output goes to temporary files.
 */
#include "Runtime/Utilities/Argv.h"

#include "Runtime/Utilities/PlayerLog.h"
#include "Tests/TestSupport/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace
{
using Strings = std::vector<std::string>;

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// text comparison.
std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The process ID keeps test processes that run at once from sharing a file.
std::string TempPath(const char* name)
{
    return testing::TempDir() + "ArgvTests_" + name + "_" + std::to_string(getpid());
}

struct QueryCase
{
    Strings argv;
    const char* option;
    bool present;
    Strings values;
};

// Options are given without their dash, so "--batchmode" does not match: after one dash its name
// is "-batchmode". Values run up to the next argument that begins with '-': "-logfile a b -x c"
// yields a and b. A repeated option yields the values of its first occurrence.
const QueryCase kQueryCases[] = {
    {{"player", "-BatchMode"}, "batchmode", true, {}},
    {{"player", "--batchmode"}, "batchmode", false, {}},
    {{"player", "batchmode"}, "batchmode", false, {}},
    {{"player", "-batchmode=1"}, "batchmode", false, {}},
    {{"player", "-batch"}, "batchmode", false, {}},
    {{"-batchmode"}, "batchmode", true, {}}, // the program path takes part
    {{"player", "-logfile"}, "logfile", true, {}},
    {{"player", "-logfile", "-batchmode"}, "logfile", true, {}},
    {{"player", "-logfile", "a", "b", "-x", "c"}, "logfile", true, {"a", "b"}},
    {{"player", "-logfile", "a", "-logfile", "b"}, "logfile", true, {"a"}},
    {{"player", "-LOGFILE", "Out.log"}, "logFile", true, {"Out.log"}},
    {{"player", "-logfile", "", "b"}, "logfile", true, {"", "b"}},
    {{"player", "-depth", "-5"}, "depth", true, {}}, // a value cannot begin with '-'
    {{"player", "-", "x"}, "", true, {"x"}},
    {{"player", "a", "b"}, "a", false, {}},
    {{"player", "-\xC3\xA9", "\xFF"}, "\xC3\xA9", true, {"\xFF"}},
    {{"player", "-caf\xC3\x89"}, "caf\xC3\xA9", false, {}}, // case is ASCII only
};

TEST(Argv, OptionQueries)
{
    for (const QueryCase& c : kQueryCases)
    {
        // These pointers borrow from c.argv, which outlives the three queries below.
        std::vector<const char*> argv;
        for (const std::string& argument : c.argv)
            argv.push_back(argument.c_str());
        SetArguments(static_cast<int>(argv.size()), argv.data());
        SCOPED_TRACE(testing::PrintToString(c.argv) + " option " + c.option);
        EXPECT_EQ(HasArgument(c.option), c.present);
        EXPECT_EQ(GetArgumentValues(c.option), c.values);
        // No values and an empty first value both give "" here; GetArgumentValues tells them
        // apart.
        EXPECT_EQ(GetFirstArgumentValue(c.option), c.values.empty() ? "" : c.values.front());
    }
}

TEST(Argv, IsBatchModeReadsTheStoredCommandLine)
{
    const char* batch[] = {"player", "-batchmode"};
    SetArguments(2, batch);
    EXPECT_TRUE(IsBatchMode());
    const char* windowed[] = {"player"};
    SetArguments(1, windowed);
    EXPECT_FALSE(IsBatchMode());
    SetArguments(0, nullptr);
    EXPECT_FALSE(HasArgument("player"));
    EXPECT_TRUE(GetArgumentValues("x").empty());
}

TEST(Argv, VeryLongArguments)
{
    std::string option = "-" + std::string(100000, 'o');
    std::string value(100000, 'v');
    const char* argv[] = {"player", option.c_str(), value.c_str()};
    SetArguments(3, argv);
    // The query takes the name without its dash, hence substr(1).
    EXPECT_EQ(GetFirstArgumentValue(option.substr(1)), value);
}

TEST(Argv, PrintArgumentsPrintsTextUnchanged)
{
    // The percent sequences would change or fail if an argument served as a format string. The
    // empty argument still gets a line, so the output ends in two newlines.
    const char* argv[] = {"player", "100%s", "-x", "%n%d", ""};
    SetArguments(5, argv);
    ConsoleCapture capture;
    PrintArguments();
    EXPECT_EQ(capture.Finish(), "player\n100%s\n-x\n%n%d\n\n");
}

TEST(Argv, ReportErrorAndAbortBatchModeOutsideBatchModeOnlyReports)
{
    const char* argv[] = {"player"};
    SetArguments(1, argv);
    ConsoleCapture capture;
    ReportErrorAndAbortBatchMode("it broke: 100%s");
    std::string printed = capture.Finish();
    // rfind with position 0 tests for a prefix, so text after the report is allowed.
    EXPECT_EQ(printed.rfind("it broke: 100%s\n \n(Filename: Runtime/Utilities/Argv Line: 85)\n\n", 0), 0u)
        << printed;
    EXPECT_EQ(printed.find("Aborting"), std::string::npos) << printed;
}

TEST(Argv, ReportErrorAndAbortBatchModeIgnoresAnEmptyMessage)
{
    const char* argv[] = {"player", "-batchmode"};
    SetArguments(2, argv);
    ConsoleCapture capture;
    // The empty message must return before the exit too, or it would end this test process.
    ReportErrorAndAbortBatchMode("");
    EXPECT_EQ(capture.Finish(), "");
}

// As in the player: standard output was redirected into the log, and the
// abort prints its text to the standard output it restores.
TEST(ArgvDeathTest, ReportErrorAndAbortBatchModeExitsInBatchMode)
{
    std::string terminalPath = TempPath("terminal");
    std::string logPath = TempPath("log");
    const char* argv[] = {"player", "-batchmode"};
    // Text still buffered at the fork would be written a second time by the child.
    fflush(stdout);
    // The order matters: standard output must point at the terminal file before the redirection,
    // so that the abort's restore leads back to that file.
    EXPECT_EXIT(
        {
            RestoreStandardOutput(); // undo the test main's redirection
            int terminal = open(terminalPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(terminal, STDOUT_FILENO);
            close(terminal);
            RedirectStandardOutput(logPath.c_str());
            SetArguments(2, argv);
            ReportErrorAndAbortBatchMode("it broke");
        },
        testing::ExitedWithCode(1), "");
    std::string log = ReadFile(logPath);
    std::string terminal = ReadFile(terminalPath);
    unlink(logPath.c_str());
    unlink(terminalPath.c_str());
    EXPECT_EQ(log.rfind("it broke\n \n(Filename: Runtime/Utilities/Argv Line: 85)\n\n", 0), 0u) << log;
    EXPECT_EQ(log.find("Aborting"), std::string::npos) << log;
    EXPECT_EQ(terminal, "\nAborting batchmode due to failure:\nit broke\n\n");
}

TEST(Argv, AdditionalArguments)
{
    EXPECT_TRUE(GetAdditionalArguments().empty());
    AddAdditionalArgument("-a");
    AddAdditionalArgument("");
    // Changing the returned list must not reach the stored one.
    Strings copy = GetAdditionalArguments();
    copy.push_back("changed");
    EXPECT_EQ(GetAdditionalArguments(), (Strings{"-a", ""}));
}
} // namespace
