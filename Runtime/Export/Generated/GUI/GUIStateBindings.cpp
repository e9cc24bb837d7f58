/*
 * Forwards the managed control-ID list's calls to the native IDList and hands out the managed list
 * kept for in-game windows. The list calls receive a native address directly, so each tests it for
 * null before use.
 */
#include "Runtime/Export/Generated/GUI/GUIStateBindings.h"

#include "Runtime/GUI/GUIGlobalState.h"
#include "Runtime/Mono/InternalCalls.h"

#include <mono/metadata/object.h>

namespace
{
std::int32_t CalculateNextFromHintList(IDList* list, std::int32_t hint)
{
    // The raise must not return, because the list is dereferenced right after it. The message
    // names the call that failed.
    if (list == nullptr)
        RaiseNullReferenceExceptionFormat(
            "CalculateNextFromHintList accessing GUI state from destroyed monobehaviour");
    return list->CalculateNextFromHintList(hint);
}

void SkipToControlID(IDList* list, std::int32_t controlID)
{
    if (list == nullptr)
        RaiseNullReferenceExceptionFormat("SkipToControlID accessing GUI state from destroyed monobehaviour");
    list->SkipToControlID(controlID);
}

void ResetIdx(IDList* list)
{
    if (list == nullptr)
        RaiseNullReferenceExceptionFormat("ResetIDx accessing GUI state from destroyed monobehaviour");
    list->ResetIdx();
}

MonoObject* GetInGameWindowsIDList()
{
    // The global state holds a garbage collector handle, not an object pointer. Handle 0 means no
    // list and gives null without asking the runtime.
    const ScriptingHandle handle = GetGUIGlobalState().inGameWindowsIDListHandle;
    return handle != 0 ? mono_gchandle_get_target(handle) : nullptr;
}
} // namespace

void RegisterGUIStateBindings()
{
    RegisterInternalCall<&CalculateNextFromHintList>("MivraEngine.IDList::CalculateNextFromHintList");
    RegisterInternalCall<&SkipToControlID>("MivraEngine.IDList::Internal_SkipToControlID");
    RegisterInternalCall<&ResetIdx>("MivraEngine.IDList::ResetIdx");
    RegisterInternalCall<&GetInGameWindowsIDList>("MivraEngine.GUIUtility::GetInGameWindowsIDList");
}
