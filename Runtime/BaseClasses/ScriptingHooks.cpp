/*
 * Keeps the script host's hooks in one unowned pointer, null until installed.
 */
#include "Runtime/BaseClasses/ScriptingHooks.h"

namespace
{
ScriptingHooks* g_ScriptingHooks = nullptr;
}

void SetScriptingHooks(ScriptingHooks* hooks)
{
    g_ScriptingHooks = hooks;
}

ScriptingHooks* GetScriptingHooks()
{
    return g_ScriptingHooks;
}
