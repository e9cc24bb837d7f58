// The update pass: order by queue index then join order, and what happens
// when the behaviours it calls join, leave, rejoin and are destroyed.
#include "GameCodeTestSupport.h"
#include "Tests/TestSupport/LogCapture.h"

using namespace gamecodetest;

namespace
{
using Log = std::vector<std::string>;

// Each test makes behaviours that log their calls by name, runs a manager's Update() by hand and
// compares the log with the order expected. Actions set on onUpdate or onLateUpdate change the
// membership in the middle of a pass, and a second pass then shows what the change left behind.
// TakeLog() empties the log as it hands it over, so each comparison covers only the calls since
// the last one.
class BehaviourManagerTest : public SceneTest
{
};
} // namespace

TEST_F(BehaviourManagerTest, ManagersAreRegisteredAndFoundInTheirSlots)
{
    struct Expected
    {
        int classID;
        const char* name;
        bool isAbstract;
        int baseClassID;
    };
    // The class IDs are written as plain numbers, so renumbering a class fails here even if its
    // callers still agree with it.
    for (const Expected& expected :
         {Expected{34, "BaseBehaviourManager", true, LevelGameManager::kClassID},
          Expected{7, "BehaviourManager", false, 34}, Expected{46, "FixedBehaviourManager", false, 34},
          Expected{35, "LateBehaviourManager", false, 34}, Expected{63, "UpdateManager", false, 34},
          Expected{98, "DelayedCallManager", false, GlobalGameManager::kClassID}})
    {
        const ClassRecord* record = Object::FindClassRecord(expected.classID);
        // An assertion, not an expectation: the next lines read through the pointer.
        ASSERT_NE(record, nullptr) << expected.name;
        EXPECT_EQ(record->name, expected.name);
        EXPECT_EQ(record->isAbstract, expected.isAbstract) << expected.name;
        EXPECT_EQ(Object::GetBaseClassID(expected.classID), expected.baseClassID) << expected.name;
    }
    EXPECT_EQ(GetBehaviourManager(), behaviours);
    EXPECT_EQ(GetFixedBehaviourManager(), fixedBehaviours);
    EXPECT_EQ(GetLateBehaviourManager(), lateBehaviours);
    EXPECT_EQ(GetUpdateManager(), updateManager);
    EXPECT_EQ(GetDelayedCallManager(), delayedCalls);

    // Only the slot is emptied. The manager itself lives on, so its Update() can still be called
    // below to show that nobody joined it.
    SetManagerInSlot(kLateBehaviourManagerSlot, nullptr);
    EXPECT_EQ(GetLateBehaviourManager(), nullptr);
    // A behaviour that would join the missing manager joins the others.
    MakeBehaviour("a", 0, kJoinsBehaviourManager | kJoinsLateBehaviourManager);
    behaviours->Update();
    lateBehaviours->Update();
    EXPECT_EQ(TakeLog(), (Log{"a.Update"}));
}

TEST_F(BehaviourManagerTest, CallsAscendByQueueIndexThenByJoinOrder)
{
    // Sorted by index, with ties in the order made, this gives f (-7), b and e (-1), a and d (0),
    // c (5).
    const std::pair<const char*, int> joins[] = {{"a", 0}, {"b", -1}, {"c", 5},
                                                 {"d", 0}, {"e", -1}, {"f", -7}};
    for (const auto& [label, queueIndex] : joins)
        MakeBehaviour(label, queueIndex);
    behaviours->Update();
    const Log expected{"f.Update", "b.Update", "e.Update", "a.Update", "d.Update", "c.Update"};
    EXPECT_EQ(TakeLog(), expected);
    // Each pass keeps the order.
    behaviours->Update();
    EXPECT_EQ(TakeLog(), expected);
}

TEST_F(BehaviourManagerTest, EachManagerCallsItsOwnOperation)
{
    MakeBehaviour("a", 0,
                  kJoinsBehaviourManager | kJoinsFixedBehaviourManager | kJoinsLateBehaviourManager |
                      kJoinsUpdateManager);
    behaviours->Update();
    fixedBehaviours->Update();
    lateBehaviours->Update();
    updateManager->Update();
    // The update manager calls Update() as well, so "a.Update" is logged by the first and by the
    // fourth pass.
    EXPECT_EQ(TakeLog(), (Log{"a.Update", "a.FixedUpdate", "a.LateUpdate", "a.Update"}));
}

TEST_F(BehaviourManagerTest, DisablingALaterBehaviourPreventsItsCallButAnEarlierOneIsCalledAlready)
{
    TestBehaviour* a = MakeBehaviour("a");
    TestBehaviour* b = MakeBehaviour("b");
    TestBehaviour* c = MakeBehaviour("c");
    // b runs second of three: a has had its call, while c would be reached next and must now be
    // skipped.
    b->onUpdate = [&]
    {
        a->SetEnabled(false);
        c->SetEnabled(false);
    };
    behaviours->Update();
    EXPECT_EQ(TakeLog(), (Log{"a.Update", "b.Update"}));
    // b's action runs again here, but both behaviours are disabled already, so nothing more
    // changes.
    behaviours->Update();
    EXPECT_EQ(TakeLog(), (Log{"b.Update"}));
}

TEST_F(BehaviourManagerTest, LeavingDuringItsOwnCallOnlyUnlinksIt)
{
    TestBehaviour* a = MakeBehaviour("a");
    MakeBehaviour("b");
    // a leaves the list while the pass stands on it, so the way to b must not depend on a's links.
    a->onUpdate = [&] { a->SetEnabled(false); };
    behaviours->Update();
    EXPECT_EQ(TakeLog(), (Log{"a.Update", "b.Update"}));
    behaviours->Update();
    EXPECT_EQ(TakeLog(), (Log{"b.Update"}));
}

TEST_F(BehaviourManagerTest, JoinersAndRejoinersWaitForTheNextPass)
{
    TestBehaviour* a = MakeBehaviour("a");
    MakeBehaviour("b");
    TestBehaviour* c = MakeBehaviour("c");
    TestBehaviour* late = MakeBehaviour("late");
    // Disabled before any pass, so that the action below is what brings it in.
    late->SetEnabled(false);
    a->onUpdate = [&]
    {
        // c's turn has not come yet, but it waits in the pending list now.
        c->SetEnabled(false);
        c->SetEnabled(true);
        late->SetEnabled(true);
    };
    behaviours->Update();
    EXPECT_EQ(TakeLog(), (Log{"a.Update", "b.Update"}));
    // With the action still set, c would leave and rejoin in the next pass too and miss its turn
    // again.
    a->onUpdate = nullptr;
    behaviours->Update();
    // c comes before late because the action enabled it first.
    EXPECT_EQ(TakeLog(), (Log{"a.Update", "b.Update", "c.Update", "late.Update"}));
}

TEST_F(BehaviourManagerTest, AQueueCreatedDuringAPassIsNotWalkedTwice)
{
    TestBehaviour* a = MakeBehaviour("a", 0);
    MakeBehaviour("b", 0);
    std::vector<TestBehaviour*> joiners;
    // Queue indices below, between and above the existing ones, each a new
    // record inserted into the table while it is walked.
    a->onUpdate = [&]
    {
        // The new queues at 1, 3 and 10 lie ahead of queue 0, which is being walked, so they are
        // the ones a pass might still reach. Those at -20 and -5 shift what lies behind it.
        for (int queueIndex : {-5, 3, 10, -20, 1})
            joiners.push_back(MakeBehaviour("q" + std::to_string(queueIndex), queueIndex));
    };
    behaviours->Update();
    EXPECT_EQ(TakeLog(), (Log{"a.Update", "b.Update"}));
    // Otherwise the next pass would make five more behaviours.
    a->onUpdate = nullptr;
    behaviours->Update();
    EXPECT_EQ(TakeLog(), (Log{"q-20.Update", "q-5.Update", "a.Update", "b.Update", "q1.Update", "q3.Update",
                              "q10.Update"}));
}

TEST_F(BehaviourManagerTest, BehavioursDestroyedDuringThePassAreNotReached)
{
    // a and b get a game object each, so that destroying one takes out a single behaviour.
    GameObject* first = MakeGameObject();
    GameObject* second = MakeGameObject();
    TestBehaviour* a = MakeBehaviour("a", 0, kJoinsBehaviourManager, first);
    MakeBehaviour("b", 0, kJoinsBehaviourManager, second);
    MakeBehaviour("c");
    // a destroys b, whose turn is still to come, then itself (last: the
    // action is a's own).
    a->onUpdate = [&]
    {
        DestroyGameObject(second);
        DestroyGameObject(first);
    };
    behaviours->Update();
    EXPECT_EQ(TakeLog(), (Log{"a.Update", "c.Update"}));
    behaviours->Update();
    EXPECT_EQ(TakeLog(), (Log{"c.Update"}));
}

TEST_F(BehaviourManagerTest, JoiningTwoManagersDuringLateUpdateTakesPartFromTheNextFrame)
{
    TestBehaviour* host = MakeBehaviour("host", 0, kJoinsLateBehaviourManager);
    TestBehaviour* joiner = nullptr;
    host->onLateUpdate = [&]
    {
        // The guard keeps the second frame from making another joiner.
        if (joiner == nullptr)
            joiner = MakeBehaviour("joiner", 0, kJoinsBehaviourManager | kJoinsLateBehaviourManager);
    };
    RunFrame();
    EXPECT_EQ(TakeLog(), (Log{"host.LateUpdate"}));
    RunFrame();
    // The joiner's Update comes first because that pass precedes the late one. In the late pass it
    // follows the host, which joined the same queue earlier.
    EXPECT_EQ(TakeLog(), (Log{"joiner.Update", "host.LateUpdate", "joiner.LateUpdate"}));
}

TEST_F(BehaviourManagerTest, DestroyingAManagerLeavesItsNodesUnlinked)
{
    TestBehaviour* a = MakeBehaviour("a", 0, kJoinsBehaviourManager);
    TestBehaviour* b = MakeBehaviour("b", 4, kJoinsBehaviourManager);
    // This pass merges both behaviours into the main lists. After b rejoins, the manager is
    // destroyed with one node in a main list and one in a pending list.
    behaviours->Update();
    // b joins again and waits in a pending list.
    b->SetEnabled(false);
    b->SetEnabled(true);
    TakeLog();
    DestroyObjectLocked(behaviours);
    behaviours = nullptr;
    EXPECT_EQ(GetBehaviourManager(), nullptr);
    EXPECT_FALSE(a->IsInAnyList());
    EXPECT_FALSE(b->IsInAnyList());
    // The scene's next manager takes them as they join again.
    behaviours = NewObject<BehaviourManager>();
    ASSERT_TRUE(SetManagerInSlot(kBehaviourManagerSlot, behaviours));
    // Enabling an enabled behaviour does nothing, so a must be disabled first to join the new
    // manager. b stays enabled but never joins again, which is why only a is logged.
    a->SetEnabled(false);
    a->SetEnabled(true);
    behaviours->Update();
    EXPECT_EQ(TakeLog(), (Log{"a.Update"}));
}

// Merging always empties the pending list; were it not so, the check
// reports it, also in a release build, and lets the pass go on.
TEST(BehaviourManagerCheck, APendingListLeftAfterTheMergeIsReportedAsAFailedAssertion)
{
    LogCapture log;
    IntrusiveList pending;
    EXPECT_TRUE(CheckPendingListMerged(pending));
    EXPECT_EQ(log.Count(), 0u);

    IntrusiveListNode left;
    pending.PushBack(left);
    EXPECT_FALSE(CheckPendingListMerged(pending));
    const std::vector<LogCapture::Entry> reports = log.Entries();
    // Must hold before the first entry is read.
    ASSERT_EQ(reports.size(), 1u);
    const LogCapture::Entry& report = reports[0];
    // Text, file and line are compared with fixed values, so a change to any of them in the report
    // fails here.
    EXPECT_EQ(report.message, "Assertion failed: listPair.second->empty()");
    EXPECT_EQ(report.file, "Runtime/GameCode/Behaviour");
    EXPECT_EQ(report.line, 108);
    // The error reporter's assertion mode.
    EXPECT_EQ(report.mode, 2);
    // The node was declared after the list and would be destroyed first, so it is taken out while
    // both still exist.
    left.Unlink();
}
