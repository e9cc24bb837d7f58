/*
 * Checks the time manager against a fake clock that the tests move by hand, so that game time,
 * deltas and the number of fixed steps can be worked out exactly. RunFrame moves the clock,
 * updates the manager and takes fixed steps until one is refused, which is the order a game frame
 * follows here. After a reset the first frame stays at time 0 and the second advances by the
 * default step, so tests that depend on the clock run two such frames first. Other tests write
 * stored bytes straight into the manager, going round its setters, to check how loaded values are
 * repaired.
 */
#include "Runtime/Misc/TimeManager.h"

#include "Tests/Runtime/BaseClasses/ObjectSerializeTestSupport.h"
#include "Tests/Runtime/Misc/PlayerManagerTestSupport.h"
#include "Tests/TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

using namespace playermanagertest;

namespace
{
// Not zero, so that a time measured from the start cannot be confused with the raw reading of the
// clock.
constexpr double kClockStart = 1000.0;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

class TimeManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartPlayerManagers();
        g_FakeNow = kClockStart;
        m_Time = NewObject<TimeManager>();
        // Until this call the manager does not read the fake clock, so it comes before any frame
        // is run.
        m_Time->SetRealClock(&FakeNow);
    }
    void TearDown() override { DestroyObjectLocked(m_Time); }

    // Moves the real clock, updates the frame and takes every fixed step
    // due; the number of steps granted.
    int RunFrame(double realSeconds)
    {
        g_FakeNow += realSeconds;
        m_Time->Update();
        int steps = 0;
        // More than any frame of these tests needs: a loop that does not
        // end shows as a failure, not a hang.
        while (steps < 1000 && m_Time->StepFixed())
            ++steps;
        // A result of 1000 means that the loop was cut off, not that the steps ran out.
        return steps;
    }

    TimeManager* m_Time = nullptr;
};

// One call of RunFrame: the real seconds that pass, then the state expected once its fixed steps
// have been taken.
struct Frame
{
    double realSeconds;
    double time;
    float deltaTime;
    int fixedSteps;
};

// The setUp function runs after the reset and before the first frame, so its settings already
// apply to frame one.
struct SequenceCase
{
    const char* name;
    std::function<void(TimeManager&)> setUp;
    std::vector<Frame> frames;
};

TEST_F(TimeManagerTest, FrameSequencesOnAFakeClock)
{
    const float third = 1.0f / 3.0f;
    // A fixed step is due for each multiple of 0.02 up to the current time, starting with 0. In
    // "long frame clamped" the time goes from 0.02 to about 0.353, so the steps at 0.04 to 0.34
    // are due, 16 in all; the next frame reaches about 0.453 and adds 0.36 to 0.44, which makes 5.
    // With scale 0.5 the second frame ends at 0.01, where no step is due, and the third at 0.065
    // takes 0.02, 0.04 and 0.06.
    const std::vector<SequenceCase> cases = {
        // The first update keeps time 0; the first fixed query grants a
        // step at 0; the frame after that advances by the default step.
        {"first frame after reset", [](TimeManager&) {}, {{0.5, 0.0, 0.02f, 1}, {3.0, 0.02, 0.02f, 1}}},
        // 2 s of real time advance 1/3; the next frame measures from there.
        {"long frame clamped",
         [](TimeManager&) {},
         {{0.0, 0.0, 0.02f, 1},
          {0.0, 0.02, 0.02f, 1},
          {2.0, 0.02 + third, third, 16},
          {0.1, 0.02 + third + 0.1, 0.1f, 5}}},
        // Time scale 1: game time follows the real clock exactly.
        {"time scale 1",
         [](TimeManager&) {},
         {{0.0, 0.0, 0.02f, 1}, {0.0, 0.02, 0.02f, 1}, {0.25, 0.27, 0.25f, 12}, {0.125, 0.395, 0.125f, 6}}},
        {"time scale 0.5",
         [](TimeManager& time) { time.SetTimeScale(0.5f); },
         {{0.0, 0.0, 0.02f, 1}, {0.0, 0.01, 0.01f, 0}, {0.11, 0.065, 0.055f, 3}}},
        // At time exactly 0 the delta reads as the default step.
        {"time scale 0 from the start",
         [](TimeManager& time) { time.SetTimeScale(0.0f); },
         {{0.0, 0.0, 0.02f, 1}, {0.0, 0.0, 0.02f, 0}, {0.1, 0.0, 0.02f, 0}}},
        // Capture frames advance 1/25 whatever the real time, the first one too.
        {"capture rate 25",
         [](TimeManager& time) { time.SetCaptureFramerate(25); },
         {{5.0, 0.04, 0.04f, 3}, {0.0, 0.08, 0.04f, 2}, {3.0, 0.12, 0.04f, 2}}},
        // No real time passed: the frame still advances a little.
        {"frame without real time",
         [](TimeManager&) {},
         {{0.0, 0.0, 0.02f, 1}, {0.0, 0.02, 0.02f, 1}, {0.0, 0.02001, 0.00001f, 0}}},
    };
    for (const SequenceCase& sequence : cases)
    {
        SCOPED_TRACE(sequence.name);
        // The sequences share one manager, so each begins with a reset of its clock and frame
        // counts. The capture rate goes with it: the case after "capture rate 25" expects frames
        // that follow the clock again.
        m_Time->ResetTime();
        sequence.setUp(*m_Time);
        for (std::size_t i = 0; i < sequence.frames.size(); ++i)
        {
            SCOPED_TRACE(i);
            const Frame& frame = sequence.frames[i];
            EXPECT_EQ(RunFrame(frame.realSeconds), frame.fixedSteps);
            EXPECT_NEAR(m_Time->GetCurTime(), frame.time, 1e-6);
            EXPECT_NEAR(m_Time->GetDeltaTime(), frame.deltaTime, 1e-6);
            // Frames are counted from 1 after each reset, also when the time scale keeps the time
            // standing still.
            EXPECT_EQ(m_Time->GetFrameCount(), static_cast<int>(i + 1));
            EXPECT_EQ(m_Time->GetRenderedFrameCount(), static_cast<int>(i + 1));
        }
        // Put back by hand so that a case which changed the scale does not affect the next one.
        m_Time->SetTimeScale(1.0f);
    }
}

TEST_F(TimeManagerTest, TimeScaleZeroStopsTimeAndFixedSteps)
{
    // The three frames bring the time to 0, then 0.02, then 0.12, so the scale is set to zero at a
    // time other than 0.
    RunFrame(0.0);
    RunFrame(0.0);
    RunFrame(0.1);
    m_Time->SetTimeScale(0.0f);
    EXPECT_EQ(RunFrame(0.1), 0);
    EXPECT_NEAR(m_Time->GetCurTime(), 0.12, 1e-6);
    // Exactly zero here, whereas at time 0 the delta would read as the default step.
    EXPECT_EQ(m_Time->GetDeltaTime(), 0.0f);
    EXPECT_EQ(RunFrame(5.0), 0);
    EXPECT_NEAR(m_Time->GetCurTime(), 0.12, 1e-6);
}

TEST_F(TimeManagerTest, ScaleOneMatchesTheRealTimeSinceTheZeroTime)
{
    RunFrame(0.0);
    RunFrame(0.0);
    const double gameTimeAtStart = m_Time->GetCurTime();
    const double realAtStart = g_FakeNow;
    // Each interval is below the frame limit of 1/3 second; a longer one would be clamped and the
    // game time would fall behind the clock.
    for (double seconds : {0.01, 0.2, 0.03, 0.3})
    {
        RunFrame(seconds);
        // The tolerance is tighter than a sum of float deltas could meet, as 0.2f alone is about
        // 3e-9 away from 0.2. Game time has to be derived from the clock in double precision.
        EXPECT_NEAR(m_Time->GetCurTime() - gameTimeAtStart, g_FakeNow - realAtStart, 1e-9);
    }
}

TEST_F(TimeManagerTest, FixedStepsShowTheFixedTimeWhileTheyRun)
{
    RunFrame(0.0);
    RunFrame(0.0);
    // The time moves from 0.02 to 0.07, which makes the steps at 0.04 and 0.06 due and leaves 0.08
    // for a later frame.
    g_FakeNow += 0.05;
    m_Time->Update();
    ASSERT_TRUE(m_Time->StepFixed());
    EXPECT_TRUE(m_Time->IsUsingFixedTimeStep());
    EXPECT_NEAR(m_Time->GetCurTime(), 0.04, 1e-6);
    EXPECT_NEAR(m_Time->GetDeltaTime(), 0.02f, 1e-7);
    ASSERT_TRUE(m_Time->StepFixed());
    EXPECT_NEAR(m_Time->GetFixedTime(), 0.06, 1e-6);
    // The refused step is what switches the visible time and delta back from the fixed step to the
    // frame. A caller has to go on stepping until it gets false.
    ASSERT_FALSE(m_Time->StepFixed());
    EXPECT_FALSE(m_Time->IsUsingFixedTimeStep());
    EXPECT_NEAR(m_Time->GetCurTime(), 0.07, 1e-6);
    EXPECT_NEAR(m_Time->GetDeltaTime(), 0.05f, 1e-6);
}

TEST_F(TimeManagerTest, PauseLevelLoadAndRealtime)
{
    RunFrame(0.0);
    RunFrame(0.0);
    RunFrame(0.5);
    // Half a second is over the limit, so the frame adds only 1/3 to the 0.02 reached before.
    EXPECT_NEAR(m_Time->GetCurTime(), 0.02 + 1.0 / 3.0, 1e-6);
    // Takes the current game time as the start of the level, so the time since the load begins
    // again at zero.
    m_Time->DidFinishLoadingLevel();
    EXPECT_NEAR(m_Time->GetTimeSinceLevelLoad(), 0.0, 1e-9);

    // The frame after a pause advances the default step times the scale,
    // however long the pause lasted.
    m_Time->SetTimeScale(2.0f);
    m_Time->SetPause(false);
    RunFrame(60.0);
    // The 60 seconds do not count: the frame adds 0.02 times the scale of 2.
    EXPECT_NEAR(m_Time->GetTimeSinceLevelLoad(), 0.04, 1e-6);
    // Real time is neither clamped nor scaled, so it includes the whole pause: 0.5 + 60 = 60.5
    // seconds.
    EXPECT_DOUBLE_EQ(m_Time->GetRealtime(), g_FakeNow - kClockStart);

    m_Time->ResetTime();
    EXPECT_EQ(m_Time->GetRealtime(), 0.0);
    EXPECT_EQ(m_Time->GetCurTime(), 0.0);
    EXPECT_EQ(m_Time->GetFrameCount(), 0);
}

// While capturing, the real time the frames show advances 1/rate a frame,
// whatever the clock did and whatever the time scale; otherwise it is the
// real time itself.
TEST_F(TimeManagerTest, CapturedRealtimeCountsCapturedFrames)
{
    RunFrame(0.0);
    RunFrame(0.5);
    EXPECT_DOUBLE_EQ(m_Time->GetCapturedRealtime(), 0.5);
    m_Time->SetCaptureFramerate(25);
    // A scale of zero stops game time, which shows that the captured real time does not depend on
    // it.
    m_Time->SetTimeScale(0.0f);
    for (int frame = 0; frame < 10; ++frame)
        RunFrame(3.0);
    // Capturing starts from the 0.5 seconds already shown, and ten frames at 25 a second add 0.4,
    // which gives 0.9, although 30 seconds pass on the clock.
    EXPECT_NEAR(m_Time->GetCapturedRealtime(), 0.5 + 10 / 25.0, 1e-9);
    EXPECT_DOUBLE_EQ(m_Time->GetRealtime(), 30.5);
    m_Time->SetCaptureFramerate(0);
    // Ending the capture returns to the real time at once, without another frame.
    EXPECT_DOUBLE_EQ(m_Time->GetCapturedRealtime(), 30.5);
}

TEST_F(TimeManagerTest, FixedDeltaTimeIsClamped)
{
    struct Case
    {
        float value;
        float stored;
        float inverse;
    };
    // The step is kept between 0.0001 and 10 seconds. Negative values go to the lower end and
    // infinity to the upper, and the inverse follows the stored value: 1 / 0.0001 = 10000.
    for (const Case& c :
         {Case{0.00005f, 0.0001f, 10000.0f}, Case{20.0f, 10.0f, 0.1f}, Case{0.05f, 0.05f, 20.0f},
          Case{-1.0f, 0.0001f, 10000.0f}, Case{kInfinity, 10.0f, 0.1f}})
    {
        SCOPED_TRACE(c.value);
        // Each case needs a reset, because only then is a step at time 0 due without a frame
        // having run.
        m_Time->ResetTime();
        m_Time->SetFixedDeltaTime(c.value);
        EXPECT_EQ(m_Time->GetFixedDeltaTime(), c.stored);
        // The first step after a reset shows the fixed time record.
        ASSERT_TRUE(m_Time->StepFixed());
        EXPECT_FLOAT_EQ(m_Time->GetInvDeltaTime(), c.inverse);
        EXPECT_EQ(m_Time->GetDeltaTime(), c.stored);
    }

    m_Time->SetFixedDeltaTime(0.02f);
    m_Time->SetMaximumDeltaTime(0.1f);
    // The maximum frame delta may not be less than the fixed step. Raising the step to 0.5 pulls
    // the maximum of 0.1 up with it, and the later attempt to set 0.25 leaves it at 0.5.
    m_Time->SetFixedDeltaTime(0.5f);
    EXPECT_EQ(m_Time->GetMaximumDeltaTime(), 0.5f);
    m_Time->SetMaximumDeltaTime(0.25f);
    EXPECT_EQ(m_Time->GetMaximumDeltaTime(), 0.5f);

    LogCapture capture;
    // NaN cannot be clamped to either end, so each setter keeps its old value and logs one
    // message.
    m_Time->SetFixedDeltaTime(kNaN);
    m_Time->SetMaximumDeltaTime(kNaN);
    EXPECT_EQ(m_Time->GetFixedDeltaTime(), 0.5f);
    EXPECT_EQ(m_Time->GetMaximumDeltaTime(), 0.5f);
    EXPECT_EQ(capture.Count(), 2u);
}

TEST_F(TimeManagerTest, TimeScaleOfHundredOrNotANumberIsRefused)
{
    LogCapture capture;
    // Cleared first, so that the dirty check below shows that a refused value does not mark the
    // manager as changed.
    m_Time->ClearDirty();
    m_Time->SetTimeScale(100.0f);
    m_Time->SetTimeScale(kNaN);
    m_Time->SetTimeScale(kInfinity);
    EXPECT_EQ(m_Time->GetTimeScale(), 1.0f);
    EXPECT_FALSE(m_Time->IsDirty());
    const std::vector<LogCapture::Entry> entries = capture.Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].message, "Time.timeScale is out of range. Needs to be between 0.01 and 100.");
    EXPECT_EQ(entries[0].file, "Runtime/Input/TimeManager");
    EXPECT_EQ(entries[0].line, 298);
    EXPECT_EQ(entries[0].instanceID, m_Time->GetInstanceID());

    // Zero, negative and very small scales are accepted without a message; of the values tried
    // here, only 100, infinity and NaN are refused.
    for (float accepted : {99.9f, 0.0f, -1.0f, 0.001f})
    {
        m_Time->SetTimeScale(accepted);
        EXPECT_EQ(m_Time->GetTimeScale(), accepted);
    }
    EXPECT_TRUE(m_Time->IsDirty());
    EXPECT_EQ(capture.Count(), 3u);
}

// Stored values are repaired before the manager wakes, so that no frame can
// hang the fixed-step loop or escape the step limit.
TEST_F(TimeManagerTest, ConsistencyCheckRepairsStoredValues)
{
    struct Case
    {
        float fixedDelta, maximum, scale;
        float expectedFixedDelta, expectedMaximum, expectedScale;
    };
    const float third = 1.0f / 3.0f;
    // A step outside the range goes to the nearer end, and a maximum below the step is raised to
    // it: a step of 50 becomes 10 and takes the maximum of 1/3 up to 10. NaN falls back to the
    // defaults 0.02, 1/3 and 1. A scale of 150 or infinity becomes 1.
    for (const Case& c : {
             Case{0.02f, third, 1.0f, 0.02f, third, 1.0f},
             Case{0.0f, third, 0.5f, 0.0001f, third, 0.5f},
             Case{50.0f, third, 1.0f, 10.0f, 10.0f, 1.0f},
             Case{0.5f, 0.1f, 1.0f, 0.5f, 0.5f, 1.0f},
             Case{kNaN, kNaN, kNaN, 0.02f, third, 1.0f},
             Case{kInfinity, 0.1f, kInfinity, 10.0f, 10.0f, 1.0f},
             Case{0.02f, third, 150.0f, 0.02f, third, 1.0f},
         })
    {
        SCOPED_TRACE(c.fixedDelta);
        // The stored form is three floats of 4 bytes: fixed step, maximum, scale. Writing them
        // directly brings in values that the setters would have clamped or refused.
        std::vector<UInt8> bytes(12);
        std::memcpy(bytes.data(), &c.fixedDelta, 4);
        std::memcpy(bytes.data() + 4, &c.maximum, 4);
        std::memcpy(bytes.data() + 8, &c.scale, 4);
        ASSERT_TRUE(serializetest::ReadObject<StreamReadTransfer>(*m_Time, bytes));
        m_Time->CheckConsistency();
        m_Time->OnAfterLoad(0);
        EXPECT_EQ(m_Time->GetFixedDeltaTime(), c.expectedFixedDelta);
        EXPECT_EQ(m_Time->GetMaximumDeltaTime(), c.expectedMaximum);
        EXPECT_EQ(m_Time->GetTimeScale(), c.expectedScale);
    }
}

TEST_F(TimeManagerTest, FixedStepsEndOnAClockThatIsNotFinite)
{
    // CheckConsistency is not called in this test, so the NaN stays in the manager and reaches the
    // clock.
    const float scale = kNaN;
    std::vector<UInt8> bytes = serializetest::WriteObject(*m_Time);
    ASSERT_EQ(bytes.size(), 12u);
    std::memcpy(bytes.data() + 8, &scale, 4);
    ASSERT_TRUE(serializetest::ReadObject<StreamReadTransfer>(*m_Time, bytes));
    RunFrame(0.0);
    RunFrame(0.0);
    // The first frame keeps time 0; the second adds the default step times the scale, which makes
    // the time NaN.
    EXPECT_TRUE(std::isnan(m_Time->GetCurTime()));
    // No step may be granted against a NaN time. If one were granted each time, RunFrame would
    // report its limit of 1000.
    EXPECT_EQ(RunFrame(0.1), 0);
}

TEST_F(TimeManagerTest, StoredFieldsAndTypeTree)
{
    const TypeTree tree = serializetest::GenerateTypeTree(*m_Time);
    EXPECT_EQ(tree.m_Type, "TimeManager");
    std::vector<std::string> names;
    for (const TypeTree& child : tree.m_Children)
    {
        names.push_back(child.m_Name);
        EXPECT_EQ(child.m_Type, "float");
        EXPECT_EQ(child.m_MetaFlag, 0x800u);
    }
    // The order matters as well as the names, because it is also the order of the floats in the
    // stored bytes.
    EXPECT_EQ(names, (std::vector<std::string>{"Fixed Timestep", "Maximum Allowed Timestep", "m_TimeScale"}));

    // The three values differ from the defaults, so the copy can have them only from the bytes,
    // and they lie within the allowed ranges, so nothing adjusts them on the way.
    m_Time->SetFixedDeltaTime(0.01f);
    m_Time->SetMaximumDeltaTime(0.25f);
    m_Time->SetTimeScale(0.5f);
    const std::vector<UInt8> bytes = serializetest::WriteObject(*m_Time);
    TimeManager* copy = NewObject<TimeManager>();
    ASSERT_TRUE(serializetest::ReadObjectTolerantly(*copy, tree, bytes));
    copy->OnAfterLoad(0);
    EXPECT_EQ(copy->GetFixedDeltaTime(), 0.01f);
    EXPECT_EQ(copy->GetMaximumDeltaTime(), 0.25f);
    EXPECT_EQ(copy->GetTimeScale(), 0.5f);
    DestroyObjectLocked(copy);
}

TEST_F(TimeManagerTest, InstalledAsTheDelayedCallsTimeSource)
{
    // The fixture only creates the manager and puts it in no slot, so creation alone has installed
    // it.
    EXPECT_EQ(GetTimeManagerInterface(), m_Time);
    // A second manager leaves the first one installed.
    TimeManager* second = NewObject<TimeManager>();
    EXPECT_EQ(GetTimeManagerInterface(), m_Time);
    // Destroying a manager that was never installed must not remove the one that is.
    DestroyObjectLocked(second);
    EXPECT_EQ(GetTimeManagerInterface(), m_Time);

    RunFrame(0.0);
    RunFrame(0.0);
    EXPECT_EQ(GetTimeManagerInterface()->GetFrameCount(), 2);
    EXPECT_NEAR(GetTimeManagerInterface()->GetCurTime(), 0.02, 1e-6);

    EXPECT_TRUE(SetManagerInSlot(kTimeManagerSlot, m_Time));
    EXPECT_EQ(&GetTimeManager(), m_Time);
    // TearDown destroys the manager, so the slot is emptied first and does not keep a pointer to a
    // deleted object.
    SetManagerInSlot(kTimeManagerSlot, nullptr);
}

// For a step that is zero, negative or as small as 0.000001 the result is 1, which avoids a
// division by zero or a huge factor. A step of 0.0001 is still inverted, as the clamping test
// above expects 10000 for it.
TEST(CalcInvDeltaTime, InvertsAllButTinySteps)
{
    EXPECT_EQ(CalcInvDeltaTime(0.5f), 2.0f);
    EXPECT_EQ(CalcInvDeltaTime(0.000001f), 1.0f);
    EXPECT_EQ(CalcInvDeltaTime(0.0f), 1.0f);
    EXPECT_EQ(CalcInvDeltaTime(-0.5f), 1.0f);
}
} // namespace
