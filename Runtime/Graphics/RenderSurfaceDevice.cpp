/*
 * Keeps the pointer to the installed surface device and hands out a do-nothing one while there is
 * none, so callers need no null test.
 */
#include "Runtime/Graphics/RenderSurfaceDevice.h"

namespace
{
class InertRenderSurfaceDevice final : public RenderSurfaceDevice
{
public:
    const RenderSurfaceCaps& GetCaps() override { return m_Caps; }
    RenderSurface* CreateColorSurface(int, int, int, int, bool, bool, bool, int& bytes) override
    {
        // A null surface with zero bytes is how a failed creation looks, so a render texture stays
        // without surfaces and counts no memory.
        bytes = 0;
        return nullptr;
    }
    RenderSurface* CreateDepthSurface(int, int, int, int, bool, bool, int& bytes) override
    {
        bytes = 0;
        return nullptr;
    }
    void DestroySurface(RenderSurface*& surface) override { surface = nullptr; }
    void SetRenderTargets(RenderSurface*, RenderSurface*, int) override {}
    RenderSurface* GetActiveColorSurface() override { return nullptr; }
    RenderSurface* GetActiveDepthSurface() override { return nullptr; }
    void SetViewport(int, int, int, int) override {}
    void SetInvertProjectionMatrix(bool) override {}
    void GrabIntoRenderTexture(RenderSurface*, int, int, int, int) override {}

private:
    // Stays at its defaults, which makes RenderTexture::IsRenderTextureSupported answer false
    // before any surface is requested.
    RenderSurfaceCaps m_Caps;
};

InertRenderSurfaceDevice g_Inert;
RenderSurfaceDevice* g_SurfaceDevice = nullptr;
} // namespace

RenderSurfaceDevice& GetRenderSurfaceDevice()
{
    return g_SurfaceDevice != nullptr ? *g_SurfaceDevice : g_Inert;
}

void SetRenderSurfaceDevice(RenderSurfaceDevice* device)
{
    g_SurfaceDevice = device;
}
