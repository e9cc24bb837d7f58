#include "Runtime/Camera/ImageFilters.h"

#include "Runtime/Camera/BuiltinShaderMaterial.h"
#include "Runtime/Camera/ViewportUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderSurfaceDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <optional>

namespace
{
BuiltinShaderMaterial gBlitCopyMaterial("Internal-BlitCopy.shader");

// Every pass or one into the active target; a pass the material lacks is
// reported.
void DrawBlitPasses(Texture* source, Material& material, int pass);

// The quad's corners in target space, in drawing order.
constexpr Vector2f kCorners[] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
constexpr float kQuadDepth = 0.1f;

struct SavedMatrices
{
    explicit SavedMatrices(GfxDevice& device)
        : device(device), view(device.GetViewMatrix()), world(device.GetWorldMatrix()),
          projection(device.GetProjectionMatrix())
    {
    }
    ~SavedMatrices()
    {
        device.SetViewMatrix(view);
        device.SetWorldMatrix(world);
        device.SetProjectionMatrix(projection);
    }
    SavedMatrices(const SavedMatrices&) = delete;
    SavedMatrices& operator=(const SavedMatrices&) = delete;

    GfxDevice& device;
    const Matrix4x4f view;
    const Matrix4x4f world;
    const Matrix4x4f projection;
};

// Render textures are drawn upside down on this device (the projection is
// inverted while one is the target), so a render texture is read flipped:
// whatever the destination, the quad's corner then shows the same part of
// the picture.
bool IsStoredUpsideDown(const Texture* source)
{
    return dynamic_cast<const RenderTexture*>(source) != nullptr &&
           !GetRenderSurfaceDevice().GetCaps().renderTargetsShareScreenOrientation;
}

// Texture units 0 .. count-1 get the corner moved by their offset (in
// source texels); without offsets every unit gets the corner itself.
void DrawQuad(GfxDevice& device, const Texture* source, int count, const Vector2f* offsets)
{
    const bool flipped = IsStoredUpsideDown(source);
    const float sx =
        source != nullptr && source->GetDataWidth() > 0 ? 1.0f / float(source->GetDataWidth()) : 0.0f;
    const float sy =
        source != nullptr && source->GetDataHeight() > 0 ? 1.0f / float(source->GetDataHeight()) : 0.0f;
    device.ImmediateBegin(kPrimitiveQuads);
    for (const Vector2f& corner : kCorners)
    {
        const float v = flipped ? 1.0f - corner.y : corner.y;
        device.ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
        if (count == 0)
            device.ImmediateTexCoordAll(corner.x, v, 0.0f);
        for (int unit = 0; unit < count; ++unit)
        {
            const float dv = sy * offsets[unit].y;
            device.ImmediateTexCoord(unit, corner.x + sx * offsets[unit].x, flipped ? v - dv : v + dv, 0.0f);
        }
        device.ImmediateVertex(corner.x, corner.y, kQuadDepth);
    }
    device.ImmediateEnd();
}

// The shared start of every blit after the target: the source as
// "_MainTex" and the 0..1 projection; the matrices come back when the guard
// goes.
void PrepareBlit(GfxDevice& device, Texture* source, Material& material)
{
    const FastPropertyName mainTexture = MakePropertyName("_MainTex");
    if (material.HasProperty(mainTexture))
        material.SetTexture(mainTexture, source);
    LoadOrthoMatrix(device, -1.0f, 100.0f);
}
} // namespace

namespace
{
// Reported when its shader is missing.
Material* GetCopyMaterial()
{
    Material* material = gBlitCopyMaterial.Get();
    if (material == nullptr)
        ErrorString("Graphics.Blit: the built-in copy shader is missing");
    return material;
}
} // namespace

void Blit(Texture* source, RenderTexture* destination)
{
    if (Material* material = GetCopyMaterial())
        BlitWithMaterial(source, destination, *material, -1);
}

void BlitWithMaterial(Texture* source, RenderTexture* destination, Material& material, int pass)
{
    // The destination is active even when the pass is refused.
    RenderTexture::SetActive(destination);
    DrawBlitPasses(source, material, pass);
}

namespace
{
void DrawBlitPasses(Texture* source, Material& material, int pass)
{
    const int passCount = material.GetPassCount();
    if (pass >= passCount || pass < -1)
    {
        ErrorString("Invalid pass number for Graphics.Blit");
        return;
    }
    GfxDevice& device = GetGfxDevice();
    const SavedMatrices saved(device);
    PrepareBlit(device, source, material);
    for (int i = pass == -1 ? 0 : pass; i < (pass == -1 ? passCount : pass + 1); ++i)
    {
        if (material.SetPass(i) != nullptr)
            DrawQuad(device, source, 0, nullptr);
    }
}
} // namespace

void BlitMultiTap(Texture* source, RenderTexture* destination, Material& material, int count,
                  const Vector2f* offsets)
{
    RenderTexture::SetActive(destination);
    GfxDevice& device = GetGfxDevice();
    const SavedMatrices saved(device);
    PrepareBlit(device, source, material);
    const FastPropertyName blurOffsets = MakePropertyName("_BlurOffsets");
    for (int i = 0; i < material.GetPassCount(); ++i)
    {
        if (count > 0)
            material.SetColor(blurOffsets, ColorRGBAf(offsets[0].x, offsets[0].y, 0.0f, 0.0f));
        if (material.SetPass(i) != nullptr)
            DrawQuad(device, source, count, offsets);
    }
}

bool AreImageFiltersAvailable()
{
    return RenderTexture::IsEnabled() && RenderTexture::IsRenderTextureSupported() &&
           gGraphicsCaps.npotTextures != 0;
}

void ImageFilters::AddFilter(ImageFilter& filter)
{
    const int key = filter.GetImageFilterOrder();
    auto at = m_Filters.end();
    while (at != m_Filters.begin() && (*(at - 1))->GetImageFilterOrder() > key)
        --at;
    m_Filters.insert(at, &filter);
}

void ImageFilters::RemoveFilter(ImageFilter& filter)
{
    std::erase(m_Filters, &filter);
}

int ImageFilters::GetStepCount(RenderTexture* finalTarget, bool forceIntermediate) const
{
    const int count = static_cast<int>(m_Filters.size());
    return count + (forceIntermediate && count == 0 && finalTarget == nullptr ? 1 : 0);
}

namespace
{
bool Is2DTexture(const RenderTexture* texture)
{
    return texture != nullptr && texture->GetDimension() == kTexDim2D;
}
} // namespace

RenderTexture* ImageFilters::GetTarget(int step, RenderTexture* finalTarget, bool forceIntermediate) const
{
    return GetStepTarget(step, GetStepCount(finalTarget, forceIntermediate), finalTarget);
}

RenderTexture* ImageFilters::GetStepTarget(int step, int n, RenderTexture* finalTarget) const
{
    if (step >= n)
        return finalTarget;
    if ((n - step) % 2 == 0)
        return Is2DTexture(finalTarget) ? finalTarget : m_Temporary[1];
    return m_Temporary[0];
}

void ImageFilters::PrepareRenderTarget(RenderTexture* finalTarget, bool forceIntermediate)
{
    ReleaseTemporaryTextures();
    if (!AreImageFiltersAvailable())
        return;
    const int n = GetStepCount(finalTarget, forceIntermediate);
    if (n == 0)
        return;
    RenderBufferManager& pool = GetRenderBufferManager();
    if (n == 1 || Is2DTexture(finalTarget))
    {
        m_Temporary[0] = pool.GetTempBuffer(-1, -1, kDepthFormat24Stencil8, kRTFormatARGB32, false, false);
        return;
    }
    // Only the texture the scene is drawn into needs a depth buffer.
    const int sceneSlot = n % 2 == 0 ? 1 : 0;
    m_Temporary[1 - sceneSlot] = pool.GetTempBuffer(-1, -1, kDepthFormatNone, kRTFormatARGB32, false, false);
    m_Temporary[sceneSlot] =
        pool.GetTempBuffer(-1, -1, kDepthFormat24Stencil8, kRTFormatARGB32, false, false);
}

void ImageFilters::RunFilters(RenderTexture* finalTarget, bool forceIntermediate,
                              const ViewportRect& screenViewport)
{
    if (!AreImageFiltersAvailable())
        return;
    // A filter may remove itself or others while it runs: the steps keep
    // the count and targets of the start, and a removed filter's step
    // passes its source on unchanged so that the chain stays whole.
    const std::vector<ImageFilter*> filters = m_Filters;
    const int n = GetStepCount(finalTarget, forceIntermediate);
    for (int i = 0; i < int(filters.size()); ++i)
    {
        RenderTexture* source = GetStepTarget(i, n, finalTarget);
        RenderTexture* destination = GetStepTarget(i + 1, n, finalTarget);
        // The last filter draws into the camera's rectangle of the screen, not
        // over the whole window.
        std::optional<ScreenViewportOverride> screenRectangle;
        if (destination == nullptr)
            screenRectangle.emplace(screenViewport.x, screenViewport.y, screenViewport.width,
                                    screenViewport.height);
        if (std::find(m_Filters.begin(), m_Filters.end(), filters[i]) != m_Filters.end())
            filters[i]->RenderImageFilter(source, destination);
        else
            Blit(source, destination);
    }
    if (forceIntermediate && filters.empty() && finalTarget == nullptr && m_Temporary[0] != nullptr)
        CopyToScreen(*m_Temporary[0], screenViewport);
}

void ImageFilters::CopyToScreen(RenderTexture& scene, const ViewportRect& viewport)
{
    // Only the camera's rectangle of the screen takes the scene.
    RenderTexture::SetActive(nullptr, -1, RenderTexture::kKeepViewport);
    GetGfxDevice().SetViewport(viewport.x, viewport.y, viewport.width, viewport.height);
    if (Material* material = GetCopyMaterial())
        DrawBlitPasses(&scene, *material, -1);
}

void ImageFilters::ReleaseTemporaryTextures()
{
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    for (RenderTexture*& texture : m_Temporary)
    {
        if (pool != nullptr)
            pool->ReleaseTempBuffer(texture);
        texture = nullptr;
    }
}
