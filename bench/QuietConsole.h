#pragma once
// Sends the console nowhere while it lives. The redirection takes standard
// error along and leaves it there, so it is put back too: a sanitizer's
// report must still reach the terminal.

#include "Runtime/Utilities/PlayerLog.h"

#include <cstdio>
#include <unistd.h>

class QuietConsole
{
public:
    QuietConsole()
    {
        fflush(stderr);
        RedirectStandardOutput("/dev/null");
    }
    ~QuietConsole()
    {
        RestoreStandardOutput();
        fflush(stderr);
        dup2(m_SavedStandardError, STDERR_FILENO);
        close(m_SavedStandardError);
    }
    QuietConsole(const QuietConsole&) = delete;
    QuietConsole& operator=(const QuietConsole&) = delete;

private:
    int m_SavedStandardError = dup(STDERR_FILENO);
};
