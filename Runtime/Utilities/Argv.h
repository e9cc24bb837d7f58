#pragma once
// The process's command line. Options are words given with one leading '-',
// matched ignoring ASCII case; an option's values are the arguments after it
// up to the next one that begins with '-'. The program path takes part in
// the searches like any other argument.

#include <string>
#include <vector>

// Keeps the pointers, not copies: main calls this first with its own argv.
void SetArguments(int count, const char* const* arguments);
bool HasArgument(const std::string& name);
// The values of the first occurrence of the option; empty when it is absent.
std::vector<std::string> GetArgumentValues(const std::string& name);
std::string GetFirstArgumentValue(const std::string& name);
bool IsBatchMode();
// Every argument on a line of its own, through the console.
void PrintArguments();
// Reports the message as an error; in batch mode also restores standard
// output, prints the failure there and ends the process with exit status 1.
// An empty message does nothing.
void ReportErrorAndAbortBatchMode(const std::string& message);

void AddAdditionalArgument(const std::string& argument);
std::vector<std::string> GetAdditionalArguments();
