// The GUI clip stack without a device: nested areas clipped to their
// parents, the mouse in each area's coordinates, unbalanced passes and a
// singular GUI matrix reported.

#include "Runtime/GUI/GUIClip.h"
#include "Tests/TestSupport/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
// The clip stack is static state shared by all tests, so each test begins a pass of its own with a
// dragged mouse at (30, 25) and empties the stack at the end, however many areas it left open.
class GUIClipTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GUIClip::SetAbsoluteGUIScroll(Vector2f(0, 0));
        event.type = GUIEvent::kMouseDrag;
        event.mousePosition = Vector2f(30, 25);
        event.delta = Vector2f(4, 2);
        GUIClip::Begin(event, event.type);
    }
    void TearDown() override { GUIClip::EndThroughException(); }

    // Pushes with the fixture's event, whose mouse position is rewritten into the new area's
    // coordinates.
    void Push(const Rectf& rect, const Vector2f& scroll = Vector2f(0, 0))
    {
        GUIClip::Push(event, event.type, rect, scroll, Vector2f(0, 0), false);
    }

    GUIEvent event;
};

TEST_F(GUIClipTest, AreasAreClippedToTheirParentsKeepingTheirContentInPlace)
{
    Push(Rectf(10, 10, 100, 50));
    EXPECT_EQ(GUIClip::GetTopmostRect(), Rectf(10, 10, 100, 50));
    EXPECT_EQ(GUIClip::GetVisibleRect(), Rectf(0, 0, 100, 50));
    // (30, 25) less the area's corner (10, 10). The drag delta stays, as a plain shift moves both
    // ends of the drag alike.
    EXPECT_EQ(event.mousePosition, Vector2f(20, 15));
    EXPECT_EQ(event.delta, Vector2f(4, 2));
    EXPECT_EQ(GUIClip::UnclipPoint(Vector2f(0, 0)), Vector2f(10, 10));
    EXPECT_EQ(GUIClip::ClipRect(Rectf(15, 20, 5, 5)), Rectf(5, 10, 5, 5));
    EXPECT_TRUE(GUIClip::GetEnabled());

    // Five pixels past the left edge: cut there, scrolled by -5 so that the
    // content's origin stays at screen x 5.
    Push(Rectf(-5, 20, 30, 40));
    // On screen the area spans x 5 to 35 and y 30 to 70; the parent ends at x 10 on the left and y
    // 60 at the bottom, which leaves 25 x 30.
    EXPECT_EQ(GUIClip::GetTopmostRect(), Rectf(10, 30, 25, 30));
    EXPECT_EQ(GUIClip::GetVisibleRect(), Rectf(5, 0, 25, 30));
    EXPECT_EQ(GUIClip::UnclipPoint(Vector2f(0, 0)), Vector2f(5, 30));
    EXPECT_EQ(GUIClip::UnclipRect(Rectf(1, 1, 2, 2)), Rectf(6, 31, 2, 2));
    // The mouse at screen y 25 lies above the area's top edge at 30.
    EXPECT_FALSE(GUIClip::GetEnabled());

    // Wholly outside its parent: nothing of it shows.
    Push(Rectf(100, 0, 10, 10));
    // The width is cut to zero and does not turn negative.
    EXPECT_EQ(GUIClip::GetTopmostRect().width, 0);
    GUIClip::Pop(event, event.type);
    GUIClip::Pop(event, event.type);
    EXPECT_EQ(GUIClip::GetTopmostRect(), Rectf(10, 10, 100, 50));
}

TEST_F(GUIClipTest, TheMouseIsInsideFromTheLeftAndTopEdgesUpToTheRightAndBottomOnes)
{
    // The far edges are exclusive: 10 + 100 = 110 and 10 + 50 = 60 are already outside.
    struct Case
    {
        Vector2f mouse;
        bool inside;
    } cases[] = {{{10, 10}, true},
                 {{109.9f, 59.9f}, true},
                 {{110, 30}, false},
                 {{50, 60}, false},
                 {{9.9f, 30}, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.mouse.x << ", " << c.mouse.y);
        GUIClip::SetAbsoluteMousePosition(c.mouse);
        Push(Rectf(10, 10, 100, 50));
        EXPECT_EQ(GUIClip::GetEnabled(), c.inside);
        // Takes the area off again, so that every case pushes onto the topmost area alone.
        GUIClip::Pop(event, event.type);
    }
}

TEST_F(GUIClipTest, AScrollWheelKeepsItsDeltaThroughEveryArea)
{
    GUIEvent wheel;
    wheel.type = GUIEvent::kScrollWheel;
    wheel.mousePosition = Vector2f(30, 25);
    wheel.delta = Vector2f(0, 3);
    GUIClip::Begin(wheel, wheel.type);
    // The scroll is subtracted along with the corner: y becomes 25 - 10 + 20 = 35. A wheel's delta
    // is an amount turned and not a distance between mouse points, so it must pass through
    // unconverted.
    GUIClip::Push(wheel, wheel.type, Rectf(10, 10, 100, 50), Vector2f(0, -20), Vector2f(0, 0), false);
    EXPECT_EQ(wheel.delta, Vector2f(0, 3));
    EXPECT_EQ(wheel.mousePosition, Vector2f(20, 35));
    GUIClip::Pop(wheel, wheel.type);
    EXPECT_EQ(wheel.delta, Vector2f(0, 3));
}

TEST_F(GUIClipTest, UnbalancedPassesAreReportedAndTheTopmostAreaStays)
{
    {
        LogCapture capture;
        // Only the topmost area is on the stack. Popping it is refused, and the depth stays 1.
        GUIClip::Pop(event, event.type);
        EXPECT_TRUE(capture.Contains("Invalid GUIClip stack popping"));
        EXPECT_EQ(GUIClip::GetStackDepth(), 1u);
    }
    struct Case
    {
        // A negative count stands for a stack emptied before End, and type is what End receives. A
        // null message means that nothing at all may be logged, as with kUsed and kIgnore, though
        // those passes are unbalanced too.
        int pushes, type;
        const char* message;
        std::size_t left;
    } cases[] = {
        {0, GUIEvent::kLayout, nullptr, 0},
        {1, GUIEvent::kLayout,
         "GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced "
         "(type:8)",
         1},
        {2, GUIEvent::kUsed, nullptr, 2},
        {-1, GUIEvent::kRepaint,
         "GUI Error: You are popping more GUIClips than you are pushing. Make sure they are balanced "
         "(type:7)",
         0},
        {-1, GUIEvent::kIgnore, nullptr, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        // Begin starts the stack over, whatever the previous case left. With two pushes the depth
        // is 3, and End takes one area off, leaving 2.
        GUIClip::Begin(event, event.type);
        // Pop cannot produce this state, because it refuses to remove the topmost area.
        if (c.pushes < 0)
            GUIClip::EndThroughException();
        for (int i = 0; i < c.pushes; ++i)
            Push(Rectf(0, 0, 10, 10));
        LogCapture capture;
        GUIClip::End(c.type);
        EXPECT_EQ(GUIClip::GetStackDepth(), c.left);
        if (c.message != nullptr)
            EXPECT_TRUE(capture.Contains(c.message));
        else
            EXPECT_EQ(capture.Count(), 0u);
    }
    GUIClip::EndThroughException();
    LogCapture capture;
    // With no topmost area the push is reported and adds nothing, and the queries below answer
    // with zeros.
    Push(Rectf(0, 0, 10, 10));
    EXPECT_TRUE(capture.Contains("GUIClip pushing empty stack not allowed."));
    EXPECT_EQ(GUIClip::GetTopmostRect(), Rectf(0, 0, 0, 0));
    EXPECT_EQ(GUIClip::ClipPoint(Vector2f(3, 3)), Vector2f(0, 0));
}

TEST_F(GUIClipTest, TheGUIMatrixScalesTheMouseAndASingularOneIsRefused)
{
    Matrix4x4f doubled;
    doubled.SetScale(Vector3f(2, 2, 1));
    GUIClip::SetMatrix(event, event.type, doubled);
    // The mouse goes through the inverse matrix, (30 / 2, 25 / 2), and UnclipPoint doubles it back
    // to the screen point.
    EXPECT_EQ(event.mousePosition, Vector2f(15, 12.5f));
    EXPECT_EQ(GUIClip::UnclipPoint(Vector2f(15, 12.5f)), Vector2f(30, 25));

    Matrix4x4f flat;
    // A zero scale on one axis makes the determinant zero, so no inverse exists to convert the
    // mouse with.
    flat.SetScale(Vector3f(1, 1, 0));
    LogCapture capture;
    GUIClip::SetMatrix(event, event.type, flat);
    EXPECT_TRUE(capture.Contains("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be "
                                 "invertible. Did you scale by 0 on Z-axis?"));
    // Still the 2 of the doubled matrix; the refused one would have put 1 here.
    EXPECT_EQ(GUIClip::GetMatrix().Get(0, 0), 2);
}

} // namespace
