#pragma once
// One configured input of the game: up to four keys or buttons, a mouse
// axis, a joystick axis or the movement of the player window, turned once
// per frame into a value (smoothed for keys, shaped by a dead zone for
// joysticks) and a raw value. Several axes may share a name.

#include "Runtime/Input/KeyNames.h"

#include <string>
#include <utility>

class InputManager;

class InputAxis
{
public:
    enum Type
    {
        kKeyOrButton = 0,
        kMouseMovement = 1,
        kJoystickAxis = 2,
        kWindowMovement = 3,
    };

    InputAxis() = default;
    explicit InputAxis(std::string name) : m_Name(std::move(name)) {}

    static const char* GetTypeString() { return "InputAxis"; }
    // Buttons are stored by their key names.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Advances the axis by one frame of `deltaTime` seconds over the
    // manager's input state.
    void Update(const InputManager& input, float deltaTime);

    float GetValue() const { return m_Value; }
    // For keys the unsmoothed direction; the other types are not smoothed,
    // so theirs is the value.
    float GetValueRaw() const { return type == kKeyOrButton ? m_RawValue : m_Value; }
    // As an earlier frame left it.
    void SetValue(float value) { m_Value = value; }
    void ResetValues()
    {
        m_Value = 0;
        m_RawValue = 0;
    }

    // The label of one direction in the input configuration dialog.
    std::string GetDescriptiveName(bool negative) const;

    // The configuration, which the input configuration dialog edits in place.
    std::string m_Name;
    std::string descriptiveName;
    std::string descriptiveNegativeName;
    KeyCode positiveButton = kNoKey;
    KeyCode negativeButton = kNoKey;
    KeyCode altPositiveButton = kNoKey;
    KeyCode altNegativeButton = kNoKey;
    // 0 any joystick, 1 to 9 that joystick.
    int joyNum = 0;
    // A Type; other numbers leave the axis as it is.
    int type = kKeyOrButton;
    // Mouse: 0 x, 1 y, more the wheel. Joystick: its axis. Window: 0 x, else y.
    int axis = 0;
    // Keys: units per second back to 0, and extra while reversing.
    float gravity = 0;
    float dead = 0.001f;
    // Keys: units per second towards +-1; other types: a scale.
    float sensitivity = 0.1f;
    // Keys: jump to 0 when the opposite direction is pressed.
    bool snap = false;
    bool invert = false;

private:
    void UpdateKeys(const InputManager& input, float deltaTime);
    void UpdateJoystick(const InputManager& input);
    // Numbers a damaged file may hold that would stick the value at NaN.
    void RepairLoadedValues();

    float m_Value = 0;
    // Keys only.
    float m_RawValue = 0;
};
