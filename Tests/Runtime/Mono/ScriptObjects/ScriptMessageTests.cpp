// Messages sent by method name from scripts: who receives them and in which
// order, what they carry, and walks whose receivers destroy objects on the
// way.
#include "ScriptObjectTestSupport.h"

#include "Tests/TestSupport/LogCapture.h"

#include <algorithm>
#include <mono/metadata/appdomain.h>

using namespace scriptobjecttest;

namespace
{
// The values index kCalls in Send, so both must keep the same order.
enum SendKind
{
    kSend,
    kUpwards,
    kBroadcast,
};

// Calls the script-side method of that kind on the target's managed twin. The result tells whether
// a receiver was called, and a null method name is allowed, as one case passes it.
bool Send(SendKind kind, GameObject& target, const char* method, MonoObject* argument = nullptr)
{
    static const char* const kCalls[] = {"SendMessage", "SendMessageUpwards", "BroadcastMessage"};
    return CallScriptBool(kCalls[kind], {Twin(&target), Text(method), argument});
}

MonoObject* BoxInt(int value)
{
    return mono_value_box(mono_domain_get(), mono_get_int32_class(), &value);
}

class ScriptMessages : public ScriptObjectTest
{
};
} // namespace

TEST_F(ScriptMessages, GoToEveryScriptOfAnActiveGameObjectInComponentOrder)
{
    GameObject* target = MakeGameObject("A");
    AddScript(*target, kReceiverScript);
    AddScript(*target, kSilentScript);
    // Disabled, yet expected in the traces below, between the two Receivers as in component order.
    // The silent script before it leaves no entry.
    AddScript(*target, kOtherReceiverScript)->SetEnabled(false);
    AddScript(*target, kReceiverScript);
    GameObject* inactive = MakeGameObject("B");
    AddScript(*inactive, kReceiverScript);
    inactive->Deactivate(kDeactivateNormally);
    // Empties the trace of what the setup left, so that each comparison sees only its own message.
    TakeTrace();

    const struct
    {
        GameObject* target;
        const char* method;
        MonoObject* argument;
        bool called;
        // The entries in the order the receivers run; Twice doubles its argument, so 21 is traced
        // as 42.
        Trace trace;
    } cases[] = {
        // Disabled behaviours hear it too.
        {target, "Ping", nullptr, true, {"A/Receiver.Ping", "A/OtherReceiver.Ping", "A/Receiver.Ping"}},
        {target,
         "Echo",
         reinterpret_cast<MonoObject*>(Text("hi")),
         true,
         {"A/Receiver.Echo(hi)", "A/OtherReceiver.Echo(hi)", "A/Receiver.Echo(hi)"}},
        {target,
         "Twice",
         BoxInt(21),
         true,
         {"A/Receiver.Twice(42)", "A/OtherReceiver.Twice(42)", "A/Receiver.Twice(42)"}},
        {target, "NoSuchMethod", nullptr, false, {}},
        {target, nullptr, nullptr, false, {}},
        {inactive, "Ping", nullptr, false, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.method != nullptr ? c.method : "(null)");
        EXPECT_EQ(Send(kSend, *c.target, c.method, c.argument), c.called);
        EXPECT_EQ(TakeTrace(), c.trace);
    }
    // Nor does text the runtime cannot convert (a lone surrogate).
    const mono_unichar2 loneSurrogate[] = {0xD800};
    // 0xD800 is the first half of a surrogate pair; without the second half it is not valid UTF-16
    // and has no conversion to UTF-8.
    MonoString* unconvertible = mono_string_new_utf16(mono_domain_get(), loneSurrogate, 1);
    EXPECT_FALSE(CallScriptBool("BroadcastMessage", {Twin(target), unconvertible, nullptr}));
    EXPECT_EQ(TakeTrace(), Trace{});
}

// Echo needs an argument and gets none, so its body never runs and the trace stays empty. The send
// still returns true: finding the method counts as called, and the one report names the receiver.
TEST_F(ScriptMessages, MissingArgumentIsReportedAndCountsAsCalled)
{
    GameObject* target = MakeGameObject("A");
    MonoBehaviour* receiver = AddScript(*target, kReceiverScript);
    LogCapture capture;
    EXPECT_TRUE(Send(kSend, *target, "Echo"));
    EXPECT_EQ(TakeTrace(), Trace{});
    ASSERT_EQ(capture.Count(), 1u);
    EXPECT_EQ(capture.Entries()[0].instanceID, receiver->GetInstanceID());
    EXPECT_TRUE(capture.Contains("Calling function Echo with no parameters but the function requires 1."));
}

// Broadcast goes depth first: First and its Grandchild come before Last. Whether an object hears
// is decided by its own active state only, so Leaf receives although its parent Inactive is
// switched off and skipped.
TEST_F(ScriptMessages, TravelUpTheParentsAndDownTheHierarchyParentFirst)
{
    // Root -> (First -> Grandchild), (Inactive -> Leaf), Last
    GameObject* root = MakeGameObject("Root");
    GameObject* first = MakeGameObject("First", root);
    GameObject* grandchild = MakeGameObject("Grandchild", first);
    GameObject* inactive = MakeGameObject("Inactive", root);
    GameObject* leaf = MakeGameObject("Leaf", inactive);
    GameObject* last = MakeGameObject("Last", root);
    for (GameObject* gameObject : {root, first, grandchild, inactive, leaf, last})
        AddScript(*gameObject, kReceiverScript);
    inactive->Deactivate(kDeactivateNormally);
    // Has a script but no Ping method, so both walks end with nobody called and return false.
    GameObject* silent = MakeGameObject("Silent");
    AddScript(*silent, kSilentScript);
    TakeTrace();

    const struct
    {
        SendKind kind;
        GameObject* from;
        bool called;
        Trace trace;
    } cases[] = {
        {kUpwards,
         grandchild,
         true,
         {"Grandchild/Receiver.Ping", "First/Receiver.Ping", "Root/Receiver.Ping"}},
        // An inactive game object on the way hears nothing; the walk goes past it.
        {kUpwards, leaf, true, {"Leaf/Receiver.Ping", "Root/Receiver.Ping"}},
        {kBroadcast,
         root,
         true,
         {"Root/Receiver.Ping", "First/Receiver.Ping", "Grandchild/Receiver.Ping", "Leaf/Receiver.Ping",
          "Last/Receiver.Ping"}},
        {kBroadcast, first, true, {"First/Receiver.Ping", "Grandchild/Receiver.Ping"}},
        {kBroadcast, silent, false, {}},
        {kUpwards, silent, false, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.from->GetName()) + " " + std::to_string(c.kind));
        EXPECT_EQ(Send(c.kind, *c.from, "Ping"), c.called);
        EXPECT_EQ(TakeTrace(), c.trace);
    }

    // A component's message goes to its game object.
    EXPECT_TRUE(
        CallScriptBool("SendMessageFromComponent", {Twin(first->QueryComponent<Transform>()), Text("Ping")}));
    EXPECT_EQ(TakeTrace(), Trace{"First/Receiver.Ping"});
}

// Each case builds a fresh hierarchy, names the object to destroy and sends one message. A
// destroyed receiver must drop out of the trace while the others still hear: with C destroyed
// during a broadcast from Root, B is still called after A.
TEST_F(ScriptMessages, ReceiversThatDestroyObjectsOnTheWayLeaveTheWalkSound)
{
    // Root (Receiver) -> A -> B, and Root -> C (Receiver); the Destroyer
    // destroys the victim immediately when it hears the message.
    enum Victim
    {
        // These values index victims in the loop below; kSiblingBehaviour stands for the last
        // script added to A.
        kSiblingBehaviour,
        kGameObjectA,
        kGameObjectB,
        kGameObjectC,
    };
    const struct
    {
        const char* name;
        std::vector<int> scriptsOfA;
        std::vector<int> scriptsOfB;
        Victim victim;
        SendKind kind;
        // One of Root, A or B, the names searched in senders; C is not among them, and a name
        // without a match would dereference the end of the array.
        const char* from;
        Trace trace;
    } cases[] = {
        {"a later sibling behaviour",
         {kDestroyerScript, kReceiverScript},
         {kReceiverScript},
         kSiblingBehaviour,
         kSend,
         "A",
         {"A/Destroyer.Ping"}},
        {"the receiver's own game object",
         {kDestroyerScript, kReceiverScript},
         {kReceiverScript},
         kGameObjectA,
         kSend,
         "A",
         {"A/Destroyer.Ping"}},
        {"a child still to come",
         {kDestroyerScript, kReceiverScript},
         {kReceiverScript},
         kGameObjectB,
         kBroadcast,
         "A",
         {"A/Destroyer.Ping", "A/Receiver.Ping"}},
        // A takes B, the receiver, with it; the walk goes on above.
        {"the parent",
         {kReceiverScript},
         {kDestroyerScript},
         kGameObjectA,
         kUpwards,
         "B",
         {"B/Destroyer.Ping", "Root/Receiver.Ping"}},
        {"a later sibling game object",
         {kDestroyerScript},
         {kReceiverScript},
         kGameObjectC,
         kBroadcast,
         "Root",
         {"Root/Receiver.Ping", "A/Destroyer.Ping", "B/Receiver.Ping"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject* root = MakeGameObject("Root");
        AddScript(*root, kReceiverScript);
        GameObject* a = MakeGameObject("A", root);
        // Left at the last script of A, so every case needs at least one there; in the first case
        // it is the Receiver that follows the Destroyer.
        MonoBehaviour* lastOfA = nullptr;
        for (int script : c.scriptsOfA)
            lastOfA = AddScript(*a, script);
        GameObject* b = MakeGameObject("B", a);
        for (int script : c.scriptsOfB)
            AddScript(*b, script);
        GameObject* other = MakeGameObject("C", root);
        AddScript(*other, kReceiverScript);
        TakeTrace();

        Object* const victims[] = {lastOfA, a, b, other};
        Object* victim = victims[c.victim];
        // Read before the send, because the object is gone afterwards and only the ID can still be
        // asked about.
        const int victimID = victim->GetInstanceID();
        CallScript("SetVictim", {Twin(victim)});
        GameObject* const senders[] = {root, a, b};
        GameObject* from = *std::find_if(std::begin(senders), std::end(senders),
                                         [&](GameObject* gameObject)
                                         { return std::string(gameObject->GetName()) == c.from; });
        // True even when the sender itself is destroyed on the way, since the Destroyer was called
        // first.
        EXPECT_TRUE(Send(c.kind, *from, "Ping"));
        EXPECT_EQ(TakeTrace(), c.trace);
        EXPECT_FALSE(IsAlive(victimID));
        // Makes the script side drop the dead object's twin before the next case.
        CallScript("SetVictim", {nullptr});
        // Takes the rest of the hierarchy with it; no case destroys Root, so the pointer still
        // holds.
        DestroyObjectLocked(root);
    }
}
