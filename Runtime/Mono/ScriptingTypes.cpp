/*
 * Maps between reflection types, runtime classes and the engine's class IDs, and reads or writes
 * single values in managed objects. Boxed values are unboxed only after the runtime's type code
 * has been compared, and null has code 0, which matches neither type tested here.
 */
#include "Runtime/Mono/ScriptingTypes.h"

#include "Runtime/BaseClasses/BaseObject.h"

#include <cstring>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/blob.h>
#include <mono/metadata/metadata.h>

namespace
{
// The runtime's type code of the object's class; 0 for null.
int TypeCodeOf(MonoObject* object)
{
    return object != nullptr ? mono_type_get_type(mono_class_get_type(mono_object_get_class(object))) : 0;
}
} // namespace

MonoClass* ReflectionTypeToClass(MonoReflectionType* type)
{
    return type != nullptr ? mono_class_from_mono_type(mono_reflection_type_get_type(type)) : nullptr;
}

MonoReflectionType* ClassToReflectionType(MonoClass* klass)
{
    return klass != nullptr ? mono_type_get_object(mono_domain_get(), mono_class_get_type(klass)) : nullptr;
}

int ScriptClassToClassID(MonoClass* klass)
{
    for (MonoClass* k = klass; k != nullptr; k = mono_class_get_parent(k))
    {
        // Classes outside the engine's namespace are passed over, so a script class resolves
        // through its nearest engine ancestor: one derived from MonoBehaviour gives
        // MonoBehaviour's ID.
        if (std::strcmp(mono_class_get_namespace(k), "MivraEngine") != 0)
            continue;
        const char* name = mono_class_get_name(k);
        if (std::strcmp(name, "ScriptableObject") == 0)
            name = "MonoBehaviour";
        const int classID = Object::GetClassIDByName(name);
        // An engine class whose name has no class ID does not end the search; its parent is tried
        // next.
        if (classID != -1)
            return classID;
    }
    return -1;
}

bool IsBoxedBoolTrue(MonoObject* object)
{
    return TypeCodeOf(object) == MONO_TYPE_BOOLEAN &&
           *static_cast<MonoBoolean*>(mono_object_unbox(object)) != 0;
}

int GetBoxedInt32(MonoObject* object)
{
    // The answer -1 also stands for null or another type, so a boxed -1 cannot be told from a
    // failure.
    return TypeCodeOf(object) == MONO_TYPE_I4 ? *static_cast<int*>(mono_object_unbox(object)) : -1;
}

bool SetManagedFieldByName(MonoObject* object, const char* fieldName, void* value)
{
    MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(object), fieldName);
    if (field == nullptr)
        return false;
    // The runtime expects a pointer to the value for a value-type field, but the object pointer
    // itself for a reference field.
    mono_field_set_value(object, field, value);
    return true;
}

int TypeCodeOfClass(MonoClass* klass)
{
    return mono_type_get_type(mono_class_get_type(klass));
}
