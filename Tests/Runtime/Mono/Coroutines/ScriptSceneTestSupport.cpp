#include "ScriptSceneTestSupport.h"

#include "TestGameFolder.h"

#include "Runtime/BaseClasses/BaseClassesRegistration.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/GameCodeRegistration.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ManagedRecordPointer.h"
#include "Runtime/Mono/MonoBehaviourBindings.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptHostRegistration.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/Word.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <cstdint>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/loader.h>

namespace scripttest
{
namespace
{
Trace g_Trace;
const char* g_Pass = "setup";
const FakeClock* g_Clock = nullptr;
// The managed event of the GUI call in progress.
MonoObject* g_CurrentEvent = nullptr;
FakeGUIEvents g_GUIEvents;

template <class T> T* NewObject()
{
    return static_cast<T*>(Object::CreateObjectByClassID(T::kClassID, 0, nullptr, kCreateObjectDefault));
}

void Log(MonoString* text)
{
    g_Trace.push_back(FormatString("%d/%s ", g_Clock != nullptr ? g_Clock->frame : 0, g_Pass) +
                      ManagedStringToString(text));
}

// The fake event keeps its type in the managed Event's only field.
void SetEventType(MonoObject* event, int type)
{
    SetManagedRecordPointer(event, reinterpret_cast<void*>(static_cast<std::intptr_t>(type)));
}

void UseEvent()
{
    if (g_CurrentEvent != nullptr)
        SetEventType(g_CurrentEvent, kGUIEventUsed);
}

void DestroyGameObjectOf(MonoObject* behaviour)
{
    DestroyObjectLocked(ScriptingObjectToNative<MonoBehaviour>(behaviour)->GetGameObject());
}

void RegisterSceneTestCalls()
{
    RegisterMonoBehaviourBindings();
    RegisterInternalCall<&Log>("MivraTests.Trace::Log");
    RegisterInternalCall<&UseEvent>("MivraTests.Trace::UseEvent");
    RegisterInternalCall<&DestroyGameObjectOf>("MivraTests.Trace::DestroyGameObject");
}

void RegisterClasses()
{
    AttachBaseClassesClasses();
    AttachGameCodeClasses();
    AttachScriptHostClasses();
    RegisterAllClasses();
}

// One wait of a fake download: what CallWhenDone was given.
struct DownloadWait
{
    FakeDownload* download;
    DelayedCallback callback;
    void* userData;
    DelayedCallCleanup cleanup;
};

bool IsWait(void* userData, void* wait)
{
    return userData == wait;
}

void PollDownload(Object* object, void* userData)
{
    auto* wait = static_cast<DownloadWait*>(userData);
    if (!wait->download->done)
        return;
    wait->callback(object, wait->userData);
    GetDelayedCallManager()->CancelDelayedCall(object, &PollDownload, &IsWait, wait);
}

void EndDownloadWait(void* userData)
{
    auto* wait = static_cast<DownloadWait*>(userData);
    --wait->download->references;
    wait->cleanup(wait->userData);
    delete wait;
}
} // namespace

void FakeAsyncOperation::SetCompletionCallback(DelayedCallback newCallback, DelayedCallCleanup newCleanup,
                                               void* newUserData, int objectInstanceID)
{
    callback = newCallback;
    cleanup = newCleanup;
    userData = newUserData;
    objectID = objectInstanceID;
}

void FakeAsyncOperation::Complete()
{
    done = true;
    if (callback == nullptr)
        return;
    // Taken out first: the callback may clear or set the completion.
    const DelayedCallback completed = callback;
    const DelayedCallCleanup completedCleanup = cleanup;
    void* completedUserData = userData;
    const int completedObject = objectID;
    SetCompletionCallback(nullptr, nullptr, nullptr, 0);
    if (Object* object = Object::LookupInstanceIDLocked(completedObject))
        completed(object, completedUserData);
    if (completedCleanup != nullptr)
        completedCleanup(completedUserData);
}

void FakeDownload::CallWhenDone(DelayedCallback callback, Object* object, void* userData,
                                DelayedCallCleanup cleanup)
{
    ++references;
    AddDelayedCall(&PollDownload, object, 0.0f, new DownloadWait{this, callback, userData, cleanup}, 0.001f,
                   &EndDownloadWait, kDelayedCallFrame | kDelayedCallNotThisFrame);
}

MonoObject* FakeGUIEvents::CreateManagedEvent(const void* nativeEvent)
{
    g_CurrentEvent = mono_object_new(mono_domain_get(), GetMonoManager().GetCommonClass(kCommonEvent));
    SetEventType(g_CurrentEvent, *static_cast<const int*>(nativeEvent));
    return g_CurrentEvent;
}

int FakeGUIEvents::GetManagedEventType(MonoObject* event)
{
    return static_cast<int>(reinterpret_cast<std::intptr_t>(GetManagedRecordPointer(event)));
}

void StartScriptHost()
{
    static TestGameFolder* folder = nullptr;
    if (folder != nullptr)
        return;
    folder = new TestGameFolder();
    StartObjectModelWith(&RegisterClasses);
    SetBaseDirectory(folder->GetDataFolder());
    SetInternalCallRegistrar(kBaseClassBindings, &RegisterSceneTestCalls);
    SetDownloadPollCallback(&PollDownload);
    SetManagedGUIEvents(&g_GUIEvents);
    ASSERT_TRUE(InitializeMonoFromMain({folder->GetManagedFolder()}, kMonoSystemConfigFolder, 0, nullptr));
    auto* manager = NewObject<MonoManager>();
    manager->SetAssemblyNames({kEngineAssembly, "MivraEditor.dll", kTestGameAssembly});
    ASSERT_TRUE(SetManagerInSlot(kMonoManagerSlot, manager));
    manager->OnAfterLoad(0);
}

void ScriptSceneTest::SetUp()
{
    StartScriptHost();
    g_Clock = &clock;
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
    g_Trace.clear();
    SetPass("setup");
}

void ScriptSceneTest::TearDown()
{
    for (int gameObject : m_GameObjects)
    {
        if (Object* object = Object::LookupInstanceIDLocked(gameObject))
            DestroyObjectLocked(object);
    }
    for (GameManager* manager : m_Managers)
        DestroyObjectLocked(manager);
    for (int script : m_Scripts)
    {
        if (Object* object = Object::LookupInstanceIDLocked(script))
            DestroyObjectLocked(object);
    }
    // Records that scripts held go with their managed Coroutines.
    MonoObject* exception = nullptr;
    mono_runtime_invoke(mono_class_get_method_from_name(
                            GetMonoManager().FindScriptClass("Trace", "MivraTests"), "CollectAll", 0),
                        nullptr, nullptr, &exception);
    EXPECT_EQ(exception, nullptr);
    ReleaseDeferredCoroutines();
    SetTimeManagerInterface(nullptr);
    g_Clock = nullptr;
}

GameObject* ScriptSceneTest::MakeGameObject(bool active)
{
    auto* gameObject = NewObject<GameObject>();
    gameObject->SetName("Scripted");
    if (active)
        gameObject->Activate();
    m_GameObjects.push_back(gameObject->GetInstanceID());
    return gameObject;
}

MonoBehaviour* ScriptSceneTest::AddScript(const char* className, GameObject* gameObject)
{
    auto* script = NewObject<MonoScript>();
    m_Scripts.push_back(script->GetInstanceID());
    script->SetScriptClassName(className);
    script->SetNamespace("MivraTests");
    script->SetAssemblyName(kTestGameAssembly);
    script->BindScriptClass(GetMonoManager().FindScriptClass(className, "MivraTests"));
    std::string error;
    Component* added = AddComponentToGameObject(gameObject != nullptr ? *gameObject : *MakeGameObject(),
                                                MonoBehaviour::kClassID, script, &error);
    EXPECT_EQ(error, "");
    return static_cast<MonoBehaviour*>(added);
}

MonoObject* ScriptSceneTest::CallScript(MonoBehaviour& behaviour, const char* method, void** arguments)
{
    MonoObject* instance = behaviour.GetInstance();
    MonoMethod* found = mono_class_get_method_from_name(mono_object_get_class(instance), method, -1);
    EXPECT_NE(found, nullptr) << method;
    MonoObject* exception = nullptr;
    MonoObject* result =
        found != nullptr ? mono_runtime_invoke(found, instance, arguments, &exception) : nullptr;
    EXPECT_EQ(exception, nullptr) << method;
    return result;
}

std::string ScriptSceneTest::CallScriptForText(MonoBehaviour& behaviour, const char* method, void** arguments)
{
    return ManagedStringToString(reinterpret_cast<MonoString*>(CallScript(behaviour, method, arguments)));
}

void ScriptSceneTest::SetScriptField(MonoBehaviour& behaviour, const char* field, void* value)
{
    MonoObject* instance = behaviour.GetInstance();
    MonoClassField* found = mono_class_get_field_from_name(mono_object_get_class(instance), field);
    ASSERT_NE(found, nullptr) << field;
    mono_field_set_value(instance, found, value);
}

MonoObject* ScriptSceneTest::MakeRecordObject(const char* className, void* record)
{
    MonoObject* object =
        mono_object_new(mono_domain_get(), GetMonoManager().FindScriptClass(className, "MivraEngine"));
    EXPECT_TRUE(SetManagedRecordPointer(object, record));
    return object;
}

Trace ScriptSceneTest::TakeTrace()
{
    Trace trace;
    trace.swap(g_Trace);
    return trace;
}

void ScriptSceneTest::SetPass(const char* pass)
{
    g_Pass = pass;
}

void ScriptSceneTest::RunFrame(int fixedSteps)
{
    constexpr double kFrameTime = 0.02;
    ++clock.frame;
    clock.time += kFrameTime;
    SetPass("frame-start");
    delayedCalls->Update(kDelayedCallFrameStart);
    for (int step = 0; step < fixedSteps; ++step)
    {
        SetPass("fixed-update");
        GetFixedBehaviourManager()->Update();
        SetPass("after-fixed");
        delayedCalls->Update(kDelayedCallFixedStep);
    }
    SetPass("update");
    GetBehaviourManager()->Update();
    SetPass("after-update");
    delayedCalls->Update(kDelayedCallFrame);
    SetPass("late-update");
    GetLateBehaviourManager()->Update();
    SetPass("after-late");
    delayedCalls->Update(kDelayedCallFrame);
    SetPass("end-of-frame");
    delayedCalls->Update(kDelayedCallEndOfFrame);
    SetPass("between");
}

int CountCoroutines(MonoBehaviour& behaviour)
{
    return behaviour.GetActiveCoroutines().Count();
}
} // namespace scripttest
