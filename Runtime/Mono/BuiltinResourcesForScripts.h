#pragma once
// Built-in resources as scripts ask for them: by managed type and name. The
// built-in resource table belongs to asset loading, which installs its
// lookup at start-up; until then scripts find none.

#include <mono/metadata/object.h>
#include <mono/metadata/reflection.h>
#include <string>

class Object;

// The built-in object of that name whose class is the class ID or derives
// from it; null when there is none (the table reports its own failures).
using BuiltinResourceLookup = Object* (*)(int classID, const std::string& name);

// Null uninstalls.
void SetBuiltinResourceLookup(BuiltinResourceLookup lookup);

// The resource's twin when it is of the type (a script type is asked for by
// its nearest engine class); null otherwise.
MonoObject* GetBuiltinResourceForScript(MonoReflectionType* type, MonoString* name);
