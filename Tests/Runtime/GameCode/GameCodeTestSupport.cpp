/*
 * Builds a small scene for the update tests and runs frames over it by hand. SetUp starts the
 * engine, creates the managers and puts them in their slots; behaviours added afterwards link
 * their nodes into those managers, and RunFrame calls the managers in a fixed order. The calls a
 * behaviour receives land in one process-wide log, which TakeLog hands to the test and empties.
 */
#include "GameCodeTestSupport.h"

#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

namespace gamecodetest
{
MIVRA_IMPLEMENT_OBJECT_CLASS(TestBehaviour, kConcreteClass)

void StartEngine()
{
    StartObjectModel<GameObject, Behaviour, TestBehaviour, BehaviourManager, FixedBehaviourManager,
                     LateBehaviourManager, UpdateManager, DelayedCallManager>();
}

// The log is a function-local static and outlives each test, so SetUp clears it to keep one test's
// entries out of the next.
std::vector<std::string>& CallLog()
{
    static std::vector<std::string> log;
    return log;
}

TestBehaviour::TestBehaviour(BaseAllocator* allocator, ObjectCreationMode mode) : Behaviour(allocator, mode)
{
}

bool TestBehaviour::IsInAnyList() const
{
    return m_UpdateNode.IsInList() || m_FixedUpdateNode.IsInList() || m_LateUpdateNode.IsInList() ||
           m_UpdateManagerNode.IsInList();
}

// Each manager has its own node, so one behaviour can be in several lists at once. A list is
// joined when its bit is set and its slot is filled: managers = 1 | 4 joins the update and late
// lists and leaves the other two nodes alone.
void TestBehaviour::AddToManager()
{
    ++addCalls;
    if ((managers & kJoinsBehaviourManager) != 0 && GetBehaviourManager() != nullptr)
        GetBehaviourManager()->AddBehaviour(m_UpdateNode, queueIndex);
    if ((managers & kJoinsFixedBehaviourManager) != 0 && GetFixedBehaviourManager() != nullptr)
        GetFixedBehaviourManager()->AddBehaviour(m_FixedUpdateNode, queueIndex);
    if ((managers & kJoinsLateBehaviourManager) != 0 && GetLateBehaviourManager() != nullptr)
        GetLateBehaviourManager()->AddBehaviour(m_LateUpdateNode, queueIndex);
    if ((managers & kJoinsUpdateManager) != 0 && GetUpdateManager() != nullptr)
        GetUpdateManager()->AddBehaviour(m_UpdateManagerNode, queueIndex);
}

// All four nodes are unlinked whatever the bits say, so a test may change managers after the
// behaviour was added.
void TestBehaviour::RemoveFromManager()
{
    ++removeCalls;
    m_UpdateNode.Unlink();
    m_FixedUpdateNode.Unlink();
    m_LateUpdateNode.Unlink();
    m_UpdateManagerNode.Unlink();
}

void TestBehaviour::Called(const char* operation, const std::function<void()>& action)
{
    // The entry is written before the action runs, so anything the action logs comes after it.
    CallLog().push_back(label + "." + operation);
    if (action)
        action();
}

void SceneTest::SetUp()
{
    StartEngine();
    CallLog().clear();
    behaviours = NewObject<BehaviourManager>();
    fixedBehaviours = NewObject<FixedBehaviourManager>();
    lateBehaviours = NewObject<LateBehaviourManager>();
    updateManager = NewObject<UpdateManager>();
    delayedCalls = NewObject<DelayedCallManager>();
    ASSERT_TRUE(SetManagerInSlot(kBehaviourManagerSlot, behaviours));
    ASSERT_TRUE(SetManagerInSlot(kFixedBehaviourManagerSlot, fixedBehaviours));
    ASSERT_TRUE(SetManagerInSlot(kLateBehaviourManagerSlot, lateBehaviours));
    ASSERT_TRUE(SetManagerInSlot(kUpdateManagerSlot, updateManager));
    ASSERT_TRUE(SetManagerInSlot(kDelayedCallManagerSlot, delayedCalls));
}

void SceneTest::TearDown()
{
    // Game objects go before the managers, so the managers still exist while attached behaviours
    // are taken down.
    for (GameObject* gameObject : m_GameObjects)
        DestroyObjectLocked(gameObject);
    for (GameManager* manager : std::initializer_list<GameManager*>{
             behaviours, fixedBehaviours, lateBehaviours, updateManager, delayedCalls})
        DestroyObjectLocked(manager);
}

GameObject* SceneTest::MakeGameObject(bool active)
{
    GameObject* gameObject = NewObject<GameObject>();
    m_GameObjects.push_back(gameObject);
    if (active)
        gameObject->Activate();
    return gameObject;
}

void SceneTest::DestroyGameObject(GameObject* gameObject)
{
    // Forgetting the object first keeps TearDown from destroying it a second time.
    std::erase(m_GameObjects, gameObject);
    DestroyObjectLocked(gameObject);
}

TestBehaviour* SceneTest::MakeBehaviour(const std::string& label, int queueIndex, unsigned managers,
                                        GameObject* gameObject)
{
    TestBehaviour* behaviour = NewObject<TestBehaviour>();
    // The fields are set before the behaviour is attached, because joining an active game object
    // can call AddToManager, which reads managers and queueIndex.
    behaviour->label = label;
    behaviour->queueIndex = queueIndex;
    behaviour->managers = managers;
    (gameObject != nullptr ? gameObject : MakeGameObject())->AddComponentInternal(behaviour);
    return behaviour;
}

std::vector<std::string> SceneTest::TakeLog()
{
    std::vector<std::string> log;
    log.swap(CallLog());
    return log;
}

// The clock starts at the frame's end, steps back for the fixed steps and returns afterwards. From
// 100.0 with two steps, the frame-start calls see 100.02, the steps 100.01 and 100.02, and the
// rest 100.02. With zero steps the loop, and so its division, is skipped.
void SceneTest::RunFrame(int fixedSteps)
{
    constexpr double kFrameTime = 0.02;
    const double frameStart = clock.time;
    ++clock.frame;
    clock.time = frameStart + kFrameTime;
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->Update(kDelayedCallFrameStart);
    for (int step = 1; step <= fixedSteps; ++step)
    {
        // During the fixed steps the game time is the step's.
        clock.time = frameStart + kFrameTime * step / fixedSteps;
        if (FixedBehaviourManager* manager = GetFixedBehaviourManager())
            manager->Update();
        if (DelayedCallManager* manager = GetDelayedCallManager())
            manager->Update(kDelayedCallFixedStep);
    }
    clock.time = frameStart + kFrameTime;
    if (BehaviourManager* manager = GetBehaviourManager())
        manager->Update();
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->Update(kDelayedCallFrame);
    if (LateBehaviourManager* manager = GetLateBehaviourManager())
        manager->Update();
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->Update(kDelayedCallFrame);
    if (UpdateManager* manager = GetUpdateManager())
        manager->Update();
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->Update(kDelayedCallEndOfFrame);
}
} // namespace gamecodetest
