/*
 * Attaches the script host's classes to the class table and then installs the component hooks;
 * MonoBehaviour alone brings its own initialize and cleanup functions.
 */
#include "Runtime/Mono/ScriptHostRegistration.h"

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Mono/CGProgram.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoComponentScriptHooks.h"
#include "Runtime/Mono/MonoManager.h"

void AttachScriptHostClasses()
{
    AttachClass<TextAsset>();
    AttachClass<CGProgram>();
    AttachClass<MonoBehaviour>(&MonoBehaviour::InitializeClass, &MonoBehaviour::CleanupClass);
    AttachClass<MonoScript>();
    AttachClass<MonoManager>();
    InstallMonoComponentScriptHooks();
}
