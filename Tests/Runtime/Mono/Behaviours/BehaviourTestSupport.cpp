/*
 * Runs one script host for the whole test process and gives each test an empty trace to begin
 * with. The fixture's SetUp starts the host on first use: native calls for the test scripts are
 * registered, classes attached, assemblies named and the render and GUI hooks installed, and a
 * global test environment stops it at the end. The hooks store what the engine hands them in plain
 * lists, which tests read through the camera or GetGUIBehaviours. Scripts and level objects are
 * found by file name and local ID through the persistent manager, so the host must be running
 * before they are loaded.
 */
#include "BehaviourTestSupport.h"

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Export/Generated/Core/ScriptObjectBindings.h"
#include "Runtime/Export/Generated/Core/TextAssetBindings.h"
#include "Runtime/Filters/Mesh/MeshRegistration.h"
#include "Runtime/GUI/IDList.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Graphics/GraphicsRegistration.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"

#include <algorithm>

namespace behaviourtest
{
MIVRA_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(Camera, kConcreteClass, &Camera::InitializeClass,
                                            &Camera::CleanupClass)

namespace
{
const std::string kDataFolder = std::string(BEHAVIOUR_TEST_GAME_FOLDER) + "/Data";

// Render hooks that keep image filters on the camera itself. The Component passed in must be the
// test Camera, because the casts are unchecked.
class OrderedFilterHooks : public ScriptRenderHooks
{
public:
    void AddRenderObjectBehaviour(ScriptBehaviourListNode& link) override { renderObjects.PushBack(link); }
    void AddImageFilter(Component& camera, ImageFilter& filter) override
    {
        std::vector<ImageFilter*>& filters = static_cast<Camera&>(camera).filters;
        // Finds the first filter with a higher order and inserts before it. With a filter of order
        // 4 already present, one of order 2 goes in front; a filter of equal order goes behind
        // those already there.
        auto position = std::upper_bound(filters.begin(), filters.end(), &filter,
                                         [](const ImageFilter* a, const ImageFilter* b)
                                         { return a->GetImageFilterOrder() < b->GetImageFilterOrder(); });
        filters.insert(position, &filter);
    }
    void RemoveImageFilter(Component& camera, ImageFilter& filter) override
    {
        std::vector<ImageFilter*>& filters = static_cast<Camera&>(camera).filters;
        // A filter that is not in the list leaves it unchanged.
        filters.erase(std::remove(filters.begin(), filters.end(), &filter), filters.end());
    }
    IntrusiveList renderObjects;
};

class ListGUIHooks : public ScriptGUIHooks
{
public:
    void AddGUIBehaviour(ScriptBehaviourListNode& link) override { behaviours.PushBack(link); }
    ControlIDListPointer CreateControlIDList() override
    {
        // The list travels as a void pointer together with its deleter. The cast back to IDList is
        // needed for its destructor to run.
        return {new IDList(), [](void* list) { delete static_cast<IDList*>(list); }};
    }
    void EngineLibraryLoaded(MonoManager&) override {}
    IntrusiveList behaviours;
};

// The engine is given the addresses of both hook objects, so they live at namespace scope and not
// inside a test.
OrderedFilterHooks g_RenderHooks;
ListGUIHooks g_GUIHooks;

MonoString* GetName(MonoObject* target)
{
    return CStringToManagedString(ScriptingObjectToNative(target)->GetName());
}

void SetEnabled(MonoObject* behaviour, MonoBoolean enabled)
{
    ScriptingObjectToNative<Behaviour>(behaviour)->SetEnabled(enabled != 0);
}

// Runs later as a delayed call. The object is destroyed only if the game object agreed to let the
// component go; otherwise it stays.
void DestroyComponentNow(Object* object, void*)
{
    if (RemoveComponentChecked(*static_cast<Component*>(object), kDeactivateForDestruction, nullptr))
        DestroyObjectLocked(object);
}

// As scripts destroy a component with no delay: disabled now, gone at the
// next delayed-call pass of the fixed step or the frame.
void Destroy(MonoObject* behaviour)
{
    Behaviour* native = ScriptingObjectToNative<Behaviour>(behaviour);
    // Disabling comes first, so OnDisable is heard inside the script's own call while removal
    // waits for the delayed call.
    native->SetEnabled(false);
    AddDelayedCall(&DestroyComponentNow, native, 0.0f, nullptr, 0.0f, nullptr,
                   kDelayedCallFixedStep | kDelayedCallFrame);
}

void RegisterBehaviourTestCalls()
{
    // Mono binds these by full name, so the strings must match the extern methods declared in the
    // managed Native class.
    RegisterInternalCall<&GetName>("MivraTests.Native::GetName");
    RegisterInternalCall<&SetEnabled>("MivraTests.Native::SetEnabled");
    RegisterInternalCall<&Destroy>("MivraTests.Native::Destroy");
}

void AttachTestClasses()
{
    AttachGraphicsClasses();
    AttachMeshClasses();
    AttachClass<Camera>(&Camera::InitializeClass, &Camera::CleanupClass);
}

// GoogleTest takes ownership of this object and calls TearDown after the last test, so the host
// outlives every fixture.
class ScriptHostEnvironment : public ::testing::Environment
{
public:
    void TearDown() override { scripthost::StopScriptHost(); }
};
} // namespace

IntrusiveList& GetGUIBehaviours()
{
    return g_GUIHooks.behaviours;
}

void StartScriptHost()
{
    // Each test's SetUp comes through here; the flag turns all calls after the first into a no-op.
    static bool started = false;
    if (started)
        return;
    started = true;
    // The scripts compare engine objects.
    SetInternalCallRegistrar(kBaseClassBindings, &RegisterScriptObjectBindings);
    SetInternalCallRegistrar(kUtilsBindings, &RegisterBehaviourTestCalls);
    SetInternalCallRegistrar(kTextAssetBindings, &RegisterTextAssetBindings);
    scripthost::ScriptHostSetup setup;
    setup.dataFolder = kDataFolder;
    setup.assemblyNames = {"MivraEngine.dll", "MivraEditor.dll", "BehaviourTestGame.dll"};
    setup.attachClasses = &AttachTestClasses;
    setup.persistentManager = true;
    scripthost::StartScriptHost(setup);
    // Both hooks are in place before a test loads its first behaviour, so none can be enabled
    // without reaching the lists.
    SetScriptRenderHooks(&g_RenderHooks);
    SetScriptGUIHooks(&g_GUIHooks);
    ::testing::AddGlobalTestEnvironment(new ScriptHostEnvironment);
}

void ScriptHostTest::SetUp()
{
    StartScriptHost();
    scripthost::ScriptHostTest::SetUp();
    // Empties whatever was recorded before the test body, so its first TakeTrace shows its own
    // callbacks.
    TakeTrace();
}

void ScriptHostTest::TearDown()
{
    // Covers what MakeGameObject created, and runs before the base fixture tears down. A test must
    // not destroy one of these itself, or it would be destroyed twice; a clone is not listed and
    // is the test's own to destroy.
    for (GameObject* gameObject : m_GameObjects)
        DestroyObjectLocked(gameObject);
    m_GameObjects.clear();
    scripthost::ScriptHostTest::TearDown();
}

MonoScript* ScriptHostTest::LoadScript(int localID)
{
    const int instanceID =
        GetPersistentManager()->PathAndLocalIDToInstanceID("sharedassets0.assets", localID);
    return CastWithClassTest<MonoScript>(Object::GetOrLoadObjectByInstanceID(instanceID));
}

Object* ScriptHostTest::LoadLevelObject(int localID)
{
    return Object::GetOrLoadObjectByInstanceID(
        GetPersistentManager()->PathAndLocalIDToInstanceID("level0", localID));
}

GameObject* ScriptHostTest::MakeGameObject(const char* name, bool active)
{
    auto* gameObject = NewObject<GameObject>();
    gameObject->SetName(name);
    if (active)
        gameObject->Activate();
    // Recorded for TearDown, whether or not the object was activated.
    m_GameObjects.push_back(gameObject);
    return gameObject;
}

MonoBehaviour* ScriptHostTest::AddScript(GameObject& gameObject, int scriptID)
{
    std::string error;
    Component* added =
        AddComponentToGameObject(gameObject, MonoBehaviour::kClassID, LoadScript(scriptID), &error);
    // A failed expectation does not stop the test, so the result may still be null and callers
    // that go on to use it assert first.
    EXPECT_EQ(error, "");
    return static_cast<MonoBehaviour*>(added);
}

} // namespace behaviourtest
