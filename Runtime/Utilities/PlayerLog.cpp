#include "Runtime/Utilities/PlayerLog.h"
#include "Runtime/Utilities/PlayerLogTerminal.h"

#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace
{
// Non-null once the console has a destination; only a marker, since all
// console text is written to standard output.
std::atomic<FILE*> g_PlayerLog{nullptr};
std::mutex g_PlayerLogMutex;
// Reports may come before main and after exit-time destruction, so the path
// is made on first use and never released.
std::string& PlayerLogPath()
{
    static std::string* path = new std::string;
    return *path;
}

int g_SavedStdoutFD = -1;
fpos_t g_SavedStdoutPosition;
// The standard error the player was started with, taken at the first
// redirection and kept: standard error itself stays in the log file.
int g_TerminalErrorFD = -1;
// While set, the console goes into a log file rather than to the terminal.
bool g_ConsoleInLogFile = false;

void SaveStandardOutput()
{
    if (g_SavedStdoutFD != -1)
        return;
    fflush(stdout);
    fgetpos(stdout, &g_SavedStdoutPosition);
    g_SavedStdoutFD = dup(fileno(stdout));
}

bool RedirectDescriptorsTo(const std::string& path)
{
    int fd = open(path.c_str(), O_WRONLY);
    if (fd < 0)
        return false;
    fflush(stdout);
    fflush(stderr);
    if (g_TerminalErrorFD == -1)
        g_TerminalErrorFD = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    dup2(fd, STDOUT_FILENO);
    dup2(fd, STDERR_FILENO);
    close(fd);
    g_ConsoleInLogFile = true;
    return true;
}

void VPrintToConsole(const char* format, va_list args)
{
    if (OpenPlayerLogFile() == nullptr)
        return;
    vfprintf(stdout, format, args);
    fflush(stdout);
}
} // namespace

std::string GetEnvironmentValue(const char* name)
{
    const char* value = getenv(name);
    return value ? value : "";
}

std::string GetLogFileFromEnvironment()
{
    return GetEnvironmentValue("MIVRA_LOG_FILE");
}

std::string GetCleanedLogFileFromEnvironment()
{
    return GetEnvironmentValue("MIVRA_CLEANED_LOG_FILE");
}

std::string GetPlayerLogFolder()
{
    const std::string state = GetUserBaseFolder("XDG_STATE_HOME", ".local/state");
    return state.empty() ? state : JoinPathNames(state, "mivra");
}

FILE* OpenPlayerLogFile()
{
    if (FILE* log = g_PlayerLog.load())
        return log;

    std::lock_guard<std::mutex> lock(g_PlayerLogMutex);
    if (FILE* log = g_PlayerLog.load())
        return log;

    std::string folder = GetPlayerLogFolder();
    if (!folder.empty())
        CreateFoldersPrivate(folder);

    std::string path = GetLogFileFromEnvironment();
    if (path.empty() && !folder.empty())
        path = JoinPathNames(folder, "Player.log");

    FILE* log = path.empty() ? nullptr : fopen(path.c_str(), "w+");
    if (log == nullptr)
    {
        // Never lose output: without a usable log the console stays where it is.
        g_PlayerLog.store(stdout);
        return stdout;
    }
    PlayerLogPath() = path;
    SaveStandardOutput();
    RedirectDescriptorsTo(path);
    g_PlayerLog.store(log);
    return log;
}

void RedirectStandardOutput(const char* path)
{
    std::lock_guard<std::mutex> lock(g_PlayerLogMutex);
    SaveStandardOutput();
    FILE* log = nullptr;
    if (path != nullptr && path[0] != '\0')
    {
        log = fopen(path, "w");
        if (log != nullptr && RedirectDescriptorsTo(path))
            PlayerLogPath() = path;
    }
    g_PlayerLog.store(log ? log : stdout);
}

void RestoreStandardOutput()
{
    std::lock_guard<std::mutex> lock(g_PlayerLogMutex);
    if (g_SavedStdoutFD == -1)
        return;
    fflush(stdout);
    dup2(g_SavedStdoutFD, fileno(stdout));
    close(g_SavedStdoutFD);
    g_SavedStdoutFD = -1;
    clearerr(stdout);
    fsetpos(stdout, &g_SavedStdoutPosition);
    // Standard error stays in the log: what the runtime or a kit writes there
    // before the process ends is kept with the rest.
    g_ConsoleInLogFile = false;
}

void ConsolePrintAlsoToTerminal(const char* text)
{
    ConsolePrintf("%s", text);
    PrintToTerminal(text);
}

void PrintToTerminal(const char* text)
{
    std::lock_guard<std::mutex> lock(g_PlayerLogMutex);
    if (!g_ConsoleInLogFile || g_TerminalErrorFD == -1)
        return;
    for (std::size_t written = 0, size = std::strlen(text); written < size;)
    {
        const ssize_t count = write(g_TerminalErrorFD, text + written, size - written);
        if (count <= 0)
            return;
        written += static_cast<std::size_t>(count);
    }
}

std::string GetPlayerLogPath()
{
    std::lock_guard<std::mutex> lock(g_PlayerLogMutex);
    return PlayerLogPath();
}

void ConsoleVPrintf(const char* format, va_list args)
{
    VPrintToConsole(format, args);
}

#define MIVRA_DEFINE_CONSOLE_PRINTER(name)                                                                   \
    void name(const char* format, ...)                                                                       \
    {                                                                                                        \
        va_list args;                                                                                        \
        va_start(args, format);                                                                              \
        VPrintToConsole(format, args);                                                                       \
        va_end(args);                                                                                        \
    }

MIVRA_DEFINE_CONSOLE_PRINTER(ConsolePrintf)
MIVRA_DEFINE_CONSOLE_PRINTER(ConsolePrintfLog)
MIVRA_DEFINE_CONSOLE_PRINTER(ConsolePrintfWarning)
MIVRA_DEFINE_CONSOLE_PRINTER(ConsolePrintfAssert)
MIVRA_DEFINE_CONSOLE_PRINTER(ConsolePrintfError)
