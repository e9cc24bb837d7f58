/*
 * Finds a built-in resource for a script by turning the managed type into a class ID, searching by
 * that ID and the name, and wrapping the result.
 */
#include "Runtime/Export/Generated/Core/BuiltinResourcesForScripts.h"

#include "Runtime/BaseClasses/BuiltinResourceLookup.h"

#include "Runtime/Mono/ScriptingBinding.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Mono/ScriptingTypes.h"

MonoObject* GetBuiltinResourceForScript(MonoReflectionType* type, MonoString* name)
{
    MonoClass* klass = ReflectionTypeToClass(type);
    if (klass == nullptr)
        return nullptr;
    MonoObject* twin = GetOrCreateManagedWrapper(
        GetBuiltinResource(ScriptClassToClassID(klass), ManagedStringToString(name)));
    // The class ID can be broader than the requested class, so the wrapper itself is tested before
    // it is handed out.
    return twin != nullptr && mono_object_isinst(twin, klass) != nullptr ? twin : nullptr;
}
