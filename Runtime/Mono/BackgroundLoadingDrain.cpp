/*
 * Holds one replaceable function pointer and calls it on request, if set.
 */
#include "Runtime/Mono/BackgroundLoadingDrain.h"

static BackgroundLoadingDrain g_Drain = nullptr;

void SetBackgroundLoadingDrain(BackgroundLoadingDrain drain)
{
    g_Drain = drain;
}

void DrainBackgroundLoading()
{
    if (g_Drain != nullptr)
        g_Drain();
}
