// Invoke, InvokeRepeating, CancelInvoke and IsInvoking stepped frame by frame,
// and the repeat rates a script may ask for.

#include "ScriptSceneTestSupport.h"

#include "Runtime/Mono/MonoBehaviourInvoke.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Tests/TestSupport/LogCapture.h"

#include <limits>

using namespace scripttest;

namespace
{
class Invokes : public ScriptSceneTest
{
protected:
    Trace RunFrames(int count)
    {
        for (int i = 0; i < count; ++i)
            RunFrame();
        return TakeTrace();
    }
};

struct InvokeCase
{
    const char* name;
    float delay;
    float repeatRate;
    Trace expected;
};

TEST_F(Invokes, CallsRunAtTheirDelayAndRepeatAtTheirRate)
{
    // A delay of 0.05 falls due in the third frame after the start, frame 4. With delay 0.01 and
    // rate 0.02 there is one run in each of frames 2 to 4. A rate just above the smallest allowed
    // is due again at the very next pass, yet a pass makes one call here: after-fixed,
    // after-update and after-late of frame 2 give pings 1 to 3.
    const InvokeCase cases[] = {
        // Due at once: the first pass after a fixed step or an update.
        {"Ping", 0.0f, 0.0f, {"2/after-fixed ping 1"}},
        {"Ping", 0.05f, 0.0f, {"4/after-fixed ping 1"}},
        // A NaN delay counts as none.
        {"Ping", std::numeric_limits<float>::quiet_NaN(), 0.0f, {"2/after-fixed ping 1"}},
        {"Ping", 0.01f, 0.02f, {"2/after-fixed ping 1", "3/after-fixed ping 2", "4/after-fixed ping 3"}},
        {"Ping", 0.01f, 0.0000101f, {"2/after-fixed ping 1", "2/after-update ping 2", "2/after-late ping 3"}},
        // Only parameterless methods are found: nothing runs, nothing is reported.
        {"WithParameter", 0.0f, 0.0f, {}},
        {"Missing", 0.0f, 0.0f, {}},
    };
    for (const InvokeCase& invoke : cases)
    {
        SCOPED_TRACE(std::string(invoke.name) + " " + std::to_string(invoke.delay) + " " +
                     std::to_string(invoke.repeatRate));
        MonoBehaviour* behaviour = AddScript("Invokes");
        LogCapture capture;
        // Starting also succeeds for Missing and WithParameter, so the result says nothing about
        // whether a method will run.
        ASSERT_TRUE(InvokeDelayed(*behaviour, invoke.name, invoke.delay, invoke.repeatRate));
        Trace trace = RunFrames(3);
        // A fast rate catches up pass by pass; the first three runs tell.
        trace.resize(std::min(trace.size(), invoke.expected.size()));
        EXPECT_EQ(trace, invoke.expected);
        EXPECT_EQ(capture.Count(), 0u);
        // The behaviour lives until TearDown, and its repeating call would write into the next
        // case. Setting the frame back keeps the expected numbers the same for each case.
        CancelAllInvokes(*behaviour);
        clock.frame = 1;
    }
}

// A call made in update with no delay is due at the pass that follows, after-update of frame 2.
// Frame 3 adds nothing, since a zero rate means a single run.
TEST_F(Invokes, AnInvokeWithoutDelayFromUpdateRunsInTheSameFrame)
{
    MonoBehaviour* behaviour = AddScript("Invokes");
    SetScriptField(*behaviour, "invokeInUpdate", StringToManagedString("Ping"));
    EXPECT_EQ(RunFrames(2), (Trace{"2/after-update ping 1"}));
}

TEST_F(Invokes, CancellingByNameTakesEveryInvokeOfThatNameOfThatBehaviour)
{
    MonoBehaviour* behaviour = AddScript("Invokes");
    MonoBehaviour* other = AddScript("Invokes");
    InvokeDelayed(*behaviour, "Ping", 0.01f, 0.02f);
    InvokeDelayed(*behaviour, "Ping", 0.03f, 0.0f);
    InvokeDelayed(*behaviour, "Pong", 0.01f, 0.0f);
    InvokeDelayed(*other, "Ping", 0.01f, 0.0f);
    CancelInvokeByName(*behaviour, "Ping");
    EXPECT_FALSE(IsInvokingByName(*behaviour, "Ping"));
    EXPECT_TRUE(IsInvokingByName(*behaviour, "Pong"));
    EXPECT_TRUE(IsInvokingAny(*behaviour));
    // These two calls, due in the same pass, run in the order they were made. The ping comes from
    // the other behaviour, whose calls were not cancelled.
    EXPECT_EQ(RunFrames(2), (Trace{"2/after-fixed pong", "2/after-fixed ping 1"}));
    EXPECT_FALSE(IsInvokingAny(*behaviour));
    EXPECT_FALSE(IsInvokingAny(*other));
}

TEST_F(Invokes, InvokesOutliveDisablingAndStoppingCoroutinesAndExceptions)
{
    MonoBehaviour* behaviour = AddScript("Invokes");
    InvokeDelayed(*behaviour, "Failing", 0.01f, 0.02f);
    InvokeDelayed(*behaviour, "Ping", 0.01f, 0.0f);
    behaviour->SetEnabled(false);
    behaviour->StopAllCoroutines();
    LogCapture capture;
    // The failing call runs in frame 2 and again in frame 3, so its own exception neither ends the
    // repetition nor keeps Ping from running in the same pass.
    EXPECT_EQ(RunFrames(2),
              (Trace{"2/after-fixed failing", "2/after-fixed ping 1", "3/after-fixed failing"}));
    EXPECT_TRUE(capture.Contains("invoke failed"));
    EXPECT_TRUE(IsInvokingByName(*behaviour, "Failing"));

    // Dropped, with their names, when the behaviour goes.
    DestroyObjectLocked(behaviour->GetGameObject());
    EXPECT_EQ(RunFrames(1), Trace{});
}

struct RateCase
{
    const char* name;
    float delay;
    float repeatRate;
    std::string exception;
};

TEST_F(Invokes, RepeatRatesMustBeZeroOrAboveTheSmallestRate)
{
    const std::string refused = "MivraException: Invoke repeat rate has to be larger than 0.00001F)";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The bound itself is refused: 0.00001 fails and 0.0000101 passes. Zero stands apart as a
    // single call. NaN is refused as a rate but accepted as a delay.
    const RateCase cases[] = {
        {"Ping", 0.0f, 0.0f, "none"},
        {"Ping", 0.0f, 0.00001f, refused},
        {"Ping", 0.0f, 0.0000101f, "none"},
        {"Ping", 0.0f, -1.0f, refused},
        {"Ping", 0.0f, nan, refused},
        {"Ping", nan, 1.0f, "none"},
        {"Ping", 0.0f, std::numeric_limits<float>::infinity(), "none"},
        // A name the runtime cannot convert is empty text: it names no method.
        {nullptr, 0.0f, 0.0f, "none"},
    };
    for (const RateCase& rate : cases)
    {
        SCOPED_TRACE(std::to_string(rate.delay) + " " + std::to_string(rate.repeatRate));
        MonoBehaviour* behaviour = AddScript("Invokes");
        float delay = rate.delay;
        float repeatRate = rate.repeatRate;
        void* arguments[] = {rate.name != nullptr ? StringToManagedString(rate.name) : nullptr, &delay,
                             &repeatRate};
        EXPECT_EQ(CallScriptForText(*behaviour, "TryInvokeRepeating", arguments), rate.exception);
        // A refused call must leave nothing queued, while an accepted one is pending even when its
        // name was null.
        EXPECT_EQ(IsInvokingAny(*behaviour), rate.exception == "none");
        CancelAllInvokes(*behaviour);
    }
    // No frame runs in this test, and even a call without delay does not run inside the request
    // itself.
    EXPECT_EQ(TakeTrace(), Trace{});
}
} // namespace
