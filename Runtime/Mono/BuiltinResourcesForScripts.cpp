/*
 * Finds a built-in resource through an installed lookup and returns its managed wrapper.
 */
#include "Runtime/Mono/BuiltinResourcesForScripts.h"

#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Mono/ScriptingTypes.h"

namespace
{
BuiltinResourceLookup g_Lookup = nullptr;
} // namespace

void SetBuiltinResourceLookup(BuiltinResourceLookup lookup)
{
    g_Lookup = lookup;
}

MonoObject* GetBuiltinResourceForScript(MonoReflectionType* type, MonoString* name)
{
    MonoClass* klass = ReflectionTypeToClass(type);
    if (klass == nullptr || g_Lookup == nullptr)
        return nullptr;
    MonoObject* twin =
        GetOrCreateManagedWrapper(g_Lookup(ScriptClassToClassID(klass), ManagedStringToString(name)));
    // The lookup knows only engine classes, so a script type can get an object of its engine base;
    // this check turns that into null.
    return twin != nullptr && mono_object_isinst(twin, klass) != nullptr ? twin : nullptr;
}
