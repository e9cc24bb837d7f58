/*
 * Holds the one installed hooks pointer, without owning it; null until set.
 */
#include "Runtime/GameCode/ComponentScriptHooks.h"

namespace
{
ComponentScriptHooks* g_Hooks = nullptr;
}

void SetComponentScriptHooks(ComponentScriptHooks* hooks)
{
    g_Hooks = hooks;
}

ComponentScriptHooks* GetComponentScriptHooks()
{
    return g_Hooks;
}
