#pragma once
// The internal calls of the scripting classes Object, GameObject, Component,
// ScriptableObject and Resources that reach the script-side object
// utilities and the built-in resources. They only convert arguments and
// results.

// Adds them; run by the base-class bindings' registrar.
void RegisterScriptObjectBindings();
