// Hostile object-model data: a small scene is stored, its bytes (and, for
// the tolerant reader, its type trees) are mutated at random with a fixed
// seed, and every mutation is loaded as a level would be, repaired, woken,
// activated, walked, messaged, cloned and destroyed. Run under the address
// and undefined-behaviour sanitizers, any fault in that path fails the test.
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Tests/Runtime/BaseClasses/ObjectSerializeTestSupport.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace serializetest;

namespace
{
// The message carries one int. LoadAndExercise sends it with the value 1, and Listener adds that
// value to its count.
MessageIdentifier kFuzzMessage("TestFuzzMessage", 0, kMsgParamInt);

class TextAsset : public NamedObject
{
    MIVRA_DECLARE_OBJECT_CLASS(TextAsset, NamedObject, 49)
    TextAsset(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode) {}
};

// Hears the message and every transform change, and reads its game object.
class Listener : public Component
{
    MIVRA_DECLARE_OBJECT_CLASS(Listener, Component, 33)
    Listener(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}

    void OnMessage(int value) { heard += value; }
    void OnTransformChanged(int flags)
    {
        // After damaged data is loaded, the listener may have no transform beside it, so the query
        // result is tested before the change is counted.
        if (QueryComponent<Transform>() != nullptr)
            heard += flags;
    }
    // Handed to the class macro below as a callback, so both handlers are registered during class
    // set-up and not per object.
    static void InitializeClass()
    {
        RegisterMessageHandler<&Listener::OnMessage>(kFuzzMessage);
        RegisterMessageHandler<&Listener::OnTransformChanged>(kTransformChanged);
    }

    int heard = 0;
};

class AudioListener : public Behaviour
{
    MIVRA_DECLARE_OBJECT_CLASS(AudioListener, Behaviour, 81)
    AudioListener(BaseAllocator* allocator, ObjectCreationMode mode) : Behaviour(allocator, mode) {}

protected:
    // There is no manager to join or leave, so the empty bodies are all that the behaviour needs
    // in order to be created.
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

MIVRA_IMPLEMENT_OBJECT_CLASS(TextAsset, kConcreteClass)
MIVRA_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(Listener, kConcreteClass, &Listener::InitializeClass, nullptr)
MIVRA_IMPLEMENT_OBJECT_CLASS(AudioListener, kConcreteClass)

void StartUp()
{
    // Every class that StoreScene creates by class ID has to be in this list, and both tests call
    // this before they touch an object.
    StartObjectModel<GameObject, Transform, TextAsset, Listener, AudioListener, TagManager>();
}

// One object of the stored scene: its class, instance ID, data and tree.
struct StoredObject
{
    int classID;
    SInt32 instanceID;
    std::vector<UInt8> bytes;
    TypeTree tree;
};

// IDs go up in steps of two: index 0 is 300002, index 3 is 300008 and index 7 is 300016. The odd
// IDs between them belong to no scene object, which InterestingWord uses for near misses.
constexpr SInt32 kFirstID = 300002;
SInt32 IDOf(int index)
{
    return kFirstID + 2 * index;
}

template <class T> T* CreateAs(int index)
{
    // The cast is unchecked. It holds because the object is created from T's own class ID.
    return static_cast<T*>(
        Object::CreateObjectByClassID(T::kClassID, IDOf(index), nullptr, kCreateObjectDefault));
}

// Game objects Root (0) and Child (3), their transforms (1, 4), a
// behaviour (2) and a listener (5), a tag manager (6) and an asset (7).
std::vector<StoredObject> StoreScene()
{
    // The index given here fixes the instance ID, and LoadAndExercise relies on index 0 being
    // Root.
    GameObject* root = CreateAs<GameObject>(0);
    Transform* rootTransform = CreateAs<Transform>(1);
    AudioListener* behaviour = CreateAs<AudioListener>(2);
    GameObject* child = CreateAs<GameObject>(3);
    Transform* childTransform = CreateAs<Transform>(4);
    Listener* listener = CreateAs<Listener>(5);
    TagManager* tags = CreateAs<TagManager>(6);
    TextAsset* asset = CreateAs<TextAsset>(7);
    for (GameObject* gameObject : {root, child})
        gameObject->ResetToDefaults();
    root->SetName("Root");
    child->SetName("Child");
    for (Component* component : std::initializer_list<Component*>{rootTransform, behaviour})
        root->AddComponentInternal(component);
    for (Component* component : std::initializer_list<Component*>{childTransform, listener})
        child->AddComponentInternal(component);
    rootTransform->ResetToDefaults();
    childTransform->ResetToDefaults();
    // Parenting puts both game objects into one hierarchy, so the stored data contains references
    // between objects for the mutations to break.
    childTransform->SetParent(rootTransform, false);
    childTransform->SetLocalPosition(Vector3f(1, 2, 3));
    root->Activate();
    child->Activate();
    // Gives the tag manager entries to store. They are registered through static calls, so they
    // are cleared separately at the end.
    TagManager::RegisterTag(20000, "Enemy");
    TagManager::RegisterLayer(8, "Ground");
    asset->SetName("Asset");

    std::vector<StoredObject> stored;
    // Bytes and tree are taken while the whole scene is still alive. The list follows the indices,
    // so entry i has the ID IDOf(i).
    for (Object* object : std::initializer_list<Object*>{root, rootTransform, behaviour, child,
                                                         childTransform, listener, tags, asset})
        stored.push_back(
            {object->GetClassID(), object->GetInstanceID(), WriteObject(*object), GenerateTypeTree(*object)});
    // Only Root is named here: Child and the components have to go with it, because each later
    // load creates objects under these same IDs.
    DestroyObjectLocked(root);
    DestroyObjectLocked(tags);
    DestroyObjectLocked(asset);
    ResetTagsAndLayers();
    return stored;
}

// The source of every random choice in the fuzz test. One generator runs through all rounds, so a
// round depends on every draw before it, and adding, removing or reordering a draw changes all
// later mutations.
class Mutator
{
public:
    explicit Mutator(std::uint32_t seed) : m_Random(seed) {}

    // Gives 0 to bound - 1. The bound must not be zero, so callers test for empty containers first
    // or add one to the size.
    std::uint32_t Below(std::uint32_t bound) { return static_cast<std::uint32_t>(m_Random() % bound); }

    void MutateBytes(std::vector<UInt8>& bytes)
    {
        // Makes one to three changes, each applied to the result of the one before.
        for (std::uint32_t count = 1 + Below(3); count-- > 0;)
        {
            switch (Below(5))
            {
            case 0:
                if (!bytes.empty())
                    bytes[Below(static_cast<std::uint32_t>(bytes.size()))] ^=
                        static_cast<UInt8>(1u << Below(8));
                break;
            case 1:
                // The new length is anything from zero to the present one, so the data can be
                // emptied, cut in the middle of a value or left whole.
                bytes.resize(Below(static_cast<std::uint32_t>(bytes.size()) + 1));
                break;
            case 2:
            {
                // Overwrites one aligned word. With 10 bytes the offset is 0 or 4, and the last
                // two bytes stay as they are. With fewer than 4 bytes the offset is 0 and the data
                // first grows to 4.
                const UInt32 word = InterestingWord();
                const size_t at =
                    bytes.size() < 4 ? 0 : Below(static_cast<std::uint32_t>(bytes.size() / 4)) * 4;
                if (at + 4 > bytes.size())
                    bytes.resize(at + 4);
                std::memcpy(&bytes[at], &word, 4);
                break;
            }
            case 3:
            {
                const UInt32 word = InterestingWord();
                // Inserting moves everything behind it by four bytes, so later fields are read
                // from their neighbours' data. With 12 bytes the offset is 0, 4, 8 or 12, the last
                // one appending.
                const size_t at = Below(static_cast<std::uint32_t>(bytes.size() / 4) + 1) * 4;
                bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(std::min(at, bytes.size())),
                             reinterpret_cast<const UInt8*>(&word),
                             reinterpret_cast<const UInt8*>(&word) + 4);
                break;
            }
            default:
                if (bytes.size() >= 8)
                {
                    // Exchanging words keeps the length, so the reader still finds enough data but
                    // with values in the wrong fields.
                    const size_t a = Below(static_cast<std::uint32_t>(bytes.size() / 4)) * 4;
                    const size_t b = Below(static_cast<std::uint32_t>(bytes.size() / 4)) * 4;
                    std::swap_ranges(bytes.begin() + a, bytes.begin() + a + 4, bytes.begin() + b);
                }
                break;
            }
        }
    }

    // Takes out a node below the root, or changes one's size or type.
    void MutateTree(TypeTree& tree)
    {
        // The root is not collected, so the chosen node has a father to be erased from.
        std::vector<TypeTree*> nodes;
        Collect(tree, nodes);
        if (nodes.empty())
            return;
        TypeTree& node = *nodes[Below(static_cast<std::uint32_t>(nodes.size()))];
        switch (Below(3))
        {
        case 0:
            node.m_ByteSize = static_cast<SInt32>(InterestingWord());
            break;
        case 1:
            // The byte size stays as it was, so a node's type name and its size can now contradict
            // each other.
            node.m_Type = Below(2) ? "SInt32" : "float";
            break;
        default:
            for (auto child = node.m_Father->m_Children.begin(); child != node.m_Father->m_Children.end();
                 ++child)
            {
                // Compares addresses, since siblings may have equal contents. The loop must stop
                // after the erase, which ends the life of the node and invalidates the iterator.
                if (&*child == &node)
                {
                    node.m_Father->m_Children.erase(child);
                    break;
                }
            }
            break;
        }
    }

private:
    // Picks words that are likely to matter as a count, a reference, a float or a class ID. Purely
    // random words would seldom hit one of these.
    UInt32 InterestingWord()
    {
        const float notANumber = std::numeric_limits<float>::quiet_NaN();
        const float infinity = std::numeric_limits<float>::infinity();
        switch (Below(6))
        {
        case 0:
            // Includes the ends of the signed range: read as signed, 0x7FFFFFFF is the largest
            // value, 0x80000000 the smallest and 0xFFFFFFFF is -1.
            return std::array<UInt32, 9>{
                0, 1, 4, 31, 32, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 1000000}[Below(9)];
        // Two of the six cases lead here, so references are damaged most often. One time in four
        // the ID is raised by one, as from 300004 to 300005, and names no scene object. Otherwise
        // it names a real one, perhaps of the wrong class.
        case 1:
        case 2:
            // An instance ID of the scene, or one next to it.
            return static_cast<UInt32>(IDOf(static_cast<int>(Below(8)))) + (Below(4) == 0 ? 1 : 0);
        case 3:
        {
            // NaN comes up half the time and each infinity a quarter. The bits are copied, as a
            // conversion to an integer would not keep them.
            const float value = Below(2) ? notANumber : (Below(2) ? infinity : -infinity);
            UInt32 word;
            std::memcpy(&word, &value, 4);
            return word;
        }
        case 4:
            // A class ID.
            return std::array<UInt32, 6>{1, 2, 4, 33, 81, 199}[Below(6)];
        default:
            return static_cast<UInt32>(m_Random());
        }
    }

    // Gathers nodes depth first, a parent before its children. The pointers lead into the tree
    // itself, so they hold only until its structure changes.
    static void Collect(TypeTree& node, std::vector<TypeTree*>& nodes)
    {
        for (TypeTree& child : node.m_Children)
        {
            nodes.push_back(&child);
            Collect(child, nodes);
        }
    }

    std::mt19937 m_Random;
};

// The order matters: the fuzz test uses >= kTolerant to find the readers that use the type tree,
// so those two must stay last.
enum class Reader
{
    kNative,
    kSwapped,
    kTolerant,
    // The tolerant reader taking the data for the other byte order's.
    kTolerantSwapped,
};

// What a level load and the first frames do with the objects.
void LoadAndExercise(const std::vector<StoredObject>& scene, Reader reader)
{
    std::vector<Object*> loaded;
    for (const StoredObject& stored : scene)
    {
        // Each object is read right after its creation, so references to later scene objects are
        // read before those objects exist.
        Object* object =
            Object::CreateObjectByClassID(stored.classID, stored.instanceID, nullptr, kCreateObjectDefault);
        ASSERT_NE(object, nullptr);
        switch (reader)
        {
        case Reader::kNative:
            ReadObject<StreamReadTransfer>(*object, stored.bytes);
            break;
        case Reader::kSwapped:
            // The bytes are stored in native order, so multi-byte values arrive reversed: a 32-bit
            // 1 is read as 0x01000000, or 16777216.
            ReadObject<StreamReadSwappedTransfer>(*object, stored.bytes);
            break;
        case Reader::kTolerant:
            ReadObjectTolerantly(*object, stored.tree, stored.bytes);
            break;
        case Reader::kTolerantSwapped:
            ReadObjectTolerantly(*object, stored.tree, stored.bytes, kSwapEndianess);
            break;
        }
        loaded.push_back(object);
    }
    // Runs for all objects before any is woken, so that waking code which follows a reference
    // meets an object that has already been repaired.
    for (Object* object : loaded)
        object->CheckConsistency();
    for (Object* object : loaded)
        object->OnAfterLoad(1);

    for (const StoredObject& stored : scene)
    {
        // Looks the object up again by ID instead of using the pointers in loaded, as an earlier
        // step may have destroyed it.
        Object* object = Object::LookupInstanceIDNoLock(stored.instanceID);
        if (GameObject* gameObject = CastWithClassTest<GameObject>(object))
        {
            gameObject->Activate();
            gameObject->SendMessage(kFuzzMessage, MessageData(1));
        }
        else if (Transform* transform = CastWithClassTest<Transform>(object))
        {
            // These calls depend on the chain of parents, so bad parent links that survived the
            // repair would show here. Moving the transform then sends the change message to
            // listeners.
            Matrix4x4f matrix;
            transform->GetLocalToWorldMatrixAndScaleKind(matrix);
            transform->GetWorldPosition();
            transform->GetRoot();
            transform->SetLocalPosition(Vector3f(1, 0, 0));
        }
    }
    if (GameObject* root = CastWithClassTest<GameObject>(Object::LookupInstanceIDNoLock(IDOf(0))))
    {
        // The copy goes at once: it is not stored under a scene ID, so the clean-up below would
        // not find it.
        if (Object* copy = DuplicateObject(*root))
            DestroyObjectLocked(copy);
    }

    // Whole hierarchies from their roots, then whatever is left.
    for (const StoredObject& stored : scene)
    {
        GameObject* gameObject =
            CastWithClassTest<GameObject>(Object::LookupInstanceIDNoLock(stored.instanceID));
        Transform* transform = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
        // Damaged data can make a game object list a transform that belongs to another, so the
        // hierarchy is followed only when both sides agree.
        if (transform != nullptr && transform->GetGameObject() == gameObject)
            DestroyObjectLocked(transform->GetRoot().GetGameObject());
    }
    // The first pass takes the remaining game objects and the second everything else, so a
    // component still attached can go with its owner. The fresh lookup skips what has already
    // gone.
    for (bool gameObjects : {true, false})
    {
        for (const StoredObject& stored : scene)
        {
            Object* object = Object::LookupInstanceIDNoLock(stored.instanceID);
            if (object != nullptr && (object->GetClassID() == GameObject::kClassID) == gameObjects)
                DestroyObjectLocked(object);
        }
    }
    ResetTagsAndLayers();
}
} // namespace

// Checks the fuzz path itself: undamaged data must log nothing at all. The swapped readers are
// left out, since they would misread native bytes even without damage.
TEST(ObjectModelFuzz, TheUnchangedSceneLoadsWithoutReports)
{
    StartUp();
    const std::vector<StoredObject> scene = StoreScene();
    for (Reader reader : {Reader::kNative, Reader::kTolerant})
    {
        LogCapture capture;
        LoadAndExercise(scene, reader);
        for (const LogCapture::Entry& entry : capture.Entries())
            ADD_FAILURE() << entry.message;
    }
}

// Makes 4000 loads, four readers in each of 1000 rounds. Log messages are expected here and not
// checked. What counts is that every load runs to its end.
TEST(ObjectModelFuzz, MutatedScenesLoadWithoutFaults)
{
    StartUp();
    const std::vector<StoredObject> scene = StoreScene();
    Mutator mutator(20261215);
    LogCapture capture;
    constexpr int kRounds = 1000;
    for (int round = 0; round < kRounds; ++round)
    {
        for (Reader reader : {Reader::kNative, Reader::kSwapped, Reader::kTolerant, Reader::kTolerantSwapped})
        {
            // Each load starts from a fresh copy, so damage does not pile up from one reader or
            // round to the next.
            std::vector<StoredObject> mutated = scene;
            // Most rounds damage one object, some several.
            for (std::uint32_t count = 1 + (mutator.Below(4) == 0 ? mutator.Below(4) : 0); count-- > 0;)
            {
                // One object is drawn 13 times in 16, otherwise two to four. The same one can be
                // drawn again and is then damaged further.
                StoredObject& target = mutated[mutator.Below(static_cast<std::uint32_t>(mutated.size()))];
                mutator.MutateBytes(target.bytes);
                // The other readers ignore the tree. Because of the short circuit they also skip
                // the draw.
                if (reader >= Reader::kTolerant && mutator.Below(3) == 0)
                    mutator.MutateTree(target.tree);
            }
            LoadAndExercise(mutated, reader);
            // A failed ASSERT inside LoadAndExercise only leaves that function, so the test has to
            // stop itself.
            if (HasFatalFailure())
                return;
        }
        // Keeps the captured log from growing over all the rounds.
        capture.Clear();
    }
}
