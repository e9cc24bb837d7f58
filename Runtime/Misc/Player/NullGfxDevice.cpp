/*
 * Owns the process's single device: a second initialise keeps the first, and destroying it allows
 * another.
 */
#include "Runtime/Misc/Player/NullGfxDevice.h"

#include <memory>

namespace
{
std::unique_ptr<GfxDevice> g_Device;
}

bool InitializeGfxDevice()
{
    if (g_Device == nullptr)
        g_Device = std::make_unique<GfxDevice>();
    return true;
}

void DestroyGfxDevice()
{
    g_Device.reset();
}

GfxDevice* GetGfxDevicePtr()
{
    return g_Device.get();
}
