#include "ScriptObjectTestSupport.h"

#include "Runtime/BaseClasses/BaseClassesRegistration.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/GameCodeRegistration.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/BuiltinResourcesForScripts.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptHostRegistration.h"
#include "Runtime/Mono/ScriptMethodCalls.h"
#include "Runtime/Mono/ScriptObjectBindings.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Utilities/File.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <memory>
#include <mono/metadata/appdomain.h>

namespace scriptobjecttest
{
namespace
{
const std::string kGameFolder = SCRIPT_OBJECT_TEST_GAME_FOLDER;
const std::string kDataFolder = kGameFolder + "/Data";
constexpr const char* kSharedAssets = "sharedassets0.assets";

MonoString* GetName(MonoObject* target)
{
    return CStringToManagedString(ScriptingObjectToNative(target)->GetName());
}

void RegisterTestCalls()
{
    RegisterInternalCall<&GetName>("MivraTests.Native::GetName");
}

void RegisterClasses()
{
    AttachBaseClassesClasses();
    AttachClass<Transform>();
    AttachGameCodeClasses();
    AttachScriptHostClasses();
    RegisterAllClasses();
}

// The built-in resource table as asset loading keeps it: names of objects
// in the built-in resources file, answered when the class fits.
Object* LookUpBuiltinResource(int classID, const std::string& name)
{
    const std::pair<const char*, int> entries[] = {{"notes.txt", kBuiltinNotes}, {"Skin", kBuiltinSkin}};
    for (const auto& [entryName, localID] : entries)
    {
        Object* object = name == entryName ? LoadBuiltinObject(localID) : nullptr;
        if (object != nullptr && Object::IsDerivedFromClassID(object->GetClassID(), classID))
            return object;
    }
    return nullptr;
}

// Once per process: the host starts before the first test and everything
// it loaded goes before the process ends.
class ScriptObjectEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        StartObjectModelWith(&RegisterClasses);
        SetBaseDirectory(kDataFolder);
        m_PersistentManager = std::make_unique<PathNamePersistentManager>(4);
        m_PersistentManager->SetPathRemap(kBuiltinResourcesPath,
                                          kGameFolder + "/Resources/mivra default resources");
        SetInternalCallRegistrar(kBaseClassBindings, &RegisterScriptObjectBindings);
        SetInternalCallRegistrar(kUtilsBindings, &RegisterTestCalls);
        ASSERT_TRUE(InitializeMonoFromMain({kDataFolder + "/Managed"}, kMonoSystemConfigFolder, 0, nullptr));
        auto* manager = static_cast<MonoManager*>(
            Object::CreateObjectByClassID(MonoManager::kClassID, 0, nullptr, kCreateObjectDefault));
        manager->SetAssemblyNames({"MivraEngine.dll", "MivraEditor.dll", "ScriptObjectTestGame.dll"});
        ASSERT_TRUE(SetManagerInSlot(kMonoManagerSlot, manager));
        manager->OnAfterLoad(0);
        // Scripts are found among the loaded ones.
        for (int scriptID = kReceiverScript; scriptID <= kEditorSettingsScript; ++scriptID)
            ASSERT_NE(CastWithClassTest<MonoScript>(LoadSharedObject(scriptID)), nullptr) << scriptID;
        SetBuiltinResourceLookup(&LookUpBuiltinResource);
    }

    void TearDown() override
    {
        SetBuiltinResourceLookup(nullptr);
        for (const int classID : {GameObject::kClassID, Object::kClassID})
        {
            std::vector<int> instanceIDs;
            Object::CollectLoadedObjectsOfClass(classID, &instanceIDs);
            for (const int instanceID : instanceIDs)
                DestroyObjectLocked(Object::LookupInstanceIDNoLock(instanceID));
        }
        CleanupMono();
        m_PersistentManager.reset();
    }

private:
    std::unique_ptr<PathNamePersistentManager> m_PersistentManager;
};

::testing::Environment* const g_Environment =
    ::testing::AddGlobalTestEnvironment(new ScriptObjectEnvironment);

template <class T> T* NewObject()
{
    return static_cast<T*>(Object::CreateObjectByClassID(T::kClassID, 0, nullptr, kCreateObjectDefault));
}

// Objects of the class made at run time, by instance ID.
std::vector<int> RunTimeObjectsOfClass(int classID)
{
    std::vector<Object*> objects;
    Object::FindLoadedObjectsOfClass(classID, &objects);
    std::vector<int> instanceIDs;
    for (const Object* object : objects)
    {
        if (!object->IsPersistent())
            instanceIDs.push_back(object->GetInstanceID());
    }
    return instanceIDs;
}
} // namespace

void ScriptObjectTest::SetUp()
{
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
    SetDisableImmediateDestruction(false);
    TakeTrace();
}

void ScriptObjectTest::TearDown()
{
    // Game objects take their components and children with them.
    for (const int classID : {GameObject::kClassID, MonoBehaviour::kClassID, TextAsset::kClassID})
    {
        for (const int instanceID : RunTimeObjectsOfClass(classID))
            DestroyObjectLocked(Object::LookupInstanceIDNoLock(instanceID));
    }
    for (GameManager* manager : m_Managers)
        DestroyObjectLocked(manager);
    m_Managers.clear();
    SetTimeManagerInterface(nullptr);
}

GameObject* ScriptObjectTest::MakeGameObject(const char* name, GameObject* parent)
{
    GameObject* gameObject = CreateGameObjectWithComponents(name, {"Transform"});
    if (parent != nullptr)
        gameObject->QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>(), false);
    return gameObject;
}

MonoBehaviour* ScriptObjectTest::AddScript(GameObject& gameObject, int scriptID)
{
    std::string error;
    Component* added =
        AddComponentToGameObject(gameObject, MonoBehaviour::kClassID, LoadSharedObject(scriptID), &error);
    EXPECT_EQ(error, "");
    return static_cast<MonoBehaviour*>(added);
}

Trace ScriptObjectTest::TakeTrace()
{
    MonoMethod* take = mono_class_get_method_from_name(TestClass("Trace"), "Take", 0);
    MonoObject* exception = nullptr;
    MonoObject* entries = mono_runtime_invoke(take, nullptr, nullptr, &exception);
    EXPECT_EQ(exception, nullptr);
    Trace trace;
    ManagedStringArrayToVector(reinterpret_cast<MonoArray*>(entries), trace);
    return trace;
}

void ScriptObjectTest::RunDelayedCalls(double seconds)
{
    clock.frame++;
    clock.time += seconds;
    delayedCalls->Update(kDelayedCallFrame);
}

Object* LoadSharedObject(int localID)
{
    return Object::GetOrLoadObjectByInstanceID(
        GetPersistentManager()->PathAndLocalIDToInstanceID(kSharedAssets, localID));
}

Object* LoadBuiltinObject(int localID)
{
    return Object::GetOrLoadObjectByInstanceID(
        GetPersistentManager()->PathAndLocalIDToInstanceID(kBuiltinResourcesPath, localID));
}

MonoClass* TestClass(const char* name)
{
    return GetMonoManager().FindScriptClass(name, "MivraTests");
}

MonoClass* EngineClass(const char* name)
{
    return GetMonoManager().FindScriptClass(name, "MivraEngine");
}

MonoReflectionType* TypeOf(MonoClass* klass)
{
    return ClassToReflectionType(klass);
}

MonoString* Text(const char* text)
{
    return text != nullptr ? CStringToManagedString(text) : nullptr;
}

MonoObject* Twin(Object* object)
{
    return GetOrCreateManagedWrapper(object);
}

MonoObject* CallScript(const char* method, std::initializer_list<void*> arguments)
{
    MonoMethod* found =
        mono_class_get_method_from_name(TestClass("Calls"), method, static_cast<int>(arguments.size()));
    EXPECT_NE(found, nullptr) << method;
    if (found == nullptr)
        return nullptr;
    std::vector<void*> values(arguments);
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(found, nullptr, values.data(), &exception);
    EXPECT_EQ(exception, nullptr) << method << ": "
                                  << (exception != nullptr ? ExceptionToString(exception) : "");
    return result;
}

bool CallScriptBool(const char* method, std::initializer_list<void*> arguments)
{
    MonoObject* result = CallScript(method, arguments);
    return result != nullptr && IsBoxedBoolTrue(result);
}

std::vector<int> InstanceIDsOf(MonoArray* array)
{
    std::vector<int> instanceIDs;
    for (int index = 0; index < ScriptArrayLength(array); ++index)
        instanceIDs.push_back(GetScriptingInstanceID(mono_array_get(array, MonoObject*, index)));
    return instanceIDs;
}

std::string ElementClassName(MonoArray* array)
{
    return array != nullptr ? mono_class_get_name(mono_class_get_element_class(
                                  mono_object_get_class(reinterpret_cast<MonoObject*>(array))))
                            : "(null)";
}

bool IsAlive(int instanceID)
{
    return Object::LookupInstanceIDNoLock(instanceID) != nullptr;
}
} // namespace scriptobjecttest
