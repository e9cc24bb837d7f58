/*
 * Brings up a game's object model, Mono runtime and script managers inside a test process and
 * drives them frame by frame. StartScriptHost runs once and fills the globals here; StopScriptHost
 * takes the loaded objects down before the runtime. Between the two, the ScriptHostTest fixture
 * puts fresh update managers and a fake clock in place for each test, and RunFrame steps them in a
 * fixed order. TakeManagedTrace and ReleaseScriptCoroutines call into the scripts' Trace class, so
 * they need a started host.
 */
#include "ScriptHostTestSupport.h"

#include "Runtime/BaseClasses/BaseClassesRegistration.h"
#include "Runtime/BaseClasses/BuiltinResourceLookup.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/GameCodeRegistration.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptHostRegistration.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Utilities/File.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <memory>
#include <mono/metadata/appdomain.h>

namespace scripthost
{
namespace
{
// RegisterClasses is passed on as a plain function without parameters, so the setup's callback
// reaches it through this global.
void (*g_AttachTestClasses)() = nullptr;
std::unique_ptr<PathNamePersistentManager> g_PersistentManager;
bool g_Started = false;

void RegisterClasses()
{
    AttachBaseClassesClasses();
    AttachGameCodeClasses();
    AttachScriptHostClasses();
    if (g_AttachTestClasses != nullptr)
        g_AttachTestClasses();
    RegisterAllClasses();
}
} // namespace

void StartScriptHost(const ScriptHostSetup& setup)
{
    // A repeated call ignores its setup and leaves the first one in force. StopScriptHost does not
    // clear the flag, so the host cannot be started again in the same process.
    if (g_Started)
        return;
    g_Started = true;
    g_AttachTestClasses = setup.attachClasses;
    StartObjectModelWith(&RegisterClasses);
    SetBaseDirectory(setup.dataFolder);
    if (setup.persistentManager)
        g_PersistentManager = std::make_unique<PathNamePersistentManager>(4);
    // Needs persistentManager set as well: without it g_PersistentManager is still null here.
    if (!setup.builtinResources.empty())
        g_PersistentManager->SetPathRemap(kBuiltinResourcesPath, setup.builtinResources);
    ASSERT_TRUE(InitializeMonoFromMain({setup.dataFolder + "/Managed"}, kMonoSystemConfigFolder, 0, nullptr));
    auto* manager = NewObject<MonoManager>();
    manager->SetAssemblyNames(setup.assemblyNames);
    ASSERT_TRUE(SetManagerInSlot(kMonoManagerSlot, manager));
    manager->OnAfterLoad(0);
}

void StopScriptHost()
{
    // Game objects first: they take their components with them.
    for (const int classID : {GameObject::kClassID, Object::kClassID})
    {
        // Instance IDs are kept instead of pointers, since destroying one game object can take
        // later entries with it; each ID is looked up only when its turn comes.
        std::vector<int> instanceIDs;
        Object::CollectLoadedObjectsOfClass(classID, &instanceIDs);
        for (const int instanceID : instanceIDs)
            DestroyObjectLocked(Object::LookupInstanceIDNoLock(instanceID));
    }
    CleanupMono();
    g_PersistentManager.reset();
}

Trace TakeManagedTrace()
{
    MonoClass* traceClass = GetMonoManager().FindScriptClass("Trace", "MivraTests");
    MonoMethod* take = mono_class_get_method_from_name(traceClass, "Take", 0);
    MonoObject* exception = nullptr;
    MonoObject* entries = mono_runtime_invoke(take, nullptr, nullptr, &exception);
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
    EXPECT_EQ(exception, nullptr);
    Trace trace;
    ManagedStringArrayToVector(reinterpret_cast<MonoArray*>(entries), trace);
    return trace;
}

void ReleaseScriptCoroutines()
{
    MonoObject* exception = nullptr;
    mono_runtime_invoke(mono_class_get_method_from_name(
                            GetMonoManager().FindScriptClass("Trace", "MivraTests"), "CollectAll", 0),
                        nullptr, nullptr, &exception);
    EXPECT_EQ(exception, nullptr);
    // Comes after the collection, which is what lets the records go.
    ReleaseDeferredCoroutines();
}

void ScriptHostTest::SetUp()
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
}

void ScriptHostTest::TearDown()
{
    for (GameManager* manager : m_Managers)
        DestroyObjectLocked(manager);
    m_Managers.clear();
    // The clock is a member of the fixture, so the global interface must not outlive it.
    SetTimeManagerInterface(nullptr);
}

void ScriptHostTest::RunFrame(int fixedSteps)
{
    // Time moves once per frame, not per fixed step: the first frame goes from 10.0 to 10.02 and
    // from frame 1 to 2, and its fixed steps all read 10.02.
    clock.NextFrame(0.02);
    EnterPass("frame-start");
    delayedCalls->Update(kDelayedCallFrameStart);
    for (int step = 0; step < fixedSteps; ++step)
    {
        EnterPass("fixed-update");
        GetFixedBehaviourManager()->Update();
        EnterPass("after-fixed");
        delayedCalls->Update(kDelayedCallFixedStep);
    }
    EnterPass("update");
    GetBehaviourManager()->Update();
    EnterPass("after-update");
    delayedCalls->Update(kDelayedCallFrame);
    EnterPass("late-update");
    GetLateBehaviourManager()->Update();
    EnterPass("after-late");
    delayedCalls->Update(kDelayedCallFrame);
    EnterPass("end-of-frame");
    delayedCalls->Update(kDelayedCallEndOfFrame);
    EnterPass("between");
}
} // namespace scripthost
