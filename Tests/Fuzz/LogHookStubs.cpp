// The log's script stack-trace hooks, which the script host installs: the
// fuzzers that link the script host count reports instead of writing them.
#include "Runtime/Utilities/LogAssert.h"

void SetLogPreprocessCallback(LogPreprocessCallback) {}

void WriteLogEntry(const char*, const char*, const char*, int, const char*, int, int, int, int) {}
