#include "Runtime/Mono/CrashSignalHandler.h"

#include "Runtime/Utilities/PlayerLog.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mono/jit/jit.h>
#include <unistd.h>

namespace
{
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

void SetDefaultAction(int signalNumber)
{
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = SIG_DFL;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
}

// Returning would run the faulting instruction again, and the runtime cannot
// turn a fault in native code into a script exception, so the process ends
// here. Only async-signal-safe calls: the console's stream may be locked by
// the faulting thread.
void HandleCrashSignal(int, siginfo_t*, void*)
{
    static const char kMessage[] = "Receiving unhandled NULL exception\n";
    ssize_t written = write(STDOUT_FILENO, kMessage, sizeof(kMessage) - 1);
    (void)written;
    // The runtime's own abort handler would look for a debugger to print a
    // native trace with; end without it.
    SetDefaultAction(SIGABRT);
    abort();
}
} // namespace

void InstallCrashSignalHandler(int signalNumber)
{
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_sigaction = HandleCrashSignal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    if (sigaction(signalNumber, &action, nullptr) != 0)
        ConsolePrintf("Error setting signal handler for signal %d\n", signalNumber);
}

void InstallCrashSignalHandlers()
{
    for (int signalNumber : kCrashSignals)
        InstallCrashSignalHandler(signalNumber);
    mono_set_signal_chaining(1);
}

void ResetCrashSignalHandlers()
{
    for (int signalNumber : kCrashSignals)
        SetDefaultAction(signalNumber);
    SetDefaultAction(SIGABRT);
}
