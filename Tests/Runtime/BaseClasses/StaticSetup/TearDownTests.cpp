/*
 * Runs the driver as a child process and compares its whole log with the expected text. A separate
 * process is needed because statics are released only at exit, after a test could still look.
 */
#include "Tests/Runtime/Utilities/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace
{
// Runs the driver with its console going to the given log; the exit status.
int RunDriver(const TemporaryFolder& folder, const std::string& logPath)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        environment.emplace_back(*entry);
    environment.push_back("MIVRA_LOG_FILE=" + logPath);
    environment.push_back("XDG_STATE_HOME=" + folder.Path());
    // The pointers are collected only once all strings are in place, as a growing vector would
    // move them. The list must end with a null pointer.
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(TEAR_DOWN_DRIVER), nullptr};

    pid_t child = 0;
    if (posix_spawn(&child, TEAR_DOWN_DRIVER, nullptr, nullptr, argv, envp.data()) != 0)
        return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return -1;
    // A child ended by a signal gives -1, like a failed spawn or wait, so 0 means a normal exit.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(TearDown, StaticsAreReleasedInReverseOrderAndARunningThreadIsReported)
{
    TemporaryFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    const std::string logPath = folder / "driver.log";
    EXPECT_EQ(RunDriver(folder, logPath), 0);

    // The child has been waited for, so what it wrote while exiting is already in the log.
    std::ifstream log(logPath);
    std::stringstream text;
    text << log.rdbuf();
    // Nothing else: a sanitizer report would land in the same log.
    EXPECT_EQ(text.str(), "built early-a\n"
                          "built early-b\n"
                          "built late-a\n"
                          "built late-b\n"
                          "main returns\n"
                          "released late-b\n"
                          "***Thread was not cleaned up!***\n"
                          "released late-a\n"
                          "released early-b\n"
                          "released early-a\n");
}
} // namespace
