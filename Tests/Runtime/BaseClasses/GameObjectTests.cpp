/*
 * Checks how a game object manages its component list: attaching, searching, activation, messages,
 * removal, destruction and the repair of a damaged list. Most tests build a few labelled
 * components, empty the event store, perform one step and compare the events with the exact
 * expected order. The events before that step must be taken out first, or they would show up in
 * the comparison. Changes made by components in the middle of a call come from hooks that the
 * tests set on them. RepairTest extends the common fixture with a list full of bad entries, read
 * through fake files.
 */
#include "Tests/Runtime/BaseClasses/GameObjectTestSupport.h"
#include "Tests/TestSupport/ObjectModel/DestroyLikeAScript.h"

#include <gtest/gtest.h>

using namespace gameobjecttest;

namespace
{
using Strings = std::vector<std::string>;

// The object model is started once however many suites ask for it. The event store outlives each
// test, so SetUp drops whatever the previous one left, such as the events of its final
// destruction.
class GameObjectTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { StartGameObjectModel(); }
    void SetUp() override { TakeEvents(); }
};

// Compares addresses and never reads through gameObject, so it may be asked about a game object
// that has already been destroyed.
bool IsListed(IntrusiveList& list, GameObject* gameObject)
{
    for (IntrusiveListNode& node : list)
    {
        if (&GameObject::OfActiveListNode(node) == gameObject)
            return true;
    }
    return false;
}

// An inactive game object is in neither list, so tests that mean "not active" look at both this
// and IsUntaggedActive.
bool IsTaggedActive(GameObject* gameObject)
{
    return IsListed(GetActiveGameObjectLists().taggedActiveGameObjects, gameObject);
}

bool IsUntaggedActive(GameObject* gameObject)
{
    return IsListed(GetActiveGameObjectLists().untaggedActiveGameObjects, gameObject);
}

TEST_F(GameObjectTest, ANewGameObjectIsEmptyAndADetachedComponentAnswersItsClassName)
{
    GameObject* gameObject = NewObject<GameObject>();
    gameObject->ResetToDefaults();
    EXPECT_EQ(gameObject->GetLayer(), 0u);
    EXPECT_EQ(gameObject->GetTag(), 0);
    EXPECT_FALSE(gameObject->IsActive());
    EXPECT_FALSE(gameObject->IsBeingDestroyed());
    EXPECT_EQ(gameObject->GetComponentCount(), 0);
    EXPECT_EQ(gameObject->GetSupportedMessageMask(), 0u);
    EXPECT_FALSE(gameObject->WillHandleMessage(kRendererOnlyMessage));

    MeshFilter* filter = NewObject<MeshFilter>();
    EXPECT_STREQ(filter->GetName(), "MeshFilter");
    // Without a game object there is nowhere to keep a name, so this has no effect. Once attached,
    // the component's name is that of the game object, for reading and for writing.
    filter->SetName("Renamed");
    EXPECT_STREQ(filter->GetName(), "MeshFilter");
    EXPECT_EQ(filter->GetGameObject(), nullptr);
    // Even a search for Component, which the filter itself derives from, finds nothing, because
    // the search goes through the game object.
    EXPECT_EQ(filter->QueryComponent(Component::kClassID), nullptr);

    gameObject->SetName("Cube");
    gameObject->AddComponentInternal(filter);
    EXPECT_EQ(filter->GetGameObject(), gameObject);
    EXPECT_STREQ(filter->GetName(), "Cube");
    filter->SetName("Sphere");
    EXPECT_STREQ(gameObject->GetName(), "Sphere");

    // Forgets the game object without telling it.
    filter->ClearFlagsAndReferences();
    EXPECT_EQ(filter->GetGameObject(), nullptr);
    EXPECT_EQ(gameObject->GetComponentCount(), 1);
    // Empties the list without destroying what it held, which is why the filter needs its own
    // destruction below.
    gameObject->ClearFlagsAndReferences();
    EXPECT_EQ(gameObject->GetComponentCount(), 0);

    DestroyObjectLocked(gameObject);
    DestroyObjectLocked(filter);
}

TEST_F(GameObjectTest, FindComponentOfClassTakesTheFirstEntryDerivedFromTheClass)
{
    GameObject* gameObject = NewGameObject("Thing");
    MeshFilter* filter = AddNew<MeshFilter>(*gameObject, "filter");
    // The list is now filter, first, second at indices 0, 1 and 2. Two entries of the same class
    // are needed to show that the search stops at the earlier one.
    MeshRenderer* first = AddNew<MeshRenderer>(*gameObject, "first");
    MeshRenderer* second = AddNew<MeshRenderer>(*gameObject, "second");

    struct Case
    {
        int classID;
        Component* found;
        int count;
    };
    // A base class matches its derived entries: Renderer skips the filter at index 0 and finds
    // first, with a count of 2, while Component matches all three and finds the filter. GameObject
    // is a real class that no entry derives from, and -1 and 5000 must give null and 0 as well.
    const Case cases[] = {
        {Renderer::kClassID, first, 2},
        {MeshRenderer::kClassID, first, 2},
        {Component::kClassID, filter, 3},
        {MeshFilter::kClassID, filter, 1},
        {ScriptComponent::kClassID, nullptr, 0},
        {GameObject::kClassID, nullptr, 0},
        {-1, nullptr, 0},
        {5000, nullptr, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.classID);
        EXPECT_EQ(gameObject->FindComponentOfClass(c.classID), c.found);
        EXPECT_EQ(gameObject->CountDerivedComponents(c.classID), c.count);
    }
    // Asking second still gives first: the query searches the whole game object in list order and
    // does not prefer the component that asks.
    EXPECT_EQ(second->QueryComponent<Renderer>(), first);
    EXPECT_EQ(gameObject->GetComponentIndex(second), 2);

    GameObject* other = NewGameObject("Other");
    MeshFilter* foreign = AddNew<MeshFilter>(*other, "foreign");
    EXPECT_EQ(gameObject->GetComponentIndex(foreign), -1);

    DestroyObjectLocked(gameObject);
    DestroyObjectLocked(other);
}

TEST_F(GameObjectTest, AttachingHandsTheActivationModeAndTellsTheSiblings)
{
    for (bool active : {false, true})
    {
        SCOPED_TRACE(active);
        GameObject* gameObject = NewGameObject("Holder", active);
        // Set before the renderer is attached, so the 5 found on it later can only have been
        // handed over by attaching.
        gameObject->SetHideFlags(5);
        AddNew<MeshFilter>(*gameObject, "filter");
        TakeEvents();

        MeshRenderer* renderer = NewObject<MeshRenderer>();
        renderer->label = "renderer";
        // Both are made clean here so that the dirty state checked below is the work of attaching
        // alone.
        renderer->ClearDirty();
        gameObject->ClearDirty();
        gameObject->AddComponentInternal(renderer);

        // Mode 8 tells a component that it joins an active game object, 0 an inactive one. The new
        // component gets this call before its sibling hears of it. The renderer has no handler for
        // the add message, so only the filter records one.
        const std::string mode = active ? "8" : "0";
        EXPECT_EQ(TakeEvents(),
                  (Strings{"renderer: OnAfterLoad " + mode, "filter: OnDidAddComponent MeshRenderer"}));
        EXPECT_EQ(renderer->GetGameObject(), gameObject);
        EXPECT_EQ(renderer->GetHideFlags(), 5);
        EXPECT_TRUE(renderer->IsDirty());
        EXPECT_TRUE(gameObject->IsDirty());
        DestroyObjectLocked(gameObject);
    }
}

TEST_F(GameObjectTest, ActivationVisitsComponentsAppendedWhileItRuns)
{
    GameObject* gameObject = NewGameObject("Late", false);
    MeshFilter* filter = AddNew<MeshFilter>(*gameObject, "filter");
    bool added = false;
    // Set after the filter was attached, so the first call it sees comes from Activate. The added
    // flag keeps later activations from attaching another renderer.
    filter->onAfterLoad = [&](int mode)
    {
        if (mode == 8 && !added)
        {
            added = true;
            AddNew<MeshRenderer>(*gameObject, "appended");
        }
    };
    TakeEvents();

    // The filter at index 0 is called and attaches a renderer. The game object already counts as
    // active, so the renderer gets mode 8 at once and the filter hears of it. The mask then drops
    // to 0 and both are told. Finally the walk itself reaches index 1 and calls the renderer a
    // second time, so a component appended here must bear two calls.
    gameObject->Activate();
    EXPECT_TRUE(gameObject->IsActive());
    EXPECT_TRUE(IsUntaggedActive(gameObject));
    // The mask was all ones while the game object was inactive.
    EXPECT_EQ(TakeEvents(), (Strings{"filter: OnAfterLoad 8", "appended: OnAfterLoad 8",
                                     "filter: OnDidAddComponent MeshRenderer", "filter: mask 0",
                                     "appended: mask 0", "appended: OnAfterLoad 8"}));

    // Activating an active game object calls nothing, and neither does deactivating an inactive
    // one below.
    gameObject->Activate();
    EXPECT_TRUE(TakeEvents().empty());

    // The reason is passed through to the components: a level load shows as 1, a normal
    // deactivation as 0.
    gameObject->Deactivate(kDeactivateForLevelLoad);
    EXPECT_FALSE(gameObject->IsActive());
    EXPECT_FALSE(IsUntaggedActive(gameObject));
    EXPECT_EQ(TakeEvents(), (Strings{"filter: Deactivate 1", "appended: Deactivate 1"}));
    gameObject->Deactivate(kDeactivateNormally);
    EXPECT_TRUE(TakeEvents().empty());

    DestroyObjectLocked(gameObject);
}

// Each walk over [A, Changer, B, C], where the changer, when the walk calls
// it, takes entries out or destroys its game object as a script would: every
// component still there is called once, and the game object goes when the
// walk is done.
TEST_F(GameObjectTest, WalksReachEveryComponentThatStaysWhateverTheCallsTakeOut)
{
    // The event field holds the text after the label that counts as being reached by this walk;
    // other events caused by the change are ignored.
    struct Walk
    {
        const char* name;
        bool startsActive;
        std::function<void(GameObject&)> run;
        const char* event;
    };
    // Activate has to start from an inactive game object, and the other two from an active one;
    // otherwise the activation or deactivation would do nothing.
    const Walk walks[] = {
        {"Activate", false, [](GameObject& g) { g.Activate(); }, "OnAfterLoad 8"},
        {"Deactivate", true, [](GameObject& g) { g.Deactivate(kDeactivateNormally); }, "Deactivate 0"},
        {"SendMessage", true, [](GameObject& g) { g.SendMessage(kLayersChanged); }, "OnLayersChanged"},
    };
    // The reached field lists the labels the walk must call, each once and in this order.
    struct Change
    {
        const char* name;
        std::function<void(GameObject&, std::vector<Component*>&)> make;
        Strings reached;
        bool destroysGameObject;
    };
    // Looks up each index anew, since every removal moves the later components down by one.
    const auto takeOut = [](GameObject& g, std::vector<Component*>& parts, std::initializer_list<int> which)
    {
        for (int part : which)
            g.RemoveComponentAtIndex(g.GetComponentIndex(parts[part]), kDeactivateNormally);
    };
    // Taking out A or the changer moves B from index 2 to 1, the place the walk is standing on, so
    // a walk that simply added one to its index would skip B. In the last case the destruction has
    // to wait, so B and C are still called before the game object goes.
    const Change changes[] = {
        {"takes out the one before it",
         [&](GameObject& g, std::vector<Component*>& p) { takeOut(g, p, {0}); },
         {"A", "Changer", "B", "C"},
         false},
        {"takes itself out",
         [&](GameObject& g, std::vector<Component*>& p) { takeOut(g, p, {1}); },
         {"A", "Changer", "B", "C"},
         false},
        {"takes itself and the next out",
         [&](GameObject& g, std::vector<Component*>& p) {
             // After both removals C has moved from index 3 to 1 and must still be called, while
             // B, no longer in the list, must not be.
             takeOut(g, p, {1, 2});
         },
         {"A", "Changer", "C"},
         false},
        {"destroys its game object",
         [](GameObject& g, std::vector<Component*>&) { DestroyLikeAScript(g.GetInstanceID()); },
         {"A", "Changer", "B", "C"},
         true},
    };
    for (const Walk& walk : walks)
    {
        for (const Change& change : changes)
        {
            SCOPED_TRACE(std::string(walk.name) + ", the changer " + change.name);
            GameObject* gameObject = NewGameObject("Walked", walk.startsActive);
            // Kept as IDs because the objects may be gone after the walk; looking up the ID of a
            // destroyed object gives null, whereas its pointer would dangle.
            const int gameObjectID = gameObject->GetInstanceID();
            std::vector<Component*> parts;
            std::vector<int> partIDs;
            for (const char* label : {"A", "Changer", "B", "C"})
            {
                parts.push_back(AddNew<MeshFilter>(*gameObject, label));
                partIDs.push_back(parts.back()->GetInstanceID());
            }
            auto* changer = static_cast<MeshFilter*>(parts[1]);
            bool changed = false;
            const auto once = [&]
            {
                // The flag is set before the change is made. Taking the changer out of an active
                // game object calls its Deactivate, which comes straight back here and would
                // otherwise repeat the change.
                if (changed)
                    return;
                changed = true;
                change.make(*gameObject, parts);
            };
            changer->onAfterLoad = [&](int mode)
            {
                if (mode == 8)
                    once();
            };
            changer->onDeactivate = [&](int) { once(); };
            // The same guarded change hangs on all three hooks, so whichever walk runs sets it off
            // at the changer's turn.
            changer->onMessage = [&](const std::string&) { once(); };
            TakeEvents();

            walk.run(*gameObject);
            Strings reached;
            for (const std::string& event : TakeEvents())
            {
                // Splits "B: Deactivate 0" into the label and the event. The event must match
                // exactly, so "Deactivate 0 while destroying" is not taken for a call by the walk.
                const std::size_t colon = event.find(": ");
                if (event.substr(colon + 2) == walk.event)
                    reached.push_back(event.substr(0, colon));
            }
            EXPECT_EQ(reached, change.reached);
            EXPECT_EQ(Object::LookupInstanceIDNoLock(gameObjectID) == nullptr, change.destroysGameObject);
            // The components still attached go with the game object, so the loop after this finds
            // only those that were taken out.
            DestroyObjectLocked(Object::LookupInstanceIDNoLock(gameObjectID));
            // What was taken out is left detached.
            for (int partID : partIDs)
                DestroyObjectLocked(Object::LookupInstanceIDNoLock(partID));
            TakeEvents();
        }
    }
}

// Taking a component out calls it, and what it does then waits for the removal.
TEST_F(GameObjectTest, AComponentThatDestroysItsGameObjectWhileTakenOutIsDetachedFirst)
{
    GameObject* gameObject = NewGameObject("Leaving");
    const int gameObjectID = gameObject->GetInstanceID();
    MeshFilter* leaving = AddNew<MeshFilter>(*gameObject, "leaving");
    AddNew<MeshFilter>(*gameObject, "staying");
    // Captures the ID rather than the pointer, so the hook holds nothing that could dangle.
    leaving->onDeactivate = [gameObjectID](int) { DestroyLikeAScript(gameObjectID); };
    TakeEvents();

    // The request to destroy arrives in the middle of the removal and is carried out when that is
    // done. Hence the first event has no "while destroying", and leaving is already detached and
    // survives, while staying goes with the game object.
    gameObject->RemoveComponentAtIndex(0, kDeactivateNormally);
    EXPECT_EQ(Object::LookupInstanceIDNoLock(gameObjectID), nullptr);
    EXPECT_EQ(leaving->GetGameObject(), nullptr);
    EXPECT_EQ(TakeEvents(), (Strings{"leaving: Deactivate 0", "staying: Deactivate 0 while destroying",
                                     "staying: destroyed"}));
    DestroyObjectLocked(leaving);
}

TEST_F(GameObjectTest, RemovingAComponentTellsEveryComponentAndDetachesIt)
{
    GameObject* gameObject = NewGameObject("Parts");
    MeshFilter* leaving = AddNew<MeshFilter>(*gameObject, "leaving");
    MeshRenderer* renderer = AddNew<MeshRenderer>(*gameObject, "renderer");
    AddNew<MeshFilter>(*gameObject, "staying");
    TakeEvents();

    // The message goes out while leaving is still in the list, so it hears of its own removal
    // before it is deactivated. The renderer gets no event, having no handler for the message.
    gameObject->RemoveComponent(leaving, kDeactivateForLevelLoad);
    EXPECT_EQ(TakeEvents(), (Strings{"leaving: OnDidRemoveComponent MeshFilter",
                                     "staying: OnDidRemoveComponent MeshFilter", "leaving: Deactivate 1"}));
    EXPECT_EQ(gameObject->GetComponentCount(), 2);
    // It was at index 1 and moved down when the component before it left.
    EXPECT_EQ(gameObject->GetComponentIndex(renderer), 0);
    EXPECT_EQ(leaving->GetGameObject(), nullptr);

    // Not in the list any more: only the message.
    gameObject->RemoveComponent(leaving, kDeactivateNormally);
    EXPECT_EQ(TakeEvents(), (Strings{"staying: OnDidRemoveComponent MeshFilter"}));

    // An inactive game object does not deactivate what it lets go.
    gameObject->Deactivate(kDeactivateNormally);
    TakeEvents();
    // Index 0 is the renderer. The filter that stays behind records nothing, which shows that
    // removal by index sends no message, unlike RemoveComponent.
    gameObject->RemoveComponentAtIndex(0, kDeactivateNormally);
    EXPECT_TRUE(TakeEvents().empty());
    EXPECT_EQ(renderer->GetGameObject(), nullptr);

    {
        LogCapture capture;
        // Only one component is left, so the index is out of range: it is reported, and the list
        // keeps its entry.
        gameObject->RemoveComponentAtIndex(5, kDeactivateNormally);
        EXPECT_TRUE(capture.Contains("has no component at index 5"));
    }
    EXPECT_EQ(gameObject->GetComponentCount(), 1);

    // Takes only the staying filter with it; the two that were removed belong to nobody and are
    // destroyed separately.
    DestroyObjectLocked(gameObject);
    DestroyObjectLocked(leaving);
    DestroyObjectLocked(renderer);
}

// Caches of what a component list holds (the audio sources' 3D update)
// depend on every change of it renewing the stamp, and on nothing else doing so.
TEST_F(GameObjectTest, EveryChangeOfTheComponentListRenewsItsStamp)
{
    GameObject* gameObject = NewGameObject("Parts");
    GameObject* other = NewGameObject("Other");
    // Stamps differ between game objects too, so a stamp noted for one list cannot be mistaken for
    // that of another.
    EXPECT_NE(gameObject->GetComponentListStamp(), other->GetComponentListStamp());
    std::uint64_t stamp = gameObject->GetComponentListStamp();
    // The newest stamp of all moves with each renewal and stays otherwise:
    // a cache that saw it unchanged may skip reading its game object.
    std::uint64_t latest = GameObject::GetLatestComponentListStamp();
    // Tells whether the stamp moved since the last call and then remembers the new state, so each
    // step needs exactly one call after it. It also expects the newest stamp of all to equal this
    // one after a change, so no other game object's list may change in between.
    const auto renewed = [&]
    {
        const std::uint64_t now = gameObject->GetComponentListStamp();
        const bool changed = now != stamp;
        EXPECT_EQ(GameObject::GetLatestComponentListStamp(), changed ? now : latest);
        stamp = now;
        latest = GameObject::GetLatestComponentListStamp();
        return changed;
    };

    MeshFilter* filter = AddNew<MeshFilter>(*gameObject, "filter");
    EXPECT_TRUE(renewed()) << "attached";
    MeshRenderer* renderer = AddNew<MeshRenderer>(*gameObject, "renderer");
    EXPECT_TRUE(renewed()) << "attached second";
    EXPECT_EQ(gameObject->FindComponentOfClass(MeshRenderer::kClassID), renderer);
    // Searching, sending and switching the active state only read the list, so a cache built
    // before them stays valid.
    gameObject->SendMessage(kRendererOnlyMessage, MessageData(1));
    gameObject->Deactivate(kDeactivateNormally);
    gameObject->Activate();
    EXPECT_FALSE(renewed()) << "searched, messaged, deactivated and activated";

    gameObject->RemoveComponent(renderer, kDeactivateNormally);
    EXPECT_TRUE(renewed()) << "removed";
    gameObject->RemoveComponentAtIndex(0, kDeactivateNormally);
    EXPECT_TRUE(renewed()) << "removed by index";

    // The filter was detached above and now returns only as an unresolved ID. Filling the
    // container directly has to renew the stamp as well, or a cache would miss the entry.
    AddLoadedEntry(*gameObject, MeshFilter::kClassID, filter->GetInstanceID());
    EXPECT_TRUE(renewed()) << "edited by hand";
    // The first read replaces the stored ID with an address, which changes the entry and so renews
    // the stamp. The second read finds the address and changes nothing.
    EXPECT_EQ(gameObject->GetComponentAtIndex(0), filter);
    EXPECT_TRUE(renewed()) << "an entry resolved for the first time";
    EXPECT_EQ(gameObject->GetComponentAtIndex(0), filter);
    EXPECT_FALSE(renewed()) << "resolved again";

    // The entries are dropped but the components live on, so the filter is destroyed on its own
    // below.
    gameObject->ClearFlagsAndReferences();
    EXPECT_TRUE(renewed()) << "cleared";
    EXPECT_EQ(gameObject->GetComponentCount(), 0);

    DestroyObjectLocked(gameObject);
    DestroyObjectLocked(other);
    DestroyObjectLocked(filter);
    DestroyObjectLocked(renderer);
}

TEST_F(GameObjectTest, DestructionDeactivatesAndDestroysTheComponentsLastFirst)
{
    for (bool active : {true, false})
    {
        SCOPED_TRACE(active);
        GameObject* gameObject = NewGameObject("Doomed", active);
        // A braced list is evaluated from left to right, so the components are attached in the
        // order first, second, third.
        const int ids[] = {AddNew<MeshFilter>(*gameObject, "first")->GetInstanceID(),
                           AddNew<MeshRenderer>(*gameObject, "second")->GetInstanceID(),
                           AddNew<MeshFilter>(*gameObject, "third")->GetInstanceID()};
        TakeEvents();

        DestroyObjectLocked(gameObject);
        // Each component is deactivated and destroyed before the one ahead of it is touched; they
        // are not all deactivated first. On an inactive game object the deactivation is left out
        // and the order stays the same.
        const Strings expected = active
                                     ? Strings{"third: Deactivate 0 while destroying",  "third: destroyed",
                                               "second: Deactivate 0 while destroying", "second: destroyed",
                                               "first: Deactivate 0 while destroying",  "first: destroyed"}
                                     : Strings{"third: destroyed", "second: destroyed", "first: destroyed"};
        EXPECT_EQ(TakeEvents(), expected);
        for (int id : ids)
            EXPECT_EQ(Object::LookupInstanceIDNoLock(id), nullptr);
        // The pointer is stale by now and serves only as an address to compare.
        EXPECT_FALSE(IsUntaggedActive(gameObject));
    }
}

TEST_F(GameObjectTest, APersistentGameObjectLeavesItsComponentsAlone)
{
    GameObject* gameObject = NewGameObject("Stored");
    MeshFilter* filter = AddNew<MeshFilter>(*gameObject, "filter");
    // A persistent object counts as stored in a file, so freeing it must not take the components
    // along; they are objects with their own IDs.
    gameObject->SetIsPersistent(true);
    TakeEvents();

    // What unloading a file does.
    FreeObjectMemory(gameObject);
    EXPECT_TRUE(TakeEvents().empty());
    // The filter can still be found under its ID, so it was neither destroyed nor unregistered.
    EXPECT_EQ(Object::LookupInstanceIDNoLock(filter->GetInstanceID()), filter);
    // The word still holds the address; nothing follows it.
    EXPECT_EQ(static_cast<void*>(filter->GetGameObject()), static_cast<void*>(gameObject));
    // Wipes the stale address first, so that destroying the filter has no game object to go to.
    filter->ClearFlagsAndReferences();
    DestroyObjectLocked(filter);
}

TEST_F(GameObjectTest, HideFlagsReachEveryComponent)
{
    GameObject* gameObject = NewGameObject("Hidden");
    MeshFilter* filter = AddNew<MeshFilter>(*gameObject, "filter");
    MeshRenderer* renderer = AddNew<MeshRenderer>(*gameObject, "renderer");
    // 0x1D is 29, binary 11101. The bit worth 16 is not kept, which leaves 13, and the components
    // receive the reduced value too.
    gameObject->SetHideFlags(0x1D);
    EXPECT_EQ(gameObject->GetHideFlags(), 13);
    EXPECT_EQ(filter->GetHideFlags(), 13);
    EXPECT_EQ(renderer->GetHideFlags(), 13);
    DestroyObjectLocked(gameObject);
}

TEST_F(GameObjectTest, LayersAboveThirtyOneAreRefused)
{
    const std::string refusal =
        "A game object can only be in one layer. The layer needs to be in the range [0...32]";
    GameObject* gameObject = NewGameObject("Layered");
    AddNew<MeshFilter>(*gameObject, "filter");
    struct Case
    {
        UInt32 layer;
        UInt32 expected;
    };
    // The cases share one game object, so their order matters: 32 and -1, which is 4294967295 as
    // unsigned, are refused and leave the 31 set before them. The final 0 shows that a refusal
    // does not block later changes.
    const Case cases[] = {{4, 4}, {31, 31}, {32, 31}, {static_cast<UInt32>(-1), 31}, {0, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.layer);
        TakeEvents();
        LogCapture capture;
        gameObject->SetLayer(c.layer);
        EXPECT_EQ(gameObject->GetLayer(), c.expected);
        // A refused layer differs from the one expected afterwards, so equality is enough to tell
        // the two kinds of case apart. A refusal sends no message and logs exactly one line.
        const bool accepted = c.layer == c.expected;
        EXPECT_EQ(TakeEvents(), accepted ? Strings{"filter: OnLayersChanged"} : Strings{});
        EXPECT_EQ(Messages(capture), accepted ? Strings{} : Strings{refusal});
    }
    DestroyObjectLocked(gameObject);
}

TEST_F(GameObjectTest, TagsMoveActiveGameObjectsBetweenTheLists)
{
    GameObject* gameObject = NewGameObject("Tagged");
    AddNew<MeshFilter>(*gameObject, "filter");
    TakeEvents();
    EXPECT_TRUE(IsUntaggedActive(gameObject));

    // An active game object changes lists at once, without being activated again, and its
    // components are told through the layers message.
    gameObject->SetTag(5);
    EXPECT_TRUE(IsTaggedActive(gameObject));
    EXPECT_FALSE(IsUntaggedActive(gameObject));
    EXPECT_EQ(TakeEvents(), (Strings{"filter: OnLayersChanged"}));

    // 0x10000 is 65536, one more than 16 bits can hold, so what remains is tag 0 and the game
    // object returns to the untagged list.
    gameObject->SetTag(0x10000);
    EXPECT_EQ(gameObject->GetTag(), 0);
    EXPECT_TRUE(IsUntaggedActive(gameObject));
    EXPECT_FALSE(IsTaggedActive(gameObject));

    GameObject* inactive = NewGameObject("Sleeping", false);
    // An inactive game object only remembers its tag; the tag picks the list when the object is
    // activated.
    inactive->SetTag(3);
    EXPECT_FALSE(IsTaggedActive(inactive));
    EXPECT_FALSE(IsUntaggedActive(inactive));
    inactive->Activate();
    EXPECT_TRUE(IsTaggedActive(inactive));
    inactive->Deactivate(kDeactivateNormally);
    EXPECT_FALSE(IsTaggedActive(inactive));

    inactive->Activate();
    // Destroyed while active, it must take itself out of the list, or the list would keep a node
    // inside freed memory.
    DestroyObjectLocked(inactive);
    EXPECT_FALSE(IsTaggedActive(inactive));
    DestroyObjectLocked(gameObject);
}

TEST_F(GameObjectTest, CachedReferencesResolveOnceAndKeepTheAddress)
{
    // Installed before anything is resolved, so every load made by this test is counted.
    FakeFiles files;
    CachedPPtr<GameObject> reference;
    EXPECT_EQ(reference.Resolve(), nullptr);
    EXPECT_EQ(reference.GetInstanceID(), 0);

    // As read from a file: ID 0 resolves to null, and the word becomes 0.
    reference.SetInstanceID(0);
    EXPECT_FALSE(reference.IsResolved());
    EXPECT_EQ(reference.Resolve(), nullptr);
    EXPECT_TRUE(reference.IsResolved());
    EXPECT_EQ(reference.GetInstanceID(), 0);

    GameObject* gameObject = NewGameObject("Target");
    // Holds the ID until the first Resolve, which puts the address in its place. GetInstanceID
    // gives the same answer in both states.
    reference.SetInstanceID(gameObject->GetInstanceID());
    EXPECT_EQ(reference.GetInstanceID(), gameObject->GetInstanceID());
    EXPECT_FALSE(reference.IsResolved());
    EXPECT_EQ(reference.Resolve(), gameObject);
    EXPECT_TRUE(reference.IsResolved());
    EXPECT_EQ(reference.GetInstanceID(), gameObject->GetInstanceID());

    // Damaged data may name an object of another class.
    MeshFilter* filter = AddNew<MeshFilter>(*gameObject, "filter");
    // The filter exists, but the reference is for a GameObject, so the class check turns it into
    // null. The wrong ID is forgotten and reads as 0 from then on.
    reference.SetInstanceID(filter->GetInstanceID());
    EXPECT_EQ(reference.Resolve(), nullptr);
    EXPECT_EQ(reference.GetInstanceID(), 0);

    // A component whose stored game object ID is 0 counts as detached.
    filter->SetLoadedGameObject(0);
    EXPECT_EQ(filter->GetGameObject(), nullptr);
    // Put back so that the filter belongs to its game object again and is destroyed with it at the
    // end.
    filter->SetLoadedGameObject(gameObject->GetInstanceID());

    files.Store<GameObject>(200);
    // No object with this ID is in memory, so Resolve asks the files to make it.
    reference.SetInstanceID(200);
    GameObject* loaded = reference.Resolve();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetInstanceID(), 200);
    EXPECT_EQ(reference.Resolve(), loaded);
    // One load in all: the second Resolve used the address, and the earlier references to 0 and to
    // objects in memory never went to the files.
    EXPECT_EQ(files.loads, 1);

    DestroyObjectLocked(loaded);
    DestroyObjectLocked(gameObject);
}

// A loaded game object's list as a damaged file may leave it.
class RepairTest : public GameObjectTest
{
protected:
    void SetUp() override
    {
        GameObjectTest::SetUp();
        gameObject = NewGameObject("Loaded", false);
        // Copied into a local because the producer below keeps it by value and uses it when the
        // object is loaded.
        const int id = gameObject->GetInstanceID();
        owner = NewGameObject("Owner", false);
        foreign = AddNew<MeshFilter>(*owner, "foreign");
        filter = NewObject<MeshFilter>();
        filter->label = "filter";
        // Only the component's side of the link is set here; the list's side is the entry added
        // further down. Both have to agree for the component to count as the game object's own.
        filter->SetLoadedGameObject(id);
        renderer = NewObject<MeshRenderer>();
        renderer->label = "renderer";
        renderer->SetLoadedGameObject(id);
        notAComponent = NewGameObject("NotAComponent", false);
        // Exists only in the files until something resolves its entry.
        files.Store<MeshRenderer>(1004,
                                  [id](MeshRenderer& loaded)
                                  {
                                      loaded.label = "fromFile";
                                      loaded.SetLoadedGameObject(id);
                                  });
        files.StoreUnreadable(1006);

        // Eight entries, in order: an ID that exists nowhere, the filter, an object that is no
        // component, a component of another owner, the renderer under an impossible class ID, the
        // filter again, a component still in the files, and one the files list but cannot read.
        // Three should survive a repair: the filter, the renderer and 1004.
        AddLoadedEntry(*gameObject, MeshRenderer::kClassID, 1000);
        AddLoadedEntry(*gameObject, MeshFilter::kClassID, filter->GetInstanceID());
        AddLoadedEntry(*gameObject, MeshRenderer::kClassID, notAComponent->GetInstanceID());
        AddLoadedEntry(*gameObject, MeshFilter::kClassID, foreign->GetInstanceID());
        AddLoadedEntry(*gameObject, 5000, renderer->GetInstanceID());
        AddLoadedEntry(*gameObject, MeshFilter::kClassID, filter->GetInstanceID());
        AddLoadedEntry(*gameObject, MeshRenderer::kClassID, 1004);
        AddLoadedEntry(*gameObject, MeshRenderer::kClassID, 1006);
        TakeEvents();
    }

    void TearDown() override
    {
        // Takes its own components along, including the one made from the files, which the last
        // line confirms. The foreign filter goes with its owner.
        DestroyObjectLocked(gameObject);
        DestroyObjectLocked(owner);
        DestroyObjectLocked(notAComponent);
        EXPECT_EQ(Object::LookupInstanceIDNoLock(1004), nullptr);
    }

    // As a member it is installed before SetUp and removed after TearDown, so entries not yet
    // resolved can still be looked up while the game objects are destroyed.
    FakeFiles files;
    GameObject* gameObject = nullptr;
    GameObject* owner = nullptr;
    GameObject* notAComponent = nullptr;
    MeshFilter* foreign = nullptr;
    MeshFilter* filter = nullptr;
    MeshRenderer* renderer = nullptr;
};

TEST_F(RepairTest, MissingForeignAndImpossibleEntriesAreReportedAndDropped)
{
    LogCapture capture;
    const std::uint64_t stamp = gameObject->GetComponentListStamp();
    gameObject->CheckConsistency();
    // Dropping and correcting entries changes the list, so caches of it must notice.
    EXPECT_NE(gameObject->GetComponentListStamp(), stamp);
    // The reports do not simply follow the list. The missing ID 1000 and the class ID 5000, which
    // can be seen without loading anything, come first. Then come the object that is no component,
    // the foreign filter, the repeated filter and the unreadable 1006, in list order.
    EXPECT_EQ(
        Messages(capture),
        (Strings{"Component MeshRenderer could not be loaded when loading game object. Cleaning up!",
                 "The component list of game object \"Loaded\" names a MeshRenderer under the class ID 5000; "
                 "its own class ID 23 is used instead",
                 "Failed to load component (MeshRenderer)! Removing it!",
                 "Failed to load component (MeshFilter)! Removing it!",
                 "Game object \"Loaded\" lists its MeshFilter twice; the second entry is removed",
                 "Failed to load component (MeshRenderer)! Removing it!"}));
    for (const LogCapture::Entry& entry : capture.Entries())
        EXPECT_EQ(entry.logType, kLogTypeError);

    // Eight entries less five dropped. The one with the wrong class ID is corrected and kept, and
    // the survivors hold their order.
    ASSERT_EQ(gameObject->GetComponentCount(), 3);
    EXPECT_EQ(gameObject->GetComponentAtIndex(0), filter);
    EXPECT_EQ(gameObject->GetComponentAtIndex(1), renderer);
    EXPECT_EQ(gameObject->GetComponentClassIDAtIndex(1), MeshRenderer::kClassID);
    EXPECT_EQ(gameObject->GetComponentAtIndex(2)->GetInstanceID(), 1004);

    // The foreign component stays with its owner, hidden.
    EXPECT_EQ(foreign->GetHideFlags(), 13);
    EXPECT_EQ(foreign->GetGameObject(), owner);
    // The repair removes the foreign filter from this list only; its owner's list still has it at
    // index 0.
    EXPECT_EQ(owner->GetComponentIndex(foreign), 0);
}

TEST_F(RepairTest, TheRepairedGameObjectActivatesReceivesMessagesAndIsDestroyed)
{
    {
        LogCapture capture;
        // The reports are captured only to keep them out of the output; the test before this one
        // checks them.
        gameObject->CheckConsistency();
    }
    // The loader wakes the object after the repair.
    gameObject->OnAfterLoad(0);
    gameObject->Activate();
    // Just the three activations: neither the repair nor waking the inactive game object called a
    // component.
    EXPECT_EQ(TakeEvents(),
              (Strings{"filter: OnAfterLoad 8", "renderer: OnAfterLoad 8", "fromFile: OnAfterLoad 8"}));
    // The renderer comes before the one from the files, so it is found first, and the message
    // below reaches the two in the same order. The filter has no handler for it.
    EXPECT_EQ(gameObject->FindComponentOfClass(Renderer::kClassID), renderer);
    gameObject->SendMessage(kRendererOnlyMessage, MessageData(3));
    EXPECT_EQ(TakeEvents(), (Strings{"renderer: TestRendererOnly 3", "fromFile: TestRendererOnly 3"}));
}

TEST_F(RepairTest, AnUnrepairedListIsSurvivable)
{
    // No repair has run, so activation, sending, searching, deactivation and destruction each meet
    // the bad entries themselves.
    gameObject->Activate();
    gameObject->SendMessage(kRendererOnlyMessage, MessageData(4));
    // The entries before it that cannot yield a renderer are passed over, and the renderer is
    // found although its entry still carries the class ID 5000.
    EXPECT_EQ(gameObject->FindComponentOfClass(Renderer::kClassID), renderer);
    gameObject->Deactivate(kDeactivateNormally);
    // Only the events of the destruction matter below, so the earlier ones are dropped.
    TakeEvents();
    DestroyObjectLocked(gameObject);
    // TearDown destroys this member as well and must not be given the stale address.
    gameObject = nullptr;
    // Only its own components went with it.
    const Strings events = TakeEvents();
    EXPECT_NE(std::find(events.begin(), events.end(), "filter: destroyed"), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), "renderer: destroyed"), events.end());
    // The foreign filter stands in the list but names another game object as its own, and that is
    // what keeps it alive.
    EXPECT_EQ(std::find(events.begin(), events.end(), "foreign: destroyed"), events.end());
    EXPECT_EQ(foreign->GetGameObject(), owner);
    // An entry that names something other than a component does not destroy it either.
    EXPECT_EQ(Object::LookupInstanceIDNoLock(notAComponent->GetInstanceID()), notAComponent);
}
} // namespace
