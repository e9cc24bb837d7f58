// The collision messages of the fixed step reach every game object that
// takes them, from either side of a pair, and pairs nobody takes are not
// queued at all.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Tests/Runtime/Dynamics/PhysicsWorld.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{
// What one game object received, by message name.
struct Received
{
    // A name gets an entry with its first message, so a message that never came is a missing key
    // and not a 0.
    std::map<std::string, int> messages;
    // Contacts summed over all messages this object received.
    std::size_t contacts = 0;
    // The receiver's side of the record named its own game object.
    bool ownSide = true;
};
// Entries appear when a message arrives, so the size is the number of game objects that received
// one. The keys are plain pointers, which is why each test starts with an empty map.
std::map<const GameObject*, Received> g_Received;

// Takes the collision messages as a script with all three methods does.
class CollisionListener : public Component
{
    MIVRA_DECLARE_OBJECT_CLASS(CollisionListener, Component, 195)
    CollisionListener(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}
    // Announces which messages the component takes. Pairs in which neither side takes them are
    // left out of the queue.
    UInt32 GetSupportedMessages() override { return kSupportsCollisionStay | kSupportsCollisionEnterExit; }

    // The three handlers share this function and differ only in the name they pass. The message
    // value carries the address of the collision record.
    static void Count(Object* receiver, const char* name, const MessageData& data)
    {
        const auto& record = *reinterpret_cast<const CollisionRecord*>(data.value);
        GameObject* gameObject = static_cast<Component*>(receiver)->GetGameObject();
        Received& received = g_Received[gameObject];
        ++received.messages[name];
        received.contacts += record.contacts.size();
        // One record serves both sides of a pair. The flipped flag marks delivery to side 1, so
        // the receiver's own body and collider are picked by it.
        Rigidbody* body = record.flipped ? record.body1 : record.body0;
        Collider* collider = record.flipped ? record.collider1 : record.collider0;
        // Ground objects have no rigid body, so their side is identified by the collider.
        const Component* own = body != nullptr ? static_cast<Component*>(body) : collider;
        // One wrong side turns the result false for the rest of the test.
        received.ownSide = received.ownSide && own->GetGameObject() == gameObject;
    }
    static void InitializeClass()
    {
        AddMessageHandler(
            kClassID, kCollisionEnter,
            [](Object* receiver, int, const MessageData& data) { Count(receiver, "enter", data); },
            kMsgParamCollision);
        AddMessageHandler(
            kClassID, kCollisionStay,
            [](Object* receiver, int, const MessageData& data) { Count(receiver, "stay", data); },
            kMsgParamCollision);
        AddMessageHandler(
            kClassID, kCollisionExit,
            [](Object* receiver, int, const MessageData& data) { Count(receiver, "exit", data); },
            kMsgParamCollision);
    }
};
MIVRA_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(CollisionListener, kConcreteClass,
                                            &CollisionListener::InitializeClass, nullptr)

class CollisionWorld : public PhysicsWorld
{
protected:
    static void SetUpTestSuite()
    {
        StartObjectModel<GameObject, Transform, PhysicsManager, PhysicMaterial, Rigidbody, Collider,
                         BoxCollider, SphereCollider, CapsuleCollider, MeshCollider, RaycastCollider, Mesh,
                         MeshFilter, ConstantForce, CollisionListener>();
    }

    CollisionWorld() { g_Received.clear(); }

    GameObject& Ground(const char* name, float x, bool listens)
    {
        // The top is at -0.5 + 0.5 = 0. At 4 units wide, grounds at x = 0 and x = 10 cover -2 to 2
        // and 8 to 12, so the two pairs stay apart.
        GameObject& ground = Make(name, {"BoxCollider"}, Vector3f(x, -0.5f, 0));
        Get<BoxCollider>(ground).SetSize(Vector3f(4, 1, 4));
        if (listens)
            AddComponentsByClassName(ground, {"CollisionListener"});
        return ground;
    }

    GameObject& Box(const char* name, float x, bool listens)
    {
        GameObject& box = Make(name, {"BoxCollider", "Rigidbody"}, Vector3f(x, 0.5f, 0));
        if (listens)
            AddComponentsByClassName(box, {"CollisionListener"});
        return box;
    }
};

TEST_F(CollisionWorld, EitherSideThatListensGetsEveryMessageWithItsContacts)
{
    // A listening box on a ground that does not listen, and a box that does
    // not listen on a listening ground.
    Ground("Ground", 0, false);
    GameObject& box = Box("Box", 0, true);
    GameObject& pad = Ground("Pad", 10, true);
    Box("Quiet", 10, false);
    for (int i = 0; i < 10; ++i)
        manager->FixedStep();
    // Lifting the box far off the ground ends its contact, and the next step has to report the
    // exit.
    Get<Transform>(box).SetWorldPosition(Vector3f(0, 20, 0));
    manager->FixedStep();

    // The size is checked before the lookups below, since the index operator would add an entry
    // for a missing object. Two entries also prove that the silent ground and the silent box
    // received nothing.
    ASSERT_EQ(g_Received.size(), 2u);
    for (GameObject* listener : {&box, &pad})
    {
        SCOPED_TRACE(listener->GetName());
        const Received& received = g_Received[listener];
        EXPECT_EQ(received.messages.at("enter"), 1);
        // Ten steps with one enter leave nine for stay; the bound allows for one less.
        EXPECT_GE(received.messages.at("stay"), 8);
        EXPECT_GT(received.contacts, 0u);
        EXPECT_TRUE(received.ownSide);
    }
    EXPECT_EQ(g_Received[&box].messages.at("exit"), 1);
    // The quiet box still rests on the pad, so that pair has no exit. count is used because at
    // would throw for the missing key.
    EXPECT_EQ(g_Received[&pad].messages.count("exit"), 0u);
}

TEST_F(CollisionWorld, PairsNobodyListensToAreNotQueued)
{
    Ground("Ground", 0, false);
    GameObject& box = Box("Box", 0, false);
    // The kit reports the pair as for a listener, but no component takes it.
    Get<Rigidbody>(box).SupportedMessagesDidChange(Component::kSupportsCollisionStay |
                                                   Component::kSupportsCollisionEnterExit);
    GameObject& heard = Box("Heard", 10, true);
    Ground("Pad", 10, false);
    // The step leaves its collisions in the queue, where they can be inspected before any message
    // goes out.
    manager->StepWithoutTime();

    const std::vector<CollisionRecord>& queued = manager->GetQueuedCollisions();
    // Two boxes touch their grounds, yet only the pair with the listener may be queued.
    ASSERT_EQ(queued.size(), 1u);
    // The order of the two sides is not fixed, so the listener's body may be either one.
    EXPECT_TRUE(queued[0].body0 == &Get<Rigidbody>(heard) || queued[0].body1 == &Get<Rigidbody>(heard));
    EXPECT_FALSE(queued[0].contacts.empty());
}
} // namespace
