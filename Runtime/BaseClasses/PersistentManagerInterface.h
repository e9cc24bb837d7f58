#pragma once
// What the object model asks of the persistent manager about live objects.
// The manager lives in a higher library and installs itself at start-up;
// until it does, no serialized file provides any object. (It installs the
// conversion of stored references separately, in the serialization library.)

class Object;

class PersistentManagerInterface
{
public:
    virtual ~PersistentManagerInterface() = default;

    // Main thread: integrates or reads the object, wakes it and returns it;
    // null when no loaded file provides the ID.
    virtual Object* ReadAndActivateObject(int instanceID) = 0;
    // Loading thread: reads the object without entering it into the
    // instance-ID table; it is integrated on the main thread later.
    virtual Object* ReadObjectThreaded(int instanceID) = 0;
    virtual bool CanProduceObject(int instanceID) = 0;
    // Mode 0 only forgets the ID's file; modes 1 and 2 also mark the object
    // destroyed in its file. Clears the loaded object's persistent bit.
    virtual void MakeObjectTransient(int instanceID, int mode) = 0;
    // Main thread: reads a loaded object's stored data into it again and
    // runs its after-load step. Without files there is nothing to read.
    virtual void ReloadFromDisk(Object&) {}
};

// Null uninstalls.
void SetPersistentManagerInterface(PersistentManagerInterface* manager);
PersistentManagerInterface* GetPersistentManagerInterface();
