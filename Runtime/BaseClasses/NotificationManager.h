#pragma once
// Lets an object be told when something happens to another object that does
// not know its watchers: receivers register a callback under a notification
// message (one with kMsgNotificationReceivers) for a sender, and the sender
// posts the message. Main thread only.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"

#include <cstdint>
#include <map>
#include <vector>

using NotificationCallback = void (*)(Object* sender, Object* receiver);

class NotificationManager : public GlobalGameManager
{
    MIVRA_DECLARE_OBJECT_CLASS(NotificationManager, GlobalGameManager, 52)

    // Numbers the notification messages, apart from the others.
    NotificationManager(BaseAllocator* allocator, ObjectCreationMode mode);

    // A null sender registers for the posts made without one. Registering
    // twice gives two registrations.
    void AddReceiver(const MessageIdentifier& message, NotificationCallback callback, Object* receiver,
                     Object* sender);
    // Calls every registration of the sender, in registration order. A
    // registration removed by an earlier callback is not called; one added
    // during the post waits for the next.
    void Notify(const MessageIdentifier& message, Object* sender);
    // Removes the receiver's registrations for every sender of the message;
    // true when there was one.
    bool RemoveReceiver(const MessageIdentifier& message, Object* receiver);
    bool HasReceiver(const MessageIdentifier& message, Object* receiver) const;

private:
    struct Registration
    {
        Object* receiver;
        NotificationCallback callback;
        // Tells a registration from a later one of the same receiver.
        std::uint64_t serial;
    };
    // By sender instance ID; equal keys keep their insertion order.
    using ReceiverSet = std::multimap<int, Registration>;

    ReceiverSet* FindReceiverSet(const MessageIdentifier& message);
    const ReceiverSet* FindReceiverSet(const MessageIdentifier& message) const;

    std::vector<ReceiverSet> m_ReceiverSets;
    std::uint64_t m_NextSerial = 0;
};

// Null while no notification manager exists.
NotificationManager* GetNotificationManager();
