#pragma once
// The platform input layer as the engine reaches it: the platform sets its
// calls at start-up, before the engine starts; the engine starts and stops
// the layer and has it re-synchronise all input state on level loads and
// when scripts reset the input axes.

#include <string>
#include <vector>

struct PlatformInputHooks
{
    void (*init)() = nullptr;
    void (*shutdown)() = nullptr;
    void (*reset)() = nullptr;
    void (*joystickNames)(std::vector<std::string>& names) = nullptr;
};

void SetPlatformInputHooks(const PlatformInputHooks& hooks);

// Without a platform layer these do nothing.
void PlatformInputInit();
void PlatformInputShutdown();
// Without a platform layer only the input manager is reset.
void ResetPlatformInput();
// One name per attached joystick; none without a platform layer.
std::vector<std::string> GetPlatformJoystickNames();
