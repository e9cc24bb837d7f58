#pragma once
// The objects the engine is walking or calling into. A script that destroys
// one of them at once, or something whose destruction takes one along, has
// that destruction put off until the engine lets go of them all, so that the
// walk or call goes on over live objects. Main thread only.

class Object;

// Marks the object in use for its scope; marks nest.
class ObjectInUseScope
{
public:
    explicit ObjectInUseScope(const Object& object);
    ~ObjectInUseScope();
    ObjectInUseScope(const ObjectInUseScope&) = delete;
    ObjectInUseScope& operator=(const ObjectInUseScope&) = delete;

private:
    int m_InstanceID;
};

// The same for walks that keep their objects on a stack of their own. The
// last unmark runs the destructions that waited for it.
void MarkObjectInUse(int instanceID);
void UnmarkObjectInUse(int instanceID);

// True when destroying the object now would destroy one in use.
bool WouldDestroyObjectInUse(Object& object);

// Calls destroy with the instance ID once destroying that object no longer
// takes along one in use; an ID already waiting is not added again.
using DeferredDestruction = void (*)(int instanceID);
void DeferDestructionWhileInUse(int instanceID, DeferredDestruction destroy);

// True while a destruction that takes the object along waits.
bool IsDestructionWaiting(Object& object);
