/*
 * Holds a plain pointer to the installed time manager and never deletes it.
 */
#include "Runtime/GameCode/TimeManagerInterface.h"

namespace
{
TimeManagerInterface* g_TimeManager = nullptr;
}

void SetTimeManagerInterface(TimeManagerInterface* timeManager)
{
    g_TimeManager = timeManager;
}

TimeManagerInterface* GetTimeManagerInterface()
{
    return g_TimeManager;
}
