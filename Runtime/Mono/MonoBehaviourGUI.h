#pragma once
// A script behaviour's OnGUI, as the GUI event dispatcher calls it: the
// native event wrapped in a managed Event, OnGUI bracketed by the managed
// GUI library's BeginGUI and EndGUI, one managed control-ID list per
// behaviour, and the answer whether the script used the event. The GUI event
// dispatcher makes managed events from its native records and reads their
// type; until it installs that, behaviours get no GUI calls.
// Main thread only.

#include "Runtime/BaseClasses/ScriptingHooks.h"
#include "Runtime/Mono/ScriptBehaviourHooks.h"

#include <mono/metadata/object.h>

class MonoBehaviour;

// The event type of a used event.
constexpr int kGUIEventUsed = 12;

// One behaviour's control IDs; the managed IDList reaches the native list,
// which the GUI makes (ScriptGUIHooks), through its address, which it keeps
// in its first field.
struct ControlIDRecord
{
    // Null while no GUI is installed.
    ControlIDListPointer list{nullptr, nullptr};
    // The strong handle of the managed IDList; 0 for none.
    ScriptingHandle idListHandle = 0;
};

class ManagedGUIEvents
{
public:
    virtual ~ManagedGUIEvents() = default;
    // A new managed Event holding a copy of the native event record.
    virtual MonoObject* CreateManagedEvent(const void* nativeEvent) = 0;
    virtual int GetManagedEventType(MonoObject* event) = 0;
};

// Null uninstalls.
void SetManagedGUIEvents(ManagedGUIEvents* events);
ManagedGUIEvents* GetManagedGUIEvents();

// The dispatcher's call: false without an instance or OnGUI; otherwise Start
// runs first if it has not, then OnGUI on the event. The flags and the value
// are passed to BeginGUI (layout, value) and EndGUI (the two end flags).
bool DoGUI(MonoBehaviour& behaviour, const void* nativeEvent, bool layout, bool endLayout, bool endWindows,
           int value);
// Calls the method with the arguments (null for none) inside BeginGUI and
// EndGUI; whether the event is used afterwards. An exception goes to the
// GUI library's EndGUIFromException first and is logged only when that
// does not take it.
bool RunOnGUI(MonoBehaviour& behaviour, MonoMethod* method, const void* nativeEvent, int value,
              void** arguments, bool layout, bool endLayout, bool endWindows);

// The behaviour's record, made empty when missing.
ControlIDRecord& GetGUIState(MonoBehaviour& behaviour);
// The managed IDList over the record, made when missing and remade, with a
// report, when it no longer points at the record. Null when the engine
// library has no IDList.
MonoObject* GetControlIDList(MonoBehaviour& behaviour);
// Detaches the managed IDList from the record and frees its handle; the
// record stays. For the release of the script instance.
void ReleaseControlIDList(MonoBehaviour& behaviour);
