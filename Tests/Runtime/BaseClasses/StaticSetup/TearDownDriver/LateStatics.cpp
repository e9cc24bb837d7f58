/*
 * Holds the statics that are released first at exit, in reverse order of definition.
 */
#include "Tests/Runtime/BaseClasses/StaticSetup/TearDownDriver/ReleaseReporter.h"

#include "Runtime/Allocator/MemoryPoolAllocator.h"
#include "Runtime/Threads/Thread.h"

#include <map>

namespace
{
ReleaseReporter g_LateA("late-a");
std::map<int, int, std::less<int>, MemoryPoolAllocator<std::pair<const int, int>>> g_PooledMap = {{3, 3}};
// Defined between the map and g_LateB, so its report must appear after "released late-b" and
// before "released late-a".
Thread g_Worker;
ReleaseReporter g_LateB("late-b");

// Never touches g_Worker, which is released while this still runs.
void* RunUntilTheProcessEnds(void*)
{
    for (;;)
        Thread::SleepSeconds(1.0);
}
} // namespace

void StartWorkerThatOutlivesMain()
{
    g_Worker.Start(&RunUntilTheProcessEnds, nullptr);
}
