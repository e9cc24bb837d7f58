/*
 * Keeps one set of registrations per notification message and calls them when a sender posts. The
 * constructor sizes the sets and writes each message's index into the registered identifiers, so
 * it has to run after they are constructed and before the other methods are used. Those methods
 * reach their set through FindReceiverSet, which logs an error and returns null for a message
 * without a valid index; the callers then do nothing or return false. Within a set, registrations
 * are grouped by the sender's instance ID.
 */
#include "Runtime/BaseClasses/NotificationManager.h"

#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <iterator>
#include <utility>

MIVRA_IMPLEMENT_OBJECT_CLASS(NotificationManager, kConcreteClass)

NotificationManager::NotificationManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : GlobalGameManager(allocator, mode)
{
    const MessageIdentifiersByName byName = CollectMessageIdentifiersByName(true);
    m_ReceiverSets.resize(byName.size());
    // Numbers the registered objects, not the copies in the map, and so gives all definitions of
    // one name the same number. The number is the name's place in sorted order: with names A and
    // B, A gets 0 and B gets 1.
    for (MessageIdentifier* identifier : GetRegisteredMessageIdentifiers())
    {
        auto found = byName.find(identifier->messageName);
        if (found != byName.end())
            identifier->messageID = static_cast<int>(std::distance(byName.begin(), found));
    }
}

NotificationManager::ReceiverSet* NotificationManager::FindReceiverSet(const MessageIdentifier& message)
{
    return const_cast<ReceiverSet*>(std::as_const(*this).FindReceiverSet(message));
}

const NotificationManager::ReceiverSet*
NotificationManager::FindReceiverSet(const MessageIdentifier& message) const
{
    // Other messages are numbered by the message handler, in another range.
    const bool isNotification = (message.options & kMsgNotificationReceivers) != 0;
    // The sign is tested before the cast, since -1 as a size_t would be a huge number. The size
    // test also rejects an index beyond the sets made in the constructor.
    if (!isNotification || message.messageID < 0 ||
        static_cast<std::size_t>(message.messageID) >= m_ReceiverSets.size())
    {
        ErrorString(FormatString("%s is not a notification message", message.messageName));
        return nullptr;
    }
    return &m_ReceiverSets[message.messageID];
}

void NotificationManager::AddReceiver(const MessageIdentifier& message, NotificationCallback callback,
                                      Object* receiver, Object* sender)
{
    ReceiverSet* receivers = FindReceiverSet(message);
    if (receivers == nullptr)
        return;
    // Key 0 stands for no sender; Notify derives its key the same way, so the two must stay in
    // step.
    const int senderID = sender != nullptr ? sender->GetInstanceID() : 0;
    // A multimap inserts after the entries with an equal key.
    receivers->insert({senderID, Registration{receiver, callback, m_NextSerial++}});
}

void NotificationManager::Notify(const MessageIdentifier& message, Object* sender)
{
    ReceiverSet* receivers = FindReceiverSet(message);
    if (receivers == nullptr)
        return;
    const int senderID = sender != nullptr ? sender->GetInstanceID() : 0;
    auto [first, last] = receivers->equal_range(senderID);
    if (first == last)
        return;

    // Callbacks remove registrations (their own and, by destroying objects,
    // those of others), so each one is looked up again before it is called.
    std::vector<std::uint64_t> serials;
    // Serials are kept instead of iterators, because erasing an entry invalidates its iterator.
    // With serials 3, 4 and 5, if 3's callback removes 4, the search for 4 fails and 5 is called
    // next.
    for (auto entry = first; entry != last; ++entry)
        serials.push_back(entry->second.serial);
    for (std::uint64_t serial : serials)
    {
        auto [begin, end] = receivers->equal_range(senderID);
        auto found =
            std::find_if(begin, end, [serial](const auto& entry) { return entry.second.serial == serial; });
        if (found == end)
            continue;
        // A copy, because the callback may erase this very entry while it runs.
        const Registration registration = found->second;
        registration.callback(sender, registration.receiver);
    }
}

bool NotificationManager::RemoveReceiver(const MessageIdentifier& message, Object* receiver)
{
    ReceiverSet* receivers = FindReceiverSet(message);
    if (receivers == nullptr)
        return false;
    // The set is ordered by sender, so finding a receiver means scanning all of it.
    return std::erase_if(*receivers,
                         [receiver](const auto& entry) { return entry.second.receiver == receiver; }) != 0;
}

bool NotificationManager::HasReceiver(const MessageIdentifier& message, Object* receiver) const
{
    const ReceiverSet* receivers = FindReceiverSet(message);
    if (receivers == nullptr)
        return false;
    return std::any_of(receivers->begin(), receivers->end(),
                       [receiver](const auto& entry) { return entry.second.receiver == receiver; });
}

NotificationManager* GetNotificationManager()
{
    return GetManagerOfClass<NotificationManager>(kNotificationManagerSlot);
}
