/*
 * Spawns a program with both its output streams on one pipe, gathers what it writes until the pipe
 * closes or stays silent too long, then reaps it and reports how it ended. When the pipe or the
 * spawn fails, the result keeps its defaults: no output, exit code -1 and signal 0.
 */
#include "Tests/TestSupport/ChildProcess.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
// A player that logs to a file writes nothing here for its whole run, and a
// loaded two-core machine runs the sanitized player several times slower
// than a quiet one: only a silence far beyond any run's length is a hang.
constexpr int kHangLimitMilliseconds = 300000;

// The pointers lead into the strings themselves, so these must outlive the result and stay
// unchanged while it is used. The null at the end is how the spawned program's argument and
// environment lists are terminated.
std::vector<char*> Pointers(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (std::string& entry : strings)
        pointers.push_back(entry.data());
    pointers.push_back(nullptr);
    return pointers;
}
} // namespace

std::vector<std::string> GetProcessEnvironment()
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        environment.push_back(*entry);
    return environment;
}

ChildProcessResult RunChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                                   const std::vector<std::string>& environment)
{
    ChildProcessResult result;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);

    // posix_spawn takes pointers to mutable characters, so the constant inputs are copied.
    std::vector<std::string> argumentCopies = arguments;
    std::vector<std::string> environmentCopies = environment;
    std::vector<char*> environmentPointers = Pointers(environmentCopies);
    std::vector<char*> argumentPointers = Pointers(argumentCopies);

    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argumentPointers.data(),
                                    environmentPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end has to go, or the read below would never see the end of the output
    // after the child exits.
    close(pipeEnds[1]);
    if (spawned != 0)
    {
        close(pipeEnds[0]);
        return result;
    }

    char buffer[4096];
    pollfd readable = {pipeEnds[0], POLLIN, 0};
    bool hung = false;
    for (;;)
    {
        // The wait starts afresh after each read, so the limit of 300 s bounds one silence and not
        // the whole run. A failed poll is handled as a hang too.
        if (poll(&readable, 1, kHangLimitMilliseconds) <= 0)
        {
            hung = true;
            break;
        }
        const ssize_t count = read(pipeEnds[0], buffer, sizeof(buffer));
        if (count <= 0)
            break;
        result.output.append(buffer, static_cast<std::size_t>(count));
    }
    close(pipeEnds[0]);
    if (hung)
    {
        // Killed before the wait below, which would otherwise block on a child that never ends.
        // The result then normally shows signal 9 and exit code -1.
        kill(child, SIGKILL);
        result.output += "\n[killed: the program hung]\n";
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}
