#pragma once
// Joysticks and game pads on SDL2. The device list is rebuilt on the main
// thread after SDL reports a device plugged in or out; the events of each
// device are queued as they arrive and turned into joystick button keys and
// axis columns once per frame. Axes take the columns from 0, then each hat
// two columns; the first 20 buttons count.

#include "Runtime/Input/KeyNames.h"

#include <SDL2/SDL_events.h>

#include <string>
#include <vector>

// Rebuilds the list on the next UpdateJoysticks.
void MarkJoysticksChanged();
// Queues a joystick axis, hat or button event; other events are left alone.
bool QueueJoystickEvent(const SDL_Event& event);
// Drops every queued joystick event.
void FlushInputDeviceQueues();
// Before every frame while the application is active.
void UpdateJoysticks();
// Closes every device.
void CloseJoysticks();

void GetJoystickNames(std::vector<std::string>& names);
std::string GetJoystickAxisName(int joystick, int axis);
std::string GetKeyDisplayName(KeyCode key);
