/*
 * Adapts the render texture code to the GL device. Calls convert opaque RenderSurface handles to
 * RenderSurfaceGL pointers or back and forward to the global GfxDevice, which creates and destroys
 * the surfaces. The class itself keeps nothing but a capability record that is refilled on demand.
 * A single static instance is made current by InstallGfxRenderSurfaceDevice.
 */
#include "Runtime/Graphics/opengl/GfxRenderSurfaceDevice.h"

#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"

namespace
{
GfxRenderSurfaceDevice s_InstalledSurfaces;

// The device's surfaces are the handles render textures hold.
RenderSurfaceGL* ToGL(RenderSurface* surface)
{
    // Only the pointer's type changes, so the handle must have come from FromGL; any other object
    // would be read as a GL surface it is not.
    return reinterpret_cast<RenderSurfaceGL*>(surface);
}

RenderSurface* FromGL(RenderSurfaceGL* surface)
{
    return reinterpret_cast<RenderSurface*>(surface);
}

// Reports the size recorded in the surface alongside its handle; a null surface gives 0 bytes and
// a null handle.
RenderSurface* Counted(RenderSurfaceGL* surface, int& bytes)
{
    bytes = surface != nullptr ? surface->bytes : 0;
    return FromGL(surface);
}
} // namespace

// Refills the member and returns a reference to it, so a caller that keeps the reference sees the
// values change at the next call. Copy the record to compare old with new.
const RenderSurfaceCaps& GfxRenderSurfaceDevice::GetCaps()
{
    const GraphicsCaps& gl = gGraphicsCaps;
    m_Caps.renderTextures = gl.hasRenderToTexture;
    m_Caps.maxRenderTextureSize = gl.maxRenderTextureSize;
    m_Caps.depthRenderTextures = gl.supportsRenderTextureFormat[kRTFormatDepth];
    m_Caps.shadowMapRenderTextures = gl.supportsRenderTextureFormat[kRTFormatShadowMap];
    m_Caps.attachableDepthTextures = gl.hasRenderTargetDepth;
    m_Caps.mipMappedRenderTextures = gl.hasAutoMipMapGeneration;
    m_Caps.buggyPackedDepthStencil = gl.buggyPackedDepthStencil;
    // GL stores render textures bottom row first, the screen top row first.
    m_Caps.renderTargetsShareScreenOrientation = false;
    return m_Caps;
}

RenderSurface* GfxRenderSurfaceDevice::CreateColorSurface(int textureID, int width, int height, int format,
                                                          bool powerOfTwo, bool cubeMap, bool mipMaps,
                                                          int& bytes)
{
    return Counted(GetGfxDevice().CreateRenderColorSurface(textureID, width, height, format, powerOfTwo,
                                                           cubeMap, mipMaps),
                   bytes);
}

// This GL has no shadow-map render textures, so the flag changes nothing.
RenderSurface* GfxRenderSurfaceDevice::CreateDepthSurface(int textureID, int width, int height,
                                                          int depthFormat, bool powerOfTwo, bool, int& bytes)
{
    return Counted(GetGfxDevice().CreateRenderDepthSurface(textureID, width, height, depthFormat, powerOfTwo),
                   bytes);
}

// Takes the handle by reference so that it can be nulled once the device has destroyed the
// surface, leaving the caller's variable without a dangling pointer. Other copies of the handle
// are not reset.
void GfxRenderSurfaceDevice::DestroySurface(RenderSurface*& surface)
{
    RenderSurfaceGL* gl = ToGL(surface);
    GetGfxDevice().DestroyRenderSurface(gl);
    surface = nullptr;
}

void GfxRenderSurfaceDevice::SetRenderTargets(RenderSurface* color, RenderSurface* depth, int cubeFace)
{
    GetGfxDevice().SetRenderTargets(ToGL(color), ToGL(depth), cubeFace);
}

RenderSurface* GfxRenderSurfaceDevice::GetActiveColorSurface()
{
    return FromGL(GetGfxDevice().GetActiveRenderColorSurface());
}

RenderSurface* GfxRenderSurfaceDevice::GetActiveDepthSurface()
{
    return FromGL(GetGfxDevice().GetActiveRenderDepthSurface());
}

void GfxRenderSurfaceDevice::SetViewport(int x, int y, int width, int height)
{
    GetGfxDevice().SetViewport(x, y, width, height);
}

void GfxRenderSurfaceDevice::SetInvertProjectionMatrix(bool invert)
{
    GetGfxDevice().SetInvertProjectionMatrix(invert);
}

void GfxRenderSurfaceDevice::GrabIntoRenderTexture(RenderSurface* color, int x, int y, int width, int height)
{
    GetGfxDevice().GrabIntoRenderTexture(ToGL(color), x, y, width, height);
}

// The instance is static, so nothing is allocated here and removal frees nothing.
void InstallGfxRenderSurfaceDevice()
{
    SetRenderSurfaceDevice(&s_InstalledSurfaces);
}

void RemoveGfxRenderSurfaceDevice()
{
    SetRenderSurfaceDevice(nullptr);
}
