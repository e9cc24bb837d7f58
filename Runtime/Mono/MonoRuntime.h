#pragma once
// Start and shut-down of the embedded managed runtime. The runtime starts
// once per process, before any engine object exists, and every internal call
// is registered then; the game's assemblies are loaded later by MonoManager.

#include <string>
#include <vector>

// The configuration folder of the system's runtime (the runtime reads
// "mono/config" below it); the class library itself always comes from the
// system, since a game's "Managed" folder has no core library.
inline constexpr const char* kMonoSystemConfigFolder = "/etc";

// The assembly folders (at least one; the game's "Managed" folder) become the
// runtime's assembly search path. False when the runtime refused to start;
// the caller goes on either way. Main thread only.
bool InitializeMonoFromMain(const std::vector<std::string>& assemblyFolders, const std::string& configFolder,
                            int argumentCount, const char* const* arguments);
// Called once at quit. Does not wait for script threads: they end with the
// process.
void CleanupMono();

// True between a successful start and the shut-down.
bool IsMonoRunning();
// The folders handed to InitializeMonoFromMain.
const std::vector<std::string>& GetMonoAssemblySearchFolders();

// "MONO_ARGUMENTS" split at blanks: the runtime takes one option per entry.
std::vector<std::string> SplitMonoArguments(const std::string& value);

// Shows the alert that lets a developer attach a debugger, when
// "MIVRA_GIVE_CHANCE_TO_ATTACH_DEBUGGER" is set (to anything, also empty).
void OfferDebuggerAttach();
// The platform layer shows the alert as a modal dialog; without one the
// text goes to standard error and the start waits for Enter, but only when
// standard input is a terminal.
using DebuggerAttachAlert = void (*)(const char* message);
void SetDebuggerAttachAlert(DebuggerAttachAlert alert);
