/*
 * Feeds an input manager the reports a platform layer would send, such as key, mouse, joystick and
 * window changes, and checks what its queries return. Most tests share the manager that the base
 * fixture supplies and call ResetInput between table rows, so that one row's held keys do not leak
 * into the next. Down and up flags last until NextFrame, so a test reads them before ending the
 * frame. Axis values that build up over time move in ProcessInput instead, by a step that depends
 * on the frame time. The last test compares a new manager's axes with a full table of defaults.
 */
#include "Runtime/Input/InputManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Runtime/Input/InputTestSupport.h"
#include "Tests/TestSupport/LogCapture.h"

#include <algorithm>

#include <string>
#include <vector>

using namespace inputtest;

namespace
{
// Gathers the three key queries into one value, so that a single EXPECT_EQ compares them together
// and a failure shows all three flags.
struct KeyState
{
    bool held, down, up;
    friend bool operator==(const KeyState&, const KeyState&) = default;
};

// GoogleTest finds this by argument-dependent lookup when it prints a failed comparison; without
// it the state would appear as raw bytes.
std::ostream& operator<<(std::ostream& out, const KeyState& state)
{
    return out << "key " << state.held << " down " << state.down << " up " << state.up;
}

class InputManagerTest : public InputTest
{
protected:
    KeyState StateOf(KeyCode key) const
    {
        return {input->GetKey(key), input->GetKeyDown(key), input->GetKeyUp(key)};
    }
};

TEST_F(InputManagerTest, KeyTransitionsFrameByFrame)
{
    // Each frame: its reports ('d' down, 'u' up), the state the frame then
    // reads, and NextFrame at its end.
    struct Frame
    {
        // One character for each SetKeyState call, in order. An empty string is a frame without
        // reports, which shows what NextFrame left behind.
        const char* reports;
        KeyState state;
    };
    struct Case
    {
        const char* name;
        std::vector<Frame> frames;
    };
    // Down needs a key that is not held and up needs one that is. In the "ud" frame the key is
    // held from the frame before: 'u' clears held and sets up, then 'd' sets held and down, so all
    // three flags read true. A stray 'u' finds nothing held and changes nothing.
    const Case cases[] = {
        {"press and hold", {{"d", {true, true, false}}, {"", {true, false, false}}}},
        {"press and release before the next frame",
         {{"du", {true, true, true}}, {"", {false, false, false}}}},
        {"auto-repeat sets no second down",
         {{"d", {true, true, false}}, {"dd", {true, false, false}}, {"d", {true, false, false}}}},
        {"release", {{"d", {true, true, false}}, {"u", {false, false, true}}, {"", {false, false, false}}}},
        {"stray up", {{"u", {false, false, false}}, {"uu", {false, false, false}}}},
        {"release and press again in one frame", {{"d", {true, true, false}}, {"ud", {true, true, true}}}},
        {"second release in a frame", {{"d", {true, true, false}}, {"uu", {false, false, true}}}},
    };
    // 0 and 529 are the first and last codes accepted, while 31 and 32 sit on either side of a
    // multiple of 32, where an error in picking the word or the bit would show.
    for (KeyCode key : {0, 31, 32, 304, 529})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.name << ", key " << key);
            // Needed because the manager is shared: "press and hold" ends with the key held, and
            // the next row's first 'd' would then set no down flag.
            input->ResetInput();
            for (std::size_t frame = 0; frame < c.frames.size(); ++frame)
            {
                for (const char* report = c.frames[frame].reports; *report != '\0'; ++report)
                    input->SetKeyState(key, *report == 'd');
                // Must run before NextFrame, which clears the down and up flags and keeps only
                // held.
                EXPECT_EQ(StateOf(key), c.frames[frame].state) << "frame " << frame;
                // The neighbours of the key share its words.
                EXPECT_EQ(StateOf(key ^ 1), (KeyState{false, false, false}));
                input->NextFrame();
            }
        }
    }
}

TEST_F(InputManagerTest, AnyKeyLooksAtHeldAndDown)
{
    EXPECT_FALSE(input->GetAnyKey());
    EXPECT_FALSE(input->GetAnyKeyDown());
    // The last valid code, so the search for any key has to reach the end of the key space.
    input->SetKeyState(529, true);
    EXPECT_TRUE(input->GetAnyKey());
    EXPECT_TRUE(input->GetAnyKeyDown());
    input->NextFrame();
    EXPECT_TRUE(input->GetAnyKey());
    EXPECT_FALSE(input->GetAnyKeyDown());
    // Pressed and released between frames: still down during the frame.
    input->SetKeyState(529, false);
    // With 529 released, no key is held at this point. Key 8 leaves only its down flag, and
    // GetAnyKey must still report it.
    input->SetKeyState(8, true);
    input->SetKeyState(8, false);
    EXPECT_TRUE(input->GetAnyKey());
    EXPECT_TRUE(input->GetAnyKeyDown());
    input->NextFrame();
    EXPECT_FALSE(input->GetAnyKey());
}

TEST_F(InputManagerTest, CodesOutsideTheKeySpaceAreRefused)
{
    // -1 and 530 lie just outside the accepted range 0 to 529; the third value is far beyond it.
    for (KeyCode key : {-1, 530, 1 << 20})
    {
        // Created inside the loop, so the count starts at zero for each code.
        LogCapture capture;
        input->SetKeyState(key, true);
        // Fatal on failure, because the next line reads the first entry. The count is taken before
        // the queries, so it covers SetKeyState alone.
        ASSERT_EQ(capture.Count(), 1u) << key;
        EXPECT_EQ(capture.Entries()[0].logType, kLogTypeError);
        EXPECT_FALSE(input->GetKey(key));
        EXPECT_FALSE(input->GetKeyDown(key));
        EXPECT_FALSE(input->GetKeyUp(key));
    }
    // Shows that no refused code ended up on the bit of some valid key.
    EXPECT_FALSE(input->GetAnyKey());
}

// The lowest code wins, whatever the order of the presses: 350 after 529 still gives 350. The rows
// fence in the skipped codes: 329 and 350 are found, while 334 and 349 are passed over.
TEST_F(InputManagerTest, FirstKeyDownSkipsTheAnyJoystickButtons)
{
    struct Case
    {
        std::vector<KeyCode> down;
        // Kept apart from the code because 0 is a valid answer, as the row with keys 0 and 8
        // shows.
        bool found;
        KeyCode first;
    };
    const Case cases[] = {
        {{}, false, 0},          {{334, 374}, true, 374}, {{334}, false, 0},       {{529, 350}, true, 350},
        {{350, 329}, true, 329}, {{0, 8}, true, 0},       {{349, 529}, true, 529},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.down));
        input->ResetInput();
        for (KeyCode key : c.down)
            input->SetKeyState(key, true);
        KeyCode first = -1;
        EXPECT_EQ(input->GetFirstKeyDown(first), c.found);
        // The code is compared only after a success; what the argument holds after a failed search
        // is left open.
        if (c.found)
        {
            EXPECT_EQ(first, c.first);
        }
    }
    // Held from an earlier frame is not down.
    input->NextFrame();
    // Keys 349 and 529 are still held from the last row, but NextFrame has cleared their down
    // flags, so the search finds nothing.
    KeyCode first = -1;
    EXPECT_FALSE(input->GetFirstKeyDown(first));
}

TEST_F(InputManagerTest, AxisLookupTakesTheLargestMagnitudeAndTheEarlierOnATie)
{
    struct Case
    {
        std::vector<float> values;
        float expected;
    };
    // Only a strictly larger magnitude replaces the current choice. With 0.5 and -0.5 the first
    // one stays, and swapping them swaps the result. No matching axis gives 0.
    const Case cases[] = {
        {{0.3f, -0.5f}, -0.5f},
        {{0.5f, -0.5f}, 0.5f},
        {{-0.5f, 0.5f}, -0.5f},
        {{0, 0.25f, -0.1f}, 0.25f},
        {{}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.values));
        std::vector<InputAxis> axes;
        for (float value : c.values)
        {
            // This reference is valid only until the next emplace_back, which may move the
            // vector's elements, so the axis is filled in completely before "Other" is added.
            InputAxis& axis = axes.emplace_back("Steer");
            // For a mouse axis both queries return the value set here. A key axis would take its
            // raw value from the keys and ignore it.
            axis.type = InputAxis::kMouseMovement;
            axis.SetValue(value);
            // A decoy larger than the tested values: if the lookup ignored names, 10 would win.
            axes.emplace_back("Other").SetValue(10);
        }
        UseAxes(axes);
        EXPECT_EQ(input->GetAxis("Steer"), c.expected);
        EXPECT_EQ(input->GetAxisRaw("Steer"), c.expected);
    }
    EXPECT_EQ(input->GetAxis("steer"), 0);
    EXPECT_EQ(input->GetAxis("Steer "), 0);
}

TEST_F(InputManagerTest, HorizontalWeighsItsKeyAxisAgainstItsJoystickAxis)
{
    // Makes each ProcessInput a step of 0.1 seconds, so the default key axis with sensitivity 3
    // moves 3 * 0.1 = 0.3.
    FrameTime frameTime(0.1f);
    // The stick alone.
    input->SetJoystickPosition(1, 0, 0.595f);
    input->ProcessInput();
    // The default dead zone of 0.19 is cut off and the rest stretched to full range: (0.595 -
    // 0.19) / (1 - 0.19) = 0.5.
    EXPECT_NEAR(input->GetAxis("Horizontal"), 0.5f, 1e-5f);
    // The key axis moves 0.3 a frame: below the stick, then above it.
    input->SetKeyState(StringToKey("right"), true);
    input->ProcessInput();
    // The key axis has reached only 0.3, so the stick's 0.5 is still the larger.
    EXPECT_NEAR(input->GetAxis("Horizontal"), 0.5f, 1e-5f);
    // The raw value skips the smoothing: the held key counts as 1 at once and outweighs the stick.
    EXPECT_EQ(input->GetAxisRaw("Horizontal"), 1);
    input->ProcessInput();
    EXPECT_NEAR(input->GetAxis("Horizontal"), 0.6f, 1e-5f);
    // Both at full magnitude in opposite directions: the key axis comes first.
    input->SetJoystickPosition(1, 0, -1.2f);
    // Five more steps take the key axis from 0.6 through 0.9 to its limit of 1. The stick must be
    // limited too: unclamped, -1.2 would become about -1.25 and win.
    for (int frame = 0; frame < 5; ++frame)
        input->ProcessInput();
    EXPECT_EQ(input->GetAxis("Horizontal"), 1);
    EXPECT_EQ(input->GetAxisRaw("Horizontal"), 1);
}

// With no time step the smoothed value cannot leave 0, while the raw value depends only on the
// held key.
TEST_F(InputManagerTest, AxesStandStillWithoutAFrameTime)
{
    input->SetKeyState(StringToKey("right"), true);
    input->ProcessInput();
    EXPECT_EQ(input->GetAxis("Horizontal"), 0);
    EXPECT_EQ(input->GetAxisRaw("Horizontal"), 1);
}

TEST_F(InputManagerTest, ButtonQueriesVisitEveryAxisOfTheName)
{
    // Two axes share the name "Fire1", with buttons in different slots, so a query that stopped at
    // the first axis or looked only at positive buttons would fail.
    InputAxis keys("Fire1");
    keys.positiveButton = StringToKey("left ctrl");
    keys.altNegativeButton = StringToKey("mouse 0");
    InputAxis stick("Fire1");
    stick.type = InputAxis::kJoystickAxis;
    stick.negativeButton = StringToKey("a");
    UseAxes({keys, stick, InputAxis("Jump")});

    input->SetKeyState(StringToKey("a"), true);
    // Only the joystick axis knows this key, and only as its negative button, yet GetButton counts
    // it.
    EXPECT_TRUE(input->GetButton("Fire1"));
    // Only key axes go down and up.
    EXPECT_FALSE(input->GetButtonDown("Fire1"));
    input->SetKeyState(StringToKey("mouse 0"), true);
    // The press comes through the key axis's alternative negative slot, and the key already held
    // on the other axis does not hide it.
    EXPECT_TRUE(input->GetButtonDown("Fire1"));
    input->NextFrame();
    EXPECT_FALSE(input->GetButtonDown("Fire1"));
    input->SetKeyState(StringToKey("mouse 0"), false);
    // Up is reported although "a" still holds the other axis of the same name: each axis is judged
    // by its own keys.
    EXPECT_TRUE(input->GetButtonUp("Fire1"));
    input->SetKeyState(StringToKey("a"), false);
    input->NextFrame();
    EXPECT_FALSE(input->GetButton("Fire1"));
    EXPECT_FALSE(input->GetButtonUp("Fire1"));

    // Empty button slots are code 0, which never counts.
    input->SetKeyState(kNoKey, true);
    // "Jump" has no buttons, so its slots hold code 0. That code can itself be pressed, and
    // without a special case every empty slot would then count as pressed.
    EXPECT_FALSE(input->GetButton("Jump"));
    EXPECT_FALSE(input->GetButtonDown("Jump"));
    EXPECT_FALSE(input->GetButton("No Such Axis"));
}

TEST_F(InputManagerTest, AnyJoystickRowTakesEveryJoysticksValues)
{
    struct Case
    {
        int joystick, axis;
        // Where the value lands; the other cells stay 0.
        std::vector<std::pair<int, int>> written;
    };
    // Row 0 collects reports from all joysticks. Joystick 12 has no row of its own, so its value
    // lands only in row 0, as does that of -1. An axis outside 0 to 19 is dropped altogether.
    const Case cases[] = {
        {2, 3, {{2, 3}, {0, 3}}}, {12, 3, {{0, 3}}},        {-1, 3, {{0, 3}}}, {2, 25, {}}, {2, -1, {}},
        {0, 19, {{0, 19}}},       {9, 0, {{9, 0}, {0, 0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.joystick << ", " << c.axis);
        input->ResetInput();
        input->SetJoystickPosition(c.joystick, c.axis, 0.75f);
        // Scans the whole table of 10 rows and 20 axes, so a value written to a wrong cell is
        // caught as well as a missing one.
        for (int joystick = 0; joystick < 10; ++joystick)
        {
            for (int axis = 0; axis < 20; ++axis)
            {
                const bool written = std::find(c.written.begin(), c.written.end(),
                                               std::make_pair(joystick, axis)) != c.written.end();
                EXPECT_EQ(input->GetJoystickPosition(joystick, axis), written ? 0.75f : 0)
                    << joystick << " " << axis;
            }
        }
    }
    input->SetJoystickPosition(3, 4, 0.5f);
    // Reads are stricter than writes. The report above also put 0.5 into row 0, but asking for
    // joystick 10 or -1 gives 0 and does not fall back to that row.
    for (auto [joystick, axis] : {std::pair{10, 4}, {-1, 4}, {3, 20}, {3, -1}})
        EXPECT_EQ(input->GetJoystickPosition(joystick, axis), 0) << joystick << " " << axis;
}

TEST_F(InputManagerTest, WindowDeltaIsTheMovementSinceTheLastReport)
{
    input->SetWindowPosition(Vector2f(100, 50));
    // The first report has nothing to be measured against, so it only sets the starting position.
    EXPECT_EQ(input->GetWindowDelta(), Vector2f(0, 0));
    input->SetWindowPosition(Vector2f(110, 45));
    EXPECT_EQ(input->GetWindowDelta(), Vector2f(10, -5));
    // Clears the movement but keeps the last position, so the later move from 110 to 100 still
    // gives -10.
    input->NextFrame();
    EXPECT_EQ(input->GetWindowDelta(), Vector2f(0, 0));
    input->SetWindowPosition(Vector2f(110, 45));
    EXPECT_EQ(input->GetWindowDelta(), Vector2f(0, 0));
    input->SetWindowPosition(Vector2f(100, 45));
    EXPECT_EQ(input->GetWindowDelta(), Vector2f(-10, 0));
    // After a reset the next report starts over.
    input->ResetInput();
    input->SetWindowPosition(Vector2f(500, 500));
    // Had the old position survived the reset, this would read (400, 455).
    EXPECT_EQ(input->GetWindowDelta(), Vector2f(0, 0));
}

TEST_F(InputManagerTest, NextFrameAndResetInputForgetWhatTheyShould)
{
    // Leaves something in each kind of state. Key 100 is pressed a frame earlier so that its
    // release counts as up; the NextFrame in between has to come before the other reports, or it
    // would clear them.
    auto fill = [this]
    {
        input->SetKeyState(100, true);
        input->NextFrame();
        input->SetKeyState(101, true);
        input->SetKeyState(100, false);
        input->SetMouseDelta(Vector3f(1, 2, 3));
        input->SetMousePosition(Vector2f(4, 5));
        input->SetWindowPosition(Vector2f(0, 0));
        // A movement needs two reports, the first only giving the starting point.
        input->SetWindowPosition(Vector2f(6, 7));
        input->SetJoystickPosition(1, 1, 0.5f);
        input->AppendInputCharacter('x');
        input->SetCompositionString("ka");
        input->SetTextFieldCursorPos(Vector2f(8, 9));
        input->SetTextFieldInput(true);
        input->SetQuitRequested(true);
        input->GetAxes()[0].SetValue(0.5f);
    };
    // Holds after NextFrame and ResetInput alike: positions, composition, text field state and the
    // quit request survive, while deltas and the down and up flags go.
    auto expectKept = [this]
    {
        EXPECT_EQ(input->GetMousePosition(), Vector2f(4, 5));
        EXPECT_EQ(input->GetCompositionString(), "ka");
        EXPECT_EQ(input->GetTextFieldCursorPos(), Vector2f(8, 9));
        EXPECT_TRUE(input->GetTextFieldInput());
        EXPECT_TRUE(input->IsQuitRequested());
        EXPECT_EQ(input->GetMouseDelta(), Vector3f(0, 0, 0));
        EXPECT_EQ(input->GetWindowDelta(), Vector2f(0, 0));
        EXPECT_FALSE(input->GetAnyKeyDown());
        EXPECT_FALSE(input->GetKeyUp(100));
    };

    fill();
    input->NextFrame();
    expectKept();
    EXPECT_EQ(input->GetInputString(), "");
    EXPECT_TRUE(input->GetKey(101));
    // Joystick positions and axis values last until they are changed, so a new frame must not zero
    // them.
    EXPECT_EQ(input->GetJoystickPosition(1, 1), 0.5f);
    EXPECT_EQ(input->GetAxes()[0].GetValue(), 0.5f);

    fill();
    input->ResetInput();
    expectKept();
    // ResetInput leaves typed text alone. There is a single "x" because the NextFrame inside fill
    // removed anything older.
    EXPECT_EQ(input->GetInputString(), "x");
    EXPECT_FALSE(input->GetAnyKey());
    EXPECT_EQ(input->GetJoystickPosition(1, 1), 0);
    // The shared row 0 also received the report and has to be cleared with the joystick's own row.
    EXPECT_EQ(input->GetJoystickPosition(0, 1), 0);
    EXPECT_EQ(input->GetAxes()[0].GetValue(), 0);

    // A loaded manager starts from no input.
    input->SetKeyState(101, true);
    input->CheckConsistency();
    EXPECT_FALSE(input->GetAnyKey());
}

TEST_F(InputManagerTest, TypedCharactersAsTheInputStringTakesThem)
{
    struct Case
    {
        UInt16 typed;
        char taken;
    };
    // 3 and 13 become a newline and 127 a backspace. Codes above 255 give 0 rather than their low
    // byte, which for 0x20AC would be a wrong character, 0xAC. The cast on 255 is needed where
    // char is signed, since braces reject a narrowing conversion.
    const Case cases[] = {{'a', 'a'},  {3, '\n'},  {13, '\n'}, {8, '\b'},
                          {127, '\b'}, {0, 0},     {10, '\n'}, {255, static_cast<char>(255)},
                          {256, 0},    {0x20AC, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ConvertInputCharacter(c.typed), c.taken) << c.typed;
}

TEST_F(InputManagerTest, TheManagerOfSlotOne)
{
    EXPECT_EQ(GetInputManager(), nullptr);
    ASSERT_TRUE(SetManagerInSlot(kInputManagerSlot, input));
    EXPECT_EQ(GetInputManager(), input);
    // Empties the slot again, so that a later test does not find this test's manager there.
    SetManagerInSlot(kInputManagerSlot, nullptr);
    EXPECT_EQ(GetInputManager(), nullptr);
}
} // namespace

namespace
{
TEST_F(InputManagerTest, ANewManagerHasExactlyTheSeventeenDefaultAxes)
{
    struct Expected
    {
        const char* name;
        int type;
        const char* positive;
        const char* negative;
        const char* altPositive;
        const char* altNegative;
        float gravity, dead, sensitivity;
        bool snap, invert;
        int axis;
    };
    // Order is part of the contract. Names such as "Horizontal" appear twice, and since the
    // earlier axis wins a tie, keys take precedence over the stick.
    const Expected expected[] = {
        {"Horizontal", 0, "right", "left", "d", "a", 3, 0.001f, 3, true, false, 0},
        {"Vertical", 0, "up", "down", "w", "s", 3, 0.001f, 3, true, false, 0},
        {"Fire1", 0, "left ctrl", "", "mouse 0", "", 1000, 0.001f, 1000, false, false, 0},
        {"Fire2", 0, "left alt", "", "mouse 1", "", 1000, 0.001f, 1000, false, false, 0},
        {"Fire3", 0, "left cmd", "", "mouse 2", "", 1000, 0.001f, 1000, false, false, 0},
        {"Jump", 0, "space", "", "", "", 1000, 0.001f, 1000, false, false, 0},
        {"Mouse X", 1, "", "", "", "", 0, 0, 0.1f, false, false, 0},
        {"Mouse Y", 1, "", "", "", "", 0, 0, 0.1f, false, false, 1},
        {"Mouse ScrollWheel", 1, "", "", "", "", 0, 0, 0.1f, false, false, 2},
        {"Window Shake X", 3, "", "", "", "", 0, 0, 0.1f, false, false, 0},
        {"Window Shake Y", 3, "", "", "", "", 0, 0, 0.1f, false, false, 1},
        {"Horizontal", 2, "", "", "", "", 0, 0.19f, 1, false, false, 0},
        {"Vertical", 2, "", "", "", "", 0, 0.19f, 1, false, true, 1},
        {"Fire1", 0, "joystick button 0", "", "", "", 1000, 0.001f, 1000, false, false, 0},
        {"Fire2", 0, "joystick button 1", "", "", "", 1000, 0.001f, 1000, false, false, 0},
        {"Fire3", 0, "joystick button 2", "", "", "", 1000, 0.001f, 1000, false, false, 0},
        {"Jump", 0, "joystick button 3", "", "", "", 1000, 0.001f, 1000, false, false, 0},
    };
    auto expectDefaults = [&]
    {
        const std::vector<InputAxis>& axes = input->GetAxes();
        // A failed ASSERT returns from this lambda only, which is enough to keep the loop from
        // reading past the table.
        ASSERT_EQ(axes.size(), std::size(expected));
        for (std::size_t i = 0; i < axes.size(); ++i)
        {
            const InputAxis& axis = axes[i];
            const Expected& e = expected[i];
            SCOPED_TRACE(testing::Message() << "axis " << i + 1 << " " << e.name);
            EXPECT_EQ(axis.m_Name, e.name);
            EXPECT_EQ(axis.descriptiveName, "");
            EXPECT_EQ(axis.descriptiveNegativeName, "");
            EXPECT_EQ(axis.type, e.type);
            // Comparing names instead of codes keeps the table readable; an empty slot reads as
            // the empty string.
            EXPECT_EQ(KeyToString(axis.positiveButton), e.positive);
            EXPECT_EQ(KeyToString(axis.negativeButton), e.negative);
            EXPECT_EQ(KeyToString(axis.altPositiveButton), e.altPositive);
            EXPECT_EQ(KeyToString(axis.altNegativeButton), e.altNegative);
            EXPECT_EQ(axis.gravity, e.gravity);
            EXPECT_EQ(axis.dead, e.dead);
            EXPECT_EQ(axis.sensitivity, e.sensitivity);
            EXPECT_EQ(axis.snap, e.snap);
            EXPECT_EQ(axis.invert, e.invert);
            EXPECT_EQ(axis.axis, e.axis);
            EXPECT_EQ(axis.joyNum, 0);
            EXPECT_EQ(axis.GetValue(), 0);
        }
    };
    expectDefaults();

    // The defaults come back, and the composition goes.
    input->GetAxes().resize(3);
    // Together with the shortened list and the extra axis, this checks that the reset rebuilds the
    // whole list rather than adding what is missing.
    input->GetAxes()[0].positiveButton = 5;
    input->GetAxes().emplace_back("Extra");
    input->SetCompositionString("ka");
    input->ResetToDefaults();
    expectDefaults();
    EXPECT_EQ(input->GetCompositionString(), "");
}
} // namespace
