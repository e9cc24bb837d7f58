/*
 * Keeps the three hook pointers in globals for script behaviours to fetch; each setter replaces
 * the previous pointer, takes no ownership and does no locking, and a getter answers null until
 * something is installed.
 */
#include "Runtime/Mono/ScriptBehaviourHooks.h"

namespace
{
ManagedCollisionFactory g_CollisionFactory = nullptr;
ScriptRenderHooks* g_RenderHooks = nullptr;
ScriptGUIHooks* g_GUIHooks = nullptr;
} // namespace

void SetManagedCollisionFactory(ManagedCollisionFactory factory)
{
    g_CollisionFactory = factory;
}

ManagedCollisionFactory GetManagedCollisionFactory()
{
    return g_CollisionFactory;
}

void SetScriptRenderHooks(ScriptRenderHooks* hooks)
{
    g_RenderHooks = hooks;
}

ScriptRenderHooks* GetScriptRenderHooks()
{
    return g_RenderHooks;
}

void SetScriptGUIHooks(ScriptGUIHooks* hooks)
{
    g_GUIHooks = hooks;
}

ScriptGUIHooks* GetScriptGUIHooks()
{
    return g_GUIHooks;
}
