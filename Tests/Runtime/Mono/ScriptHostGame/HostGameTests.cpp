// A whole test game on the script host: two scenes with hierarchies read by
// the loading thread, whose scripts start coroutines, invoke, send messages
// up and down the hierarchy, copy a game object and destroy game objects
// over a run of frames; what they did is traced frame by frame.
#include "Tests/Runtime/Mono/ScriptHostSupport/ScriptHostTestSupport.h"
#include "Tests/TestSupport/LogCapture.h"

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Export/Generated/Core/MonoBehaviourBindings.h"
#include "Runtime/Export/Generated/Core/ScriptObjectBindings.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/Persistent/TransferUtility.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <atomic>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/threads.h>
#include <thread>

namespace
{
using scripthost::Trace;

const std::string kGameFolder = HOST_GAME_FOLDER;

MonoString* GetName(MonoObject* target)
{
    return CStringToManagedString(ScriptingObjectToNative(target)->GetName());
}

MonoObject* GameObjectOf(MonoObject* component)
{
    return GetOrCreateManagedWrapper(ScriptingObjectToNative<Component>(component)->GetGameObject());
}

MonoObject* Instantiate(MonoObject* original)
{
    Object* copy = DuplicateObject(*ScriptingObjectToNative<Component>(original)->GetGameObject());
    return copy != nullptr ? GetOrCreateManagedWrapper(copy) : nullptr;
}

void RegisterEngineCalls()
{
    RegisterScriptObjectBindings();
    RegisterMonoBehaviourBindings();
}

void RegisterGameCalls()
{
    RegisterInternalCall<&GetName>("MivraTests.Native::GetName");
    RegisterInternalCall<&GameObjectOf>("MivraTests.Native::GameObjectOf");
    RegisterInternalCall<&Instantiate>("MivraTests.Native::Instantiate");
}

void AttachGameClasses()
{
    AttachClass<Transform>();
}

class HostGameEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        SetInternalCallRegistrar(kBaseClassBindings, &RegisterEngineCalls);
        SetInternalCallRegistrar(kUtilsBindings, &RegisterGameCalls);
        scripthost::ScriptHostSetup setup;
        setup.dataFolder = kGameFolder + "/Data";
        setup.assemblyNames = {"MivraEngine.dll", "MivraEditor.dll", "HostGame.dll"};
        setup.attachClasses = &AttachGameClasses;
        setup.persistentManager = true;
        scripthost::StartScriptHost(setup);
    }
    void TearDown() override { scripthost::StopScriptHost(); }
};

::testing::Environment* const g_Environment = ::testing::AddGlobalTestEnvironment(new HostGameEnvironment);

class HostGame : public scripthost::ScriptHostTest
{
protected:
    void TearDown() override
    {
        std::vector<int> gameObjects;
        Object::CollectLoadedObjectsOfClass(GameObject::kClassID, &gameObjects);
        for (const int instanceID : gameObjects)
        {
            if (Object* object = Object::LookupInstanceIDNoLock(instanceID))
                DestroyObjectLocked(object);
        }
        // Coroutine records go with their managed Coroutines.
        scripthost::ReleaseScriptCoroutines();
        scripthost::ScriptHostTest::TearDown();
    }

    // The loading thread reads the scene (its objects not persistent, as
    // scene objects are) while frames integrate and wake it.
    static void LoadScene(const char* path)
    {
        PersistentManager& manager = *GetPersistentManager();
        std::atomic<bool> loaded{false};
        std::thread loader(
            [&]
            {
                // Reading script behaviours looks up their classes.
                MonoThread* thread = mono_thread_attach(mono_get_root_domain());
                EXPECT_EQ(manager.LoadFileCompletelyThreaded(path, nullptr, nullptr, true, nullptr), 0);
                manager.WaitForThreadedIntegration();
                mono_thread_detach(thread);
                loaded = true;
            });
        while (!loaded)
        {
            manager.IntegrateThreadedObjects(1.0f);
            std::this_thread::yield();
        }
        loader.join();
    }

    // The trace since the last take, each entry after its frame.
    void TakeInto(Trace& trace)
    {
        for (const std::string& entry : scripthost::TakeManagedTrace())
            trace.push_back(FormatString("%d ", clock.frame) + entry);
    }
};

TEST_F(HostGame, TheGameRunsItsScenesForFramesAsTraced)
{
    LogCapture capture;
    Trace trace;
    LoadScene("level0");
    TakeInto(trace);
    for (int frame = 0; frame < 9; ++frame)
    {
        if (frame == 5)
        {
            LoadScene("level1");
            TakeInto(trace);
        }
        RunFrame();
        TakeInto(trace);
    }
    // Component scripts get no OnDestroy; the cancelled tick stays away in
    // the last frame.
    const Trace expected = {"1 Mortal: Awake",
                            "1 Mortal: OnEnable",
                            "1 World: Awake",
                            "1 World: OnEnable",
                            "2 Spawner: Start",
                            "2 Mortal: Start",
                            "2 World: Start",
                            "3 Spawner: Hello from planet",
                            "3 World: Reply from Spawner",
                            "3 Tail: Hello from planet",
                            "3 World: Reply from Tail",
                            "3 Spawner: found 1 mortal",
                            "3 Mortal(Clone): Awake",
                            "3 Mortal(Clone): OnEnable",
                            "3 Spawner: spawned Mortal(Clone)",
                            "3 Mortal(Clone): Start",
                            "4 World: Tick 1",
                            "5 World: countdown over",
                            "5 World: nested begins",
                            "6 Mortal: Expire",
                            "6 Mortal: OnDisable",
                            "6 World: Tick 2",
                            "6 World: nested resumes",
                            "6 World: nested done",
                            "7 Annex: Start, 1 world",
                            "7 World: greeted by Annex",
                            "7 Mortal(Clone): Expire",
                            "7 Mortal(Clone): OnDisable",
                            "8 World: Tick 3"};
    EXPECT_EQ(trace, expected);
    EXPECT_EQ(capture.Count(), 0u);
}

// A scene with type trees read tolerantly and one in the other byte order
// read exactly: every kind of script field arrives in Awake as stored.
TEST_F(HostGame, StoredScriptFieldsArriveInAwake)
{
    LogCapture capture;
    Trace trace;
    LoadScene("level2");
    LoadScene("level3");
    // Behaviours without OnEnable wake at the next frame's start.
    RunFrame();
    TakeInto(trace);
    const Trace expected = {
        "2 Kinds: values 'stored' True 200 Angry -42 Large 0.25 0.125 'hello'",
        "2 Kinds: vectors [1,2] [3,4,5] [6,7,8,9] [1,2,3,4] [0,0,0,1] [1,0.5,0.25,1] 6 [1,5,6,1]",
        // The reference to a game object stored in a TextAsset field is dropped.
        "2 Kinds: references Note Defaults null",
        "2 Kinds: arrays [1,2,3] [0.5,-1.5] [1,255] [True,False,True] ['a','bc'] [[1,2,3]] "
        "[[0,0,1],[0,1,0]] [4,5] [Kinds,null,Defaults]",
        "2 Kinds: nested in#3 [a#1,b#2] [l#9]",
        // Only the private field marked for storing was stored.
        "2 Kinds: private 11 5 9", "2 Defaults: values 'unset' False 0 Calm 0 Small 0 0 'default'",
        "2 Defaults: vectors [0,0] [0,0,0] [0,0,0,0] [0,0,0,0] [0,0,0,0] [0,0,0,0] 0 [0,0,0,0]",
        "2 Defaults: references null null null", "2 Defaults: arrays [] [] [] [] [] [] [] [] []",
        "2 Defaults: nested #0 [] []", "2 Defaults: private 0 5 9",
        "2 Swapped: values 'swapped' True 9 Calm 123456 Large -0.5 2.5 'big'",
        "2 Swapped: vectors [0,0] [-1,0.5,2] [0,0,0,0] [0,0,0,0] [0,0,0,0] [0,0,1,0.5] 1 [0,0,0,0]",
        "2 Swapped: references Note Swapped null",
        "2 Swapped: arrays [65536,-1] [Infinity] [] [] ['big','endian'] [] [[1,2,3]] [7] []",
        "2 Swapped: nested #0 [x#7] []", "2 Swapped: private 3 5 9"};
    EXPECT_EQ(trace, expected);

    // The behaviours without a script class hold just their own fields.
    std::vector<Object*> behaviours;
    Object::FindLoadedObjectsOfClass(MonoBehaviour::kClassID, &behaviours);
    std::vector<MonoBehaviour*> scriptless;
    for (Object* object : behaviours)
    {
        auto* behaviour = static_cast<MonoBehaviour*>(object);
        if (behaviour->GetInstance() == nullptr)
            scriptless.push_back(behaviour);
    }
    ASSERT_EQ(scriptless.size(), 2u);
    for (MonoBehaviour* behaviour : scriptless)
    {
        EXPECT_EQ(behaviour->GetGameObject()->GetName(), std::string("Lost"));
        EXPECT_TRUE(behaviour->GetEnabled());
        TypeTree tree;
        GenerateTypeTree(*behaviour, tree, kNoTransferInstructionFlags);
        std::vector<std::string> fields;
        for (const TypeTree& child : tree.m_Children)
            fields.push_back(child.m_Name);
        EXPECT_EQ(fields, (std::vector<std::string>{"m_GameObject", "m_Enabled", "m_Script", "m_Name"}));
    }
    EXPECT_TRUE(capture.Contains("The referenced script on this Behaviour is missing!"));
    EXPECT_TRUE(
        capture.Contains("The class defined in script file named 'Vanished' does not match the file name!"));
    EXPECT_FALSE(capture.Contains("byteSize"));
}
} // namespace
