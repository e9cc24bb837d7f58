#pragma once
// The script host the script benchmarks start once: the runtime on a
// temporary folder holding the engine library and the benchmark's assembly,
// and the object model with the script host's classes.

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"

namespace benchhost
{
// The object model with the base classes, Transform, the game code's and
// the script host's classes; `addClasses` runs after they registered.
void StartObjectModelForScripts(void (*addClasses)() = nullptr);
// The runtime with the engine library and the assembly at the path, loaded
// under the name; the MonoManager in its slot. Aborts on failure.
MonoManager& StartRuntimeWith(const char* assemblyPath, const char* assemblyName);
// A script of the benchmark's namespace "MivraBench", bound; aborts unless
// it is a behaviour.
MonoScript* BoundBehaviourScript(const char* className, const char* assemblyName);
} // namespace benchhost
