/*
 * Holds one process-wide function pointer and forwards each built-in asset query to it, answering
 * null while none is installed.
 */
#include "Runtime/BaseClasses/BuiltinResourceLookup.h"

namespace
{
BuiltinResourceLookup g_BuiltinResourceLookup = nullptr;
} // namespace

void SetBuiltinResourceLookup(BuiltinResourceLookup lookup)
{
    g_BuiltinResourceLookup = lookup;
}

Object* GetBuiltinResource(int classID, const std::string& name)
{
    return g_BuiltinResourceLookup != nullptr ? g_BuiltinResourceLookup(classID, name) : nullptr;
}
