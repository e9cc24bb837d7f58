/*
 * Loads and stores an axis's configuration and turns the manager's input state into the axis's
 * value. Transfer moves the buttons as key names and, after a read, converts them back and repairs
 * the numbers. Update then runs per frame and chooses the source by type: keys move the previous
 * value on, while mouse, joystick and window replace it. The value kept between frames is
 * therefore state for key axes, and it is held with inversion already applied.
 */
#include "Runtime/Input/InputAxis.h"

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace
{
constexpr TransferMetaFlags kInputAxisMetaFlags = 0x800;
// The stored type name of the whole numbers.
constexpr const char* kIntTypeName = "int";

// The text form of the four key codes while one transfer runs.
struct ButtonNames
{
    std::string positive;
    std::string negative;
    std::string altPositive;
    std::string altNegative;
};

// Unassigned slots count as not pressed. GetKey also reports a key pressed and released within the
// same frame, so a quick tap still moves the axis.
bool IsPressed(const InputManager& input, KeyCode key)
{
    return key != kNoKey && input.GetKey(key);
}

// A stored number that is not finite gets the default back, with a report.
void RepairValue(float& value, float defaultValue, const char* field, const std::string& axisName)
{
    if (std::isfinite(value))
        return;
    ErrorString(FormatString("The input axis \"%s\" stores %s %g, which is not a usable number; %g is used",
                             axisName.c_str(), field, value, defaultValue));
    value = defaultValue;
}
} // namespace

template <class TransferFunction> void InputAxis::Transfer(TransferFunction& transfer)
{
    // The axis holds no reference.
    if constexpr (!std::is_same_v<TransferFunction, IDRemapTransfer>)
    {
        transfer.SetVersion(3);
        // Filled from the present codes, so that a name the stored data lacks
        // keeps its button.
        ButtonNames names{KeyToString(positiveButton), KeyToString(negativeButton),
                          KeyToString(altPositiveButton), KeyToString(altNegativeButton)};
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(descriptiveName, "descriptiveName");
        transfer.Transfer(descriptiveNegativeName, "descriptiveNegativeName");
        // The order of these calls is the order of the fields in streamed data, negative before
        // positive; swapping them would misread stored axes.
        transfer.Transfer(names.negative, "negativeButton", kInputAxisMetaFlags);
        transfer.Transfer(names.positive, "positiveButton", kInputAxisMetaFlags);
        transfer.Transfer(names.altNegative, "altNegativeButton");
        transfer.Transfer(names.altPositive, "altPositiveButton");
        transfer.Transfer(gravity, "gravity");
        transfer.Transfer(dead, "dead");
        transfer.Transfer(sensitivity, "sensitivity", kInputAxisMetaFlags);
        transfer.Transfer(snap, "snap");
        transfer.Transfer(invert, "invert");
        // Pads after the two bools so that the whole numbers that follow start on an aligned
        // position.
        transfer.Align();
        transfer.TransferWithTypeString(type, "type", kIntTypeName, kInputAxisMetaFlags);
        transfer.TransferWithTypeString(axis, "axis", kIntTypeName);
        transfer.TransferWithTypeString(joyNum, "joyNum", kIntTypeName);
        // Codes change only when reading; a write leaves the axis untouched. The repair has to
        // wait until the numbers have been read.
        if constexpr (TransferFunction::IsReading())
        {
            positiveButton = StringToKey(names.positive);
            negativeButton = StringToKey(names.negative);
            altPositiveButton = StringToKey(names.altPositive);
            altNegativeButton = StringToKey(names.altNegative);
            RepairLoadedValues();
        }
    }
}

// The template's body is visible only in this source file, so each transfer type needs an
// instantiation here or its users fail to link.
template void InputAxis::Transfer<TypeTreeTransfer>(TypeTreeTransfer&);
template void InputAxis::Transfer<SafeBinaryRead>(SafeBinaryRead&);
template void InputAxis::Transfer<StreamWriteTransfer>(StreamWriteTransfer&);
template void InputAxis::Transfer<StreamReadSwappedTransfer>(StreamReadSwappedTransfer&);
template void InputAxis::Transfer<StreamReadTransfer>(StreamReadTransfer&);
template void InputAxis::Transfer<IDRemapTransfer>(IDRemapTransfer&);

// The fallbacks come from a default-built axis: gravity 0, dead zone 0.001, sensitivity 0.1.
// Finite values pass as they are, even negative ones.
void InputAxis::RepairLoadedValues()
{
    const InputAxis defaults;
    RepairValue(gravity, defaults.gravity, "the gravity", m_Name);
    RepairValue(dead, defaults.dead, "the dead zone", m_Name);
    RepairValue(sensitivity, defaults.sensitivity, "the sensitivity", m_Name);
}

void InputAxis::Update(const InputManager& input, float deltaTime)
{
    // An unknown type leaves before any sign change, so both values stay as they were.
    if (type < kKeyOrButton || type > kWindowMovement)
        return;
    // Keys smooth the value as the direction the game sees.
    if (invert)
        m_Value = -m_Value;
    switch (type)
    {
    case kKeyOrButton:
        UpdateKeys(input, deltaTime);
        break;
    case kMouseMovement:
    {
        // The delta is already the movement of one frame, so it is not multiplied by deltaTime.
        const Vector3f& delta = input.GetMouseDelta();
        m_Value = (axis == 0 ? delta.x : axis == 1 ? delta.y : delta.z) * sensitivity;
        break;
    }
    case kJoystickAxis:
        UpdateJoystick(input);
        break;
    case kWindowMovement:
    {
        const Vector2f& delta = input.GetWindowDelta();
        m_Value = (axis == 0 ? delta.x : delta.y) * sensitivity;
        break;
    }
    }
    // Turns the result back to the direction the game sees. An inverted key axis at -0.5 is worked
    // on as 0.5, grows to 0.56 and is stored as -0.56. The raw value needs no flip beforehand
    // because UpdateKeys sets it afresh.
    if (invert)
    {
        m_Value = -m_Value;
        m_RawValue = -m_RawValue;
    }
}

void InputAxis::UpdateKeys(const InputManager& input, float deltaTime)
{
    const bool positive = IsPressed(input, positiveButton) || IsPressed(input, altPositiveButton);
    const bool negative = IsPressed(input, negativeButton) || IsPressed(input, altNegativeButton);
    m_RawValue = 0;
    // Opposite directions cancel: the raw value is 0 and the smoothed one stays where it is,
    // without falling back.
    if (positive && negative)
        return;
    if (positive)
    {
        // Snapping spends this frame at 0, and growth starts with the next one; the raw value is 1
        // at once.
        if (snap && m_Value < 0)
            m_Value = 0;
        else
        {
            m_Value += deltaTime * sensitivity;
            // Still on the negative side, so gravity helps the reversal. With sensitivity and
            // gravity 3 and a frame of 0.02 s, -0.5 goes to -0.44 and then to -0.38.
            if (m_Value < 0)
                m_Value += deltaTime * gravity;
        }
        m_Value = std::min(m_Value, 1.0f);
        m_RawValue = 1;
    }
    else if (negative)
    {
        if (snap && m_Value > 0)
            m_Value = 0;
        else
        {
            m_Value -= deltaTime * sensitivity;
            if (m_Value > 0)
                m_Value -= deltaTime * gravity;
        }
        m_Value = std::max(m_Value, -1.0f);
        m_RawValue = -1;
    }
    else if (gravity != 0)
    {
        // No key is pressed. The limits at 0 stop an overshoot: 0.04 with a step of 0.06 ends at
        // 0, not -0.02. With gravity 0 this branch is skipped and the value stays after release.
        const float step = deltaTime * gravity;
        if (m_Value > 0)
            m_Value = std::max(m_Value - step, 0.0f);
        else if (m_Value < 0)
            m_Value = std::min(m_Value + step, 0.0f);
    }
}

// Rescales what lies beyond the dead zone to the full range, so the value leaves 0 smoothly at the
// zone's edge. With a zone of 0.19, 0.595 becomes 0.405 / 0.81 = 0.5, and 1 stays 1.
void InputAxis::UpdateJoystick(const InputManager& input)
{
    // Sensitivity applies before the dead zone, so a sensitivity of 2 halves the stick travel the
    // zone covers. A joystick or axis number out of range reads as 0.
    const float x = input.GetJoystickPosition(joyNum, axis) * sensitivity;
    // A zone below 0 is none; taken as it is, it would move a stick at rest.
    const float zone = std::max(dead, 0.0f);
    if (x > 1)
        m_Value = 1;
    else if (x < -1)
        m_Value = -1;
    else if (!(std::fabs(x) >= zone) || zone >= 1)
    {
        // Inside the dead zone; also a stick value that is not a number, and
        // a dead zone that covers the whole range (its edge would divide 0 by 0).
        m_Value = 0;
    }
    else if (x > 0)
        m_Value = (x - zone) / (1 - zone);
    else
        m_Value = -((-x - zone) / (1 - zone));
}

// Builds labels from the descriptive names, falling back to the axis name. An axis "Horizontal"
// with a negative button and no descriptive names gives "Horizontal (+)" and "Horizontal (-)".
std::string InputAxis::GetDescriptiveName(bool negative) const
{
    if (negative)
    {
        if (!descriptiveNegativeName.empty())
            return descriptiveNegativeName;
        return (descriptiveName.empty() ? m_Name : descriptiveName) + " (-)";
    }
    // The "(+)" only tells two directions apart, so it is left off when there is no main negative
    // button or the negative direction has a name of its own.
    if (!descriptiveName.empty())
        return negativeButton != kNoKey && descriptiveNegativeName.empty() ? descriptiveName + " (+)"
                                                                           : descriptiveName;
    return negativeButton != kNoKey ? m_Name + " (+)" : m_Name;
}
