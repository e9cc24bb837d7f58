// A small player stand-in for the log tests: it sets up the console the way
// the player's main does, then runs one scenario of reports.
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/MainThread.h"
#include "Runtime/Utilities/PlayerLog.h"
#include "Runtime/Utilities/PlayerLogTerminal.h"

#include <cstring>
#include <thread>

namespace
{
// Needs no lock: the main thread reports before the worker starts and reads the count after the
// join.
int g_HandlerEntries = 0;

void CountingHandler(const std::string&, const std::string&, int)
{
    // Counted before the nested report, so if that report entered the handler again, the extra
    // entries would show in the total.
    ++g_HandlerEntries;
    ReportLogMessage("reported inside the handler", 0, "f", 99, kLogModeError, 0, 0);
}

void ReportFromTwoThreads()
{
    SetLogEntryHandler(CountingHandler, false);
    ReportLogMessage("from main", 0, "f", 1, kLogModeError, 0, 0);
    std::thread worker([] { ReportLogMessage("from worker", 0, "f", 2, kLogModeWarning, 0, 0); });
    // Joined before the handler is removed, so the worker's report still meets it and the printed
    // count is final.
    worker.join();
    SetLogEntryHandler(nullptr, false);
    ConsolePrintf("handler entries: %d\n", g_HandlerEntries);
}

void ReportEveryFormat()
{
    // The calls differ in number, mode, line breaks and the two optional texts, so each shape of
    // entry shows up in one log.
    ReportLogMessage("plain", 0, "a.cpp", 10, kLogModeError, 0, 0);
    ReportLogMessage("numbered", 5, "a.cpp", 11, kLogModeWarning, 0, 0);
    WriteLogEntry("exception", nullptr, nullptr, 0, "b.cs", 12, 0x20104, 0, 0);
    WriteLogEntry("exception numbered", nullptr, nullptr, 7, "b.cs", 13, 0x20104, 0, 0);
    WriteLogEntry("two\nlines", nullptr, nullptr, 0, "c.cpp", 14, kLogModeLog, 0, 0);
    WriteLogEntry("traced", "clean", "full", 0, "d.cpp", 15, kLogModeError, 0, 0);
    // Passed as an argument because a percent sign in the format itself would start a conversion.
    ConsolePrintf("%s\n", "100% printed");
}
void ReportTheSameEveryFrame()
{
    for (int frame = 0; frame < 20000; ++frame)
    {
        ReportLogMessage("same", 0, "e.cpp", 20, kLogModeError, 0, 0);
        // Frames 0, 4, 8 and so on add a second report, so "same" comes at most four times in a
        // row before "other" breaks the run.
        if (frame % 4 == 0)
            ReportLogMessage("other", 0, "e.cpp", 21, kLogModeError, 0, 0);
    }
    ReportLogMessage("same", 0, "e.cpp", 22, kLogModeError, 0, 0);
}

int g_ListenedReports = 0;

void CountReport(const std::string&, int, const char*, int, int, int, int)
{
    ++g_ListenedReports;
}

// A flood whose every report differs, as names chosen by a hostile peer.
void ReportVaryingTextsFromOnePlace()
{
    // The printed count can be set against the 5001 reports made below.
    SetLogListenerCallback(CountReport);
    // Makes each text over 2000 characters long, so the flood comes to about 10 MB.
    const std::string padding(2000, '.');
    for (int i = 0; i < 5000; ++i)
        ReportLogMessageString("name " + std::to_string(i) + padding, 0, "n.cpp", 30, kLogModeError, 0, 0);
    // A different line number shows whether a flood from one place affects reports from another.
    ReportLogMessage("another place", 0, "n.cpp", 31, kLogModeError, 0, 0);
    SetLogListenerCallback(nullptr);
    ConsolePrintf("the listener saw %d reports\n", g_ListenedReports);
}

// Standard output goes back to the terminal; standard error stays in the log.
void RestoreTheTerminal()
{
    // Each text says where it should land, so these calls must keep their order around
    // RestoreStandardOutput.
    ConsolePrintf("in the log\n");
    PrintToTerminal("copied to the terminal\n");
    RestoreStandardOutput();
    ConsolePrintf("on the terminal\n");
    fprintf(stderr, "standard error\n");
    fflush(stderr);
    // The console is the terminal itself now.
    PrintToTerminal("copied again\n");
}
} // namespace

int main(int argc, char** argv)
{
    // Stored first because the lookups below read them. The log files are set up before any
    // scenario reports.
    SetArguments(argc, argv);
    RecordMainThread();
    if (HasArgument("logfile"))
        RedirectStandardOutput(GetFirstArgumentValue("logfile").c_str());
    std::string cleaned = GetFirstArgumentValue("cleanedLogFile");
    if (!cleaned.empty())
        SetCleanedLogFile(fopen(cleaned.c_str(), "w"), false);

    // The scenario must be the first argument. With none, or an unknown one, the greeting at the
    // end is printed.
    const char* scenario = argc > 1 ? argv[1] : "";
    if (strcmp(scenario, "threads") == 0)
        ReportFromTwoThreads();
    else if (strcmp(scenario, "formats") == 0)
        ReportEveryFormat();
    else if (strcmp(scenario, "repeats") == 0)
        ReportTheSameEveryFrame();
    else if (strcmp(scenario, "varying") == 0)
        ReportVaryingTextsFromOnePlace();
    else if (strcmp(scenario, "restore") == 0)
        RestoreTheTerminal();
    else
        ConsolePrintf("hello %s\n", "log");
    return 0;
}
