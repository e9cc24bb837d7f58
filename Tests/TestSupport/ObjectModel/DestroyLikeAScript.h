#pragma once
// Destroying an object at once the way a script's immediate destruction
// does: put off while the engine walks or calls into something it would
// take along.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ObjectsInUse.h"

inline void DestroyLikeAScript(int instanceID)
{
    Object* object = Object::LookupInstanceIDNoLock(instanceID);
    if (object == nullptr)
        return;
    if (WouldDestroyObjectInUse(*object))
        DeferDestructionWhileInUse(instanceID, &DestroyLikeAScript);
    else
        DestroyObjectLocked(object);
}
