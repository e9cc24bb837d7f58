/*
 * Runs a script's GUI method between the managed BeginGUI and EndGUI calls and answers whether the
 * event ended up used. DoGUI looks the method up and runs Start when it is due, then hands over to
 * RunOnGUI, which fetches the behaviour's managed ID list, has the installed ManagedGUIEvents wrap
 * the native event and makes the managed calls. The ID list is made on demand over a native record
 * kept on the behaviour, and can be released and made again over that same record.
 */
#include "Runtime/Mono/MonoBehaviourGUI.h"

#include "Runtime/Mono/ManagedRecordPointer.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptBehaviourHooks.h"
#include "Runtime/Mono/ScriptMethodCalls.h"
#include "Runtime/Mono/ScriptStackTrace.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <mono/metadata/loader.h>

namespace
{
// Not owned here. While it is null, RunOnGUI returns false before BeginGUI.
ManagedGUIEvents* g_GUIEvents = nullptr;

MonoMethod* CommonMethod(int index)
{
    MonoManager* manager = GetMonoManagerPtr();
    return manager != nullptr ? manager->GetCommonMethod(index) : nullptr;
}

bool TakesParameters(MonoMethod* method)
{
    return mono_signature_get_param_count(mono_method_signature(method)) > 0;
}

// Script code may destroy the behaviour in any call.
bool IsStillThere(const MonoBehaviour& behaviour, int instanceID)
{
    // The reference is used for its address alone, so the test also works once the behaviour is
    // gone. The ID has to be read before the script call.
    return Object::LookupInstanceIDLocked(instanceID) == &behaviour;
}
} // namespace

void SetManagedGUIEvents(ManagedGUIEvents* events)
{
    g_GUIEvents = events;
}

ManagedGUIEvents* GetManagedGUIEvents()
{
    return g_GUIEvents;
}

bool DoGUI(MonoBehaviour& behaviour, const void* nativeEvent, bool layout, bool endLayout, bool endWindows,
           int value)
{
    MonoMethod* onGUI = behaviour.GetInstance() != nullptr ? behaviour.GetScriptMethod(kScriptGUI) : nullptr;
    if (onGUI == nullptr)
        return false;
    if (!behaviour.IsStartCalled())
    {
        const int instanceID = behaviour.GetInstanceID();
        behaviour.RunStartOnce();
        if (!IsStillThere(behaviour, instanceID))
            return false;
        // Start has run script code since the first lookup, so the method is fetched again;
        // RunOnGUI handles a null result.
        onGUI = behaviour.GetScriptMethod(kScriptGUI);
    }
    return RunOnGUI(behaviour, onGUI, nativeEvent, value, nullptr, layout, endLayout, endWindows);
}

bool RunOnGUI(MonoBehaviour& behaviour, MonoMethod* method, const void* nativeEvent, int value,
              void** arguments, bool layout, bool endLayout, bool endWindows)
{
    if (method == nullptr)
        return false;
    const int instanceID = behaviour.GetInstanceID();
    // A null array would leave Mono nothing to read the parameters from, so such a method is
    // refused before the call.
    if (arguments == nullptr && TakesParameters(method))
    {
        ErrorStringWithInstanceID(
            "Trying to call input method with no parameters but method requires parameters", instanceID);
        return false;
    }
    MonoObject* instance = behaviour.GetInstance();
    if (instance == nullptr || g_GUIEvents == nullptr)
        return false;
    MonoObject* idList = GetControlIDList(behaviour);
    MonoObject* event = g_GUIEvents->CreateManagedEvent(nativeEvent);
    if (event == nullptr)
        return false;

    // Only values from here on: OnGUI may destroy the behaviour.
    MonoBoolean layoutFlag = layout;
    if (MonoMethod* beginGUI = CommonMethod(kCommonBeginGUI))
    {
        // Mono wants the address of a value argument but the object pointer itself for a
        // reference, hence the bare event and idList.
        void* beginArguments[] = {event, &value, const_cast<int*>(&instanceID), &layoutFlag, idList};
        InvokeManagedAndLogException(beginGUI, beginArguments);
    }
    MonoObject* exception = nullptr;
    mono_runtime_invoke(method, instance, arguments, &exception);
    if (exception != nullptr)
    {
        // EndGUI is skipped after an exception. If EndGUIFromException returns true, control falls
        // through to the used-event answer below.
        void* endArguments[] = {exception};
        if (!IsBoxedBoolTrue(CallStaticScriptMethod("GUIUtility", "EndGUIFromException", endArguments)))
        {
            LogManagedException(exception, instanceID, "");
            return false;
        }
    }
    else if (MonoMethod* endGUI = CommonMethod(kCommonEndGUI))
    {
        MonoBoolean endLayoutFlag = endLayout;
        MonoBoolean endWindowsFlag = endWindows;
        void* endArguments[] = {&endLayoutFlag, &endWindowsFlag, idList};
        InvokeManagedAndLogException(endGUI, endArguments);
    }
    // The pointer is tested again because script code has run since the first test.
    return g_GUIEvents != nullptr && g_GUIEvents->GetManagedEventType(event) == kGUIEventUsed;
}

ControlIDRecord& GetGUIState(MonoBehaviour& behaviour)
{
    std::unique_ptr<ControlIDRecord>& record = behaviour.GetControlIDRecord();
    if (record == nullptr)
    {
        record = std::make_unique<ControlIDRecord>();
        if (ScriptGUIHooks* hooks = GetScriptGUIHooks())
            record->list = hooks->CreateControlIDList();
    }
    return *record;
}

MonoObject* GetControlIDList(MonoBehaviour& behaviour)
{
    ControlIDRecord& record = GetGUIState(behaviour);
    if (record.idListHandle != 0)
    {
        MonoObject* idList = mono_gchandle_get_target(record.idListHandle);
        // The list counts as valid while its first field still holds the address of the record's
        // native list. On a mismatch the handle is freed and zeroed, and a new list is made below.
        if (idList != nullptr && GetManagedRecordPointer(idList) == record.list.get())
            return idList;
        mono_gchandle_free(record.idListHandle);
        record.idListHandle = 0;
        if (!IsStillThere(behaviour, behaviour.GetInstanceID()))
            ErrorString("dynamic_instanceID_cast<MonoBehaviour*> (GetInstanceID()) != this");
        ErrorString(FormatString("GUI ID List is invalid. Recreating GUI ID List: %s class: %s",
                                 behaviour.GetName(), behaviour.GetScriptClassName().c_str()));
    }
    MonoManager* manager = GetMonoManagerPtr();
    record.idListHandle =
        manager != nullptr
            ? CreateScriptObjectWithArgument(record.list.get(), manager->GetCommonClass(kCommonIDList))
            : 0;
    return record.idListHandle != 0 ? mono_gchandle_get_target(record.idListHandle) : nullptr;
}

void ReleaseControlIDList(MonoBehaviour& behaviour)
{
    ControlIDRecord* record = behaviour.GetControlIDRecord().get();
    if (record == nullptr || record->idListHandle == 0)
        return;
    // Script code may still hold the managed list after its handle is freed, so its native address
    // is cleared first, while the handle still leads to it.
    SetManagedRecordPointer(mono_gchandle_get_target(record->idListHandle), nullptr);
    mono_gchandle_free(record->idListHandle);
    record->idListHandle = 0;
}
