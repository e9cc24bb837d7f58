// Cloning game objects with their hierarchies, components and assets.
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Tests/Runtime/BaseClasses/ObjectSerializeTestSupport.h"
#include "Tests/Runtime/Math/MathTestUtilities.h"
#include "Tests/Runtime/Misc/HierarchyTestSupport.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace
{
// What the stand-ins' after-load hooks saw, in order.
std::vector<std::string>& Events()
{
    // Made on first use and shared by every test in the program, which is why SetUp empties it.
    static std::vector<std::string> events;
    return events;
}

std::vector<std::string> TakeEvents()
{
    std::vector<std::string> events;
    // The swap hands over what was recorded and leaves the shared list empty, so each call returns
    // only the events since the last one.
    events.swap(Events());
    return events;
}

// An asset with enough data to cross the stream's blocks.
class Material : public NamedObject
{
    MIVRA_DECLARE_OBJECT_CLASS(Material, NamedObject, 21)
    MIVRA_DECLARE_SERIALIZE()
    Material(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode) {}

    std::vector<float> m_Values;
};

template <class TransferFunction> void Material::Transfer(TransferFunction& transfer)
{
    // The base class's fields go first. Reading and writing run through this same function, so the
    // order here is the stored order on both sides.
    Super::Transfer(transfer);
    transfer.Transfer(m_Values, "m_Values");
}

// A component whose references carry each meta flag the remapping knows.
class Referencer : public Component
{
    MIVRA_DECLARE_OBJECT_CLASS(Referencer, Component, 33)
    MIVRA_DECLARE_SERIALIZE()
    Referencer(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}

    void OnAfterLoad(int mode) override
    {
        Events().push_back("Referencer " + std::to_string(mode));
        // Notes where the object stands at the moment it is woken, so a test can tell whether
        // placing came before waking. Without a transform the defaults stay.
        if (Transform* transform = QueryComponent<Transform>())
        {
            positionWhenWoken = transform->GetWorldPosition();
            rotationWhenWoken = transform->GetWorldRotation();
        }
    }

    // Transferred without flags: a target inside the copied hierarchy is replaced by its copy, and
    // one outside is kept.
    PPtr<Object> m_Plain;
    // Follows a target inside the hierarchy to its copy, but becomes null when the target lies
    // outside.
    PPtr<Object> m_ClearedOutside;
    // Null in the copy, wherever the target is.
    PPtr<Object> m_AlwaysCleared;
    // Still names the source's target in the copy, even when that target was copied too.
    PPtr<Object> m_Kept;
    Vector3f positionWhenWoken = Vector3f::zero;
    Quaternionf rotationWhenWoken = Quaternionf::identity;
};

template <class TransferFunction> void Referencer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Plain, "m_Plain");
    transfer.Transfer(m_ClearedOutside, "m_ClearedOutside", kClearUnmappedReferenceMask);
    transfer.Transfer(m_AlwaysCleared, "m_AlwaysCleared", kClearReferenceMask);
    transfer.Transfer(m_Kept, "m_Kept", kStrongPPtrMask);
}

// Records its after-load hook under its class name.
template <class Base> class Waking : public Base
{
public:
    Waking(BaseAllocator* allocator, ObjectCreationMode mode) : Base(allocator, mode) {}
    void OnAfterLoad(int mode) override
    {
        // Recorded before the base class's hook runs, so a "joined" caused by that hook comes
        // after the class name. this-> is needed because the base depends on the template
        // parameter.
        Events().push_back(this->GetClassName() + " " + std::to_string(mode));
        Base::OnAfterLoad(mode);
    }
};

class Rigidbody : public Waking<Component>
{
    MIVRA_DECLARE_OBJECT_CLASS(Rigidbody, Waking<Component>, 54)
    Rigidbody(BaseAllocator* allocator, ObjectCreationMode mode) : Waking(allocator, mode) {}
};

class MonoBehaviour : public Waking<Behaviour>
{
    MIVRA_DECLARE_OBJECT_CLASS(MonoBehaviour, Waking<Behaviour>, 114)
    MonoBehaviour(BaseAllocator* allocator, ObjectCreationMode mode) : Waking(allocator, mode) {}

protected:
    // Joining and leaving are only noted in the event list, so tests can see when they happen in
    // relation to waking.
    void AddToManager() override { Events().push_back("joined"); }
    void RemoveFromManager() override { Events().push_back("left"); }
};

MIVRA_IMPLEMENT_OBJECT_CLASS(Material, kConcreteClass)
MIVRA_IMPLEMENT_SERIALIZE(Material)
MIVRA_IMPLEMENT_OBJECT_CLASS(Referencer, kConcreteClass)
MIVRA_IMPLEMENT_SERIALIZE(Referencer)
MIVRA_IMPLEMENT_OBJECT_CLASS(Rigidbody, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS(MonoBehaviour, kConcreteClass)

class CloneObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartObjectModel<GameObject, Transform, Material, Referencer, Rigidbody, MonoBehaviour>();
        // Drops what earlier tests left in the shared list, such as a "left" from their clean-up.
        TakeEvents();
    }
    // Whole hierarchies at once, from their roots.
    void TearDown() override
    {
        // IDs rather than pointers are kept, because destroying a root also destroys the objects
        // below it that were recorded separately. Looking those up later gives null, which
        // GameObjectOf and DestroyObjectLocked therefore have to accept.
        for (int id : m_Made)
        {
            Object* object = Object::LookupInstanceIDNoLock(id);
            GameObject* gameObject = GameObjectOf(object);
            Transform* transform = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
            // An object in a hierarchy is replaced by the root's game object, and a component
            // without a transform beside it by its game object. An asset or a detached component
            // is destroyed as it is.
            if (transform != nullptr)
                object = transform->GetRoot().GetGameObject();
            else if (gameObject != nullptr)
                object = gameObject;
            DestroyObjectLocked(object);
        }
        m_Made.clear();
    }

    static GameObject* GameObjectOf(Object* object)
    {
        // A component leads to the game object it is attached to, which is null when it is
        // detached; a game object leads to itself, and other objects such as assets give null.
        if (Component* component = CastWithClassTest<Component>(object))
            return component->GetGameObject();
        return CastWithClassTest<GameObject>(object);
    }

    // An active game object with a transform, below the parent when one is given.
    GameObject* Make(const char* name, GameObject* parent = nullptr)
    {
        Transform* transform = NewTransformOnGameObject(name);
        GameObject* gameObject = Keep(transform->GetGameObject());
        gameObject->Activate();
        if (parent != nullptr)
            transform->SetParent(parent->QueryComponent<Transform>(), false);
        return gameObject;
    }
    template <class T> T* Add(GameObject& gameObject)
    {
        // Not recorded for clean-up, since the component goes with its game object.
        T* component = NewObject<T>();
        gameObject.AddComponentInternal(component);
        return component;
    }
    template <class T> T* Keep(T* object)
    {
        // Everything a test makes outside a kept hierarchy must pass through here, or it would
        // still be loaded when the next test starts.
        m_Made.push_back(object->GetInstanceID());
        return object;
    }
    template <class T> T* Clone(Object& source)
    {
        Object* copy = DuplicateObject(source);
        // EXPECT, not ASSERT, because ASSERT can only be used in functions that return void.
        // Callers check the result themselves.
        EXPECT_NE(copy, nullptr);
        if (copy != nullptr)
            Keep(copy);
        // Null when the copy is of another type; it has been recorded for clean-up by then all the
        // same.
        return dynamic_cast<T*>(copy);
    }

    static std::vector<GameObject*> Children(GameObject& gameObject)
    {
        std::vector<GameObject*> children;
        Transform* transform = gameObject.QueryComponent<Transform>();
        // In child order, which the tests use to match copies to sources by position.
        for (int i = 0; i < transform->GetChildCount(); ++i)
            children.push_back(transform->GetChild(i)->GetGameObject());
        return children;
    }

private:
    std::vector<int> m_Made;
};

using serializetest::ReferencesOf;
} // namespace

TEST_F(CloneObjectTest, AHierarchyIsCopiedWholeAndItsInnerReferencesLeadToTheCopies)
{
    GameObject* root = Make("Root");
    GameObject* a = Make("A", root);
    Make("B", root);
    GameObject* c = Make("C", a);
    Referencer* referencer = Add<Referencer>(*c);
    // Points from C up to A's transform. Both are in the copied hierarchy, so the copy has to
    // point to the new A.
    referencer->m_Plain = a->QueryComponent<Transform>();
    root->QueryComponent<Transform>()->SetLocalPosition(Vector3f(1, 2, 3));

    GameObject* copy = Clone<GameObject>(*root);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->GetName(), "Root(Clone)");
    std::vector<GameObject*> children = Children(*copy);
    ASSERT_EQ(children.size(), 2u);
    // Only the top object gets the suffix; the objects below keep their names.
    EXPECT_STREQ(children[0]->GetName(), "A");
    EXPECT_STREQ(children[1]->GetName(), "B");
    ASSERT_EQ(Children(*children[0]).size(), 1u);
    GameObject* copiedC = Children(*children[0])[0];
    EXPECT_STREQ(copiedC->GetName(), "C");
    EXPECT_EQ(copy->QueryComponent<Transform>()->GetLocalPosition(), Vector3f(1, 2, 3));
    // A and C sit at no offset from their parents, so the root's position arrives unchanged, and a
    // tolerance of 0 is enough.
    EXPECT_TRUE(Vector3Near(copiedC->QueryComponent<Transform>()->GetWorldPosition(), Vector3f(1, 2, 3), 0));

    std::set<SInt32> sourceIDs, copyIDs;
    for (Object* object : HierarchyObjects(*root))
        sourceIDs.insert(object->GetInstanceID());
    const std::vector<Object*> copies = HierarchyObjects(*copy);
    for (Object* object : copies)
        copyIDs.insert(object->GetInstanceID());
    EXPECT_EQ(copies.size(), sourceIDs.size());
    for (Object* object : copies)
    {
        // No copy may share an ID with a source, and the loop below demands that each reference be
        // null or name another copy. One reference still leading to the source would fail here.
        EXPECT_EQ(sourceIDs.count(object->GetInstanceID()), 0u);
        for (SInt32 reference : ReferencesOf(*object))
            EXPECT_TRUE(reference == 0 || copyIDs.count(reference) == 1)
                << object->GetClassName() << " of " << object->GetName() << " names " << reference;
    }
    Referencer* copiedReferencer = copiedC->QueryComponent<Referencer>();
    ASSERT_NE(copiedReferencer, nullptr);
    EXPECT_EQ(static_cast<Object*>(copiedReferencer->m_Plain), children[0]->QueryComponent<Transform>());
    EXPECT_EQ(copiedReferencer->GetGameObject(), copiedC);
}

TEST_F(CloneObjectTest, CloningAComponentCopiesItsGameObjectsHierarchyAndReturnsItsCopy)
{
    // The cloned component sits in the middle of three levels: what is below its game object has
    // to come along, what is above has not.
    GameObject* root = Make("Root");
    GameObject* child = Make("Child", root);
    Make("Grandchild", child);
    Referencer* referencer = Add<Referencer>(*child);

    Referencer* copy = Clone<Referencer>(*referencer);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, referencer);
    GameObject* copiedChild = copy->GetGameObject();
    ASSERT_NE(copiedChild, nullptr);
    EXPECT_NE(copiedChild, child);
    EXPECT_STREQ(copiedChild->GetName(), "Child(Clone)");
    EXPECT_STREQ(child->GetName(), "Child");
    // The copy of a child is a root; the source stays where it was.
    EXPECT_EQ(copiedChild->QueryComponent<Transform>()->GetParent(), nullptr);
    EXPECT_EQ(child->QueryComponent<Transform>()->GetParent(), root->QueryComponent<Transform>());
    ASSERT_EQ(Children(*copiedChild).size(), 1u);
    EXPECT_STREQ(Children(*copiedChild)[0]->GetName(), "Grandchild");
    // The copy was not added beside the source as a second child.
    EXPECT_EQ(Children(*root).size(), 1u);
}

TEST_F(CloneObjectTest, ReferencesOutsideTheCopyStayUnlessTheirFieldsClearThem)
{
    GameObject* root = Make("Root");
    GameObject* child = Make("Child", root);
    Material* material = Keep(NewObject<Material>());
    GameObject* elsewhere = Make("Elsewhere");
    Referencer* outward = Add<Referencer>(*root);
    // The material and "Elsewhere" are outside the copied hierarchy, while child is inside. Root's
    // component thus covers three flag kinds at once, and child's covers the flagged reference
    // that stays inside.
    outward->m_Plain = material;
    outward->m_ClearedOutside = elsewhere;
    outward->m_AlwaysCleared = child;
    outward->m_Kept = child;
    Referencer* inward = Add<Referencer>(*child);
    inward->m_ClearedOutside = root;

    GameObject* copy = Clone<GameObject>(*root);
    ASSERT_NE(copy, nullptr);
    Referencer* copiedOutward = copy->QueryComponent<Referencer>();
    Referencer* copiedInward = Children(*copy)[0]->QueryComponent<Referencer>();
    // Compared by ID, so that a reference to the source and one to its copy cannot be confused.
    EXPECT_EQ(copiedOutward->m_Plain.GetInstanceID(), material->GetInstanceID());
    EXPECT_EQ(copiedOutward->m_ClearedOutside.GetInstanceID(), 0);
    EXPECT_EQ(copiedOutward->m_AlwaysCleared.GetInstanceID(), 0);
    EXPECT_EQ(copiedOutward->m_Kept.GetInstanceID(), child->GetInstanceID());
    // The same flag as m_ClearedOutside above, but root was copied too, so the reference now names
    // the copy of root.
    EXPECT_EQ(copiedInward->m_ClearedOutside.GetInstanceID(), copy->GetInstanceID());
}

TEST_F(CloneObjectTest, AnInactiveSourceGivesAnActiveCopyWhoseBehavioursJoinWhenWoken)
{
    GameObject* source = Make("Source");
    Add<MonoBehaviour>(*source);
    source->Deactivate(kDeactivateNormally);
    // Adding and deactivating may have recorded events; only those of the cloning should be
    // compared.
    TakeEvents();

    GameObject* copy = Clone<GameObject>(*source);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->IsActive());
    EXPECT_FALSE(source->IsActive());
    // The behaviour joins its manager once, and after its hook was entered. No "left" appears, so
    // it was not added and removed along the way.
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"MonoBehaviour 12", "joined"}));
    EXPECT_TRUE(copy->QueryComponent<MonoBehaviour>()->IsAddedToManager());
    EXPECT_FALSE(source->QueryComponent<MonoBehaviour>()->IsAddedToManager());
}

TEST_F(CloneObjectTest, CopiesAreWokenKindByKindAfterTheirFlagsAreCleared)
{
    GameObject* source = Make("Source");
    Add<MonoBehaviour>(*source);
    Add<Referencer>(*source);
    Add<Rigidbody>(*source);
    source->SetHideFlags(Object::kHideAndDontSave);
    TakeEvents();

    GameObject* copy = Clone<GameObject>(*source);
    ASSERT_NE(copy, nullptr);
    // The components were added as MonoBehaviour, Referencer, Rigidbody, and their declarations
    // carry 114, 33 and 54. The waking order matches neither, so it has to come from the kind of
    // component.
    EXPECT_EQ(TakeEvents(),
              (std::vector<std::string>{"Rigidbody 12", "Referencer 12", "MonoBehaviour 12", "joined"}));
    for (Object* object : HierarchyObjects(*copy))
    {
        // The source's hide flags would keep the copy hidden and unsaved, so they must not come
        // across.
        EXPECT_EQ(object->GetHideFlags(), 0);
        EXPECT_TRUE(object->IsDirty());
    }
}

TEST_F(CloneObjectTest, EveryCloningAppendsTheSuffix)
{
    GameObject* source = Make("Cube");
    GameObject* copy = Clone<GameObject>(*source);
    ASSERT_NE(copy, nullptr);
    GameObject* copyOfCopy = Clone<GameObject>(*copy);
    ASSERT_NE(copyOfCopy, nullptr);
    // A suffix already in the name is not recognised or merged; a second one is added.
    EXPECT_STREQ(copyOfCopy->GetName(), "Cube(Clone)(Clone)");
}

TEST_F(CloneObjectTest, PlacedCopiesAreInPlaceWhenTheyAreWoken)
{
    GameObject* root = Make("Root");
    GameObject* child = Make("Child", root);
    // Puts the source away from the origin. If the copy kept its parent's offset it would end up
    // at (6, 7, 8) instead of (1, 2, 3).
    root->QueryComponent<Transform>()->SetLocalPosition(Vector3f(5, 5, 5));
    Add<Referencer>(*child);
    const Quaternionf rotation = AxisAngleQuaternion(Vector3f::yAxis, 1.0f);

    // Placing applies to the copied component's game object, while the object returned is the copy
    // of the component itself.
    Object* copy = DuplicateObjectAt(*child->QueryComponent<Referencer>(), Vector3f(1, 2, 3), rotation);
    ASSERT_NE(copy, nullptr);
    Keep(copy);
    Referencer* copied = static_cast<Referencer*>(copy);
    EXPECT_TRUE(Vector3Near(copied->positionWhenWoken, Vector3f(1, 2, 3), 1e-6f));
    EXPECT_TRUE(SameRotation(copied->rotationWhenWoken, rotation, 1e-6f));
    EXPECT_STREQ(copied->GetName(), "Child(Clone)");

    // Placing without waking leaves the waking to the caller.
    DuplicateIDMap map;
    // Discards the waking of the first copy, so the next check sees only what
    // DuplicatePlacedObject does.
    TakeEvents();
    Object* unwoken = DuplicatePlacedObject(*root, Vector3f::zero, Quaternionf::identity, map);
    ASSERT_NE(unwoken, nullptr);
    Keep(unwoken);
    EXPECT_TRUE(TakeEvents().empty());
    // Two game objects, two transforms and one Referencer. The pairs must be in sorted order.
    EXPECT_EQ(map.size(), 5u);
    EXPECT_TRUE(std::is_sorted(map.begin(), map.end()));
    AwakeDuplicates(map);
    // Transforms and game objects record nothing, so the single Referencer is the only event.
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"Referencer 12"}));
}

TEST_F(CloneObjectTest, AnAssetIsCopiedAloneAcrossTheStreamsBlocks)
{
    Material* material = Keep(NewObject<Material>());
    material->SetName("Stone");
    for (int i = 0; i < 300; ++i)
        material->m_Values.push_back(static_cast<float>(i) * 0.5f);

    Material* copy = Clone<Material>(*material);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->GetName(), "Stone(Clone)");
    EXPECT_EQ(copy->m_Values, material->m_Values);
}

TEST_F(CloneObjectTest, AComponentItsGameObjectDoesNotListIsRefused)
{
    GameObject* owner = Make("Owner");
    Referencer* stray = Keep(NewObject<Referencer>());
    // Attached, then taken off the list without telling the component.
    owner->AddComponentInternal(stray);
    // The stray was added last, so pop_back removes exactly it. The component still believes it
    // belongs to the owner, while the owner's list says otherwise.
    owner->GetComponentContainerInternal().pop_back();

    std::vector<int> before;
    // Object is the base of all these classes, so this counts everything loaded. An equal count
    // afterwards shows that the refused cloning left no half-made copies behind.
    Object::CollectLoadedObjectsOfClass(Object::kClassID, &before);
    LogCapture capture;
    EXPECT_EQ(DuplicateObject(*stray), nullptr);
    EXPECT_TRUE(capture.Contains("it is not part of its game object's hierarchy"));
    std::vector<int> after;
    Object::CollectLoadedObjectsOfClass(Object::kClassID, &after);
    EXPECT_EQ(after.size(), before.size());
    // The owner does not know it, so it would not forget it.
    stray->ClearFlagsAndReferences();
}
