#pragma once
// The object model with the update managers and the delayed calls, a fake
// clock standing in for the time manager, a behaviour that logs its calls,
// and a frame loop that runs the managers at the frame loop's points.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GameCode/TimeManagerInterface.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace gamecodetest
{
// Every class the tests use is registered and the registry built; once per process.
void StartEngine();

class FakeClock : public TimeManagerInterface
{
public:
    FakeClock() { SetTimeManagerInterface(this); }
    ~FakeClock() override { SetTimeManagerInterface(nullptr); }
    double GetCurTime() const override { return time; }
    float GetDeltaTime() const override { return 0.02f; }
    int GetFrameCount() const override { return frame; }

    double time = 100.0;
    int frame = 1;
};

// What the behaviours and the delayed-call probes append to, in call order.
std::vector<std::string>& CallLog();

// Bits of TestBehaviour::managers.
enum JoinedManagers
{
    kJoinsBehaviourManager = 1 << 0,
    kJoinsFixedBehaviourManager = 1 << 1,
    kJoinsLateBehaviourManager = 1 << 2,
    kJoinsUpdateManager = 1 << 3,
};

// Logs "<label>.Update", "<label>.FixedUpdate" and "<label>.LateUpdate",
// then runs the matching action, if any.
class TestBehaviour : public Behaviour
{
    MIVRA_DECLARE_OBJECT_CLASS(TestBehaviour, Behaviour, 199)

    TestBehaviour(BaseAllocator* allocator, ObjectCreationMode mode);

    void Update() override { Called("Update", onUpdate); }
    void FixedUpdate() override { Called("FixedUpdate", onFixedUpdate); }
    void LateUpdate() override { Called("LateUpdate", onLateUpdate); }

    bool IsInAnyList() const;

    std::string label;
    int queueIndex = 0;
    unsigned managers = kJoinsBehaviourManager;
    std::function<void()> onUpdate;
    std::function<void()> onFixedUpdate;
    std::function<void()> onLateUpdate;
    int addCalls = 0;
    int removeCalls = 0;

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    void Called(const char* operation, const std::function<void()>& action);

    UpdateListNode m_UpdateNode{this};
    UpdateListNode m_FixedUpdateNode{this};
    UpdateListNode m_LateUpdateNode{this};
    UpdateListNode m_UpdateManagerNode{this};
};

// A scene: the four update managers and the delayed-call manager in their
// slots, a fake clock, and helpers that make game objects and behaviours.
// Everything made through it is destroyed at the end of the test.
class SceneTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    GameObject* MakeGameObject(bool active = true);
    void DestroyGameObject(GameObject* gameObject);
    // Attached to its own active game object unless one is given.
    TestBehaviour* MakeBehaviour(const std::string& label, int queueIndex = 0,
                                 unsigned managers = kJoinsBehaviourManager,
                                 GameObject* gameObject = nullptr);
    // The log since the last call, emptied.
    std::vector<std::string> TakeLog();

    // One frame as the player loop runs it.
    void RunFrame(int fixedSteps = 1);

    FakeClock clock;
    BehaviourManager* behaviours = nullptr;
    FixedBehaviourManager* fixedBehaviours = nullptr;
    LateBehaviourManager* lateBehaviours = nullptr;
    UpdateManager* updateManager = nullptr;
    DelayedCallManager* delayedCalls = nullptr;

private:
    std::vector<GameObject*> m_GameObjects;
};

} // namespace gamecodetest
