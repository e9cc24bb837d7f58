/*
 * Counts the affinity mask's CPUs, or the online ones when reading it fails, as with masks larger
 * than cpu_set_t.
 */
#include "Runtime/Utilities/ProcessorCount.h"

#include <sched.h>
#include <unistd.h>

int GetProcessorCount()
{
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0)
    {
        int count = CPU_COUNT(&allowed);
        if (count > 0)
            return count;
    }
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online < 1 ? 1 : static_cast<int>(online);
}
