#pragma once
// Classes, System.Type objects and boxed values across the script boundary.

#include <mono/metadata/class.h>
#include <mono/metadata/object.h>
#include <mono/metadata/reflection.h>

// Null for null.
MonoClass* ReflectionTypeToClass(MonoReflectionType* type);
MonoReflectionType* ClassToReflectionType(MonoClass* klass);

// The engine class that the class or its nearest ancestor in namespace
// "MivraEngine" names ("ScriptableObject" standing for "MonoBehaviour");
// -1 when none does.
int ScriptClassToClassID(MonoClass* klass);
// The runtime's type code (MONO_TYPE_*) of the class.
int TypeCodeOfClass(MonoClass* klass);

// True only for a boxed Boolean that is true.
bool IsBoxedBoolTrue(MonoObject* object);
// The value of a boxed Int32; -1 for null and for anything else.
int GetBoxedInt32(MonoObject* object);

// False when the object's class has no field of that name; the value is
// what the runtime's field setter takes (the address of the value).
bool SetManagedFieldByName(MonoObject* object, const char* fieldName, void* value);
