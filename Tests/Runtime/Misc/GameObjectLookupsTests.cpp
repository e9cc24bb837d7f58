/*
 * The tests cover finding game objects by tag or as the main camera, sending a message to all of
 * them, and freeing them alone or with their hierarchy. The lookups depend on the order in which
 * active objects were linked in, the broadcast on ascending instance IDs. Objects made through the
 * fixture are remembered by ID, because a handler may destroy one before teardown; the freeing
 * tests make theirs directly and free them themselves. Labels put the owner's name in front of a
 * component's events, so the order of delivery and destruction can be read from the event list.
 */
#include "MiscTestSupport.h"
#include "Runtime/GameCode/GameObjectLookups.h"
#include "Runtime/GameCode/GameObjectUtility.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using misctest::Rigidbody;

constexpr int kPlayerTag = 6;
// FindMainCamera takes no tag, so this value has to agree with the one it searches for.
constexpr int kMainCameraTag = 5;

class GameObjectLookupsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        misctest::StartMiscObjectModel();
        misctest::TakeEvents();
    }
    void TearDown() override
    {
        // An object destroyed during the test looks up as null here, where a stored pointer would
        // dangle.
        for (int instanceID : m_GameObjectIDs)
            DestroyObjectLocked(Object::LookupInstanceIDNoLock(instanceID));
        misctest::TakeEvents();
    }

    // Destroyed at the end unless the test frees it.
    GameObject& Make(const char* name, int tag = 0, bool active = true)
    {
        GameObject* gameObject = gameobjecttest::NewGameObject(name, false);
        // The tag is set while the object is still inactive, so activation alone decides its place
        // in the list.
        gameObject->SetTag(tag);
        if (active)
            gameObject->Activate();
        m_GameObjectIDs.push_back(gameObject->GetInstanceID());
        return *gameObject;
    }
    template <class T> static T& AddLabelled(GameObject& gameObject, const char* className)
    {
        // className has to name the class that T stands for: the cast is unchecked, and the result
        // is used at once without a null test.
        T* component = static_cast<T*>(AddComponentByClassName(gameObject, className, nullptr));
        component->label = gameObject.GetName();
        return *component;
    }
    static Transform& TransformOf(GameObject& gameObject)
    {
        // A Rigidbody has already brought a Transform along, and adding a second one would be
        // refused with null, so the existing one is looked for first.
        Transform* transform = gameObject.QueryComponent<Transform>();
        return transform != nullptr
                   ? *transform
                   : *static_cast<Transform*>(AddComponentByClassName(gameObject, "Transform", nullptr));
    }

private:
    std::vector<int> m_GameObjectIDs;
};

TEST_F(GameObjectLookupsTest, TagLookupsSearchActiveTaggedGameObjectsInListOrder)
{
    Make("Untagged");
    Make("Sleeping", kPlayerTag, false);
    GameObject& first = Make("First", kPlayerTag);
    Make("Other", 7);
    GameObject& second = Make("Second", kPlayerTag);

    // Tag 0 means untagged and finds nothing, although an active object with that tag exists.
    EXPECT_EQ(FindGameObjectWithTag(0), nullptr);
    std::vector<GameObject*> untagged;
    FindGameObjectsWithTag(0, untagged);
    EXPECT_TRUE(untagged.empty());

    EXPECT_EQ(FindGameObjectWithTag(kPlayerTag), &first);
    // The vector starts with one entry to show that results are appended: it is neither cleared
    // nor searched for duplicates, so second appears twice.
    std::vector<GameObject*> players{&second};
    FindGameObjectsWithTag(kPlayerTag, players);
    EXPECT_EQ(players, (std::vector<GameObject*>{&second, &first, &second}));

    // Tagging again moves a game object to the end of the list.
    first.SetTag(kPlayerTag);
    // The list order is now second, first. Once second is deactivated, first is the one active
    // player left and is found again.
    EXPECT_EQ(FindGameObjectWithTag(kPlayerTag), &second);
    second.Deactivate(kDeactivateNormally);
    EXPECT_EQ(FindGameObjectWithTag(kPlayerTag), &first);
    EXPECT_EQ(FindGameObjectWithTag(12345), nullptr);
    EXPECT_EQ(FindGameObjectWithTag(-1), nullptr);
}

TEST_F(GameObjectLookupsTest, MainCameraIsTheFirstEnabledCameraOfAnActiveMainCamera)
{
    EXPECT_EQ(FindMainCamera(), nullptr);
    GameObject& sleeping = Make("Sleeping", kMainCameraTag, false);
    AddLabelled<misctest::Camera>(sleeping, "Camera");
    Make("NoCamera", kMainCameraTag);
    GameObject& disabled = Make("Disabled", kMainCameraTag);
    AddLabelled<misctest::Camera>(disabled, "Camera").SetEnabled(false);
    // Three objects carry the tag by now, and each fails for another reason: one is inactive, one
    // has no camera and one has its camera disabled.
    EXPECT_EQ(FindMainCamera(), nullptr);

    GameObject& enabled = Make("Enabled", kMainCameraTag);
    misctest::Camera& camera = AddLabelled<misctest::Camera>(enabled, "Camera");
    GameObject& untagged = Make("Untagged");
    AddLabelled<misctest::Camera>(untagged, "Camera");
    EXPECT_EQ(FindMainCamera(), &camera);

    // Activation links a game object in at the end.
    sleeping.Activate();
    EXPECT_EQ(FindMainCamera(), &camera);
    camera.SetEnabled(false);
    // Sleeping was made first but stands behind Enabled since its activation, so the search
    // reaches its camera only after the other one is disabled.
    EXPECT_EQ(FindMainCamera(), sleeping.FindComponentOfClass(20));
}

TEST_F(GameObjectLookupsTest, BroadcastSkipsGameObjectsThatAHandlerDestroysOrDeactivates)
{
    std::vector<GameObject*> receivers;
    for (const char* name : {"A", "B", "C", "D"})
    {
        GameObject& gameObject = Make(name);
        AddLabelled<Rigidbody>(gameObject, "Rigidbody");
        receivers.push_back(&gameObject);
    }
    GameObject& asleep = Make("Asleep", 0, false);
    AddLabelled<Rigidbody>(asleep, "Rigidbody");
    // Delivery is expected in ascending instance ID whatever order the objects were made in, so
    // the parts they play are given out after sorting.
    std::sort(receivers.begin(), receivers.end(),
              [](GameObject* a, GameObject* b) { return a->GetInstanceID() < b->GetInstanceID(); });

    // The first receiver destroys the second, deactivates the third and
    // wakes the sleeping one.
    GameObject* destroyed = receivers[1];
    GameObject* deactivated = receivers[2];
    receivers[0]->QueryComponent<Rigidbody>()->onMessage = [&](const std::string&)
    {
        DestroyObjectLocked(destroyed);
        deactivated->Deactivate(kDeactivateNormally);
        // The woken object is not among the expected receivers, although it is active by the time
        // the broadcast ends.
        asleep.Activate();
    };
    // Read beforehand, because the pointer is dead once the handler has run.
    const int destroyedID = destroyed->GetInstanceID();
    const std::string expected[] = {std::string(receivers[0]->GetName()) + ": TestBroadcast 7",
                                    std::string(receivers[3]->GetName()) + ": TestBroadcast 7"};
    misctest::TakeEvents();
    SendMessageToAllGameObjects(misctest::kBroadcastMessage, MessageData(7));
    std::vector<std::string> received;
    // The destruction inside the handler records events too, so only the broadcast's own are kept
    // for the comparison.
    for (const std::string& event : misctest::TakeEvents())
    {
        if (event.find("TestBroadcast") != std::string::npos)
            received.push_back(event);
    }
    EXPECT_EQ(received, (std::vector<std::string>(std::begin(expected), std::end(expected))));
    EXPECT_EQ(Object::LookupInstanceIDNoLock(destroyedID), nullptr);
}

TEST_F(GameObjectLookupsTest, FreeingSkipsEntriesThatWereNeverLoadedAndFreesEachComponentOnce)
{
    gameobjecttest::FakeFiles files;
    // These two exist in the fake files only. Following their entries would load them and raise
    // the load count, which has to stay at 0.
    files.Store<Rigidbody>(2002);
    files.Store<Rigidbody>(2004);

    GameObject* gameObject = gameobjecttest::NewGameObject("Unloading");
    AddLabelled<Rigidbody>(*gameObject, "Rigidbody");
    // Loaded, but the entry was never followed.
    Rigidbody* loose = NewObject<Rigidbody>();
    loose->label = "Loose";
    gameobjecttest::AddLoadedEntry(*gameObject, Rigidbody::kClassID, loose->GetInstanceID());
    gameobjecttest::AddLoadedEntry(*gameObject, Rigidbody::kClassID, 2002);
    // A damaged list naming a component twice.
    gameobjecttest::AddLoadedEntry(*gameObject, Rigidbody::kClassID, loose->GetInstanceID());
    gameobjecttest::AddLoadedEntry(*gameObject, Rigidbody::kClassID, 2004);
    const int gameObjectID = gameObject->GetInstanceID();
    const int looseID = loose->GetInstanceID();
    misctest::TakeEvents();

    FreeGameObjectMemory(*gameObject);
    // The list names a Transform, its Rigidbody, the loose one twice, and 2002 and 2004. The
    // Transform records no event, the repeated entry frees nothing more and the stored two were
    // never loaded, which leaves two events.
    EXPECT_EQ(misctest::TakeEvents(), (std::vector<std::string>{"Unloading: destroyed", "Loose: destroyed"}));
    EXPECT_EQ(files.loads, 0);
    EXPECT_EQ(Object::LookupInstanceIDNoLock(gameObjectID), nullptr);
    EXPECT_EQ(Object::LookupInstanceIDNoLock(looseID), nullptr);

    // A persistent game object none of whose components were loaded.
    GameObject* persistent = gameobjecttest::NewGameObject("Persistent");
    persistent->SetIsPersistent(true);
    gameobjecttest::AddLoadedEntry(*persistent, Rigidbody::kClassID, 2002);
    gameobjecttest::AddLoadedEntry(*persistent, Rigidbody::kClassID, 2004);
    const int persistentID = persistent->GetInstanceID();
    FreeGameObjectMemory(*persistent);
    EXPECT_EQ(files.loads, 0);
    EXPECT_EQ(Object::LookupInstanceIDNoLock(persistentID), nullptr);
    EXPECT_TRUE(misctest::TakeEvents().empty());
}

TEST_F(GameObjectLookupsTest, FreeingAHierarchyFreesChildrenFirst)
{
    gameobjecttest::FakeFiles files;
    // The label is set as the object is loaded, so its destruction can be recognised among the
    // events.
    files.Store<Rigidbody>(2006, [](Rigidbody& rigidbody) { rigidbody.label = "Stored"; });

    GameObject* root = gameobjecttest::NewGameObject("Root");
    GameObject* first = gameobjecttest::NewGameObject("First");
    GameObject* grandchild = gameobjecttest::NewGameObject("Grandchild");
    GameObject* second = gameobjecttest::NewGameObject("Second");
    std::vector<int> ids;
    for (GameObject* gameObject : {root, first, grandchild, second})
    {
        AddLabelled<Rigidbody>(*gameObject, "Rigidbody");
        ids.push_back(gameObject->GetInstanceID());
        // Index 0 is the Transform that the Rigidbody required, so its destruction is checked as
        // well.
        ids.push_back(gameObject->GetComponentAtIndex(0)->GetInstanceID());
    }
    TransformOf(*first).SetParent(&TransformOf(*root), false);
    TransformOf(*grandchild).SetParent(&TransformOf(*first), false);
    TransformOf(*second).SetParent(&TransformOf(*root), false);
    // A persistent child keeps its place in nobody's list once freed.
    second->SetIsPersistent(true);
    TransformOf(*second).SetIsPersistent(true);
    // Entries not yet loaded are loaded to be freed.
    gameobjecttest::AddLoadedEntry(*second, Rigidbody::kClassID, 2006);
    misctest::TakeEvents();

    FreeGameObjectHierarchyMemory(*root);
    // Each object follows its children: Grandchild before First, and Root last. Stored belongs to
    // Second and had to be loaded for this, unlike the entries that freeing a single object leaves
    // alone.
    EXPECT_EQ(misctest::TakeEvents(),
              (std::vector<std::string>{"Grandchild: destroyed", "First: destroyed", "Second: destroyed",
                                        "Stored: destroyed", "Root: destroyed"}));
    EXPECT_EQ(files.loads, 1);
    for (int id : ids)
        EXPECT_EQ(Object::LookupInstanceIDNoLock(id), nullptr);
}

TEST_F(GameObjectLookupsTest, FreeingADeepHierarchy)
{
    GameObject* root = gameobjecttest::NewGameObject("Root");
    const int rootID = root->GetInstanceID();
    Transform* parent = &TransformOf(*root);
    std::vector<int> ids;
    // Each node becomes the child of the one before, 3000 levels down, so a walk that spends a
    // stack frame on each level would risk running out of stack.
    for (int depth = 0; depth < 3000; ++depth)
    {
        GameObject* gameObject = gameobjecttest::NewGameObject("Node");
        ids.push_back(gameObject->GetInstanceID());
        Transform& transform = TransformOf(*gameObject);
        transform.SetParent(parent, false);
        parent = &transform;
    }
    FreeGameObjectHierarchyMemory(*root);
    EXPECT_EQ(Object::LookupInstanceIDNoLock(rootID), nullptr);
    EXPECT_TRUE(std::all_of(ids.begin(), ids.end(),
                            [](int id) { return Object::LookupInstanceIDNoLock(id) == nullptr; }));
}
} // namespace
