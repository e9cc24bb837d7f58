/*
 * Runs test scripts in a real Mono runtime and records what they do as a list of lines that tests
 * compare. Managed code calls back into Log, UseEvent and DestroyGameObjectOf; the first two work
 * on file-level state, which holds the trace, the pass name, the clock and the current GUI event.
 * SetUp starts the host once, points the clock at the fixture's own and empties the trace;
 * TearDown destroys what the test made in a fixed order. The fakes stand in for operations,
 * downloads and GUI events, so a test decides when an operation or download finishes.
 */
#include "ScriptSceneTestSupport.h"

#include "TestGameFolder.h"

#include "Runtime/Export/Generated/Core/MonoBehaviourBindings.h"
#include "Runtime/Export/Generated/GUI/GUIBindings.h"
#include "Runtime/Export/Generated/Graphics/ScreenBindings.h"
#include "Runtime/GUI/GUIScriptHost.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ManagedRecordPointer.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Utilities/Word.h"

#include <cstdint>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/loader.h>

namespace scripttest
{
namespace
{
Trace g_Trace;
const char* g_Pass = "setup";
// Points at the running fixture's clock and is null between tests; Log then writes frame 0.
const scripthost::FakeClock* g_Clock = nullptr;
// The managed event of the GUI call in progress.
MonoObject* g_CurrentEvent = nullptr;
FakeGUIEvents g_GUIEvents;

// Makes entries of the form frame/pass text: frame 2, pass update and text wait end give 2/update
// wait end.
void Log(MonoString* text)
{
    g_Trace.push_back(FormatString("%d/%s ", g_Clock != nullptr ? g_Clock->frame : 0, g_Pass) +
                      ManagedStringToString(text));
}

// The fake event keeps its type in the managed Event's only field.
void SetEventType(MonoObject* event, int type)
{
    GetManagedEventRecord(event)->type = type;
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
    // A script's GUI layout starts from the screen's size.
    RegisterScreenBindings();
    RegisterInternalCall<&Log>("MivraTests.Trace::Log");
    RegisterInternalCall<&UseEvent>("MivraTests.Trace::UseEvent");
    RegisterInternalCall<&DestroyGameObjectOf>("MivraTests.Trace::DestroyGameObject");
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
    // The poll repeats, so it is cancelled below once it has reported. After the callback the wait
    // is used as a value to compare and is not read again.
    wait->callback(object, wait->userData);
    GetDelayedCallManager()->CancelDelayedCall(object, &PollDownload, &IsWait, wait);
}

// Runs when the queue drops the poll, whether finished or cancelled. It reads the download, which
// must therefore outlive its waits, and it frees the wait that CallWhenDone allocated.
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
    // The object is looked up by ID because it may have been destroyed while the operation ran.
    // The callback is then skipped, but the cleanup below still runs, so the waiter's data is not
    // left behind.
    if (Object* object = Object::LookupInstanceIDLocked(completedObject))
        completed(object, completedUserData);
    if (completedCleanup != nullptr)
        completedCleanup(completedUserData);
}

void FakeDownload::CallWhenDone(DelayedCallback callback, Object* object, void* userData,
                                DelayedCallCleanup cleanup)
{
    ++references;
    // Not in the frame of the request: a wait begun in frame 1 is first polled in frame 2. The
    // tiny repeat rate keeps the poll coming back until the download is done.
    AddDelayedCall(&PollDownload, object, 0.0f, new DownloadWait{this, callback, userData, cleanup}, 0.001f,
                   &EndDownloadWait, kDelayedCallFrame | kDelayedCallNotThisFrame);
}

MonoObject* FakeGUIEvents::CreateManagedEvent(const void* nativeEvent)
{
    // Keeping the object lets UseEvent change its type later. nativeEvent must point to an int
    // holding the event type, as ScriptGUI's SendEvent passes it.
    g_CurrentEvent = mono_object_new(mono_domain_get(), GetMonoManager().GetCommonClass(kCommonEvent));
    SetEventType(g_CurrentEvent, *static_cast<const int*>(nativeEvent));
    return g_CurrentEvent;
}

int FakeGUIEvents::GetManagedEventType(MonoObject* event)
{
    return GetManagedEventRecord(event)->type;
}

void StartScriptHost()
{
    // Doubles as the mark that the host has started, since that happens once per process. The
    // folder is not deleted, so it lasts as long as the host.
    static TestGameFolder* folder = nullptr;
    if (folder != nullptr)
        return;
    folder = new TestGameFolder(TEST_GAME_DLL);
    // The registrars are set before the host starts, so that scripts find their native calls from
    // the beginning.
    SetInternalCallRegistrar(kBaseClassBindings, &RegisterSceneTestCalls);
    SetDownloadPollCallback(&PollDownload);
    // The GUI's control-ID lists and calls, with events of the tests' own.
    SetInternalCallRegistrar(kGUIBindings, &RegisterGUIBindings);
    SetInternalCallRegistrar(kGUIUtilityBindings, &RegisterGUIUtilityBindings);
    InstallGUIScriptHost();
    SetManagedGUIEvents(&g_GUIEvents);
    scripthost::ScriptHostSetup setup;
    setup.dataFolder = folder->GetDataFolder();
    setup.assemblyNames = {kEngineAssembly, "MivraEditor.dll", kTestGameAssembly};
    scripthost::StartScriptHost(setup);
}

void ScriptSceneTest::SetUp()
{
    StartScriptHost();
    g_Clock = &clock;
    scripthost::ScriptHostTest::SetUp();
    g_Trace.clear();
    SetPass("setup");
}

void ScriptSceneTest::TearDown()
{
    // Game objects go first and take their behaviours with them; the MonoScripts those behaviours
    // were made from follow later. IDs are kept instead of pointers because a test may already
    // have destroyed an object.
    for (int gameObject : m_GameObjects)
    {
        if (Object* object = Object::LookupInstanceIDLocked(gameObject))
            DestroyObjectLocked(object);
    }
    scripthost::ScriptHostTest::TearDown();
    for (int script : m_Scripts)
    {
        if (Object* object = Object::LookupInstanceIDLocked(script))
            DestroyObjectLocked(object);
    }
    // Records that scripts held go with their managed Coroutines.
    scripthost::ReleaseScriptCoroutines();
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
    // A count of -1 matches any number of parameters, so a method called by name here should have
    // no overloads.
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

// For a value-type field, value is the address of the data; for a reference field it is the object
// itself. That is why strings are passed as they are and a float by address.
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

// Keeps the pointer and not a copy, so the text must outlive its use; the tests pass literals.
void ScriptSceneTest::SetPass(const char* pass)
{
    g_Pass = pass;
}

int CountCoroutines(MonoBehaviour& behaviour)
{
    return behaviour.GetActiveCoroutines().Count();
}
} // namespace scripttest
