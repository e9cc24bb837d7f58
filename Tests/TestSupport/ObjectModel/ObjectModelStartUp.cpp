/*
 * Brings up the object model on the first call, with the calling thread recorded as the main one;
 * later calls return before using their classes.
 */
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ObjectModelStartUp.h"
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
    InitializeObjectModel(registerClasses);
}
