#include "Runtime/Camera/GUITextureDrawing.h"

#include "Runtime/Camera/BuiltinShaderMaterial.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
BuiltinShaderMaterial gDefaultGUITextureMaterial("Internal-GUITexture.shader");

// Four edges of a bordered span: the outer ends and the inner ends of the
// two borders.
struct Span
{
    float edges[4];
};

Span MakeSpan(float start, float end, float startBorder, float endBorder)
{
    return {{start, start + startBorder, end - endBorder, end}};
}

// Up to nine quads; empty ones (no border) draw nothing visible.
void DrawBorderedQuads(GfxDevice& device, const Span& x, const Span& y, const Span& u, const Span& v)
{
    device.ImmediateBegin(kPrimitiveQuads);
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
        {
            const int corners[4][2] = {
                {column, row}, {column + 1, row}, {column + 1, row + 1}, {column, row + 1}};
            for (const auto& corner : corners)
            {
                device.ImmediateTexCoordAll(u.edges[corner[0]], v.edges[corner[1]], 0.0f);
                device.ImmediateVertex(x.edges[corner[0]], y.edges[corner[1]], 0.0f);
            }
        }
    }
    device.ImmediateEnd();
}
} // namespace

void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect,
                    const GUITextureBorders& borders, const ColorRGBA32& color, Material* material)
{
    if (texture == nullptr)
    {
        ErrorString("DrawGUITexture: texture is null");
        return;
    }
    if (material == nullptr)
        material = gDefaultGUITextureMaterial.Get();
    if (material == nullptr)
        return;
    const float width = static_cast<float>(texture->GetDataWidth() > 0 ? texture->GetDataWidth() : 1);
    const float height = static_cast<float>(texture->GetDataHeight() > 0 ? texture->GetDataHeight() : 1);
    const Span x = MakeSpan(screenRect.x, screenRect.x + screenRect.width, static_cast<float>(borders.left),
                            static_cast<float>(borders.right));
    const Span y = MakeSpan(screenRect.y, screenRect.y + screenRect.height, static_cast<float>(borders.top),
                            static_cast<float>(borders.bottom));
    const Span u =
        MakeSpan(sourceRect.x, sourceRect.x + sourceRect.width, borders.left / width, borders.right / width);
    // The top of the screen rectangle shows the top of the texture region.
    const Span v = MakeSpan(sourceRect.y + sourceRect.height, sourceRect.y, -borders.top / height,
                            -borders.bottom / height);

    material->SetTexture(MakePropertyName("_MainTex"), texture);
    GfxDevice& device = GetGfxDevice();
    for (int pass = 0; pass < material->GetPassCount(); ++pass)
    {
        if (material->SetPass(pass) == nullptr)
            continue;
        device.ImmediateColor(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
        DrawBorderedQuads(device, x, y, u, v);
    }
}
