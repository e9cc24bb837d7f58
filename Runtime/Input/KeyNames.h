#pragma once
// The key code space of the input system and the one process-wide table of
// key names: how keys, mouse buttons and joystick buttons are named in the
// stored input axes, the player preferences and the script calls.

#include <string>

// 0 no key; 8 to 322 keyboard keys; 323 to 329 mouse buttons 0 to 6; 330 to
// 349 buttons 0 to 19 of any joystick; from 350 button B of joystick N (1 to
// 9) as 330 + 20 * N + B.
using KeyCode = int;

constexpr KeyCode kNoKey = 0;
constexpr KeyCode kFirstMouseButton = 323;
constexpr KeyCode kFirstJoystickButton = 330;
constexpr int kJoystickButtonCount = 20;
// Joystick 0 stands for any joystick.
constexpr int kJoystickCount = 10;
constexpr KeyCode kFirstOwnJoystickButton = kFirstJoystickButton + kJoystickButtonCount;
constexpr KeyCode kKeyCodeCount = kFirstJoystickButton + kJoystickCount * kJoystickButtonCount;

// Builds the table; later calls do nothing. The lookups build it on first
// use as well, from any thread.
void InitializeKeyNames();
// Empty for a code without a name.
const std::string& KeyToString(KeyCode key);
// Names are compared exactly; 0 for a name the table lacks.
KeyCode StringToKey(const std::string& name);
