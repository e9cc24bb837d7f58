// The GUI input event record's owned command name, the dispatcher's queue,
// and the order in which the dispatcher hands events to the behaviours and
// the in-game windows, over fake behaviours that declare a GUI depth in
// their layout pass and record every call.

#include "Runtime/GUI/GUIEventDispatcher.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The text is copied into a new[] array with room for the terminator. No test frees the result:
// the event that receives the pointer owns it, so each event needs a name from its own call.
char* NewName(const char* text)
{
    char* name = new char[std::strlen(text) + 1];
    std::strcpy(name, text);
    return name;
}

TEST(GUIEventTest, CopiesOwnTheirCommandName)
{
    GUIEvent event;
    EXPECT_EQ(event.type, GUIEvent::kIgnore);
    event.type = GUIEvent::kKeyDown;
    event.keyCode = 97;
    event.commandName = NewName("Copy");

    GUIEvent copy(event);
    ASSERT_NE(copy.commandName, nullptr);
    // Equal text at different addresses shows a deep copy; a shared pointer would leave two events
    // owning one array.
    EXPECT_NE(copy.commandName, event.commandName);
    EXPECT_STREQ(copy.commandName, "Copy");
    EXPECT_EQ(copy.keyCode, 97);

    GUIEvent assigned;
    assigned.commandName = NewName("Paste");
    // The target already holds "Paste", so this assignment has to replace an owned name rather
    // than fill an empty field.
    assigned = event;
    EXPECT_STREQ(assigned.commandName, "Copy");
    // Self-assignment must keep the name: releasing the old array before copying from it would
    // read freed memory.
    assigned = assigned;
    EXPECT_STREQ(assigned.commandName, "Copy");

    event.Reset();
    EXPECT_EQ(event.type, GUIEvent::kIgnore);
    EXPECT_EQ(event.commandName, nullptr);
    EXPECT_EQ(event.keyCode, 0);
}

struct FakeBehaviour
{
    // The ID has to be the behaviour's index in FakeScripts plus 1, because FakeScripts::Get turns
    // it back into that index.
    explicit FakeBehaviour(int id) : node(reinterpret_cast<MonoBehaviour*>(std::intptr_t(id))) {}

    std::string name;
    int depth = 1;
    bool usesLayout = true;
    bool usesInput = false;
    // When false, FindBehaviour answers null while the entry keeps its slot, so the IDs of the
    // other behaviours still resolve.
    bool alive = true;
    ScriptBehaviourListNode node;
};

// Behaviours are named by their index + 1 as instance ID; the node's data
// pointer carries the ID and is never dereferenced.
class FakeScripts final : public GUIScriptCalls
{
public:
    // The ID comes from the size before the push: the first behaviour gets 1, the second 2. Each
    // one has its own allocation, so returned references and linked nodes stay valid while the
    // vector grows.
    FakeBehaviour& Add(const std::string& name, int depth)
    {
        auto behaviour = std::make_unique<FakeBehaviour>(static_cast<int>(m_Behaviours.size()) + 1);
        behaviour->name = name;
        behaviour->depth = depth;
        m_Behaviours.push_back(std::move(behaviour));
        return *m_Behaviours.back();
    }
    void Clear() { m_Behaviours.clear(); }
    // Matches by address and answers 0 for a behaviour that is not held, which no ID can be since
    // they start at 1.
    int IDOf(const FakeBehaviour& behaviour) const
    {
        for (std::size_t i = 0; i < m_Behaviours.size(); ++i)
            if (m_Behaviours[i].get() == &behaviour)
                return static_cast<int>(i) + 1;
        return 0;
    }

    int GetInstanceID(const MonoBehaviour& behaviour) override
    {
        return static_cast<int>(reinterpret_cast<std::intptr_t>(&behaviour));
    }
    MonoBehaviour* FindBehaviour(int instanceID) override
    {
        FakeBehaviour* behaviour = Get(instanceID);
        return behaviour != nullptr && behaviour->alive
                   ? reinterpret_cast<MonoBehaviour*>(std::intptr_t(instanceID))
                   : nullptr;
    }
    bool UsesGUILayout(const MonoBehaviour& behaviour) override
    {
        return Get(GetInstanceID(behaviour))->usesLayout;
    }
    // A call is recorded as the name, "!" if made without layout, "+w" if the windows flag is set
    // and, unless it is a layout event, ":" with the type's number. A drag, type 3, sent to A with
    // both flags set reads "A+w:3"; its layout call reads "A+w".
    bool DoGUI(MonoBehaviour& native, const GUIEvent& event, bool layout, bool windows) override
    {
        FakeBehaviour& behaviour = *Get(GetInstanceID(native));
        std::string call = behaviour.name + (layout ? "" : "!") + (windows ? "+w" : "");
        // The depth is declared during the layout call, through the global dispatcher, so it is
        // known before the input or repaint walk that sorts by it.
        if (event.type == GUIEvent::kLayout)
            GetGUIEventDispatcher()->SetGUIDepth(behaviour.depth);
        else
            call += ":" + std::to_string(event.type);
        trace.push_back(call);
        // Layout and repaint events are reported as unused even when usesInput is set; the same
        // rule holds in BeginWindows.
        return behaviour.usesInput && event.type != GUIEvent::kLayout && event.type != GUIEvent::kRepaint;
    }
    bool BeginWindows(const GUIEvent& event) override
    {
        trace.push_back(event.type == GUIEvent::kLayout ? "windows"
                                                        : "windows:" + std::to_string(event.type));
        return windowsUseInput && event.type != GUIEvent::kLayout && event.type != GUIEvent::kRepaint;
    }
    void BeginTabControlSearch() override { trace.push_back("tab search"); }
    void EndTabControlSearch(int direction) override { trace.push_back("tab " + std::to_string(direction)); }
    void SetKeyboardControl(int controlID) override { trace.push_back("focus " + std::to_string(controlID)); }

    std::vector<std::string> trace;
    bool windowsUseInput = false;

private:
    FakeBehaviour* Get(int id)
    {
        return id >= 1 && id <= int(m_Behaviours.size()) ? m_Behaviours[id - 1].get() : nullptr;
    }

    std::vector<std::unique_ptr<FakeBehaviour>> m_Behaviours;
};

using Trace = std::vector<std::string>;

// Each test gets its own dispatcher over its own fake scripts. TearDown destroys the dispatcher
// before the scripts member, and the nodes linked into the dispatcher, go away.
class GUIDispatch : public ::testing::Test
{
protected:
    void SetUp() override { CreateGUIEventDispatcher(scripts); }
    void TearDown() override { DestroyGUIEventDispatcher(); }

    GUIEventDispatcher& Dispatcher() { return *GetGUIEventDispatcher(); }
    // The order of these calls is the order of the layout pass, which also settles ties between
    // equal depths.
    FakeBehaviour& Add(const std::string& name, int depth)
    {
        FakeBehaviour& behaviour = scripts.Add(name, depth);
        Dispatcher().AddGUIScript(behaviour.node);
        return behaviour;
    }
    // The trace is cleared first and returned by value, so a result holds the calls of one
    // dispatch, its layout pass included, and a later Send leaves it alone.
    Trace Send(int type, UInt16 character = 0, UInt32 modifiers = 0)
    {
        scripts.trace.clear();
        GUIEvent event;
        event.type = type;
        event.character = character;
        event.modifiers = modifiers;
        Dispatcher().DispatchEvent(event, type != GUIEvent::kRepaint);
        return scripts.trace;
    }

    FakeScripts scripts;
};

// Input walks from the lowest depth to the highest and a repaint walks the other way. If no depth
// is above 0, as in the second case, input reaches the windows just before the last behaviour, and
// the repaint flags B, the first one it walks.
TEST_F(GUIDispatch, BehavioursSeeALayoutPassThenInputFrontToBackAndRepaintBackToFront)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, int>> behaviours;
        Trace input, repaint;
    } cases[] = {
        // The layout pass runs the windows first and flags the last behaviour;
        // input reaches the windows before the first depth above 0, and the
        // repaint flags the last behaviour walked with a depth above 0.
        {"depths -1 and 2",
         {{"A", 2}, {"B", -1}},
         {"windows", "A", "B+w", "B:3", "windows:3", "A+w:3"},
         {"windows", "A", "B+w", "windows:7", "A+w:7", "B:7"}},
        {"depths 0 and 0",
         {{"A", 0}, {"B", 0}},
         {"windows", "A", "B+w", "A:3", "windows:3", "B+w:3"},
         {"windows", "A", "B+w", "windows:7", "B+w:7", "A:7"}},
        {"a single behaviour",
         {{"A", 5}},
         {"windows", "A+w", "windows:3", "A+w:3"},
         {"windows", "A+w", "windows:7", "A+w:7"}},
        {"equal depths keep the layout order",
         {{"A", 1}, {"B", 1}, {"C", -3}},
         {"windows", "A", "B", "C+w", "C:3", "windows:3", "A+w:3", "B:3"},
         {"windows", "A", "B", "C+w", "windows:7", "B:7", "A+w:7", "C:7"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The dispatcher goes first because it links the nodes that Clear destroys. Clearing also
        // restarts the IDs at 1, and the new dispatcher begins with no behaviour from the case
        // before.
        DestroyGUIEventDispatcher();
        scripts.Clear();
        CreateGUIEventDispatcher(scripts);
        for (const auto& [name, depth] : c.behaviours)
            Add(name, depth);
        EXPECT_EQ(Send(GUIEvent::kMouseDrag), c.input);
        EXPECT_EQ(Send(GUIEvent::kRepaint), c.repaint);
    }
}

TEST_F(GUIDispatch, BehavioursWithoutLayoutGetTheEventAtOnceAndNoPlaceInTheOrder)
{
    Add("A", 1);
    Add("N", 1).usesLayout = false;
    // N is called first, marked "!", ahead of the whole layout pass. It declares no depth, so the
    // walk that follows contains only A.
    EXPECT_EQ(Send(GUIEvent::kKeyUp), (Trace{"N!:5", "windows", "A+w", "windows:5", "A+w:5"}));

    DestroyGUIEventDispatcher();
    CreateGUIEventDispatcher(scripts);
    // A and N still exist in the fake but were not added to the new dispatcher. With M alone there
    // is nothing to lay out, so neither the layout pass nor the windows run.
    Add("M", 1).usesLayout = false;
    EXPECT_EQ(Send(GUIEvent::kKeyUp), (Trace{"M!:5"}));
}

TEST_F(GUIDispatch, AUsedEventStopsTheWalkAndAClickOnNothingTakesTheFocusAway)
{
    FakeBehaviour& front = Add("A", -1);
    Add("B", 1);
    // Setting the flag beforehand proves that the unused click clears it; starting from false
    // would prove nothing.
    Dispatcher().SetMouseUsed(true);
    EXPECT_EQ(Send(GUIEvent::kMouseDown),
              (Trace{"windows", "A", "B+w", "A:0", "windows:0", "B+w:0", "focus 0"}));
    EXPECT_FALSE(Dispatcher().GetMouseUsed());

    front.usesInput = true;
    // The layout pass still visits everyone. A takes the event first, so the windows and B are not
    // called for it.
    EXPECT_EQ(Send(GUIEvent::kMouseUp), (Trace{"windows", "A", "B+w", "A:1"}));
    EXPECT_TRUE(Dispatcher().GetMouseUsed());

    front.usesInput = false;
    scripts.windowsUseInput = true;
    // The windows can use an event too: B is not reached, and the focus is kept because the click
    // counts as used.
    EXPECT_EQ(Send(GUIEvent::kMouseDown), (Trace{"windows", "A", "B+w", "A:0", "windows:0"}));
    EXPECT_TRUE(Dispatcher().GetMouseUsed());

    // Repaints never count as used and clear the flag.
    Send(GUIEvent::kRepaint);
    EXPECT_FALSE(Dispatcher().GetMouseUsed());
}

TEST_F(GUIDispatch, KeyboardFocusStaysWithItsBehaviourAndMovesOnWhenItIsGone)
{
    Add("A", 3);
    FakeBehaviour& back = Add("B", 7);
    FakeBehaviour& front = Add("C", -2);
    // Nobody has the focus yet, so the key event gives it to C, whose depth of -2 is the lowest.
    Send(GUIEvent::kKeyDown);
    EXPECT_EQ(Dispatcher().GetKeyboardScriptInstanceID(), scripts.IDOf(front));

    // B is the last in input order, so the focus staying there shows that an existing owner wins
    // over the lowest depth.
    Dispatcher().SetKeyboardScriptInstanceID(scripts.IDOf(back));
    Send(GUIEvent::kKeyDown);
    EXPECT_EQ(Dispatcher().GetKeyboardScriptInstanceID(), scripts.IDOf(back));
    // The current script is the last one the walk reached.
    EXPECT_TRUE(Dispatcher().CurrentScriptHasKeyboardFocus());

    // Gone behaviours are skipped in every pass (the layout pass then flags
    // no one as last), and the focus moves to the lowest depth.
    back.alive = false;
    EXPECT_EQ(Send(GUIEvent::kKeyDown), (Trace{"windows", "A", "C", "C:4", "windows:4", "A+w:4"}));
    EXPECT_EQ(Dispatcher().GetKeyboardScriptInstanceID(), scripts.IDOf(front));
    front.alive = false;
    Send(GUIEvent::kKeyDown);
    // With B and C gone only A is left, and as the first behaviour added it has ID 1.
    EXPECT_EQ(Dispatcher().GetKeyboardScriptInstanceID(), 1);
}

// The search opens before the layout pass and closes after the input walk, with direction 1 for
// forwards and -1 for backwards.
TEST_F(GUIDispatch, TabAndShiftTabSearchForTheNextControlUnlessAControlTookTheKey)
{
    FakeBehaviour& only = Add("A", 1);
    EXPECT_EQ(Send(GUIEvent::kKeyDown, 9),
              (Trace{"tab search", "windows", "A+w", "windows:4", "A+w:4", "tab 1"}));
    EXPECT_EQ(Send(GUIEvent::kKeyDown, 9, GUIEvent::kShift).back(), "tab -1");
    // Character 25 with shift searches backwards, just as character 9 with shift does.
    EXPECT_EQ(Send(GUIEvent::kKeyDown, 25, GUIEvent::kShift).back(), "tab -1");
    EXPECT_EQ(Send(GUIEvent::kKeyUp, 9).front(), "windows");
    only.usesInput = true;
    // Once A uses the key, no closing "tab" entry follows, so the focus is not moved by the search
    // as well.
    EXPECT_EQ(Send(GUIEvent::kKeyDown, 9), (Trace{"tab search", "windows", "A+w", "windows:4", "A+w:4"}));
}

// No layout, windows or focus call is made here, yet the flag set beforehand still has to be
// cleared.
TEST_F(GUIDispatch, WithoutBehavioursTheMouseIsNotUsed)
{
    Dispatcher().SetMouseUsed(true);
    EXPECT_EQ(Send(GUIEvent::kMouseDown), Trace{});
    EXPECT_FALSE(Dispatcher().GetMouseUsed());
}

TEST_F(GUIDispatch, QueuedEventsAreSentInOrderAndTheRepaintRepeatsTheLastEvent)
{
    Add("A", 1);
    GUIEvent event;
    event.type = GUIEvent::kMouseMove;
    event.mousePosition = Vector2f(3, 4);
    Dispatcher().QueueEvent(event);
    // A mouse move is not queued and does not count as input time, but it does become the last
    // event, position included.
    EXPECT_TRUE(Dispatcher().GetQueuedEvents().empty());
    EXPECT_EQ(Dispatcher().GetLastEvent().mousePosition, Vector2f(3, 4));
    EXPECT_EQ(Dispatcher().GetLastInputTime(), 0);

    // Reset leaves the type at kIgnore, and such an event is neither queued nor remembered as the
    // last one.
    event.Reset();
    Dispatcher().QueueEvent(event);
    EXPECT_EQ(Dispatcher().GetLastEvent().type, GUIEvent::kMouseMove);

    // One event object is reused for all three types, so the queue must hold copies; pointers to
    // it would all show the last type.
    for (int type : {GUIEvent::kMouseDown, GUIEvent::kScrollWheel, GUIEvent::kKeyUp})
    {
        event.type = type;
        Dispatcher().QueueEvent(event);
    }
    ASSERT_EQ(Dispatcher().GetQueuedEvents().size(), 3u);
    EXPECT_EQ(Dispatcher().GetLastEvent().type, GUIEvent::kKeyUp);
    EXPECT_GT(Dispatcher().GetLastInputTime(), 0);

    scripts.trace.clear();
    Dispatcher().DispatchQueuedEvents();
    EXPECT_TRUE(Dispatcher().GetQueuedEvents().empty());
    Trace inputs;
    // Only calls starting with "A+w:" are kept, which drops the layout calls "A+w", the windows
    // and the focus change.
    for (const std::string& call : scripts.trace)
        if (call.rfind("A+w:", 0) == 0)
            inputs.push_back(call);
    EXPECT_EQ(inputs, (Trace{"A+w:0", "A+w:6", "A+w:5"}));

    scripts.trace.clear();
    Dispatcher().SendRepaintEvent();
    EXPECT_EQ(scripts.trace.back(), "A+w:7");
}

// This test manages the dispatcher itself, without the fixture. The behaviour outlives the
// dispatcher so that its node can be inspected, and a second destroy with no dispatcher left has
// to do nothing.
TEST(GUIEventDispatcherTest, DestroyingUnlinksTheBehavioursAndLeavesNone)
{
    FakeScripts scripts;
    FakeBehaviour& behaviour = scripts.Add("A", 1);
    CreateGUIEventDispatcher(scripts);
    GetGUIEventDispatcher()->AddGUIScript(behaviour.node);
    DestroyGUIEventDispatcher();
    EXPECT_FALSE(behaviour.node.IsInList());
    EXPECT_EQ(GetGUIEventDispatcher(), nullptr);
    DestroyGUIEventDispatcher();
}
} // namespace
