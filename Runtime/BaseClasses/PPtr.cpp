/*
 * Fetches an object for an instance ID from the installed persistent manager, and gives null when
 * none is installed.
 */
#include "Runtime/BaseClasses/PPtr.h"

#include "Runtime/BaseClasses/PersistentManagerInterface.h"

Object* LoadObjectFromPersistentManager(int instanceID)
{
    PersistentManagerInterface* persistentManager = GetPersistentManagerInterface();
    if (instanceID <= 0 || persistentManager == nullptr)
        return nullptr;
    return persistentManager->ReadAndActivateObject(instanceID);
}
