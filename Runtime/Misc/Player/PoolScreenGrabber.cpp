/*
 * Supplies grab passes with a camera description, a target size and pooled textures to copy the
 * screen into. A texture from GetTemporaryTexture is filled by GrabPixels and goes back through
 * ReleaseTemporaryTexture, all by way of the shared render buffer pool.
 */
#include "Runtime/Misc/Player/PoolScreenGrabber.h"

#include "Runtime/GfxDevice/RenderTextureFormat.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Misc/Player/ScreenManager.h"

namespace
{
GrabCameraProvider g_CameraProvider = nullptr;
} // namespace

void SetGrabCameraProvider(GrabCameraProvider provider)
{
    g_CameraProvider = provider;
}

bool PoolScreenGrabber::GetCurrentCamera(ShaderLang::GrabCamera& camera)
{
    // The provider's answer is final: when it returns false, the whole-screen fallback below is
    // not tried.
    if (g_CameraProvider != nullptr)
        return g_CameraProvider(camera);
    const float width = float(GetScreenManager().GetWidth());
    const float height = float(GetScreenManager().GetHeight());
    if (!(width > 0.0f && height > 0.0f))
        return false;
    camera.renderRect = Rectf(0.0f, 0.0f, width, height);
    camera.screenViewportWidth = width;
    camera.screenViewportHeight = height;
    camera.projection = GetGfxDevice().GetProjectionMatrix();
    return true;
}

bool PoolScreenGrabber::GetActiveRenderTextureSize(int& width, int& height)
{
    const RenderTexture* active = RenderTexture::GetActive();
    if (active == nullptr)
        return false;
    // Both sizes are written only on success; without an active render texture the caller's values
    // stay as they were.
    width = active->GetWidth();
    height = active->GetHeight();
    return true;
}

Texture* PoolScreenGrabber::GetTemporaryTexture(int width, int height)
{
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    if (pool == nullptr || width <= 0 || height <= 0)
        return nullptr;
    return pool->GetTempBuffer(width, height, kDepthFormat24Stencil8, kRTFormatARGB32, false, false);
}

void PoolScreenGrabber::ReleaseTemporaryTexture(Texture* texture)
{
    // The cast is unchecked, so the texture must be a RenderTexture, as those from
    // GetTemporaryTexture are. The same holds for GrabPixels.
    if (RenderBufferManager* pool = GetRenderBufferManagerPtr())
        pool->ReleaseTempBuffer(static_cast<RenderTexture*>(texture));
}

void PoolScreenGrabber::GrabPixels(Texture& texture, int x, int y, int width, int height)
{
    static_cast<RenderTexture&>(texture).GrabPixels(x, y, width, height);
}
