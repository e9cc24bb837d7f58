#pragma once
// The render textures' device on the GL device: surfaces, render targets,
// viewport and projection flip go to the global GfxDevice, which must exist
// while this is installed. Capabilities are read from the GL's record on
// every call, so they follow it when it changes.

#include "Runtime/Graphics/RenderSurfaceDevice.h"

class GfxRenderSurfaceDevice : public RenderSurfaceDevice
{
public:
    const RenderSurfaceCaps& GetCaps() override;
    RenderSurface* CreateColorSurface(int textureID, int width, int height, int format, bool powerOfTwo,
                                      bool cubeMap, bool mipMaps, int& bytes) override;
    RenderSurface* CreateDepthSurface(int textureID, int width, int height, int depthFormat, bool powerOfTwo,
                                      bool shadowMap, int& bytes) override;
    void DestroySurface(RenderSurface*& surface) override;
    void SetRenderTargets(RenderSurface* color, RenderSurface* depth, int cubeFace) override;
    RenderSurface* GetActiveColorSurface() override;
    RenderSurface* GetActiveDepthSurface() override;
    void SetViewport(int x, int y, int width, int height) override;
    void SetInvertProjectionMatrix(bool invert) override;
    void GrabIntoRenderTexture(RenderSurface* color, int x, int y, int width, int height) override;

private:
    RenderSurfaceCaps m_Caps;
};

// Installs the one GfxRenderSurfaceDevice, and removes it.
void InstallGfxRenderSurfaceDevice();
void RemoveGfxRenderSurfaceDevice();
