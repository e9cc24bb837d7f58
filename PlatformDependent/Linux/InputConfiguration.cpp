/*
 * Shows the input manager's axes as table rows and rebinds a cell through a modal capture.
 * FindInputRow walks the axes to turn a row number into an axis and a half, so a row number holds
 * only while the list of axes stays the same. EditInputCell calls CaptureKey or
 * CaptureJoystickAxis, which open a small window, wait until held keys are up and then pump events
 * with PollInputForCapture until an input comes or the capture is cancelled. A cancelled capture
 * leaves the axis and the preferences as they were.
 */
#include "PlatformDependent/Linux/InputConfiguration.h"

#include "PlatformDependent/Linux/DialogFont.h"
#include "PlatformDependent/Linux/InputJoysticksSDL.h"
#include "PlatformDependent/Linux/InputSDL.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Utilities/PlayerLog.h"
#include "Runtime/Utilities/PlayerPrefs.h"
#include "Runtime/Utilities/Word.h"

#include <SDL.h>

#include <cmath>
#include <vector>

namespace
{
// FindInputRow and GetInputRowCount both skip the other types through this test, which keeps row
// numbers and row count in step.
bool Listed(const InputAxis& axis)
{
    return axis.type == InputAxis::kKeyOrButton || axis.type == InputAxis::kJoystickAxis;
}

int RowsOf(const InputAxis& axis)
{
    return axis.negativeButton != kNoKey ? 2 : 1;
}

// Writes all four keys, whichever one changed, as key names under entries that end in the axis
// name.
void SaveKeys(const InputAxis& axis)
{
    PlayerPrefs::SetString("__Input Key Pos" + axis.m_Name, KeyToString(axis.positiveButton));
    PlayerPrefs::SetString("__Input Key Neg" + axis.m_Name, KeyToString(axis.negativeButton));
    PlayerPrefs::SetString("__Input Key Alt Pos" + axis.m_Name, KeyToString(axis.altPositiveButton));
    PlayerPrefs::SetString("__Input Key Alt Neg" + axis.m_Name, KeyToString(axis.altNegativeButton));
}

// The small window that asks for the input while a capture runs.
class KeyConfig
{
public:
    // A window or font that fails is only logged. The capture still works without a picture,
    // because Draw and Id accept a null window and an unloaded font draws nothing.
    KeyConfig(const std::string& name, bool isJoystick)
    {
        // A memory frame buffer, as the configuration dialog's.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        m_Window = SDL_CreateWindow("Input", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 420, 60, 0);
        if (m_Window == nullptr || !m_Font.Load(14))
        {
            ConsolePrintf("Can't show input window\n");
            return;
        }
        m_Label = isJoystick
                      ? FormatString("Move the Joystick Axis for \"%s\" or press escape.", name.c_str())
                      : FormatString("Press the button or key for \"%s\"", name.c_str());
        SDL_RaiseWindow(m_Window);
        Draw();
    }
    ~KeyConfig()
    {
        if (m_Window != nullptr)
            SDL_DestroyWindow(m_Window);
    }
    // SDL gives no window the ID 0, so without a window no close event is taken for this one's.
    Uint32 Id() const { return m_Window != nullptr ? SDL_GetWindowID(m_Window) : 0; }
    KeyConfig(const KeyConfig&) = delete;
    KeyConfig& operator=(const KeyConfig&) = delete;

    // One modal turn: sleeps until input may have come.
    void RunTurn()
    {
        // The null event leaves whatever arrives on the queue for PollInputForCapture. The 10 ms
        // limit keeps the loop turning when nothing arrives.
        SDL_WaitEventTimeout(nullptr, 10);
        Draw();
    }

private:
    void Draw()
    {
        // Asked for on each draw, since SDL may replace a window's surface, which makes a kept
        // pointer invalid.
        SDL_Surface* surface = m_Window != nullptr ? SDL_GetWindowSurface(m_Window) : nullptr;
        if (surface == nullptr)
            return;
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0xEC, 0xEC, 0xEC));
        m_Font.Draw(surface, 16, 20, m_Label, 0x202020);
        SDL_UpdateWindowSurface(m_Window);
    }

    SDL_Window* m_Window = nullptr;
    DialogFont m_Font;
    std::string m_Label;
};

// The keys held when a capture starts (the click that began it) do not count.
bool WaitForNoKeyDown(const KeyConfig& window)
{
    KeyCode key;
    // Polls before the first test, so the answer comes from a fresh input frame and not from the
    // one that started the capture.
    do
        if (!PollInputForCapture(window.Id()))
            return false;
    while (GetInputManager()->GetFirstKeyDown(key));
    return true;
}
} // namespace

// Writes `negative` only when the row exists; callers set it beforehand.
InputAxis* FindInputRow(int row, bool& negative)
{
    InputManager* input = GetInputManager();
    if (input == nullptr)
        return nullptr;
    int j = 0;
    for (InputAxis& axis : input->GetAxes())
    {
        if (!Listed(axis))
            continue;
        // For an axis with two rows that starts at j = 3, row 3 is the positive half and row 4 the
        // negative one.
        if (j == row || (RowsOf(axis) == 2 && j + 1 == row))
        {
            negative = j != row;
            return &axis;
        }
        j += RowsOf(axis);
    }
    return nullptr;
}

int GetInputRowCount()
{
    const InputManager* input = GetInputManager();
    int rows = 0;
    if (input != nullptr)
        for (const InputAxis& axis : input->GetAxes())
            rows += Listed(axis) ? RowsOf(axis) : 0;
    return rows;
}

std::string GetInputCellText(int row, InputColumn column)
{
    bool negative = false;
    const InputAxis* axis = FindInputRow(row, negative);
    if (axis == nullptr)
        return "null";
    if (column == kInputNameColumn)
        return axis->GetDescriptiveName(negative);
    // A joystick axis has no alternative binding, so that column stays empty.
    if (axis->type == InputAxis::kJoystickAxis)
        return column == kInputPrimaryColumn ? GetJoystickAxisName(axis->joyNum, axis->axis) : "";
    if (column == kInputPrimaryColumn)
        return GetKeyDisplayName(negative ? axis->negativeButton : axis->positiveButton);
    return GetKeyDisplayName(negative ? axis->altNegativeButton : axis->altPositiveButton);
}

bool EditInputCell(int row, InputColumn column)
{
    bool negative = false;
    InputAxis* axis = FindInputRow(row, negative);
    if (axis == nullptr || column == kInputNameColumn)
        return false;
    if (axis->type == InputAxis::kKeyOrButton)
    {
        KeyCode key = kNoKey;
        if (!CaptureKey(axis->GetDescriptiveName(negative), key))
            return false;
        if (column == kInputAlternativeColumn)
            (negative ? axis->altNegativeButton : axis->altPositiveButton) = key;
        else
            (negative ? axis->negativeButton : axis->positiveButton) = key;
        SaveKeys(*axis);
    }
    else
    {
        int joystick = 0, index = 0;
        // Both numbers are stored together, and only after a completed capture, so the axis is
        // never left half changed.
        if (CaptureJoystickAxis(axis->m_Name, joystick, index))
        {
            axis->joyNum = joystick;
            axis->axis = index;
            PlayerPrefs::SetString("__Input Joystick Number " + axis->m_Name,
                                   FormatString("%li", long(joystick)));
            PlayerPrefs::SetString("__Input Joystick Axis " + axis->m_Name, FormatString("%li", long(index)));
        }
    }
    return false;
}

bool CaptureKey(const std::string& name, KeyCode& key)
{
    KeyConfig window(name, false);
    if (!WaitForNoKeyDown(window))
        return false;
    // The frame that ended the wait had no key down, so this loop polls at least once before it
    // can succeed.
    while (!GetInputManager()->GetFirstKeyDown(key))
    {
        if (!PollInputForCapture(window.Id()))
            return false;
        window.RunTurn();
    }
    return true;
}

bool CaptureJoystickAxis(const std::string& name, int& joystick, int& axis)
{
    KeyConfig window(name, true);
    if (!WaitForNoKeyDown(window))
        return false;
    const InputManager& input = *GetInputManager();
    // Movement is measured from these positions and not from zero: an axis that rests at -1 has to
    // reach about -0.7. Row 0 is stored too, so that row * kJoystickAxisCount + k indexes the list
    // directly.
    std::vector<float> start;
    for (int row = 0; row < kJoystickCount; ++row)
        for (int k = 0; k < InputManager::kJoystickAxisCount; ++k)
            start.push_back(input.GetJoystickPosition(row, k));
    const KeyCode escape = StringToKey("escape");
    for (;;)
    {
        // Row 0 is any joystick: it moves with every other row.
        for (int row = 1; row < kJoystickCount; ++row)
            for (int k = 0; k < InputManager::kJoystickAxisCount; ++k)
            {
                const float moved = std::fabs(input.GetJoystickPosition(row, k) -
                                              start[size_t(row * InputManager::kJoystickAxisCount + k)]);
                // The negated test also accepts a NaN as movement.
                if (!(moved < 0.3f))
                {
                    joystick = row;
                    axis = k;
                    return true;
                }
            }
        if (!PollInputForCapture(window.Id()))
            return false;
        window.RunTurn();
        // Tested before the next poll, whose NextFrame begins another input frame.
        if (input.GetKeyDown(escape) || input.GetKeyDown(kFirstMouseButton))
            return false;
    }
}

bool PollInputForCapture(Uint32 captureWindow)
{
    // The frame has to begin before the events are applied, so that their key changes belong to
    // it.
    GetInputManager()->NextFrame();
    SDL_Event event;
    while (SDL_PollEvent(&event))
    {
        const bool close = event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE;
        // Closing the capture's own window cancels just the capture, so this event is not put
        // back.
        if (close && event.window.windowID == captureWindow)
            return false;
        if (event.type == SDL_QUIT || close)
        {
            // Put back for the dialog, which handles it once the capture ends.
            SDL_PushEvent(&event);
            return false;
        }
        InputProcessEvent(event);
    }
    // These run after the queue is drained, so they hand over the motion and joystick events of
    // this whole turn.
    UpdateMouseDelta();
    UpdateMousePosition();
    UpdateJoysticks();
    return true;
}
