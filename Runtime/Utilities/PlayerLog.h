#pragma once
// The console and the player log: all console text goes to standard output,
// which the first print redirects (with standard error) into the log file.

#include <cstdarg>
#include <cstdio>
#include <string>

#define MIVRA_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))

// Outside text must always be an argument to "%s", never the format.
void ConsolePrintf(const char* format, ...) MIVRA_PRINTF_FORMAT(1, 2);
void ConsoleVPrintf(const char* format, va_list args) MIVRA_PRINTF_FORMAT(1, 0);
void ConsolePrintfLog(const char* format, ...) MIVRA_PRINTF_FORMAT(1, 2);
void ConsolePrintfWarning(const char* format, ...) MIVRA_PRINTF_FORMAT(1, 2);
void ConsolePrintfAssert(const char* format, ...) MIVRA_PRINTF_FORMAT(1, 2);
void ConsolePrintfError(const char* format, ...) MIVRA_PRINTF_FORMAT(1, 2);

// The console's destination, opening the player log when there is none yet.
// Falls back to standard output itself when no log can be opened.
FILE* OpenPlayerLogFile();
// An empty or null path keeps the console on the terminal.
void RedirectStandardOutput(const char* path);
void RestoreStandardOutput();
std::string GetPlayerLogPath();
// The folder that holds "Player.log" by default; empty when none can be named.
std::string GetPlayerLogFolder();

std::string GetEnvironmentValue(const char* name);
std::string GetLogFileFromEnvironment();
std::string GetCleanedLogFileFromEnvironment();
