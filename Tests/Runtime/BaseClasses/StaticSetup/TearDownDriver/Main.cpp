// Starts a worker that nobody stops, then leaves main: the statics of the
// units are released in the reverse order of their set-up, and the worker's
// Thread object reports that it was not cleaned up.

#include "Tests/Runtime/BaseClasses/StaticSetup/TearDownDriver/ReleaseReporter.h"

void FillPooledMap();
void StartWorkerThatOutlivesMain();

int main()
{
    for (const std::string& name : BuiltStatics())
        ConsolePrintf("built %s\n", name.c_str());
    FillPooledMap();
    StartWorkerThatOutlivesMain();
    ConsolePrintf("main returns\n");
    return 0;
}
