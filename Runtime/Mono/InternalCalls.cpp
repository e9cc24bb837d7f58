#include "Runtime/Mono/InternalCalls.h"

#include "Runtime/Utilities/LogAssert.h"

#include <mono/metadata/loader.h>
#include <mono/metadata/object.h>
#include <unordered_set>

namespace
{
InternalCallRegistrar g_Registrars[kInternalCallRegistrarCount] = {};
// Registration runs once, on the main thread, before any script.
std::vector<std::string> g_RegisteredNames;
// The same names, for the duplicate check: thousands of calls register at
// every start.
std::unordered_set<std::string> g_RegisteredNameSet;

void ConstructMonoBehaviour(MonoObject*) {}
} // namespace

void SetInternalCallRegistrar(InternalCallRegistrarSlot slot, InternalCallRegistrar registrar)
{
    g_Registrars[slot] = registrar;
}

void RegisterAllInternalCalls()
{
    // Every script behaviour's constructor chains to this one, so it is there
    // whichever registrars are installed.
    RegisterInternalCall<&ConstructMonoBehaviour>("MivraEngine.MonoBehaviour::.ctor");
    for (InternalCallRegistrar registrar : g_Registrars)
    {
        if (registrar != nullptr)
            registrar();
    }
}

void AddInternalCall(const char* name, const void* entry)
{
    if (!g_RegisteredNameSet.emplace(name).second)
    {
        ErrorString(std::string("The internal call ") + name + " is registered twice");
        return;
    }
    g_RegisteredNames.emplace_back(name);
    mono_add_internal_call(name, entry);
}

const std::vector<std::string>& GetRegisteredInternalCallNames()
{
    return g_RegisteredNames;
}
