// Objects that scripts make and destroy: Destroy with its delays,
// DestroyImmediate and its refusals, the three ways to make a
// ScriptableObject, game objects and components.
#include "ScriptObjectTestSupport.h"

#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/TestSupport/LogCapture.h"

#include <cmath>
#include <limits>

using namespace scriptobjecttest;

namespace
{
int IDOf(MonoObject* twin)
{
    return GetScriptingInstanceID(twin);
}

// Value arguments go to the managed call by address and references as the object pointer itself,
// as Mono's invoke takes them, so the float is passed as &delay and the twin as it is.
void Destroy(Object* object, float delay)
{
    CallScript("Destroy", {Twin(object), &delay});
}

// The twin is taken from the engine object at the time of the call, so the object must still
// exist. A test that wants to pass the reference of a destroyed object has to keep the twin
// beforehand and call the script directly.
void DestroyImmediate(Object* object)
{
    CallScript("DestroyImmediate", {Twin(object)});
}

// Comparing the returned list with an expected one checks the number, text and order of the
// entries in one step. Mode and instance ID are dropped here; tests that care about them read
// Entries() themselves.
std::vector<std::string> Messages(const LogCapture& capture)
{
    std::vector<std::string> messages;
    for (const LogCapture::Entry& entry : capture.Entries())
        messages.push_back(entry.message);
    return messages;
}

class ScriptObjectLifetime : public ScriptObjectTest
{
};
} // namespace

// Each row gets its own game object and behaviour. The enabled flag and the OnDisable trace are
// read straight after the call, before a delayed-call pass runs, and the removal is checked
// afterwards. The rows fit a test of delay <= 0 for switching off: -1 and minus infinity pass it,
// 2.5 fails it, and NaN fails it too because a comparison with NaN is false.
TEST_F(ScriptObjectLifetime, DestroyedBehavioursAreSwitchedOffNowOnlyWithoutAPositiveDelay)
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* name;
        float delay;
        // True when the behaviour is already disabled, and its OnDisable has already run, by the
        // time Destroy returns.
        bool disabledAtOnce;
        // Seconds after which the first delayed-call pass finds it gone.
        double goneAfter;
    } cases[] = {
        {"zero", 0.0f, true, 0.0},
        {"negative", -1.0f, true, 0.0},
        {"positive", 2.5f, false, 2.5},
        // Due at once, like 0, but nothing is switched off first.
        {"NaN", kNaN, false, 0.0},
        {"infinite", -std::numeric_limits<float>::infinity(), true, 0.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject* owner = MakeGameObject("A");
        MonoBehaviour* behaviour = AddScript(*owner, kDisableRecorderScript);
        // The pass below frees the behaviour, after which the pointer must not be used; the ID can
        // still be asked about.
        const int behaviourID = behaviour->GetInstanceID();
        // Throws away what the setup recorded, so the trace compared below holds just what Destroy
        // caused.
        TakeTrace();
        LogCapture capture;
        Destroy(behaviour, c.delay);
        // Even with no delay the behaviour still exists here, since the destruction itself waits
        // for the delayed-call pass. That is why the pointer can still be read.
        EXPECT_EQ(behaviour->GetEnabled(), !c.disabledAtOnce);
        EXPECT_EQ(TakeTrace(), c.disabledAtOnce ? Trace{"A/DisableRecorder.OnDisable"} : Trace{});
        // For 2.5 the first pass advances 1.5 seconds and must leave the behaviour alive; the next
        // 1.0 brings the total to 2.5, when it is due. The other rows need a single pass with no
        // time added.
        if (c.goneAfter > 0)
        {
            RunDelayedCalls(c.goneAfter - 1.0);
            EXPECT_TRUE(IsAlive(behaviourID));
            RunDelayedCalls(1.0);
        }
        else
            RunDelayedCalls(0.0);
        EXPECT_FALSE(IsAlive(behaviourID));
        // The one component left is the Transform: destroying a behaviour leaves its game object
        // in place.
        EXPECT_EQ(owner->GetComponentCount(), 1);
        EXPECT_EQ(capture.Count(), 0u);
        DestroyObjectLocked(owner);
    }
}

// Three levels, each with a recorder, tell apart how deep the switching off reaches and how deep
// the destruction reaches.
TEST_F(ScriptObjectLifetime, DestroyingAGameObjectSwitchesOffItsAndItsChildrensBehaviours)
{
    GameObject* root = MakeGameObject("Root");
    GameObject* child = MakeGameObject("Child", root);
    GameObject* grandchild = MakeGameObject("Grandchild", child);
    for (GameObject* gameObject : {root, child, grandchild})
        AddScript(*gameObject, kDisableRecorderScript);
    const int rootID = root->GetInstanceID();
    const int grandchildID = grandchild->GetInstanceID();
    TakeTrace();

    // The positive delay switches nothing off and leaves a call due after one second. The
    // undelayed Destroy below overtakes it, so when the last pass of this test moves on by two
    // seconds, that older call comes due for an object that is already gone.
    Destroy(root, 1.0f);
    EXPECT_EQ(TakeTrace(), Trace{});
    Destroy(root, 0.0f);
    // One level of children only.
    EXPECT_EQ(TakeTrace(), (Trace{"Root/DisableRecorder.OnDisable", "Child/DisableRecorder.OnDisable"}));
    RunDelayedCalls(0.0);
    EXPECT_FALSE(IsAlive(rootID));
    // The grandchild got no OnDisable from the Destroy call, yet it goes with the root, because
    // the destruction covers the whole hierarchy.
    EXPECT_FALSE(IsAlive(grandchildID));
    // The second call finds nothing to destroy.
    RunDelayedCalls(2.0);
}

TEST_F(ScriptObjectLifetime, DestroyTakesAssetsAndScriptableObjectsAndIgnoresNullAndRepeats)
{
    MonoObject* settings = CallScript("CreateInstance", {TypeOf(TestClass("Settings"))});
    const int settingsID = IDOf(settings);
    ASSERT_NE(settingsID, 0);
    TakeTrace();
    LogCapture capture;
    float delay = 0.0f;
    // The same object is scheduled twice before a pass runs. The trace below must still hold a
    // single OnDestroy, so the second scheduled call has no effect.
    CallScript("Destroy", {settings, &delay});
    CallScript("Destroy", {settings, &delay});
    CallScript("Destroy", {nullptr, &delay});
    // Scheduling alone destroys nothing; the object lives until the pass.
    EXPECT_TRUE(IsAlive(settingsID));
    RunDelayedCalls(0.0);
    EXPECT_FALSE(IsAlive(settingsID));
    // The part before the slash is the game object's name, which is empty here because a
    // ScriptableObject has no game object.
    EXPECT_EQ(TakeTrace(), Trace{"/Settings.OnDestroy"});
    // A destroyed object's reference does nothing either.
    CallScript("Destroy", {settings, &delay});
    // The managed object outlasts its engine object, so a script can still hold and pass it.
    CallScript("DestroyImmediate", {settings});
    RunDelayedCalls(0.0);
    // Covers the whole test: the repeat, the null and the dead reference are ignored without a log
    // entry.
    EXPECT_EQ(capture.Count(), 0u);
}

TEST_F(ScriptObjectLifetime, DestroyImmediateIsRefusedInsidePhysicsCallbacksAndWhileDestructionRuns)
{
    GameObject* owner = MakeGameObject("A");
    MonoBehaviour* recorder = AddScript(*owner, kDisableRecorderScript);
    const int recorderID = recorder->GetInstanceID();
    TakeTrace();
    LogCapture capture;

    // Puts the engine in the state it has during physics callbacks. It must be switched back
    // before the direct destruction further down, which would be refused as well.
    SetDisableImmediateDestruction(true);
    DestroyImmediate(recorder);
    DestroyImmediate(owner);
    SetDisableImmediateDestruction(false);
    EXPECT_TRUE(IsAlive(recorderID));
    // An assertion that stops the test, because the next lines index both entries.
    ASSERT_EQ(capture.Count(), 2u);
    EXPECT_EQ(capture.Entries()[0].message,
              "Destroying object immediately is not permitted during physics trigger and "
              "contact callbacks. You must use Destroy instead.");
    // Each refusal carries the ID of the object it was asked to destroy, in call order: first the
    // behaviour, then the game object.
    EXPECT_EQ(capture.Entries()[0].instanceID, recorderID);
    EXPECT_EQ(capture.Entries()[1].instanceID, owner->GetInstanceID());

    capture.Clear();
    // Taken while the behaviour lives, for the call after its destruction.
    MonoObject* recorderTwin = Twin(recorder);
    DestroyImmediate(recorder);
    EXPECT_FALSE(IsAlive(recorderID));
    // No delayed-call pass is run: OnDisable and the removal both happen inside the call.
    EXPECT_EQ(TakeTrace(), Trace{"A/DisableRecorder.OnDisable"});
    EXPECT_EQ(owner->GetComponentCount(), 1);
    // Again: the reference stands for nothing now.
    CallScript("DestroyImmediate", {recorderTwin});
    EXPECT_EQ(capture.Count(), 0u);

    // OnDisable destroying its own behaviour, while the behaviour or its game
    // object is being destroyed.
    for (const bool destroyGameObject : {false, true})
    {
        SCOPED_TRACE(destroyGameObject ? "game object" : "behaviour");
        capture.Clear();
        GameObject* doomed = MakeGameObject("Doomed");
        MonoBehaviour* selfDestroying = AddScript(*doomed, kDestroyingOnDisableScript);
        const int behaviourID = selfDestroying->GetInstanceID();
        const int doomedID = doomed->GetInstanceID();
        // The two branches have different pointer types; casting one to Object* lets the other
        // convert to it.
        DestroyImmediate(destroyGameObject ? static_cast<Object*>(doomed) : selfDestroying);
        // The outer call starts the destruction, OnDisable calls DestroyImmediate again from
        // within, and that inner call is refused with one message. The outer one then finishes, so
        // the behaviour is gone all the same.
        EXPECT_EQ(Messages(capture),
                  std::vector<std::string>{
                      "Destroying object multiple times. Don't use DestroyImmediate in OnDisable."});
        EXPECT_FALSE(IsAlive(behaviourID));
        // Destroying the behaviour spares its game object, which must then be removed by hand. In
        // the other round it is already gone and the pointer is no longer valid.
        EXPECT_EQ(IsAlive(doomedID), !destroyGameObject);
        if (!destroyGameObject)
            DestroyObjectLocked(doomed);
    }
}

// Here no destruction is under way; the behaviour is merely disabled. The DestroyImmediate from
// its OnDisable is still refused, with the same message, and the object survives.
TEST_F(ScriptObjectLifetime, OnDisableCannotDestroyTheBehaviourBeingDisabled)
{
    LogCapture capture;
    GameObject* owner = MakeGameObject("Owner");
    MonoBehaviour* selfDestroying = AddScript(*owner, kDestroyingOnDisableScript);
    const int behaviourID = selfDestroying->GetInstanceID();
    selfDestroying->SetEnabled(false);
    EXPECT_EQ(Messages(capture),
              std::vector<std::string>{
                  "Destroying object multiple times. Don't use DestroyImmediate in OnDisable."});
    // Must hold before the pointer is used again on the next line.
    ASSERT_TRUE(IsAlive(behaviourID));
    EXPECT_FALSE(selfDestroying->GetEnabled());
    DestroyObjectLocked(owner);
}

TEST_F(ScriptObjectLifetime, ScriptableObjectsAreMadeByTypeByNameAndByNew)
{
    LogCapture capture;
    MonoObject* byType = CallScript("CreateInstance", {TypeOf(TestClass("Settings"))});
    ASSERT_NE(IDOf(byType), 0);
    // A ScriptableObject host is enabled before it wakes.
    EXPECT_EQ(TakeTrace(), (Trace{"/Settings.OnEnable", "/Settings.Awake"}));
    // ValueOf returns a boxed int, and mono_object_unbox gives a pointer into that box.
    EXPECT_EQ(*static_cast<int*>(mono_object_unbox(CallScript("ValueOf", {byType}))), 7);
    auto* host = CastWithClassTest<MonoBehaviour>(Object::LookupInstanceIDNoLock(IDOf(byType)));
    ASSERT_NE(host, nullptr);
    // The host is an ordinary MonoBehaviour that belongs to no game object, and its script
    // instance is the very object the script received.
    EXPECT_EQ(host->GetGameObject(), nullptr);
    EXPECT_EQ(host->GetInstance(), byType);

    EXPECT_NE(IDOf(CallScript("CreateInstanceByName", {Text("Settings")})), 0);
    // Editor-only ScriptableObjects are made by type, not by name.
    EXPECT_NE(IDOf(CallScript("CreateInstance", {TypeOf(TestClass("EditorSettings"))})), 0);
    EXPECT_EQ(capture.Count(), 0u);
    // Drops the traces of the two creations above, so that the next comparison sees the
    // constructed object alone.
    TakeTrace();

    // Calling new still produces a working host, with the same two messages as CreateInstance. The
    // difference is the warning, and that the object the script constructed becomes the host's
    // twin.
    MonoObject* constructed = CallScript("NewSettings", {});
    ASSERT_NE(IDOf(constructed), 0);
    EXPECT_EQ(TakeTrace(), (Trace{"/Settings.OnEnable", "/Settings.Awake"}));
    ASSERT_EQ(capture.Count(), 1u);
    EXPECT_EQ(capture.Entries()[0].message,
              "MivraTests.Settings must be instantiated using the "
              "ScriptableObject.CreateInstance method instead of new Settings.");
    // Tests the warning bit by mask, so other bits in the mode do not matter.
    EXPECT_EQ(capture.Entries()[0].mode & kLogModeWarning, kLogModeWarning);
    EXPECT_EQ(Object::LookupInstanceIDNoLock(IDOf(constructed))->GetScriptingObject(), constructed);
}

// Each refusal returns null to the script and logs exactly one error that names the reason.
TEST_F(ScriptObjectLifetime, ScriptableObjectsAreRefusedWithTheReason)
{
    // Both endings start with a space because the class name goes in front. With a null name
    // nothing stands between, so that report has two spaces: "Instance of  couldn't be created".
    const std::string kNoScript = " couldn't be created because there is no script with that name.";
    const std::string kNotScriptable =
        " couldn't be created. The the script class needs to derive from ScriptableObject.";
    const struct
    {
        const char* call;
        // Holds a managed type object or a managed string, depending on the method called.
        void* argument;
        std::string report;
    } cases[] = {
        {"CreateInstance", nullptr, "Instance couldn't be created because type was null."},
        {"CreateInstance", TypeOf(TestClass("Unlisted")), "Instance of Unlisted" + kNoScript},
        {"CreateInstance", TypeOf(TestClass("Receiver")), "Instance of Receiver" + kNotScriptable},
        {"CreateInstanceByName", Text("Unlisted"), "Instance of Unlisted" + kNoScript},
        {"CreateInstanceByName", Text("Receiver"), "Instance of Receiver" + kNotScriptable},
        {"CreateInstanceByName", Text("EditorSettings"), "Instance of EditorSettings" + kNotScriptable},
        {"CreateInstanceByName", nullptr, "Instance of " + kNoScript},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.report);
        LogCapture capture;
        EXPECT_EQ(CallScript(c.call, {c.argument}), nullptr);
        EXPECT_EQ(Messages(capture), std::vector<std::string>{c.report});
        // at() throws if nothing was logged, where plain indexing would read past the end, as the
        // check above does not stop the test.
        EXPECT_EQ(capture.Entries().at(0).mode, kLogModeError);
    }

    // The engine library's own script objects need no script asset.
    {
        LogCapture capture;
        MonoObject* skin = CallScript("CreateInstance", {TypeOf(EngineClass("GUISkin"))});
        ASSERT_NE(skin, nullptr);
        EXPECT_EQ(Object::LookupInstanceIDNoLock(IDOf(skin))->GetScriptingObject(), skin);
        EXPECT_EQ(capture.Count(), 0u);
    }

    // Made with new, a class without script stays a managed object only.
    LogCapture capture;
    // A constructor cannot return null, so the script keeps its object, but without an engine
    // object its ID is 0. Two entries follow in order: the warning about new, then the reason why
    // no host was made.
    MonoObject* unlisted = CallScript("NewUnlisted", {});
    ASSERT_NE(unlisted, nullptr);
    EXPECT_EQ(IDOf(unlisted), 0);
    EXPECT_EQ(Messages(capture),
              (std::vector<std::string>{"MivraTests.Unlisted must be instantiated using the "
                                        "ScriptableObject.CreateInstance method instead of new "
                                        "Unlisted.",
                                        "Instance of Unlisted" + kNoScript}));
}

// Covers successful calls first and then refused ones on the same game object, whose component
// count carries over between the two halves.
TEST_F(ScriptObjectLifetime, ScriptsMakeGameObjectsAndAddComponents)
{
    const struct
    {
        // A null name gives the default "New Game Object".
        const char* given;
        const char* name;
    } names[] = {{"Made", "Made"}, {nullptr, "New Game Object"}, {"", ""}};
    for (const auto& n : names)
    {
        MonoObject* made = CallScript("NewGameObject", {Text(n.given)});
        auto* gameObject = CastWithClassTest<GameObject>(Object::LookupInstanceIDNoLock(IDOf(made)));
        ASSERT_NE(gameObject, nullptr) << n.name;
        EXPECT_STREQ(gameObject->GetName(), n.name);
        EXPECT_TRUE(gameObject->IsActive());
        EXPECT_NE(gameObject->QueryComponent<Transform>(), nullptr);
        // The script's own object is the twin.
        EXPECT_EQ(gameObject->GetScriptingObject(), made);
    }

    GameObject* owner = MakeGameObject("A");
    const int ownerID = owner->GetInstanceID();
    MonoObject* added = CallScript("AddComponent", {Twin(owner), TypeOf(TestClass("Receiver"))});
    // The Transform and the new Receiver. Added components go to the end, so the Receiver is at
    // index 1.
    ASSERT_EQ(owner->GetComponentCount(), 2);
    EXPECT_EQ(IDOf(added), owner->GetComponentAtIndex(1)->GetInstanceID());
    EXPECT_EQ(mono_object_get_class(added), TestClass("Receiver"));
    MonoObject* byName = CallScript("AddComponentByName", {Twin(owner), Text("OtherReceiver")});
    EXPECT_EQ(mono_object_get_class(byName), TestClass("OtherReceiver"));

    const struct
    {
        const char* call;
        void* argument;
        std::string report;
    } refused[] = {
        {"AddComponent", nullptr, ""},
        // A script class without script asset, for which none can be made:
        // nothing is tried, and the report says so.
        {"AddComponent", TypeOf(TestClass("Unlisted")),
         "Can't add script behaviour Unlisted. No script of that class is loaded."},
        // The add operation's own refusal is passed on.
        {"AddComponent", TypeOf(EngineClass("Behaviour")),
         "Can't add component 'Behaviour' to A because such a component is already added to the game "
         "object!"},
        {"AddComponentByName", Text("NoSuchClass"),
         "Can't add component because class 'NoSuchClass' doesn't exist!"},
    };
    for (const auto& r : refused)
    {
        SCOPED_TRACE(r.report);
        LogCapture capture;
        EXPECT_EQ(CallScript(r.call, {Twin(owner), r.argument}), nullptr);
        // Transform, Receiver and OtherReceiver from above; a refused call leaves the count at 3.
        EXPECT_EQ(owner->GetComponentCount(), 3);
        // A null type is turned down silently, so there is no entry to look at below.
        if (r.argument == nullptr)
        {
            EXPECT_EQ(capture.Count(), 0u);
            continue;
        }
        ASSERT_EQ(capture.Count(), 1u);
        EXPECT_EQ(capture.Entries()[0].message, r.report);
        // These refusals are plain log entries, not errors as for ScriptableObjects, and they
        // point to the game object that was to receive the component.
        EXPECT_EQ(capture.Entries()[0].mode, kLogModeLog);
        EXPECT_EQ(capture.Entries()[0].instanceID, ownerID);
    }
}

// A component script class that no script asset names gets a script made
// for it, which gives its behaviours their method and message tables; the
// next add takes the same script.
TEST_F(ScriptObjectLifetime, AComponentScriptWithoutAssetGetsAScriptMadeForIt)
{
    GameObject* owner = MakeGameObject("Unlisted");
    LogCapture capture;
    std::vector<MonoBehaviour*> added;
    // The first round has to make the script and the second has to find it again.
    for (int i = 0; i < 2; ++i)
    {
        MonoObject* twin = CallScript("AddComponent", {Twin(owner), TypeOf(TestClass("UnlistedBehaviour"))});
        ASSERT_NE(twin, nullptr);
        EXPECT_EQ(mono_object_get_class(twin), TestClass("UnlistedBehaviour"));
        added.push_back(CastWithClassTest<MonoBehaviour>(Object::LookupInstanceIDNoLock(IDOf(twin))));
        ASSERT_NE(added.back(), nullptr);
    }
    EXPECT_EQ(capture.Count(), 0u);
    auto* script = static_cast<MonoScript*>(added[0]->GetScript());
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(static_cast<MonoScript*>(added[1]->GetScript()), script);
    EXPECT_EQ(script->GetScriptKind(), kScriptBehaviour);
    EXPECT_EQ(script->GetScriptClassName(), "UnlistedBehaviour");
    EXPECT_EQ(script->GetQualifiedClassName(), "MivraTests.UnlistedBehaviour");
    // The manager finds the same script by its class, which is how a later add can reuse it.
    EXPECT_EQ(GetMonoManager().FindRuntimeScriptForClass(TestClass("UnlistedBehaviour")), script);
    // The collision-stay bit: the physics sends its messages to the game
    // object, which passes them on.
    EXPECT_EQ(added[0]->GetSupportedMessages(), 1u);
    // Sent once to the game object; the trace has two lines because both behaviours receive it.
    owner->SendMessage(kCollisionStay, MessageData(kMsgParamCollision, 0));
    EXPECT_EQ(TakeTrace(), (Trace{"Unlisted/UnlistedBehaviour.OnCollisionStay",
                                  "Unlisted/UnlistedBehaviour.OnCollisionStay"}));
}
