// The preload manager with test operations that journal what ran on which
// thread: the order of the queue, main-thread steps, blocking operations,
// waiting, the loading lock, completion callbacks, stopping and the drain
// before an assembly reload.
#include "Tests/Runtime/Misc/Preload/PreloadTestSupport.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/BackgroundLoadingDrain.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <thread>

using namespace preloadtest;

namespace
{
// Builds the entry that TestOperation::Perform journals when it runs off the main thread, so a
// match proves both that the operation ran and where: Performed("A") is "A perform on loading".
std::string Performed(const std::string& name)
{
    return name + " perform on loading";
}

bool Contains(const std::vector<std::string>& entries, const std::string& entry)
{
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

// Opens the gate from another thread a little later, once the main thread
// is likely to wait in the manager; the outcome never depends on when.
std::thread OpenLater(Gate& gate)
{
    // The gate is captured by reference and must outlive the thread. Callers join the thread
    // before their gate goes out of scope, which also keeps std::thread's destructor from ending
    // the program on a thread still joinable.
    return std::thread(
        [&gate]
        {
            Thread::SleepSeconds(0.05);
            gate.Open();
        });
}

class PreloadManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { StartObjectModel<GameObject>(); }

    // The returned handle holds the creator's reference. The manager takes one of its own, so a
    // handle may end while its operation is still queued.
    OperationHandle Queue(const std::string& name, TestOperationSettings settings = {})
    {
        return QueueOperation(m_Manager, m_Journal, name, std::move(settings));
    }

    // Declared before the manager and therefore destroyed after it: operations keep a reference to
    // the journal, and the manager may still hold operations when it goes away.
    Journal m_Journal;
    PreloadManager m_Manager;
};
} // namespace

// The expected orders rely on nothing being performed before WaitForAllOperations, so that the
// thread chooses from the complete queue. The operations need no main-thread step, so each leaves
// exactly one journal entry.
TEST_F(PreloadManagerTest, TheHighestPriorityIsPerformedFirstAndTheEarliestAmongEquals)
{
    struct Case
    {
        const char* name;
        std::vector<int> priorities;
        // An operation's priority changed after all were queued: index, priority.
        std::pair<int, int> raised;
        std::vector<std::string> order;
    };
    // An index of -1 in the raised pair means that no priority changes. In "mixed", operations 1
    // and 2 share the top priority 2 and run in queueing order, then come 3 (priority 1), 0
    // (priority 0) and 4 (priority -3).
    const Case cases[] = {
        {"later and higher first", {0, 2}, {-1, 0}, {"1", "0"}},
        {"equals in queueing order", {1, 1, 1}, {-1, 0}, {"0", "1", "2"}},
        {"mixed", {0, 2, 2, 1, -3}, {-1, 0}, {"1", "2", "3", "0", "4"}},
        {"raised while queued", {0, 0, 0}, {2, 5}, {"2", "0", "1"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case has its own journal and manager, because the journal is compared as a whole
        // and entries of an earlier case would break the comparison.
        Journal journal;
        PreloadManager manager;
        std::vector<OperationHandle> operations;
        for (std::size_t i = 0; i < c.priorities.size(); ++i)
            operations.push_back(
                QueueOperation(manager, journal, std::to_string(i), {.priority = c.priorities[i]}));
        if (c.raised.first >= 0)
            operations[c.raised.first]->SetPriority(c.raised.second);

        manager.WaitForAllOperations();

        std::vector<std::string> expected;
        for (const std::string& name : c.order)
            expected.push_back(Performed(name));
        // Operations are named after their queue index, so this compares the order of execution
        // with the indices listed in the case.
        EXPECT_EQ(journal.Entries(), expected);
        EXPECT_FALSE(manager.IsLoading());
        for (const OperationHandle& operation : operations)
            EXPECT_TRUE(operation->IsDone());
    }
}

// Both waiting and a frame update start the loading thread when there is work, so both are tried
// here on an empty queue.
TEST_F(PreloadManagerTest, WaitingWithNothingQueuedReturnsAtOnceWithoutStartingTheThread)
{
    EXPECT_FALSE(m_Manager.IsLoading());
    m_Manager.WaitForAllOperations();
    m_Manager.FrameUpdate();
    // The thread's start would have set its priority to below normal.
    EXPECT_EQ(m_Manager.GetLoadingPriority(), kThreadPriorityNormal);
}

TEST_F(PreloadManagerTest, TheLoadingThreadWaitsForTheMainThreadStepBeforeItGoesOn)
{
    // Both variables start with the opposite of what the step should see, so a step that never ran
    // fails the checks below instead of passing by accident.
    float progressDuringStep = 0.0f;
    bool doneDuringStep = true;
    // Declared apart from its assignment because the lambda reads it. By the time the step runs
    // inside WaitForAllOperations, the handle has been set.
    OperationHandle first;
    first = Queue("A", {.needsMainThreadStep = true,
                        .duringMainThreadStep = [&]
                        {
                            progressDuringStep = first->GetProgress();
                            doneDuringStep = first->IsDone();
                            // Gives the loading thread time to go on too early.
                            Thread::SleepSeconds(0.02);
                        }});
    OperationHandle second = Queue("B");

    m_Manager.WaitForAllOperations();

    // Had the loading thread gone on during the step's sleep, B's entry would stand between "A
    // step on main" and "A step end".
    EXPECT_EQ(m_Journal.Entries(),
              (std::vector<std::string>{Performed("A"), "A step on main", "A step end", Performed("B")}));
    EXPECT_FLOAT_EQ(progressDuringStep, 0.9f);
    EXPECT_FALSE(doneDuringStep);
    EXPECT_TRUE(first->IsDone());
    EXPECT_FLOAT_EQ(first->GetProgress(), 1.0f);
}

// X is held at its gate while the main thread enters FrameUpdate. The frame can return only after
// the gate opens, and it has to run X's main-thread step itself, since the loading thread waits
// for that step. The two cases differ in where the manager has to notice the blocking operation:
// still in the queue, or already taken by the loading thread.
TEST_F(PreloadManagerTest, ABlockingOperationMakesTheFrameWaitUntilTheManagerIsIdle)
{
    struct Case
    {
        const char* name;
        // Blocking while it is performed rather than while it is queued.
        bool alreadyPerformed;
    };
    for (const Case& c : {Case{"queued", false}, Case{"being performed", true}})
    {
        SCOPED_TRACE(c.name);
        Journal journal;
        PreloadManager manager;
        Gate gate;
        OperationHandle blocking = QueueOperation(
            manager, journal, "X", {.needsMainThreadStep = true, .blocking = true, .performGate = &gate});
        OperationHandle later = QueueOperation(manager, journal, "Y");
        if (c.alreadyPerformed)
        {
            // Starts the loading thread without waiting for it. The journal entry then proves that
            // X is inside Perform, stopped at the closed gate, before the frame begins.
            manager.UpdatePreloading();
            journal.WaitFor(Performed("X"));
        }
        std::thread opener = OpenLater(gate);

        manager.FrameUpdate();

        EXPECT_TRUE(blocking->IsDone());
        // Y does not block by itself, yet it is finished in the same frame: the wait ends when the
        // manager is idle, not as soon as X is done.
        EXPECT_TRUE(later->IsDone());
        EXPECT_FALSE(manager.IsLoading());
        EXPECT_TRUE(Contains(journal.Entries(), "X step on main"));
        opener.join();
    }
}

// The gate is opened only after both frames have returned, so a frame that did wait for the
// operation would hang the test here.
TEST_F(PreloadManagerTest, AFrameDoesNotWaitForAnOperationThatDoesNotBlock)
{
    Gate gate;
    OperationHandle operation = Queue("X", {.performGate = &gate});

    m_Manager.FrameUpdate();
    m_Journal.WaitFor(Performed("X"));
    // The first update starts the thread; this one runs while X is known to be in Perform, so
    // neither a queued nor a running operation may hold up the frame.
    m_Manager.FrameUpdate();

    EXPECT_FALSE(operation->IsDone());
    EXPECT_TRUE(m_Manager.IsLoading());
    gate.Open();
    m_Manager.WaitForAllOperations();
    EXPECT_TRUE(operation->IsDone());
}

TEST_F(PreloadManagerTest, FinishedOperationsAreHandedOutOnTheMainThreadAndThenReleased)
{
    // RecordCompletion dereferences the object the manager passes for this instance ID, so the
    // object has to live until the operation has been handed out and is destroyed only at the end.
    GameObject* object = NewObject<GameObject>();
    CompletionLog log;
    bool deleted = false;
    {
        // The inner scope ends the creator's reference. From there on the operation lives only
        // through the manager, and the deleted flag, set by its destructor, shows when the manager
        // lets go.
        OperationHandle operation = Queue("A", {.needsMainThreadStep = true, .deleted = &deleted});
        operation->SetCompletionCallback(&RecordCompletion, &RecordCleanup, &log, object->GetInstanceID());
    }
    EXPECT_FALSE(deleted) << "the manager holds a reference of its own";

    m_Manager.WaitForAllOperations();
    // The checks come after both the wait and one more update, so they leave open which of the two
    // hands the finished operation out.
    m_Manager.UpdatePreloading();

    const std::string callback = "callback " + std::to_string(object->GetInstanceID()) + " on main";
    EXPECT_EQ(log.events, (std::vector<std::string>{callback, "cleanup"}));
    EXPECT_TRUE(deleted);
    DestroyObjectLocked(object);
}

// A is caught in Perform when the manager stops, while B and C are still queued. A gets its step,
// callback and cleanup; B and C are never performed and never marked done, and only their cleanup
// runs.
TEST_F(PreloadManagerTest, StoppingDropsQueuedOperationsWithTheirCleanupsButNotTheirCallbacks)
{
    GameObject* object = NewObject<GameObject>();
    Gate gate;
    CompletionLog logs[3];
    bool deleted[3] = {};
    const char* names[3] = {"A", "B", "C"};
    {
        std::vector<OperationHandle> operations;
        for (int i = 0; i < 3; ++i)
        {
            TestOperationSettings settings{.deleted = &deleted[i]};
            // Only A has a gate and a main-thread step. Together they keep the loading thread busy
            // with A until Stop, so B and C cannot start early.
            if (i == 0)
            {
                settings.needsMainThreadStep = true;
                settings.performGate = &gate;
            }
            operations.push_back(Queue(names[i], settings));
            operations.back()->SetCompletionCallback(&RecordCompletion, &RecordCleanup, &logs[i],
                                                     object->GetInstanceID());
        }
        m_Manager.UpdatePreloading();
        // A is being performed; it then waits for its step, which only Stop
        // runs.
        m_Journal.WaitFor(Performed("A"));
        // Stop lets the operation being performed finish, so the gate must be open before the
        // call; otherwise the main thread would wait for an operation that only it can release.
        gate.Open();
        m_Manager.Stop();

        // The done flags are read inside the scope, while the handles still keep the operations
        // alive.
        EXPECT_TRUE(operations[0]->IsDone());
        EXPECT_FALSE(operations[1]->IsDone());
        EXPECT_FALSE(operations[2]->IsDone());
    }
    const std::string callback = "callback " + std::to_string(object->GetInstanceID()) + " on main";
    EXPECT_EQ(logs[0].events, (std::vector<std::string>{callback, "cleanup"}));
    EXPECT_EQ(logs[1].events, std::vector<std::string>{"cleanup"});
    EXPECT_EQ(logs[2].events, std::vector<std::string>{"cleanup"});
    EXPECT_EQ(m_Journal.Entries(),
              (std::vector<std::string>{Performed("A"), "A step on main", "A step end"}));
    // By now the handles have released their references, so a set flag means that the manager has
    // dropped its own as well, for the finished operation and the dropped ones alike.
    EXPECT_TRUE(deleted[0] && deleted[1] && deleted[2]);
    EXPECT_FALSE(m_Manager.IsLoading());

    // Still usable: new work starts the thread again, below normal priority.
    m_Manager.SetLoadingPriority(kThreadPriorityHighest);
    OperationHandle again = Queue("D");
    m_Manager.WaitForAllOperations();
    EXPECT_TRUE(again->IsDone());
    // The priority was set to highest just before D was queued, so reading below normal shows that
    // starting the thread replaces the value set while it was stopped.
    EXPECT_EQ(m_Manager.GetLoadingPriority(), kThreadPriorityBelowNormal);
    DestroyObjectLocked(object);
}

TEST_F(PreloadManagerTest, TheIntegrationBudgetFollowsTheLoadingPriority)
{
    // Priorities without a budget of their own, here 3, -1 and 7, get the same 0.004 seconds as
    // below normal.
    const std::pair<int, float> budgets[] = {{kThreadPriorityLowest, 0.002f},
                                             {kThreadPriorityBelowNormal, 0.004f},
                                             {kThreadPriorityNormal, 0.01f},
                                             {kThreadPriorityHighest, 0.05f},
                                             {3, 0.004f},
                                             {-1, 0.004f},
                                             {7, 0.004f}};
    for (const auto& [priority, seconds] : budgets)
        EXPECT_FLOAT_EQ(GetIntegrationTimeBudget(priority), seconds) << "priority " << priority;
}

TEST_F(PreloadManagerTest, TheLoadingLockWaitsForThePerformedOperationAndHoldsOffTheNext)
{
    Gate gate;
    OperationHandle first = Queue("A", {.needsMainThreadStep = true, .performGate = &gate});
    m_Manager.UpdatePreloading();
    m_Journal.WaitFor(Performed("A"));
    std::thread opener = OpenLater(gate);

    // A ends only once its step has run, which the wait for the lock does.
    m_Manager.LockLoading();
    // Holding the lock means that no operation is in progress: A was past the start of Perform, so
    // it had to be finished completely before LockLoading could return.
    EXPECT_TRUE(first->IsDone());

    OperationHandle second = Queue("B");
    // Two updates with a pause between them give the loading thread every chance to take B while
    // the lock is held.
    m_Manager.UpdatePreloading();
    Thread::SleepSeconds(0.02);
    m_Manager.UpdatePreloading();
    EXPECT_FALSE(Contains(m_Journal.Entries(), Performed("B")));
    // A queued operation counts as loading even while the lock keeps it from being performed.
    EXPECT_TRUE(m_Manager.IsLoading());

    // The lock has to be released before the wait, because B cannot be performed while it is held
    // and the wait would not end.
    m_Manager.UnlockLoading();
    m_Manager.WaitForAllOperations();
    EXPECT_TRUE(second->IsDone());
    opener.join();
}

// During the step, the loading thread is waiting for A, and A is waiting for this very step. A
// lock that waited for A, or a wait for the whole queue, could therefore never return. The lock
// calls succeed at once, even when nested, and the wait is refused with a message.
TEST_F(PreloadManagerTest, InsideAMainThreadStepTheLoadingLockIsHeldAndWaitingIsRefused)
{
    LogCapture capture;
    OperationHandle first = Queue("A", {.needsMainThreadStep = true,
                                        .duringMainThreadStep = [&]
                                        {
                                            m_Manager.LockLoading();
                                            m_Manager.LockLoading();
                                            m_Manager.UnlockLoading();
                                            m_Manager.UnlockLoading();
                                            m_Manager.WaitForAllOperations();
                                        }});
    OperationHandle second = Queue("B");

    m_Manager.WaitForAllOperations();

    EXPECT_EQ(m_Journal.Entries(),
              (std::vector<std::string>{Performed("A"), "A step on main", "A step end", Performed("B")}));
    // The single message comes from the refused wait; the nested lock calls in the step log
    // nothing.
    EXPECT_EQ(capture.Count(), 1u);
    EXPECT_TRUE(capture.Contains("Cannot wait for all loading operations inside the main-thread step"));
    // The lock taken outside a step is the real one again.
    m_Manager.LockLoading();
    OperationHandle third = Queue("C");
    m_Manager.UpdatePreloading();
    EXPECT_FALSE(third->IsDone());
    m_Manager.UnlockLoading();
    m_Manager.WaitForAllOperations();
    EXPECT_TRUE(third->IsDone());
}

// Uses the global manager instead of the fixture's, because DrainBackgroundLoading takes no
// argument and works on that one.
TEST_F(PreloadManagerTest, TheDrainBeforeAnAssemblyReloadFinishesEverythingAndStopsTheThread)
{
    CompletionLog log;
    GameObject* object = NewObject<GameObject>();
    PreloadManager& manager = GetPreloadManager();
    OperationHandle first = QueueOperation(manager, m_Journal, "A", {.needsMainThreadStep = true});
    OperationHandle second = QueueOperation(manager, m_Journal, "B");
    second->SetCompletionCallback(&RecordCompletion, &RecordCleanup, &log, object->GetInstanceID());

    DrainBackgroundLoading();

    EXPECT_TRUE(first->IsDone());
    EXPECT_TRUE(second->IsDone());
    // The two events are B's callback and its cleanup, so the drain hands finished operations out
    // as well as performing them.
    EXPECT_EQ(log.events.size(), 2u);
    EXPECT_FALSE(manager.IsLoading());
    // The handles may outlive the manager, as each holds its own reference.
    DeletePreloadManager();
    // Without a manager both do nothing.
    DrainBackgroundLoading();
    StopPreloadManager();
    // Three entries come from A (perform, step, step end) and one from B; the two calls made
    // without a manager added none.
    EXPECT_EQ(m_Journal.Entries().size(), 4u);
    DestroyObjectLocked(object);
}
