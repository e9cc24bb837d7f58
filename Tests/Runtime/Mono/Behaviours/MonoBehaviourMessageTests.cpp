// Messages to script behaviours with each kind of parameter, and script
// methods called with one argument.
#include "BehaviourTestSupport.h"

#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Tests/TestSupport/LogCapture.h"

#include <cmath>
#include <limits>
#include <mono/metadata/appdomain.h>

using namespace behaviourtest;

namespace
{
// mono_object_new allocates without running a constructor. That is enough here, since the traces
// show the payload only by its class name.
MonoObject* NewPayload()
{
    MonoClass* payload = GetMonoManager().FindScriptClass("Payload", "MivraTests");
    return mono_object_new(mono_domain_get(), payload);
}

// The engine library has no Collision class yet.
MonoObject* NewCollision(const void*)
{
    // The record is ignored, so a collision message that reaches this factory shows up in the
    // trace as a Payload object.
    return NewPayload();
}

// The managed pointer travels as an integer tagged with the script object kind, so a null object
// becomes the value 0 and still counts as a parameter.
MessageData ScriptObjectData(MonoObject* object)
{
    return MessageData(kMsgParamScriptObject, reinterpret_cast<std::intptr_t>(object));
}

// Gives each test one object named Receiver with the receiving script on it. That name is the
// prefix of the expected traces.
class MonoBehaviourMessages : public ScriptHostTest
{
protected:
    void SetUp() override
    {
        ScriptHostTest::SetUp();
        gameObject = MakeGameObject("Receiver");
        receiver = AddScript(*gameObject, kMessageReceiverScript);
        // Drops whatever creating the behaviour traced, so a test compares only the calls it
        // causes itself.
        TakeTrace();
    }

    GameObject* gameObject = nullptr;
    MonoBehaviour* receiver = nullptr;
};
} // namespace

TEST_F(MonoBehaviourMessages, EachParameterKindReachesTheScript)
{
    GameObject* other = MakeGameObject("Other");
    // Only the address of this matters: it makes the collision data non-null, and the factory
    // above never reads through it.
    int collisionRecord = 0;
    // Has to be set before the collision case is sent, because the expected Payload argument is
    // the object this factory makes.
    SetManagedCollisionFactory(&NewCollision);
    struct Case
    {
        const MessageIdentifier& message;
        MessageData data;
        const char* traced;
    };
    // Pairs the data sent with the line the script traces for it. MessageData(3) arrives as the
    // integer 3, a bool as True or False, a GameObject as its name. Both object kinds also have a
    // null row, which must still run the method and trace null. The last row has no data, so its
    // trace has no parentheses.
    const Case cases[] = {
        {kLevelWasLoaded, MessageData(3), "Receiver.OnLevelWasLoaded(3)"},
        {kLevelWasLoaded, MessageData(-7), "Receiver.OnLevelWasLoaded(-7)"},
        {kApplicationPause, MessageData(true), "Receiver.OnApplicationPause(True)"},
        {kApplicationPause, MessageData(false), "Receiver.OnApplicationPause(False)"},
        {kJointBreak, MessageData(2.5f), "Receiver.OnJointBreak(2.5)"},
        {kControllerColliderHit, ScriptObjectData(NewPayload()), "Receiver.OnControllerColliderHit(Payload)"},
        {kControllerColliderHit, ScriptObjectData(nullptr), "Receiver.OnControllerColliderHit(null)"},
        {kParticleCollision, MessageData(other), "Receiver.OnParticleCollision(Other)"},
        {kParticleCollision, MessageData(static_cast<GameObject*>(nullptr)),
         "Receiver.OnParticleCollision(null)"},
        {kCollisionEnter, MessageData(kMsgParamCollision, reinterpret_cast<std::intptr_t>(&collisionRecord)),
         "Receiver.OnCollisionEnter(Payload)"},
        {kBecameVisible, MessageData(), "Receiver.OnBecameVisible"},
    };
    for (const Case& test : cases)
    {
        gameObject->SendMessage(test.message, test.data);
        // Taking the trace also empties it, so a row sees only its own message, and a method run
        // twice would fail as a second entry.
        EXPECT_EQ(TakeTrace(), (Trace{test.traced})) << test.message.messageName;
    }
    // The factory outlives the test unless it is taken out. With no factory and a record of 0,
    // OnCollisionEnter must still run and receive null.
    SetManagedCollisionFactory(nullptr);
    gameObject->SendMessage(kCollisionEnter, MessageData(kMsgParamCollision, 0));
    EXPECT_EQ(TakeTrace(), (Trace{"Receiver.OnCollisionEnter(null)"}));
}

// The data says only that it is a script object, so its class has to be compared with the method's
// parameter before the call. A String for a Payload parameter must give one error and no call.
TEST_F(MonoBehaviourMessages, AManagedObjectOfAnotherClassIsReportedAndNotPassed)
{
    LogCapture capture;
    gameObject->SendMessage(kControllerColliderHit, ScriptObjectData(reinterpret_cast<MonoObject*>(
                                                        CStringToManagedString("not a payload"))));
    EXPECT_EQ(TakeTrace(), Trace{});
    // Asserted, not just expected, because the next line reads entry 0.
    ASSERT_EQ(capture.Count(), 1u);
    const LogCapture::Entry entry = capture.Entries()[0];
    EXPECT_EQ(
        entry.message,
        "OnControllerColliderHit couldn't be called because the expected parameter String doesn't match "
        "Payload.");
    EXPECT_EQ(entry.mode, kLogModeError);
    // The report names the behaviour, not the GameObject the message was sent to.
    EXPECT_EQ(entry.instanceID, receiver->GetInstanceID());
}

// Whether a disabled behaviour gets a message depends on the message: OnWillRenderObject is held
// back while OnBecameVisible still arrives, so the trace after both holds one line. Enabling the
// behaviour again restores the first.
TEST_F(MonoBehaviourMessages, DisabledBehavioursMissOnlyTheMessagesForEnabledOnes)
{
    receiver->SetEnabled(false);
    gameObject->SendMessage(kWillRenderObject);
    gameObject->SendMessage(kBecameVisible);
    EXPECT_EQ(TakeTrace(), (Trace{"Receiver.OnBecameVisible"}));
    receiver->SetEnabled(true);
    gameObject->SendMessage(kWillRenderObject);
    EXPECT_EQ(TakeTrace(), (Trace{"Receiver.OnWillRenderObject"}));
    // Asked while the receiver is enabled again, so the answers differ only by message.
    EXPECT_TRUE(gameObject->WillHandleMessage(kWillRenderObject));
    EXPECT_FALSE(gameObject->WillHandleMessage(kApplicationFocus));
}

TEST_F(MonoBehaviourMessages, SupportedMessagesFollowTheScriptsMethods)
{
    // OnCollisionEnter and OnWillRenderObject, no OnCollisionStay.
    EXPECT_EQ(receiver->GetSupportedMessages(), 2u | 16u);
    // The object's mask may hold further bits, so it is cut down to the three of interest: of 1 |
    // 2 | 16 = 19, only 2 | 16 = 18 may remain, which also proves bit 1 is clear.
    EXPECT_EQ(gameObject->GetSupportedMessageMask() & (1u | 2u | 16u), 2u | 16u);
}

// An exception in the script must end up in the log with the behaviour's instance ID and must not
// stop later messages to the same behaviour.
TEST_F(MonoBehaviourMessages, AThrowingMessageMethodIsLoggedWithTheBehaviour)
{
    LogCapture capture;
    gameObject->SendMessage(kApplicationQuit);
    bool logged = false;
    // Searches every entry, because the number and order of entries an exception produces are left
    // open here.
    for (const LogCapture::Entry& entry : capture.Entries())
        logged |= entry.instanceID == receiver->GetInstanceID() &&
                  entry.message.find("thrown by OnApplicationQuit") != std::string::npos;
    EXPECT_TRUE(logged);
    gameObject->SendMessage(kLevelWasLoaded, MessageData(1));
    // The single line also shows that the throwing method left nothing in the trace.
    EXPECT_EQ(TakeTrace(), (Trace{"Receiver.OnLevelWasLoaded(1)"}));
}

namespace
{
// Boxing copies the bytes out of the local parameter, so passing its address is fine. T must have
// the size of the class's value: a float boxed as Double would make Mono read eight bytes from
// four.
template <class T> MonoObject* Box(MonoClass* klass, T value)
{
    return mono_value_box(mono_domain_get(), klass, &value);
}

class MonoBehaviourArguments : public ScriptHostTest
{
protected:
    void SetUp() override
    {
        ScriptHostTest::SetUp();
        taker = AddScript(*MakeGameObject("Taker"), kArgumentTakerScript);
        TakeTrace();
    }
    // Finds the method by name and passes the argument on unchanged. A null argument stands for
    // calling with none, which the argument count test uses.
    void Call(const char* method, MonoObject* argument)
    {
        taker->CallMethodWithArgument(taker->FindScriptMethod(method), argument);
    }

    MonoBehaviour* taker = nullptr;
};
} // namespace

TEST_F(MonoBehaviourArguments, ArgumentsAreConvertedToTheParameter)
{
    MonoClass* intClass = mono_get_int32_class();
    MonoClass* floatClass = mono_get_single_class();
    MonoClass* doubleClass = mono_get_double_class();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* method;
        MonoObject* argument;
        const char* traced;
    };
    // Floating values are cut toward zero for an int, so 2.75 gives 2 and -2.75 gives -2. 1e20 is
    // held at the largest int and NaN becomes 0, both of which a plain C++ cast leaves undefined.
    // A method without parameters still runs and the argument is dropped.
    const Case cases[] = {
        {"TakeInt", Box(intClass, 7), "Taker.TakeInt(7)"},
        {"TakeInt", Box(floatClass, 2.75f), "Taker.TakeInt(2)"},
        {"TakeInt", Box(doubleClass, -2.75), "Taker.TakeInt(-2)"},
        {"TakeInt", Box(floatClass, 1e20f), "Taker.TakeInt(2147483647)"},
        {"TakeInt", Box(floatClass, nan), "Taker.TakeInt(0)"},
        {"TakeFloat", Box(intClass, 3), "Taker.TakeFloat(3)"},
        {"TakeFloat", Box(doubleClass, 0.5), "Taker.TakeFloat(0.5)"},
        {"TakeDouble", Box(floatClass, 0.25f), "Taker.TakeDouble(0.25)"},
        {"TakeDouble", Box(intClass, -4), "Taker.TakeDouble(-4)"},
        {"TakeString", reinterpret_cast<MonoObject*>(CStringToManagedString("hello")),
         "Taker.TakeString(hello)"},
        {"TakeObject", Box(intClass, 5), "Taker.TakeObject(5)"},
        {"TakeBehaviour", taker->GetInstance(), "Taker.TakeBehaviour"},
        {"TakeNothing", Box(intClass, 1), "Taker.TakeNothing"},
        // No direct conversion: through the engine library's reflection call.
        {"TakeDouble", Box(mono_get_int64_class(), std::int64_t(9)), "Taker.TakeDouble(9)"},
    };
    for (const Case& test : cases)
    {
        Call(test.method, test.argument);
        EXPECT_EQ(TakeTrace(), (Trace{test.traced})) << test.traced;
    }
}

// A call whose argument count doesn't fit must be refused before the script runs, with a report
// giving both the count passed and the count required.
TEST_F(MonoBehaviourArguments, WrongArgumentCountsAreReportedAndNothingRuns)
{
    struct Case
    {
        const char* method;
        bool withArgument;
        const char* report;
    };
    const Case cases[] = {
        {"TakeInt", false,
         "Failed to call function TakeInt of class ArgumentTaker\n"
         "Calling function TakeInt with no parameters but the function requires 1."},
        {"TakeTwo", true,
         "Failed to call function TakeTwo of class ArgumentTaker\n"
         "Calling function TakeTwo with 1 parameter but the function requires 2."},
    };
    for (const Case& test : cases)
    {
        // A fresh capture for each row, so the count of one belongs to that row alone.
        LogCapture capture;
        Call(test.method, test.withArgument ? Box(mono_get_int32_class(), 1) : nullptr);
        ASSERT_EQ(capture.Count(), 1u);
        EXPECT_EQ(capture.Entries()[0].message, test.report);
        EXPECT_EQ(capture.Entries()[0].instanceID, taker->GetInstanceID());
        EXPECT_EQ(TakeTrace(), Trace{});
    }

    // A bool for an int goes through reflection, which refuses it: logged, not run.
    LogCapture capture;
    // MonoBoolean matches the size of the boxed class. Only a minimum number of entries is
    // checked, as the failed reflection call may log more than one.
    Call("TakeInt", Box(mono_get_boolean_class(), MonoBoolean(1)));
    EXPECT_EQ(TakeTrace(), Trace{});
    EXPECT_GE(capture.Count(), 1u);
    EXPECT_EQ(capture.Entries()[0].instanceID, taker->GetInstanceID());
}

TEST_F(MonoBehaviourArguments, MethodsAreFoundAndCalledByName)
{
    MonoObject* result = nullptr;
    EXPECT_TRUE(taker->CallMethodByName("Answer", &result));
    ASSERT_NE(result, nullptr);
    // Unboxing gives a pointer to the value inside the result object, so it is read at once. The
    // result parameter is optional, as the next call shows.
    EXPECT_EQ(*static_cast<int*>(mono_object_unbox(result)), 42);
    EXPECT_TRUE(taker->CallMethodByName("TakeNothing"));
    EXPECT_EQ(TakeTrace(), (Trace{"Taker.TakeNothing"}));
    // Only parameterless methods, and nothing of the engine's classes.
    EXPECT_FALSE(taker->CallMethodByName("TakeInt"));
    EXPECT_FALSE(taker->CallMethodByName("NoSuchMethod"));
    // Lookup by name accepts a method with two parameters, although calling by name is limited to
    // methods without any.
    EXPECT_NE(taker->FindScriptMethod("TakeTwo"), nullptr);
    EXPECT_EQ(taker->FindScriptMethod("GetInstanceID"), nullptr);
    EXPECT_EQ(taker->GetScriptClassName(), "ArgumentTaker");
    EXPECT_EQ(taker->GetScriptQualifiedClassName(), "MivraTests.ArgumentTaker");
}
