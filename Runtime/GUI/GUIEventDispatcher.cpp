/*
 * Sends queued input events, and a repaint made from the last event, to the script behaviours
 * through GUIScriptCalls. DispatchEvent first serves the behaviours without GUI layout, then runs
 * a layout pass in which the others declare their depths. That pass leaves m_Entries sorted, and
 * keyboard focus, input and repaint all work from this order. Input goes front to back and stops
 * at the first use; repaint goes back to front, so that nearer GUIs cover farther ones.
 */
#include "Runtime/GUI/GUIEventDispatcher.h"

#include "Runtime/Input/InputManager.h"
#include "Runtime/Utilities/Timing.h"

#include <algorithm>

namespace
{
GUIEventDispatcher* g_Dispatcher = nullptr;

bool IsClick(int type)
{
    return type == GUIEvent::kMouseDown || type == GUIEvent::kMouseUp;
}

// Tab and back-tab move the keyboard focus: shift goes backwards.
int TabDirectionOf(const GUIEvent& event)
{
    if (event.type != GUIEvent::kKeyDown || (event.character != 9 && event.character != 25))
        return 0;
    return (event.modifiers & GUIEvent::kShift) != 0 ? -1 : 1;
}
} // namespace

void GUIEventDispatcher::QueueEvent(const GUIEvent& event)
{
    // SendRepaintEvent copies the last event, so remembering the move is enough to give the next
    // repaint the newest mouse position.
    if (event.type == GUIEvent::kMouseMove)
    {
        m_LastEvent = event;
        return;
    }
    if (event.type == GUIEvent::kIgnore)
        return;
    if (IsClick(event.type) || event.type == GUIEvent::kKeyDown)
        m_LastInputTime = static_cast<float>(GetTimeSinceStartup());
    m_LastEvent = event;
    m_Queue.push_back(event);
}

void GUIEventDispatcher::DispatchQueuedEvents()
{
    while (!m_Queue.empty())
    {
        // The event stays queued while scripts run: a deque keeps references to its elements valid
        // when QueueEvent appends, and the handlers need it until they return.
        DispatchEvent(m_Queue.front(), true);
        m_Queue.pop_front();
    }
}

void GUIEventDispatcher::SendRepaintEvent()
{
    // A text field with focus sets it again while it repaints.
    if (InputManager* input = GetInputManager())
        input->SetTextFieldInput(false);
    GUIEvent repaint(m_LastEvent);
    repaint.type = GUIEvent::kRepaint;
    DispatchEvent(repaint, false);
}

void GUIEventDispatcher::DispatchEvent(GUIEvent& event, bool isInputEvent)
{
    if (m_Behaviours.IsEmpty())
    {
        m_MouseUsed = false;
        return;
    }
    const int incomingType = event.type;
    const int tabDirection = TabDirectionOf(event);
    if (tabDirection != 0)
        m_Calls.BeginTabControlSearch();

    const std::vector<int> layoutUsers = SendToBehavioursWithoutLayout(event);
    if (layoutUsers.empty())
        return;
    event.type = GUIEvent::kLayout;
    RunLayoutPass(event, layoutUsers);
    KeepOrMoveKeyboardFocus();
    event.type = incomingType;

    bool used = false;
    if (isInputEvent)
    {
        // Cleared before the scripts run and merged afterwards, so that a flag set through
        // SetMouseUsed during the click survives an unused result.
        if (IsClick(incomingType))
            m_MouseUsed = false;
        used = SendInputFrontToBack(event);
        // A click on no control takes the keyboard focus away.
        if (incomingType == GUIEvent::kMouseDown && !used)
            m_Calls.SetKeyboardControl(0);
        if (IsClick(incomingType))
            m_MouseUsed = m_MouseUsed || used;
    }
    else
    {
        m_MouseUsed = false;
        SendRepaintBackToFront(event);
    }
    if (tabDirection != 0 && !used)
        m_Calls.EndTabControlSearch(tabDirection);
}

std::vector<int> GUIEventDispatcher::SendToBehavioursWithoutLayout(GUIEvent& event)
{
    std::vector<int> layoutUsers;
    layoutUsers.reserve(static_cast<std::size_t>(m_Behaviours.Count()));
    // Each node goes back before its behaviour runs, so that scripts may add
    // or destroy behaviours meanwhile.
    IntrusiveList pending;
    // Behaviours added meanwhile land in the member list, not in this one, and so wait for the
    // next event.
    pending.Swap(m_Behaviours);
    while (!pending.IsEmpty())
    {
        IntrusiveListNode& node = *pending.begin();
        m_Behaviours.PushBack(node);
        MonoBehaviour& behaviour = *static_cast<ScriptBehaviourListNode&>(node).GetData();
        if (m_Calls.UsesGUILayout(behaviour))
        {
            layoutUsers.push_back(m_Calls.GetInstanceID(behaviour));
            continue;
        }
        // Back to the default before the call, so that a behaviour that sets no depth does not
        // inherit its predecessor's.
        m_GUIDepth = 1;
        m_HasKeyboardControl = false;
        m_Calls.DoGUI(behaviour, event, false, false);
    }
    return layoutUsers;
}

void GUIEventDispatcher::RunLayoutPass(GUIEvent& event, const std::vector<int>& layoutUsers)
{
    RunWindows(event);
    m_Entries.clear();
    std::size_t handled = 0;
    for (int instanceID : layoutUsers)
    {
        MonoBehaviour* behaviour = m_Calls.FindBehaviour(instanceID);
        if (behaviour == nullptr)
            continue;
        ++handled;
        m_GUIDepth = 1;
        m_HasKeyboardControl = false;
        m_Calls.DoGUI(*behaviour, event, true, handled == layoutUsers.size());
        m_Entries.push_back({m_GUIDepth, instanceID, m_HasKeyboardControl});
    }
    // Lower depths are in front. The sort is stable, so equal depths keep list order: 1, 0, 1
    // becomes 0, then the two 1s as they came.
    std::stable_sort(m_Entries.begin(), m_Entries.end(),
                     [](const ScriptEntry& a, const ScriptEntry& b) { return a.depth < b.depth; });
}

void GUIEventDispatcher::KeepOrMoveKeyboardFocus()
{
    // Focus stays with a script that is alive and took part in this layout pass; otherwise the
    // frontmost entry gets it.
    const bool focusedIsHere =
        m_KeyboardScript != 0 && m_Calls.FindBehaviour(m_KeyboardScript) != nullptr &&
        std::any_of(m_Entries.begin(), m_Entries.end(),
                    [this](const ScriptEntry& entry) { return entry.instanceID == m_KeyboardScript; });
    if (!focusedIsHere)
        m_KeyboardScript = m_Entries.empty() ? 0 : m_Entries.front().instanceID;
}

// The windows go just before the first behaviour with a depth above 0, or
// before the last one when none has.
bool GUIEventDispatcher::SendInputFrontToBack(GUIEvent& event)
{
    // With depths -1, 0, 2, 5 the windows go before index 2, with -1, 0 before index 1. With no
    // entries the index wraps around, but then the loop does not run.
    const auto windowsAt = std::find_if(m_Entries.begin(), m_Entries.end(),
                                        [](const ScriptEntry& entry) { return entry.depth > 0; });
    const std::size_t windowsIndex = windowsAt != m_Entries.end()
                                         ? static_cast<std::size_t>(windowsAt - m_Entries.begin())
                                         : m_Entries.size() - 1;
    // Scripts may run a new layout pass, which rebuilds the entries.
    const std::vector<ScriptEntry> entries = m_Entries;
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        const bool windows = i == windowsIndex;
        if (windows && RunWindows(event))
            return true;
        if (DoGUIForEntry(entries[i], event, windows))
            return true;
    }
    return false;
}

// Back to front, with the windows flag for the last behaviour with a depth
// above 0: the same place in the order as for input events.
void GUIEventDispatcher::SendRepaintBackToFront(GUIEvent& event)
{
    // The result is dropped: a repaint goes on to the entries whatever the windows did with it.
    RunWindows(event);
    const std::vector<ScriptEntry> entries = m_Entries;
    bool windowsGiven = false;
    for (std::size_t i = entries.size(); i-- > 0;)
    {
        // For depths -1, 0, 2, 5, index 2 is the first from the back whose neighbour in front has
        // a depth of 0 or less, so it gets the flag.
        const bool windows = !windowsGiven && (i == 0 || entries[i - 1].depth <= 0);
        windowsGiven = windowsGiven || windows;
        DoGUIForEntry(entries[i], event, windows);
    }
}

bool GUIEventDispatcher::DoGUIForEntry(const ScriptEntry& entry, GUIEvent& event, bool windows)
{
    // Looked up at the last moment, because a script run earlier in this pass may have destroyed
    // it.
    MonoBehaviour* behaviour = m_Calls.FindBehaviour(entry.instanceID);
    if (behaviour == nullptr)
        return false;
    m_CurrentScript = entry.instanceID;
    return m_Calls.DoGUI(*behaviour, event, true, windows);
}

bool GUIEventDispatcher::RunWindows(GUIEvent& event)
{
    // Cleared before the call, so that a value set through SetDidGUIWindowsEatLastEvent while the
    // windows run is kept.
    m_WindowsAteLastEvent = false;
    return m_Calls.BeginWindows(event);
}

void CreateGUIEventDispatcher(GUIScriptCalls& calls)
{
    DestroyGUIEventDispatcher();
    g_Dispatcher = new GUIEventDispatcher(calls);
}

void DestroyGUIEventDispatcher()
{
    delete g_Dispatcher;
    g_Dispatcher = nullptr;
}

GUIEventDispatcher* GetGUIEventDispatcher()
{
    return g_Dispatcher;
}
