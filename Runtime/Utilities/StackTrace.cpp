/*
 * Captures return addresses with backtrace and turns them into text, for both a string and a fixed
 * buffer.
 */
#include "Runtime/Utilities/StackTrace.h"

#include <cstdio>
#include <cstdlib>
#include <execinfo.h>

namespace
{
const int kMaxFrames = 128;

// False when the symbol lines cannot be made (no memory).
bool CaptureStackTrace(std::string& text)
{
    void* frames[kMaxFrames];
    int count = backtrace(frames, kMaxFrames);
    while (count > 0 && frames[count - 1] == nullptr)
        --count;
    char** lines = backtrace_symbols(frames, count);
    if (lines == nullptr)
        return false;
    for (int i = 0; i < count; ++i)
    {
        if (lines[i])
            text.append(lines[i]).append(1, '\n');
    }
    // The pointers and their strings share one malloc block, so a single free releases them all.
    free(lines);
    return true;
}
} // namespace

std::string GetStackTrace()
{
    std::string text;
    CaptureStackTrace(text);
    return text;
}

void GetStackTraceToBuffer(char* buffer, std::size_t size)
{
    std::string text;
    if (size == 0 || !CaptureStackTrace(text))
        return;
    // Passing the text through "%s" keeps percent signs in it from being read as formats.
    snprintf(buffer, size, "%s", text.c_str());
}
