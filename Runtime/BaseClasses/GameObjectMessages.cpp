// Messages to the components of a game object: delivery, the will-handle
// query, the supported-message mask, and the start-up registration that
// builds the message handler's per-class tables.

#include "Runtime/BaseClasses/GameObject.h"

#include "Runtime/BaseClasses/ComponentWalk.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>

namespace
{
// Filled by the classes' initialise callbacks, emptied once handed over.
std::vector<MessageForwarder>& GetPendingForwarders()
{
    // A function-local static is built on first use, so an initialise callback can register
    // whichever of them runs first.
    static std::vector<MessageForwarder> forwarders;
    return forwarders;
}

// Gives the record to fill for one class, or null after a report when the ID is negative or beyond
// the highest component class ID; callers skip the registration on null.
MessageForwarder* GetPendingForwarder(int classID)
{
    std::vector<MessageForwarder>& forwarders = GetPendingForwarders();
    // The first call sizes the table for every component class ID. Later calls ask for the same
    // size, which moves nothing, until InitializeClassMessageTables empties the table.
    forwarders.resize(static_cast<std::size_t>(GetHighestComponentClassID() + 1));
    if (classID < 0 || static_cast<std::size_t>(classID) >= forwarders.size())
    {
        ErrorString(FormatString("Class %d is not a component class and cannot handle messages", classID));
        return nullptr;
    }
    return &forwarders[classID];
}

// Yields -1 when no class matches, so a caller that adds one to the result gets a table size of 0.
int GetLargestClassID(int baseClassID, bool onlyNonAbstract)
{
    std::vector<int> classIDs;
    Object::FindDerivedClassIDs(baseClassID, classIDs, onlyNonAbstract);
    return classIDs.empty() ? -1 : *std::max_element(classIDs.begin(), classIDs.end());
}
} // namespace

void GameObject::SendMessage(const MessageIdentifier& message, const MessageData& data)
{
    const MessageHandler& handler = GetMessageHandler();
    const int messageID = message.messageID;
    // Held until the function returns, so it spans every handler the walk below calls.
    const ObjectInUseScope inUse(*this);
    WalkComponents(
        *this, [&handler, messageID](int classID) { return handler.HasMessageCallback(classID, messageID); },
        [&handler, messageID, &data](Component& component)
        {
            // Resolving may load objects whose repairs shorten the list, so
            // the entry is not read again: the component's own class is what
            // the first resolution corrects the stored one to.
            if (handler.HasMessageCallback(component.GetClassID(), messageID))
                handler.HandleMessage(&component, component.GetClassID(), messageID, data);
        });
}

// Stops at the first component that says yes. A set matrix bit alone is not enough: a class served
// by a fallback may still decline for this particular object, and the search then goes on.
bool GameObject::WillHandleMessage(const MessageIdentifier& message)
{
    const MessageHandler& handler = GetMessageHandler();
    const int messageID = message.messageID;
    // The size is read again on each pass because resolving an entry can shorten the list.
    for (std::size_t index = 0; index < m_Component.size(); ++index)
    {
        // The stored class ID rules an entry out before it is resolved, so components that cannot
        // handle the message are not loaded for the question.
        if (!handler.HasMessageCallback(m_Component[index].classID, messageID))
            continue;
        Component* component = ResolveComponentAt(index);
        if (component != nullptr && handler.WillHandleMessage(component, component->GetClassID(), messageID))
            return true;
    }
    return false;
}

// ORs together what the components report: 0x1 and 0x4 give 0x5, and an empty list gives 0. The
// active state is not looked at here; SupportedMessagesDidChange deals with it.
UInt32 GameObject::CalculateSupportedMessages()
{
    UInt32 mask = 0;
    for (std::size_t index = 0; index < m_Component.size(); ++index)
    {
        if (Component* component = ResolveComponentAt(index))
            mask |= component->GetSupportedMessages();
    }
    StoreSupportedMessageMask(mask);
    return mask;
}

void GameObject::SupportedMessagesDidChange()
{
    // Read before the next line overwrites it; it is what decides below whether the components are
    // told.
    const UInt32 oldMask = m_SupportedMessageMask;
    // An inactive or dying game object returns with this value in place. For an active one it
    // stands in while the components are asked, so nothing counts as unwanted in the meantime.
    StoreSupportedMessageMask(kAllMessages);
    if (m_BeingDestroyed || !m_IsActive)
        return;
    const UInt32 mask = CalculateSupportedMessages();
    // Coming from the inactive state the old mask is kAllMessages, so a union such as 0x5 differs
    // and the components are told. Going from 0x5 to 0x5 tells nobody.
    if (mask == oldMask)
        return;
    for (std::size_t index = 0; index < m_Component.size(); ++index)
    {
        if (Component* component = ResolveComponentAt(index))
            component->SupportedMessagesDidChange(mask);
    }
}

void GameObject::StoreSupportedMessageMask(UInt32 mask)
{
    // An unchanged mask must not advance the version, or every copy taken elsewhere would be made
    // stale for nothing.
    if (mask == m_SupportedMessageMask)
        return;
    m_SupportedMessageMask = mask;
    AdvanceSupportedMessagesVersion();
}

void GameObject::InitializeMessageIdentifiers()
{
    GetMessageHandler().InitializeMessageIdentifiers();
}

void SendMessageToObject(Object& object, const MessageIdentifier& message, const MessageData& data)
{
    const MessageHandler& handler = GetMessageHandler();
    const int classID = object.GetClassID();
    // HandleMessage indexes the per-class records without a range check, so this test also has to
    // keep out class and message IDs beyond the tables.
    if (handler.HasMessageCallback(classID, message.messageID))
        handler.HandleMessage(&object, classID, message.messageID, data);
}

void AddMessageHandler(int classID, const MessageIdentifier& message, MessageCallback callback,
                       int parameterClassID)
{
    // The ID becomes an index into the class's callback table, so a message without a number has
    // no slot to register in.
    if (message.messageID < 0)
    {
        ErrorString(
            FormatString("The message %s has no message ID; handlers are registered after the messages "
                         "are numbered, and not for notification messages",
                         message.messageName));
        return;
    }
    if (MessageForwarder* forwarder = GetPendingForwarder(classID))
        forwarder->AddCallback(message.messageID, callback, parameterClassID);
}

void SetClassMessageFallback(int classID, MessageCallback fallback, CanHandleMessageCallback canHandle)
{
    if (MessageForwarder* forwarder = GetPendingForwarder(classID))
        forwarder->SetFallback(fallback, canHandle);
}

int GetHighestComponentClassID()
{
    // Only a found ID is kept. While no component class is registered the result stays -1 and the
    // next call searches again; once found, it is not recomputed.
    static int highest = -1;
    if (highest < 0)
        highest = GetLargestClassID(Component::kClassID, false);
    return highest;
}

void InitializeClassMessageTables()
{
    std::vector<MessageForwarder>& forwarders = GetPendingForwarders();
    // Never shorter than the registrations made it, so that an abstract
    // component class above every concrete class keeps its handlers for its
    // subclasses.
    const std::size_t classCount =
        std::max(static_cast<std::size_t>(GetLargestClassID(Object::kClassID, true) + 1), forwarders.size());
    forwarders.resize(classCount);
    // Class IDs may have gaps; an ID without a class keeps its empty record and so handles
    // nothing.
    for (std::size_t classID = 0; classID < classCount; ++classID)
    {
        if (Object::FindClassRecord(static_cast<int>(classID)) == nullptr)
            continue;
        // Nearest base first, so the nearest ancestor's handler wins.
        for (int base = Object::GetBaseClassID(static_cast<int>(classID)); base > 0;
             base = Object::GetBaseClassID(base))
        {
            // The table is at least as long as the registrations made it, so a base beyond its end
            // has no handlers to pass on. Whether a base inside it was already completed makes no
            // difference, since the walk visits the whole chain and fills only empty slots.
            if (static_cast<std::size_t>(base) < classCount)
                forwarders[classID].AddBaseMessages(forwarders[base]);
        }
    }
    // Initialize copies the records, which is why the pending ones can be cleared right after.
    GetMessageHandler().Initialize(forwarders);
    forwarders.clear();
}
