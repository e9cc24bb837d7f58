#pragma once
// A static that notes when it is built and says on the console when it is
// released. Set-up is only noted, for main to print: the console is opened
// from main, not from static set-up.

#include "Runtime/Utilities/PlayerLog.h"

#include <string>
#include <vector>

inline std::vector<std::string>& BuiltStatics()
{
    static std::vector<std::string> names;
    return names;
}

class ReleaseReporter
{
public:
    explicit ReleaseReporter(const char* name) : m_Name(name) { BuiltStatics().push_back(name); }
    ~ReleaseReporter() { ConsolePrintf("released %s\n", m_Name); }
    ReleaseReporter(const ReleaseReporter&) = delete;
    ReleaseReporter& operator=(const ReleaseReporter&) = delete;

private:
    const char* m_Name;
};
