#include "BehaviourTestSupport.h"

#include "Runtime/BaseClasses/BaseClassesRegistration.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/GameCode/GameCodeRegistration.h"
#include "Runtime/Graphics/GraphicsRegistration.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptHostRegistration.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Utilities/File.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <algorithm>
#include <memory>

namespace behaviourtest
{
MIVRA_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(Camera, kConcreteClass, &Camera::InitializeClass,
                                            &Camera::CleanupClass)

namespace
{
const std::string kDataFolder = std::string(BEHAVIOUR_TEST_GAME_FOLDER) + "/Data";

class OrderedFilterHooks : public ScriptRenderHooks
{
public:
    void AddRenderObjectBehaviour(ScriptBehaviourListNode& link) override { renderObjects.PushBack(link); }
    void AddImageFilter(Component& camera, ImageFilter& filter) override
    {
        std::vector<ImageFilter*>& filters = static_cast<Camera&>(camera).filters;
        auto position = std::upper_bound(filters.begin(), filters.end(), &filter,
                                         [](const ImageFilter* a, const ImageFilter* b)
                                         { return a->GetImageFilterOrder() < b->GetImageFilterOrder(); });
        filters.insert(position, &filter);
    }
    void RemoveImageFilter(Component& camera, ImageFilter& filter) override
    {
        std::vector<ImageFilter*>& filters = static_cast<Camera&>(camera).filters;
        filters.erase(std::remove(filters.begin(), filters.end(), &filter), filters.end());
    }
    IntrusiveList renderObjects;
};

class ListGUIHooks : public ScriptGUIHooks
{
public:
    void AddGUIBehaviour(ScriptBehaviourListNode& link) override { behaviours.PushBack(link); }
    IntrusiveList behaviours;
};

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
    native->SetEnabled(false);
    AddDelayedCall(&DestroyComponentNow, native, 0.0f, nullptr, 0.0f, nullptr,
                   kDelayedCallFixedStep | kDelayedCallFrame);
}

void RegisterBehaviourTestCalls()
{
    RegisterInternalCall<&GetName>("MivraTests.Native::GetName");
    RegisterInternalCall<&SetEnabled>("MivraTests.Native::SetEnabled");
    RegisterInternalCall<&Destroy>("MivraTests.Native::Destroy");
}

void RegisterClasses()
{
    AttachBaseClassesClasses();
    AttachGameCodeClasses();
    AttachGraphicsClasses();
    AttachScriptHostClasses();
    AttachClass<Camera>(&Camera::InitializeClass, &Camera::CleanupClass);
    RegisterAllClasses();
}

// What was read from the game's files stays loaded until every test ran;
// game objects go first, taking their components with them.
class LoadedObjectsCleanup : public ::testing::Environment
{
public:
    void TearDown() override
    {
        DestroyLoadedObjectsOfClass(GameObject::kClassID);
        DestroyLoadedObjectsOfClass(Object::kClassID);
    }

private:
    static void DestroyLoadedObjectsOfClass(int classID)
    {
        std::vector<int> instanceIDs;
        Object::CollectLoadedObjectsOfClass(classID, &instanceIDs);
        for (int instanceID : instanceIDs)
        {
            Object* object = Object::LookupInstanceIDNoLock(instanceID);
            if (object != nullptr && object->IsPersistent())
                DestroyObjectLocked(object);
        }
    }
};
} // namespace

IntrusiveList& GetGUIBehaviours()
{
    return g_GUIHooks.behaviours;
}

void StartScriptHost()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    StartObjectModelWith(&RegisterClasses);
    SetBaseDirectory(kDataFolder);
    static PathNamePersistentManager persistentManager(4);
    SetInternalCallRegistrar(kUtilsBindings, &RegisterBehaviourTestCalls);
    ASSERT_TRUE(InitializeMonoFromMain({kDataFolder + "/Managed"}, kMonoSystemConfigFolder, 0, nullptr));
    auto* manager = NewObject<MonoManager>();
    manager->SetAssemblyNames({"MivraEngine.dll", "MivraEditor.dll", "BehaviourTestGame.dll"});
    ASSERT_TRUE(SetManagerInSlot(kMonoManagerSlot, manager));
    manager->OnAfterLoad(0);
    SetScriptRenderHooks(&g_RenderHooks);
    SetScriptGUIHooks(&g_GUIHooks);
    ::testing::AddGlobalTestEnvironment(new LoadedObjectsCleanup);
}

void ScriptHostTest::SetUp()
{
    StartScriptHost();
    SetTimeManagerInterface(&clock);
    const std::pair<int, GameManager*> managers[] = {
        {kBehaviourManagerSlot, NewObject<BehaviourManager>()},
        {kFixedBehaviourManagerSlot, NewObject<FixedBehaviourManager>()},
        {kLateBehaviourManagerSlot, NewObject<LateBehaviourManager>()},
        {kDelayedCallManagerSlot, NewObject<DelayedCallManager>()}};
    for (const auto& [slot, manager] : managers)
    {
        ASSERT_TRUE(SetManagerInSlot(slot, manager));
        m_Managers.push_back(manager);
    }
    delayedCalls = GetDelayedCallManager();
    TakeTrace();
}

void ScriptHostTest::TearDown()
{
    for (GameObject* gameObject : m_GameObjects)
        DestroyObjectLocked(gameObject);
    for (GameManager* manager : m_Managers)
        DestroyObjectLocked(manager);
    m_Managers.clear();
    SetTimeManagerInterface(nullptr);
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
    m_GameObjects.push_back(gameObject);
    return gameObject;
}

MonoBehaviour* ScriptHostTest::AddScript(GameObject& gameObject, int scriptID)
{
    std::string error;
    Component* added =
        AddComponentToGameObject(gameObject, MonoBehaviour::kClassID, LoadScript(scriptID), &error);
    EXPECT_EQ(error, "");
    return static_cast<MonoBehaviour*>(added);
}

Trace ScriptHostTest::TakeTrace()
{
    MonoClass* traceClass = GetMonoManager().FindScriptClass("Trace", "MivraTests");
    MonoMethod* take = mono_class_get_method_from_name(traceClass, "Take", 0);
    MonoObject* exception = nullptr;
    MonoObject* entries = mono_runtime_invoke(take, nullptr, nullptr, &exception);
    EXPECT_EQ(exception, nullptr);
    Trace trace;
    ManagedStringArrayToVector(reinterpret_cast<MonoArray*>(entries), trace);
    return trace;
}

void ScriptHostTest::RunFrame(int fixedSteps)
{
    clock.frame++;
    clock.time += 0.02;
    delayedCalls->Update(kDelayedCallFrameStart);
    for (int step = 0; step < fixedSteps; ++step)
    {
        GetFixedBehaviourManager()->Update();
        delayedCalls->Update(kDelayedCallFixedStep);
    }
    GetBehaviourManager()->Update();
    delayedCalls->Update(kDelayedCallFrame);
    GetLateBehaviourManager()->Update();
    delayedCalls->Update(kDelayedCallFrame);
    delayedCalls->Update(kDelayedCallEndOfFrame);
}
} // namespace behaviourtest
