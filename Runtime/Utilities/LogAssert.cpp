/*
 * Takes reports from any thread and passes them to the hooks, the cleaned log file and the
 * console. ReportLogMessage lets the preprocess hook supply traces and a new place, then
 * WriteLogEntry calls the entry handler, prints, and calls the listener last. Printing alone is
 * held back by the repeat limiter and then by the byte budget; handler and listener are not. Two
 * thread-local flags stop reports made along the way from recursing.
 */
#include "Runtime/Utilities/LogAssert.h"

#include "Runtime/Utilities/MainThread.h"
#include "Runtime/Utilities/PlayerLog.h"
#include "Runtime/Utilities/ReportBudget.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace
{
// Callers load a hook once into a local and test that copy, so a hook cleared by another thread in
// between is not called through null. The old hook may still be running when its setter returns.
std::atomic<LogPreprocessCallback> g_Preprocess{nullptr};
std::atomic<LogEntryHandler> g_EntryHandler{nullptr};
std::atomic<bool> g_EntryHandlerAnyThread{false};
std::atomic<LogListenerCallback> g_Listener{nullptr};
std::atomic<FILE*> g_CleanedLog{nullptr};
std::atomic<bool> g_CleanedLogTraces{true};
std::atomic<ReloadNotificationHook> g_ReloadHook{nullptr};
std::atomic<AuxiliaryLogHook> g_AuxiliaryHook{nullptr};

// Set while this thread prints an entry: reports made meanwhile (from a
// console write or a listener) are dropped instead of recursing.
thread_local bool t_WritingEntry = false;
// Set while this thread runs the entry handler: what the handler reports is
// printed, but not handed to the handler again.
thread_local bool t_InEntryHandler = false;

// Bit masks over the mode word. The type masks and the printer masks are separate, so a change to
// one pair does not carry over to the other.
const int kErrorTypeBits = 0x2951;
const int kWarningTypeBits = 0x1280;
const int kLogPrinterBits = 0x404;
const int kWarningPrinterBits = 0x280;

// A report made again and again, every frame say, must not fill the disk:
// the first kPrintedInFull of each go to the log, then one at every power
// of ten with its count.
class RepeatedReports
{
public:
    static constexpr std::uint64_t kPrintedInFull = 100;

    // How many times the report has been made, this one included.
    std::uint64_t Count(const std::string& report, const char* file, int line, int mode)
    {
        // Only the hash is kept, not the text. The report includes its full trace, so one message
        // reached by two call paths is counted as two reports.
        const std::size_t key =
            std::hash<std::string>()(report) ^
            (std::hash<std::string>()(file) * 31 + std::size_t(line) * 131 + std::size_t(mode));
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Only identical reports are limited; many different ones start over.
        if (m_Counts.size() >= kKeptReports)
            m_Counts.clear();
        return ++m_Counts[key];
    }

    // Above the limit, trailing zeros are stripped: 1000 ends as 1 and is printed, 2000 ends as 2
    // and is not. The early return also keeps 0 out of the loop, which would never end on it.
    static bool IsPrinted(std::uint64_t count)
    {
        if (count <= kPrintedInFull)
            return true;
        while (count % 10 == 0)
            count /= 10;
        return count == 1;
    }

private:
    static constexpr std::size_t kKeptReports = 4096;
    std::mutex m_Mutex;
    std::unordered_map<std::size_t, std::uint64_t> m_Counts;
};

RepeatedReports& GetRepeatedReports()
{
    // Reports come before main and after exit-time destruction.
    static RepeatedReports* reports = new RepeatedReports;
    return *reports;
}

// Reports of one place whose text varies (a peer's names, a script's values)
// pass the repeat limiter, so each place also has a budget of bytes: a
// burst, then a steady rate.
constexpr double kLogBurstBytes = 1024 * 1024;
// The burst equals 32 seconds of this rate.
constexpr double kLogBytesPerSecond = 32 * 1024;

ReportBudget& GetLogBudget()
{
    // Reports come before main and after exit-time destruction.
    static ReportBudget* budget = new ReportBudget(kLogBurstBytes, kLogBytesPerSecond);
    return *budget;
}

// Hashes the characters of the file name, not the pointer, because the preprocess hook path passes
// a copy. The text is left out on purpose of the key: varying reports of one line must share a
// budget.
std::uint64_t PlaceOf(const char* file, int line)
{
    return std::hash<std::string_view>()(file) * 1000003u + static_cast<std::uint64_t>(line);
}

// The placeholders must match the arguments PrintToConsole passes: the error number appears only
// when it is not 0, and %li needs a long.
const char* ConsoleFormat(int errorNum, bool multiLine)
{
    if (errorNum == 0)
        return multiLine ? "%s \n(Filename: %s Line: %li)\n\n" : "%s (Filename: %s Line: %li)\n";
    return multiLine ? "%s \n(Error: %li Filename: %s Line: %li)\n\n"
                     : "%s (Error: %li Filename: %s Line: %li)\n";
}

void PrintToConsole(int mode, int errorNum, bool multiLine, const char* text, const char* file, long line)
{
    using Printer = void (*)(const char*, ...);
    Printer printer = ConsolePrintfError;
    switch (ConsolePrinterForMode(mode))
    {
    case kConsolePrinterLog:
        printer = ConsolePrintfLog;
        break;
    case kConsolePrinterWarning:
        printer = ConsolePrintfWarning;
        break;
    case kConsolePrinterAssert:
        printer = ConsolePrintfAssert;
        break;
    case kConsolePrinterError:
        break;
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The report goes in as an argument of %s, so percent signs in it are printed as they are.
    if (errorNum == 0)
        printer(ConsoleFormat(errorNum, multiLine), text, file, line);
    else
        printer(ConsoleFormat(errorNum, multiLine), text, static_cast<long>(errorNum), file, line);
#pragma GCC diagnostic pop
}

void PrintEntry(const std::string& consoleText, const std::string& listenerText, const char* message,
                int errorNum, const char* file, int line, int mode, std::uint64_t count)
{
    if (FILE* cleaned = g_CleanedLog.load())
    {
        // The cleaned file gets the cleaned trace or none at all; the full trace goes to the
        // console only.
        const char* text = g_CleanedLogTraces.load() ? listenerText.c_str() : message;
        if (errorNum != 0)
            fprintf(cleaned, "%s (Error: %d)\n\n", text, errorNum);
        else
            fprintf(cleaned, "%s\n\n", text);
        // Flushed per entry, so that what was logged is not left in the stdio buffer if the
        // process dies.
        fflush(cleaned);
    }

    // Any line break counts, so a message with its own newline takes the multi-line format even
    // without a trace.
    bool multiLine = consoleText.find('\n') != std::string::npos;
    PrintToConsole(mode, errorNum, multiLine, consoleText.c_str(), file, line);
    if (count == RepeatedReports::kPrintedInFull)
        ConsolePrintf("The report above was made %llu times: from now on it is printed at its 1000th, "
                      "10000th, ... time only\n",
                      static_cast<unsigned long long>(count));
    else if (count > RepeatedReports::kPrintedInFull)
        ConsolePrintf("The report above has now been made %llu times\n",
                      static_cast<unsigned long long>(count));
}
} // namespace

// The order of the tests is the priority when several bits are set: exception, error, assert,
// warning. Mode 0x20001 has the exception and error bits and gives kLogTypeException; a mode that
// matches nothing is a plain log.
LogType LogTypeForMode(int mode)
{
    if (mode & kLogModeException)
        return kLogTypeException;
    if (mode & kErrorTypeBits)
        return kLogTypeError;
    if (mode & kLogModeAssert)
        return kLogTypeAssert;
    if (mode & kWarningTypeBits)
        return kLogTypeWarning;
    return kLogTypeLog;
}

// Can disagree with LogTypeForMode: mode 0x1000 is of type warning but matches no mask here and
// goes to the error printer, as does mode 0, whose type is log.
ConsolePrinter ConsolePrinterForMode(int mode)
{
    if (mode & kLogPrinterBits)
        return kConsolePrinterLog;
    if (mode & kWarningPrinterBits)
        return kConsolePrinterWarning;
    if (mode & kLogModeAssert)
        return kConsolePrinterAssert;
    return kConsolePrinterError;
}

void ReportLogMessage(const char* message, int errorNum, const char* file, int line, int mode, int instanceID,
                      int identifier)
{
    std::string cleanedTrace;
    std::string fullTrace;
    std::string fileCopy;
    const char* fileName = file;
    // The hook may rewrite file and line. fileCopy is declared outside this block because fileName
    // points into it until WriteLogEntry returns.
    if (LogPreprocessCallback hook = g_Preprocess.load())
    {
        fileCopy = file ? file : "";
        hook(std::string(message), cleanedTrace, fullTrace, errorNum, fileCopy, &line, mode, instanceID);
        fileName = fileCopy.c_str();
    }
    // c_str() is never null, so even without a hook the entry gets a newline for its empty trace
    // and is printed in the multi-line format.
    WriteLogEntry(message, cleanedTrace.c_str(), fullTrace.c_str(), errorNum, fileName, line, mode,
                  instanceID, identifier);
}

void ReportLogMessageString(const std::string& message, int errorNum, const char* file, int line, int mode,
                            int instanceID, int identifier)
{
    ReportLogMessage(message.c_str(), errorNum, file, line, mode, instanceID, identifier);
}

void ReportAssertMessage(const char* message, const char* file, int, int line)
{
    ReportLogMessage(message, 0, file, line, kLogModeAssert, 0, 0);
}

void WriteLogEntry(const char* message, const char* cleanedTrace, const char* fullTrace, int errorNum,
                   const char* file, int line, int mode, int instanceID, int identifier)
{
    // Tested before anything else, so a report made while printing reaches neither the handler nor
    // the listener and is not counted.
    if (t_WritingEntry)
        return;

    if (message == nullptr)
        message = "";
    if (file == nullptr)
        file = "";

    // Runs before t_WritingEntry is set, so what the handler itself reports is still printed,
    // ahead of the entry being handled.
    LogEntryHandler handler = g_EntryHandler.load();
    if (handler && !t_InEntryHandler && (g_EntryHandlerAnyThread.load() || IsMainThread()))
    {
        t_InEntryHandler = true;
        handler(message, cleanedTrace ? cleanedTrace : "", LogTypeForMode(mode));
        t_InEntryHandler = false;
    }
    t_WritingEntry = true;

    std::string consoleText = message;
    std::string listenerText = message;
    // With a null full trace the cleaned trace reaches the handler only, not the listener's text.
    if (fullTrace)
    {
        consoleText.append("\n").append(fullTrace);
        listenerText.append("\n").append(cleanedTrace ? cleanedTrace : "");
    }

    const std::uint64_t count = GetRepeatedReports().Count(consoleText, file, line, mode);
    if (RepeatedReports::IsPrinted(count))
    {
        // Only reports that pass the repeat limiter are charged, for both texts together: "abc"
        // with two empty traces costs 4 + 4 = 8 bytes.
        const ReportBudget::Decision decision =
            GetLogBudget().Spend(PlaceOf(file, line), double(consoleText.size() + listenerText.size()));
        if (decision.leftOut > 0)
            ConsolePrintf("%llu reports from %s line %d were left out of the log\n",
                          static_cast<unsigned long long>(decision.leftOut), file, line);
        if (decision.allowed)
            PrintEntry(consoleText, listenerText, message, errorNum, file, line, mode, count);
        else if (decision.startsLeavingOut)
            ConsolePrintf("Reports from %s line %d come faster than the log takes them: they are left out, "
                          "and counted, until it has room again\n",
                          file, line);
    }

    // Called whether or not the entry was printed, and with t_WritingEntry still set, so a
    // listener's own reports are dropped.
    if (LogListenerCallback listener = g_Listener.load())
        listener(listenerText, errorNum, file, line, mode, instanceID, identifier);

    t_WritingEntry = false;
}

void SetLogPreprocessCallback(LogPreprocessCallback hook)
{
    g_Preprocess.store(hook);
}

void SetLogEntryHandler(LogEntryHandler handler, bool anyThread)
{
    // Stored before the handler, while WriteLogEntry loads the handler first: a thread that sees
    // the new handler also sees its flag.
    g_EntryHandlerAnyThread.store(anyThread);
    g_EntryHandler.store(handler);
}

void SetLogListenerCallback(LogListenerCallback listener)
{
    g_Listener.store(listener);
}

void SetCleanedLogFile(FILE* file, bool withTraces)
{
    // Same order as in SetLogEntryHandler, matching the loads in PrintEntry. Another thread may
    // still be writing to the previous file when this returns, so the caller must not close that
    // file while reports can be under way.
    g_CleanedLogTraces.store(withTraces);
    g_CleanedLog.store(file);
}

void SetReloadNotificationHook(ReloadNotificationHook hook)
{
    g_ReloadHook.store(hook);
}

void CallReloadNotificationHook(int instanceID)
{
    // Does nothing when no hook is set.
    if (ReloadNotificationHook hook = g_ReloadHook.load())
        hook(instanceID);
}

void SetAuxiliaryLogHook(AuxiliaryLogHook hook)
{
    g_AuxiliaryHook.store(hook);
}

void CallAuxiliaryLogHook()
{
    if (AuxiliaryLogHook hook = g_AuxiliaryHook.load())
        hook();
}
