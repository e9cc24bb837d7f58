/*
 * Copies the current camera's part of the frame into a temporary texture and publishes it as a
 * global texture property, with a matrix that leads from eye space to texture coordinates. Cameras
 * and textures are reached through the registered grabber. One texture is kept between calls and
 * given back when a later grab replaces it.
 */
#include "External/shaderlang/Library/GrabPass.h"

#include "External/shaderlang/Library/PropertySheet.h"

#include <cmath>

namespace ShaderLang
{
namespace
{
enum
{
    kFilterBilinear = 1,
    kTexGenEyeLinear = 3,
};

ScreenGrabber* g_Grabber = nullptr;
Texture* g_GrabTexture = nullptr;

// Nearest whole pixel, never below 0 (NaN too).
int ToPixels(float value)
{
    // The cap of 1e9 keeps the rounded result within an int; 2.5 gives 3.
    return value > 0.0f ? static_cast<int>(std::lround(std::fmin(value, 1e9f))) : 0;
}

// Clip space to texture space: [-1, 1] to [0, 1] on every axis.
Matrix4x4f ClipToTextureMatrix()
{
    Matrix4x4f bias;
    bias.SetIdentity();
    for (int axis = 0; axis < 3; ++axis)
    {
        bias.Get(axis, axis) = 0.5f;
        bias.Get(axis, 3) = 0.5f;
    }
    return bias;
}
} // namespace

void SetScreenGrabber(ScreenGrabber* grabber)
{
    g_Grabber = grabber;
}

void ApplyGrabPass()
{
    GrabCamera camera;
    if (g_Grabber == nullptr || !g_Grabber->GetCurrentCamera(camera))
        return;
    int width = 0;
    int height = 0;
    if (!g_Grabber->GetActiveRenderTextureSize(width, height))
    {
        width = ToPixels(camera.screenViewportWidth);
        height = ToPixels(camera.screenViewportHeight);
    }
    // Returned before the new request, so at most one texture is held.
    if (g_GrabTexture != nullptr)
    {
        g_Grabber->ReleaseTemporaryTexture(g_GrabTexture);
        g_GrabTexture = nullptr;
    }
    g_GrabTexture = g_Grabber->GetTemporaryTexture(width, height);
    if (g_GrabTexture == nullptr)
        return;
    const Rectf& rect = camera.renderRect;
    g_Grabber->GrabPixels(*g_GrabTexture, ToPixels(rect.x), ToPixels(rect.y), ToPixels(rect.width),
                          ToPixels(rect.height));
    g_GrabTexture->SetFilterMode(kFilterBilinear);

    static FastPropertyName grabName = []
    {
        FastPropertyName name;
        name.Init("_GrabTexture");
        return name;
    }();
    TexEnv* texEnv = SetGlobalTextureProperty(g_GrabTexture, grabName);
    if (texEnv == nullptr)
        return;
    // The projection applies first. The bias then makes x into 0.5x + 0.5w, which after division
    // by w lies between 0 and 1 for visible points.
    texEnv->SetMatrix(ClipToTextureMatrix() * camera.projection);
    texEnv->SetTexGen(kTexGenEyeLinear);
}

void ForgetGrabTexture()
{
    // Releases nothing, as the pointer may already be dangling.
    g_GrabTexture = nullptr;
}
} // namespace ShaderLang
