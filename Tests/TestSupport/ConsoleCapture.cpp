/*
 * Swaps the process's output for a temporary file on construction and swaps it back in Finish,
 * which the destructor also calls before deleting the file.
 */
#include "Tests/TestSupport/ConsoleCapture.h"

#include "Runtime/Utilities/PlayerLog.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

ConsoleCapture::ConsoleCapture()
{
    char path[] = "/tmp/mivra-console-XXXXXX";
    const int fd = mkstemp(path);
    if (fd >= 0)
        close(fd);
    m_Path = path;
    // Text still buffered belongs to the old console, so it is flushed before the switch.
    fflush(stdout);
    fflush(stderr);
    m_SavedStandardError = dup(STDERR_FILENO);
    RedirectStandardOutput(m_Path.c_str());
}

ConsoleCapture::~ConsoleCapture()
{
    Finish();
    unlink(m_Path.c_str());
}

std::string ConsoleCapture::Finish()
{
    // Only the first call restores; later ones just read the file again.
    if (m_SavedStandardError >= 0)
    {
        fflush(stdout);
        fflush(stderr);
        RestoreStandardOutput();
        dup2(m_SavedStandardError, STDERR_FILENO);
        close(m_SavedStandardError);
        m_SavedStandardError = -1;
    }
    std::ifstream in(m_Path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
