#pragma once
// What render textures need of the graphics device: its render-target
// capabilities, colour and depth surfaces, the render target, the viewport
// and the projection flip. The graphics device implements it; until one is
// installed an inert stand-in reports no render-texture support.

// A surface on the device, owned by the render texture that made it.
struct RenderSurface;

struct RenderSurfaceCaps
{
    bool renderTextures = false;
    int maxRenderTextureSize = 0;
    bool depthRenderTextures = false;
    bool shadowMapRenderTextures = false;
    bool attachableDepthTextures = false;
    bool mipMappedRenderTextures = false;
    bool buggyPackedDepthStencil = false;
    // Render textures are stored the way the screen is; the projection is
    // flipped for them when not.
    bool renderTargetsShareScreenOrientation = false;
};

class RenderSurfaceDevice
{
public:
    virtual ~RenderSurfaceDevice() = default;

    virtual const RenderSurfaceCaps& GetCaps() = 0;
    // Null when the device cannot make the surface; bytes is what the
    // device's render-texture memory counts for it.
    virtual RenderSurface* CreateColorSurface(int textureID, int width, int height, int format,
                                              bool powerOfTwo, bool cubeMap, bool mipMaps, int& bytes) = 0;
    virtual RenderSurface* CreateDepthSurface(int textureID, int width, int height, int depthFormat,
                                              bool powerOfTwo, bool shadowMap, int& bytes) = 0;
    // Accepts null; nulls the pointer.
    virtual void DestroySurface(RenderSurface*& surface) = 0;
    // Both null: the screen.
    virtual void SetRenderTargets(RenderSurface* color, RenderSurface* depth, int cubeFace) = 0;
    virtual RenderSurface* GetActiveColorSurface() = 0;
    virtual RenderSurface* GetActiveDepthSurface() = 0;
    virtual void SetViewport(int x, int y, int width, int height) = 0;
    virtual void SetInvertProjectionMatrix(bool invert) = 0;
    // Copies a rectangle of the active target into level 0 of the surface.
    virtual void GrabIntoRenderTexture(RenderSurface* color, int x, int y, int width, int height) = 0;
};

// The installed device, or the inert stand-in.
RenderSurfaceDevice& GetRenderSurfaceDevice();
// Installs a device (null restores the stand-in); the caller keeps ownership.
void SetRenderSurfaceDevice(RenderSurfaceDevice* device);
