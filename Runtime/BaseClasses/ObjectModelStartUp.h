#pragma once
// The engine's start-up steps for the object model: the caller's classes
// register, then the class registry is built, the manager table takes its
// class IDs, tags and layers their built-in names and the message
// identifiers their numbers; the classes' initialise callbacks run and the
// per-class message tables are built. Once per process, on the main thread.

// `registerClasses` hands every class the program uses to the registry.
void InitializeObjectModel(void (*registerClasses)());
