/*
 * Turns SDL's keyboard, text, mouse and focus events into GUI events and input manager state, and
 * passes joystick events on to their queues. InputProcessEvent sorts each event as it arrives:
 * keys and characters take effect at once, while mouse motion and wheel are summed in globals.
 * UpdateMouseDelta and UpdateMousePosition hand those over once per frame, after the events.
 * InputInit has to come first, because it builds the scancode table unless BuildKeyTable already
 * did. Text still being composed is kept in the input manager until it is committed, replaced or
 * flushed.
 */
#include "PlatformDependent/Linux/InputSDL.h"

#include "PlatformDependent/Linux/InputJoysticksSDL.h"
#include "PlatformDependent/Linux/ScreenPlatformSDL.h"
#include "Runtime/GUI/GUIEventDispatcher.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/Player/ScreenManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/UTF8.h"

#include <SDL2/SDL.h>

#include <array>
#include <cstring>
#include <vector>

namespace
{
// Indexed by scancode, with 0 for no key. It is all zero until BuildKeyTable runs.
std::array<KeyCode, SDL_NUM_SCANCODES> g_KeyTable{};
// InputShutdown leaves this set, so a later InputInit keeps the table, as it does one built
// beforehand with another layout.
bool g_KeyTableBuilt = false;

// Summed from the window's motion events until the next frame.
float g_MouseDeltaX = 0, g_MouseDeltaY = 0, g_WheelDelta = 0;
// The last pointer position in window pixels, y downwards.
float g_MouseX = 0, g_MouseY = 0;
// Tells the input method to drop its composition.
CompositionReset g_ResetComposition = &SDL_ClearComposition;

// Layout characters beyond ASCII share these 96 codes, handed out in scancode order.
constexpr KeyCode kFirstWorldKey = 160;
constexpr KeyCode kLastWorldKey = 255;

struct FixedKey
{
    SDL_Scancode scancode;
    KeyCode key;
};

// Physical keys as the unshifted US keyboard names them.
constexpr FixedKey kFixedKeys[] = {
    {SDL_SCANCODE_RETURN, 13},        {SDL_SCANCODE_ESCAPE, 27},
    {SDL_SCANCODE_BACKSPACE, 8},      {SDL_SCANCODE_TAB, 9},
    {SDL_SCANCODE_SPACE, 32},         {SDL_SCANCODE_MINUS, 45},
    {SDL_SCANCODE_EQUALS, 61},        {SDL_SCANCODE_LEFTBRACKET, 91},
    {SDL_SCANCODE_RIGHTBRACKET, 93},  {SDL_SCANCODE_BACKSLASH, 92},
    {SDL_SCANCODE_SEMICOLON, 59},     {SDL_SCANCODE_APOSTROPHE, 39},
    {SDL_SCANCODE_GRAVE, 96},         {SDL_SCANCODE_COMMA, 44},
    {SDL_SCANCODE_PERIOD, 46},        {SDL_SCANCODE_SLASH, 47},
    {SDL_SCANCODE_CAPSLOCK, 301},     {SDL_SCANCODE_PRINTSCREEN, 316},
    {SDL_SCANCODE_SCROLLLOCK, 302},   {SDL_SCANCODE_PAUSE, 19},
    {SDL_SCANCODE_INSERT, 277},       {SDL_SCANCODE_HOME, 278},
    {SDL_SCANCODE_PAGEUP, 280},       {SDL_SCANCODE_DELETE, 127},
    {SDL_SCANCODE_END, 279},          {SDL_SCANCODE_PAGEDOWN, 281},
    {SDL_SCANCODE_RIGHT, 275},        {SDL_SCANCODE_LEFT, 276},
    {SDL_SCANCODE_DOWN, 274},         {SDL_SCANCODE_UP, 273},
    {SDL_SCANCODE_NUMLOCKCLEAR, 300}, {SDL_SCANCODE_POWER, 320},
    {SDL_SCANCODE_LCTRL, 306},        {SDL_SCANCODE_LSHIFT, 304},
    {SDL_SCANCODE_LALT, 308},         {SDL_SCANCODE_LGUI, 310},
    {SDL_SCANCODE_RCTRL, 305},        {SDL_SCANCODE_RSHIFT, 303},
    {SDL_SCANCODE_RALT, 307},         {SDL_SCANCODE_RGUI, 309},
};

// The keypad, which no layout turns into characters.
constexpr FixedKey kKeypadKeys[] = {
    {SDL_SCANCODE_KP_0, 256},        {SDL_SCANCODE_KP_1, 257},      {SDL_SCANCODE_KP_2, 258},
    {SDL_SCANCODE_KP_3, 259},        {SDL_SCANCODE_KP_4, 260},      {SDL_SCANCODE_KP_5, 261},
    {SDL_SCANCODE_KP_6, 262},        {SDL_SCANCODE_KP_7, 263},      {SDL_SCANCODE_KP_8, 264},
    {SDL_SCANCODE_KP_9, 265},        {SDL_SCANCODE_KP_PERIOD, 266}, {SDL_SCANCODE_KP_DIVIDE, 267},
    {SDL_SCANCODE_KP_MULTIPLY, 268}, {SDL_SCANCODE_KP_MINUS, 269},  {SDL_SCANCODE_KP_PLUS, 270},
    {SDL_SCANCODE_KP_ENTER, 271},    {SDL_SCANCODE_KP_EQUALS, 272},
};

// Counts on SDL's scancodes being consecutive within a run. 0 follows 9 there, and F13 does not
// follow F12, so both are set apart. F1 to F12 become 282 to 293, and F13 to F15 become 294 to
// 296.
void SetFixedKeys()
{
    g_KeyTable.fill(0);
    for (int i = 0; i < 26; ++i)
        g_KeyTable[SDL_SCANCODE_A + i] = 'a' + i;
    for (int i = 0; i < 9; ++i)
        g_KeyTable[SDL_SCANCODE_1 + i] = '1' + i;
    g_KeyTable[SDL_SCANCODE_0] = '0';
    for (int i = 0; i < 12; ++i)
        g_KeyTable[SDL_SCANCODE_F1 + i] = 282 + i;
    for (int i = 0; i < 3; ++i)
        g_KeyTable[SDL_SCANCODE_F13 + i] = 294 + i;
    for (const FixedKey& entry : kFixedKeys)
        g_KeyTable[entry.scancode] = entry.key;
}

// SDL numbers the eight modifier keys without a gap, from left control to right GUI.
bool IsModifierScancode(int scancode)
{
    return scancode >= SDL_SCANCODE_LCTRL && scancode <= SDL_SCANCODE_RGUI;
}

void QueueGUIEvent(const GUIEvent& event)
{
    if (GUIEventDispatcher* dispatcher = GetGUIEventDispatcher())
        dispatcher->QueueEvent(event);
}

// A key-down that carries a key code and a character reaches the GUI as
// the key, then the character; a key-up loses its character.
void SendKeyEventLikeWindows(GUIEvent event)
{
    if (event.character != 0 && event.keyCode != 0)
    {
        // Return pressed without control arrives with key 13 and character 10. The GUI gets key 13
        // with no character, then character 10 with no key; on release it gets just key 13.
        if (event.type == GUIEvent::kKeyDown)
        {
            GUIEvent keyOnly = event;
            keyOnly.character = 0;
            QueueGUIEvent(keyOnly);
            event.keyCode = 0;
        }
        else
            event.character = 0;
    }
    QueueGUIEvent(event);
}

void SendCharacters(const std::vector<UInt16>& units, UInt32 modifiers)
{
    // A character outside the 16-bit range is two units and so becomes two events.
    for (UInt16 unit : units)
    {
        GUIEvent event;
        event.type = GUIEvent::kKeyDown;
        event.modifiers = modifiers;
        // Comes after the modifiers are set, because it reads them: with control held the
        // character is dropped.
        SetupKeyEvent(event, unit, 0);
        QueueGUIEvent(event);
    }
}

// Both keys of a modifier pair follow the modifier, as one flag.
void SetModifierKeys(const SDL_KeyboardEvent& key)
{
    struct Pair
    {
        SDL_Scancode left, right;
        Uint16 leftMask, rightMask;
        const char* leftName;
        const char* rightName;
    };
    static const Pair kPairs[] = {
        {SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL, KMOD_LCTRL, KMOD_RCTRL, "left ctrl", "right ctrl"},
        {SDL_SCANCODE_LALT, SDL_SCANCODE_RALT, KMOD_LALT, KMOD_RALT, "left alt", "right alt"},
        {SDL_SCANCODE_LGUI, SDL_SCANCODE_RGUI, KMOD_LGUI, KMOD_RGUI, "left cmd", "right cmd"},
        {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT, KMOD_LSHIFT, KMOD_RSHIFT, "left shift", "right shift"},
    };
    InputManager* input = GetInputManager();
    const SDL_Scancode scancode = key.keysym.scancode;
    const bool pressed = key.type == SDL_KEYDOWN;
    // All four pairs are refreshed on any modifier event, so a change that was missed earlier is
    // put right by the next one.
    for (const Pair& pair : kPairs)
    {
        // The event's own key counts by its transition, the other side of
        // its pair by the modifier state.
        bool down = (key.keysym.mod & (pair.leftMask | pair.rightMask)) != 0;
        // Releasing left shift while right shift is held leaves both shift keys down, as the right
        // mask is still set; releasing the last one lets both go.
        if (scancode == pair.left)
            down = pressed || (key.keysym.mod & pair.rightMask) != 0;
        else if (scancode == pair.right)
            down = pressed || (key.keysym.mod & pair.leftMask) != 0;
        input->SetKeyState(StringToKey(pair.leftName), down);
        input->SetKeyState(StringToKey(pair.rightName), down);
    }
}

// The control character a key types, which SDL reports as no text.
UInt16 ControlCharacterOf(SDL_Keycode sym)
{
    // Covers keys such as return, tab, backspace and escape, whose SDL key codes are their ASCII
    // control characters. Printable keys give 0 here, since their characters come as text input
    // and would otherwise be typed twice.
    return (sym > 0 && sym < 32) || sym == SDLK_DELETE ? static_cast<UInt16>(sym) : 0;
}

// Commits the marked text here and makes the input method forget it, so
// that its own commit does not type the text a second time.
void CommitMarkedText()
{
    InputManager* input = GetInputManager();
    if (input == nullptr || input->GetCompositionString().empty())
        return;
    // The flush sends the text and empties the composition string; the reset then clears the input
    // method's own copy.
    FlushTextComposition();
    g_ResetComposition();
}

void ProcessKey(const SDL_KeyboardEvent& key)
{
    InputManager* input = GetInputManager();
    if (input == nullptr)
        return;
    const int scancode = key.keysym.scancode;
    const KeyCode code = SDLScancodeToKey(scancode);
    const bool down = key.type == SDL_KEYDOWN;
    // While a text field takes the input, key states stay untouched, and the keys reach the GUI as
    // events only.
    if (!input->GetTextFieldInput())
    {
        if (IsModifierScancode(scancode))
            SetModifierKeys(key);
        else if (code != 0 && key.repeat == 0)
            input->SetKeyState(code, down);
    }
    // A modifier alone makes no GUI event; it shows in the modifier flags of the others.
    if (IsModifierScancode(scancode))
        return;

    GUIEvent event;
    event.type = down ? GUIEvent::kKeyDown : GUIEvent::kKeyUp;
    event.modifiers = ConvertModifierFlags(key.keysym.mod);
    event.mousePosition = Vector2f(g_MouseX, g_MouseY);
    const UInt16 character = ControlCharacterOf(key.keysym.sym);
    SetupKeyEvent(event, character, code);
    if (down)
    {
        // Escape and backspace commit the marked text first, so its characters are queued ahead of
        // the key.
        if (event.keyCode == 27 || event.keyCode == 8)
            CommitMarkedText();
        // Uses the raw character, not the event's: SetupKeyEvent has already cleared the event's
        // for backspace and delete, and turned 13 into 10.
        if (character != 0 && (event.modifiers & GUIEvent::kCommand) == 0)
            if (char typed = ConvertInputCharacter(character))
                input->AppendInputCharacter(typed);
    }
    SendKeyEventLikeWindows(event);
}

// SDL hands text in fixed-size records, NUL-terminated when shorter.
std::string TextOf(const char* text, std::size_t capacity)
{
    return std::string(text, strnlen(text, capacity));
}

// A malformed text is dropped as a whole, not just its bad bytes.
bool IsWellFormedText(const std::string& text)
{
    if (IsWellFormedUTF8(text.data(), text.size()))
        return true;
    ErrorString("Dropped typed text that is not valid UTF-8");
    return false;
}

void ProcessTextInput(const SDL_TextInputEvent& text)
{
    InputManager* input = GetInputManager();
    const std::string typed = TextOf(text.text, SDL_TEXTINPUTEVENT_TEXT_SIZE);
    if (input == nullptr || !IsWellFormedText(typed))
        return;
    std::vector<UInt16> units;
    ConvertUTF8StringToUTF16(typed, units);
    // Units that convert to 0 are left out of the input string, but the GUI still gets all of them
    // below.
    for (UInt16 unit : units)
        if (char typed = ConvertInputCharacter(unit))
            input->AppendInputCharacter(typed);
    SendCharacters(units, ConvertModifierFlags(SDL_GetModState()));
    // The committed text takes the place of the marked text, which would otherwise be sent again
    // by the next flush.
    input->SetCompositionString(std::string());
}

// Replaces the marked text as a whole. Nothing counts as typed until the input method commits it
// as text input or a flush sends it.
void ProcessTextEditing(const SDL_TextEditingEvent& editing)
{
    InputManager* input = GetInputManager();
    const std::string marked = TextOf(editing.text, SDL_TEXTEDITINGEVENT_TEXT_SIZE);
    if (input != nullptr && IsWellFormedText(marked))
        input->SetCompositionString(marked);
}

// SDL numbers left 1, middle 2, right 3; the GUI left 0, right 1, middle 2.
int GUIButtonOf(Uint8 sdlButton)
{
    switch (sdlButton)
    {
    case SDL_BUTTON_LEFT:
        return 0;
    case SDL_BUTTON_RIGHT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 2;
    default:
        // The further buttons just move down by one: SDL's 4 and 5 become 3 and 4.
        return sdlButton - 1;
    }
}

// Remembers the position in window pixels, while the event gets it with the view offset added.
// UpdateMousePosition adds the offset itself, so the stored values must stay without it.
GUIEvent MouseEvent(int type, float x, float y)
{
    g_MouseX = x;
    g_MouseY = y;
    GUIEvent event;
    event.type = type;
    event.mousePosition =
        Vector2f(x + GetScreenManager().GetViewOffsetX(), y + GetScreenManager().GetViewOffsetY());
    event.modifiers = ConvertModifierFlags(SDL_GetModState());
    event.pressure = 1.0f;
    return event;
}

void ProcessMouseButton(const SDL_MouseButtonEvent& button)
{
    const bool down = button.type == SDL_MOUSEBUTTONDOWN;
    // Comes before the click is queued, so that the text goes to the field that was being edited
    // even if the click moves the focus.
    if (down)
        CommitMarkedText();
    GUIEvent event = MouseEvent(down ? GUIEvent::kMouseDown : GUIEvent::kMouseUp, button.x, button.y);
    event.button = GUIButtonOf(button.button);
    event.clickCount = button.clicks;
    QueueGUIEvent(event);
    // Once the player's window exists, a click on another window presses
    // no button of the game; before it, the dialogs capture the buttons.
    SDL_Window* player = GetPlayerWindow();
    if (player != nullptr && SDL_GetWindowID(player) != button.windowID)
        return;
    // There are seven mouse button keys; higher buttons reach the GUI alone. The lower bound turns
    // away the -1 that an SDL button 0 would give.
    if (InputManager* input = GetInputManager(); input != nullptr && event.button >= 0 && event.button < 7)
        input->SetKeyState(kFirstMouseButton + event.button, down);
}

void ProcessMouseMotion(const SDL_MouseMotionEvent& motion)
{
    // One of the three main buttons held makes it a drag; further buttons do not count.
    const bool dragging = (motion.state & (SDL_BUTTON_LMASK | SDL_BUTTON_MMASK | SDL_BUTTON_RMASK)) != 0;
    GUIEvent event = MouseEvent(dragging ? GUIEvent::kMouseDrag : GUIEvent::kMouseMove, motion.x, motion.y);
    event.delta = Vector2f(motion.xrel, motion.yrel);
    QueueGUIEvent(event);
    // Scaled to a quarter, with y turned upwards: a move of 8 right and 4 down adds 2 and -1.
    // Several motions in one frame add up.
    g_MouseDeltaX += motion.xrel * 0.25f;
    g_MouseDeltaY += motion.yrel * -0.25f;
}

void ProcessMouseWheel(const SDL_MouseWheelEvent& wheel)
{
    // Passes the last known pointer position, so the stored one does not change.
    GUIEvent event = MouseEvent(GUIEvent::kScrollWheel, g_MouseX, g_MouseY);
    // The GUI's delta has the opposite sign to SDL's, while the sum for the input manager below
    // keeps SDL's.
    event.delta = Vector2f(-wheel.preciseX, -wheel.preciseY);
    // A wheel event that scrolls nothing is no GUI event.
    if (event.delta == Vector2f(0, 0))
        event.type = GUIEvent::kIgnore;
    QueueGUIEvent(event);
    g_WheelDelta += wheel.preciseY;
}
} // namespace

KeyCode SDLScancodeToKey(int scancode)
{
    // The scancode comes straight from an event and indexes the table, so one outside it gives no
    // key.
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES)
        return 0;
    return g_KeyTable[scancode];
}

// Works in three layers: the US keys, then what the layout makes of each key, then the keypad,
// which therefore wins over any layout. A null layout leaves the US keys in place.
void BuildKeyTable(KeyboardLayout layout)
{
    SetFixedKeys();
    KeyCode nextWorldKey = kFirstWorldKey;
    for (int scancode = 0; layout != nullptr && scancode < SDL_NUM_SCANCODES; ++scancode)
    {
        // If the layout gives 'z' for the key that types y on a US keyboard, that entry changes
        // from 121 to 122. A character of 128 or more takes the next code from 160 up, and once
        // 255 is used the US entry stays. SDL marks keys that have no character with the scancode
        // mask, so these keep their entry too.
        const SDL_Keycode sym = layout(static_cast<SDL_Scancode>(scancode));
        if (sym >= 32 && sym <= 127)
            g_KeyTable[scancode] = sym;
        else if (sym >= 128 && (sym & SDLK_SCANCODE_MASK) == 0 && nextWorldKey <= kLastWorldKey)
            g_KeyTable[scancode] = nextWorldKey++;
    }
    for (const FixedKey& entry : kKeypadKeys)
        g_KeyTable[entry.scancode] = entry.key;
    g_KeyTableBuilt = true;
}

// The event's modifiers must be set before the call, since control decides whether the character
// survives.
void SetupKeyEvent(GUIEvent& event, UInt16 character, KeyCode key)
{
    event.character = character;
    event.keyCode = static_cast<UInt16>(key);
    if (event.modifiers & GUIEvent::kControl)
        event.character = 0;
    // Keypad keys are 256 to 272 and do not count as function keys.
    if (key >= 256 && key <= 272)
        event.modifiers &= ~GUIEvent::kFunctionKey;
    // Backspace, delete, the arrows at 273 to 276, and 278 to 296, which is home to F15, are
    // function keys and type no character.
    if (key == 8 || key == 127 || (key >= 273 && key <= 276) || (key >= 278 && key <= 296))
    {
        event.modifiers |= GUIEvent::kFunctionKey;
        event.character = 0;
    }
    // Return is typed into the GUI as a line feed.
    if (event.character == 13)
        event.character = 10;
}

// Left and right keys give the same flag, as SDL's combined masks hold both. The function key flag
// depends on the key, so SetupKeyEvent sets it.
UInt32 ConvertModifierFlags(Uint16 sdlModifiers)
{
    UInt32 modifiers = 0;
    if (sdlModifiers & KMOD_SHIFT)
        modifiers |= GUIEvent::kShift;
    if (sdlModifiers & KMOD_CTRL)
        modifiers |= GUIEvent::kControl;
    if (sdlModifiers & KMOD_ALT)
        modifiers |= GUIEvent::kAlt;
    if (sdlModifiers & KMOD_GUI)
        modifiers |= GUIEvent::kCommand;
    if (sdlModifiers & KMOD_CAPS)
        modifiers |= GUIEvent::kCapsLock;
    return modifiers;
}

void InputInit()
{
    // A failure is logged and the start-up goes on.
    if (SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK) != 0)
        ErrorString(std::string("Joysticks are not available: ") + SDL_GetError());
    if (!g_KeyTableBuilt)
        BuildKeyTable(&SDL_GetKeyFromScancode);
    g_MouseDeltaX = g_MouseDeltaY = g_WheelDelta = 0;
    // A screen switch has to drop the mouse sums and queued joystick events as well as the held
    // keys, which ResetInputOSX does.
    GetScreenManager().SetAfterSwitchCallback(&ResetInputOSX);
    // Makes the first UpdateJoysticks open the devices that are already plugged in.
    MarkJoysticksChanged();
}

void InputShutdown()
{
    // The handles have to be closed while SDL's joystick subsystem is still running.
    CloseJoysticks();
    GetScreenManager().SetAfterSwitchCallback(nullptr);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_EVENTS);
}

// Answers whether the event was input. Window events other than focus changes give false, so the
// caller can still handle them.
bool InputProcessEvent(const SDL_Event& event)
{
    switch (event.type)
    {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        ProcessKey(event.key);
        return true;
    case SDL_TEXTINPUT:
        ProcessTextInput(event.text);
        return true;
    case SDL_TEXTEDITING:
        ProcessTextEditing(event.edit);
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        ProcessMouseButton(event.button);
        return true;
    case SDL_MOUSEMOTION:
        ProcessMouseMotion(event.motion);
        return true;
    case SDL_MOUSEWHEEL:
        ProcessMouseWheel(event.wheel);
        return true;
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
        MarkJoysticksChanged();
        return true;
    case SDL_WINDOWEVENT:
        if (event.window.event != SDL_WINDOWEVENT_FOCUS_GAINED &&
            event.window.event != SDL_WINDOWEVENT_FOCUS_LOST)
            return false;
        // Resets on gain as well as on loss: a key released while another window had the focus is
        // not reported here and would stay down.
        ResetInputOSX();
        return true;
    default:
        return QueueJoystickEvent(event);
    }
}

void UpdateMouseDelta()
{
    if (InputManager* input = GetInputManager())
        input->SetMouseDelta(Vector3f(g_MouseDeltaX, g_MouseDeltaY, g_WheelDelta));
    // Cleared even without an input manager, so that old motion does not arrive as one jump once
    // there is one.
    g_MouseDeltaX = g_MouseDeltaY = g_WheelDelta = 0;
}

void UpdateMousePosition()
{
    InputManager* input = GetInputManager();
    if (input == nullptr)
        return;
    const ScreenManager& screen = GetScreenManager();
    const float x = g_MouseX + screen.GetViewOffsetX();
    const float y = g_MouseY + screen.GetViewOffsetY();
    // The input manager counts y from the bottom: with a height of 600 and no view offset, window
    // y 100 becomes 500.
    input->SetMousePosition(Vector2f(x, screen.GetHeight() - y));
    if (SDL_Window* window = GetPlayerWindow())
    {
        int windowX = 0, windowY = 0;
        SDL_GetWindowPosition(window, &windowX, &windowY);
        input->SetWindowPosition(Vector2f(windowX, -windowY));
    }
    // The input method's candidate window sits at the text cursor, or far
    // away while no text field has focus.
    SDL_Rect rect{10000, 10000, 0, 0};
    if (input->GetTextFieldInput())
    {
        const Vector2f& cursor = input->GetTextFieldCursorPos();
        // The cursor is in view coordinates, so the offset is taken off again to get window pixels
        // for SDL.
        rect.x = static_cast<int>(cursor.x - screen.GetViewOffsetX());
        rect.y = static_cast<int>(cursor.y - screen.GetViewOffsetY());
    }
    SDL_SetTextInputRect(&rect);
}

// CommitMarkedText calls the function without a check, so it must not be null.
void SetCompositionReset(CompositionReset reset)
{
    g_ResetComposition = reset;
}

// Sends the marked text to the GUI as typed characters, without modifiers, and empties it even
// when it does not convert. The input method is not told; CommitMarkedText does that where it
// matters.
void FlushTextComposition()
{
    InputManager* input = GetInputManager();
    if (input == nullptr || input->GetCompositionString().empty())
        return;
    std::vector<UInt16> units;
    if (ConvertUTF8StringToUTF16(input->GetCompositionString(), units))
        SendCharacters(units, 0);
    input->SetCompositionString(std::string());
}

void ResetInputOSX()
{
    // Comes first, while the composition string is still there, so that a reset does not lose
    // half-typed text.
    FlushTextComposition();
    g_MouseDeltaX = g_MouseDeltaY = g_WheelDelta = 0;
    FlushInputDeviceQueues();
    if (InputManager* input = GetInputManager())
        input->ResetInput();
}

void ResetInput()
{
    ResetInputOSX();
}
