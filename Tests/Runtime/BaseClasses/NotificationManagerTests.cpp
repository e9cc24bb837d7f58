/*
 * Drives the notification manager: a receiver registers a callback for a message and a sender, and
 * Notify calls the matching registrations in the order they were added. The callbacks record
 * events through MeshFilter, and TakeEvents returns and empties that record, so each expectation
 * covers only what happened since the last call. The fixture puts a new manager in its slot for
 * each test. Tests remove their registrations before destroying the receivers, and the manager
 * goes last.
 */
#include "Tests/Runtime/BaseClasses/GameObjectTestSupport.h"

#include <gtest/gtest.h>

using namespace gameobjecttest;

MessageIdentifier gWatched("TestWatched", kMsgNotificationReceivers);

namespace
{
using Strings = std::vector<std::string>;

void Told(Object* sender, Object* receiver)
{
    // Looks the sender up by its instance ID to learn whether it is still listed at the time of
    // the call. This dereferences the sender, so notifications without one need ToldWithoutSender.
    const bool senderListed = Object::LookupInstanceIDNoLock(sender->GetInstanceID()) == sender;
    static_cast<MeshFilter*>(receiver)->Received(senderListed ? "told" : "told after the sender left");
}

void ToldWithoutSender(Object* sender, Object* receiver)
{
    static_cast<MeshFilter*>(receiver)->Received(sender == nullptr ? "told without sender" : "told");
}

class NotificationManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartGameObjectModel();
        manager = static_cast<NotificationManager*>(
            Object::CreateObjectByClassID(NotificationManager::kClassID, 0, nullptr, kCreateObjectDefault));
        ASSERT_TRUE(SetManagerInSlot(kNotificationManagerSlot, manager));
        // Drops events recorded during setup so that each test starts with an empty record.
        TakeEvents();
    }
    void TearDown() override
    {
        DestroyObjectLocked(manager);
        // Destroying the manager must also empty its slot, or the next lookup would return a
        // dangling pointer.
        EXPECT_EQ(GetNotificationManager(), nullptr);
    }

    MeshFilter* NewFilter(const char* label)
    {
        MeshFilter* filter = NewObject<MeshFilter>();
        filter->label = label;
        return filter;
    }

    NotificationManager* manager = nullptr;
};

TEST_F(NotificationManagerTest, NotificationMessagesAreNumberedApart)
{
    EXPECT_EQ(GetNotificationManager(), manager);
    // These numbers start at 0 again and follow the sorted names, OnDestroyedComponent before
    // TestWatched. They are separate from the message handler's, which does not know the name.
    EXPECT_EQ(kDestroyedComponent.messageID, 0);
    EXPECT_EQ(gWatched.messageID, 1);
    EXPECT_EQ(GetMessageHandler().MessageNameToIndex("OnDestroyedComponent"), -1);
}

TEST_F(NotificationManagerTest, EveryWatcherOfADestroyedComponentIsToldWhileItIsStillListed)
{
    MeshFilter* first = NewFilter("first");
    MeshFilter* second = NewFilter("second");
    MeshFilter* watched = NewFilter("watched");
    MeshFilter* unwatched = NewFilter("unwatched");
    manager->AddReceiver(kDestroyedComponent, &Told, first, watched);
    manager->AddReceiver(kDestroyedComponent, &Told, second, watched);

    // Nobody registered for this sender, so its destruction leaves only its own event.
    DestroyObjectLocked(unwatched);
    DestroyObjectLocked(watched);
    EXPECT_EQ(TakeEvents(),
              (Strings{"unwatched: destroyed", "watched: destroyed", "first: told", "second: told"}));

    // The registrations outlive the watched sender, so they are removed before the receivers they
    // point to are destroyed.
    manager->RemoveReceiver(kDestroyedComponent, first);
    manager->RemoveReceiver(kDestroyedComponent, second);
    DestroyObjectLocked(first);
    DestroyObjectLocked(second);
}

TEST_F(NotificationManagerTest, CallbacksMayRemoveRegistrationsWhileTheReceiversAreTold)
{
    MeshFilter* sender = NewFilter("sender");
    MeshFilter* first = NewFilter("first");
    MeshFilter* second = NewFilter("second");
    MeshFilter* destroyed = NewFilter("destroyed");
    MeshFilter* late = NewFilter("late");
    // Unregisters the filter while it is being destroyed, so the running notification must skip it
    // although its turn was still to come.
    destroyed->onDestroy = [&] { manager->RemoveReceiver(gWatched, destroyed); };
    // Runs in the middle of Notify and changes the registrations in three ways: it removes the
    // current receiver, destroys a later one and adds a new one. In the first round only second is
    // still told after that; late has to wait for the next round, where first is gone.
    first->onMessage = [&](const std::string&)
    {
        manager->RemoveReceiver(gWatched, first);
        DestroyObjectLocked(destroyed);
        manager->AddReceiver(gWatched, &Told, late, sender);
    };
    for (MeshFilter* receiver : {first, second, destroyed})
        manager->AddReceiver(gWatched, &Told, receiver, sender);

    manager->Notify(gWatched, sender);
    EXPECT_EQ(TakeEvents(), (Strings{"first: told", "destroyed: destroyed", "second: told"}));
    manager->Notify(gWatched, sender);
    EXPECT_EQ(TakeEvents(), (Strings{"second: told", "late: told"}));

    for (MeshFilter* receiver : {second, late})
        EXPECT_TRUE(manager->RemoveReceiver(gWatched, receiver));
    for (MeshFilter* object : {sender, first, second, late})
        DestroyObjectLocked(object);
}

TEST_F(NotificationManagerTest, RemovalTakesEveryRegistrationOfTheReceiverForThatMessageOnly)
{
    MeshFilter* receiver = NewFilter("receiver");
    MeshFilter* one = NewFilter("one");
    MeshFilter* other = NewFilter("other");
    manager->AddReceiver(gWatched, &Told, receiver, one);
    // A repeated registration is not merged: the receiver is told twice for one notification.
    manager->AddReceiver(gWatched, &Told, receiver, one);
    manager->AddReceiver(gWatched, &Told, receiver, other);
    // A null sender is matched like any other: this callback runs only for notifications without a
    // sender, not for those from one or other.
    manager->AddReceiver(gWatched, &ToldWithoutSender, receiver, nullptr);
    manager->AddReceiver(kDestroyedComponent, &Told, receiver, one);

    manager->Notify(gWatched, one);
    manager->Notify(gWatched, nullptr);
    EXPECT_EQ(TakeEvents(), (Strings{"receiver: told", "receiver: told", "receiver: told without sender"}));

    EXPECT_TRUE(manager->HasReceiver(gWatched, receiver));
    // One call removes all four gWatched registrations, whatever their sender; a second call finds
    // nothing and returns false.
    EXPECT_TRUE(manager->RemoveReceiver(gWatched, receiver));
    EXPECT_FALSE(manager->HasReceiver(gWatched, receiver));
    EXPECT_FALSE(manager->RemoveReceiver(gWatched, receiver));
    // Being watched as a sender does not make an object a receiver.
    EXPECT_FALSE(manager->HasReceiver(gWatched, one));
    manager->Notify(gWatched, other);
    EXPECT_TRUE(TakeEvents().empty());

    EXPECT_TRUE(manager->HasReceiver(kDestroyedComponent, receiver));
    // Shows that the registration for the other message survived the removal above.
    DestroyObjectLocked(one);
    EXPECT_EQ(TakeEvents(), (Strings{"one: destroyed", "receiver: told"}));
    EXPECT_TRUE(manager->RemoveReceiver(kDestroyedComponent, receiver));
    DestroyObjectLocked(other);
    DestroyObjectLocked(receiver);
}

TEST_F(NotificationManagerTest, OtherMessagesAreRefused)
{
    MeshFilter* receiver = NewFilter("receiver");
    LogCapture capture;
    manager->AddReceiver(kLayersChanged, &Told, receiver, nullptr);
    // The null sender would match the registration above, so the empty event record shows that the
    // refused callback was not run.
    manager->Notify(kLayersChanged, nullptr);
    EXPECT_FALSE(manager->HasReceiver(kLayersChanged, receiver));
    EXPECT_TRUE(capture.Contains("OnLayersChanged is not a notification message"));
    EXPECT_TRUE(TakeEvents().empty());
    DestroyObjectLocked(receiver);
}
} // namespace
