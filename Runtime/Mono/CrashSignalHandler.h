#pragma once
// The engine's handler for faults that the managed runtime does not turn
// into script exceptions itself: faults in native code, and on threads the
// runtime does not know. It reports the fault and ends the process.

// Failure is reported on the console and the start goes on.
void InstallCrashSignalHandler(int signalNumber);
// SIGSEGV, SIGBUS, SIGFPE and SIGILL; then asks the runtime to pass on to
// these handlers the signals it does not handle itself.
void InstallCrashSignalHandlers();
// Back to the default action for those four and SIGABRT, so that nothing
// after shut-down asks the runtime about a fault.
void ResetCrashSignalHandlers();
