// Coroutines stepped frame by frame: when each kind of yield resumes, nested
// coroutines, stopping, asynchronous operations and downloads, records
// whose managed Coroutine is collected, and script calls that go wrong.

#include "ScriptSceneTestSupport.h"

#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Tests/TestSupport/LogCapture.h"

#include <cmath>
#include <limits>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/object.h>

using namespace scripttest;

namespace
{
MonoString* Managed(const char* text)
{
    return StringToManagedString(text);
}

class Coroutines : public ScriptSceneTest
{
protected:
    // Starts the method by name from script code, keeping its Coroutine.
    void StartHeld(MonoBehaviour& behaviour, const char* method)
    {
        // mono_runtime_invoke takes a reference argument as the object itself, so the string goes
        // in directly; value types go in by address.
        void* arguments[] = {Managed(method)};
        CallScript(behaviour, "StartHeld", arguments);
    }

    // Works for fields of reference type, where Mono writes the object reference into value; a
    // value-type field would have its raw bytes copied there instead. The field must exist on the
    // instance's class.
    MonoObject* GetField(MonoBehaviour& behaviour, const char* field)
    {
        MonoObject* instance = behaviour.GetInstance();
        MonoObject* value = nullptr;
        mono_field_get_value(instance, mono_class_get_field_from_name(mono_object_get_class(instance), field),
                             &value);
        return value;
    }

    // The trace taken at the end also holds what was written before the first of these frames,
    // which is why expected lists often begin with a 1/setup entry.
    Trace RunFrames(int count)
    {
        for (int i = 0; i < count; ++i)
            RunFrame();
        return TakeTrace();
    }
};

// Setup counts as frame 1, so the first RunFrame is frame 2. Start yields at the start of frame 2,
// yet that frame's update is followed by no resume; the coroutine goes on after the update of
// frame 3 and once more in frame 4.
TEST_F(Coroutines, YieldingNullInStartResumesAfterTheNextFramesUpdate)
{
    AddScript("YieldNullInStart");
    EXPECT_EQ(RunFrames(3),
              (Trace{"2/frame-start start", "2/update update", "3/update update", "3/after-update resumed",
                     "4/update update", "4/after-update resumed again"}));
}

struct WaitCase
{
    const char* method;
    float seconds;
    // When true the script itself starts the method, during the update of frame 2; otherwise the
    // test starts it before the first frame.
    bool startInUpdate;
    Trace expected;
};

TEST_F(Coroutines, EachYieldResumesAtItsPointOfTheFrame)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // Waiting 0.05 from frame 1 resumes in frame 4, so two frame steps are shorter than the wait
    // and three cover it. Where the start falls matters too: a fixed-update wait begun in setup
    // resumes in frame 2, but one begun in frame 2's update has missed that frame's fixed pass and
    // resumes in frame 3. An end-of-frame wait begun there still resumes in frame 2.
    const WaitCase cases[] = {
        {"ForSeconds", 0.05f, false, {"1/setup wait 0.05", "4/after-update waited"}},
        {"ForSeconds", 0.0f, false, {"1/setup wait 0", "2/after-update waited"}},
        {"ForSeconds", -1.0f, false, {"1/setup wait -1", "2/after-update waited"}},
        // A NaN delay counts as none.
        {"ForSeconds", nan, false, {"1/setup wait NaN", "2/after-update waited"}},
        {"ForSeconds", infinity, false, {"1/setup wait Infinity"}},
        {"ForFixedUpdate", 0, false, {"1/setup wait fixed", "2/after-fixed fixed"}},
        {"ForFixedUpdate", 0, true, {"2/update wait fixed", "3/after-fixed fixed"}},
        {"ForEndOfFrame", 0, true, {"2/update wait end", "2/end-of-frame end", "3/end-of-frame end again"}},
        {"ForEndOfFrame", 0, false, {"1/setup wait end", "2/end-of-frame end", "3/end-of-frame end again"}},
        // The waiting coroutine resumes inside the step in which the other ends.
        {"Outer",
         0,
         false,
         {"1/setup outer", "1/setup inner", "2/after-update inner done", "2/after-update outer done"}},
        // An empty Coroutine and any other object wait like null.
        {"ForStranger", 0, false, {"2/after-update after stranger", "3/after-update after text"}},
    };
    for (const WaitCase& wait : cases)
    {
        SCOPED_TRACE(std::string(wait.method) + " " + std::to_string(wait.seconds));
        // RunFrame leaves another pass name behind, so each case sets it back before its coroutine
        // writes its first entry.
        SetPass("setup");
        MonoBehaviour* behaviour = AddScript("Waits");
        float seconds = wait.seconds;
        SetScriptField(*behaviour, "seconds", &seconds);
        if (wait.startInUpdate)
            SetScriptField(*behaviour, "startInUpdate", Managed(wait.method));
        else
            StartHeld(*behaviour, wait.method);
        EXPECT_EQ(RunFrames(3), wait.expected);
        // Behaviours of earlier cases live until TearDown. An infinite or repeating wait left
        // running would write into the trace of the next case.
        behaviour->StopAllCoroutines();
        delayedCalls->ClearAll();
        clock.frame = 1;
    }
}

// Starting runs a coroutine up to its first yield before it returns, so both entries appear in
// setup. One that reaches its end in that first run has nothing left to wait for: it gives null
// and is not counted.
TEST_F(Coroutines, StartingPassesTheArgumentAndACoroutineThatEndsAtOnceGivesNull)
{
    MonoBehaviour* behaviour = AddScript("Waits");
    int count = 5;
    MonoObject* argument = mono_value_box(mono_domain_get(), mono_get_int32_class(), &count);
    EXPECT_NE(StartCoroutineByName(*behaviour, "WithArgument", argument), nullptr);
    EXPECT_EQ(StartCoroutineByName(*behaviour, "Quick", nullptr), nullptr);
    EXPECT_EQ(TakeTrace(), (Trace{"1/setup argument 5", "1/setup quick"}));
    EXPECT_EQ(CountCoroutines(*behaviour), 1);
}

// Both behaviours run the same method, one started by its name and one from an enumerator.
// Stopping by name must match the first alone.
TEST_F(Coroutines, StoppingByNameLeavesCoroutinesStartedFromAnEnumerator)
{
    MonoBehaviour* byName = AddScript("Waits");
    MonoBehaviour* fromEnumerator = AddScript("Waits");
    StartHeld(*byName, "Named");
    void* arguments[] = {Managed("Named")};
    CallScript(*fromEnumerator, "StartFromEnumerator", arguments);
    RunFrame();
    TakeTrace();
    StopCoroutinesByName(*byName, "Named");
    StopCoroutinesByName(*fromEnumerator, "Named");
    EXPECT_EQ(RunFrames(1), (Trace{"3/after-update named 2"}));
    EXPECT_EQ(CountCoroutines(*byName), 0);
    EXPECT_EQ(CountCoroutines(*fromEnumerator), 1);
}

// The step that stops everything still writes its own entry, forever 1 in frame 2. Frame 3 adds
// nothing and the count is zero, so the running coroutine is not put back once its step returns.
TEST_F(Coroutines, StoppingAllInsideAStepEndsTheCoroutine)
{
    MonoBehaviour* behaviour = AddScript("Waits");
    // Mono copies the field's bytes from this address, and a managed bool is one byte, so the
    // variable is a MonoBoolean.
    MonoBoolean stop = true;
    SetScriptField(*behaviour, "stopInStep", &stop);
    StartHeld(*behaviour, "Forever");
    EXPECT_EQ(RunFrames(3), (Trace{"1/setup forever 0", "2/after-update forever 1"}));
    EXPECT_EQ(CountCoroutines(*behaviour), 0);
}

TEST_F(Coroutines, DisablingKeepsCoroutinesAndDeactivatingStopsThem)
{
    MonoBehaviour* behaviour = AddScript("Waits");
    StartHeld(*behaviour, "Named");
    behaviour->SetEnabled(false);
    EXPECT_EQ(RunFrames(1), (Trace{"1/setup named 0", "2/after-update named 1"}));
    behaviour->GetGameObject()->Deactivate(kDeactivateNormally);
    EXPECT_EQ(RunFrames(1), Trace{});
    EXPECT_EQ(CountCoroutines(*behaviour), 0);
}

TEST_F(Coroutines, StoppingAllDropsCoroutinesOfOthersWaitingForThem)
{
    MonoBehaviour* awaited = AddScript("Waits");
    MonoBehaviour* waiting = AddScript("Waits");
    MonoBehaviour* secondWaiting = AddScript("Waits");
    StartHeld(*awaited, "Named");
    SetScriptField(*waiting, "held", GetField(*awaited, "held"));
    SetScriptField(*secondWaiting, "held", GetField(*awaited, "held"));
    StartHeld(*waiting, "ForHeld");
    {
        LogCapture capture;
        // The first waiter already occupies the awaited coroutine. The second is reported and
        // dropped at once rather than queued.
        StartHeld(*secondWaiting, "ForHeld");
        EXPECT_TRUE(
            capture.Contains("Another coroutine is already waiting for this coroutine!\nCurrently only "
                             "one coroutine can wait for another coroutine!"));
    }
    EXPECT_EQ(CountCoroutines(*secondWaiting), 0);
    // Nothing would resume the waiter once its awaited coroutine is gone, so it is dropped along
    // with it.
    awaited->StopAllCoroutines();
    EXPECT_EQ(CountCoroutines(*waiting), 0);
    EXPECT_EQ(RunFrames(2), (Trace{"1/setup named 0", "1/setup wait held", "1/setup wait held"}));
}

TEST_F(Coroutines, AFinishedCoroutineYieldedAgainHoldsItsWaiterUntilCollected)
{
    MonoBehaviour* finished = AddScript("Waits");
    MonoBehaviour* waiting = AddScript("Waits");
    StartHeld(*finished, "OneFrame");
    RunFrame();
    SetScriptField(*waiting, "held", GetField(*finished, "held"));
    // An enumerator that forgets what it yielded: only the script holds the Coroutine.
    CallScript(*waiting, "StartForgetfulWait");
    // The waiter does not resume although its target has ended: frames 3 and 4 add no entry, and
    // it is still counted.
    EXPECT_EQ(RunFrames(2),
              (Trace{"1/setup one frame", "2/after-update one frame done", "2/between wait held"}));
    EXPECT_EQ(CountCoroutines(*waiting), 1);

    // The collector's thread hands the release to the main thread.
    MonoBoolean onOtherThread = true;
    void* arguments[] = {&onOtherThread};
    CallScript(*finished, "FinalizeHeld", arguments);
    EXPECT_EQ(CountCoroutines(*waiting), 1);
    ReleaseDeferredCoroutines();
    EXPECT_EQ(CountCoroutines(*waiting), 0);
    waiting->StopAllCoroutines();
}

// The managed object is a handle for the script, and losing it must not end the work: the
// coroutine still resumes in frames 2 and 3.
TEST_F(Coroutines, ARunningCoroutineWhoseCoroutineObjectIsCollectedRunsOn)
{
    MonoBehaviour* behaviour = AddScript("Waits");
    StartHeld(*behaviour, "Named");
    MonoBoolean onOtherThread = false;
    void* arguments[] = {&onOtherThread};
    CallScript(*behaviour, "FinalizeHeld", arguments);
    EXPECT_EQ(RunFrames(2), (Trace{"1/setup named 0", "2/after-update named 1", "3/after-update named 2"}));
    behaviour->StopAllCoroutines();
    EXPECT_EQ(CountCoroutines(*behaviour), 0);
}

TEST_F(Coroutines, AnAsyncOperationResumesItsCoroutineAndAsSecondWaitIsReported)
{
    FakeAsyncOperation operation;
    MonoBehaviour* first = AddScript("Waits");
    MonoBehaviour* second = AddScript("Waits");
    // The pointer is stored as void*, so it is first cast to the interface: that fixes which base
    // address is stored.
    MonoObject* managed = MakeRecordObject("AsyncOperation", static_cast<ScriptAsyncOperation*>(&operation));
    SetScriptField(*first, "operation", managed);
    SetScriptField(*second, "operation", managed);
    StartHeld(*first, "ForOperation");
    // One reference is the operation's own from the beginning, the other is held by the waiting
    // coroutine.
    EXPECT_EQ(operation.references, 2);
    {
        LogCapture capture;
        StartHeld(*second, "ForOperation");
        EXPECT_TRUE(capture.Contains("This asynchronous operation is already being yielded from another "
                                     "coroutine. An asynchronous operation can only be yielded once."));
    }
    RunFrame();
    // Complete calls the coroutine back directly, outside any frame, so the entry it writes gets a
    // pass name of its own.
    SetPass("loading");
    operation.Complete();
    // The refused second coroutine treats its yield like null and resumes after the update of
    // frame 2. The first waits for Complete and resumes inside it.
    EXPECT_EQ(TakeTrace(), (Trace{"1/setup wait operation", "1/setup wait operation",
                                  "2/after-update operation done", "2/loading operation done"}));
    EXPECT_EQ(operation.references, 1);
    EXPECT_FALSE(operation.HasCompletionCallback());

    // Done already: the next frame.
    StartHeld(*first, "ForOperation");
    EXPECT_EQ(RunFrames(1), (Trace{"2/loading wait operation", "3/after-update operation done"}));
}

TEST_F(Coroutines, StoppingReleasesAnAsyncOperationWaitAlsoFromTheResumedStep)
{
    FakeAsyncOperation operation;
    MonoBehaviour* behaviour = AddScript("Waits");
    SetScriptField(*behaviour, "operation",
                   MakeRecordObject("AsyncOperation", static_cast<ScriptAsyncOperation*>(&operation)));
    StartHeld(*behaviour, "ForOperation");
    behaviour->StopAllCoroutines();
    EXPECT_FALSE(operation.HasCompletionCallback());
    EXPECT_EQ(operation.references, 1);

    StartHeld(*behaviour, "ForOperationThenStop");
    operation.Complete();
    // The resumed step stops its own coroutine while Complete is still running. The count must
    // come back to exactly one: the stop and the completion cleanup may not both release the same
    // wait.
    EXPECT_EQ(operation.references, 1);
    EXPECT_EQ(CountCoroutines(*behaviour), 0);
    EXPECT_EQ(RunFrames(1), (Trace{"1/setup wait operation", "1/setup stopping"}));
}

TEST_F(Coroutines, ADownloadResumesWhenDoneAndStoppingCancelsItsPoll)
{
    FakeDownload download;
    MonoBehaviour* behaviour = AddScript("Waits");
    SetScriptField(*behaviour, "download", MakeRecordObject("WWW", static_cast<ScriptDownload*>(&download)));
    StartHeld(*behaviour, "ForDownload");
    // The poll in frame 2 finds the download unfinished. Setting done after it makes frame 3 the
    // first that resumes the coroutine.
    RunFrame();
    download.done = true;
    EXPECT_EQ(RunFrames(2), (Trace{"1/setup wait download", "3/after-update download done"}));
    EXPECT_EQ(download.references, 0);

    download.done = false;
    StartHeld(*behaviour, "ForDownload");
    behaviour->StopAllCoroutines();
    EXPECT_EQ(download.references, 0);
    download.done = true;
    // The clock stands at frame 4 when the second wait starts. Frames 5 and 6 stay silent though
    // the download is done, because its poll was removed with the coroutine.
    EXPECT_EQ(RunFrames(2), (Trace{"4/between wait download"}));

    // Without a native download the WWW waits like null.
    SetScriptField(*behaviour, "download", MakeRecordObject("WWW", nullptr));
    StartHeld(*behaviour, "ForDownload");
    EXPECT_EQ(RunFrames(1), (Trace{"6/between wait download", "7/after-update download done"}));
}

TEST_F(Coroutines, AnExceptionEndsTheCoroutineAndDestructionInsideAStepIsSafe)
{
    MonoBehaviour* throwing = AddScript("Waits");
    MonoBehaviour* destroying = AddScript("Waits");
    StartHeld(*throwing, "Throwing");
    StartHeld(*destroying, "DestroyingItself");
    LogCapture capture;
    // The step that destroys its own game object still runs on to its entry in frame 2; frame 3
    // has nothing to resume.
    EXPECT_EQ(RunFrames(2), (Trace{"1/setup throwing", "1/setup destroying", "2/after-update destroyed"}));
    EXPECT_TRUE(capture.Contains("step failed"));
    EXPECT_EQ(CountCoroutines(*throwing), 0);
}

TEST_F(Coroutines, BadStartsAreReportedAndGiveNull)
{
    MonoBehaviour* behaviour = AddScript("Waits");
    LogCapture capture;
    // One text per call in BadCalls: five give null and the last raises an exception, which comes
    // back as its name.
    EXPECT_EQ(CallScriptForText(*behaviour, "BadCalls"), "null;null;null;null;null;NullReferenceException");
    EXPECT_TRUE(capture.Contains("Coroutine couldn't be started!"));
    EXPECT_TRUE(capture.Contains("Coroutine '' couldn't be started!"));
    EXPECT_TRUE(capture.Contains("Coroutine 'Missing' couldn't be started!"));
    EXPECT_EQ(TakeTrace(), (Trace{"1/setup plain call", "1/setup quick"}));

    behaviour->GetGameObject()->Deactivate(kDeactivateNormally);
    capture.Clear();
    EXPECT_EQ(StartCoroutineByName(*behaviour, "Named", nullptr), nullptr);
    EXPECT_TRUE(capture.Contains(
        "Coroutine 'Named' couldn't be started because the the game object 'Scripted' is inactive!"));
    EXPECT_EQ(CountCoroutines(*behaviour), 0);
}
} // namespace
