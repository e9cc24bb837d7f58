#pragma once
// Grab passes copy the frame under the current camera into a temporary
// render texture that later passes sample as "_GrabTexture", each fragment
// at its own screen position. The texture is held from one grab to the next.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"

class Texture;

namespace ShaderLang
{
struct GrabCamera
{
    // Pixels of the frame the camera draws into.
    Rectf renderRect;
    // The size used when no render texture is active.
    float screenViewportWidth = 0.0f;
    float screenViewportHeight = 0.0f;
    Matrix4x4f projection;
};

// What grabbing needs of the cameras and render textures.
class ScreenGrabber
{
public:
    virtual ~ScreenGrabber() = default;
    // False without a current camera.
    virtual bool GetCurrentCamera(GrabCamera& camera) = 0;
    // False while drawing to the screen.
    virtual bool GetActiveRenderTextureSize(int& width, int& height) = 0;
    // From the temporary pool: depth format 2 and the default colour format;
    // null when none can be made.
    virtual Texture* GetTemporaryTexture(int width, int height) = 0;
    virtual void ReleaseTemporaryTexture(Texture* texture) = 0;
    // Copies the rectangle of the current frame buffer into the texture.
    virtual void GrabPixels(Texture& texture, int x, int y, int width, int height) = 0;
};

// Null (the start) leaves grab passes without effect.
void SetScreenGrabber(ScreenGrabber* grabber);
// Without a current camera nothing is grabbed.
void ApplyGrabPass();
// For shut-down, after the temporary pool destroyed its textures itself.
void ForgetGrabTexture();
} // namespace ShaderLang
