#pragma once
// Test support: while a ConsoleCapture lives, console text goes to a
// temporary file and every report is collected. Check what was captured after
// Finish, since the test framework's own output is captured too until then.

#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PlayerLog.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

struct CapturedReport
{
    std::string message;
    int errorNum;
    std::string file;
    int mode;
};

class ConsoleCapture
{
public:
    ConsoleCapture()
    {
        char path[] = "/tmp/mivra-console-XXXXXX";
        int fd = mkstemp(path);
        if (fd >= 0)
            close(fd);
        m_Path = path;
        Reports().clear();
        SetLogListenerCallback(Record);
        RedirectStandardOutput(m_Path.c_str());
    }

    ~ConsoleCapture()
    {
        Finish();
        unlink(m_Path.c_str());
    }

    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    // Puts the console back and returns the text printed meanwhile.
    std::string Finish()
    {
        if (!m_Finished)
        {
            m_Finished = true;
            fflush(stdout);
            SetLogListenerCallback(nullptr);
            RestoreStandardOutput();
        }
        std::ifstream in(m_Path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::vector<CapturedReport> GetReports() const
    {
        std::lock_guard<std::mutex> lock(ReportMutex());
        return Reports();
    }

private:
    static std::vector<CapturedReport>& Reports()
    {
        static std::vector<CapturedReport> reports;
        return reports;
    }

    static std::mutex& ReportMutex()
    {
        static std::mutex mutex;
        return mutex;
    }

    static void Record(const std::string& text, int errorNum, const char* file, int, int mode, int, int)
    {
        std::string message = text;
        if (!message.empty() && message.back() == '\n')
            message.pop_back();
        std::lock_guard<std::mutex> lock(ReportMutex());
        Reports().push_back({message, errorNum, file ? file : "", mode});
    }

    std::string m_Path;
    bool m_Finished = false;
};
