/*
 * Runs one script host for the whole test process and gives tests the helpers to build game
 * objects, load assets and call static script methods. The environment starts the host, and the
 * fixture then empties the callback trace before each test and destroys what the test made at run
 * time afterwards. Objects loaded from files stay in memory between tests, because the cleanup
 * picks out the objects that are not persistent. The load helpers turn a file path and a local ID
 * into an instance ID and load through that.
 */
#include "ScriptObjectTestSupport.h"

#include "Runtime/BaseClasses/BuiltinResourceLookup.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Export/Generated/Core/GameObjectBindings.h"
#include "Runtime/Export/Generated/Core/ScriptObjectBindings.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptMethodCalls.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"

#include <mono/metadata/appdomain.h>

namespace scriptobjecttest
{
namespace
{
const std::string kGameFolder = SCRIPT_OBJECT_TEST_GAME_FOLDER;
// Has to stay below kGameFolder: globals of one source file are initialised in the order of their
// definition, and this one is built from the other.
const std::string kDataFolder = kGameFolder + "/Data";
constexpr const char* kSharedAssets = "sharedassets0.assets";

MonoString* GetName(MonoObject* target)
{
    return CStringToManagedString(ScriptingObjectToNative(target)->GetName());
}

void RegisterBaseClassCalls()
{
    RegisterScriptObjectBindings();
    RegisterGameObjectBindings();
}

void RegisterTestCalls()
{
    // Mono matches an extern method to its native function by this text, namespace and class
    // before the colons and method after them, so it must change together with the script-side
    // declaration.
    RegisterInternalCall<&GetName>("MivraTests.Native::GetName");
}

void AttachTestClasses()
{
    AttachClass<Transform>();
}

// The built-in resource table as asset loading keeps it: names of objects
// in the built-in resources file, answered when the class fits.
Object* LookUpBuiltinResource(int classID, const std::string& name)
{
    const std::pair<const char*, int> entries[] = {{"notes.txt", kBuiltinNotes}, {"Skin", kBuiltinSkin}};
    for (const auto& [entryName, localID] : entries)
    {
        // An object is loaded only when its name matches. A match of the wrong class does not end
        // the search, so asking for "Skin" with an unrelated class ID runs through the table and
        // gives null.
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
        // Both registrars are set ahead of StartScriptHost, so they are already in place while the
        // host comes up.
        SetInternalCallRegistrar(kBaseClassBindings, &RegisterBaseClassCalls);
        SetInternalCallRegistrar(kUtilsBindings, &RegisterTestCalls);
        scripthost::ScriptHostSetup setup;
        setup.dataFolder = kDataFolder;
        setup.assemblyNames = {"MivraEngine.dll", "MivraEditor.dll", "ScriptObjectTestGame.dll"};
        setup.attachClasses = &AttachTestClasses;
        setup.persistentManager = true;
        setup.builtinResources = kGameFolder + "/Resources/mivra default resources";
        scripthost::StartScriptHost(setup);
        // Scripts are found among the loaded ones.
        for (int scriptID = kReceiverScript; scriptID <= kEditorSettingsScript; ++scriptID)
            ASSERT_NE(CastWithClassTest<MonoScript>(LoadSharedObject(scriptID)), nullptr) << scriptID;
        // Reached only when all the scripts loaded, because a failing ASSERT_NE returns from SetUp
        // at once. The loop above relies on the script IDs running from 1 to 9 without a gap.
        SetBuiltinResourceLookup(&LookUpBuiltinResource);
    }

    void TearDown() override
    {
        // The lookup loads through the persistent manager, so it is withdrawn before the host
        // stops.
        SetBuiltinResourceLookup(nullptr);
        scripthost::StopScriptHost();
    }
};

::testing::Environment* const g_Environment =
    ::testing::AddGlobalTestEnvironment(new ScriptObjectEnvironment);

// Objects of the class made at run time, by instance ID.
std::vector<int> RunTimeObjectsOfClass(int classID)
{
    std::vector<Object*> objects;
    Object::FindLoadedObjectsOfClass(classID, &objects);
    // IDs are handed out instead of pointers, since destroying one object can take others of the
    // list with it.
    std::vector<int> instanceIDs;
    for (const Object* object : objects)
    {
        // Persistent objects belong to the asset files and are left for the tests that follow.
        if (!object->IsPersistent())
            instanceIDs.push_back(object->GetInstanceID());
    }
    return instanceIDs;
}
} // namespace

void ScriptObjectTest::SetUp()
{
    scripthost::ScriptHostTest::SetUp();
    SetDisableImmediateDestruction(false);
    // The result is dropped on purpose: callbacks recorded before the test must not show up in its
    // first trace.
    TakeTrace();
}

void ScriptObjectTest::TearDown()
{
    // Game objects take their components and children with them.
    for (const int classID : {GameObject::kClassID, MonoBehaviour::kClassID, TextAsset::kClassID})
    {
        // The list is fixed before the first destruction, so each ID is looked up again when its
        // turn comes. A stored pointer could dangle by then.
        for (const int instanceID : RunTimeObjectsOfClass(classID))
            DestroyObjectLocked(Object::LookupInstanceIDNoLock(instanceID));
    }
    scripthost::ScriptHostTest::TearDown();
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
    // The class ID is the same for all scripts; the loaded script asset tells them apart. An error
    // text fails the test but does not stop it.
    Component* added =
        AddComponentToGameObject(gameObject, MonoBehaviour::kClassID, LoadSharedObject(scriptID), &error);
    EXPECT_EQ(error, "");
    return static_cast<MonoBehaviour*>(added);
}

Trace ScriptObjectTest::TakeTrace()
{
    return scripthost::TakeManagedTrace();
}

void ScriptObjectTest::RunDelayedCalls(double seconds)
{
    // The clock moves first, so that the update below already sees the new time.
    clock.NextFrame(seconds);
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
    // Null stays a null reference, which lets a test pass scripts a missing string as distinct
    // from an empty one.
    return text != nullptr ? CStringToManagedString(text) : nullptr;
}

MonoObject* Twin(Object* object)
{
    return GetOrCreateManagedWrapper(object);
}

MonoObject* CallScript(const char* method, std::initializer_list<void*> arguments)
{
    // The lookup goes by name and number of parameters, so two overloads with equally many
    // parameters cannot be told apart here.
    MonoMethod* found =
        mono_class_get_method_from_name(TestClass("Calls"), method, static_cast<int>(arguments.size()));
    EXPECT_NE(found, nullptr) << method;
    // EXPECT_NE records the failure and goes on, so the null method needs its own way out before
    // the invoke.
    if (found == nullptr)
        return nullptr;
    // The elements of an initializer list are const, while mono_runtime_invoke wants a plain
    // void**, hence the copy.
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
    // A missing method or a null result counts as false. A test expecting false still fails on a
    // missing method, through the check in CallScript.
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
    // The element class is read from the array's own class, not from its contents, so an empty
    // array has a name too.
    return array != nullptr ? mono_class_get_name(mono_class_get_element_class(
                                  mono_object_get_class(reinterpret_cast<MonoObject*>(array))))
                            : "(null)";
}

bool IsAlive(int instanceID)
{
    return Object::LookupInstanceIDNoLock(instanceID) != nullptr;
}
} // namespace scriptobjecttest
