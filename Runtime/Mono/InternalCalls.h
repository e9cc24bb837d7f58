#pragma once
// The internal calls through which scripts reach the engine. Each binding
// area installs its registrar at start-up, before the runtime starts; the
// runtime start runs every installed registrar once, in slot order.

#include "Runtime/Mono/ScriptingExceptions.h"

#include <string>
#include <vector>

enum InternalCallRegistrarSlot
{
    kBaseClassBindings,
    kAnimationsBindings,
    kGraphicsBindings,
    kGUIBindings,
    kGUIUtilityBindings,
    kGizmosAndEventBindings,
    kMathBindings,
    kNetworkingBindings,
    kNewDynamicsBindings,
    kTextAssetBindings,
    kTerrainBindings,
    kUtilsBindings,
    kInternalCallRegistrarCount,
};

using InternalCallRegistrar = void (*)();
void SetInternalCallRegistrar(InternalCallRegistrarSlot slot, InternalCallRegistrar registrar);
void RegisterAllInternalCalls();

// A name registered twice is reported, and the first entry stays.
void AddInternalCall(const char* name, const void* entry);
// Every name registered so far, in registration order.
const std::vector<std::string>& GetRegisteredInternalCallNames();

// Registers Function under its script name, such as
// "MivraEngine.Transform::INTERNAL_get_position", entered through
// ScriptingBoundary so that it may raise script exceptions.
template <auto Function> void RegisterInternalCall(const char* name)
{
    AddInternalCall(name, reinterpret_cast<const void*>(&ScriptingBoundary<Function>::Enter));
}
