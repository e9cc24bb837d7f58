/*
 * Connects Mono's fallback for loading shared libraries to the platform's path lookup, and opens,
 * searches and closes the plug-ins with dlopen, dlsym and dlclose.
 */
#include "Runtime/Mono/NativePlugins.h"

#include <dlfcn.h>
#include <mono/utils/mono-dl-fallback.h>

namespace
{
NativePluginPathLookup g_Lookup = nullptr;
MonoDlFallbackHandler* g_Handler = nullptr;

void* LoadPlugin(const char* name, int, char**, void*)
{
    // The lookup is read at each load, so it may be set after registration.
    const std::string path = g_Lookup != nullptr ? g_Lookup(name) : std::string(name);
    return dlopen(path.c_str(), RTLD_LAZY);
}

void* FindSymbol(void* handle, const char* name, char**, void*)
{
    return dlsym(handle, name);
}

void* ClosePlugin(void* handle, void*)
{
    dlclose(handle);
    return nullptr;
}
} // namespace

void SetNativePluginPathLookup(NativePluginPathLookup lookup)
{
    g_Lookup = lookup;
}

void RegisterNativePluginLoader()
{
    // The handle doubles as the registered flag, so a repeated call adds no second handler.
    if (g_Handler == nullptr)
        g_Handler = mono_dl_fallback_register(LoadPlugin, FindSymbol, ClosePlugin, nullptr);
}

void UnregisterNativePluginLoader()
{
    if (g_Handler != nullptr)
        mono_dl_fallback_unregister(g_Handler);
    g_Handler = nullptr;
}
