// Delayed calls: order by due time, masks and the frame gate, repeats, the
// walk that stays valid while callbacks add and cancel calls, cleanups, and
// NaN and infinite delays and rates.
#include "GameCodeTestSupport.h"

#include "Runtime/BaseClasses/PersistentManagerInterface.h"

#include <cmath>
#include <deque>
#include <limits>

using namespace gamecodetest;

namespace
{
using Log = std::vector<std::string>;

// Calls are queued with Add(), run with Run() under a clock and frame number set by hand, and
// checked by the names they log. Each call carries a Probe as its user data: Record() logs the
// name and Cleanup() counts the releases, so a test can tell a call that ran from one that was
// only dropped. The actions of a probe reach back into the manager to add or cancel calls while it
// is walking them. Has() asks whether a call is still queued without running it.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The user data of a call: logs the call, counts the cleanups.
struct Probe
{
    // Logged when the call runs, and also what HasName() compares to pick out one call.
    std::string name;
    std::function<void(Object*)> action;
    std::function<void()> cleanupAction;
    int cleanups = 0;
};

// The name is logged before the action runs, so the log keeps the order of the calls even if the
// action cancels others.
void Record(Object* object, void* userData)
{
    Probe& probe = *static_cast<Probe*>(userData);
    CallLog().push_back(probe.name);
    if (probe.action)
        probe.action(object);
}

// Does the same as Record() under another address, so that calls can be told apart by callback
// alone.
void RecordOther(Object* object, void* userData)
{
    Record(object, userData);
}

// Counts before it runs the action, because the action may cancel further calls and so bring other
// probes here while this one is still at work.
void Cleanup(void* userData)
{
    Probe& probe = *static_cast<Probe*>(userData);
    ++probe.cleanups;
    if (probe.cleanupAction)
        probe.cleanupAction();
}

// The first argument is the user data of a queued call, the second the std::string that the caller
// passed along with the query.
bool HasName(void* userData, void* name)
{
    return static_cast<Probe*>(userData)->name == *static_cast<const std::string*>(name);
}

constexpr int kStoredID = 1000;

// Stands in for the persistent manager: the one object it stores runs an
// action while it is loaded.
struct LoadingManager : PersistentManagerInterface
{
    Object* ReadAndActivateObject(int instanceID) override
    {
        if (instanceID != kStoredID)
            return nullptr;
        loaded =
            Object::CreateObjectByClassID(GameObject::kClassID, instanceID, nullptr, kCreateObjectDefault);
        // Runs once the object exists but before the manager gets it. The test must set onLoad
        // first, since calling an empty std::function throws.
        onLoad();
        return loaded;
    }
    Object* ReadObjectThreaded(int) override { return nullptr; }
    bool CanProduceObject(int instanceID) override { return instanceID == kStoredID; }
    void MakeObjectTransient(int, int) override {}

    std::function<void()> onLoad;
    Object* loaded = nullptr;
};

class DelayedCallTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        target = MakeGameObject();
    }

    Probe& NewProbe(const std::string& name)
    {
        // A deque does not move its elements when it grows at the end, so the references returned
        // and the addresses given to the manager as user data stay valid.
        Probe& probe = m_Probes.emplace_back();
        probe.name = name;
        return probe;
    }

    // For the target unless another object is given.
    Probe& Add(const std::string& name, float delay, int mode = kDelayedCallFrame, float repeatRate = 0.0f,
               Object* object = nullptr, DelayedCallback callback = &Record)
    {
        // A null object stands for the target here, so a call without any object has to be queued
        // on the manager directly.
        Probe& probe = NewProbe(name);
        delayedCalls->AddDelayedCall(callback, object != nullptr ? object : target, delay, &probe, repeatRate,
                                     &Cleanup, mode);
        return probe;
    }

    Log Run(int mask = kDelayedCallFrame)
    {
        delayedCalls->Update(mask);
        return TakeLog();
    }

    // Finds only calls queued with Record(); one queued with RecordOther() gives false whatever
    // its name.
    bool Has(const std::string& name, Object* object = nullptr)
    {
        std::string compared = name;
        return delayedCalls->HasDelayedCall(object != nullptr ? object : target, &Record, &HasName,
                                            &compared);
    }

    GameObject* target = nullptr;

private:
    // Outlive the manager, whose destruction runs the cleanups left.
    std::deque<Probe> m_Probes;
};
} // namespace

TEST_F(DelayedCallTest, DueCallsRunInDueTimeOrderAndDelayZeroCountsAsMinusOne)
{
    clock.time = 100.0;
    Add("zero", 0.0f);
    Add("small", 0.001f);
    Add("minus10", -10.0f);
    Add("nan", kNaN);
    Add("negativeZero", -0.0f);
    Add("minus1000", -1000.0f);
    Add("minusHalf", -0.5f);
    Add("zeroAgain", 0.0f);
    // Due at 99, before -0.5; equal due times keep the order they were added in.
    EXPECT_EQ(Run(), (Log{"minus1000", "minus10", "zero", "nan", "negativeZero", "zeroAgain", "minusHalf"}));
    // "small" is due at 100.001, so it was left over at 100 and is reached now.
    clock.time = 100.01;
    EXPECT_EQ(Run(), (Log{"small"}));
    EXPECT_TRUE(Run().empty());
}

TEST_F(DelayedCallTest, ACallRunsOnlyInRunsWhoseMaskSharesABit)
{
    Add("fixed", 0.0f, kDelayedCallFixedStep);
    Add("frame", 0.0f, kDelayedCallFrame);
    Add("start", 0.0f, kDelayedCallFrameStart);
    Add("fixedOrFrame", 0.0f, kDelayedCallFixedStep | kDelayedCallFrame);
    Add("afterLoad", 0.0f, kDelayedCallAfterLevelLoad);
    Add("endOfFrame", 0.0f, kDelayedCallEndOfFrame);
    // These two share no bit with the runs below, and even the widest mask leaves them queued.
    Add("flagOnly", 0.0f, kDelayedCallNotThisFrame);
    Add("none", 0.0f, 0);
    // The runs share one queue and go in this order. "fixedOrFrame" does not repeat, so the
    // fixed-step run uses it up and the frame run finds only "frame".
    const struct
    {
        int mask;
        Log expected;
    } runs[] = {
        {kDelayedCallFrameStart, {"start"}},
        {kDelayedCallFixedStep, {"fixed", "fixedOrFrame"}},
        {kDelayedCallFrame, {"frame"}},
        {kDelayedCallEndOfFrame, {"endOfFrame"}},
        {kDelayedCallAfterLevelLoad, {"afterLoad"}},
        {0x3f, {}},
    };
    for (const auto& run : runs)
        EXPECT_EQ(Run(run.mask), run.expected) << run.mask;
    // Still queued, so the calls were passed over rather than dropped.
    EXPECT_TRUE(Has("flagOnly"));
    EXPECT_TRUE(Has("none"));
}

TEST_F(DelayedCallTest, ACallAddedDuringARunWaitsForTheNextRun)
{
    Probe& adder = Add("adder", 0.0f);
    adder.action = [&](Object*)
    {
        // Due now, right behind the running call; and due long ago.
        Add("added", 0.0f);
        // This one sorts in front of the running call and "added" behind it, so neither position
        // may bring a new call into the current run.
        Add("addedEarlier", -1000.0f);
    };
    Add("other", 0.0f);
    EXPECT_EQ(Run(), (Log{"adder", "other"}));
    // Sorted by due time now: 1000 before the present against 1 before it. The adder ran once and
    // is gone, so it adds nothing more.
    EXPECT_EQ(Run(), (Log{"addedEarlier", "added"}));
}

TEST_F(DelayedCallTest, TheNotThisFrameFlagHoldsACallBackUntilTheNextFrame)
{
    clock.frame = 7;
    Add("nextFrame", 0.0f, kDelayedCallFrame | kDelayedCallNotThisFrame);
    Add("thisFrame", 0.0f, kDelayedCallFrame);
    EXPECT_EQ(Run(), (Log{"thisFrame"}));
    EXPECT_TRUE(Run().empty());
    // The time stays as it was; the frame number alone lets the call through.
    clock.frame = 8;
    EXPECT_EQ(Run(), (Log{"nextFrame"}));
}

TEST_F(DelayedCallTest, RepeatingCallsRunOncePerFrameWithTheFlagAndOncePerRunWithout)
{
    // Rates far too small to move the due time.
    clock.time = 1000.0;
    Add("perFrame", 0.0f, kDelayedCallFrame | kDelayedCallNotThisFrame, 1e-9f);
    Add("perRun", 0.0f, kDelayedCallFrame, 1e-9f);
    Add("perRunToo", 0.0f, kDelayedCallFrame, 1e-9f);
    // The flagged call waits out the frame it was added in.
    EXPECT_EQ(Run(), (Log{"perRun", "perRunToo"}));
    // Two frame runs per frame.
    RunFrame();
    RunFrame();
    // Five entries a frame: "perFrame" once, the other two in both runs. A repeat is due again at
    // once, yet waits for the next run.
    EXPECT_EQ(TakeLog(), (Log{"perFrame", "perRun", "perRunToo", "perRun", "perRunToo", "perFrame", "perRun",
                              "perRunToo", "perRun", "perRunToo"}));
}

TEST_F(DelayedCallTest, ARepeatingCallIsDueAgainAfterItsRate)
{
    clock.time = 10.0;
    // First due at 10.5, then at 11.5, so the runs at 10.4 and 11.0 find nothing to do.
    Probe& repeating = Add("repeating", 0.5f, kDelayedCallFrame, 1.0f);
    for (const auto& [time, expected] : std::initializer_list<std::pair<double, Log>>{
             {10.4, {}}, {10.5, {"repeating"}}, {11.0, {}}, {11.5, {"repeating"}}, {12.6, {"repeating"}}})
    {
        clock.time = time;
        EXPECT_EQ(Run(), expected) << time;
    }
    // Missed runs are not caught up within one run.
    clock.time = 20.0;
    EXPECT_EQ(Run(), (Log{"repeating"}));
    // A repeating call keeps its user data in use, so running it does not bring its cleanup.
    EXPECT_EQ(repeating.cleanups, 0);
}

TEST_F(DelayedCallTest, NaNAndInfiniteDelaysAndRatesKeepTheOrderOfTheOtherCalls)
{
    clock.time = 100.0;
    Probe& minusInfinityDelay = Add("minusInfinityDelay", -kInfinity);
    // NaN compares false with every number, so as a due time it would break the ordering the queue
    // relies on. It is treated like a delay of zero instead and runs among those calls.
    Probe& nanDelay = Add("nanDelay", kNaN);
    Probe& nanRate = Add("nanRate", 0.0f, kDelayedCallFrame, kNaN);
    Add("infinityRate", 0.0f, kDelayedCallFrame, kInfinity);
    // After its first run this is due at minus infinity, so it comes first in every later run,
    // though only once in each.
    Add("minusInfinityRate", 0.0f, kDelayedCallFrame, -kInfinity);
    Add("infinityDelay", kInfinity);
    Add("plain", 0.5f);
    EXPECT_EQ(Run(), (Log{"minusInfinityDelay", "nanDelay", "nanRate", "infinityRate", "minusInfinityRate"}));
    EXPECT_EQ(minusInfinityDelay.cleanups, 1);
    EXPECT_EQ(nanDelay.cleanups, 1);
    // A NaN rate repeats, never to be due again.
    EXPECT_EQ(nanRate.cleanups, 0);
    clock.time = 101.0;
    EXPECT_EQ(Run(), (Log{"minusInfinityRate", "plain"}));
    // Far beyond every finite due time here, yet still short of infinity.
    clock.time = 1e30;
    EXPECT_EQ(Run(), (Log{"minusInfinityRate"}));
    EXPECT_TRUE(Has("infinityDelay"));
    EXPECT_TRUE(Has("infinityRate"));
    EXPECT_TRUE(Has("nanRate"));
}

TEST_F(DelayedCallTest, ARepeatAfterOppositeInfinitiesIsNeverDueAndBlocksNoOtherCall)
{
    clock.time = 100.0;
    // Its next due time would be -inf + inf.
    Add("minusInfinityDelayInfinityRate", -kInfinity, kDelayedCallFrame, kInfinity);
    // The sum is NaN, which has no place in an order. That "later" is still reached below shows
    // that the repeat was put behind it.
    EXPECT_EQ(Run(), (Log{"minusInfinityDelayInfinityRate"}));
    // Due later than every other call there is.
    Add("later", 0.5f);
    clock.time = 101.0;
    EXPECT_EQ(Run(), (Log{"later"}));
    EXPECT_TRUE(Has("minusInfinityDelayInfinityRate"));
}

TEST_F(DelayedCallTest, CallbacksMayCancelTheNextCallTheirOwnRepeatsAndEverything)
{
    Probe& first = Add("first", 0.0f);
    Probe& second = Add("second", 0.0f);
    Add("third", 0.0f);
    // Removes the call that the walk would step to next, so the walk must not hold on to it.
    first.action = [&](Object*)
    {
        std::string name = "second";
        delayedCalls->CancelDelayedCall(target, &Record, &HasName, &name);
    };
    EXPECT_EQ(Run(), (Log{"first", "third"}));
    // Cleaned up once either way: "second" because it was cancelled, "first" because it ran.
    EXPECT_EQ(second.cleanups, 1);
    EXPECT_EQ(first.cleanups, 1);

    Probe& repeating = Add("repeating", 0.0f, kDelayedCallFrame, 0.001f);
    Add("after", 0.0f);
    // Cancels the running call along with "after". The running call must not be queued again for
    // its repeat, nor be cleaned up twice.
    repeating.action = [&](Object* object) { delayedCalls->CancelAllCallsOfObject(object); };
    EXPECT_EQ(Run(), (Log{"repeating"}));
    EXPECT_EQ(repeating.cleanups, 1);
    EXPECT_TRUE(Run().empty());

    Probe& clearing = Add("clearing", 0.0f);
    Probe& cleared = Add("cleared", 0.0f);
    clearing.action = [&](Object*) { delayedCalls->ClearAll(); };
    EXPECT_EQ(Run(), (Log{"clearing"}));
    // Clearing the queue also releases the user data of calls that never ran.
    EXPECT_EQ(cleared.cleanups, 1);
}

TEST_F(DelayedCallTest, CleanupsMayCancelOtherCalls)
{
    Probe& a = Add("a", 0.0f);
    Probe& b = Add("b", 0.0f);
    Probe& c = Add("c", 0.0f);
    // a's cleanup cancels c, which the same cancellation removes too.
    a.cleanupAction = [&] { delayedCalls->CancelAllCallsOfObject(target); };
    delayedCalls->CancelAllCallsOfObject(target);
    // The inner cancellation covers the same calls as the outer one, so counts of one show that
    // neither cleans up what the other has taken.
    EXPECT_EQ(a.cleanups, 1);
    EXPECT_EQ(b.cleanups, 1);
    EXPECT_EQ(c.cleanups, 1);

    Probe& d = Add("d", 0.0f);
    Probe& e = Add("e", 0.0f);
    d.cleanupAction = [&]
    {
        std::string name = "e";
        delayedCalls->CancelDelayedCall(target, &Record, &HasName, &name);
    };
    // Ran, then d's cleanup cancels e, which the run would reach next.
    EXPECT_EQ(Run(), (Log{"d"}));
    EXPECT_EQ(e.cleanups, 1);
}

TEST_F(DelayedCallTest, ACallOfAGoneObjectRunsOnlyItsCleanupOnce)
{
    GameObject* doomed = MakeGameObject();
    Probe& ofDoomed = Add("ofDoomed", 0.5f, kDelayedCallFrame, 0.0f, doomed);
    Probe& repeatingOfDoomed = Add("repeatingOfDoomed", 0.5f, kDelayedCallFrame, 1.0f, doomed);
    Probe& ofNone = NewProbe("ofNone");
    // Queued directly because Add() would put the target in place of the null object.
    delayedCalls->AddDelayedCall(&Record, nullptr, 0.0f, &ofNone, 0.0f, &Cleanup, kDelayedCallFrame);
    DestroyGameObject(doomed);
    clock.time += 1.0;
    EXPECT_TRUE(Run().empty());
    // The second run shows that a repeating call is not queued again once its object is gone.
    EXPECT_TRUE(Run().empty());
    EXPECT_EQ(ofDoomed.cleanups, 1);
    EXPECT_EQ(repeatingOfDoomed.cleanups, 1);
    EXPECT_EQ(ofNone.cleanups, 1);
}

TEST_F(DelayedCallTest, QueriesAndCancellationsMatchObjectCallbackAndCompare)
{
    GameObject* other = MakeGameObject();
    // a and c differ only in name, b has another callback and d another object, so each part of a
    // match is tested by a call that fails just that part.
    Probe& a = Add("a", 1.0f);
    Probe& b = Add("b", 1.0f, kDelayedCallFrame, 0.0f, nullptr, &RecordOther);
    Probe& c = Add("c", 1.0f);
    Probe& d = Add("d", 1.0f, kDelayedCallFrame, 0.0f, other);

    // Without a compare function, object and callback alone decide.
    EXPECT_TRUE(delayedCalls->HasDelayedCall(target, &Record, nullptr, nullptr));
    EXPECT_TRUE(Has("a"));
    EXPECT_FALSE(Has("b"));
    EXPECT_FALSE(Has("d"));
    EXPECT_TRUE(Has("d", other));
    EXPECT_FALSE(delayedCalls->HasDelayedCall(
        target, &Record, [](void*, void*) { return false; }, nullptr));
    EXPECT_FALSE(delayedCalls->HasDelayedCall(nullptr, &Record, nullptr, nullptr));

    std::string name = "c";
    delayedCalls->CancelDelayedCall(target, &Record, &HasName, &name);
    // Nothing there to cancel.
    delayedCalls->CancelDelayedCall(other, &RecordOther, nullptr, nullptr);
    EXPECT_EQ(c.cleanups, 1);
    EXPECT_FALSE(Has("c"));
    EXPECT_TRUE(Has("a"));

    // Takes a through Record() and b through RecordOther(), while d is spared because it belongs
    // to another object.
    delayedCalls->CancelCallsOfEitherCallback(target, &RecordOther, &Record);
    EXPECT_EQ(a.cleanups, 1);
    EXPECT_EQ(b.cleanups, 1);
    EXPECT_EQ(d.cleanups, 0);
    EXPECT_TRUE(Has("d", other));
}

TEST_F(DelayedCallTest, DestroyingTheManagerRunsTheCleanupsLeftInDueTimeOrder)
{
    std::vector<std::string> order;
    for (const auto& [name, delay] :
         {std::pair<const char*, float>{"late", 5.0f}, {"early", 1.0f}, {"mid", 2.0f}})
        Add(name, delay).cleanupAction = [&order, name = std::string(name)] { order.push_back(name); };
    // Due third of the four, so "late" is still to come when this cleanup cancels everything. It
    // finds the manager through the slot, which must therefore still hold it during the
    // destruction.
    Add("cancelling", 3.0f).cleanupAction = [&] { GetDelayedCallManager()->CancelAllCallsOfObject(target); };
    DestroyObjectLocked(delayedCalls);
    delayedCalls = nullptr;
    // "late" appears once, although both the cancellation and the destruction would clean it up.
    EXPECT_EQ(order, (std::vector<std::string>{"early", "mid", "late"}));
}

TEST_F(DelayedCallTest, ResolvingAnObjectThatLoadsMayChangeTheCalls)
{
    // The object comes from a file when the call first runs; loading it
    // cancels the call the run would reach next.
    LoadingManager loading;
    SetPersistentManagerInterface(&loading);
    Probe& probe = NewProbe("stored");
    // Only the ID is queued; no object with it is in memory until the run resolves it.
    delayedCalls->AddDelayedCall(&Record, PPtr<Object>(kStoredID), 0.0f, &probe, 0.0f, &Cleanup,
                                 kDelayedCallFrame);
    Probe& next = Add("next", 0.0f);
    // Cancels the target's calls only. The stored object's own call is not among them and goes on
    // to run.
    loading.onLoad = [&] { delayedCalls->CancelAllCallsOfObject(target); };
    EXPECT_EQ(Run(), (Log{"stored"}));
    EXPECT_EQ(next.cleanups, 1);
    EXPECT_EQ(probe.cleanups, 1);
    // The interface is a local of this test, so it has to be withdrawn before it goes out of
    // scope.
    SetPersistentManagerInterface(nullptr);
    DestroyObjectLocked(loading.loaded);
}

TEST_F(DelayedCallTest, DestroyObjectDelayedDestroysAfterTheDelay)
{
    GameObject* doomed = NewObject<GameObject>();
    // Kept because the pointer may not be used to find the object once it is destroyed.
    const int instanceID = doomed->GetInstanceID();
    clock.time = 10.0;
    DestroyObjectDelayed(doomed, 1.0f);
    clock.time = 10.5;
    // Due at 11.0, so at 10.5 neither kind of run may destroy it.
    Run(kDelayedCallFixedStep | kDelayedCallFrame);
    EXPECT_EQ(Object::LookupInstanceIDNoLock(instanceID), doomed);
    clock.time = 11.0;
    Run(kDelayedCallFixedStep);
    EXPECT_EQ(Object::LookupInstanceIDNoLock(instanceID), nullptr);
}

TEST_F(DelayedCallTest, WithoutAManagerACallIsDroppedWithItsCleanup)
{
    Probe& probe = NewProbe("queued");
    AddDelayedCall(&Record, target, 0.0f, &probe, 0.0f, &Cleanup, kDelayedCallFrame);
    EXPECT_TRUE(Has("queued"));
    // The manager itself still exists and keeps "queued"; the free function just cannot find it
    // any more.
    SetManagerInSlot(kDelayedCallManagerSlot, nullptr);
    Probe& dropped = NewProbe("dropped");
    AddDelayedCall(&Record, target, 0.0f, &dropped, 0.0f, &Cleanup, kDelayedCallFrame);
    // The cleanup comes at once, since no queue is left to release the user data later.
    EXPECT_EQ(dropped.cleanups, 1);
    SetManagerInSlot(kDelayedCallManagerSlot, delayedCalls);
}
