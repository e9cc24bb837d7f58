#pragma once
// The player's start-up, from an empty process to the first frame, and its
// quit path. Main thread.

#include <string>

// The script bindings' part of a full shut-down, run once the engine's
// objects are gone and before the script runtime stops: they release what
// scripts still hold. Installed by the player before start-up.
void SetScriptBindingsShutdown(void (*shutdown)());

// The script bindings' registrars are installed before this runs.
// Returns only on success; every failure prints its text on the console
// and ends the process with exit status 1.
void PlayerStartup(bool batchMode, int argumentCount, const char* const* arguments);

// "Data" in the executable's folder (which stands for the application
// bundle), else "<executable name>_Data" there, whichever holds "mainData";
// empty when neither does. Computed once.
const std::string& FindDataFolder();

// Each prints its own failure text and answers false.
bool PlayerInitEngineNoGraphics(const std::string& dataFolder, const std::string& contentsFolder);
bool PlayerInitEngineGraphics(bool batchMode);
// The saved resolution, or 640 by 480 fullscreen; false when no switch worked.
bool PlayerRestoreResolution();
// Fills the table's level slots, loads the scene of "mainData" and resets
// time; returns once the level is loaded.
void PlayerLoadFirstLevel();
void PlayerSendPauseAndFocusMessages();
// Sent only to games built by an editor later than "2.6.1f3".
void SendFocusMessage(bool focused);

// False when a script cancelled the quit; otherwise the process ends with
// exit status 0.
bool QuitPlayerApplication();
bool PlayerShutdown(bool fullCleanup, bool forced);
bool PlayerPrepareQuit(bool forced);
