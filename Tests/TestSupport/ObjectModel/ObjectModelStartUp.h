#pragma once
// The engine's start-up steps for the object model, shared by tests and
// benchmarks: the caller's classes register, then the class registry is
// built, the manager table takes its class IDs, tags and layers their
// built-in names and the message identifiers their numbers; the classes'
// initialise callbacks run and the per-class message tables are built.
// Once per process: later calls do nothing.

// `registerClasses` hands every class the test uses to the registry.
void StartObjectModelWith(void (*registerClasses)());

// StartObjectModel<GameObject, Transform, MyComponent>(): the classes'
// bases register on demand.
template <class... Classes> void StartObjectModel()
{
    StartObjectModelWith([] { (Classes::AddClassCallbacks(), ...); });
}
