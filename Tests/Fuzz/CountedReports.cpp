// The error reporter of the fuzzers: reports are expected by the thousand,
// so they are counted, not printed.
#include "Runtime/Utilities/LogAssert.h"

#include <cstddef>
#include <string>

namespace
{
std::size_t g_Reports = 0;
} // namespace

void ReportLogMessage(const char*, int, const char*, int, int, int, int)
{
    g_Reports++;
}

void ReportLogMessageString(const std::string&, int, const char*, int, int, int, int)
{
    g_Reports++;
}
