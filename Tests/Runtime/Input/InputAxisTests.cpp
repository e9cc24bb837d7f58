/*
 * Runs an input axis against a simulated input state and checks the value it produces frame by
 * frame. A test sets keys, stick, mouse or window movement on the shared input object, calls
 * Update with a frame time, then reads the smoothed value and the raw one. Single frames are
 * covered by a table that starts each axis from a given value; a run over several frames checks
 * that the steps add up. Update has to come before NextFrame, which ends the frame whose key
 * presses it reads. The last test leaves input aside and checks the labels of the two directions.
 */
#include "Runtime/Input/InputAxis.h"
#include "Tests/Runtime/Input/InputTestSupport.h"

#include <cmath>

using namespace inputtest;

namespace
{
// The codes must differ from one another and from 0, which stands for an empty slot.
constexpr KeyCode kPositive = 275;
constexpr KeyCode kNegative = 276;
constexpr KeyCode kAltPositive = 100;
constexpr KeyCode kAltNegative = 97;

class InputAxisTest : public InputTest
{
};

// Each row is a single Update from a known start value, so a failing row points to one rule. The
// rows fill the struct by position; a new field has to go into all of them.
TEST_F(InputAxisTest, OneFrameOfEveryKindOfAxis)
{
    struct Row
    {
        const char* name;
        // 0 is keys, 1 the mouse, 2 a joystick and 3 the window.
        int type;
        float sensitivity, gravity, dead;
        bool snap, invert;
        int axis, joyNum;
        // The value of the frame before.
        float start;
        bool positive, negative;
        // The stick, mouse or window movement the axis reads.
        float movement;
        // The value after smoothing, and the one before it; they differ for keys only.
        float value, raw;
    };
    // Long enough to tell the rules apart: sensitivity or gravity 3 moves a value by 0.3, and both
    // together by 0.6.
    const float dt = 0.1f;
    // Reversing from 0.5 gives 0.5 - (3 + 3) * 0.1 = -0.1, while snap stops it at 0 for that
    // frame. A stick is first limited to -1 to 1, then stretched so that the rest of the range
    // starts at the dead zone: (0.595 - 0.19) / (1 - 0.19) = 0.5. Sensitivity comes after that,
    // with a second limit: 0.6 gives about 0.506, doubled to 1.01 and cut to 1.
    const Row rows[] = {
        // Keys.
        {"reversing crosses 0 at sensitivity plus gravity", 0, 3, 3, 0.001f, false, false, 0, 0, 0.5f, false,
         true, 0, -0.1f, -1},
        {"reversing with snap stops at exactly 0", 0, 3, 3, 0.001f, true, false, 0, 0, 0.5f, false, true, 0,
         0, -1},
        {"reversing upwards", 0, 3, 3, 0.001f, false, false, 0, 0, -0.5f, true, false, 0, 0.1f, 1},
        {"reversing upwards with snap", 0, 3, 3, 0.001f, true, false, 0, 0, -0.5f, true, false, 0, 0, 1},
        {"both keys hold the value", 0, 3, 3, 0.001f, false, false, 0, 0, 0.4f, true, true, 0, 0.4f, 0},
        {"release stops at 0", 0, 3, 3, 0.001f, false, false, 0, 0, 0.05f, false, false, 0, 0, 0},
        {"release from below stops at 0", 0, 3, 3, 0.001f, false, false, 0, 0, -0.05f, false, false, 0, 0, 0},
        {"release moves at gravity", 0, 3, 3, 0.001f, false, false, 0, 0, 0.5f, false, false, 0, 0.2f, 0},
        {"release at 0 stays", 0, 3, 3, 0.001f, false, false, 0, 0, 0, false, false, 0, 0, 0},
        {"limited to 1", 0, 3, 3, 0.001f, false, false, 0, 0, 0.95f, true, false, 0, 1, 1},
        {"limited to -1", 0, 3, 3, 0.001f, false, false, 0, 0, -0.95f, false, true, 0, -1, -1},
        {"snap does nothing in the same direction", 0, 3, 3, 0.001f, true, false, 0, 0, 0.2f, true, false, 0,
         0.5f, 1},
        {"no gravity keeps a released value", 0, 3, 0, 0.001f, false, false, 0, 0, 0.7f, false, false, 0,
         0.7f, 0},
        {"inverted positive key held long", 0, 3, 3, 0.001f, false, true, 0, 0, -0.95f, true, false, 0, -1,
         -1},
        {"inverted release", 0, 3, 3, 0.001f, false, true, 0, 0, -0.5f, false, false, 0, -0.2f, 0},
        // Joystick axes; the raw value of these is the value.
        {"stick inside the dead zone", 2, 1, 0, 0.19f, false, false, 0, 0, 0.3f, false, false, 0.1f, 0, 0},
        {"stick at the edge of the dead zone", 2, 1, 0, 0.19f, false, false, 0, 0, 0, false, false, 0.19f, 0,
         0},
        {"stick rescaled past the dead zone", 2, 1, 0, 0.19f, false, false, 0, 0, 0, false, false, 0.595f,
         0.5f, 0.5f},
        {"stick rescaled below", 2, 1, 0, 0.19f, false, false, 0, 0, 0, false, false, -0.595f, -0.5f, -0.5f},
        {"stick limited before the dead zone", 2, 1, 0, 0.19f, false, false, 0, 0, 0, false, false, 1.2f, 1,
         1},
        {"stick limited below", 2, 1, 0, 0.19f, false, false, 0, 0, 0, false, false, -1.2f, -1, -1},
        {"stick scaled past 1", 2, 2, 0, 0.19f, false, false, 0, 0, 0, false, false, 0.6f, 1, 1},
        {"stick inverted", 2, 1, 0, 0.19f, false, true, 0, 0, 0, false, false, 0.595f, -0.5f, -0.5f},
        {"stick of one joystick on another axis", 2, 1, 0, 0.19f, false, false, 7, 4, 0, false, false, 0.595f,
         0.5f, 0.5f},
        {"dead zone over the whole range", 2, 1, 0, 1, false, false, 0, 0, 0, false, false, 1, 0, 0},
        // A dead zone below 0 is none: an untouched stick reads 0.
        {"negative dead zone, stick untouched", 2, 1, 0, -1, false, false, 0, 0, 0, false, false, 0, 0, 0},
        {"negative dead zone, stick half way", 2, 1, 0, -1, false, false, 0, 0, 0, false, false, -0.5f, -0.5f,
         -0.5f},
        {"joystick outside the table", 2, 1, 0, 0.19f, false, false, 0, 10, 0.4f, false, false, 1, 0, 0},
        {"negative joystick", 2, 1, 0, 0.19f, false, false, 0, -1, 0.4f, false, false, 1, 0, 0},
        {"axis outside the table", 2, 1, 0, 0.19f, false, false, 20, 0, 0.4f, false, false, 1, 0, 0},
        // Mouse and window movement: scaled, neither limited nor smoothed.
        {"mouse x", 1, 0.1f, 0, 0, false, false, 0, 0, 0.3f, false, false, 25, 2.5f, 2.5f},
        {"mouse y", 1, 0.1f, 0, 0, false, false, 1, 0, 0, false, false, 25, 2.5f, 2.5f},
        {"scroll wheel", 1, 0.1f, 0, 0, false, false, 2, 0, 0, false, false, 25, 2.5f, 2.5f},
        {"scroll wheel beyond", 1, 0.1f, 0, 0, false, false, 9, 0, 0, false, false, 25, 2.5f, 2.5f},
        {"mouse inverted", 1, 0.1f, 0, 0, false, true, 0, 0, 0, false, false, 25, -2.5f, -2.5f},
        {"window x", 3, 0.1f, 0, 0, false, false, 0, 0, 0, false, false, -40, -4, -4},
        {"window y", 3, 0.1f, 0, 0, false, false, 1, 0, 0, false, false, 40, 4, 4},
        {"window y for any other axis", 3, 0.1f, 0, 0, false, false, 5, 0, 0, false, false, 40, 4, 4},
        // Types outside 0 to 3 change nothing.
        {"unknown type", 4, 3, 3, 0.001f, false, true, 0, 0, 0.3f, true, false, 25, 0.3f, 0.3f},
        {"negative type", -1, 3, 3, 0.001f, false, true, 0, 0, 0.3f, true, false, 25, 0.3f, 0.3f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // All rows share one input object, so keys and movement of the row before must be cleared.
        input->ResetInput();
        InputAxis axis("Axis");
        axis.type = row.type;
        axis.sensitivity = row.sensitivity;
        axis.gravity = row.gravity;
        axis.dead = row.dead;
        axis.snap = row.snap;
        axis.invert = row.invert;
        axis.axis = row.axis;
        axis.joyNum = row.joyNum;
        axis.positiveButton = kPositive;
        axis.negativeButton = kNegative;
        // Stands in for the frames before this one; smoothing, snap and release all start from
        // here.
        axis.SetValue(row.start);
        if (row.positive)
            input->SetKeyState(kPositive, true);
        if (row.negative)
            input->SetKeyState(kNegative, true);
        // Only the movement of the row's own axis.
        input->SetJoystickPosition(row.joyNum, row.axis, row.movement);
        const float movement = row.movement;
        // Axis 0 is x, 1 is y and any other is the wheel in z. The other components stay 0, so an
        // axis reading the wrong one gets no movement.
        input->SetMouseDelta(row.axis == 0   ? Vector3f(movement, 0, 0)
                             : row.axis == 1 ? Vector3f(0, movement, 0)
                                             : Vector3f(0, 0, movement));
        // Window movement is the difference between two positions, so the first call sets the
        // point from which the second one is measured.
        input->SetWindowPosition(Vector2f(0, 0));
        input->SetWindowPosition(row.axis == 0 ? Vector2f(movement, 0) : Vector2f(0, movement));

        axis.Update(*input, dt);
        EXPECT_NEAR(axis.GetValue(), row.value, 1e-5f);
        EXPECT_NEAR(axis.GetValueRaw(), row.raw, 1e-5f);
        // The limits and the rest position must be hit exactly; a tiny remainder would make a
        // released axis look as if it still moved.
        if (row.value == 0 || std::fabs(row.value) == 1)
        {
            EXPECT_EQ(axis.GetValue(), row.value);
        }
    }
}

TEST_F(InputAxisTest, AlternativeKeysCountAndEmptySlotsNever)
{
    InputAxis axis("Axis");
    axis.sensitivity = 3;
    // The main buttons stay unset, so what moves this axis can only be the alternative keys.
    axis.altPositiveButton = kAltPositive;
    axis.altNegativeButton = kAltNegative;
    input->SetKeyState(kAltPositive, true);
    axis.Update(*input, 0.1f);
    EXPECT_EQ(axis.GetValueRaw(), 1);
    // The positive key is still down, so the two directions cancel out to 0.
    input->SetKeyState(kAltNegative, true);
    axis.Update(*input, 0.1f);
    EXPECT_EQ(axis.GetValueRaw(), 0);

    // A key pressed and released before the frame still moves the axis.
    input->ResetInput();
    // Both calls fall into one frame, so the key is already up when Update runs; the press itself
    // has to count.
    input->SetKeyState(kAltNegative, true);
    input->SetKeyState(kAltNegative, false);
    axis.Update(*input, 0.1f);
    EXPECT_EQ(axis.GetValueRaw(), -1);

    // Code 0 stands for no button, whatever its bit says.
    input->ResetInput();
    // Marks code 0 as held. An axis with empty slots would move if it looked up that code like a
    // real key.
    input->SetKeyState(kNoKey, true);
    InputAxis empty("Empty");
    empty.sensitivity = 3;
    empty.Update(*input, 0.1f);
    EXPECT_EQ(empty.GetValue(), 0);
    EXPECT_EQ(empty.GetValueRaw(), 0);
}

TEST_F(InputAxisTest, ReversingTwiceOverSeveralFrames)
{
    // Sensitivity 3 and gravity 3: 0.3 a frame forward, 0.6 a frame back
    // while the value is on the other side.
    InputAxis axis("Axis");
    axis.sensitivity = 3;
    axis.gravity = 3;
    axis.positiveButton = kPositive;
    axis.negativeButton = kNegative;
    input->SetKeyState(kPositive, true);
    // The fourth step would reach 1.2 and is limited to 1, where the value then stays.
    const float expected[] = {0.3f, 0.6f, 0.9f, 1, 1};
    for (float value : expected)
    {
        axis.Update(*input, 0.1f);
        EXPECT_NEAR(axis.GetValue(), value, 1e-5f);
        // Ends the frame only after Update has read it. The key stays held, so the next step goes
        // on from there.
        input->NextFrame();
    }
    input->SetKeyState(kPositive, false);
    input->SetKeyState(kNegative, true);
    // From 1 the first two steps take 0.6 each: 0.4, then -0.2. The value is now on the side of
    // the held key, so the next steps take only 0.3, down to the limit of -1.
    for (float value : {0.4f, -0.2f, -0.5f, -0.8f, -1.0f, -1.0f})
    {
        axis.Update(*input, 0.1f);
        EXPECT_NEAR(axis.GetValue(), value, 1e-5f);
        input->NextFrame();
    }
}

TEST_F(InputAxisTest, LabelsOfTheTwoDirections)
{
    struct Case
    {
        const char* descriptive;
        const char* descriptiveNegative;
        bool hasNegativeButton;
        const char* positive;
        const char* negative;
    };
    // The positive label gets its (+) only when there is a negative button and the two descriptive
    // names are not both given. The negative label is its own name if there is one, otherwise the
    // positive name, or the axis name, with (-); whether a button is set makes no difference to
    // it.
    const Case cases[] = {
        {"", "", true, "Horizontal (+)", "Horizontal (-)"}, {"", "", false, "Horizontal", "Horizontal (-)"},
        {"Right", "", true, "Right (+)", "Right (-)"},      {"Right", "", false, "Right", "Right (-)"},
        {"Right", "Left", true, "Right", "Left"},           {"", "Left", true, "Horizontal (+)", "Left"},
        {"", "Left", false, "Horizontal", "Left"},
    };
    for (const Case& c : cases)
    {
        // The cases have no names, so the trace shows the inputs of the one that failed.
        SCOPED_TRACE(testing::Message() << '"' << c.descriptive << "\" \"" << c.descriptiveNegative << "\" "
                                        << c.hasNegativeButton);
        InputAxis axis("Horizontal");
        axis.descriptiveName = c.descriptive;
        axis.descriptiveNegativeName = c.descriptiveNegative;
        axis.negativeButton = c.hasNegativeButton ? kNegative : kNoKey;
        // The alternative negative key does not count.
        axis.altNegativeButton = kAltNegative;
        // The argument asks for the negative direction, so false gives the positive label.
        EXPECT_EQ(axis.GetDescriptiveName(false), c.positive);
        EXPECT_EQ(axis.GetDescriptiveName(true), c.negative);
    }
}
} // namespace
