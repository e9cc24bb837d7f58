#pragma once
// Runs a program in a process of its own, its standard output and error
// captured together; for tests of whole programs.

#include <string>
#include <vector>

struct ChildProcessResult
{
    std::string output;
    // -1 unless the program exited.
    int exitCode = -1;
    // The signal that ended it, else 0.
    int signal = 0;
};

// Runs `program` with the arguments (the program path first, as argv[0])
// in this process's environment plus `extraEnvironment`, standard input
// from /dev/null. A program that runs for minutes is killed: that is a
// hang, not a measure of speed.
ChildProcessResult RunChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                                   const std::vector<std::string>& extraEnvironment = {});
