// The order of a script behaviour's callbacks: read from a file, added at
// run time, cloned, disabled, on inactive game objects, with Awake disabling
// or destroying it, without a usable script, and as a ScriptableObject host.
#include "BehaviourTestSupport.h"

#include "Runtime/GameCode/CloneObject.h"
#include "Tests/TestSupport/LogCapture.h"

using namespace behaviourtest;

namespace
{
// Adds shorthand for reaching level objects and their behaviours; the host and the trace come from
// the base fixture.
class MonoBehaviourLifecycle : public ScriptHostTest
{
protected:
    GameObject* LoadGameObject(int localID)
    {
        return CastWithClassTest<GameObject>(LoadLevelObject(localID));
    }
    // The cast is unchecked, so the index must name a script behaviour. Index 0 fits objects whose
    // script is their first component, but not one that had a camera added before its scripts.
    MonoBehaviour* BehaviourOf(GameObject& gameObject, int index = 0)
    {
        return static_cast<MonoBehaviour*>(gameObject.GetComponentAtIndex(index));
    }
};

// Picks out the warnings logged against one object, in the order they were logged. Matching on
// instance ID keeps apart several behaviours that load under the same capture.
std::vector<std::string> WarningsFor(const LogCapture& capture, int instanceID)
{
    std::vector<std::string> warnings;
    for (const LogCapture::Entry& entry : capture.Entries())
    {
        if (entry.instanceID == instanceID && entry.mode == kLogModeWarning)
            warnings.push_back(entry.message);
    }
    return warnings;
}
} // namespace

TEST_F(MonoBehaviourLifecycle, BehavioursReadFromAFileWakeAtTheirPoints)
{
    // With OnEnable, Awake runs as the behaviour is enabled during the load;
    // without it, at the next delayed-call pass; Start always waits for one.
    LoadGameObject(10);
    EXPECT_EQ(TakeTrace(), (Trace{"FromFile.Awake", "FromFile.OnEnable"}));
    LoadGameObject(12);
    GameObject* inactive = LoadGameObject(14);
    GameObject* disabled = LoadGameObject(16);
    // None of the three wakes during its load: one has no OnEnable, one sits on an inactive game
    // object and one is disabled.
    EXPECT_EQ(TakeTrace(), Trace{});

    RunFrame();
    // Both pending Awakes run before the first Start. DisabledInFile wakes although it is
    // disabled, but gets no Start, and Inactive does not appear at all.
    EXPECT_EQ(TakeTrace(),
              (Trace{"Quiet.Awake", "DisabledInFile.Awake", "FromFile.Start", "Quiet.Start",
                     "FromFile.FixedUpdate", "FromFile.Update", "Quiet.Update", "FromFile.LateUpdate"}));

    // The inactive game object's behaviour wakes when it is activated.
    inactive->Activate();
    EXPECT_EQ(TakeTrace(), (Trace{"Inactive.Awake", "Inactive.OnEnable"}));
    // The disabled behaviour is awake, and starts once enabled.
    BehaviourOf(*disabled)->SetEnabled(true);
    // Enabling adds no second Awake, and Start is still left for the next frame.
    EXPECT_EQ(TakeTrace(), (Trace{"DisabledInFile.OnEnable"}));
    // Two fixed steps in one frame: the group of three FixedUpdates appears twice, while Update
    // and LateUpdate run once. Both Starts come before the first step.
    RunFrame(2);
    EXPECT_EQ(TakeTrace(),
              (Trace{"Inactive.Start", "DisabledInFile.Start", "FromFile.FixedUpdate", "Inactive.FixedUpdate",
                     "DisabledInFile.FixedUpdate", "FromFile.FixedUpdate", "Inactive.FixedUpdate",
                     "DisabledInFile.FixedUpdate", "FromFile.Update", "Quiet.Update", "Inactive.Update",
                     "DisabledInFile.Update", "FromFile.LateUpdate", "Inactive.LateUpdate",
                     "DisabledInFile.LateUpdate"}));

    // Deactivation disables; reactivation enables again without a second Awake or Start.
    inactive->Deactivate(kDeactivateNormally);
    EXPECT_EQ(TakeTrace(), (Trace{"Inactive.OnDisable"}));
    inactive->Activate();
    EXPECT_EQ(TakeTrace(), (Trace{"Inactive.OnEnable"}));
}

TEST_F(MonoBehaviourLifecycle, AnAwakeThatDisablesOrDestroysPreventsItsEnabling)
{
    GameObject* disabling = LoadGameObject(18);
    // OnDisable is heard without an OnEnable before it, because Awake turns the behaviour off
    // while it is still being enabled.
    EXPECT_EQ(TakeTrace(), (Trace{"AwakeDisables.Awake", "AwakeDisables.OnDisable"}));
    // The GUI list shows whether enabling went on after Awake; an empty list means the behaviour
    // was not joined to the GUI pass.
    EXPECT_TRUE(GetGUIBehaviours().IsEmpty());
    GameObject* destroying = LoadGameObject(20);
    // The trace looks the same as for disabling, since Destroy disables at once and leaves the
    // removal to a delayed call.
    EXPECT_EQ(TakeTrace(), (Trace{"AwakeDestroys.Awake", "AwakeDestroys.OnDisable"}));

    RunFrame();
    // Neither starts; the destroyed one is gone after the first pass, without OnDestroy.
    EXPECT_EQ(TakeTrace(), Trace{});
    // The game object itself survives; just its one component has been removed.
    EXPECT_EQ(destroying->GetComponentCount(), 0);

    // Enabled again, the first one joins everything it skipped.
    BehaviourOf(*disabling)->SetEnabled(true);
    EXPECT_EQ(TakeTrace(), (Trace{"AwakeDisables.OnEnable"}));
    // The skipped registration is made up by the later enabling, and happens once.
    EXPECT_EQ(GetGUIBehaviours().Count(), 1);
    RunFrame();
    // Awake does not run again, so it cannot disable the behaviour a second time, and Start is
    // finally reached.
    EXPECT_EQ(TakeTrace(), (Trace{"AwakeDisables.Start"}));
    BehaviourOf(*disabling)->SetEnabled(false);
    EXPECT_TRUE(GetGUIBehaviours().IsEmpty());
}

TEST_F(MonoBehaviourLifecycle, AnOnEnableThatDisablesJoinsNothingMore)
{
    AddScript(*MakeGameObject("EnableDisables"), kDisablingOnEnableScript);
    // Here the script turns itself off one step later, inside OnEnable, so both callbacks are
    // recorded before AddScript returns.
    EXPECT_EQ(TakeTrace(), (Trace{"EnableDisables.OnEnable", "EnableDisables.OnDisable"}));
    EXPECT_TRUE(GetGUIBehaviours().IsEmpty());
}

TEST_F(MonoBehaviourLifecycle, MissingAndUnusableScriptsAreReportedAndGetNoInstance)
{
    // Opened before the load, because the warnings are logged while the behaviours are being read.
    LogCapture capture;
    GameObject* gameObject = LoadGameObject(22);
    // No reference, a class the assembly lacks, a class of the wrong base, an
    // abstract class, a reference to nothing and one to an object that is no script.
    ASSERT_EQ(gameObject->GetComponentCount(), 6);
    // Indexed by component. Each entry holds exactly one message, so a warning logged twice for
    // the same behaviour fails as surely as a missing one.
    const std::vector<std::string> expected[] = {
        {"The referenced script on this Behaviour is missing!"},
        {"The class defined in script file named 'NoSuchClassScript' does not match the file name!\n(class "
         "'NoSuchClass' looked for in the assembly 'BehaviourTestGame.dll')"},
        {"The class defined in the script is not derived from MonoBehaviour or ScriptableObject!"},
        {"The class in script file named 'AbstractBehaviour' is abstract. Change script to be not abstract!"},
        {"The referenced script on this Behaviour is missing!"},
        {"The referenced script on this Behaviour is missing!"}};
    for (int index = 0; index < 6; ++index)
    {
        MonoBehaviour* behaviour = BehaviourOf(*gameObject, index);
        EXPECT_EQ(WarningsFor(capture, behaviour->GetInstanceID()), expected[index]) << index;
        EXPECT_EQ(behaviour->GetInstance(), nullptr);
        // With no message bits set, the game object has nothing to route to these behaviours.
        EXPECT_EQ(behaviour->GetSupportedMessages(), 0u);
    }
    EXPECT_EQ(BehaviourOf(*gameObject, 1)->GetScriptKind(), kScriptClassNotFound);
    EXPECT_EQ(BehaviourOf(*gameObject, 3)->GetScriptKind(), kScriptAbstract);
    RunFrame();
    // The frame passes over all six without a recorded callback.
    EXPECT_EQ(TakeTrace(), Trace{});

    // An empty reference is reported each time it is set; an unchanged script is not.
    capture.Clear();
    // Component 0 is the one with no reference.
    MonoBehaviour* empty = BehaviourOf(*gameObject, 0);
    empty->SetScript(PPtr<MonoScript>());
    empty->SetScript(PPtr<MonoScript>());
    BehaviourOf(*gameObject, 1)->SetScript(BehaviourOf(*gameObject, 1)->GetScript());
    EXPECT_EQ(WarningsFor(capture, empty->GetInstanceID()),
              (std::vector<std::string>(2, "The referenced script on this Behaviour is missing!")));
    // Counts entries for all objects. The two empty assignments account for both, so setting
    // component 1 to the script it already has logged nothing.
    EXPECT_EQ(capture.Count(), 2u);

    // A script that was never bound.
    capture.Clear();
    auto* unbound = NewObject<MonoScript>();
    // Giving the script a class name does not bind it, even though the name is that of a real
    // class; the warning quotes this name.
    unbound->SetScriptClassName("Recorder");
    auto* behaviour = NewObject<MonoBehaviour>();
    behaviour->SetScript(PPtr<MonoScript>(unbound));
    EXPECT_EQ(
        WarningsFor(capture, behaviour->GetInstanceID()),
        (std::vector<std::string>{"The class in script file named 'Recorder' is not yet initialized!"}));
    EXPECT_EQ(behaviour->GetInstance(), nullptr);
    // The behaviour goes before the script it refers to. Neither belongs to a game object, so
    // TearDown would not reach them.
    DestroyObjectLocked(behaviour);
    DestroyObjectLocked(unbound);
}

TEST_F(MonoBehaviourLifecycle, AddedAndClonedBehavioursWakeBeforeTheCallReturns)
{
    GameObject* gameObject = MakeGameObject("Added");
    MonoBehaviour* added = AddScript(*gameObject, kRecorderScript);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(TakeTrace(), (Trace{"Added.Awake", "Added.OnEnable"}));

    // DuplicateObject does not go through MakeGameObject, so the clone has to be destroyed by this
    // test.
    auto* clone = CastWithClassTest<GameObject>(DuplicateObject(*gameObject));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(TakeTrace(), (Trace{"Added(Clone).Awake", "Added(Clone).OnEnable"}));
    MonoBehaviour* cloned = BehaviourOf(*clone);
    // The clone shares the script asset but has a managed object of its own, so changing one
    // leaves the fields of the other alone.
    EXPECT_NE(cloned->GetInstance(), added->GetInstance());
    EXPECT_EQ(cloned->GetScript(), added->GetScript());

    RunFrame();
    // Each phase runs through both behaviours, in the order they were enabled, before the next
    // phase begins.
    EXPECT_EQ(TakeTrace(),
              (Trace{"Added.Start", "Added(Clone).Start", "Added.FixedUpdate", "Added(Clone).FixedUpdate",
                     "Added.Update", "Added(Clone).Update", "Added.LateUpdate", "Added(Clone).LateUpdate"}));

    // A component script gets only OnDisable when its game object goes.
    DestroyObjectLocked(clone);
    EXPECT_EQ(TakeTrace(), (Trace{"Added(Clone).OnDisable"}));
    // Zero fixed steps, which is why no FixedUpdate shows; the destroyed clone has left the Update
    // and LateUpdate passes too.
    RunFrame(0);
    EXPECT_EQ(TakeTrace(), (Trace{"Added.Update", "Added.LateUpdate"}));
}

TEST_F(MonoBehaviourLifecycle, DisablingBeforeStartDelaysStartUntilTheNextEnabling)
{
    GameObject* gameObject = MakeGameObject("Early");
    MonoBehaviour* behaviour = AddScript(*gameObject, kRecorderScript);
    // Disabled before any frame has run, while Start is still waiting for its delayed-call pass.
    behaviour->SetEnabled(false);
    EXPECT_EQ(TakeTrace(), (Trace{"Early.Awake", "Early.OnEnable", "Early.OnDisable"}));
    RunFrame();
    EXPECT_EQ(TakeTrace(), Trace{});
    // Start was dropped and not merely left unrecorded: the behaviour still counts as not started,
    // which lets the next enabling schedule it again.
    EXPECT_FALSE(behaviour->IsStartCalled());

    behaviour->SetEnabled(true);
    EXPECT_EQ(TakeTrace(), (Trace{"Early.OnEnable"}));
    RunFrame();
    EXPECT_EQ(TakeTrace(), (Trace{"Early.Start", "Early.FixedUpdate", "Early.Update", "Early.LateUpdate"}));
}

TEST_F(MonoBehaviourLifecycle, ScriptableObjectHostsEnableBeforeAwakeAndHearTheirDestruction)
{
    // As ScriptableObject creation makes one.
    auto* host = NewObject<MonoBehaviour>();
    // Set before any callback runs, because the trace entries carry the name.
    host->SetName("Host");
    host->SetScript(PPtr<MonoScript>(LoadScript(kScriptableRecorderScript)));
    host->ResetToDefaults();
    host->ResetWithContext();
    host->OnAfterLoad(4);
    EXPECT_EQ(host->GetScriptKind(), kScriptScriptableObject);
    EXPECT_STREQ(host->GetName(), "Host");
    // The reverse of a component script, where Awake comes before OnEnable.
    EXPECT_EQ(TakeTrace(), (Trace{"Host.OnEnable", "Host.Awake"}));

    // No game object, so no update pass reaches it.
    RunFrame();
    EXPECT_EQ(TakeTrace(), Trace{});

    // Fetched now, since the host cannot be asked for it once destroyed.
    MonoObject* instance = host->GetInstance();
    DestroyObjectLocked(host);
    // Unlike a component script, which hears OnDisable alone, a host without a game object is also
    // told of its destruction.
    EXPECT_EQ(TakeTrace(), (Trace{"Host.OnDisable", "Host.OnDisableINTERNAL", "Host.OnDestroy"}));
    // An ID of 0 shows that the managed object no longer points at a native one.
    EXPECT_EQ(GetScriptingInstanceID(instance), 0);
}

TEST_F(MonoBehaviourLifecycle, ImageFiltersJoinTheCameraInComponentOrder)
{
    GameObject* gameObject = MakeGameObject("Effects");
    std::string error;
    auto* camera =
        static_cast<Camera*>(AddComponentToGameObject(*gameObject, Camera::kClassID, nullptr, &error));
    ASSERT_NE(camera, nullptr) << error;
    MonoBehaviour* first = AddScript(*gameObject, kImageEffectScript);
    AddScript(*gameObject, kQuietRecorderScript);
    // The quiet script in between takes up an index, which makes a gap between the two filters.
    MonoBehaviour* second = AddScript(*gameObject, kImageEffectScript);
    // After the Transform the camera requires, and the camera.
    EXPECT_EQ(first->GetImageFilterOrder(), 2);
    // The order is the component index: Transform 0, camera 1, first effect 2, quiet script 3,
    // second effect 4.
    EXPECT_EQ(second->GetImageFilterOrder(), 4);

    // Joining again after the second keeps the component order.
    first->SetEnabled(false);
    EXPECT_EQ(camera->filters, (std::vector<ImageFilter*>{second}));
    first->SetEnabled(true);
    // The first filter rejoins with order 2 while the list holds order 4, so it is inserted in
    // front and not appended.
    EXPECT_EQ(camera->filters, (std::vector<ImageFilter*>{first, second}));
    // Clears the entries left by adding and toggling the scripts, so that just the render calls
    // remain.
    TakeTrace();
    for (ImageFilter* filter : camera->filters)
        filter->RenderImageFilter(nullptr, nullptr);
    EXPECT_EQ(TakeTrace(), (Trace{"Effects.OnRenderImage", "Effects.OnRenderImage"}));

    auto* detached = NewObject<MonoBehaviour>();
    // Without a game object there is no component index to report.
    EXPECT_EQ(detached->GetImageFilterOrder(), -1);
    DestroyObjectLocked(detached);
}

TEST_F(MonoBehaviourLifecycle, AThrowingCallbackIsLoggedAndThePassGoesOn)
{
    LogCapture capture;
    MonoBehaviour* thrower = AddScript(*MakeGameObject("Thrower"), kThrowingUpdateScript);
    // Added after the thrower, so its Update comes later in the same pass and shows that the
    // exception did not cut the pass short.
    AddScript(*MakeGameObject("After"), kQuietRecorderScript);
    RunFrame();
    EXPECT_EQ(TakeTrace(), (Trace{"After.Awake", "After.Start", "After.Update"}));
    // Collects the entries of any log mode that name the thrower. It holds the capture by
    // reference, so it can be used again after Clear.
    const auto reportOf = [&]
    {
        std::vector<LogCapture::Entry> reports;
        for (const LogCapture::Entry& entry : capture.Entries())
        {
            if (entry.instanceID == thrower->GetInstanceID())
                reports.push_back(entry);
        }
        return reports;
    };
    const std::vector<LogCapture::Entry> fromPass = reportOf();
    // One exception gives one report, not one from the callback and another from the pass.
    ASSERT_EQ(fromPass.size(), 1u);
    EXPECT_NE(fromPass[0].message.find("thrown by Update"), std::string::npos);
    // The stack trace must name both the method that threw and the callback that called it.
    EXPECT_NE(fromPass[0].trace.find("ThrowingUpdate:Fail()"), std::string::npos) << fromPass[0].trace;
    EXPECT_NE(fromPass[0].trace.find("ThrowingUpdate:Update()"), std::string::npos) << fromPass[0].trace;

    // The pass's direct call reports exactly what a reflective call does.
    capture.Clear();
    // True means the method was found and invoked; the exception it throws is logged and does not
    // turn the result false.
    EXPECT_TRUE(thrower->CallMethodByName("Update"));
    const std::vector<LogCapture::Entry> fromInvoke = reportOf();
    ASSERT_EQ(fromInvoke.size(), 1u);
    EXPECT_EQ(fromPass[0].message, fromInvoke[0].message);
    EXPECT_EQ(fromPass[0].trace, fromInvoke[0].trace);
    EXPECT_EQ(fromPass[0].logType, fromInvoke[0].logType);
}

// The script's Update has a return value, which the pass must discard without upsetting the call.
// Two frames give two calls, so the first does no harm to the second.
TEST_F(MonoBehaviourLifecycle, AnUpdateThatReturnsAValueIsCalledEachFrame)
{
    AddScript(*MakeGameObject("Wide"), kWideReturningUpdateScript);
    RunFrame();
    RunFrame();
    EXPECT_EQ(TakeTrace(), (Trace{"Wide.Update", "Wide.Update"}));
}

TEST_F(MonoBehaviourLifecycle, TheInstanceIsMadeOnceWithItsConstructorAndReleasedWithItsScript)
{
    MonoScript* script = LoadScript(kEnumeratingStartScript);
    // A Start that returns an enumerator fills one slot of the method table and leaves the plain
    // one empty, which is how the two forms are told apart.
    EXPECT_NE(script->GetMethodTable()[kScriptStart], nullptr);
    EXPECT_EQ(script->GetMethodTable()[kScriptStartPlain], nullptr);
    MonoBehaviour* behaviour = AddScript(*MakeGameObject("Enumerating"), kEnumeratingStartScript);
    // A single constructor entry: adding the component creates one managed object and no spare.
    EXPECT_EQ(TakeTrace(), (Trace{"Enumerating..ctor"}));
    // Start runs as a coroutine, up to its first yield.
    RunFrame();
    EXPECT_TRUE(behaviour->IsStartCalled());
    EXPECT_EQ(TakeTrace(), (Trace{"Enumerating.Start"}));

    // Releasing detaches the instance; recreating makes a new one, without a second Awake.
    MonoObject* old = behaviour->GetInstance();
    behaviour->ReleaseScriptInstance();
    EXPECT_EQ(behaviour->GetInstance(), nullptr);
    EXPECT_EQ(GetScriptingInstanceID(old), 0);
    behaviour->RecreateScriptInstance();
    EXPECT_NE(behaviour->GetInstance(), nullptr);
    // The awake state lives in the native behaviour and survives the change of instance, so the
    // trace below holds a constructor call and nothing else.
    EXPECT_TRUE(behaviour->IsAwakeCalled());
    EXPECT_EQ(TakeTrace(), (Trace{"Enumerating..ctor"}));
}
