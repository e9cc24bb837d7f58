#pragma once
// Built-in resources as scripts ask for them: by managed type and name,
// through the installed built-in resource lookup.

#include <mono/metadata/object.h>
#include <mono/metadata/reflection.h>

// The resource's twin when it is of the type (a script type is asked for by
// its nearest engine class); null otherwise.
MonoObject* GetBuiltinResourceForScript(MonoReflectionType* type, MonoString* name);
