/*
 * The tests fix the rules for adding components to a game object and taking them off again. Adding
 * can start from a class ID, a class name or a script; it brings in the required components first,
 * and a refusal is handed back as text or written to the log. Removal asks the other components
 * whether they still need the one that is to go. The fake script host supplies script classes with
 * the requirements they declare. Teardown destroys the game objects, whereas a component that was
 * removed belongs to no game object and is destroyed by the test itself.
 */
#include "MiscTestSupport.h"
#include "Runtime/GameCode/GameObjectUtility.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace
{
using misctest::ClassPtr;
using misctest::ComponentClassIDs;
using misctest::FakeScriptClass;
using misctest::MonoBehaviour;
using misctest::MonoScript;

// Compared with the file name of each log entry, so that reports logged under another name are
// left out.
constexpr const char* kReportFile = "Runtime/Misc/GameObjectUtility";

// Class IDs by name, for the expected component lists.
constexpr int kTransform = 4, kMeshRenderer = 23, kMeshFilter = 33, kRigidbody = 54, kHingeJoint = 59,
              kBoxCollider = 65, kAudioSource = 82, kSphereCollider = 135, kSpringJoint = 145,
              kMonoBehaviour = 114;

using Report = std::pair<int, std::string>;

// What this file's functions reported, as (line, text).
std::vector<Report> UtilityReports(const LogCapture& capture)
{
    std::vector<Report> reports;
    for (const LogCapture::Entry& report : capture.Entries())
    {
        if (report.file == kReportFile)
        {
            // A wrong mode fails the calling test without stopping it, and the report is still
            // collected.
            EXPECT_EQ(report.mode, kLogModeError);
            reports.emplace_back(report.line, report.message);
        }
    }
    return reports;
}

class GameObjectUtilityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        misctest::StartMiscObjectModel();
        misctest::TakeEvents();
    }
    void TearDown() override
    {
        // These are plain pointers, so a test must not destroy a game object it got from Make or
        // Keep, or it would be destroyed a second time here.
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectLocked(gameObject);
        misctest::TakeEvents();
    }

    GameObject& Make(const char* name)
    {
        GameObject* gameObject = gameobjecttest::NewGameObject(name);
        m_GameObjects.push_back(gameObject);
        return *gameObject;
    }
    // Hands an object made by the code under test to teardown. The pointer is dereferenced
    // unchecked, so creation must have succeeded.
    GameObject& Keep(GameObject* gameObject)
    {
        m_GameObjects.push_back(gameObject);
        return *gameObject;
    }
    static Component* Add(GameObject& gameObject, const char* className, std::string* error = nullptr)
    {
        return AddComponentByClassName(gameObject, className, error);
    }
    static int ID(const char* name) { return Object::GetClassIDByName(name); }
    static MonoBehaviour* Behaviour(GameObject& gameObject, int index)
    {
        return CastWithClassTest<MonoBehaviour>(gameObject.GetComponentAtIndex(index));
    }

    // Built with the fixture, so each test starts with its own scripts, and still alive while
    // TearDown destroys the behaviours that refer to them.
    misctest::FakeScriptHost host;

private:
    std::vector<GameObject*> m_GameObjects;
};

TEST_F(GameObjectUtilityTest, RequiredComponentsComeFirstDeepestFirst)
{
    GameObject& door = Make("Door");
    Component* hinge = AddComponentToGameObject(door, kHingeJoint, nullptr, nullptr);
    ASSERT_NE(hinge, nullptr);
    EXPECT_EQ(hinge->GetClassID(), kHingeJoint);
    // One call adds three components: 59 requires 54, and 54 requires 4, so the deepest
    // requirement is attached first.
    EXPECT_EQ(ComponentClassIDs(door), (std::vector<int>{kTransform, kRigidbody, kHingeJoint}));

    // The rigid body, then the joint, as adding made them: reset, attached
    // and woken as active, reset again with its context, woken with mode 4.
    EXPECT_EQ(misctest::TakeEvents(),
              (std::vector<std::string>{": ResetToDefaults", ": OnAfterLoad 8", ": ResetToDefaults",
                                        ": ResetWithContext", ": OnAfterLoad 4", ": OnAfterLoad 8",
                                        ": OnAfterLoad 4"}));
    // The body at index 1 came in only as a requirement and has to be marked dirty all the same.
    EXPECT_TRUE(door.GetComponentAtIndex(1)->IsDirty());

    // Present requirements are not added again.
    ASSERT_NE(AddComponentToGameObject(door, kHingeJoint, nullptr, nullptr), nullptr);
    // A HingeJoint may appear more than once, so the second call appends one more 59 and nothing
    // else.
    EXPECT_EQ(ComponentClassIDs(door), (std::vector<int>{kTransform, kRigidbody, kHingeJoint, kHingeJoint}));
}

TEST_F(GameObjectUtilityTest, SecondComponentOfAKindOnlyWhereMultipleAreAllowed)
{
    GameObject& crate = Make("Crate");
    ASSERT_NE(Add(crate, "SphereCollider"), nullptr);
    // Two different collider classes may share a game object, while a second BoxCollider is
    // refused below.
    ASSERT_NE(Add(crate, "BoxCollider"), nullptr);
    ASSERT_NE(Add(crate, "AudioSource"), nullptr);
    ASSERT_NE(Add(crate, "AudioSource"), nullptr);
    // This brings the Rigidbody along, which is why adding one by name is refused below. The
    // Transform came with an earlier component in the same way.
    ASSERT_NE(Add(crate, "SpringJoint"), nullptr);

    const char* refused[] = {"BoxCollider", "SpringJoint", "Rigidbody", "Transform"};
    for (const char* className : refused)
    {
        std::string error;
        EXPECT_EQ(Add(crate, className, &error), nullptr);
        EXPECT_EQ(error, FormatString("Can't add component '%s' to Crate because such a component is already "
                                      "added to the game object!",
                                      className));
    }
    // The four refusals have added nothing: these are the five components asked for and the two
    // that they required.
    EXPECT_EQ(ComponentClassIDs(crate),
              (std::vector<int>{kTransform, kSphereCollider, kBoxCollider, kAudioSource, kAudioSource,
                                kRigidbody, kSpringJoint}));
}

TEST_F(GameObjectUtilityTest, EngineClassRefusals)
{
    struct Case
    {
        const char* gameObjectName;
        // Left empty when the game object needs no preparation. It is tested before use, because
        // calling an empty std::function throws.
        std::function<void(GameObject&)> setUp;
        int classID;
        const char* error;
        // Not always empty, since requirements are attached before some of the refusals and are
        // not taken back.
        std::vector<int> componentsAfter;
    };
    // The texts also show the order of the checks: class 56 is refused as abstract on an empty
    // object, but as already present beside a BoxCollider, because a derived collider counts as a
    // Collider.
    const Case cases[] = {
        {"Plain", {}, 1, "Can't add component because 'GameObject' is not derived from Component.", {}},
        {"Plain", {}, 5000, "Can't add component because '' is not derived from Component.", {}},
        {"Plain", {}, -2, "Can't add component because '' is not derived from Component.", {}},
        // Its requirement is added and stays.
        {"Plain",
         {},
         56,
         "Cannot add component of type 'Collider' because it is abstract. Add component of type that is "
         "derived "
         "from 'Collider' instead.",
         {kTransform}},
        {"Boxed",
         [](GameObject& gameObject) { Add(gameObject, "BoxCollider"); },
         56,
         "Can't add component 'Collider' to Boxed because such a component is already added to the game "
         "object!",
         {kTransform, kBoxCollider}},
        {"Plain",
         {},
         57,
         "Cannot add component of type 'Joint' because it is abstract. Add component of type that is derived "
         "from 'Joint' instead.",
         {kTransform, kRigidbody}},
        // Registered from the table, but nothing can make one here.
        {"Plain",
         {},
         108,
         "Can't add component because the component 'Light' can't be produced.",
         {kTransform}},
    };
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testCase.error);
        // Each case needs a new game object, since requirements left by one refusal would change
        // the component list of the next.
        GameObject& gameObject = Make(testCase.gameObjectName);
        if (testCase.setUp)
            testCase.setUp(gameObject);
        LogCapture capture;
        std::string error;
        EXPECT_EQ(AddComponentToGameObject(gameObject, testCase.classID, nullptr, &error), nullptr);
        EXPECT_EQ(error, testCase.error);
        EXPECT_EQ(ComponentClassIDs(gameObject), testCase.componentsAfter);
        // With an error text supplied, the refusal goes there and not to the log as well.
        EXPECT_TRUE(UtilityReports(capture).empty());
        // Without an error text the refusal is the same, silently.
        EXPECT_EQ(AddComponentToGameObject(gameObject, testCase.classID, nullptr, nullptr), nullptr);
    }
}

TEST_F(GameObjectUtilityTest, AnAbstractRequirementIsReportedAndTheCallersTextStaysAsItWas)
{
    GameObject& speaker = Make("Speaker");
    LogCapture capture;
    std::string error = "untouched";
    EXPECT_EQ(Add(speaker, "AudioLowPassFilter", &error), nullptr);
    // A requirement that fails is logged and not written to the caller's text, so a caller has to
    // test the returned pointer: the text alone would not show this failure.
    EXPECT_EQ(error, "untouched");
    // The required class is abstract, so the message names the classes that would satisfy it
    // instead of choosing one.
    EXPECT_EQ(UtilityReports(capture),
              (std::vector<Report>{{138, "Adding component failed. Add required component of type "
                                         "'AudioListener' or 'AudioSource' to the game object "
                                         "'Speaker' first."}}));
    // The failed requirement stops the call before anything is attached, even a Transform.
    EXPECT_EQ(speaker.GetComponentCount(), 0);

    // With a source there it goes on to the filter, which cannot be made here.
    ASSERT_NE(Add(speaker, "AudioSource"), nullptr);
    // The AudioSource now satisfies the requirement, so the call gets as far as making the filter,
    // and this time the refusal does replace the text.
    EXPECT_EQ(Add(speaker, "AudioLowPassFilter", &error), nullptr);
    EXPECT_EQ(error, "Can't add component because the component 'AudioLowPassFilter' can't be produced.");
}

TEST_F(GameObjectUtilityTest, ScriptRefusals)
{
    struct Case
    {
        const char* name;
        int state;
        bool editor;
        bool interface;
        bool withClass;
        const char* error;
    };
    // Two states lead to two messages each. kScriptNotBuilt reads as an editor script when that
    // flag is set and as unfinished compilation otherwise; kScriptClassAbstract reads as an
    // interface or as an abstract class.
    const Case cases[] = {
        {"Mover", kScriptClassNameMismatch, false, false, true,
         "Can't add script behaviour Mover. The scripts file name does not match the name of the class "
         "defined "
         "in the script!"},
        {"Tool", kScriptNotBuilt, true, false, true,
         "Can't add script behaviour Tool because it is an editor script. To attach a script it needs to be "
         "outside the 'Editor' folder."},
        {"Fresh", kScriptNotBuilt, false, false, true,
         "Script Fresh has not finished compilation yet. Please wait until compilation of the script has "
         "finished "
         "and try again."},
        {"Helper", 2, false, false, true,
         "Can't add script behaviour Helper. The script needs to derive from MonoBehaviour!"},
        {"IMovable", kScriptClassAbstract, false, true, true,
         "Can't add script behaviour IMovable. The script can't be an interface!"},
        {"BaseMover", kScriptClassAbstract, false, false, true,
         "Can't add script behaviour BaseMover. The script class can't be abstract!"},
        {"Empty", kScriptUsable, false, false, false,
         "Can't add script behaviour 'Empty'. The script needs to derive from MonoBehaviour!"},
    };
    // One game object serves all cases because a refused script leaves nothing on it, which the
    // count at the end confirms.
    GameObject& gameObject = Make("Scripted");
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        FakeScriptClass* scriptClass = nullptr;
        MonoScript& script = testCase.withClass ? host.AddScript(testCase.name, &scriptClass)
                                                : host.AddScriptWithoutClass(testCase.name);
        script.state = testCase.state;
        script.isEditorScript = testCase.editor;
        // The pointer stays null for the script made without a class, which therefore has no
        // interface flag to set.
        if (scriptClass != nullptr)
            scriptClass->isInterface = testCase.interface;
        std::string error;
        EXPECT_EQ(AddComponentToGameObject(gameObject, kMonoBehaviour, &script, &error), nullptr);
        EXPECT_EQ(error, testCase.error);
        EXPECT_EQ(AddComponentToGameObject(gameObject, kMonoBehaviour, &script, nullptr), nullptr);
    }
    std::string error;
    EXPECT_EQ(AddComponentToGameObject(gameObject, kMonoBehaviour, nullptr, &error), nullptr);
    EXPECT_EQ(error, "Can't add script behaviour because the script couldn't be found.");
    // The name finds the engine class but brings no script with it, so it ends in the same refusal
    // as a null script.
    EXPECT_EQ(Add(gameObject, "MonoBehaviour", &error), nullptr);
    EXPECT_EQ(error, "Can't add script behaviour because the script couldn't be found.");
    EXPECT_EQ(gameObject.GetComponentCount(), 0);
}

TEST_F(GameObjectUtilityTest, WithoutScriptHostNoScriptCanBeAdded)
{
    GameObject& gameObject = Make("Hostless");
    MonoScript& script = host.AddScript("Mover");
    // The script object itself still exists; what is gone is the host that would answer for its
    // class.
    SetComponentScriptHooks(nullptr);
    std::string error;
    EXPECT_EQ(AddComponentToGameObject(gameObject, kMonoBehaviour, &script, &error), nullptr);
    EXPECT_EQ(error, "Can't add script behaviour because the script couldn't be found.");
    // A name that is no engine class can only be a script's, so without a host it counts as
    // unknown, although the script was registered above.
    EXPECT_EQ(Add(gameObject, "Mover", &error), nullptr);
    EXPECT_EQ(error, "Can't add component because class 'Mover' doesn't exist!");
    // Puts the host back so that teardown destroys the game object with the hooks in place again.
    SetComponentScriptHooks(&host);
}

TEST_F(GameObjectUtilityTest, AddingByName)
{
    GameObject& gameObject = Make("Named");
    MonoScript& mover = host.AddScript("Mover");
    std::string error;
    ASSERT_NE(Add(gameObject, "MivraEngine.Rigidbody", &error), nullptr);
    // No engine class has this name, so the host's script is found and added as a MonoBehaviour
    // carrying that script's ID.
    Component* behaviour = Add(gameObject, "Mover", &error);
    ASSERT_NE(behaviour, nullptr);
    EXPECT_EQ(static_cast<MonoBehaviour*>(behaviour)->scriptID, mover.GetInstanceID());
    EXPECT_EQ(ComponentClassIDs(gameObject), (std::vector<int>{kTransform, kRigidbody, kMonoBehaviour}));

    // Messages show the name after the prefix is cut off, so MivraEngine.Mesh is reported as Mesh
    // and the bare prefix as an empty name. A null name is treated as empty, and percent signs
    // have to come out unchanged, so the name must not serve as format text.
    const std::pair<const char*, const char*> refused[] = {
        {"GameObject", "Can't add component because 'GameObject' is not derived from Component."},
        {"MivraEngine.Mesh", "Can't add component because 'Mesh' is not derived from Component."},
        {"NoSuchThing", "Can't add component because class 'NoSuchThing' doesn't exist!"},
        {"MivraEngine.NoSuchThing", "Can't add component because class 'NoSuchThing' doesn't exist!"},
        // The prefix is matched exactly.
        {"mivraengine.Rigidbody", "Can't add component because class 'mivraengine.Rigidbody' doesn't exist!"},
        {"MivraEngine.", "Can't add component because class '' doesn't exist!"},
        {"", "Can't add component because class '' doesn't exist!"},
        {nullptr, "Can't add component because class '' doesn't exist!"},
        {"Mover%s%n", "Can't add component because class 'Mover%s%n' doesn't exist!"},
    };
    for (const auto& [name, message] : refused)
    {
        // Traces the message and not the name, because one of the names is null.
        SCOPED_TRACE(message);
        EXPECT_EQ(Add(gameObject, name, &error), nullptr);
        EXPECT_EQ(error, message);
        EXPECT_EQ(Add(gameObject, name, nullptr), nullptr);
    }
    // The Transform, the Rigidbody and the script from above: no refused name has added anything.
    EXPECT_EQ(gameObject.GetComponentCount(), 3);
}

TEST_F(GameObjectUtilityTest, ScriptDeclaredRequirementsAreAddedInArrayOrder)
{
    // Gives the engine's Rigidbody a class on the script side, so that a script can name it as a
    // requirement.
    FakeScriptClass& rigidbodyClass = host.AddEngineClass(kRigidbody);
    FakeScriptClass* helperClass = nullptr;
    host.AddScript("Helper", &helperClass);
    FakeScriptClass* moverClass = nullptr;
    MonoScript& mover = host.AddScript("Mover", &moverClass);
    // No script and no engine component: skipped without a word.
    FakeScriptClass& foreign = host.AddClass("Other", "Thing");
    FakeScriptClass& engineButNoComponent = host.AddClass("MivraEngine", "Mesh");
    // The order matters: the Rigidbody comes with its Transform before the Helper, and the last
    // two entries add nothing.
    moverClass->required = {ClassPtr(rigidbodyClass), ClassPtr(*helperClass), ClassPtr(foreign),
                            ClassPtr(engineButNoComponent)};

    GameObject& gameObject = Make("Vehicle");
    LogCapture capture;
    std::string error;
    Component* added = AddComponentToGameObject(gameObject, kMonoBehaviour, &mover, &error);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(UtilityReports(capture).empty());
    EXPECT_EQ(ComponentClassIDs(gameObject),
              (std::vector<int>{kTransform, kRigidbody, kMonoBehaviour, kMonoBehaviour}));
    EXPECT_EQ(Behaviour(gameObject, 2)->scriptClass, ClassPtr(*helperClass));
    // The script that was asked for is attached last, behind everything it requires, and is the
    // one returned.
    EXPECT_EQ(gameObject.GetComponentAtIndex(3), added);

    // Requirements already met, also by a subclass, are not added again.
    FakeScriptClass* fastHelperClass = nullptr;
    MonoScript& fastHelper = host.AddScript("FastHelper", &fastHelperClass);
    // FastHelper now counts as a Helper, so adding Mover to the second game object brings in no
    // separate Helper.
    fastHelperClass->parent = helperClass;
    GameObject& other = Make("Other");
    ASSERT_NE(AddComponentToGameObject(other, kMonoBehaviour, &fastHelper, nullptr), nullptr);
    ASSERT_NE(Add(other, "Rigidbody"), nullptr);
    ASSERT_NE(AddComponentToGameObject(other, kMonoBehaviour, &mover, nullptr), nullptr);
    // Two behaviours and not three: the FastHelper at the front and the Mover at the end, with the
    // Rigidbody between them used as it is.
    EXPECT_EQ(ComponentClassIDs(other),
              (std::vector<int>{kMonoBehaviour, kTransform, kRigidbody, kMonoBehaviour}));
}

TEST_F(GameObjectUtilityTest, AFailedScriptDeclaredRequirementIsReportedAndTheScriptIsAddedAnyway)
{
    FakeScriptClass& colliderClass = host.AddEngineClass(56);
    // The namespace is compared ignoring case.
    colliderClass.nameSpace = "mivraENGINE";
    FakeScriptClass* brokenClass = nullptr;
    MonoScript& broken = host.AddScript("Broken", &brokenClass);
    // This state makes the host's script unusable, so Mover's second requirement fails for a
    // different reason than the abstract collider.
    broken.state = kScriptNotBuilt;
    FakeScriptClass* moverClass = nullptr;
    MonoScript& mover = host.AddScript("Mover", &moverClass);
    moverClass->required = {ClassPtr(colliderClass), ClassPtr(*brokenClass)};

    GameObject& gameObject = Make("Bumper");
    LogCapture capture;
    // No error text is passed, yet both failures reach the log. They do not stop the script,
    // unlike a failed requirement of an engine class.
    ASSERT_NE(AddComponentToGameObject(gameObject, kMonoBehaviour, &mover, nullptr), nullptr);
    EXPECT_EQ(
        UtilityReports(capture),
        (std::vector<Report>{
            {253,
             "Adding component failed. Add required component of type 'MeshCollider' or 'BoxCollider' or "
             "'SphereCollider' or 'CapsuleCollider' or 'RaycastCollider' or 'CharacterController' or "
             "'WheelCollider' or 'TerrainCollider' to the game object 'Bumper' first."},
            {253,
             "Script Broken has not finished compilation yet. Please wait until compilation of the script "
             "has finished and try again."}}));
    // Not even a Transform is left by the failed collider requirement, whereas adding class 56
    // directly leaves one behind.
    EXPECT_EQ(ComponentClassIDs(gameObject), (std::vector<int>{kMonoBehaviour}));
}

TEST_F(GameObjectUtilityTest, ScriptsRequiringEachOtherAreRefusedWithAMessage)
{
    FakeScriptClass* aClass = nullptr;
    FakeScriptClass* bClass = nullptr;
    MonoScript& a = host.AddScript("A", &aClass);
    host.AddScript("B", &bClass);
    aClass->required = {ClassPtr(*bClass)};
    bClass->required = {ClassPtr(*aClass)};

    GameObject& loop = Make("Loop");
    LogCapture capture;
    Component* added = AddComponentToGameObject(loop, kMonoBehaviour, &a, nullptr);
    ASSERT_NE(added, nullptr);
    // Adding A starts with B, and B asks for A, which is still being added. That inner request is
    // refused and logged once, then B is attached and A after it.
    EXPECT_EQ(UtilityReports(capture),
              (std::vector<Report>{{253, "Can't add component 'A (Script)' to Loop because the "
                                         "components it requires require it in turn."}}));
    ASSERT_EQ(ComponentClassIDs(loop), (std::vector<int>{kMonoBehaviour, kMonoBehaviour}));
    // B stands in front, as it was finished while A was still waiting for its requirements.
    EXPECT_EQ(Behaviour(loop, 0)->scriptClass, ClassPtr(*bClass));
    EXPECT_EQ(Behaviour(loop, 1), added);

    // Each stays while the other needs it.
    std::string error;
    EXPECT_FALSE(RemoveComponentChecked(*added, 0, &error));
    EXPECT_EQ(error, "Can't remove A (Script) because B (Script) depends on it");

    // A script that requires its own class.
    FakeScriptClass* selfClass = nullptr;
    MonoScript& self = host.AddScript("Self", &selfClass);
    selfClass->required = {ClassPtr(*selfClass)};
    GameObject& single = Make("Single");
    // The report about A and B would otherwise be counted among those for Self.
    capture.Clear();
    Component* selfBehaviour = AddComponentToGameObject(single, kMonoBehaviour, &self, nullptr);
    ASSERT_NE(selfBehaviour, nullptr);
    EXPECT_EQ(UtilityReports(capture),
              (std::vector<Report>{{253, "Can't add component 'Self (Script)' to Single because "
                                         "the components it requires require it in turn."}}));
    // The request for a second Self is refused while the first is being added, so exactly one is
    // attached.
    EXPECT_EQ(single.GetComponentCount(), 1);
    // It is not its own dependent.
    EXPECT_TRUE(RemoveComponentChecked(*selfBehaviour, 0, &error));
    // Already detached from its game object, so teardown would no longer reach it.
    DestroyObjectLocked(selfBehaviour);
}

TEST_F(GameObjectUtilityTest, RemovalIsRefusedWhileDependentsExistAndNamesThemInComponentOrder)
{
    GameObject& door = Make("Door");
    // The requirements take index 0 and 1, which the next two lines rely on.
    Component* hinge = Add(door, "HingeJoint");
    Component* rigidbody = door.GetComponentAtIndex(1);
    Component* transform = door.GetComponentAtIndex(0);
    std::string error;
    EXPECT_FALSE(RemoveComponentChecked(*rigidbody, 0, &error));
    EXPECT_EQ(error, "Can't remove Rigidbody because HingeJoint depends on it");
    // The test is made without an error text too.
    EXPECT_FALSE(RemoveComponentChecked(*rigidbody, 0, nullptr));
    // Neither refusal, with or without a text, has detached the Rigidbody.
    EXPECT_EQ(ComponentClassIDs(door), (std::vector<int>{kTransform, kRigidbody, kHingeJoint}));
    EXPECT_FALSE(RemoveComponentChecked(*transform, 0, &error));
    // Only the direct dependent is named: the HingeJoint needs the Transform too, but through the
    // Rigidbody.
    EXPECT_EQ(error, "Can't remove Transform because Rigidbody depends on it");

    // Old text is planted here because a successful removal has to empty it.
    error = "stale";
    EXPECT_TRUE(RemoveComponentChecked(*hinge, 0, &error));
    EXPECT_EQ(error, "");
    // Removal detaches the component without destroying it, so the pointer stays valid and the
    // next line has to free it.
    EXPECT_EQ(hinge->GetGameObject(), nullptr);
    DestroyObjectLocked(hinge);
    // The same removal was refused above; with the HingeJoint gone, nothing depends on the
    // Rigidbody any more.
    EXPECT_TRUE(RemoveComponentChecked(*rigidbody, 0, &error));
    DestroyObjectLocked(rigidbody);

    GameObject& shape = Make("Shape");
    Add(shape, "MeshFilter");
    Add(shape, "MeshRenderer");
    EXPECT_FALSE(RemoveComponentChecked(*shape.GetComponentAtIndex(0), 0, &error));
    // Both dependents are listed in the order in which they were attached, separated by commas.
    EXPECT_EQ(error, "Can't remove Transform because MeshFilter, MeshRenderer depends on it");
    EXPECT_EQ(ComponentClassIDs(shape), (std::vector<int>{kTransform, kMeshFilter, kMeshRenderer}));

    // A component without game object: nothing happens.
    misctest::Rigidbody* loose = NewObject<misctest::Rigidbody>();
    EXPECT_TRUE(RemoveComponentChecked(*loose, 0, &error));
    DestroyObjectLocked(loose);
}

TEST_F(GameObjectUtilityTest, RemovalGoesAheadWhileAnotherOfTheSameKindRemains)
{
    FakeScriptClass* wheelClass = nullptr;
    MonoScript& wheel = host.AddScript("Wheel", &wheelClass);
    FakeScriptClass* carClass = nullptr;
    MonoScript& car = host.AddScript("Car", &carClass);
    FakeScriptClass& rigidbodyClass = host.AddEngineClass(kRigidbody);
    // One requirement is a script and the other an engine class, so both ways of depending on a
    // component are covered.
    carClass->required = {ClassPtr(*wheelClass), ClassPtr(rigidbodyClass)};

    GameObject& gameObject = Make("Car");
    Component* firstWheel = AddComponentToGameObject(gameObject, kMonoBehaviour, &wheel, nullptr);
    Component* secondWheel = AddComponentToGameObject(gameObject, kMonoBehaviour, &wheel, nullptr);
    ASSERT_NE(AddComponentToGameObject(gameObject, kMonoBehaviour, &car, nullptr), nullptr);
    // The two wheels, the Car, and the Rigidbody with its Transform. The Car found its Wheel
    // requirement met and added no third one.
    ASSERT_EQ(gameObject.GetComponentCount(), 5);

    std::string error = "stale";
    // The Car needs some Wheel and not this particular one, so the second keeps the requirement
    // met.
    EXPECT_TRUE(RemoveComponentChecked(*firstWheel, 2, &error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(gameObject.GetComponentIndex(firstWheel), -1);
    DestroyObjectLocked(firstWheel);

    // Now it is the last Wheel, and the call that just succeeded for the first one is refused.
    EXPECT_FALSE(RemoveComponentChecked(*secondWheel, 2, &error));
    EXPECT_EQ(error, "Can't remove Wheel (Script) because Car (Script) depends on it");
    // A script requirement on an engine class keeps that component too.
    Component* rigidbody = gameObject.FindComponentOfClass(kRigidbody);
    EXPECT_FALSE(RemoveComponentChecked(*rigidbody, 2, &error));
    EXPECT_EQ(error, "Can't remove Rigidbody because Car (Script) depends on it");
    // A behaviour whose script is gone is named by its class.
    static_cast<MonoBehaviour*>(secondWheel)->scriptID = 0;
    // Only the name in the message changes: the behaviour is still recognised as a Wheel although
    // its script ID is 0.
    EXPECT_FALSE(RemoveComponentChecked(*secondWheel, 2, &error));
    EXPECT_EQ(error, "Can't remove MonoBehaviour because Car (Script) depends on it");
}

TEST_F(GameObjectUtilityTest, CreatingWithComponentsReportsEachRefusalAtItsLine)
{
    LogCapture capture;
    // A refused name does not end the list: the names after it are still tried, and the game
    // object is returned with what could be added.
    GameObject& built = Keep(CreateGameObjectWithComponents("Built", {"Transform", "NoSuch", "GameObject"}));
    EXPECT_STREQ(built.GetName(), "Built");
    EXPECT_TRUE(built.IsActive());
    EXPECT_LT(built.GetInstanceID(), 0);
    EXPECT_EQ(ComponentClassIDs(built), (std::vector<int>{kTransform}));
    EXPECT_EQ(UtilityReports(capture),
              (std::vector<Report>{
                  {350, "Can't add component because class 'NoSuch' doesn't exist!"},
                  {350, "Can't add component because 'GameObject' is not derived from Component."}}));

    // One text serves every name: a failed requirement leaves it as it was.
    capture.Clear();
    Keep(CreateGameObjectWithComponents("Speaker",
                                        {"AudioLowPassFilter", "BoxCollider", "AudioLowPassFilter"}));
    const std::string requirementFailure =
        "Adding component failed. Add required component of type 'AudioListener' "
        "or 'AudioSource' to the game object 'Speaker' first.";
    // The filter fails on its requirement at 138 and leaves the shared text empty, so an empty
    // report follows. It comes from 339 for the first name and from 350 for the third; the
    // BoxCollider between them succeeds and logs nothing.
    EXPECT_EQ(
        UtilityReports(capture),
        (std::vector<Report>{{138, requirementFailure}, {339, ""}, {138, requirementFailure}, {350, ""}}));

    GameObject& existing = Make("Existing");
    capture.Clear();
    AddComponentsByClassName(existing, {"Light", "Camera", "Camera"});
    // The first name reports at 313 and later ones at 323. Light is refused as the first name, the
    // first Camera succeeds and the second is refused.
    EXPECT_EQ(
        UtilityReports(capture),
        (std::vector<Report>{
            {313, "Can't add component because the component 'Light' can't be produced."},
            {323, "Can't add component 'Camera' to Existing because such a component is already added to the "
                  "game object!"}}));
    // The Transform that Light required stays although Light itself was refused, and the one
    // Camera follows it.
    EXPECT_EQ(ComponentClassIDs(existing), (std::vector<int>{kTransform, 20}));
}

TEST_F(GameObjectUtilityTest, ComponentsOfScriptClasses)
{
    FakeScriptClass* baseClass = nullptr;
    MonoScript& base = host.AddScript("Base", &baseClass);
    FakeScriptClass* derivedClass = nullptr;
    MonoScript& derived = host.AddScript("Derived", &derivedClass);
    derivedClass->parent = baseClass;
    FakeScriptClass& componentClass = host.AddClass("MivraEngine", "Component");
    // With Component as its parent, the Rigidbody can be tested against its own class and against
    // a base class.
    FakeScriptClass& rigidbodyClass = host.AddEngineClass(kRigidbody, &componentClass);

    GameObject& gameObject = Make("Mixed");
    Component* rigidbody = Add(gameObject, "Rigidbody");
    Component* derivedBehaviour = AddComponentToGameObject(gameObject, kMonoBehaviour, &derived, nullptr);
    Component* baseBehaviour = AddComponentToGameObject(gameObject, kMonoBehaviour, &base, nullptr);

    EXPECT_TRUE(IsComponentOfScriptClass(*rigidbody, ClassPtr(rigidbodyClass)));
    EXPECT_TRUE(IsComponentOfScriptClass(*rigidbody, ClassPtr(componentClass)));
    EXPECT_FALSE(IsComponentOfScriptClass(*rigidbody, ClassPtr(*baseClass)));
    EXPECT_TRUE(IsComponentOfScriptClass(*derivedBehaviour, ClassPtr(*baseClass)));
    // The match goes from a class up to its parents and not down: a Derived is a Base, but a Base
    // is no Derived.
    EXPECT_FALSE(IsComponentOfScriptClass(*baseBehaviour, ClassPtr(*derivedClass)));
    EXPECT_FALSE(IsComponentOfScriptClass(*baseBehaviour, nullptr));
    // No script class for the transform.
    EXPECT_FALSE(IsComponentOfScriptClass(*gameObject.GetComponentAtIndex(0), ClassPtr(componentClass)));

    // The first match in component order wins, and the Derived was attached before the Base.
    // Asking for Base therefore returns the derived behaviour.
    EXPECT_EQ(FindComponentOfClassOrScript(gameObject, kMonoBehaviour, &base), derivedBehaviour);
    EXPECT_EQ(FindComponentOfClassOrScript(gameObject, kMonoBehaviour, &derived), derivedBehaviour);
    // Only behaviours with a managed instance count.
    static_cast<MonoBehaviour*>(derivedBehaviour)->instanceClass = nullptr;
    EXPECT_EQ(FindComponentOfClassOrScript(gameObject, kMonoBehaviour, &base), baseBehaviour);
    EXPECT_EQ(FindComponentOfClassOrScript(gameObject, kMonoBehaviour, &derived), nullptr);
    EXPECT_EQ(FindComponentOfClassOrScript(gameObject, kMonoBehaviour, nullptr), nullptr);
    // A script without a class matches nothing, just like a null script, instead of matching any
    // behaviour.
    EXPECT_EQ(FindComponentOfClassOrScript(gameObject, kMonoBehaviour, &host.AddScriptWithoutClass("None")),
              nullptr);
    EXPECT_EQ(FindComponentOfClassOrScript(gameObject, kRigidbody, nullptr), rigidbody);
    // No collider is attached, and passing a script for an engine class does not make its
    // behaviour a match.
    EXPECT_EQ(FindComponentOfClassOrScript(gameObject, 56, &base), nullptr);
}

TEST_F(GameObjectUtilityTest, ProducingAClassThatIsNoComponentLeavesNothingBehind)
{
    GameObject& gameObject = Make("Host");
    std::vector<Object*> before;
    Object::FindLoadedObjectsOfClass(GameObject::kClassID, &before);
    std::string error;
    // Called directly, this step does not test whether the class derives from Component first, so
    // the text differs from the one that AddComponentToGameObject gives for the same class.
    EXPECT_EQ(ProduceAndAttachComponent(gameObject, GameObject::kClassID, nullptr, &error), nullptr);
    EXPECT_EQ(error, "Can't add component because the component 'GameObject' can't be produced.");
    std::vector<Object*> after;
    Object::FindLoadedObjectsOfClass(GameObject::kClassID, &after);
    // An equal count shows that no stray game object is left loaded after the refusal.
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(gameObject.GetComponentCount(), 0);
}

TEST_F(GameObjectUtilityTest, ResetAndAwakeRunsInOrderAndMarksDirty)
{
    misctest::BoxCollider* collider = NewObject<misctest::BoxCollider>();
    // Cleared so that the dirty mark tested at the end can only come from the call.
    collider->ClearDirty();
    misctest::TakeEvents();
    // The wake mode is 0 here, where adding a component wakes it with 8 and then 4.
    ResetAndAwakeObject(*collider);
    EXPECT_EQ(misctest::TakeEvents(),
              (std::vector<std::string>{": ResetToDefaults", ": ResetWithContext", ": OnAfterLoad 0"}));
    EXPECT_TRUE(collider->IsDirty());
    DestroyObjectLocked(collider);
}
} // namespace
