#pragma once
// Script behaviours made at run time in a scene: every class registered, the
// script runtime with the engine library and the test game, the update
// managers and delayed calls driven by a frame loop at the player loop's
// points, and the trace the test game's scripts write, each entry stamped
// "<frame>/<pass> ". Fakes stand in for asynchronous operations, downloads
// and the GUI library's events.

#include "Tests/Runtime/Mono/ScriptHostSupport/ScriptHostTestSupport.h"

#include "Runtime/Mono/CoroutineWaits.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoBehaviourGUI.h"

#include <string>
#include <vector>

namespace scripttest
{
using scripthost::Trace;

class FakeAsyncOperation : public ScriptAsyncOperation
{
public:
    bool IsDone() const override { return done; }
    bool HasCompletionCallback() const override { return callback != nullptr; }
    void SetCompletionCallback(DelayedCallback newCallback, DelayedCallCleanup newCleanup, void* newUserData,
                               int objectInstanceID) override;
    void Retain() override { ++references; }
    void Release() override { --references; }
    // Done; runs the completion as the preload manager would.
    void Complete();

    bool done = false;
    int references = 1;
    DelayedCallback callback = nullptr;
    DelayedCallCleanup cleanup = nullptr;
    void* userData = nullptr;
    int objectID = 0;
};

// Polls with the download poll callback, as web downloads do.
class FakeDownload : public ScriptDownload
{
public:
    void CallWhenDone(DelayedCallback callback, Object* object, void* userData,
                      DelayedCallCleanup cleanup) override;

    bool done = false;
    int references = 0;
};

class FakeGUIEvents : public ManagedGUIEvents
{
public:
    // The native event is an int, its type.
    MonoObject* CreateManagedEvent(const void* nativeEvent) override;
    int GetManagedEventType(MonoObject* event) override;
};

// Once per process.
void StartScriptHost();

class ScriptSceneTest : public scripthost::ScriptHostTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    GameObject* MakeGameObject(bool active = true);
    // A script component of the test game's class on the game object, or on
    // a new active one.
    MonoBehaviour* AddScript(const char* className, GameObject* gameObject = nullptr);
    // An instance method of the script with arguments; its result.
    MonoObject* CallScript(MonoBehaviour& behaviour, const char* method, void** arguments = nullptr);
    std::string CallScriptForText(MonoBehaviour& behaviour, const char* method, void** arguments = nullptr);
    void SetScriptField(MonoBehaviour& behaviour, const char* field, void* value);
    // A managed object of the engine library whose "m_Ptr" is the address.
    MonoObject* MakeRecordObject(const char* className, void* record);
    // The entries written since the last call.
    Trace TakeTrace();
    // Entries of the trace are stamped with this between frames.
    void SetPass(const char* pass);
    // The frame's passes stamp the trace.
    void EnterPass(const char* pass) override { SetPass(pass); }

private:
    std::vector<int> m_GameObjects;
    std::vector<int> m_Scripts;
};

// A behaviour's coroutine records.
int CountCoroutines(MonoBehaviour& behaviour);
} // namespace scripttest
