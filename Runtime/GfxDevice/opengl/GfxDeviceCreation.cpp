/*
 * Holds the graphics device behind one static pointer and ties its life to the GL context.
 * Creation starts the master context first and yields a device only if that worked. Initialization
 * then registers the device with the context, pixel-reading and vertex-buffer code, and
 * destruction takes these registrations back before the delete. The context hooks use the same
 * static pointer without a null test, so they may run only while the device exists.
 */
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GraphicsContext.h"
#include "Runtime/GfxDevice/opengl/GraphicsStartUp.h"
#include "Runtime/GfxDevice/opengl/VertexArraysGL.h"

#include <algorithm>

namespace
{
GfxDevice* s_GfxDevice = nullptr;

// What the device has bound must not outlive a context switch.
void UnbindTexturesAndShadersGL()
{
    const int unitCount = std::min<int>(gGraphicsCaps.maxTexUnits, kMaxSupportedTextureUnits);
    for (int unit = 0; unit < unitCount; ++unit)
        s_GfxDevice->DisableTextureUnit(unit);
    UnbindGpuProgramsGL();
    UnbindVertexBuffersARB();
}

void InvalidateDeviceState()
{
    s_GfxDevice->InvalidateState();
}

const GraphicsContextDeviceHooks kDeviceHooks = {&UnbindTexturesAndShadersGL, &InvalidateDeviceState};
} // namespace

GfxDevice* CreateGfxDeviceGL()
{
    if (!StartMasterGraphicsContext())
        return nullptr;
    return new GfxDevice();
}

bool InitializeGfxDevice()
{
    // A repeated call keeps the existing device and merely registers it again.
    if (s_GfxDevice == nullptr)
        s_GfxDevice = CreateGfxDeviceGL();
    if (s_GfxDevice == nullptr)
        return false;
    SetGraphicsContextDeviceHooks(&kDeviceHooks);
    SetScreenPixelReader(s_GfxDevice);
    SetVertexBufferSource(s_GfxDevice);
    return true;
}

void DestroyGfxDevice()
{
    SetScreenPixelReader(nullptr);
    SetVertexBufferSource(nullptr);
    SetGraphicsContextDeviceHooks(nullptr);
    delete s_GfxDevice;
    s_GfxDevice = nullptr;
}

bool IsGfxDeviceCreated()
{
    return s_GfxDevice != nullptr;
}

GfxDevice* GetGfxDevicePtr()
{
    return s_GfxDevice;
}

// Needs a created device, since the pointer is dereferenced untested.
GfxDevice& GetGfxDevice()
{
    return *s_GfxDevice;
}

void GfxDevice::PresentFrame()
{
    PresentGraphicsContext(GetMainGraphicsContext());
}

void GfxDevice::FinishRendering()
{
    gGL->Finish();
}
