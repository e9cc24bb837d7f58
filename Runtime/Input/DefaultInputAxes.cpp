// The axes a new input manager starts with, and that a game whose settings
// hold no input manager keeps.

#include "Runtime/Input/InputManager.h"

namespace
{
// One row of the table below. Its members are plain numbers and literals, so the table can be
// constexpr; AddDefaultAxes turns the key names into codes at run time.
struct DefaultAxis
{
    const char* name;
    // An InputAxis::Type number: 0 keys, 1 mouse, 2 joystick, 3 window.
    int type;
    // Key names; null for none.
    const char* positive;
    const char* negative;
    const char* altPositive;
    const char* altNegative;
    // Units per second: 3 takes a third of a second from 1 back to 0, while 1000 gets there within
    // any frame of a millisecond or more.
    float gravity;
    // InputAxis::Update reads this for joystick axes only.
    float dead;
    float sensitivity;
    bool snap;
    bool invert;
    int axis;
};

// Key axes come before the joystick axes of the same name, so that they win
// a tie in the lookup by name.
constexpr DefaultAxis kDefaultAxes[] = {
    {"Horizontal", 0, "right", "left", "d", "a", 3, 0.001f, 3, true, false, 0},
    {"Vertical", 0, "up", "down", "w", "s", 3, 0.001f, 3, true, false, 0},
    {"Fire1", 0, "left ctrl", nullptr, "mouse 0", nullptr, 1000, 0.001f, 1000, false, false, 0},
    {"Fire2", 0, "left alt", nullptr, "mouse 1", nullptr, 1000, 0.001f, 1000, false, false, 0},
    {"Fire3", 0, "left cmd", nullptr, "mouse 2", nullptr, 1000, 0.001f, 1000, false, false, 0},
    {"Jump", 0, "space", nullptr, nullptr, nullptr, 1000, 0.001f, 1000, false, false, 0},
    {"Mouse X", 1, nullptr, nullptr, nullptr, nullptr, 0, 0, 0.1f, false, false, 0},
    {"Mouse Y", 1, nullptr, nullptr, nullptr, nullptr, 0, 0, 0.1f, false, false, 1},
    {"Mouse ScrollWheel", 1, nullptr, nullptr, nullptr, nullptr, 0, 0, 0.1f, false, false, 2},
    {"Window Shake X", 3, nullptr, nullptr, nullptr, nullptr, 0, 0, 0.1f, false, false, 0},
    {"Window Shake Y", 3, nullptr, nullptr, nullptr, nullptr, 0, 0, 0.1f, false, false, 1},
    {"Horizontal", 2, nullptr, nullptr, nullptr, nullptr, 0, 0.19f, 1, false, false, 0},
    {"Vertical", 2, nullptr, nullptr, nullptr, nullptr, 0, 0.19f, 1, false, true, 1},
    {"Fire1", 0, "joystick button 0", nullptr, nullptr, nullptr, 1000, 0.001f, 1000, false, false, 0},
    {"Fire2", 0, "joystick button 1", nullptr, nullptr, nullptr, 1000, 0.001f, 1000, false, false, 0},
    {"Fire3", 0, "joystick button 2", nullptr, nullptr, nullptr, 1000, 0.001f, 1000, false, false, 0},
    {"Jump", 0, "joystick button 3", nullptr, nullptr, nullptr, 1000, 0.001f, 1000, false, false, 0},
};

// The null test comes first so that StringToKey always gets a real string; the axes skip kNoKey
// when they look for pressed keys.
KeyCode KeyNamed(const char* name)
{
    return name != nullptr ? StringToKey(name) : kNoKey;
}
} // namespace

// Appends without clearing, so a second call would double every axis; ResetToDefaults empties the
// list first. The constructor sets up the key names before calling this, as the rows are looked up
// by name.
void InputManager::AddDefaultAxes()
{
    for (const DefaultAxis& entry : kDefaultAxes)
    {
        // The reference holds only until the next emplace_back, which may move the elements, so it
        // is used within this pass alone. `joyNum` is not set and keeps its default 0, any
        // joystick.
        InputAxis& axis = m_Axes.emplace_back(entry.name);
        axis.type = entry.type;
        axis.positiveButton = KeyNamed(entry.positive);
        axis.negativeButton = KeyNamed(entry.negative);
        axis.altPositiveButton = KeyNamed(entry.altPositive);
        axis.altNegativeButton = KeyNamed(entry.altNegative);
        axis.gravity = entry.gravity;
        axis.dead = entry.dead;
        axis.sensitivity = entry.sensitivity;
        axis.snap = entry.snap;
        axis.invert = entry.invert;
        axis.axis = entry.axis;
    }
}
