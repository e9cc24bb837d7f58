#pragma once
// The shared script host over the behaviour test game: its folder read by
// the persistent manager, its assembly loaded, a camera class for the image
// filters, render and GUI hooks that keep what they are given, and helpers
// for loading its scripts and objects.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Runtime/Mono/ScriptHostSupport/ScriptHostTestSupport.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace behaviourtest
{
using scripthost::Trace;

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
    kWideReturningUpdateScript,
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

class ScriptHostTest : public scripthost::ScriptHostTest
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
    Trace TakeTrace() { return scripthost::TakeManagedTrace(); }

private:
    std::vector<GameObject*> m_GameObjects;
};

} // namespace behaviourtest
