#pragma once
// The internal calls of the script classes MonoBehaviour (coroutines,
// invokes, useGUILayout) and Coroutine. The base-class bindings' registrar
// runs this once at runtime start.

void RegisterMonoBehaviourBindings();
