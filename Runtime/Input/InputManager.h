#pragma once
// The global manager of the game's input axes and of the player's whole
// input state: which keys, mouse buttons and joystick buttons are held, went
// down or came up this frame, the mouse, the joysticks, the window movement,
// the typed text and the quit request. The platform layer and the
// application shell write the state as events arrive, the player loop
// updates the axes and clears the per-frame state, and scripts read it.
// Main thread only.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Input/InputAxis.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeTypes.h"

#include <array>
#include <string>
#include <vector>

class InputManager : public GlobalGameManager
{
    MIVRA_DECLARE_OBJECT_CLASS(InputManager, GlobalGameManager, 13)
    MIVRA_DECLARE_SERIALIZE()

    // Starts with the default axes.
    InputManager(BaseAllocator* allocator, ObjectCreationMode mode);

    // A loaded manager starts from no input.
    void CheckConsistency() override;
    void ResetToDefaults() override;

    // Appends the 17 axes a game without its own starts with.
    void AddDefaultAxes();

    // One transition of a key, mouse button or joystick button. A repeated
    // down of a held key and an up of a key not held change nothing.
    void SetKeyState(KeyCode key, bool down);
    // Row 0 (any joystick) takes every value written for any joystick.
    void SetJoystickPosition(int joystick, int axis, float value);
    float GetJoystickPosition(int joystick, int axis) const;
    // In screen coordinates, reported before every frame; the window delta
    // is the movement since the previous report.
    void SetWindowPosition(const Vector2f& position);

    // The frame loop's calls, virtual so that its tests can record them.
    // Once per frame while the world is playing: updates every axis.
    virtual void ProcessInput();
    // At the end of every frame: forgets what happened during it.
    virtual void NextFrame();
    // Forgets all input state but the mouse position, the text and the flags.
    virtual void ResetInput();

    // Held, or pressed since the last frame.
    bool GetKey(KeyCode key) const;
    bool GetKeyDown(KeyCode key) const;
    bool GetKeyUp(KeyCode key) const;
    bool GetAnyKey() const;
    bool GetAnyKeyDown() const;
    // The first key down this frame, scanning the joystick buttons under
    // their own joystick's codes; false when there is none.
    bool GetFirstKeyDown(KeyCode& key) const;

    // Over every axis of the name: the value of largest magnitude (the
    // earlier axis on a tie), or whether any of its buttons is pressed.
    float GetAxis(const std::string& name) const;
    float GetAxisRaw(const std::string& name) const;
    bool GetButton(const std::string& name) const;
    bool GetButtonDown(const std::string& name) const;
    bool GetButtonUp(const std::string& name) const;

    // This platform has neither an accelerometer nor a device orientation.
    int GetAccelerationEventCount() const { return 0; }
    int GetDeviceOrientation() const { return 0; }

    std::vector<InputAxis>& GetAxes() { return m_Axes; }
    const std::vector<InputAxis>& GetAxes() const { return m_Axes; }

    // x, y and the scroll wheel as z.
    const Vector3f& GetMouseDelta() const { return m_MouseDelta; }
    void SetMouseDelta(const Vector3f& delta) { m_MouseDelta = delta; }
    // Pixels of the game view from its bottom-left corner.
    const Vector2f& GetMousePosition() const { return m_MousePosition; }
    void SetMousePosition(const Vector2f& position) { m_MousePosition = position; }
    const Vector2f& GetWindowDelta() const { return m_WindowDelta; }

    // Typed since the last frame.
    const std::string& GetInputString() const { return m_InputString; }
    void AppendInputCharacter(char character) { m_InputString += character; }
    // The input method's text not yet committed, in UTF-8.
    const std::string& GetCompositionString() const { return m_CompositionString; }
    void SetCompositionString(const std::string& text) { m_CompositionString = text; }
    // Where the focused text field draws its cursor, from the top left.
    const Vector2f& GetTextFieldCursorPos() const { return m_TextFieldCursorPos; }
    void SetTextFieldCursorPos(const Vector2f& position) { m_TextFieldCursorPos = position; }
    // A GUI text field has keyboard focus.
    virtual bool GetTextFieldInput() const { return m_TextFieldInput; }
    void SetTextFieldInput(bool focused) { m_TextFieldInput = focused; }
    bool IsQuitRequested() const { return m_QuitRequested; }
    void SetQuitRequested(bool requested) { m_QuitRequested = requested; }

    // Axis columns of every joystick row.
    static constexpr int kJoystickAxisCount = 20;

private:
    static constexpr int kKeyWordCount = (kKeyCodeCount + 31) / 32;
    using KeySet = std::array<UInt32, kKeyWordCount>;
    using JoystickRow = std::array<float, kJoystickAxisCount>;

    template <class Test> bool AnyButtonOfAxes(const std::string& name, bool keyAxesOnly, Test test) const;
    template <class Value> float LargestOfAxes(const std::string& name, Value value) const;

    std::vector<InputAxis> m_Axes;
    KeySet m_KeysHeld{};
    KeySet m_KeysDown{};
    KeySet m_KeysUp{};
    Vector3f m_MouseDelta{0, 0, 0};
    Vector2f m_MousePosition{0, 0};
    Vector2f m_WindowDelta{0, 0};
    Vector2f m_PreviousWindowPosition{0, 0};
    bool m_HaveWindowPosition = false;
    std::array<JoystickRow, kJoystickCount> m_JoystickPositions{};
    std::string m_InputString;
    std::string m_CompositionString;
    Vector2f m_TextFieldCursorPos{0, 0};
    bool m_TextFieldInput = false;
    bool m_QuitRequested = false;
};

// Null while no input manager is loaded.
InputManager* GetInputManager();

// A typed character as the input string takes it; 0 for none.
char ConvertInputCharacter(UInt16 character);
