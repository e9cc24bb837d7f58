#pragma once
// The queue half of the GUI event dispatcher: the platform layer hands it
// every input event between frames, and it keeps them, with the last event
// and the time of the last input, for the next dispatch. Main thread only.

#include "Runtime/GUI/InputEvent.h"

#include <deque>

class GUIEventDispatcher
{
public:
    // Mouse moves are only remembered as the last event and kIgnore events
    // are dropped; every other event is copied to the queue.
    void QueueEvent(const InputEvent& event);

    const std::deque<InputEvent>& GetQueuedEvents() const { return m_Queue; }
    void ClearQueuedEvents() { m_Queue.clear(); }
    const InputEvent& GetLastEvent() const { return m_LastEvent; }
    // Real time in seconds of the last queued mouse-down, mouse-up or key-down.
    float GetLastInputTime() const { return m_LastInputTime; }

private:
    std::deque<InputEvent> m_Queue;
    InputEvent m_LastEvent;
    float m_LastInputTime = 0;
};

void CreateGUIEventDispatcher();
// Null afterwards, also when there was none.
void DestroyGUIEventDispatcher();
// Null outside CreateGUIEventDispatcher ... DestroyGUIEventDispatcher.
GUIEventDispatcher* GetGUIEventDispatcher();
