/*
 * Keeps the input state that events write, updates the axes from it and answers queries about
 * keys, axes and buttons. Within a frame the events must come first, then ProcessInput, then the
 * readers, and NextFrame last; clearing earlier would lose presses and movement before the axes
 * saw them. Keys live in three bit sets, held, down and up, of which only the held set outlasts
 * the frame. Queries by name go over all axes sharing that name.
 */
#include "Runtime/Input/InputManager.h"

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/GameCode/TimeManagerInterface.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr TransferMetaFlags kAxesMetaFlags = 0x800;

bool IsKeyCode(KeyCode key)
{
    return key >= 0 && key < kKeyCodeCount;
}

// One bit per key code, 32 to a word: code 70 is bit 6 of word 2. A code out of range reads as not
// set.
template <std::size_t N> bool TestBit(const std::array<UInt32, N>& set, KeyCode key)
{
    return IsKeyCode(key) && ((set[key / 32] >> (key % 32)) & 1) != 0;
}

// Does no range check, so the caller must have made sure of the code; a bad one would write
// outside the array.
template <std::size_t N> void SetBit(std::array<UInt32, N>& set, KeyCode key, bool value)
{
    const UInt32 mask = 1u << (key % 32);
    if (value)
        set[key / 32] |= mask;
    else
        set[key / 32] &= ~mask;
}

template <std::size_t N> bool AnyBit(const std::array<UInt32, N>& set)
{
    return std::any_of(set.begin(), set.end(), [](UInt32 word) { return word != 0; });
}

// Negative numbers from damaged data are outside as well.
bool IsInside(int index, std::size_t count)
{
    return index >= 0 && static_cast<std::size_t>(index) < count;
}
} // namespace

MIVRA_IMPLEMENT_OBJECT_CLASS(InputManager, kConcreteClass)

template <class TransferFunction> void InputManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Axes, "m_Axes", kAxesMetaFlags);
}

MIVRA_IMPLEMENT_SERIALIZE(InputManager)

InputManager::InputManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : GlobalGameManager(allocator, mode)
{
    // Has to come before the default axes, whose keys are looked up by name.
    InitializeKeyNames();
    AddDefaultAxes();
}

void InputManager::CheckConsistency()
{
    ResetInput();
}

// Clears first because AddDefaultAxes appends. Keys, mouse and joystick positions are left alone.
void InputManager::ResetToDefaults()
{
    m_Axes.clear();
    m_CompositionString.clear();
    AddDefaultAxes();
}

void InputManager::SetKeyState(KeyCode key, bool down)
{
    if (!IsKeyCode(key))
    {
        ErrorString(FormatString("%d is not a key code; key codes go from 0 to %d", key, kKeyCodeCount - 1));
        return;
    }
    // Read before the held bit changes, since only a real transition sets a down or up bit. A
    // press and release within one frame leaves both bits set, so GetKeyDown, GetKeyUp and GetKey
    // all report it.
    const bool held = TestBit(m_KeysHeld, key);
    if (down && !held)
        SetBit(m_KeysDown, key, true);
    else if (!down && held)
        SetBit(m_KeysUp, key, true);
    SetBit(m_KeysHeld, key, down);
}

void InputManager::SetJoystickPosition(int joystick, int axis, float value)
{
    if (!IsInside(axis, kJoystickAxisCount))
        return;
    if (IsInside(joystick, m_JoystickPositions.size()))
        m_JoystickPositions[joystick][axis] = value;
    // Also reached for a joystick number out of range, whose value then lands in row 0 alone. The
    // last write wins there: 0.8 from joystick 1 followed by 0 from joystick 2 leaves 0.
    m_JoystickPositions[0][axis] = value;
}

float InputManager::GetJoystickPosition(int joystick, int axis) const
{
    if (!IsInside(joystick, m_JoystickPositions.size()) || !IsInside(axis, kJoystickAxisCount))
        return 0;
    return m_JoystickPositions[joystick][axis];
}

void InputManager::SetWindowPosition(const Vector2f& position)
{
    // The first report has nothing to compare with and gives a delta of 0; otherwise a window at
    // (300, 200) would seem to have jumped there from the origin.
    if (!m_HaveWindowPosition)
    {
        m_HaveWindowPosition = true;
        m_PreviousWindowPosition = position;
    }
    // Replaces the delta instead of adding to it, so of two reports in one frame only the second
    // movement remains.
    m_WindowDelta =
        Vector2f(position.x - m_PreviousWindowPosition.x, position.y - m_PreviousWindowPosition.y);
    m_PreviousWindowPosition = position;
}

void InputManager::ProcessInput()
{
    const TimeManagerInterface* timeManager = GetTimeManagerInterface();
    // Without a time manager, key axes stop smoothing but still set their raw value; the other
    // types do not use the time.
    const float deltaTime = timeManager != nullptr ? timeManager->GetDeltaTime() : 0.0f;
    for (InputAxis& axis : m_Axes)
        axis.Update(*this, deltaTime);
}

// Held keys, joystick positions and the composition string are lasting state and stay.
void InputManager::NextFrame()
{
    m_KeysDown.fill(0);
    m_KeysUp.fill(0);
    m_MouseDelta = Vector3f(0, 0, 0);
    m_WindowDelta = Vector2f(0, 0);
    m_InputString.clear();
}

// Held keys are dropped without an up bit. A key still physically down gives no GetKeyUp when it
// is released later, and a repeated down counts as a new press.
void InputManager::ResetInput()
{
    for (InputAxis& axis : m_Axes)
        axis.ResetValues();
    m_KeysHeld.fill(0);
    m_KeysDown.fill(0);
    m_KeysUp.fill(0);
    for (JoystickRow& row : m_JoystickPositions)
        row.fill(0);
    m_MouseDelta = Vector3f(0, 0, 0);
    m_WindowDelta = Vector2f(0, 0);
    // Makes the next window report a starting point again, with no movement.
    m_HaveWindowPosition = false;
}

bool InputManager::GetKey(KeyCode key) const
{
    return TestBit(m_KeysHeld, key) || TestBit(m_KeysDown, key);
}

bool InputManager::GetKeyDown(KeyCode key) const
{
    return TestBit(m_KeysDown, key);
}

bool InputManager::GetKeyUp(KeyCode key) const
{
    return TestBit(m_KeysUp, key);
}

bool InputManager::GetAnyKey() const
{
    return AnyBit(m_KeysHeld) || AnyBit(m_KeysDown);
}

bool InputManager::GetAnyKeyDown() const
{
    return AnyBit(m_KeysDown);
}

// Scans in code order, so the lowest code wins when several keys went down. `key` is written only
// on success.
bool InputManager::GetFirstKeyDown(KeyCode& key) const
{
    for (KeyCode candidate = 0; candidate < kKeyCodeCount; ++candidate)
    {
        // The any-joystick buttons come down with their own joystick's.
        if (candidate == kFirstJoystickButton)
            candidate = kFirstOwnJoystickButton;
        if (TestBit(m_KeysDown, candidate))
        {
            key = candidate;
            return true;
        }
    }
    return false;
}

// The strict comparison keeps the earlier axis on a tie: keys at 1 listed before a stick at -1
// give 1. A name that no axis has gives 0.
template <class Value> float InputManager::LargestOfAxes(const std::string& name, Value value) const
{
    float largest = 0;
    for (const InputAxis& axis : m_Axes)
    {
        if (axis.m_Name != name)
            continue;
        const float candidate = value(axis);
        if (std::fabs(candidate) > std::fabs(largest))
            largest = candidate;
    }
    return largest;
}

float InputManager::GetAxis(const std::string& name) const
{
    return LargestOfAxes(name, [](const InputAxis& axis) { return axis.GetValue(); });
}

float InputManager::GetAxisRaw(const std::string& name) const
{
    return LargestOfAxes(name, [](const InputAxis& axis) { return axis.GetValueRaw(); });
}

// Negative and alternative buttons count like the positive one, so with the default axes "a"
// answers for "Horizontal".
template <class Test>
bool InputManager::AnyButtonOfAxes(const std::string& name, bool keyAxesOnly, Test test) const
{
    for (const InputAxis& axis : m_Axes)
    {
        if (axis.m_Name != name || (keyAxesOnly && axis.type != InputAxis::kKeyOrButton))
            continue;
        for (KeyCode key :
             {axis.positiveButton, axis.negativeButton, axis.altPositiveButton, axis.altNegativeButton})
        {
            if (key != kNoKey && test(key))
                return true;
        }
    }
    return false;
}

bool InputManager::GetButton(const std::string& name) const
{
    // Takes axes of every type that have a button set, while the down and up queries look at key
    // axes only.
    return AnyButtonOfAxes(name, false, [this](KeyCode key) { return GetKey(key); });
}

bool InputManager::GetButtonDown(const std::string& name) const
{
    return AnyButtonOfAxes(name, true, [this](KeyCode key) { return GetKeyDown(key); });
}

bool InputManager::GetButtonUp(const std::string& name) const
{
    return AnyButtonOfAxes(name, true, [this](KeyCode key) { return GetKeyUp(key); });
}

InputManager* GetInputManager()
{
    return GetManagerOfClass<InputManager>(kInputManagerSlot);
}

// Each character becomes one byte: 256 and above do not fit and give 0, and 128 to 255 pass as a
// single byte, not as UTF-8. Codes 3 and 13 both become a newline, 127 and 8 both a backspace, so
// readers of the input string test for one form of each.
char ConvertInputCharacter(UInt16 character)
{
    if (character >= 256)
        return 0;
    if (character == 3 || character == 13)
        return '\n';
    if (character == 127 || character == 8)
        return '\b';
    return static_cast<char>(character & 0xFF);
}
