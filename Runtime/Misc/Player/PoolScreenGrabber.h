#pragma once
// The player's grab passes: frames are copied into textures of the temporary
// render-texture pool. The current camera comes from the cameras through a
// provider; without one, the whole screen is grabbed under the device's
// current projection.

#include "External/shaderlang/Library/GrabPass.h"

// False when no camera is rendering. Set by the cameras.
using GrabCameraProvider = bool (*)(ShaderLang::GrabCamera& camera);
void SetGrabCameraProvider(GrabCameraProvider provider);

class PoolScreenGrabber final : public ShaderLang::ScreenGrabber
{
public:
    bool GetCurrentCamera(ShaderLang::GrabCamera& camera) override;
    bool GetActiveRenderTextureSize(int& width, int& height) override;
    Texture* GetTemporaryTexture(int width, int height) override;
    void ReleaseTemporaryTexture(Texture* texture) override;
    void GrabPixels(Texture& texture, int x, int y, int width, int height) override;
};
