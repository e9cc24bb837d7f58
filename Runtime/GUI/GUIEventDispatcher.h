#pragma once
// The GUI event dispatcher: the platform layer hands it every input event
// between frames, and once per frame it sends the queued events, then one
// repaint event, to the script behaviours with OnGUI. It orders them (a
// layout pass first, then by the GUI depth each declared), places the
// in-game windows in that order, tracks keyboard focus and Tab, and keeps
// the small shared GUI state scripts read and write. Main thread only.

#include "Runtime/GUI/GUIEvent.h"
#include "Runtime/Mono/ScriptBehaviourHooks.h"

#include <deque>
#include <vector>

// What the dispatcher asks of the script host: the player's calls reach the
// behaviours and the managed GUI library, tests fake them. Behaviours are
// named by instance ID between calls, since any script call may destroy one.
class GUIScriptCalls
{
public:
    virtual ~GUIScriptCalls() = default;
    virtual int GetInstanceID(const MonoBehaviour& behaviour) = 0;
    // Null when the ID names no live behaviour.
    virtual MonoBehaviour* FindBehaviour(int instanceID) = 0;
    virtual bool UsesGUILayout(const MonoBehaviour& behaviour) = 0;
    // The behaviour's OnGUI on a copy of the event; whether the copy came
    // back used.
    virtual bool DoGUI(MonoBehaviour& behaviour, const GUIEvent& event, bool layout, bool windows) = 0;
    // The in-game windows' turn; whether they used the event.
    virtual bool BeginWindows(const GUIEvent& event) = 0;
    virtual void BeginTabControlSearch() = 0;
    virtual void EndTabControlSearch(int direction) = 0;
    virtual void SetKeyboardControl(int controlID) = 0;
};

class GUIEventDispatcher
{
public:
    explicit GUIEventDispatcher(GUIScriptCalls& calls) : m_Calls(calls) {}
    GUIEventDispatcher(const GUIEventDispatcher&) = delete;
    GUIEventDispatcher& operator=(const GUIEventDispatcher&) = delete;

    // Appends the behaviour's link, unlinking it first.
    void AddGUIScript(ScriptBehaviourListNode& link) { m_Behaviours.PushBack(link); }

    // Mouse moves are only remembered as the last event and kIgnore events
    // are dropped; every other event is copied to the queue.
    void QueueEvent(const GUIEvent& event);
    // Events queued meanwhile are sent in the same call.
    void DispatchQueuedEvents();
    // A copy of the last event as kRepaint.
    void SendRepaintEvent();
    void DispatchEvent(GUIEvent& event, bool isInputEvent);

    const std::deque<GUIEvent>& GetQueuedEvents() const { return m_Queue; }
    const GUIEvent& GetLastEvent() const { return m_LastEvent; }
    // Real time in seconds of the last queued mouse-down, mouse-up or key-down.
    float GetLastInputTime() const { return m_LastInputTime; }

    int GetGUIDepth() const { return m_GUIDepth; }
    void SetGUIDepth(int depth) { m_GUIDepth = depth; }
    bool GetMouseUsed() const { return m_MouseUsed; }
    void SetMouseUsed(bool used) { m_MouseUsed = used; }
    void SetHasKeyboardControl(bool has) { m_HasKeyboardControl = has; }
    int GetKeyboardDirection() const { return m_KeyboardDirection; }
    void SetKeyboardDirection(int direction) { m_KeyboardDirection = direction; }
    int GetKeyboardScriptInstanceID() const { return m_KeyboardScript; }
    void SetKeyboardScriptInstanceID(int instanceID) { m_KeyboardScript = instanceID; }
    // The control with keyboard focus, as the managed GUI keeps it.
    int GetKeyboardControl() const { return m_KeyboardControl; }
    void SetKeyboardControl(int controlID) { m_KeyboardControl = controlID; }
    bool CurrentScriptHasKeyboardFocus() const
    {
        return m_CurrentScript != 0 && m_CurrentScript == m_KeyboardScript;
    }
    bool GetDidGUIWindowsEatLastEvent() const { return m_WindowsAteLastEvent; }
    void SetDidGUIWindowsEatLastEvent(bool ate) { m_WindowsAteLastEvent = ate; }

private:
    struct ScriptEntry
    {
        int depth;
        int instanceID;
        // As it stood after the behaviour's layout pass; kept, not read.
        bool hasKeyboardControl;
    };

    // The behaviours with OnGUI that use GUI layout, in list order; the
    // others get the event at once.
    std::vector<int> SendToBehavioursWithoutLayout(GUIEvent& event);
    void RunLayoutPass(GUIEvent& event, const std::vector<int>& layoutUsers);
    void KeepOrMoveKeyboardFocus();
    bool SendInputFrontToBack(GUIEvent& event);
    void SendRepaintBackToFront(GUIEvent& event);
    bool DoGUIForEntry(const ScriptEntry& entry, GUIEvent& event, bool windows);
    bool RunWindows(GUIEvent& event);

    GUIScriptCalls& m_Calls;
    IntrusiveList m_Behaviours;
    std::deque<GUIEvent> m_Queue;
    std::vector<ScriptEntry> m_Entries;
    GUIEvent m_LastEvent;
    float m_LastInputTime = 0;
    int m_GUIDepth = 1;
    int m_KeyboardDirection = 0;
    int m_KeyboardScript = 0;
    int m_CurrentScript = 0;
    int m_KeyboardControl = 0;
    bool m_MouseUsed = false;
    bool m_WindowsAteLastEvent = false;
    bool m_HasKeyboardControl = false;
};

// Replaces any dispatcher there is.
void CreateGUIEventDispatcher(GUIScriptCalls& calls);
// Null afterwards, also when there was none.
void DestroyGUIEventDispatcher();
// Null outside CreateGUIEventDispatcher ... DestroyGUIEventDispatcher.
GUIEventDispatcher* GetGUIEventDispatcher();
