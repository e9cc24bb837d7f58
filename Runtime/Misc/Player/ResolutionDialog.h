#pragma once
// The start-up configuration dialog of a windowed start: its preference
// defaults, the rule that decides whether it shows, and the saved input
// assignments it reads back into the input manager's axes. Main thread.

#include <string>

// Returns when the dialog is not shown or the user chose to play; the other
// ways out of it end the process.
bool ShowResolutionDialog();

// The platform's dialog window, shown with its title; without one the
// dialog is reported as missing and the start goes on.
using ResolutionDialogWindow = void (*)(const std::string& title);
void SetResolutionDialogWindow(ResolutionDialogWindow window);

// Each axis's saved keys ("__Input Key Pos<name>" and its three siblings)
// or joystick ("__Input Joystick Number <name>", "__Input Joystick Axis
// <name>"); unknown key names and non-numeric texts leave the axis as it is.
void ReadInputPreferences();
