/*
 * Opens the joysticks SDL reports and passes their input to the input manager. QueueJoystickEvent
 * only stores an event with its device; UpdateJoysticks applies the stored events once per frame,
 * after it has rebuilt the device list if a change was marked. Each device holds elements that map
 * SDL's axis, hat and button indices to columns and button numbers. g_Devices owns the open SDL
 * handles, and a rebuild closes them and invalidates pointers into the list.
 */
#include "PlatformDependent/Linux/InputJoysticksSDL.h"

#include "PlatformDependent/Linux/InputSDL.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Utilities/Word.h"

#include <SDL2/SDL.h>

#include <atomic>

namespace
{
// One input of a device: an axis or hat with its column, or a button.
struct Element
{
    enum Kind
    {
        kAxis,
        kHat,
        kButton
    } kind;
    int index;       // SDL's number of the axis, hat or button
    int axis = -1;   // column, -1 for a button
    int button = -1; // 0 to 19, -1 for an axis or a button past 19
    // Set when a press or release is passed to the keys, and cleared by the first update that
    // finds the value at 0. While it is set, further events change only the value.
    bool pending = false;
    int value = 0;
};

struct QueuedEvent
{
    Element::Kind kind;
    int index;
    int value;
};

// Events are matched by `instance`, SDL's ID for the connection; `number` is the one in key names
// and joystick positions, counted from 1.
struct Device
{
    SDL_Joystick* joystick;
    SDL_JoystickID instance;
    int number;
    std::vector<Element> elements;
    std::vector<QueuedEvent> queue;
};

std::vector<Device> g_Devices;
// Set by SDL's device events, taken by UpdateJoysticks.
std::atomic<bool> g_DevicesChanged{false};

constexpr int kAxisColumns = 20;

// On failure the joystick is null and there are no elements; the caller has to check.
Device OpenDevice(int index, int number)
{
    Device device{SDL_JoystickOpen(index), 0, number, {}, {}};
    if (device.joystick == nullptr)
        return device;
    device.instance = SDL_JoystickInstanceID(device.joystick);
    int column = 0;
    for (int i = 0; i < SDL_JoystickNumAxes(device.joystick); ++i)
    {
        Element axis{Element::kAxis, i};
        axis.axis = column++;
        device.elements.push_back(axis);
    }
    // A hat takes two columns while both fit; else it keeps column 10.
    for (int i = 0; i < SDL_JoystickNumHats(device.joystick); ++i)
    {
        Element hat{Element::kHat, i};
        // With 6 axes the first hat gets columns 6 and 7. With 19 axes, 19 + 1 is not below 20, so
        // it gets 10 and 11.
        hat.axis = column + 1 < kAxisColumns ? column : 10;
        if (column + 1 < kAxisColumns)
            column += 2;
        device.elements.push_back(hat);
    }
    for (int i = 0; i < SDL_JoystickNumButtons(device.joystick); ++i)
    {
        Element button{Element::kButton, i};
        // Buttons past the limit keep an element, but the -1 makes ApplyEvent pass them over.
        button.button = i < kJoystickButtonCount ? i : -1;
        device.elements.push_back(button);
    }
    return device;
}

void RebuildDeviceList()
{
    CloseJoysticks();
    int number = 1;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
    {
        Device device = OpenDevice(i, number);
        // A device that does not open uses up no number: if index 0 fails, index 1 becomes
        // joystick 1.
        if (device.joystick == nullptr)
            continue;
        g_Devices.push_back(std::move(device));
        ++number;
    }
}

// Null for a device that was not opened or is already closed, whose events are then dropped.
Device* FindDevice(SDL_JoystickID instance)
{
    for (Device& device : g_Devices)
        if (device.instance == instance)
            return &device;
    return nullptr;
}

Element* FindElement(Device& device, Element::Kind kind, int index)
{
    for (Element& element : device.elements)
        if (element.kind == kind && element.index == index)
            return &element;
    return nullptr;
}

// Sets two keys: button 3 of joystick 2 is both "joystick 2 button 3" and "joystick button 3". The
// input manager must exist, which UpdateJoysticks checks.
void SetButtonKeys(int joystick, int button, bool down)
{
    InputManager* input = GetInputManager();
    input->SetKeyState(StringToKey(FormatString("joystick %d button %d", joystick, button)), down);
    input->SetKeyState(StringToKey(FormatString("joystick button %d", button)), down);
}

// SDL's hat bits as the 0 (up) to 7 clockwise, 8 (centred) direction.
int HatDirection(int bits)
{
    // SDL reports a diagonal as two bits combined, so each needs its own case. Any other
    // combination gives -1, and ApplyEvent then leaves the position alone.
    switch (bits)
    {
    case SDL_HAT_UP:
        return 0;
    case SDL_HAT_RIGHTUP:
        return 1;
    case SDL_HAT_RIGHT:
        return 2;
    case SDL_HAT_RIGHTDOWN:
        return 3;
    case SDL_HAT_DOWN:
        return 4;
    case SDL_HAT_LEFTDOWN:
        return 5;
    case SDL_HAT_LEFT:
        return 6;
    case SDL_HAT_LEFTUP:
        return 7;
    case SDL_HAT_CENTERED:
        return 8;
    default:
        return -1;
    }
}

void ApplyEvent(Device& device, Element& element, int value)
{
    InputManager* input = GetInputManager();
    element.value = value;
    if (element.kind == Element::kButton)
    {
        // For a press and release in one batch, the press sets the keys and `pending`, and the
        // release just stores 0. The next update then lets the keys go, so a release takes effect
        // one update after its event is applied.
        if (element.button >= 0 && !element.pending)
        {
            SetButtonKeys(device.number, element.button, value != 0);
            element.pending = true;
        }
        return;
    }
    if (element.kind == Element::kHat)
    {
        // Indexed by direction, with up as -1 in y: direction 1, up and right, gives x = 1 and y =
        // -1.
        static const int kHatX[] = {0, 1, 1, 1, 0, -1, -1, -1, 0};
        static const int kHatY[] = {-1, -1, 0, 1, 1, 1, 0, -1, 0};
        const int direction = HatDirection(value);
        if (direction < 0)
            return;
        input->SetJoystickPosition(device.number, element.axis, kHatX[direction]);
        input->SetJoystickPosition(device.number, element.axis + 1, kHatY[direction]);
        return;
    }
    constexpr float kMinimum = SDL_JOYSTICK_AXIS_MIN, kMaximum = SDL_JOYSTICK_AXIS_MAX;
    // Maps SDL's range linearly to -1 to 1: -32768 gives -1 and 32767 gives 1. A raw 0 lands just
    // above zero, because the range is not symmetric.
    input->SetJoystickPosition(device.number, element.axis,
                               (value - kMinimum) / (kMaximum - kMinimum) * 2 - 1);
}
} // namespace

void MarkJoysticksChanged()
{
    g_DevicesChanged = true;
}

bool QueueJoystickEvent(const SDL_Event& event)
{
    SDL_JoystickID instance;
    QueuedEvent queued;
    switch (event.type)
    {
    case SDL_JOYAXISMOTION:
        instance = event.jaxis.which;
        queued = {Element::kAxis, event.jaxis.axis, event.jaxis.value};
        break;
    case SDL_JOYHATMOTION:
        instance = event.jhat.which;
        queued = {Element::kHat, event.jhat.hat, event.jhat.value};
        break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        instance = event.jbutton.which;
        queued = {Element::kButton, event.jbutton.button, event.jbutton.state == SDL_PRESSED};
        break;
    default:
        return false;
    }
    if (Device* device = FindDevice(instance))
        device->queue.push_back(queued);
    // True even when the device is unknown: the event was a joystick's and needs no other handler.
    return true;
}

void FlushInputDeviceQueues()
{
    for (Device& device : g_Devices)
        device.queue.clear();
}

void UpdateJoysticks()
{
    // Reads and clears the flag in one step, so a change marked during the rebuild is kept for the
    // next update.
    if (g_DevicesChanged.exchange(false))
    {
        RebuildDeviceList();
        // A removed device sends no more releases, so its held buttons are let go here with all
        // other input.
        ResetInputOSX();
    }
    if (GetInputManager() == nullptr)
        return;
    // A press and release between two frames is down for one frame.
    for (Device& device : g_Devices)
        for (Element& element : device.elements)
            if (element.pending && element.value == 0)
            {
                element.pending = false;
                SetButtonKeys(device.number, element.button, false);
            }
    // Has to follow the releases above; the other way round, a quick tap would be pressed and
    // released within this one call.
    for (Device& device : g_Devices)
    {
        for (const QueuedEvent& queued : device.queue)
            if (Element* element = FindElement(device, queued.kind, queued.index))
                ApplyEvent(device, *element, queued.value);
        device.queue.clear();
    }
}

void CloseJoysticks()
{
    for (Device& device : g_Devices)
        SDL_JoystickClose(device.joystick);
    g_Devices.clear();
}

void GetJoystickNames(std::vector<std::string>& names)
{
    names.clear();
    for (const Device& device : g_Devices)
    {
        const char* name = SDL_JoystickName(device.joystick);
        // A nameless device keeps an empty entry, so that entry i still belongs to joystick i + 1.
        names.push_back(name != nullptr ? name : "");
    }
}

// SDL names no axis, so every axis has the generic name.
std::string GetJoystickAxisName(int joystick, int axis)
{
    // Joystick 0 stands for any joystick, so its name carries no number.
    if (joystick != 0)
        return FormatString("joystick %d axis %d", joystick, axis);
    return FormatString("joystick axis %d", axis);
}

std::string GetKeyDisplayName(KeyCode key)
{
    switch (key)
    {
    case kFirstMouseButton:
        return "Left Mouse";
    case kFirstMouseButton + 1:
        return "Right Mouse";
    case kFirstMouseButton + 2:
        return "Middle Mouse";
    default:
        return KeyToString(key);
    }
}
