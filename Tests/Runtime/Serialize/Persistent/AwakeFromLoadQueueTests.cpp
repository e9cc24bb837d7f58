// The awake queue: the order of kinds, the order within a kind for loaded
// objects and for copies, repairs before any wake-up, and dirty marks.
#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"
#include "Tests/Runtime/Serialize/Persistent/LoadingTestClasses.h"
#include "Tests/Runtime/Serialize/Persistent/PersistentTestSupport.h"

#include "Runtime/BaseClasses/GameObject.h"

namespace
{
class AwakeFromLoadQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterPersistentTestClasses();
        WakeLog::Clear();
    }
    void TearDown() override
    {
        WakeLog::Watch(nullptr);
        DestroyAllObjects();
        WakeLog::Clear();
    }

    // Made under the given ID, dirty, and added to the queue.
    Object& Queue(int classID, int instanceID)
    {
        Object* object = Object::CreateObjectByClassID(classID, instanceID, nullptr, kCreateObjectDefault);
        EXPECT_NE(object, nullptr);
        m_Queue.Add(*object);
        return *object;
    }

    static std::vector<SInt32> Woken()
    {
        std::vector<SInt32> woken;
        for (const WakeEvent& event : WakeLog::Events())
        {
            if (event.kind == WakeEvent::kAfterLoad)
                woken.push_back(event.instanceID);
        }
        return woken;
    }

    AwakeFromLoadQueue m_Queue;
};
} // namespace

TEST_F(AwakeFromLoadQueueTest, LoadedObjectsWakeByKindThenByInstanceID)
{
    // A script behaviour, a game object, a rigid body, a component, an
    // asset and terrain data, added in that order.
    Queue(LoadingTestBehaviour::kClassID, 2);
    Object& gameObject = Queue(GameObject::kClassID, 40);
    Queue(LoadingTestRigidbody::kClassID, 60);
    Queue(LoadingTestComponent::kClassID, 50);
    Queue(LoadingTestComponent::kClassID, 30);
    Queue(LoadingTestAsset::kClassID, 80);
    Queue(LoadingTestTerrainData::kClassID, 4);
    WakeLog::Watch(&gameObject);
    m_Queue.PersistentManagerAwakeFromLoad(3);

    EXPECT_EQ(Woken(), (std::vector<SInt32>{80, 60, 30, 50, 4, 2}));
    const std::vector<WakeEvent> events = WakeLog::Events();
    std::vector<bool> gameObjectAwake;
    for (size_t i = 0; i < events.size(); i++)
    {
        // Every object is repaired before the first wakes.
        EXPECT_EQ(events[i].kind, i < 6 ? WakeEvent::kRepair : WakeEvent::kAfterLoad);
        if (events[i].kind == WakeEvent::kAfterLoad)
        {
            EXPECT_EQ(events[i].mode, 3);
            gameObjectAwake.push_back(events[i].watchedAwake);
        }
    }
    // The game object wakes between the components 30 and 50.
    EXPECT_EQ(gameObjectAwake, (std::vector<bool>{false, false, false, true, true, true}));
    for (SInt32 instanceID : {2, 4, 30, 40, 50, 60, 80})
        EXPECT_FALSE(Object::LookupInstanceIDNoLock(instanceID)->IsDirty());
}

TEST_F(AwakeFromLoadQueueTest, CopiesWakeByKindInTheOrderAddedAndKeepTheirMarks)
{
    for (SInt32 instanceID : {-40, -12, -26})
        Queue(LoadingTestComponent::kClassID, instanceID);
    Queue(LoadingTestBehaviour::kClassID, -8);
    Queue(LoadingTestAsset::kClassID, -90);
    m_Queue.AwakeFromLoad(4);

    EXPECT_EQ(Woken(), (std::vector<SInt32>{-90, -40, -12, -26, -8}));
    for (const WakeEvent& event : WakeLog::Events())
    {
        EXPECT_EQ(event.kind, WakeEvent::kAfterLoad);
        EXPECT_EQ(event.mode, 4);
    }
    EXPECT_TRUE(Object::LookupInstanceIDNoLock(-12)->IsDirty());
}

TEST_F(AwakeFromLoadQueueTest, ObjectsGoneBeforeTheirTurnAndEmptyQueuesWakeNothing)
{
    Queue(LoadingTestAsset::kClassID, 12);
    DestroyObjectLocked(&Queue(LoadingTestAsset::kClassID, 14));
    m_Queue.PersistentManagerAwakeFromLoad(3);
    EXPECT_EQ(Woken(), (std::vector<SInt32>{12}));

    WakeLog::Clear();
    AwakeFromLoadQueue empty;
    empty.Reserve(8);
    empty.PersistentManagerAwakeFromLoad(3);
    empty.AwakeFromLoad(4);
    EXPECT_TRUE(WakeLog::Events().empty());
}
