#include "Runtime/GUI/GUIEventDispatcher.h"

#include "Runtime/Utilities/Timing.h"

namespace
{
GUIEventDispatcher* g_Dispatcher = nullptr;
}

void GUIEventDispatcher::QueueEvent(const InputEvent& event)
{
    if (event.type == InputEvent::kMouseMove)
    {
        m_LastEvent = event;
        return;
    }
    if (event.type == InputEvent::kIgnore)
        return;
    if (event.type == InputEvent::kMouseDown || event.type == InputEvent::kMouseUp ||
        event.type == InputEvent::kKeyDown)
        m_LastInputTime = static_cast<float>(GetTimeSinceStartup());
    m_LastEvent = event;
    m_Queue.push_back(event);
}

void CreateGUIEventDispatcher()
{
    DestroyGUIEventDispatcher();
    g_Dispatcher = new GUIEventDispatcher();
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
