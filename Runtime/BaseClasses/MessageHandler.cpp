/*
 * Numbers the messages, collects each class's handlers and condenses both into a bit matrix that
 * answers who handles what. The order is fixed: numbering comes first because message IDs index
 * the callback tables, then AddCallback and SetFallback fill the records, AddBaseMessages
 * completes them from the base classes, and Initialize copies them and sets a bit for each pair
 * ClassHandles accepts. Later queries test the matrix first and go to the class's record only to
 * find the function to call. Records changed after Initialize do not reach the handler's copy.
 */
#include "Runtime/BaseClasses/MessageHandler.h"

#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>

namespace
{
// This name and the number below are passed as the position of the mismatch report, so it stays
// the same wherever the reporting code moves.
constexpr const char* kHandlerReportFile = "Runtime/BaseClasses/MessageHandler";
constexpr int kParameterMismatchLine = 153;
} // namespace

void MessageForwarder::AddCallback(int messageID, MessageCallback callback, int parameterClassID)
{
    if (messageID < 0)
        return;
    // ID 7 needs 8 slots. Both vectors grow together because IsInTable checks only the callbacks'
    // size before either one is read.
    const std::size_t size = static_cast<std::size_t>(messageID) + 1;
    if (m_Callbacks.size() < size)
    {
        m_Callbacks.resize(size, nullptr);
        m_ParameterClassIDs.resize(size, 0);
    }
    m_Callbacks[messageID] = callback;
    m_ParameterClassIDs[messageID] = parameterClassID;
}

void MessageForwarder::SetFallback(MessageCallback fallback, CanHandleMessageCallback canHandle)
{
    m_Fallback = fallback;
    m_CanHandle = canHandle;
}

void MessageForwarder::AddBaseMessages(const MessageForwarder& base)
{
    if (m_Callbacks.size() < base.m_Callbacks.size())
    {
        m_Callbacks.resize(base.m_Callbacks.size(), nullptr);
        m_ParameterClassIDs.resize(base.m_Callbacks.size(), 0);
    }
    for (std::size_t messageID = 0; messageID < base.m_Callbacks.size(); ++messageID)
    {
        // The callback and its parameter class are copied as a pair; a handler paired with
        // another's parameter class would be wrongly accepted or refused in ClassHandles.
        if (m_Callbacks[messageID] == nullptr && base.m_Callbacks[messageID] != nullptr)
        {
            m_Callbacks[messageID] = base.m_Callbacks[messageID];
            m_ParameterClassIDs[messageID] = base.m_ParameterClassIDs[messageID];
        }
    }
    if (m_Fallback == nullptr)
        m_Fallback = base.m_Fallback;
}

bool MessageForwarder::HasMessageCallback(const MessageIdentifier& identifier) const
{
    if (GetCallback(identifier.messageID) != nullptr)
        return true;
    // A fallback counts only for messages flagged for script methods; for others the class needs a
    // handler of its own or an inherited one.
    return m_Fallback != nullptr && (identifier.options & kMsgScriptMethods) != 0;
}

void MessageHandler::InitializeMessageIdentifiers()
{
    MessageIdentifiersByName byName = CollectMessageIdentifiersByName(false);
    m_Messages.clear();
    m_NameToIndex.clear();
    m_Messages.reserve(byName.size());
    for (auto& [name, identifier] : byName)
    {
        // The ID is the position in m_Messages, so the vector and the name map agree: the first
        // name gets 0, the second 1.
        const int messageID = static_cast<int>(m_Messages.size());
        m_NameToIndex.emplace(name, messageID);
        identifier.messageID = messageID;
        m_Messages.push_back(identifier);
    }
    // Several definitions may share a name, so each registered one is looked up and given that
    // name's ID. Names that were not numbered keep the ID they had.
    for (MessageIdentifier* identifier : GetRegisteredMessageIdentifiers())
    {
        auto found = m_NameToIndex.find(std::string_view(identifier->messageName));
        if (found != m_NameToIndex.end())
            identifier->messageID = found->second;
    }
}

// A class served only by its fallback has parameter class 0 here and passes without a type check.
// Inherited handlers are checked again for each inheriting class, so one mismatch can be reported
// several times.
bool MessageHandler::ClassHandles(const MessageForwarder& forwarder, int classID, int messageID) const
{
    const MessageIdentifier& message = m_Messages[messageID];
    if (!forwarder.HasMessageCallback(message))
        return false;
    const int parameterClassID = forwarder.GetParameterClassID(messageID);
    if (parameterClassID == 0 || parameterClassID == message.parameterClassID)
        return true;
    const std::string report =
        FormatString("The message: %s in the class with classID: %d uses a parameter type "
                     "that is different from the message's parameter type: %d != %d.",
                     message.messageName, classID, parameterClassID, message.parameterClassID);
    ReportLogMessage(report.c_str(), 0, kHandlerReportFile, kParameterMismatchLine, kLogModeError, 0, 0);
    return false;
}

void MessageHandler::Initialize(const std::vector<MessageForwarder>& forwarders)
{
    m_Forwarders = forwarders;
    m_ClassCount = static_cast<int>(m_Forwarders.size());
    // Fixes the matrix height, so the messages must be numbered by now; with none numbered, no
    // class handles anything.
    m_MessageCount = GetMessageCount();
    const std::size_t bitCount = static_cast<std::size_t>(m_ClassCount) * m_MessageCount;
    // Rounds up to whole 32-bit words: 10 classes and 7 messages make 70 bits, which take 3 words.
    m_SupportMatrix.assign((bitCount + 31) / 32, 0);
    for (int classID = 0; classID < m_ClassCount; ++classID)
    {
        for (int messageID = 0; messageID < m_MessageCount; ++messageID)
        {
            if (!ClassHandles(m_Forwarders[classID], classID, messageID))
                continue;
            // Must match the formula in HasMessageCallback. With 10 classes, message 4 and class 3
            // give bit 43, which is bit 11 of word 1.
            const std::size_t bit = static_cast<std::size_t>(messageID) * m_ClassCount + classID;
            m_SupportMatrix[bit >> 5] |= 1u << (bit & 31);
        }
    }
}

bool MessageHandler::WillHandleMessage(Object* receiver, int classID, int messageID) const
{
    // Also guards the unchecked indexing by class and message ID below.
    if (!HasMessageCallback(classID, messageID))
        return false;
    const MessageForwarder& forwarder = m_Forwarders[classID];
    if (forwarder.GetCallback(messageID) != nullptr)
        return true;
    if (forwarder.GetFallback() == nullptr || (m_Messages[messageID].options & kMsgScriptMethods) == 0)
        return false;
    // A fallback inherited from a base comes without its check: the matrix
    // already says the class takes the message.
    CanHandleMessageCallback canHandle = forwarder.GetCanHandle();
    // The check gets empty message data, so its answer can rest only on the receiver and the
    // message ID.
    return canHandle == nullptr || canHandle(receiver, messageID, MessageData());
}

int MessageHandler::MessageNameToIndex(std::string_view name) const
{
    // The map's transparent comparison lets the view be looked up without building a string.
    auto found = m_NameToIndex.find(name);
    return found == m_NameToIndex.end() ? -1 : found->second;
}

MessageHandler& GetMessageHandler()
{
    static MessageHandler handler;
    return handler;
}
