#pragma once
// The immediate-mode GUI over the script host: the dispatcher's calls to
// the behaviours and the managed GUI library, the control-ID lists and the
// managed events the host asks for, and the native record inside a managed
// Event. Main thread only.

#include "Runtime/GUI/GUIEvent.h"
#include "Runtime/GUI/GUIEventDispatcher.h"

#include <mono/metadata/object.h>

// Installs the host's GUI hooks and its managed events; the calls serve the
// dispatcher the player creates.
void InstallGUIScriptHost();
GUIScriptCalls& GetGUIScriptCalls();

// The record the managed Event holds after its header; null for null or
// before the engine library has loaded.
GUIEvent* GetManagedEventRecord(MonoObject* event);
// A new managed Event holding a copy of the record; null without the engine
// library.
MonoObject* CreateManagedEvent(const GUIEvent& event);
