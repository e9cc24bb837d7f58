/*
 * Exercises message dispatch, from single forwarders up to the handler's table of classes and
 * messages. The callbacks append what they receive to g_Calls, so a test compares the whole
 * sequence of calls, order included. The fixture numbers the identifiers before each test, because
 * callbacks are registered and looked up by those numbers. A dispatch test then fills one
 * forwarder per class, passes the vector to Initialize, and asks or sends by class index. The last
 * test needs no handler and checks how a value is packed with its parameter class.
 */
#include "Runtime/Allocator/MivraDefaultAllocator.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Options of 0 keep this message away from fallbacks; the 2 is the parameter class a handler is
// checked against.
MessageIdentifier gHandlerTestObject("HandlerTestObject", 0, 2);
MessageIdentifier gHandlerTestScript("HandlerTestScript", kMsgScriptMethods);
MessageIdentifier gHandlerTestInt("HandlerTestInt", 0, kMsgParamInt);

namespace
{
// What the callbacks saw.
struct Call
{
    std::string what;
    Object* receiver;
    int messageID;
    int type;
    std::intptr_t value;
    // Lets whole vectors of calls be compared; receivers compare by address and are never
    // dereferenced here.
    bool operator==(const Call&) const = default;
};
std::vector<Call> g_Calls;
// SetUp does not reset this answer, so a test that depends on it has to assign it first.
bool g_CanHandle = false;

// Each tag gives a separate function, so registrations can be told apart by address as well as by
// the recorded text.
template <int kTag> void Handler(Object* receiver, int messageID, const MessageData& data)
{
    g_Calls.push_back({"handler " + std::to_string(kTag), receiver, messageID, data.type, data.value});
}

void Fallback(Object* receiver, int messageID, const MessageData& data)
{
    g_Calls.push_back({"fallback", receiver, messageID, data.type, data.value});
}

bool CanHandle(Object* receiver, int messageID, const MessageData& data)
{
    g_Calls.push_back({"check", receiver, messageID, data.type, data.value});
    return g_CanHandle;
}

class MessageHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to come before the IDs are copied below, since an identifier that was never numbered
        // holds -1.
        handler.InitializeMessageIdentifiers();
        g_Calls.clear();
        object = gHandlerTestObject.messageID;
        script = gHandlerTestScript.messageID;
        integer = gHandlerTestInt.messageID;
    }

    MessageHandler handler;
    int object = -1;
    int script = -1;
    int integer = -1;
    // Receivers are only handed through.
    Object* const receiver = reinterpret_cast<Object*>(&g_Calls);
};

TEST_F(MessageHandlerTest, AForwarderGrowsToTheMessagesItHandles)
{
    MessageForwarder forwarder;
    EXPECT_FALSE(forwarder.HasMessageCallback(gHandlerTestObject));
    forwarder.AddCallback(integer, &Handler<1>, kMsgParamInt);
    EXPECT_EQ(forwarder.GetCallback(integer), &Handler<1>);
    EXPECT_EQ(forwarder.GetParameterClassID(integer), kMsgParamInt);
    EXPECT_EQ(forwarder.GetCallback(object), nullptr);
    // IDs follow the sorted names, so HandlerTestObject ranks above HandlerTestInt, the only
    // message added. Unregistered, far too large and negative IDs must all give an empty answer.
    EXPECT_EQ(forwarder.GetParameterClassID(object), 0);
    EXPECT_EQ(forwarder.GetParameterClassID(10000), 0);
    EXPECT_EQ(forwarder.GetCallback(-1), nullptr);

    // Adding a message again replaces the callback and its parameter class together; the earlier
    // kMsgParamInt must not linger.
    forwarder.AddCallback(integer, &Handler<2>, 0);
    EXPECT_EQ(forwarder.GetCallback(integer), &Handler<2>);
    EXPECT_EQ(forwarder.GetParameterClassID(integer), 0);

    // A fallback counts only for messages that script methods may receive.
    forwarder.SetFallback(&Fallback, &CanHandle);
    EXPECT_TRUE(forwarder.HasMessageCallback(gHandlerTestScript));
    EXPECT_FALSE(forwarder.HasMessageCallback(gHandlerTestObject));
    EXPECT_TRUE(forwarder.HasMessageCallback(gHandlerTestInt));
}

TEST_F(MessageHandlerTest, BaseMessagesFillOnlyWhatTheClassLacks)
{
    MessageForwarder base;
    base.AddCallback(object, &Handler<1>, 2);
    base.AddCallback(integer, &Handler<2>, kMsgParamInt);
    base.SetFallback(&Fallback, &CanHandle);

    MessageForwarder derived;
    // The class's own entry wins as a whole: its parameter class stays 0 and is not filled in with
    // the base's 2.
    derived.AddCallback(object, &Handler<3>, 0);
    derived.AddBaseMessages(base);
    EXPECT_EQ(derived.GetCallback(object), &Handler<3>);
    EXPECT_EQ(derived.GetParameterClassID(object), 0);
    EXPECT_EQ(derived.GetCallback(integer), &Handler<2>);
    EXPECT_EQ(derived.GetParameterClassID(integer), kMsgParamInt);
    EXPECT_EQ(derived.GetFallback(), &Fallback);
    // Only the fallback is inherited, not its check, so a derived class's inherited fallback
    // answers without being asked.
    EXPECT_EQ(derived.GetCanHandle(), nullptr);

    MessageForwarder ownFallback;
    ownFallback.SetFallback(&Handler<4>, nullptr);
    ownFallback.AddBaseMessages(base);
    EXPECT_EQ(ownFallback.GetFallback(), &Handler<4>);
}

TEST_F(MessageHandlerTest, TheMatrixHoldsWhatEachClassHandles)
{
    // The index in this vector is the class ID; class 0 stays empty.
    std::vector<MessageForwarder> forwarders(3);
    // Class 1 states a game object where the message carries a component.
    forwarders[1].AddCallback(object, &Handler<1>, 1);
    forwarders[1].AddCallback(integer, &Handler<2>, kMsgParamInt);
    forwarders[2].AddCallback(object, &Handler<3>, 0);
    forwarders[2].SetFallback(&Fallback, &CanHandle);

    LogCapture capture;
    handler.Initialize(forwarders);
    // Only class 1's object handler is reported. Class 2 registers the same message with parameter
    // class 0, which passes without an error, and the integer handler matches its message.
    ASSERT_EQ(capture.Count(), 1u);
    EXPECT_EQ(
        capture.Entries()[0].message,
        "The message: HandlerTestObject in the class with classID: 1 uses a parameter type that is different "
        "from the message's parameter type: 1 != 2.");
    EXPECT_EQ(capture.Entries()[0].logType, kLogTypeError);
    EXPECT_EQ(handler.GetClassCount(), 3);

    struct Case
    {
        int classID;
        int messageID;
        bool handles;
    };
    // IDs run from 0 to count - 1, so count itself is the first one out of range, just as class 3
    // is the first missing class.
    const int count = handler.GetMessageCount();
    // Class 1 loses its mismatched object handler but keeps the integer one. Class 2 takes the
    // script message through its fallback, yet not the integer message, whose options are 0.
    const Case cases[] = {
        {0, object, false}, {1, object, false},     {1, integer, true},  {1, script, false},
        {2, object, true},  {2, script, true},      {2, integer, false}, {-1, object, false},
        {3, object, false}, {1000, integer, false}, {1, -1, false},      {2, count, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.classID << " " << c.messageID);
        EXPECT_EQ(handler.HasMessageCallback(c.classID, c.messageID), c.handles);
    }
}

TEST_F(MessageHandlerTest, HandlingCallsTheOwnHandlerElseTheFallback)
{
    std::vector<MessageForwarder> forwarders(1);
    forwarders[0].AddCallback(object, &Handler<1>, 2);
    forwarders[0].SetFallback(&Fallback, &CanHandle);
    handler.Initialize(forwarders);

    // Sending does not consult CanHandle: no "check" entry is expected before either call. The
    // type and value must reach the callback unchanged.
    handler.HandleMessage(receiver, 0, object, MessageData(2, 1234));
    handler.HandleMessage(receiver, 0, script, MessageData(kMsgParamInt, -7));
    EXPECT_EQ(g_Calls, (std::vector<Call>{{"handler 1", receiver, object, 2, 1234},
                                          {"fallback", receiver, script, kMsgParamInt, -7}}));
}

TEST_F(MessageHandlerTest, WillHandleAsksTheCheckOnlyForScriptMessages)
{
    // One class per case: own handler, fallback with a check, inherited fallback, and a handler
    // whose parameter class 1 disagrees with the message's 2.
    std::vector<MessageForwarder> forwarders(4);
    forwarders[0].AddCallback(object, &Handler<1>, 0);
    forwarders[1].SetFallback(&Fallback, &CanHandle);
    // Inherited: a fallback without its check.
    forwarders[2].AddBaseMessages(forwarders[1]);
    forwarders[3].AddCallback(object, &Handler<2>, 1);
    {
        LogCapture capture;
        handler.Initialize(forwarders);
    }

    EXPECT_TRUE(handler.WillHandleMessage(receiver, 0, object));
    EXPECT_FALSE(handler.WillHandleMessage(receiver, 0, script));
    for (bool canHandle : {false, true})
    {
        g_CanHandle = canHandle;
        g_Calls.clear();
        // The check is asked before there is any message data, so it sees type 0 and value 0, and
        // its answer is returned as it is.
        EXPECT_EQ(handler.WillHandleMessage(receiver, 1, script), canHandle);
        EXPECT_EQ(g_Calls, (std::vector<Call>{{"check", receiver, script, 0, 0}}));
    }
    g_Calls.clear();
    EXPECT_FALSE(handler.WillHandleMessage(receiver, 1, integer));
    // With no check to ask, the inherited fallback counts as willing, and g_Calls stays empty.
    EXPECT_TRUE(handler.WillHandleMessage(receiver, 2, script));
    EXPECT_TRUE(g_Calls.empty());
    // The mismatched handler is not used, so it will not handle anything.
    EXPECT_FALSE(handler.WillHandleMessage(receiver, 3, object));
    EXPECT_FALSE(handler.WillHandleMessage(receiver, 7, object));
}

TEST(MessageData, ValuesRoundTripWithTheirParameterClass)
{
    EditorExtension object(&GetMivraDefaultAllocator(), kCreateObjectDefault);
    const MessageData none;
    EXPECT_EQ(none.type, 0);
    EXPECT_EQ(none.value, 0);

    EXPECT_EQ(MessageData(-5).type, kMsgParamInt);
    // Negative and fractional numbers must survive the trip through the integer value field. The
    // floats used here are exact in binary, so plain equality is enough.
    EXPECT_EQ(MessageData(-5).GetData<int>(), -5);
    EXPECT_EQ(MessageData(true).type, kMsgParamBool);
    EXPECT_TRUE(MessageData(true).GetData<bool>());
    EXPECT_FALSE(MessageData(false).GetData<bool>());
    EXPECT_EQ(MessageData(1.5f).type, kMsgParamFloat);
    EXPECT_EQ(MessageData(-0.25f).GetData<float>(), -0.25f);
    EXPECT_EQ(MessageData(&object).type, EditorExtension::kClassID);
    EXPECT_EQ(MessageData(&object).GetData<EditorExtension*>(), &object);
}
} // namespace
