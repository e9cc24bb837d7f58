/*
 * Runs a driver program once per scenario and compares the log files, standard output and standard
 * error it leaves behind with the expected text. Each PlayerLogTest gets a new temporary folder,
 * hands paths in it to the driver by argument or environment variable, and reads the results
 * through RunDriver and ReadFile. Since the driver is a child process, its redirected streams and
 * changed environment never touch the test process. LogModeTest stands apart and calls the mode
 * functions directly.
 */
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Runtime/Utilities/ReadUntilClosed.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
// A file that cannot be opened gives an empty string, so a missing log shows up as a text
// mismatch.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Environment changes for the driver: a value sets a variable, nullopt unsets it.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

// The exit code is -1 when a signal ended the driver, and 127 when it could not be started.
struct DriverResult
{
    int exitCode;
    std::string standardOutput;
    std::string standardError;
};

// Starts the driver with this process's environment plus the changes and blocks until it ends. All
// strings and pointer arrays are built before fork, so the child has nothing to allocate.
DriverResult RunDriver(const std::vector<std::string>& args, const EnvironmentChanges& changes)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
    {
        // Inherited entries named in the changes are dropped whether they are to be replaced or
        // unset, so no name occurs twice: "HOME=/x" is cut at the equals sign and looked up as
        // "HOME".
        std::string text = *entry;
        if (!changes.count(text.substr(0, text.find('='))))
            environment.push_back(text);
    }
    for (const auto& [name, value] : changes)
        if (value)
            environment.push_back(name + "=" + *value);

    // These pointers lead into the strings of args, which must stay unchanged until execve has
    // run.
    std::vector<char*> argv{const_cast<char*>(LOG_DRIVER)};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // Pointers are taken only once the environment is complete: a later push_back could move the
    // strings and leave them dangling.
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    // mkstemp writes the chosen name into this array. With standard error in a file there is only
    // one pipe to drain, so the driver cannot block on a second one that nobody reads.
    char errorPath[] = "/tmp/mivra-log-stderr-XXXXXX";
    const int errorFD = mkstemp(errorPath);
    int pipeFDs[2];
    EXPECT_EQ(pipe(pipeFDs), 0);
    pid_t child = fork();
    if (child == 0)
    {
        dup2(errorFD, STDERR_FILENO);
        dup2(pipeFDs[1], STDOUT_FILENO);
        close(pipeFDs[0]);
        close(pipeFDs[1]);
        execve(LOG_DRIVER, argv.data(), envp.data());
        // Reached only if execve fails. _exit skips the exit handlers and buffered output copied
        // from the test process.
        _exit(127);
    }
    // The pipe reports its end only when every writing end is closed, so keeping this copy open
    // would make the read below wait forever.
    close(pipeFDs[1]);
    // The pipe is drained before waitpid, because a driver blocked on a full pipe would never
    // exit.
    const std::string output = ReadUntilClosed(pipeFDs[0]);
    int status = 0;
    waitpid(child, &status, 0);
    close(errorFD);
    const std::string error = ReadFile(errorPath);
    unlink(errorPath);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output, error};
}

class PlayerLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so the folder name is known only after the
        // call.
        char pattern[] = "/tmp/mivra-log-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + folder + "'").c_str()); }

    std::string folder;
};

// What the "plain" scenario prints; the tests look for where it ended up.
const char* kHello = "hello log\n";
} // namespace

// Type and printer are separate answers and may disagree: 0x44 gives the error type but the log
// printer, and 0 gives the log type but the error printer.
TEST(LogModeTest, EntryTypeAndPrinterFollowTheModeBits)
{
    struct Case
    {
        int mode;
        LogType type;
        ConsolePrinter printer;
    } cases[] = {
        {0x1, kLogTypeError, kConsolePrinterError},
        {0x2, kLogTypeAssert, kConsolePrinterAssert},
        {0x4, kLogTypeLog, kConsolePrinterLog},
        {0x11, kLogTypeError, kConsolePrinterError},
        {0x44, kLogTypeError, kConsolePrinterLog},
        {0x200, kLogTypeWarning, kConsolePrinterWarning},
        {0x804, kLogTypeError, kConsolePrinterLog},
        {0x4100, kLogTypeError, kConsolePrinterError},
        {0x4200, kLogTypeWarning, kConsolePrinterWarning},
        {0x4400, kLogTypeLog, kConsolePrinterLog},
        {0x8011, kLogTypeError, kConsolePrinterError},
        {0x20104, kLogTypeException, kConsolePrinterLog},
        {0x40044, kLogTypeError, kConsolePrinterLog},
        {0x40084, kLogTypeWarning, kConsolePrinterLog},
        {0x1000, kLogTypeWarning, kConsolePrinterError},
        {0x0, kLogTypeLog, kConsolePrinterError},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(LogTypeForMode(c.mode), c.type) << std::hex << c.mode;
        EXPECT_EQ(ConsolePrinterForMode(c.mode), c.printer) << std::hex << c.mode;
    }
}

TEST_F(PlayerLogTest, LogfileAndCleanedLogHoldEveryReportOfEveryThread)
{
    std::string log = folder + "/out.log", cleaned = folder + "/clean.log";
    DriverResult result = RunDriver({"threads", "-logfile", log, "-cleanedLogFile", cleaned}, {});
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "");
    // What the handler reports is logged, without reaching the handler again.
    EXPECT_EQ(ReadFile(log), "reported inside the handler\n \n(Filename: f Line: 99)\n\n"
                             "from main\n \n(Filename: f Line: 1)\n\n"
                             "from worker\n \n(Filename: f Line: 2)\n\n"
                             "handler entries: 1\n");
    // The cleaned log has each message and a blank line, without file and line, and lacks the
    // closing count of handler entries.
    EXPECT_EQ(ReadFile(cleaned), "reported inside the handler\n\nfrom main\n\nfrom worker\n\n");
}

TEST_F(PlayerLogTest, ConsoleFormatDependsOnErrorNumberAndLineBreaks)
{
    std::string log = folder + "/out.log";
    ASSERT_EQ(RunDriver({"formats", "-logfile", log}, {}).exitCode, 0);
    // A one-line message gets a line break before the place, while one with line breaks inside
    // gets only a space. Exceptions keep the place on their own line. The error number appears
    // only where there is one, and a percent sign is printed as it stands.
    EXPECT_EQ(ReadFile(log), "plain\n \n(Filename: a.cpp Line: 10)\n\n"
                             "numbered\n \n(Error: 5 Filename: a.cpp Line: 11)\n\n"
                             "exception (Filename: b.cs Line: 12)\n"
                             "exception numbered (Error: 7 Filename: b.cs Line: 13)\n"
                             "two\nlines \n(Filename: c.cpp Line: 14)\n\n"
                             "traced\nfull \n(Filename: d.cpp Line: 15)\n\n"
                             "100% printed\n");
}

// A report made every frame fills the log only so far: each one in full
// 100 times, then at its 1000th and 10000th time with its count.
TEST_F(PlayerLogTest, AReportRepeatedEveryFrameDoesNotGrowTheLogWithoutBound)
{
    std::string log = folder + "/out.log", cleaned = folder + "/clean.log";
    ASSERT_EQ(RunDriver({"repeats", "-logfile", log, "-cleanedLogFile", cleaned}, {}).exitCode, 0);
    const std::string text = ReadFile(log);
    // Counts how often a part occurs in the log text.
    const auto count = [&text](const std::string& part)
    {
        std::size_t found = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++found;
        return found;
    };
    // 100 full prints plus those at the 1000th and 10000th time make 102. The other report passes
    // 1000 but not 10000, which makes 101.
    EXPECT_EQ(count("same\n \n(Filename: e.cpp Line: 20)"), 102u);
    EXPECT_EQ(count("other\n \n(Filename: e.cpp Line: 21)"), 101u);
    EXPECT_EQ(count("The report above was made 100 times: from now on it is printed at its 1000th, 10000th, "
                    "... time only\n"),
              2u);
    // Both reports reach 1000, but only the first reaches 10000.
    EXPECT_EQ(count("The report above has now been made 1000 times\n"), 2u);
    EXPECT_EQ(count("The report above has now been made 10000 times\n"), 1u);
    // Another place with the same text is another report.
    EXPECT_TRUE(text.ends_with("same\n \n(Filename: e.cpp Line: 22)\n\n")) << text.substr(text.size() - 200);
    EXPECT_LT(ReadFile(cleaned).size(), 3000u);
}

// Ten megabytes of reports from one place, each unlike the others: the log
// keeps a megabyte's burst (and what the budget refills meanwhile), says
// that the rest is left out, and other places still print. The listener
// sees every report.
TEST_F(PlayerLogTest, ReportsWhoseTextVariesAreBoundedPerPlace)
{
    std::string log = folder + "/out.log", cleaned = folder + "/clean.log";
    ASSERT_EQ(RunDriver({"varying", "-logfile", log, "-cleanedLogFile", cleaned}, {}).exitCode, 0);
    const std::string text = ReadFile(log);
    // The limit is 4 MiB rather than one because the refilled amount grows with the time the run
    // takes.
    EXPECT_LT(text.size(), 4u << 20);
    EXPECT_LT(ReadFile(cleaned).size(), 4u << 20);
    const std::string leavingOut =
        "Reports from n.cpp line 30 come faster than the log takes them: they are left "
        "out, and counted, until it has room again\n";
    EXPECT_NE(text.find(leavingOut), std::string::npos);
    // Ten megabytes over some 5000 reports is about 2 KB each, so a burst of one megabyte covers
    // about 500 of them: number 200 is inside it and 4999 far outside. The full stop keeps "name
    // 200." from matching "name 2000.".
    EXPECT_NE(text.find("name 200."), std::string::npos);
    EXPECT_EQ(text.find("name 4999."), std::string::npos);
    EXPECT_TRUE(
        text.ends_with("another place\n \n(Filename: n.cpp Line: 31)\n\nthe listener saw 5001 reports\n"))
        << text.substr(text.size() - 300);
}

TEST_F(PlayerLogTest, EmptyLogfileValueKeepsTheTerminal)
{
    // The option comes last, with no value after it. The state folder is set so that a default
    // log, if one were made, would appear where the check below looks.
    DriverResult result = RunDriver({"plain", "-logfile"}, {{"XDG_STATE_HOME", folder}});
    EXPECT_EQ(result.standardOutput, kHello);
    EXPECT_FALSE(Exists(folder + "/mivra/Player.log"));
}

TEST_F(PlayerLogTest, DefaultLogLivesInTheStateFolderAndIsEmptiedByTheNextRun)
{
    // The log file variable is unset because an inherited one would win over the default place.
    EnvironmentChanges env{
        {"HOME", folder + "/home"}, {"XDG_STATE_HOME", folder + "/state"}, {"MIVRA_LOG_FILE", std::nullopt}};
    // Appending would leave the line twice after the second run; finding it once shows that the
    // file was emptied.
    for (int run = 0; run < 2; ++run)
    {
        DriverResult result = RunDriver({"plain"}, env);
        EXPECT_EQ(result.standardOutput, "");
        EXPECT_EQ(ReadFile(folder + "/state/mivra/Player.log"), kHello);
    }
    struct stat info;
    ASSERT_EQ(stat((folder + "/state/mivra").c_str(), &info), 0);
    // The mask drops the file type bits, leaving permissions for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(PlayerLogTest, WithoutStateVariableTheLogGoesBelowHome)
{
    RunDriver({"plain"},
              {{"HOME", folder}, {"XDG_STATE_HOME", std::nullopt}, {"MIVRA_LOG_FILE", std::nullopt}});
    EXPECT_EQ(ReadFile(folder + "/.local/state/mivra/Player.log"), kHello);
}

TEST_F(PlayerLogTest, EnvironmentLogFileWinsEvenWithoutHome)
{
    std::string log = folder + "/env.log";
    DriverResult result = RunDriver(
        {"plain"}, {{"HOME", std::nullopt}, {"XDG_STATE_HOME", std::nullopt}, {"MIVRA_LOG_FILE", log}});
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(ReadFile(log), kHello);
}

TEST_F(PlayerLogTest, WithEnvironmentLogFileTheLogFolderIsStillCreated)
{
    std::string log = folder + "/env.log";
    RunDriver({"plain"}, {{"XDG_STATE_HOME", folder + "/state"}, {"MIVRA_LOG_FILE", log}});
    EXPECT_EQ(ReadFile(log), kHello);
    struct stat info;
    ASSERT_EQ(stat((folder + "/state/mivra").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_FALSE(Exists(folder + "/state/mivra/Player.log"));
}

// What the runtime or a kit writes to standard error after the console went
// back to the terminal still lands in the log.
TEST_F(PlayerLogTest, RestoringStandardOutputLeavesStandardErrorInTheLog)
{
    std::string log = folder + "/out.log";
    // Three destinations are told apart: the log file, the original standard output, and the
    // original standard error, which RunDriver collects in its own file.
    DriverResult result = RunDriver({"restore", "-logfile", log}, {});
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(ReadFile(log), "in the log\nstandard error\n");
    EXPECT_EQ(result.standardOutput, "on the terminal\n");
    EXPECT_EQ(result.standardError, "copied to the terminal\n");
}

TEST_F(PlayerLogTest, WithoutUsableLogOutputStaysOnStandardOutput)
{
    std::string file = folder + "/a-file";
    std::ofstream(file) << "x";
    // In order: no variables at all; relative or empty values; a regular file where a folder is
    // needed; and a log path in a folder that does not exist. The last case also shows that a
    // failing log path does not fall back to the default log, although HOME is usable.
    const EnvironmentChanges cases[] = {
        {{"HOME", std::nullopt}, {"XDG_STATE_HOME", std::nullopt}, {"MIVRA_LOG_FILE", std::nullopt}},
        {{"HOME", "relative"}, {"XDG_STATE_HOME", ""}, {"MIVRA_LOG_FILE", ""}},
        {{"HOME", file}, {"XDG_STATE_HOME", file}, {"MIVRA_LOG_FILE", std::nullopt}},
        {{"HOME", folder}, {"MIVRA_LOG_FILE", folder + "/missing/dir/x.log"}},
    };
    for (const EnvironmentChanges& env : cases)
        EXPECT_EQ(RunDriver({"plain"}, env).standardOutput, kHello);
}
