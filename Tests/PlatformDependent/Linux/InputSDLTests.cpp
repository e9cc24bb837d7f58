// The SDL input layer fed with synthetic SDL events: key, text, mouse and
// focus events give input manager state and GUI events, and SDL's virtual
// joysticks give joystick buttons and axis columns.
#include "PlatformDependent/Linux/InputConfiguration.h"
#include "PlatformDependent/Linux/InputJoysticksSDL.h"
#include "PlatformDependent/Linux/InputSDL.h"
#include "PlatformDependent/Linux/ScreenPlatformSDL.h"
#include "PlatformDependent/Linux/ScreenSelector.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GUI/GUIEventDispatcher.h"
#include "Runtime/GUI/GUIScriptHost.h"
#include "Runtime/GfxDevice/opengl/GraphicsStartUp.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/PlatformInput.h"
#include "Runtime/Misc/Player/ScreenManager.h"
#include "Runtime/Utilities/PlayerPrefs.h"
#include "Tests/Runtime/Utilities/TemporaryFolder.h"
#include "Tests/TestSupport/ConsoleCapture.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <thread>
#include <vector>

namespace
{
// The four fields of a queued GUI event that the key tests look at. Whole vectors of them are
// compared, so an extra, missing or reordered event fails a test. As modifiers defaults to 0, an
// expected row that leaves it out also asserts that no modifier flag was set.
struct GUIKey
{
    int type;
    int keyCode;
    int character;
    UInt32 modifiers = 0;
    friend bool operator==(const GUIKey&, const GUIKey&) = default;
};

// GoogleTest finds this through the argument's namespace when a comparison fails and prints
// readable fields instead of raw bytes, so it has to stay in the namespace of GUIKey.
std::ostream& operator<<(std::ostream& out, const GUIKey& key)
{
    return out << "{type " << key.type << " key " << key.keyCode << " char " << key.character << " mod "
               << key.modifiers << "}";
}

constexpr int kDown = GUIEvent::kKeyDown;
constexpr int kUp = GUIEvent::kKeyUp;
constexpr UInt32 kFn = GUIEvent::kFunctionKey;

class InputSDLTest : public ::testing::Test
{
protected:
    // The order matters: the object model has to run before NewObject, and the manager sits in its
    // slot and the dispatcher exists before InputInit starts the layer that feeds both.
    void SetUp() override
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        StartObjectModel<InputManager>();
        input = NewObject<InputManager>();
        ASSERT_TRUE(SetManagerInSlot(kInputManagerSlot, input));
        CreateGUIEventDispatcher(GetGUIScriptCalls());
        // A fresh value, so that no screen state of an earlier test in the same process carries
        // over.
        GetScreenManager() = ScreenManager();
        InputInit();
        GetScreenManager().SetupBatchModeScreen();
        // Takes whatever the start-up left in SDL's queue, and the dispatch below empties the GUI
        // queue, so that each test counts only the events it causes itself.
        Pump();
        Events().DispatchQueuedEvents();
    }
    // Undoes SetUp from the layer down. The slot is cleared before the manager is destroyed, so
    // that it never points at a dead object. SDL counts its subsystem starts, hence one quit for
    // the one start in SetUp.
    void TearDown() override
    {
        InputShutdown();
        DestroyGUIEventDispatcher();
        SetManagerInSlot(kInputManagerSlot, nullptr);
        DestroyObjectNoLock(input);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Dereferences without a check, so it may be used only between the creation of the dispatcher
    // in SetUp and its destruction in TearDown.
    static GUIEventDispatcher& Events() { return *GetGUIEventDispatcher(); }

    // Hands every pending SDL event to the layer, as the shell's loop does.
    static void Pump()
    {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            InputProcessEvent(event);
    }
    // SDL copies the event into its queue, so the caller may change and push the same variable
    // again. A failed ASSERT leaves only this helper; the test itself runs on.
    static void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
    // Pushes the key event alone. SDL reports typed text as an event of its own, so a test that
    // wants a printable character has to add a Text call. The mod argument is the modifier state
    // that the event carries, not something worked out from the key.
    static void Key(Uint32 type, SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod = 0)
    {
        SDL_Event event{};
        event.key.type = type;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = scancode;
        event.key.keysym.sym = sym;
        event.key.keysym.mod = mod;
        Push(event);
    }
    static void Text(Uint32 type, const char* text)
    {
        SDL_Event event{};
        event.type = type;
        // Text input and text editing events keep their text in different members of the SDL_Event
        // union, so the type decides where to write.
        char* target = type == SDL_TEXTINPUT ? event.text.text : event.edit.text;
        // The event is zeroed and one byte less than the array is copied, so the text always ends
        // in a zero; anything longer is cut.
        std::strncpy(target, text, SDL_TEXTEDITINGEVENT_TEXT_SIZE - 1);
        Push(event);
    }
    static void Window(SDL_WindowEventID id)
    {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = id;
        Push(event);
    }

    // The queued key events, then an empty queue.
    static std::vector<GUIKey> TakeKeys()
    {
        std::vector<GUIKey> keys;
        // Every queued event is copied, whatever its type, so a mouse click shows up here as well
        // and a test has to take it off. The copy comes before the dispatch, which empties the
        // queue.
        for (const GUIEvent& event : Events().GetQueuedEvents())
            keys.push_back({event.type, event.keyCode, event.character, event.modifiers});
        Events().DispatchQueuedEvents();
        return keys;
    }

    // Created in SetUp and destroyed in TearDown; the manager slot holds the same pointer in
    // between.
    InputManager* input = nullptr;
};

TEST_F(InputSDLTest, AKeyReachesTheGUIAsKeyThenCharacterAndItsReleaseWithoutCharacter)
{
    Key(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a);
    Text(SDL_TEXTINPUT, "a");
    Pump();
    // The key event carries the code with character 0, the text event the character with key code
    // 0. Both numbers are 97 for "a", so only their places tell the two apart.
    EXPECT_EQ(TakeKeys(), (std::vector<GUIKey>{{kDown, 97, 0}, {kDown, 0, 97}}));
    EXPECT_TRUE(input->GetKeyDown(97));
    EXPECT_EQ(input->GetInputString(), "a");

    Key(SDL_KEYUP, SDL_SCANCODE_A, SDLK_a);
    Pump();
    EXPECT_EQ(TakeKeys(), (std::vector<GUIKey>{{kUp, 97, 0}}));
    EXPECT_TRUE(input->GetKeyUp(97));
    // The release is reported at once by GetKeyUp, while the held state is checked only after the
    // frame has moved on.
    input->NextFrame();
    EXPECT_FALSE(input->GetKey(97));
}

// Each row presses and releases one key without any text event, so the characters and the typed
// string expected here have to come from the key event itself.
TEST_F(InputSDLTest, ControlAndEditingKeysFollowTheWindowKeyTable)
{
    struct Case
    {
        SDL_Scancode scancode;
        SDL_Keycode sym;
        // What the press alone queues; the release is derived from the first entry in the loop.
        std::vector<GUIKey> events;
        const char* typed;
    };
    // Backspace and Delete both type "\b" but queue no character event, while Return, Tab and
    // Escape queue one. Return turns key 13 into character 10. The arrow and F1 carry the function
    // flag and type nothing; Insert and the keypad keys have neither flag nor text.
    const Case cases[] = {
        {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, {{kDown, 8, 0, kFn}}, "\b"},
        {SDL_SCANCODE_DELETE, SDLK_DELETE, {{kDown, 127, 0, kFn}}, "\b"},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, {{kDown, 13, 0}, {kDown, 0, 10}}, "\n"},
        {SDL_SCANCODE_TAB, SDLK_TAB, {{kDown, 9, 0}, {kDown, 0, 9}}, "\t"},
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, {{kDown, 27, 0}, {kDown, 0, 27}}, "\x1b"},
        {SDL_SCANCODE_LEFT, SDLK_LEFT, {{kDown, 276, 0, kFn}}, ""},
        {SDL_SCANCODE_F1, SDLK_F1, {{kDown, 282, 0, kFn}}, ""},
        {SDL_SCANCODE_INSERT, SDLK_INSERT, {{kDown, 277, 0}}, ""},
        {SDL_SCANCODE_KP_1, SDLK_KP_1, {{kDown, 257, 0}}, ""},
        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, {{kDown, 271, 0}}, ""},
    };
    for (const Case& c : cases)
    {
        Key(SDL_KEYDOWN, c.scancode, c.sym);
        Key(SDL_KEYUP, c.scancode, c.sym);
        Pump();
        std::vector<GUIKey> expected = c.events;
        // A release repeats the key code and flags of the press but has no character: Backspace
        // ends as {kUp, 8, 0, kFn}, Return as {kUp, 13, 0, 0}.
        expected.push_back({kUp, expected.front().keyCode, 0, expected.front().modifiers});
        EXPECT_EQ(TakeKeys(), expected) << SDL_GetScancodeName(c.scancode);
        EXPECT_EQ(input->GetInputString(), c.typed) << SDL_GetScancodeName(c.scancode);
        // Starts a new input string; otherwise the "\x1b" of Escape would still be there when the
        // arrow's row expects nothing.
        input->NextFrame();
    }
}

TEST_F(InputSDLTest, ControlDropsTheCharacter)
{
    // The same key without Control also queues {kDown, 0, 10}, as the table test shows; here only
    // the key event is left, now with the Control flag.
    Key(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LCTRL);
    Pump();
    EXPECT_EQ(TakeKeys(), (std::vector<GUIKey>{{kDown, 13, 0, GUIEvent::kControl}}));
}

TEST_F(InputSDLTest, AModifierKeySetsBothKeysOfItsPair)
{
    const KeyCode leftShift = StringToKey("left shift"), rightShift = StringToKey("right shift");
    // The mask in the event names the left shift alone, yet both keys of the pair are expected
    // down.
    Key(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT);
    Pump();
    EXPECT_TRUE(input->GetKey(leftShift));
    EXPECT_TRUE(input->GetKey(rightShift));
    // A modifier changes key state only and queues no GUI event.
    EXPECT_TRUE(TakeKeys().empty());

    // Released while the right one is still held: both stay down.
    Key(SDL_KEYDOWN, SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, KMOD_LSHIFT | KMOD_RSHIFT);
    // The left key goes up, but the mask still holds KMOD_RSHIFT. The state therefore has to
    // follow the mask and not the key that the event names.
    Key(SDL_KEYUP, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_RSHIFT);
    Pump();
    input->NextFrame();
    EXPECT_TRUE(input->GetKey(leftShift));
    // With an empty mask the whole pair is let go, seen once the next frame has begun.
    Key(SDL_KEYUP, SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, 0);
    Pump();
    input->NextFrame();
    EXPECT_FALSE(input->GetKey(leftShift));
    EXPECT_FALSE(input->GetKey(rightShift));

    Key(SDL_KEYDOWN, SDL_SCANCODE_RALT, SDLK_RALT, KMOD_RALT);
    Pump();
    EXPECT_TRUE(input->GetKey(StringToKey("left alt")));
    EXPECT_TRUE(input->GetKey(StringToKey("right alt")));
}

TEST_F(InputSDLTest, TheLayoutGivesPrintableKeysTheirCodeAndOtherCharactersWorldCodes)
{
    // BuildKeyTable asks the given function for the keycode of a scancode, so a layout can be made
    // up here without touching the system's keyboard settings. The default case leaves the other
    // keys as SDL has them.
    BuildKeyTable(
        [](SDL_Scancode scancode) -> SDL_Keycode
        {
            switch (scancode)
            {
            case SDL_SCANCODE_Y:
                return 'z';
            case SDL_SCANCODE_SEMICOLON:
                return 0xF6; // o with diaeresis
            case SDL_SCANCODE_APOSTROPHE:
                return 0x430; // Cyrillic a
            case SDL_SCANCODE_KP_1:
                return '1';
            case SDL_SCANCODE_RETURN:
                return SDLK_RETURN;
            default:
                return SDL_GetKeyFromScancode(scancode);
            }
        });
    // A printable ASCII character becomes the key's code. The two characters outside ASCII get
    // world codes in turn, 160 and then 161, whatever their code points. Keypad 1 stays 257
    // although the layout says '1', and Return stays 13.
    EXPECT_EQ(SDLScancodeToKey(SDL_SCANCODE_Y), 'z');
    EXPECT_EQ(SDLScancodeToKey(SDL_SCANCODE_SEMICOLON), 160);
    EXPECT_EQ(SDLScancodeToKey(SDL_SCANCODE_APOSTROPHE), 161);
    EXPECT_EQ(SDLScancodeToKey(SDL_SCANCODE_KP_1), 257);
    EXPECT_EQ(SDLScancodeToKey(SDL_SCANCODE_RETURN), 13);

    // A layout of nothing but foreign characters runs out of world codes
    // at 255 and leaves the rest at their fixed codes.
    BuildKeyTable([](SDL_Scancode scancode) -> SDL_Keycode
                  { return scancode >= SDL_SCANCODE_A ? 0x400 + scancode : 0; });
    // World codes run from 160 to 255, which is 96 of them, and the first foreign key takes 160.
    // Keypad 0 and the right shift keep their fixed codes 256 and 303.
    EXPECT_EQ(SDLScancodeToKey(SDL_SCANCODE_A), 160);
    EXPECT_EQ(SDLScancodeToKey(SDL_SCANCODE_KP_0), 256);
    EXPECT_EQ(SDLScancodeToKey(SDL_SCANCODE_RSHIFT), 303);
    // Scancodes just outside the table on either side give 0 instead of reading past its ends.
    EXPECT_EQ(SDLScancodeToKey(-1), 0);
    EXPECT_EQ(SDLScancodeToKey(SDL_NUM_SCANCODES), 0);

    // Without a layout the US keys stay.
    BuildKeyTable(nullptr);
    EXPECT_EQ(SDLScancodeToKey(SDL_SCANCODE_Y), 'y');
    EXPECT_EQ(SDLScancodeToKey(SDL_SCANCODE_SEMICOLON), ';');
    // The table is no member of the fixture, so SDL's own layout is put back before the test ends.
    BuildKeyTable(&SDL_GetKeyFromScancode);
}

TEST_F(InputSDLTest, TheCompositionFillsWhileEditingAndACommitTypesItsCharacters)
{
    input->SetTextFieldInput(true);
    // Two characters of three bytes each. E3 81 8B decodes to 0x3000 + 0x40 + 0x0B = 0x304B and E3
    // 81 AA to 0x306A, the codes expected after the commit.
    Text(SDL_TEXTEDITING, "\xE3\x81\x8B\xE3\x81\xAA");
    Pump();
    EXPECT_EQ(input->GetCompositionString(), "\xE3\x81\x8B\xE3\x81\xAA");
    // Marked text is not typed text yet: while it is edited, the GUI gets no character.
    EXPECT_TRUE(TakeKeys().empty());

    Text(SDL_TEXTINPUT, "\xE3\x81\x8B\xE3\x81\xAA");
    Pump();
    // One event for each code point, not for each byte, and the commit empties the composition.
    EXPECT_EQ(TakeKeys(), (std::vector<GUIKey>{{kDown, 0, 0x304B}, {kDown, 0, 0x306A}}));
    EXPECT_EQ(input->GetCompositionString(), "");
}

TEST_F(InputSDLTest, EscapeCommitsTheMarkedTextFirst)
{
    input->SetTextFieldInput(true);
    Text(SDL_TEXTEDITING, "ab");
    Key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    Pump();
    // The marked characters come before the two events of Escape itself, so a field receives the
    // text before it can react to the key.
    EXPECT_EQ(TakeKeys(),
              (std::vector<GUIKey>{{kDown, 0, 'a'}, {kDown, 0, 'b'}, {kDown, 27, 0}, {kDown, 0, 27}}));
    EXPECT_EQ(input->GetCompositionString(), "");
    // A focused text field takes the key; the key state stays.
    EXPECT_FALSE(input->GetKey(27));
}

// At namespace scope because the counting lambda captures nothing. It outlives the test, which
// therefore sets it to 0 first.
int g_CompositionResets = 0;

TEST_F(InputSDLTest, AClickCommitsTheMarkedTextOnceAndTellsTheInputMethod)
{
    g_CompositionResets = 0;
    // Replaces the call that tells the input method to forget its marked text, so that the calls
    // can be counted.
    SetCompositionReset([] { ++g_CompositionResets; });
    input->SetTextFieldInput(true);
    Text(SDL_TEXTEDITING, "ab");
    SDL_Event click{};
    click.button.type = SDL_MOUSEBUTTONDOWN;
    click.button.button = SDL_BUTTON_LEFT;
    Push(click);
    Pump();
    std::vector<GUIKey> keys = TakeKeys();
    keys.pop_back(); // the click itself
    EXPECT_EQ(keys, (std::vector<GUIKey>{{kDown, 0, 'a'}, {kDown, 0, 'b'}}));
    // Two characters were committed but the input method is told once: the reset belongs to the
    // commit, not to the character.
    EXPECT_EQ(g_CompositionResets, 1);

    // With nothing marked the input method is left alone.
    Push(click);
    Pump();
    EXPECT_EQ(g_CompositionResets, 1);
    // The hook stays set beyond this test, so SDL's function goes back in.
    SetCompositionReset(&SDL_ClearComposition);
}

TEST_F(InputSDLTest, TextThatIsNotUTF8IsReportedAndDropped)
{
    // Has to exist before Pump, since the messages are written while the events are processed.
    LogCapture log;
    // The lone lead byte at the end spoils the whole text, so the valid "a" before it is dropped
    // too. The bytes FF and FE in the next line occur nowhere in UTF-8. Each bad event gives one
    // log message.
    Text(SDL_TEXTINPUT, "a\xC3");
    Text(SDL_TEXTEDITING, "\xFF\xFE");
    Pump();
    EXPECT_TRUE(TakeKeys().empty());
    EXPECT_EQ(input->GetInputString(), "");
    EXPECT_EQ(input->GetCompositionString(), "");
    EXPECT_EQ(log.Count(), 2u);
    EXPECT_TRUE(log.Contains("not valid UTF-8"));
}

TEST_F(InputSDLTest, MouseMotionIsScaledAndThePositionMeasuredFromTheBottom)
{
    SDL_Event motion{};
    motion.motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 100;
    motion.motion.y = 30;
    motion.motion.xrel = 8;
    motion.motion.yrel = 4;
    Push(motion);
    // Only the changed fields are set again; y stays 30 from the first motion.
    motion.motion.x = 104;
    motion.motion.xrel = 4;
    motion.motion.yrel = 0;
    Push(motion);
    SDL_Event wheel{};
    wheel.wheel.type = SDL_MOUSEWHEEL;
    // Only the precise field is filled and the whole-number y stays 0, so the expected wheel delta
    // of 2 shows which field the layer reads.
    wheel.wheel.preciseY = 2;
    Push(wheel);
    Pump();
    // The motions have only been added up so far; these two calls hand the sum and the last
    // position to the manager.
    UpdateMouseDelta();
    UpdateMousePosition();
    // The motions add up to 12 across and 4 down. A quarter of that is 3 and 1, and y changes its
    // sign because the manager's y points up. The wheel's 2 passes unscaled as z. The position is
    // that of the last motion, with y turned to 480 - 30 = 450.
    EXPECT_EQ(input->GetMouseDelta(), Vector3f(3, -1, 2));
    EXPECT_EQ(input->GetMousePosition(), Vector2f(104, 480 - 30));
    // Moves are only remembered; the wheel is queued with its delta turned.
    ASSERT_EQ(Events().GetQueuedEvents().size(), 1u);
    EXPECT_EQ(Events().GetQueuedEvents()[0].type, GUIEvent::kScrollWheel);
    EXPECT_EQ(Events().GetQueuedEvents()[0].delta, Vector2f(0, -2));
    // Each update uses up what has gathered since the one before, so a second call without new
    // events gives zero.
    UpdateMouseDelta();
    EXPECT_EQ(input->GetMouseDelta(), Vector3f(0, 0, 0));

    // A wheel that scrolls nothing is dropped.
    Events().DispatchQueuedEvents();
    wheel.wheel.preciseY = 0;
    Push(wheel);
    Pump();
    EXPECT_TRUE(Events().GetQueuedEvents().empty());
}

TEST_F(InputSDLTest, MouseButtonsGiveTheirKeysAndGUIEvents)
{
    // Sets marked text directly in the manager, without an editing event; a click has to commit
    // this as well.
    input->SetCompositionString("x");
    SDL_Event button{};
    button.button.type = SDL_MOUSEBUTTONDOWN;
    // SDL counts left 1, middle 2, right 3, while the GUI counts left 0, right 1, middle 2 and the
    // key codes run 323 left, 324 right, 325 middle. The right button therefore gives key 324 and
    // GUI button 1.
    button.button.button = SDL_BUTTON_RIGHT;
    button.button.clicks = 2;
    button.button.x = 5;
    button.button.y = 7;
    Push(button);
    Pump();
    EXPECT_TRUE(input->GetKey(324));
    // The click commits the composition first.
    const std::deque<GUIEvent>& queued = Events().GetQueuedEvents();
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0].character, 'x');
    EXPECT_EQ(queued[1].type, GUIEvent::kMouseDown);
    EXPECT_EQ(queued[1].button, 1);
    EXPECT_EQ(queued[1].clickCount, 2);
    // A GUI event keeps SDL's position measured from the top, unlike the manager's mouse position.
    EXPECT_EQ(queued[1].mousePosition, Vector2f(5, 7));
    EXPECT_EQ(queued[1].pressure, 1.0f);
    Events().DispatchQueuedEvents();

    button.button.type = SDL_MOUSEBUTTONUP;
    // A release of the middle button that was never pressed: it still queues its GUI event, as
    // button 2, but key 325 stays up.
    button.button.button = SDL_BUTTON_MIDDLE;
    Push(button);
    button.button.button = SDL_BUTTON_LEFT;
    button.button.type = SDL_MOUSEBUTTONDOWN;
    Push(button);
    Pump();
    EXPECT_TRUE(input->GetKey(323));
    EXPECT_FALSE(input->GetKey(325));
    EXPECT_EQ(Events().GetQueuedEvents()[0].button, 2);
}

// With the player's window shown through the screen manager, as a windowed
// start leaves it.
class InputSDLWindowTest : public InputSDLTest
{
protected:
    void SetUp() override
    {
        // The base comes first, because the window needs the video subsystem and the screen state
        // it sets up.
        InputSDLTest::SetUp();
        // Set before the graphics start, so that whatever looks up its folder through this
        // variable lands in the test's temporary folder.
        setenv("XDG_CONFIG_HOME", m_Config.Path().c_str(), 1);
        ConsoleCapture console;
        ASSERT_TRUE(StartGraphicsContexts(false));
        // The manager is handed a pointer to a member of this fixture, so TearDown has to replace
        // the manager's state before the fixture goes away.
        GetScreenManager().SetPlatform(&m_Platform);
        ASSERT_TRUE(GetScreenManager().SetResolution(320, 240, false, 0));
        window = GetPlayerWindow();
        ASSERT_NE(window, nullptr);
        // Showing the window makes SDL queue events of its own; they are dropped here so that the
        // tests see only theirs.
        Pump();
        Events().DispatchQueuedEvents();
    }
    void TearDown() override
    {
        // The window goes while the platform and the graphics contexts still exist, then the fresh
        // manager takes the old one's place, and only then do the contexts end. The base comes
        // last because it quits SDL's video.
        GetScreenManager().ReleaseWindow();
        GetScreenManager() = ScreenManager();
        ShutDownGraphicsContexts();
        unsetenv("XDG_CONFIG_HOME");
        InputSDLTest::TearDown();
    }

    // Borrowed from the screen manager, which lets the window go in ReleaseWindow.
    SDL_Window* window = nullptr;

private:
    TemporaryFolder m_Config;
    ScreenPlatformSDL m_Platform;
};

// A click on another window (a dialog's) reaches the GUI but presses no
// button of the game.
TEST_F(InputSDLWindowTest, OnlyClicksOnThePlayersWindowPressButtons)
{
    struct Case
    {
        Uint32 windowID;
        bool pressed;
    };
    // The second ID, 100 above the player's window, stands for some other window.
    for (const Case c : {Case{SDL_GetWindowID(window), true}, Case{SDL_GetWindowID(window) + 100, false}})
    {
        // Lets go of the button that the first case pressed; otherwise the second would find 323
        // still held.
        input->ResetInput();
        SDL_Event button{};
        button.button.type = SDL_MOUSEBUTTONDOWN;
        button.button.button = SDL_BUTTON_LEFT;
        button.button.windowID = c.windowID;
        Push(button);
        Pump();
        EXPECT_EQ(input->GetKey(323), c.pressed) << c.windowID;
        // Both cases queue the mouse-down for the GUI; only the key state differs.
        ASSERT_EQ(Events().GetQueuedEvents().size(), 1u);
        EXPECT_EQ(Events().GetQueuedEvents()[0].type, GUIEvent::kMouseDown);
        Events().DispatchQueuedEvents();
    }
}

// The window's movement between two frames, without any mouse event.
TEST_F(InputSDLWindowTest, TheWindowPositionIsReadBeforeEveryFrame)
{
    int x = 0, y = 0;
    SDL_GetWindowPosition(window, &x, &y);
    // The first call records where the window is, so that the second has a position to measure
    // from.
    UpdateMousePosition();
    SDL_SetWindowPosition(window, x + 30, y + 20);
    UpdateMousePosition();
    // SDL counts y downwards, so a window that moves 20 down gives -20.
    EXPECT_EQ(input->GetWindowDelta(), Vector2f(30, -20));
}

TEST_F(InputSDLTest, FocusChangesAndResolutionSwitchesResetInput)
{
    struct Case
    {
        const char* name;
        void (*change)();
    };
    // Lambdas without captures turn into plain function pointers, which is possible because Window
    // and Pump are static.
    const Case cases[] = {
        {"focus lost",
         []
         {
             Window(SDL_WINDOWEVENT_FOCUS_LOST);
             Pump();
         }},
        {"focus gained",
         []
         {
             Window(SDL_WINDOWEVENT_FOCUS_GAINED);
             Pump();
         }},
        {"resolution switch", [] { GetScreenManager().SetupBatchModeScreen(); }},
        {"resume", [] { ResetInput(); }},
        {"engine reset, as level loads ask for it", [] { ResetPlatformInput(); }},
    };
    // Registers the layer's functions for the case that goes through ResetPlatformInput; the empty
    // set at the end of the test takes them out again.
    SetPlatformInputHooks({&InputInit, &InputShutdown, &ResetInputOSX});
    for (const Case& c : cases)
    {
        Key(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a);
        Pump();
        input->SetCompositionString("z");
        // Clears the key events of this round's press, so that what TakeKeys finds later was
        // queued by the change.
        Events().DispatchQueuedEvents();
        c.change();
        // The key is up at once, with no release event and no NextFrame. The marked "z" is not
        // lost either: it reaches the GUI as a typed character.
        EXPECT_FALSE(input->GetKey(97)) << c.name;
        EXPECT_EQ(input->GetCompositionString(), "") << c.name;
        EXPECT_EQ(TakeKeys(), (std::vector<GUIKey>{{kDown, 0, 'z'}})) << c.name;
    }
    SetPlatformInputHooks({});
}

class JoystickSDLTest : public InputSDLTest
{
protected:
    void TearDown() override
    {
        // Last attached first, so that the indices stay valid.
        for (auto index = m_Attached.rbegin(); index != m_Attached.rend(); ++index)
            SDL_JoystickDetachVirtual(*index);
        // The base comes after the detaching, since it shuts down the layer and SDL's video.
        InputSDLTest::TearDown();
    }

    // Attaches a virtual device and lets the layer see it; answers the
    // layer's handle of it.
    SDL_Joystick* Attach(int axes, int hats, int buttons)
    {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = axes;
        desc.nhats = hats;
        desc.nbuttons = buttons;
        desc.name = "Test Pad";
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns
        // nothing.
        EXPECT_GE(index, 0) << SDL_GetError();
        m_Attached.push_back(index);
        // The layer opens the device while it handles the events of this frame. SDL finds a handle
        // by instance ID only for an opened device, so without this step the result would be null.
        Frame();
        return SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
    }
    static void Frame()
    {
        // Events first, then the update, so that changes made since the last frame count in this
        // one.
        Pump();
        UpdateJoysticks();
    }

private:
    // SDL device indices in the order of attaching, which TearDown walks backwards.
    std::vector<int> m_Attached;
};

TEST_F(JoystickSDLTest, AxesTakeTheFirstColumnsAndTheHatTheNextTwo)
{
    SDL_Joystick* pad = Attach(3, 1, 4);
    ASSERT_NE(pad, nullptr);
    std::vector<std::string> names;
    GetJoystickNames(names);
    EXPECT_EQ(names, std::vector<std::string>{"Test Pad"});

    SDL_JoystickSetVirtualAxis(pad, 0, SDL_JOYSTICK_AXIS_MIN);
    SDL_JoystickSetVirtualAxis(pad, 2, SDL_JOYSTICK_AXIS_MAX);
    SDL_JoystickSetVirtualHat(pad, 0, SDL_HAT_RIGHT);
    Frame();
    // The first argument is the joystick, counted from 1, with 0 standing for any of them; the
    // second is the column. Three axes fill columns 0 to 2, so the hat's x is column 3 and its y
    // column 4. The ends of SDL's axis range become -1 and 1.
    EXPECT_FLOAT_EQ(input->GetJoystickPosition(1, 0), -1);
    EXPECT_FLOAT_EQ(input->GetJoystickPosition(1, 2), 1);
    EXPECT_FLOAT_EQ(input->GetJoystickPosition(0, 2), 1);
    EXPECT_FLOAT_EQ(input->GetJoystickPosition(1, 3), 1);
    EXPECT_FLOAT_EQ(input->GetJoystickPosition(1, 4), 0);

    // Every direction of the hat, then bits that name none, which change
    // nothing.
    struct Hat
    {
        Uint8 bits;
        float x, y;
    };
    // Up is -1 and down is 1, as on a stick. Left is repeated before the last row so that the old
    // value is not zero: up and down together must leave (-1, 0) as it was, which a reset to the
    // centre would not.
    const Hat hats[] = {{SDL_HAT_UP, 0, -1},       {SDL_HAT_RIGHTUP, 1, -1},
                        {SDL_HAT_RIGHTDOWN, 1, 1}, {SDL_HAT_DOWN, 0, 1},
                        {SDL_HAT_LEFTDOWN, -1, 1}, {SDL_HAT_LEFT, -1, 0},
                        {SDL_HAT_LEFTUP, -1, -1},  {SDL_HAT_CENTERED, 0, 0},
                        {SDL_HAT_LEFT, -1, 0},     {SDL_HAT_UP | SDL_HAT_DOWN, -1, 0}};
    for (const Hat& hat : hats)
    {
        SDL_JoystickSetVirtualHat(pad, 0, hat.bits);
        Frame();
        EXPECT_EQ(input->GetJoystickPosition(1, 3), hat.x) << int(hat.bits);
        EXPECT_EQ(input->GetJoystickPosition(1, 4), hat.y) << int(hat.bits);
    }
}

TEST_F(JoystickSDLTest, TheFirstTwentyButtonsCountAndAQuickPressLastsOneFrame)
{
    SDL_Joystick* pad = Attach(0, 0, 25);
    ASSERT_NE(pad, nullptr);
    // Button 19 is the twentieth and last that counts; 20 to 24 are pressed along with it to show
    // that they are ignored.
    for (int button = 19; button < 25; ++button)
        SDL_JoystickSetVirtualButton(pad, button, SDL_PRESSED);
    Frame();
    EXPECT_TRUE(input->GetKeyDown(StringToKey("joystick 1 button 19")));
    EXPECT_TRUE(input->GetKeyDown(StringToKey("joystick button 19")));
    KeyCode first = 0;
    input->NextFrame();
    Frame();
    // The buttons are still held, but none of them counts as newly pressed in the second frame.
    EXPECT_FALSE(input->GetFirstKeyDown(first));

    // Down and up between two frames.
    SDL_JoystickSetVirtualButton(pad, 0, SDL_PRESSED);
    // Takes the press event on its own; the release follows in Frame before the joysticks are
    // updated.
    Pump();
    SDL_JoystickSetVirtualButton(pad, 0, SDL_RELEASED);
    Frame();
    const KeyCode button0 = StringToKey("joystick 1 button 0");
    // The short press is kept for this frame and its release moves to the next, so a game that
    // looks once a frame sees both.
    EXPECT_TRUE(input->GetKeyDown(button0));
    input->NextFrame();
    Frame();
    EXPECT_TRUE(input->GetKeyUp(button0));
    EXPECT_FALSE(input->GetKey(button0));
}

TEST_F(JoystickSDLTest, PluggingADeviceInResetsInputAndNumbersIt)
{
    Attach(1, 0, 1);
    Key(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a);
    Pump();
    ASSERT_TRUE(input->GetKey(97));
    SDL_Joystick* second = Attach(1, 0, 1);
    // No release of the key was sent; the new device alone cleared it.
    EXPECT_FALSE(input->GetKey(97));
    SDL_JoystickSetVirtualButton(second, 0, SDL_PRESSED);
    Frame();
    // The second device attached is joystick 2. In the axis names below, 0 again means any
    // joystick and leaves the number out.
    EXPECT_TRUE(input->GetKey(StringToKey("joystick 2 button 0")));
    EXPECT_EQ(GetJoystickAxisName(2, 3), "joystick 2 axis 3");
    EXPECT_EQ(GetJoystickAxisName(0, 3), "joystick axis 3");
    EXPECT_EQ(GetKeyDisplayName(323), "Left Mouse");
    // A key without a display name of its own is shown by its plain key name.
    EXPECT_EQ(GetKeyDisplayName(330), KeyToString(330));
}

// The input table of the configuration dialog and its captures, fed through
// SDL's queue while the capture waits.
class InputConfigurationTest : public JoystickSDLTest
{
protected:
    void SetUp() override
    {
        // This and the hint come before the base SetUp, so that they already hold when the input
        // layer and its joysticks start.
        setenv("XDG_CONFIG_HOME", m_Config.Path().c_str(), 1);
        // Offscreen windows never get the focus, without which SDL drops
        // joystick events once a window exists.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        JoystickSDLTest::SetUp();
        // Nothing is saved at first, so a test that reads "unset" later knows that its capture
        // wrote nothing.
        PlayerPrefs::DeleteAll();
        std::vector<InputAxis>& axes = input->GetAxes();
        // Four known axes replace the defaults. They give rows 0 Fire, 1 and 2 the halves of Move
        // Side, and 3 Stick; the mouse axis has no row.
        axes.clear();
        axes.push_back(KeyAxis("Fire", "a", ""));
        axes.push_back(KeyAxis("Move Side", "right", "left"));
        axes.emplace_back("Mouse X").type = InputAxis::kMouseMovement;
        InputAxis& stick = axes.emplace_back("Stick");
        stick.type = InputAxis::kJoystickAxis;
        // Neither number is one that the capture test ends with (1 and 1), so a taken capture and
        // a cancelled one can be told apart.
        stick.joyNum = 2;
        stick.axis = 3;
    }
    void TearDown() override
    {
        // First of all, because the feeder's steps call SDL, and because destroying a thread that
        // was not joined ends the program.
        JoinFeeder();
        JoystickSDLTest::TearDown();
        unsetenv("XDG_CONFIG_HOME");
    }

    // Sets only the primary pair; the alternative keys keep the defaults of InputAxis.
    static InputAxis KeyAxis(const char* name, const char* positive, const char* negative)
    {
        InputAxis axis(name);
        axis.positiveButton = StringToKey(positive);
        axis.negativeButton = StringToKey(negative);
        return axis;
    }
    static SDL_Event LeftMouseDown()
    {
        SDL_Event event{};
        event.button.type = SDL_MOUSEBUTTONDOWN;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = SDL_PRESSED;
        event.button.clicks = 1;
        return event;
    }
    // Returns the event instead of pushing it as Key does, so that the feeder's thread can push it
    // later.
    static SDL_Event KeyDown(SDL_Scancode scancode, SDL_Keycode sym)
    {
        SDL_Event event{};
        event.key.type = SDL_KEYDOWN;
        event.key.state = SDL_PRESSED;
        event.key.keysym.scancode = scancode;
        event.key.keysym.sym = sym;
        return event;
    }
    // The steps run one after another on another thread once the capture
    // has begun to poll (it takes the marker pushed here), each some frames
    // after the one before.
    void Feed(std::vector<std::function<void()>> steps)
    {
        SDL_Event marker{};
        marker.type = SDL_USEREVENT;
        // Pushed before the thread starts, so the thread cannot look for the marker too early and
        // take its absence for the start of the capture.
        SDL_PushEvent(&marker);
        // The steps are copied into the thread. An earlier feeder has to be joined before this
        // line, since assigning to a running std::thread ends the program.
        m_Feeder = std::thread(
            [steps]
            {
                // Ends only when something polls the marker out of the queue, so each Feed must be
                // followed by a capture or JoinFeeder would wait forever.
                while (SDL_HasEvent(SDL_USEREVENT))
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                for (const auto& step : steps)
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    step();
                }
            });
    }
    static std::function<void()> PushStep(SDL_Event event)
    {
        // The lambda keeps its own copy and is mutable because SDL_PushEvent wants a pointer to an
        // event it may change.
        return [event]() mutable { SDL_PushEvent(&event); };
    }
    void JoinFeeder()
    {
        // The check lets a test join early and TearDown call this again.
        if (m_Feeder.joinable())
            m_Feeder.join();
    }
    // The default tells a key that was never saved ("unset") from one that was saved empty.
    static std::string Pref(const std::string& key) { return PlayerPrefs::GetString(key, "unset"); }

    ConsoleCapture console;

private:
    TemporaryFolder m_Config;
    std::thread m_Feeder;
};

TEST_F(InputConfigurationTest, RowsListTheHalvesOfKeyAndJoystickAxes)
{
    EXPECT_EQ(GetInputRowCount(), 4);
    struct Row
    {
        const char* name;
        const char* primary;
        const char* alternative;
    };
    // The last row lies past the end and reads "null" in all three columns.
    const Row rows[] = {{"Fire", "a", ""},
                        {"Move Side (+)", "right", ""},
                        {"Move Side (-)", "left", ""},
                        {"Stick", "joystick 2 axis 3", ""},
                        {"null", "null", "null"}};
    for (int row = 0; row < 5; ++row)
    {
        EXPECT_EQ(GetInputCellText(row, kInputNameColumn), rows[row].name) << row;
        EXPECT_EQ(GetInputCellText(row, kInputPrimaryColumn), rows[row].primary) << row;
        EXPECT_EQ(GetInputCellText(row, kInputAlternativeColumn), rows[row].alternative) << row;
    }
    // A negative key gives Fire a second row and moves the later ones down: the halves of Move
    // Side are now rows 2 and 3, and Stick is row 4.
    input->GetAxes()[0].negativeButton = StringToKey("b");
    EXPECT_EQ(GetInputRowCount(), 5);
    EXPECT_EQ(GetInputCellText(1, kInputNameColumn), "Fire (-)");
    bool negative = false;
    EXPECT_EQ(FindInputRow(4, negative), &input->GetAxes()[3]);
    EXPECT_FALSE(negative);
    EXPECT_EQ(FindInputRow(5, negative), nullptr);
    // Names are never edited in place.
    EXPECT_FALSE(EditInputCell(0, kInputNameColumn));
}

// The click that started the edit is still down in the first polled frame:
// it is not taken, the next key is, and all four keys are saved.
TEST_F(InputConfigurationTest, AKeyCaptureSkipsTheHeldClickAndSavesAllFourKeys)
{
    SDL_Event click = LeftMouseDown();
    // Queued ahead of the marker, so the capture meets the click before the feeder sends its key.
    SDL_PushEvent(&click);
    Feed({PushStep(KeyDown(SDL_SCANCODE_X, SDLK_x))});
    // Waits until the capture ends. The answer is false although a key was taken, so the result is
    // read from the axis and the preferences. Row 2 is the negative half of Move Side, which makes
    // the cell its altNegativeButton.
    EXPECT_FALSE(EditInputCell(2, kInputAlternativeColumn));
    const InputAxis& axis = input->GetAxes()[1];
    EXPECT_EQ(axis.altNegativeButton, StringToKey("x"));
    EXPECT_EQ(Pref("__Input Key PosMove Side"), "right");
    EXPECT_EQ(Pref("__Input Key NegMove Side"), "left");
    EXPECT_EQ(Pref("__Input Key Alt PosMove Side"), "");
    EXPECT_EQ(Pref("__Input Key Alt NegMove Side"), "x");
    EXPECT_EQ(GetInputCellText(2, kInputAlternativeColumn), "x");
}

TEST_F(InputConfigurationTest, AJoystickCaptureTakesAMoveOfAtLeastThreeTenths)
{
    SDL_Joystick* pad = Attach(2, 0, 0);
    // 8000 of 32767 is 0.24 and stays under 0.3, so axis 0 is passed over although it keeps that
    // value; the full move of axis 1 is taken.
    Feed({[pad] { SDL_JoystickSetVirtualAxis(pad, 0, 8000); }, // 0.24 from the centre
          [pad] { SDL_JoystickSetVirtualAxis(pad, 1, SDL_JOYSTICK_AXIS_MAX); }});
    EditInputCell(3, kInputPrimaryColumn);
    const InputAxis& stick = input->GetAxes()[3];
    EXPECT_EQ(stick.joyNum, 1);
    EXPECT_EQ(stick.axis, 1);
    EXPECT_EQ(Pref("__Input Joystick Number Stick"), "1");
    EXPECT_EQ(Pref("__Input Joystick Axis Stick"), "1");
}

TEST_F(InputConfigurationTest, EscapeOrALeftClickCancelAJoystickCapture)
{
    Attach(2, 0, 0);
    for (const SDL_Event& cancel : {KeyDown(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE), LeftMouseDown()})
    {
        Feed({PushStep(cancel)});
        EditInputCell(3, kInputPrimaryColumn);
        // The next round's Feed replaces the thread, so this one has to be finished first.
        JoinFeeder();
        const InputAxis& stick = input->GetAxes()[3];
        // Both numbers are still those of SetUp, and nothing was saved.
        EXPECT_EQ(stick.joyNum, 2);
        EXPECT_EQ(stick.axis, 3);
        EXPECT_EQ(Pref("__Input Joystick Number Stick"), "unset");
    }
}

// In the dialog, a click on a cell of the input table captures for it.
TEST_F(InputConfigurationTest, AClickOnTheDialogsInputTableCapturesForThatCell)
{
    ScreenSelector selector;
    ASSERT_TRUE(selector.Open("Game Configuration"));
    SDL_Event click = LeftMouseDown();
    click.button.x = 800; // the alternative column
    // The table starts at 40 and a row is 22 high, so this is 5 pixels into row 2, the negative
    // half of Move Side.
    click.button.y = 40 + 2 * 22 + 5;
    // Started before the click is handled, because the capture waits inside HandleEvent and
    // nothing after that call runs until it ends.
    Feed({PushStep(KeyDown(SDL_SCANCODE_X, SDLK_x))});
    EXPECT_TRUE(selector.HandleEvent(click));
    click.button.type = SDL_MOUSEBUTTONUP;
    click.button.state = SDL_RELEASED;
    EXPECT_TRUE(selector.HandleEvent(click));
    EXPECT_EQ(input->GetAxes()[1].altNegativeButton, StringToKey("x"));
    EXPECT_EQ(Pref("__Input Key Alt NegMove Side"), "x");
}

// The longest key names fit their cells in the dialog's input table: the
// strips around each column's edge and inside the table's right edge stay
// free of text.
TEST_F(InputConfigurationTest, TheLongestKeyNamesStayInsideTheirCells)
{
    std::vector<InputAxis>& axes = input->GetAxes();
    axes.clear();
    // Two mirrored rows, so that the long name appears once in each of the two key columns.
    for (const auto& [primary, alternative] :
         {std::pair{"mouse 2", "joystick 9 button 19"}, std::pair{"joystick 9 button 19", "mouse 2"}})
    {
        InputAxis& axis = axes.emplace_back("Fire");
        axis.positiveButton = StringToKey(primary);
        axis.altPositiveButton = StringToKey(alternative);
    }
    ASSERT_EQ(GetInputCellText(0, kInputPrimaryColumn), "Middle Mouse");
    ScreenSelector selector;
    ASSERT_TRUE(selector.Open("Game Configuration"));
    SDL_Surface* surface = SDL_GetWindowSurface(selector.GetWindow());
    ASSERT_NE(surface, nullptr);
    // isText reads each pixel as one Uint32, which holds only for four bytes a pixel.
    ASSERT_EQ(surface->format->BytesPerPixel, 4);
    SDL_LockSurface(surface);
    const auto isText = [surface](int x, int y)
    {
        Uint8 r, g, b;
        // The pitch counts bytes, so it is divided by 4 to step through the rows in whole pixels.
        SDL_GetRGB(static_cast<Uint32*>(surface->pixels)[y * surface->pitch / 4 + x], surface->format, &r, &g,
                   &b);
        // A pixel counts as text when its darkest channel is below 0xE0; lighter shades, such as a
        // pale background, pass.
        return std::min({r, g, b}) < 0xE0;
    };
    // The same table geometry as in the click test. Of each row the first two pixel lines and the
    // last are left out: for row 0, y runs from 42 to 60.
    constexpr int kTop = 40, kRow = 22;
    for (int row = 0; row < 2; ++row)
        for (const auto& [from, to] : {std::pair{617, 623}, std::pair{787, 793}, std::pair{955, 958}})
            for (int y = kTop + row * kRow + 2; y < kTop + (row + 1) * kRow - 1; ++y)
                for (int x = from; x < to; ++x)
                    EXPECT_FALSE(isText(x, y)) << "row " << row << " at " << x << ", " << y;
    SDL_UnlockSurface(surface);
}

// A quit or a close of the dialog while a capture waits ends the capture,
// and the event is still there for the dialog.
TEST_F(InputConfigurationTest, AQuitOrADialogCloseCancelsACaptureAndStaysQueued)
{
    ScreenSelector selector;
    ASSERT_TRUE(selector.Open("Game Configuration"));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_Event close{};
    close.window.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    Attach(2, 0, 0);
    for (const SDL_Event& end : {quit, close})
        for (InputColumn column : {kInputAlternativeColumn, kInputPrimaryColumn})
        {
            // One cell of each kind: the alternative column of row 2 starts a key capture, the
            // primary column of row 3 a joystick capture.
            const int row = column == kInputAlternativeColumn ? 2 : 3;
            Feed({PushStep(end)});
            EditInputCell(row, column);
            // The step has surely run by then, so the queue holds all that this round sent.
            JoinFeeder();
            SDL_Event queued[64];
            // Takes the events out as well as reading them, so none is left to end the next
            // round's capture early. The count is negative on failure, hence the max below.
            const int count = SDL_PeepEvents(queued, 64, SDL_GETEVENT, end.type, end.type);
            // Other window events share the type of the close, so its event code has to be looked
            // for among them; for a quit the type is enough.
            EXPECT_TRUE(std::any_of(queued, queued + std::max(count, 0),
                                    [&end](const SDL_Event& e)
                                    { return e.type == SDL_QUIT || e.window.event == end.window.event; }))
                << end.type;
            EXPECT_EQ(input->GetAxes()[1].altNegativeButton, kNoKey);
            EXPECT_EQ(input->GetAxes()[3].joyNum, 2);
            EXPECT_EQ(Pref("__Input Key Alt NegMove Side"), "unset");
            EXPECT_EQ(Pref("__Input Joystick Number Stick"), "unset");
        }
}
} // namespace
