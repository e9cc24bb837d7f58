#include "Runtime/Camera/ImageFilters.h"

#include "Runtime/Camera/BuiltinShaderMaterial.h"
#include "Runtime/Camera/ViewportUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>

namespace
{
BuiltinShaderMaterial gBlitCopyMaterial("Internal-BlitCopy.shader");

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

bool IsFlipped(const Texture* source)
{
    return source != nullptr && source->GetTexelSize().y < 0.0f;
}

// Texture units 0 .. count-1 get the corner moved by their offset (in
// source texels); without offsets every unit gets the corner itself.
void DrawQuad(GfxDevice& device, const Texture* source, int count, const Vector2f* offsets)
{
    const bool flipped = IsFlipped(source);
    const float width = source != nullptr ? static_cast<float>(std::max(source->GetDataWidth(), 1)) : 1.0f;
    const float height = source != nullptr ? static_cast<float>(std::max(source->GetDataHeight(), 1)) : 1.0f;
    device.ImmediateBegin(kPrimitiveQuads);
    for (const Vector2f& corner : kCorners)
    {
        const float v = flipped ? 1.0f - corner.y : corner.y;
        device.ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
        if (count == 0)
            device.ImmediateTexCoordAll(corner.x, v, 0.0f);
        for (int unit = 0; unit < count; ++unit)
        {
            const float dv = offsets[unit].y / height;
            device.ImmediateTexCoord(unit, corner.x + offsets[unit].x / width, flipped ? v - dv : v + dv,
                                     0.0f);
        }
        device.ImmediateVertex(corner.x, corner.y, kQuadDepth);
    }
    device.ImmediateEnd();
}

// The shared start of every blit: the target, the source as "_MainTex" and
// the 0..1 projection; the matrices come back when the guard goes.
void PrepareBlit(GfxDevice& device, Texture* source, RenderTexture* destination, Material& material)
{
    RenderTexture::SetActive(destination);
    const FastPropertyName mainTexture = MakePropertyName("_MainTex");
    if (material.HasProperty(mainTexture))
        material.SetTexture(mainTexture, source);
    LoadOrthoMatrix(device, -1.0f, 100.0f);
}
} // namespace

void Blit(Texture* source, RenderTexture* destination)
{
    if (Material* material = gBlitCopyMaterial.Get())
        BlitWithMaterial(source, destination, *material, -1);
    else
        ErrorString("Graphics.Blit: the built-in copy shader is missing");
}

void BlitWithMaterial(Texture* source, RenderTexture* destination, Material& material, int pass)
{
    const int passCount = material.GetPassCount();
    if (pass >= passCount || pass < -1)
    {
        ErrorString("Invalid pass number for Graphics.Blit");
        return;
    }
    GfxDevice& device = GetGfxDevice();
    const SavedMatrices saved(device);
    PrepareBlit(device, source, destination, material);
    for (int i = pass == -1 ? 0 : pass; i < (pass == -1 ? passCount : pass + 1); ++i)
    {
        if (material.SetPass(i) != nullptr)
            DrawQuad(device, source, 0, nullptr);
    }
}

void BlitMultiTap(Texture* source, RenderTexture* destination, Material& material, int count,
                  const Vector2f* offsets)
{
    GfxDevice& device = GetGfxDevice();
    const SavedMatrices saved(device);
    PrepareBlit(device, source, destination, material);
    const FastPropertyName blurOffsets = MakePropertyName("_BlurOffsets");
    for (int i = 0; i < material.GetPassCount(); ++i)
    {
        if (count > 0)
            material.SetColor(blurOffsets, ColorRGBAf(offsets[0].x, offsets[0].y, 0.0f, 0.0f));
        if (material.SetPass(i) != nullptr)
            DrawQuad(device, source, count, offsets);
    }
}
