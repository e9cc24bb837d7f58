#pragma once
// Message dispatch. At engine start-up the per-class messages are numbered:
// a message's ID is the rank of its name in byte-wise sorted order, so the
// per-class tables indexed by it stay dense. Then the per-class handler
// records are turned into a class-by-message support matrix, and from then on
// deciding whether an object handles a message is one bit test.

#include "Runtime/BaseClasses/MessageIdentifier.h"

#include <bit>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class Object;

// How a value of type T travels in a message: the parameter class that
// names the type and the value packed into the pointer-sized value word.
template <class T> struct MessageParameter;

template <> struct MessageParameter<int>
{
    static constexpr int kClassID = kMsgParamInt;
    static std::intptr_t Pack(int value) { return value; }
    static int Unpack(std::intptr_t word) { return static_cast<int>(word); }
};

template <> struct MessageParameter<bool>
{
    static constexpr int kClassID = kMsgParamBool;
    static std::intptr_t Pack(bool value) { return value ? 1 : 0; }
    static bool Unpack(std::intptr_t word) { return word != 0; }
};

template <> struct MessageParameter<float>
{
    static constexpr int kClassID = kMsgParamFloat;
    static std::intptr_t Pack(float value) { return std::bit_cast<std::uint32_t>(value); }
    static float Unpack(std::intptr_t word) { return std::bit_cast<float>(static_cast<std::uint32_t>(word)); }
};

// An engine object; the parameter class is the pointer's static class.
template <class T> struct MessageParameter<T*>
{
    static constexpr int kClassID = T::kClassID;
    static std::intptr_t Pack(T* object)
    {
        return reinterpret_cast<std::intptr_t>(static_cast<Object*>(object));
    }
    static T* Unpack(std::intptr_t word) { return static_cast<T*>(reinterpret_cast<Object*>(word)); }
};

// What every message carries, by address: the class ID of the value (0 for
// none, an engine class ID for an object, one of the kMsgParam codes for the
// others) and the value.
struct MessageData
{
    MessageData() = default;
    MessageData(int type, std::intptr_t value) : type(type), value(value) {}
    template <class T>
    explicit MessageData(T data) : type(MessageParameter<T>::kClassID), value(MessageParameter<T>::Pack(data))
    {
    }

    template <class T> T GetData() const { return MessageParameter<T>::Unpack(value); }

    int type = 0;
    std::intptr_t value = 0;
};

using MessageCallback = void (*)(Object* receiver, int messageID, const MessageData& data);
// Whether a class's fallback will handle the message for this object.
using CanHandleMessageCallback = bool (*)(Object* receiver, int messageID, const MessageData& data);

// The handlers of one class, indexed by message ID.
class MessageForwarder
{
public:
    // A later call for the same message replaces the handler.
    void AddCallback(int messageID, MessageCallback callback, int parameterClassID);
    // The fallback receives every message the class has no own handler for.
    void SetFallback(MessageCallback fallback, CanHandleMessageCallback canHandle);
    // Takes the base's handlers for the messages this record has none for,
    // and its fallback when this record has none; not its check callback.
    void AddBaseMessages(const MessageForwarder& base);

    bool HasMessageCallback(const MessageIdentifier& identifier) const;
    // Null where the class has no own handler.
    MessageCallback GetCallback(int messageID) const
    {
        return IsInTable(messageID) ? m_Callbacks[messageID] : nullptr;
    }
    // The parameter class the handler expects; 0 where it states none.
    int GetParameterClassID(int messageID) const
    {
        return IsInTable(messageID) ? m_ParameterClassIDs[messageID] : 0;
    }
    MessageCallback GetFallback() const { return m_Fallback; }
    CanHandleMessageCallback GetCanHandle() const { return m_CanHandle; }

private:
    bool IsInTable(int messageID) const
    {
        return messageID >= 0 && static_cast<std::size_t>(messageID) < m_Callbacks.size();
    }

    std::vector<MessageCallback> m_Callbacks;
    std::vector<int> m_ParameterClassIDs;
    MessageCallback m_Fallback = nullptr;
    CanHandleMessageCallback m_CanHandle = nullptr;
};

class MessageHandler
{
public:
    // Gives every registered definition without kMsgNotificationReceivers the
    // ID of its name; definitions that disagree are reported. Runs once, after
    // the class registry is built and before any class registers a handler.
    void InitializeMessageIdentifiers();
    // Takes the per-class records, indexed by class ID, and builds the
    // support matrix. A handler whose parameter class differs from its
    // message's is reported and left out.
    void Initialize(const std::vector<MessageForwarder>& forwarders);

    // False for class or message IDs outside the matrix, such as a class ID
    // read from damaged data.
    bool HasMessageCallback(int classID, int messageID) const
    {
        const std::uint32_t classIndex = static_cast<std::uint32_t>(classID);
        const std::uint32_t messageIndex = static_cast<std::uint32_t>(messageID);
        if (classIndex >= static_cast<std::uint32_t>(m_ClassCount) ||
            messageIndex >= static_cast<std::uint32_t>(m_MessageCount))
            return false;
        const std::size_t bit = static_cast<std::size_t>(messageIndex) * m_ClassCount + classIndex;
        return (m_SupportMatrix[bit >> 5] >> (bit & 31)) & 1;
    }
    // Calls the class's own handler, else its fallback. Only for classes
    // that HasMessageCallback says handle the message.
    void HandleMessage(Object* receiver, int classID, int messageID, const MessageData& data) const
    {
        const MessageForwarder& forwarder = m_Forwarders[classID];
        if (MessageCallback callback = forwarder.GetCallback(messageID))
            callback(receiver, messageID, data);
        else if (MessageCallback fallback = forwarder.GetFallback())
            fallback(receiver, messageID, data);
    }
    // The own handler answers yes; a fallback asks its check callback, and
    // only for messages that script methods may receive.
    bool WillHandleMessage(Object* receiver, int classID, int messageID) const;

    int GetClassCount() const { return m_ClassCount; }
    int GetMessageCount() const { return static_cast<int>(m_Messages.size()); }
    // The message ID must be a numbered one.
    const MessageIdentifier& GetMessageIdentifier(int messageID) const { return m_Messages[messageID]; }
    const char* GetMessageName(int messageID) const { return m_Messages[messageID].messageName; }
    int GetParameterClassID(int messageID) const { return m_Messages[messageID].parameterClassID; }
    // -1 for a name that is not a numbered message.
    int MessageNameToIndex(std::string_view name) const;

private:
    bool ClassHandles(const MessageForwarder& forwarder, int classID, int messageID) const;

    std::vector<std::uint32_t> m_SupportMatrix;
    std::vector<MessageForwarder> m_Forwarders;
    int m_ClassCount = 0;
    int m_MessageCount = 0;
    std::vector<MessageIdentifier> m_Messages;
    std::map<std::string, int, std::less<>> m_NameToIndex;
};

// The engine's one message handler.
MessageHandler& GetMessageHandler();
