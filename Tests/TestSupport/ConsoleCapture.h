#pragma once
// Sends the console (standard output, and standard error with it) into a
// temporary file while it lives. Check what was printed after Finish, since
// the test framework's own output is captured too until then. Reports are
// recorded with LogCapture.

#include <string>

class ConsoleCapture
{
public:
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    // Puts the console back and returns the text printed meanwhile.
    std::string Finish();

private:
    std::string m_Path;
    int m_SavedStandardError = -1;
};
