#pragma once
// The all-classes table: every engine class of the player by class ID, name,
// base class and abstract flag, in registration order, whether or not the
// subsystem that builds it is linked. Subsystems attach their classes to the
// table at start-up; RegisterAllClasses then hands every entry to the class
// registry, so IDs, names and the class tree are complete from the start and
// a class nobody attached only lacks its factory.

#include "Runtime/BaseClasses/BaseObject.h"

#include <span>

struct ClassTableEntry
{
    int classID;
    const char* name;
    int baseClassID;
    bool isAbstract;
    // Exactly these classes pass an initialise and a cleanup callback.
    bool hasInitAndCleanup;
};

// In registration order. Object (0) has no entry: the first class derived
// from it registers it.
std::span<const ClassTableEntry> GetAllClassesTable();
// Null for an ID the table does not hold.
const ClassTableEntry* FindClassTableEntry(int classID);

// Attaches a built class to its table entry, to be registered with its own
// register callback (which carries the factory) and its initialise and
// cleanup callbacks. Refused with a report when the table has no such ID,
// holds another name or base for it, expects the two callbacks and gets
// either none or only one (or the reverse), when the class is attached
// already, or when the classes have been registered already.
bool AttachClassToTable(int classID, const char* name, int baseClassID, ClassCallback registerCallback,
                        ClassCallback initCallback, ClassCallback cleanupCallback);

// What a subsystem calls for each of its classes at start-up, before
// RegisterAllClasses.
template <class T>
bool AttachClass(ClassCallback initCallback = nullptr, ClassCallback cleanupCallback = nullptr)
{
    return AttachClassToTable(T::kClassID, T::kClassName, T::Super::kClassID, &T::RegisterClassRecord,
                              initCallback, cleanupCallback);
}

// Engine start-up, once every linked subsystem has attached its classes and
// before Object::InitializeClassRegistry: sets the largest class ID to 200 and
// hands each table entry's callbacks to the registry in table order. An
// entry nobody attached registers a record without factory, its base first.
void RegisterAllClasses();
