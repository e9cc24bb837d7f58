/*
 * Builds the two GL shader devices from the existing graphics device and capabilities, then hands
 * plain pointers to them, the screen grabber and the grab camera function to the shader code. The
 * objects stay owned here, so removal first clears those pointers and then frees the devices.
 */
#include "Runtime/Misc/Player/ShaderDeviceStartUp.h"

#include "External/shaderlang/Library/GrabPass.h"
#include "External/shaderlang/Library/opengl/GLShaderDevice.h"
#include "External/shaderlang/Library/opengl/GfxPassDevice.h"
#include "Runtime/Camera/CameraRendering.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"
#include "Runtime/Misc/Player/PoolScreenGrabber.h"
#include "Runtime/Shaders/Assets/Shader.h"

#include <memory>

namespace
{
std::unique_ptr<ShaderLang::GfxPassDevice> g_PassDevice;
std::unique_ptr<ShaderLang::GLShaderDevice> g_ShaderDevice;
PoolScreenGrabber g_ScreenGrabber;
} // namespace

void InstallShaderDevices()
{
    g_PassDevice = std::make_unique<ShaderLang::GfxPassDevice>(
        GetGfxDevice(), ShaderLang::GetTextureStageCaps(gGraphicsCaps));
    g_ShaderDevice = std::make_unique<ShaderLang::GLShaderDevice>(gGraphicsCaps, *g_PassDevice);
    SetShaderCompileDevice(g_ShaderDevice.get());
    SetShaderPassDevice(g_PassDevice.get());
    ShaderLang::SetScreenGrabber(&g_ScreenGrabber);
    SetGrabCameraProvider(&GetCurrentGrabCamera);
}

void RemoveShaderDevices()
{
    SetGrabCameraProvider(nullptr);
    ShaderLang::SetScreenGrabber(nullptr);
    SetShaderPassDevice(nullptr);
    SetShaderCompileDevice(nullptr);
    // The shader device was built on a reference to the pass device, so it is destroyed first.
    g_ShaderDevice.reset();
    g_PassDevice.reset();
}
