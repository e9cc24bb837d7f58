// What scripts ask about engine objects by managed type: components by type,
// interface and name, loaded objects in the three find modes, comparisons of
// managed objects, and built-in resources.
#include "ScriptObjectTestSupport.h"

#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Mono/TextAsset.h"
#include "Tests/TestSupport/LogCapture.h"

#include <algorithm>
#include <mono/metadata/appdomain.h>

using namespace scriptobjecttest;

namespace
{
// A null result reads as 0 here, so the tables below write "nothing found" as 0.
int IDOf(MonoObject* twin)
{
    return GetScriptingInstanceID(twin);
}

// Instance IDs are given out at run time, so the expected lists are built in a convenient order
// and sorted here to match the order of the search results.
std::vector<int> Sorted(std::vector<int> instanceIDs)
{
    std::sort(instanceIDs.begin(), instanceIDs.end());
    return instanceIDs;
}

// The tests depend on the order in which the components are added: "first match" and "component
// order" are both measured against it.
class ScriptObjectQueries : public ScriptObjectTest
{
protected:
    void SetUp() override
    {
        // The base must be set up first, since game objects and scripts are made right after it.
        ScriptObjectTest::SetUp();
        // A: Transform, Receiver, Silent, OtherReceiver, Receiver
        owner = MakeGameObject("A");
        transform = owner->QueryComponent<Transform>();
        first = AddScript(*owner, kReceiverScript);
        silent = AddScript(*owner, kSilentScript);
        other = AddScript(*owner, kOtherReceiverScript);
        last = AddScript(*owner, kReceiverScript);
    }

    GameObject* owner = nullptr;
    Transform* transform = nullptr;
    // The first script behaviour, right after the Transform, and so the answer for Behaviour and
    // MonoBehaviour as well as for Receiver.
    MonoBehaviour* first = nullptr;
    // Stands between the Receivers without being one, so a search for Receiver has to skip it.
    MonoBehaviour* silent = nullptr;
    // Also counts as a Receiver and is the one component that answers to ISpeaker, so it tests
    // matching by base class and by interface.
    MonoBehaviour* other = nullptr;
    // Has the same class as first. It must not be returned when a single match is wanted, but must
    // appear in the lists.
    MonoBehaviour* last = nullptr;
};
} // namespace

// Every type is asked for twice, through the game object and through one of its components, and
// both must give the same answer.
TEST_F(ScriptObjectQueries, GetComponentFindsTheFirstMatchByEngineClassScriptClassOrInterface)
{
    const struct
    {
        const char* name;
        MonoClass* type;
        Object* expected;
    } cases[] = {
        {"Component", EngineClass("Component"), transform},
        // An engine class: the first behaviour of any kind.
        {"Behaviour", EngineClass("Behaviour"), first},
        {"MonoBehaviour", EngineClass("MonoBehaviour"), first},
        {"Receiver", TestClass("Receiver"), first},
        {"OtherReceiver", TestClass("OtherReceiver"), other},
        {"ISpeaker", TestClass("ISpeaker"), other},
        {"Silent", TestClass("Silent"), silent},
        {"Settings", TestClass("Settings"), nullptr},
        {"Camera", EngineClass("Camera"), nullptr},
        {"Texture", EngineClass("Texture"), nullptr},
        // Names no registered engine class.
        {"ScriptableObject", EngineClass("ScriptableObject"), nullptr},
        {"null", nullptr, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Null stands for no match, which IDOf reports as 0.
        const int expected = c.expected != nullptr ? c.expected->GetInstanceID() : 0;
        EXPECT_EQ(IDOf(CallScript("GetComponent", {Twin(owner), TypeOf(c.type)})), expected);
        // Asking through silent searches its whole game object, not the components after it:
        // Receiver still gives first, which comes before it.
        EXPECT_EQ(IDOf(CallScript("GetComponentFromComponent", {Twin(silent), TypeOf(c.type)})), expected);
    }
}

TEST_F(ScriptObjectQueries, GetComponentsCollectsEveryMatchInComponentOrder)
{
    const int transformID = transform->GetInstanceID();
    const int firstID = first->GetInstanceID();
    const int otherID = other->GetInstanceID();
    const int lastID = last->GetInstanceID();
    const struct
    {
        const char* name;
        MonoClass* type;
        std::vector<int> expected;
    } cases[] = {
        {"Receiver", TestClass("Receiver"), {firstID, otherID, lastID}},
        {"Component",
         EngineClass("Component"),
         {transformID, firstID, silent->GetInstanceID(), otherID, lastID}},
        {"ISpeaker", TestClass("ISpeaker"), {otherID}},
        {"ScriptableObject", EngineClass("ScriptableObject"), {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A Mono array is an object, but the C API declares the two as unrelated structs, hence
        // the reinterpret_cast.
        auto* found =
            reinterpret_cast<MonoArray*>(CallScript("GetComponents", {Twin(owner), TypeOf(c.type)}));
        // A type without matches, such as ScriptableObject here, gives an empty array. Null is
        // kept for a null type, as checked after the loop.
        ASSERT_NE(found, nullptr);
        // Compared without sorting, because the order of the components is part of the result.
        EXPECT_EQ(InstanceIDsOf(found), c.expected);
        // Without the typed flag the elements are Components, whatever was asked for.
        EXPECT_EQ(ElementClassName(found), "Component");
    }
    EXPECT_EQ(CallScript("GetComponents", {Twin(owner), nullptr}), nullptr);

    // The typed forms make arrays of the type asked for, interfaces too.
    auto* speakers = reinterpret_cast<MonoArray*>(CallScript("GetSpeakers", {Twin(owner)}));
    EXPECT_EQ(InstanceIDsOf(speakers), std::vector<int>{otherID});
    EXPECT_EQ(ElementClassName(speakers), "ISpeaker");
    // Asked through the Transform, which answers for its game object. The OtherReceiver fits into
    // the Receiver array because it counts as one.
    auto* receivers = reinterpret_cast<MonoArray*>(CallScript("GetReceivers", {Twin(transform)}));
    EXPECT_EQ(InstanceIDsOf(receivers), (std::vector<int>{firstID, otherID, lastID}));
    EXPECT_EQ(ElementClassName(receivers), "Receiver");
}

// Names follow the same matching as types: "Behaviour" gives the first behaviour of any kind, and
// "Receiver" the first Receiver. A known name without a match and an unknown name both end in
// null.
TEST_F(ScriptObjectQueries, GetComponentByNameTakesEngineComponentNamesThenScriptNames)
{
    const struct
    {
        const char* name;
        Object* expected;
    } cases[] = {
        {"Transform", transform},
        {"Behaviour", first},
        {"Receiver", first},
        {"OtherReceiver", other},
        // A script that no component here uses.
        {"Settings", nullptr},
        // An engine class that is no component, and no script either.
        {"Texture", nullptr},
        {"NoSuchClass", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int expected = c.expected != nullptr ? c.expected->GetInstanceID() : 0;
        EXPECT_EQ(IDOf(CallScript("GetComponentByName", {Twin(owner), Text(c.name)})), expected);
    }
}

// The objects are laid out so that each mode gives a different list. Mode 1 finds scene objects,
// mode 0 adds the shared assets, and mode 2 adds hidden objects, built-in resources and behaviours
// of inactive game objects.
TEST_F(ScriptObjectQueries, FindObjectsOfTypeSortsByInstanceIDAndFiltersByMode)
{
    // Files: the script assets and "readme" (shared assets), "notes.txt"
    // (built-in resources, hidden from searches).
    std::vector<int> persistentTexts;
    // Script assets are found in searches for TextAsset too, so each one has to be in the expected
    // list. Loading them here makes sure they are in memory and gives their IDs.
    for (int localID :
         {int(kReceiverScript), int(kOtherReceiverScript), int(kSilentScript), int(kDestroyerScript),
          int(kDisableRecorderScript), int(kDestroyingOnDisableScript), int(kSettingsScript),
          int(kOtherSettingsScript), int(kEditorSettingsScript), kSharedTextAsset})
        persistentTexts.push_back(LoadSharedObject(localID)->GetInstanceID());
    const int notesID = LoadBuiltinObject(kBuiltinNotes)->GetInstanceID();

    // Made at run time and stored in no file, so it counts as a scene object.
    auto* text = static_cast<TextAsset*>(
        Object::CreateObjectByClassID(TextAsset::kClassID, 0, nullptr, kCreateObjectDefault));
    auto* hidden = static_cast<TextAsset*>(
        Object::CreateObjectByClassID(TextAsset::kClassID, 0, nullptr, kCreateObjectDefault));
    // With this flag the object drops out of modes 0 and 1 and is found in mode 2 alone.
    hidden->SetHideFlags(4);
    GameObject* off = MakeGameObject("Off");
    MonoBehaviour* offReceiver = AddScript(*off, kReceiverScript);
    // The behaviour stays loaded but leaves the scene search: three receivers are expected in mode
    // 1 and four in mode 2.
    off->Deactivate(kDeactivateNormally);
    const int settingsID = IDOf(CallScript("CreateInstance", {TypeOf(TestClass("Settings"))}));
    ASSERT_NE(settingsID, 0);

    // The lists build on each other: the assets and text for mode 0, then hidden and the built-in
    // notes on top for mode 2.
    std::vector<int> includingAssets = persistentTexts;
    includingAssets.push_back(text->GetInstanceID());
    std::vector<int> all = includingAssets;
    all.push_back(hidden->GetInstanceID());
    all.push_back(notesID);
    const struct
    {
        const char* name;
        MonoClass* type;
        int mode;
        std::vector<int> expected;
    } cases[] = {
        {"scene texts", EngineClass("TextAsset"), 1, {text->GetInstanceID()}},
        {"texts with assets", EngineClass("TextAsset"), 0, Sorted(includingAssets)},
        {"all texts", EngineClass("TextAsset"), 2, Sorted(all)},
        // Behaviours of inactive game objects are no scene objects.
        {"scene receivers", TestClass("Receiver"), 1,
         Sorted({first->GetInstanceID(), other->GetInstanceID(), last->GetInstanceID()})},
        {"all receivers", TestClass("Receiver"), 2,
         Sorted({first->GetInstanceID(), other->GetInstanceID(), last->GetInstanceID(),
                 offReceiver->GetInstanceID()})},
        {"scene speakers", TestClass("OtherReceiver"), 1, {other->GetInstanceID()}},
        // ScriptableObject instances belong to the scene.
        {"scene settings", TestClass("Settings"), 1, {settingsID}},
        {"scene game objects", EngineClass("GameObject"), 1, {owner->GetInstanceID()}},
        {"all game objects", EngineClass("GameObject"), 2,
         Sorted({owner->GetInstanceID(), off->GetInstanceID()})},
    };
    LogCapture capture;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The call needs the address of a modifiable int, and the table row is const.
        int mode = c.mode;
        auto* found = reinterpret_cast<MonoArray*>(CallScript("Find", {TypeOf(c.type), &mode}));
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(InstanceIDsOf(found), c.expected);
        // Unlike GetComponents without its typed flag, the array has the type that was asked for.
        EXPECT_EQ(ElementClassName(found), mono_class_get_name(c.type));
    }
    EXPECT_EQ(capture.Count(), 0u);

    const struct
    {
        MonoClass* type;
        const char* report;
    } refused[] = {
        {nullptr, "FindAllObjectsOfType: Invalid Type"},
        {TestClass("ISpeaker"),
         "FindAllObjectsOfType: The type has to be derived from Object. Type is ISpeaker."},
        {mono_get_string_class(),
         "FindAllObjectsOfType: The type has to be derived from Object. Type is String."},
    };
    for (const auto& r : refused)
    {
        capture.Clear();
        int mode = 1;
        EXPECT_EQ(CallScript("Find", {TypeOf(r.type), &mode}), nullptr);
        // Looks for the report among the entries and does not demand that it is the only one.
        EXPECT_TRUE(capture.Contains(r.report)) << r.report;
    }
}

// Deciding whether a behaviour belongs to the scene loads its unloaded
// script: the objects after it are decided again and their twins taken anew.
// The behaviour itself lost its script instance with the script, so it has
// no twin to give.
TEST_F(ScriptObjectQueries, FindObjectsOfTypeHoldsWhenDecidingLoadsAnObject)
{
    // Silent is used by one behaviour, so unloading its script leaves the three Receivers with
    // theirs.
    Object* script = LoadSharedObject(kSilentScript);
    const int scriptID = script->GetInstanceID();
    // Frees the object in memory without destroying it for good: it can be loaded again under the
    // same ID. The pointer is invalid from here on.
    FreeObjectMemory(script);
    // If the script were still loaded, the search would have nothing to load and the test would
    // show nothing.
    ASSERT_FALSE(IsAlive(scriptID));

    int mode = 1;
    auto* found =
        reinterpret_cast<MonoArray*>(CallScript("Find", {TypeOf(EngineClass("MonoBehaviour")), &mode}));
    ASSERT_NE(found, nullptr);
    // Nothing else here loads the script, so its return shows that the search did.
    EXPECT_TRUE(IsAlive(scriptID));
    EXPECT_EQ(InstanceIDsOf(found),
              Sorted({first->GetInstanceID(), other->GetInstanceID(), last->GetInstanceID()}));
    EXPECT_EQ(ElementClassName(found), std::string("MonoBehaviour"));
}

// Equality goes by the engine objects behind the references. A reference whose object is gone
// counts as null, so it equals null and other such references, but not a live object.
TEST_F(ScriptObjectQueries, DestroyedObjectsCompareEqualToNullAndToEachOther)
{
    // The twins are taken while their objects live, as they cannot be asked for after the
    // destruction below.
    MonoObject* firstTwin = Twin(first);
    MonoObject* lastTwin = Twin(last);
    MonoObject* ownerTwin = Twin(owner);
    GameObject* doomed = MakeGameObject("Doomed");
    MonoObject* doomedTwin = Twin(doomed);
    // The Transform goes with its game object, which gives two different managed objects that are
    // both destroyed.
    MonoObject* doomedTransformTwin = Twin(doomed->QueryComponent<Transform>());
    DestroyObjectLocked(doomed);
    // An unloaded object of a file is loaded again to be compared.
    Object* readme = LoadSharedObject(kSharedTextAsset);
    const int readmeID = readme->GetInstanceID();
    MonoObject* readmeTwin = Twin(readme);
    // Unloaded, not destroyed: comparing the twin with null must answer false, unlike for the
    // destroyed ones.
    FreeObjectMemory(readme);

    const struct
    {
        const char* name;
        MonoObject* lhs;
        MonoObject* rhs;
        bool equal;
    } cases[] = {
        {"the same live object", firstTwin, firstTwin, true},
        {"two live objects", firstTwin, lastTwin, false},
        {"live and null", ownerTwin, nullptr, false},
        {"null and null", nullptr, nullptr, true},
        {"destroyed and null", doomedTwin, nullptr, true},
        {"null and destroyed", nullptr, doomedTwin, true},
        {"two destroyed objects", doomedTwin, doomedTransformTwin, true},
        {"destroyed and live", doomedTwin, ownerTwin, false},
        {"unloaded and null", readmeTwin, nullptr, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CallScriptBool("Compare", {c.lhs, c.rhs}), c.equal);
    }
    // The comparison brought the object back under its old ID.
    EXPECT_TRUE(IsAlive(readmeID));
}

// A resource must match both name and type, where a base type will do: the notes are found as
// TextAsset and as Object, but not as Texture.
TEST_F(ScriptObjectQueries, BuiltinResourcesComeOnlyAsTheTypeAskedFor)
{
    const int notesID = LoadBuiltinObject(kBuiltinNotes)->GetInstanceID();
    const int skinID = LoadBuiltinObject(kBuiltinSkin)->GetInstanceID();
    const struct
    {
        const char* name;
        MonoClass* type;
        // 0 where the script gets null.
        int expected;
    } cases[] = {
        {"notes.txt", EngineClass("TextAsset"), notesID},
        {"notes.txt", EngineClass("Object"), notesID},
        // The name exists, with another type.
        {"notes.txt", EngineClass("Texture"), 0},
        {"Skin", TestClass("Settings"), skinID},
        {"Skin", EngineClass("ScriptableObject"), skinID},
        // The table answers the ScriptableObject host; its script is another.
        {"Skin", TestClass("OtherSettings"), 0},
        {"Skin", EngineClass("TextAsset"), 0},
        {"missing.txt", EngineClass("TextAsset"), 0},
        {"notes.txt", nullptr, 0},
    };
    for (const auto& c : cases)
    {
        // The std::string is needed for the joining, and the null type has no class name to ask
        // for.
        SCOPED_TRACE(std::string(c.name) + " as " +
                     (c.type != nullptr ? mono_class_get_name(c.type) : "null"));
        EXPECT_EQ(IDOf(CallScript("GetBuiltinResource", {TypeOf(c.type), Text(c.name)})), c.expected);
    }
}

// Two states in which a script may still hold a component or object: one that was never attached,
// and one whose memory was freed.
TEST_F(ScriptObjectQueries, ComponentsWithoutGameObjectAndUnloadedObjectsAnswerScripts)
{
    auto* loose = static_cast<Transform*>(
        Object::CreateObjectByClassID(Transform::kClassID, 0, nullptr, kCreateObjectDefault));
    const std::string notAttached = "MivraException The component is not attached to any game object!";
    // Without a game object, gameObject and active have plain answers, while tag and transform
    // raise an exception, whose text stands in place of the value.
    EXPECT_EQ(ManagedObjectAsString(CallScript("ComponentFacts", {Twin(loose)})),
              "gameObject null, active False, tag " + notAttached + ", transform " + notAttached);
    // No game object owns this Transform, so it has to be destroyed by itself.
    DestroyObjectLocked(loose);

    // An unloaded object of a file is loaded again for the call.
    Object* readme = LoadSharedObject(kSharedTextAsset);
    // Copied before the object is freed, since readme cannot be read afterwards.
    const std::string name = readme->GetName();
    const int readmeID = readme->GetInstanceID();
    MonoObject* readmeTwin = Twin(readme);
    FreeObjectMemory(readme);
    // With an empty name the comparison below would prove little.
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(ManagedObjectAsString(CallScript("NameOf", {readmeTwin})), name);
    EXPECT_TRUE(IsAlive(readmeID));
}
