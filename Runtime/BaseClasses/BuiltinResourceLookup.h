#pragma once
// The engine's own assets by class and name, as every library asks for them.
// The built-in resource table belongs to asset loading, a higher library,
// which installs its lookup at graphics start-up; until then none is found.

#include <string>

class Object;

// The built-in object of that name whose class is the class ID or derives
// from it; null when there is none (the table reports its own failures).
using BuiltinResourceLookup = Object* (*)(int classID, const std::string& name);

// Null uninstalls.
void SetBuiltinResourceLookup(BuiltinResourceLookup lookup);
Object* GetBuiltinResource(int classID, const std::string& name);
