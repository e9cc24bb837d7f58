#pragma once
// The script host over the object model: every class registered, the
// persistent manager on the builder-made game folder, the script runtime
// with the engine library and the behaviour test game loaded, the update
// managers and delayed calls driven by a frame loop at the player loop's
// points, and the trace the test game's scripts record their callbacks in.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GameCode/TimeManagerInterface.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace behaviourtest
{
using Trace = std::vector<std::string>;

// Local IDs of the scripts in "sharedassets0.assets" (BehaviourGame.json).
enum ScriptID
{
    kRecorderScript = 1,
    kQuietRecorderScript,
    kDisablingAwakeScript,
    kDestroyingAwakeScript,
    kMissingClassScript,
    kNotABehaviourScript,
    kAbstractBehaviourScript,
    kScriptableRecorderScript,
    kImageEffectScript,
    kMessageReceiverScript,
    kArgumentTakerScript,
    kEnumeratingStartScript,
    kThrowingUpdateScript,
    kDisablingOnEnableScript,
};

// Once per process.
void StartScriptHost();
// The behaviours the GUI hooks were given, in order.
IntrusiveList& GetGUIBehaviours();

// A camera for the image filters: the render hooks keep each camera's
// filters in order of their order key.
class Camera : public Behaviour
{
    MIVRA_DECLARE_OBJECT_CLASS(Camera, Behaviour, 20)
    Camera(BaseAllocator* allocator, ObjectCreationMode mode) : Behaviour(allocator, mode) {}
    static void InitializeClass() {}
    static void CleanupClass() {}
    std::vector<ImageFilter*> filters;

protected:
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

class FakeClock : public TimeManagerInterface
{
public:
    double GetCurTime() const override { return time; }
    int GetFrameCount() const override { return frame; }
    double time = 10.0;
    int frame = 1;
};

class ScriptHostTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The script with that local ID, loaded and bound.
    MonoScript* LoadScript(int localID);
    // An object of "level0", loaded and woken.
    Object* LoadLevelObject(int localID);
    GameObject* MakeGameObject(const char* name, bool active = true);
    // Added as a component at run time.
    MonoBehaviour* AddScript(GameObject& gameObject, int scriptID);
    // The callbacks recorded since the last call.
    Trace TakeTrace();
    // One frame as the player loop runs it.
    void RunFrame(int fixedSteps = 1);

    FakeClock clock;
    DelayedCallManager* delayedCalls = nullptr;

private:
    std::vector<GameManager*> m_Managers;
    std::vector<GameObject*> m_GameObjects;
};

} // namespace behaviourtest
