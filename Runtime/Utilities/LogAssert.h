#pragma once
// The central error reporter: every subsystem reports errors, warnings,
// assertions and informational messages through ReportLogMessage.

#include <cstdio>
#include <string>

// Bits of the mode word a report carries.
enum LogMode
{
    kLogModeError = 1 << 0,
    kLogModeAssert = 1 << 1,
    kLogModeLog = 1 << 2,
    kLogModeWarning = 1 << 9,
    kLogModeNoLineSuffix = 1 << 14,
    kLogModeException = 1 << 17,
    kLogModeNoStackTrace = 1 << 18,
};

// The entry type handed to the log entry handler; scripts see these values.
enum LogType
{
    kLogTypeError = 0,
    kLogTypeAssert = 1,
    kLogTypeWarning = 2,
    kLogTypeLog = 3,
    kLogTypeException = 4,
};

// Which console printer an entry goes to.
enum ConsolePrinter
{
    kConsolePrinterLog,
    kConsolePrinterWarning,
    kConsolePrinterAssert,
    kConsolePrinterError,
};

LogType LogTypeForMode(int mode);
ConsolePrinter ConsolePrinterForMode(int mode);

void ReportLogMessage(const char* message, int errorNum, const char* file, int line, int mode, int instanceID,
                      int identifier);
void ReportLogMessageString(const std::string& message, int errorNum, const char* file, int line, int mode,
                            int instanceID, int identifier);
void ReportAssertMessage(const char* message, const char* file, int ignored, int line);

// Writes one entry without running the preprocess hook. The traces may be
// null; a null full trace selects the one-line console format.
void WriteLogEntry(const char* message, const char* cleanedTrace, const char* fullTrace, int errorNum,
                   const char* file, int line, int mode, int instanceID, int identifier);

// May fill both traces and point file and line elsewhere.
using LogPreprocessCallback = void (*)(const std::string& message, std::string& cleanedTrace,
                                       std::string& fullTrace, int errorNum, std::string& file, int* line,
                                       int mode, int instanceID);
using LogEntryHandler = void (*)(const std::string& message, const std::string& cleanedTrace, int logType);
using LogListenerCallback = void (*)(const std::string& text, int errorNum, const char* file, int line,
                                     int mode, int instanceID, int identifier);
using ReloadNotificationHook = void (*)(int instanceID);
using AuxiliaryLogHook = void (*)();

void SetLogPreprocessCallback(LogPreprocessCallback hook);
// Without anyThread the handler only sees reports made on the main thread.
void SetLogEntryHandler(LogEntryHandler handler, bool anyThread);
void SetLogListenerCallback(LogListenerCallback listener);
// The file is borrowed and never closed; null turns the cleaned log off.
void SetCleanedLogFile(FILE* file, bool withTraces);

void SetReloadNotificationHook(ReloadNotificationHook hook);
void CallReloadNotificationHook(int instanceID);
void SetAuxiliaryLogHook(AuxiliaryLogHook hook);
void CallAuxiliaryLogHook();

#define MIVRA_REPORT(message, mode, instanceID)                                                              \
    ReportLogMessageString((message), 0, __FILE__, __LINE__, (mode), (instanceID), 0)

#define ErrorString(message) MIVRA_REPORT(message, kLogModeError, 0)
#define ErrorStringWithInstanceID(message, instanceID) MIVRA_REPORT(message, kLogModeError, instanceID)
#define WarningString(message) MIVRA_REPORT(message, kLogModeWarning, 0)
#define WarningStringWithInstanceID(message, instanceID) MIVRA_REPORT(message, kLogModeWarning, instanceID)
#define LogString(message) MIVRA_REPORT(message, kLogModeLog, 0)
#define AssertString(message) MIVRA_REPORT(message, kLogModeAssert, 0)
#define AssertIf(condition)                                                                                  \
    do                                                                                                       \
    {                                                                                                        \
        if (condition)                                                                                       \
            AssertString("Assertion failed: " #condition);                                                   \
    } while (0)
