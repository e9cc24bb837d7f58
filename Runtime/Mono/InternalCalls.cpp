#include "Runtime/Mono/InternalCalls.h"

#include <mono/metadata/loader.h>

namespace
{
InternalCallRegistrar g_Registrars[kInternalCallRegistrarCount] = {};
}

void SetInternalCallRegistrar(InternalCallRegistrarSlot slot, InternalCallRegistrar registrar)
{
    g_Registrars[slot] = registrar;
}

void RegisterAllInternalCalls()
{
    for (InternalCallRegistrar registrar : g_Registrars)
    {
        if (registrar != nullptr)
            registrar();
    }
}

void AddInternalCall(const char* name, const void* entry)
{
    mono_add_internal_call(name, entry);
}
