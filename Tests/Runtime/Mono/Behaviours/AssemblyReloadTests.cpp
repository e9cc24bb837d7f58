// Reloading the script assemblies with a level loaded: every behaviour comes
// back with a new instance of its script's class and keeps its messages.
#include "BehaviourTestSupport.h"

#include "Tests/TestSupport/LogCapture.h"

#include <mono/metadata/object.h>

using namespace behaviourtest;

namespace
{
// Pairs a behaviour with a GC handle on the instance it had before the reload, so the check
// afterwards has both sides to compare.
struct LiveBehaviour
{
    MonoBehaviour* behaviour;
    // Pinned, so that a new instance cannot take its address.
    std::uint32_t oldInstance;
};

MonoBehaviour* FirstBehaviourOf(GameObject& gameObject)
{
    return CastWithClassTest<MonoBehaviour>(gameObject.GetComponentAtIndex(0));
}

using AssemblyReload = ScriptHostTest;
} // namespace

TEST_F(AssemblyReload, BehavioursGetNewInstancesAndKeepTheirScriptsAndMessages)
{
    std::vector<GameObject*> gameObjects = {CastWithClassTest<GameObject>(LoadLevelObject(10)),
                                            CastWithClassTest<GameObject>(LoadLevelObject(12))};
    GameObject* receiver = MakeGameObject("Receiver");
    ASSERT_NE(AddScript(*receiver, kMessageReceiverScript), nullptr);
    // The behaviour added at run time goes through the same checks as the two read from the level.
    gameObjects.push_back(receiver);
    RunFrame();
    // Drops the Awake and Start entries of the first frame, so the trace read after the reload
    // holds nothing but what the reload itself caused.
    TakeTrace();

    std::vector<LiveBehaviour> live;
    for (GameObject* gameObject : gameObjects)
    {
        ASSERT_NE(gameObject, nullptr);
        MonoBehaviour* behaviour = FirstBehaviourOf(*gameObject);
        ASSERT_NE(behaviour, nullptr);
        ASSERT_NE(behaviour->GetInstance(), nullptr);
        // Passing true pins the object. The handle also keeps it alive until the matching free in
        // the loop below.
        live.push_back({behaviour, mono_gchandle_new(behaviour->GetInstance(), true)});
    }

    {
        LogCapture capture;
        GetMonoManager().ReloadAssemblies(GetMonoManager().GetAvailableAssemblyMask());
        EXPECT_TRUE(capture.Contains("Reload Assembly may not be called multiple times in the player"));
    }
    // Swapping the instances runs no recorded callback: no OnDisable on the old one, no Awake or
    // OnEnable on the new one.
    EXPECT_EQ(TakeTrace(), Trace{});

    for (const LiveBehaviour& entry : live)
    {
        MonoBehaviour& behaviour = *entry.behaviour;
        SCOPED_TRACE(behaviour.GetName());
        MonoScript* script = behaviour.GetScript();
        ASSERT_NE(script, nullptr);
        // Looked up afresh by name, so the class held by the script is compared with the one the
        // manager finds after the reload.
        MonoClass* scriptClass = GetMonoManager().GetScriptClassFromAssembly(
            script->GetAssemblyName(), script->GetNamespace(), script->GetScriptClassName());
        ASSERT_NE(scriptClass, nullptr);
        EXPECT_EQ(script->GetScriptClass(), scriptClass);
        MonoObject* instance = behaviour.GetInstance();
        ASSERT_NE(instance, nullptr);
        EXPECT_NE(instance, mono_gchandle_get_target(entry.oldInstance));
        EXPECT_EQ(mono_object_get_class(instance), scriptClass);
        // Freed after the comparison, since the handle is what keeps the old address from being
        // reused.
        mono_gchandle_free(entry.oldInstance);
    }

    RunFrame();
    // No Awake or Start appears, so the new instances carry on as already awake and started.
    EXPECT_EQ(TakeTrace(),
              (Trace{"FromFile.FixedUpdate", "FromFile.Update", "Quiet.Update", "FromFile.LateUpdate"}));
    EXPECT_TRUE(receiver->WillHandleMessage(kLevelWasLoaded));
    receiver->SendMessage(kLevelWasLoaded, MessageData(3));
    EXPECT_EQ(TakeTrace(), (Trace{"Receiver.OnLevelWasLoaded(3)"}));
}
