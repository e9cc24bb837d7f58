#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Utilities/MainThread.h"

void StartObjectModelWith(void (*registerClasses)())
{
    static bool started = false;
    if (started)
        return;
    started = true;
    // Benchmarks have no test main to do it.
    RecordMainThread();
    Object::SetMaxClassID(200);
    registerClasses();
    Object::InitializeClassRegistry();
    FillManagerClassIDs(GetManagerTable());
    ResetTagsAndLayers();
    GameObject::InitializeMessageIdentifiers();
    Object::CallClassInitCallbacks();
    InitializeClassMessageTables();
}
