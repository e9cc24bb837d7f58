/*
 * Connects the GUI dispatcher and the script runtime in both directions: HostHooks answers the
 * script host, and HostCalls carries the dispatcher's calls to the behaviours and the managed GUI
 * methods. A managed event holds the native record inside the object, at the offset that
 * EngineLibraryLoaded finds; without that offset records read as null and no managed event is
 * made. The in-game windows' ID list is native, in the global GUI state, with a managed object
 * over it that a strong handle keeps alive.
 */
#include "Runtime/GUI/GUIScriptHost.h"

#include "Runtime/GUI/GUIGlobalState.h"
#include "Runtime/Mono/CommonScriptClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoBehaviourGUI.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptMethodCalls.h"
#include "Runtime/Utilities/LogAssert.h"

#include <mono/metadata/class.h>

namespace
{
// Where the record starts inside a managed Event; -1 until the engine
// library is loaded with an Event of the record's layout.
int g_EventRecordOffset = -1;

MonoMethod* CommonMethod(int index)
{
    MonoManager* manager = GetMonoManagerPtr();
    return manager != nullptr ? manager->GetCommonMethod(index) : nullptr;
}

MonoClass* EventClass()
{
    MonoManager* manager = GetMonoManagerPtr();
    return manager != nullptr ? manager->GetCommonClass(kCommonEvent) : nullptr;
}

// Mono counts a field's offset from the start of the object, header included, which is why
// GetManagedEventRecord can add it straight to the object pointer. -1 means no such class or
// field.
int FieldOffset(MonoClass* klass, const char* name)
{
    MonoClassField* field = klass != nullptr ? mono_class_get_field_from_name(klass, name) : nullptr;
    return field != nullptr ? static_cast<int>(mono_field_get_offset(field)) : -1;
}

// The first and last fields are enough: the record is the fields between.
void FindEventRecordOffset(MonoClass* klass)
{
    const int type = FieldOffset(klass, "m_Type");
    const int commandName = FieldOffset(klass, "m_CommandName");
    g_EventRecordOffset = -1;
    // The command name lies 40 bytes into the record, so with the type at 16 it must be at 56. A
    // missing command name gives a negative difference and fails the same test.
    if (type < 0 || commandName - type != static_cast<int>(offsetof(GUIEvent, commandName)))
    {
        // A missing class turns the events off silently; the error is for a class whose layout
        // differs.
        if (klass != nullptr)
            ErrorString("The engine library's Event does not hold the GUI event record; GUI events are off");
        return;
    }
    g_EventRecordOffset = type;
}

MonoObject* InGameWindowsIDList()
{
    const ScriptingHandle handle = GetGUIGlobalState().inGameWindowsIDListHandle;
    return handle != 0 ? mono_gchandle_get_target(handle) : nullptr;
}

// Matches the new in CreateControlIDList, which hands this function out with the list so that its
// holder can free it through a void pointer.
void DeleteIDList(void* list)
{
    delete static_cast<IDList*>(list);
}

class HostHooks final : public ScriptGUIHooks, public ManagedGUIEvents
{
public:
    void AddGUIBehaviour(ScriptBehaviourListNode& link) override
    {
        if (GUIEventDispatcher* dispatcher = GetGUIEventDispatcher())
            dispatcher->AddGUIScript(link);
    }

    ControlIDListPointer CreateControlIDList() override { return {new IDList(), &DeleteIDList}; }

    void EngineLibraryLoaded(MonoManager& manager) override
    {
        FindEventRecordOffset(manager.GetCommonClass(kCommonEvent));
        // The in-game windows' managed control-ID list; a reload replaces it.
        GUIGlobalState& gui = GetGUIGlobalState();
        // A strong handle keeps its target alive until it is freed, so the old one must go before
        // the new one overwrites it.
        if (gui.inGameWindowsIDListHandle != 0)
            mono_gchandle_free(gui.inGameWindowsIDListHandle);
        gui.inGameWindowsIDListHandle =
            CreateScriptObjectWithArgument(&gui.inGameWindowsIDList, manager.GetCommonClass(kCommonIDList));
    }

    MonoObject* CreateManagedEvent(const void* nativeEvent) override
    {
        return ::CreateManagedEvent(*static_cast<const GUIEvent*>(nativeEvent));
    }

    int GetManagedEventType(MonoObject* event) override
    {
        // An event without a readable record counts as kIgnore.
        const GUIEvent* record = GetManagedEventRecord(event);
        return record != nullptr ? record->type : GUIEvent::kIgnore;
    }
};

class HostCalls final : public GUIScriptCalls
{
public:
    int GetInstanceID(const MonoBehaviour& behaviour) override { return behaviour.GetInstanceID(); }

    MonoBehaviour* FindBehaviour(int instanceID) override
    {
        return CastWithClassTest<MonoBehaviour>(Object::GetOrLoadObjectByInstanceID(instanceID));
    }

    bool UsesGUILayout(const MonoBehaviour& behaviour) override { return behaviour.GetUseGUILayout(); }

    bool DoGUI(MonoBehaviour& behaviour, const GUIEvent& event, bool layout, bool windows) override
    {
        return ::DoGUI(behaviour, &event, layout, layout, windows, 0);
    }

    bool BeginWindows(const GUIEvent& event) override
    {
        // One copy serves both calls, so that a use in the first is seen by the second and by the
        // check at the end. The caller's event stays unchanged.
        MonoObject* copy = CreateManagedEvent(event);
        if (copy == nullptr)
            return false;
        MonoObject* windowsList = InGameWindowsIDList();
        int skinMode = 0;
        int instanceID = 0;
        MonoBoolean useLayout = 1;
        if (MonoMethod* beginGUI = CommonMethod(kCommonBeginGUI))
        {
            // Mono takes value arguments by address and object arguments as the object pointer
            // itself, hence the mix.
            void* arguments[] = {copy, &skinMode, &instanceID, &useLayout, windowsList};
            InvokeManagedAndLogException(beginGUI, arguments);
        }
        if (MonoMethod* beginWindows = CommonMethod(kCommonBeginWindows))
        {
            void* arguments[] = {copy, &skinMode, windowsList, &instanceID};
            InvokeManagedAndLogException(beginWindows, arguments);
        }
        const GUIEvent* record = GetManagedEventRecord(copy);
        return record != nullptr && record->type == GUIEvent::kUsed;
    }

    void BeginTabControlSearch() override
    {
        if (MonoMethod* method = CommonMethod(kCommonBeginTabControlSearch))
            InvokeManagedAndLogException(method, nullptr);
    }

    void EndTabControlSearch(int direction) override
    {
        if (MonoMethod* method = CommonMethod(kCommonEndTabControlSearch))
        {
            void* arguments[] = {&direction};
            InvokeManagedAndLogException(method, arguments);
        }
    }

    void SetKeyboardControl(int controlID) override
    {
        if (MonoMethod* method = CommonMethod(kCommonSetKeyboardControl))
        {
            void* arguments[] = {&controlID};
            InvokeManagedAndLogException(method, arguments);
        }
    }
};

HostHooks g_Hooks;
HostCalls g_Calls;
} // namespace

void InstallGUIScriptHost()
{
    SetScriptGUIHooks(&g_Hooks);
    SetManagedGUIEvents(&g_Hooks);
}

GUIScriptCalls& GetGUIScriptCalls()
{
    return g_Calls;
}

GUIEvent* GetManagedEventRecord(MonoObject* event)
{
    if (event == nullptr || g_EventRecordOffset < 0)
        return nullptr;
    // This points into the managed object itself, so a write through it is what scripts then read.
    // It must not be kept beyond the object's life.
    return reinterpret_cast<GUIEvent*>(reinterpret_cast<char*>(event) + g_EventRecordOffset);
}

MonoObject* CreateManagedEvent(const GUIEvent& event)
{
    MonoClass* klass = EventClass();
    if (klass == nullptr || g_EventRecordOffset < 0)
        return nullptr;
    MonoObject* managed = mono_object_new(mono_domain_get(), klass);
    // A new object is zeroed, so assignment finds no command name to free.
    *GetManagedEventRecord(managed) = event;
    return managed;
}
