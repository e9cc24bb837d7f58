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

// This process's environment, one "NAME=value" entry each.
std::vector<std::string> GetProcessEnvironment();

// Runs `program` with the arguments (the program path first, as argv[0])
// and the environment, standard input from /dev/null. A program that runs
// for minutes is killed: that is a hang, not a measure of speed.
ChildProcessResult RunChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                                   const std::vector<std::string>& environment = GetProcessEnvironment());
