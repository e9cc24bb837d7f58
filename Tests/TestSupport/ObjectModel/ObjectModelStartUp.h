#pragma once
// The object model's start-up for tests and benchmarks, with room for test
// class IDs. Once per process: later calls do nothing.

// `registerClasses` hands every class the test uses to the registry.
void StartObjectModelWith(void (*registerClasses)());

// StartObjectModel<GameObject, Transform, MyComponent>(): the classes'
// bases register on demand.
template <class... Classes> void StartObjectModel()
{
    StartObjectModelWith([] { (Classes::AddClassCallbacks(), ...); });
}
