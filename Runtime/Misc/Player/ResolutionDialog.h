#pragma once
// The start-up configuration dialog of a windowed start: its preference
// defaults, the rule that decides whether it shows, and the saved input
// assignments it reads back into the input manager's axes. Main thread.

// Returns when the dialog is not shown; the player then starts with the
// saved preferences.
bool ShowResolutionDialog();

// Each axis's saved keys ("__Input Key Pos<name>" and its three siblings)
// or joystick ("__Input Joystick Number <name>", "__Input Joystick Axis
// <name>"); unknown key names and non-numeric texts leave the axis as it is.
void ReadInputPreferences();
