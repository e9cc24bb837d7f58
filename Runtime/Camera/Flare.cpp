/*
 * Draws a flare as a row of textured quads on the line from a light's point through the centre of
 * the view. The elements say where on that line each quad sits, how large it is and which image of
 * the shared texture it shows. Render measures the texture's half texel when it is not yet known,
 * asks GetImageRect for each element's part of the texture, and writes all quads into one chunk of
 * the dynamic vertex buffer, drawn with a single call.
 */
#include "Runtime/Camera/Flare.h"

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Camera/CameraSpaceDevice.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/opengl/VBO.h"
#include "Runtime/Graphics/Texture.h"

#include <cmath>

MIVRA_IMPLEMENT_OBJECT_CLASS(Flare, kConcreteClass)
MIVRA_IMPLEMENT_SERIALIZE(Flare)

namespace
{
constexpr TransferMetaFlags kFlareSettingMetaFlag = 0x800;
constexpr int kQuadVertexCount = 4;
} // namespace

// The names are passed as strings apart from the members, so renaming a member does not change the
// name the transfer is given.
template <class TransferFunction> void FlareElement::Transfer(TransferFunction& transfer)
{
    transfer.TransferWithTypeString(m_ImageIndex, "m_ImageIndex", "unsigned int", kFlareSettingMetaFlag);
    transfer.Transfer(m_Position, "m_Position", kFlareSettingMetaFlag);
    transfer.Transfer(m_Size, "m_Size", kFlareSettingMetaFlag);
    transfer.Transfer(m_Color, "m_Color", kFlareSettingMetaFlag);
    transfer.Transfer(m_UseLightColor, "m_UseLightColor");
    transfer.Transfer(m_Rotate, "m_Rotate");
    transfer.Transfer(m_Zoom, "m_Zoom");
    transfer.Transfer(m_Fade, "m_Fade");
}

template <class TransferFunction> void Flare::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.TransferWithTypeString(m_FlareTexture, "m_FlareTexture", "PPtr<Texture>", kFlareSettingMetaFlag);
    transfer.TransferWithTypeString(m_TextureLayout, "m_TextureLayout", "int", kFlareSettingMetaFlag);
    transfer.Transfer(m_Elements, "m_Elements", kFlareSettingMetaFlag);
    transfer.Transfer(m_UseFog, "m_UseFog");
}

Flare::Flare(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode) {}

void Flare::ResetToDefaults()
{
    Super::ResetToDefaults();
    m_Elements.assign(1, FlareElement());
    m_UseFog = true;
    m_TextureLayout = 0;
}

void Flare::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // -1 marks the half texel as not measured, so the next Render reads it from the texture that
    // was loaded.
    m_HalfTexelWidth = -1.0f;
    m_HalfTexelHeight = -1.0f;
}

Texture* Flare::GetTexture() const
{
    return m_FlareTexture;
}

// Without a texture both values become 0, not -1, so Render does not measure again while they
// stand.
void Flare::ComputeHalfTexel()
{
    const Texture* texture = GetTexture();
    m_HalfTexelWidth = texture != nullptr ? 0.5f * texture->GetTexelSize().x : 0.0f;
    m_HalfTexelHeight = texture != nullptr ? 0.5f * texture->GetTexelSize().y : 0.0f;
}

namespace
{
// Cell (row, column) of an n x n grid of cells of size `cell`.
FlareImageRect GridCell(int row, int column, float cell, float hu, float hv)
{
    return {cell * float(column) + hu, cell * float(row) + hv, cell * float(column + 1) - hu,
            cell * float(row + 1) - hv};
}
} // namespace

// Needs the half texels to be measured already. They pull the edges inwards so that filtering does
// not blend in the neighbouring image.
FlareImageRect Flare::GetImageRect(int index) const
{
    const float hu = m_HalfTexelWidth;
    const float hv = m_HalfTexelHeight;
    switch (m_TextureLayout)
    {
    // The large image fills the first half of v; images 1 to 4 form two columns below it. Index 4
    // gives column 3 % 2 = 1 and row 3 / 2 = 1, so u runs from 0.5 to 1 and v from 0.75 to 1
    // before the inset.
    case 0: // one large, four small
        if (index == 0)
            return {hu, hv, 1.0f - hu, 0.5f - hv};
        return {0.5f * float((index - 1) % 2) + hu, 0.5f + 0.25f * float((index - 1) / 2) + hv,
                0.5f * float((index - 1) % 2 + 1) - hu, 0.5f + 0.25f * float((index - 1) / 2 + 1) - hv};
    case 1: // one large, two medium, eight small
        if (index == 0)
            return {0.0f, 0.0f, 1.0f - hu, 0.5f - hv};
        if (index == 1)
            return {0.0f, 0.5f, 0.5f - hu, 0.75f - hv};
        if (index == 2)
            return {0.0f, 0.75f, 0.5f - hu, 1.0f - hv};
        // Images 3 to 10 fill the remaining quarter in two columns and four rows. Index 10 gives
        // column 7 % 2 = 1 and row 7 / 2 = 3: u from 0.75 and v from 0.875, both to 1.
        return {0.5f + 0.25f * float((index - 3) % 2) + hu, 0.5f + 0.125f * float((index - 3) / 2) + hv,
                0.5f + 0.25f * float((index - 3) % 2 + 1) - hu,
                0.5f + 0.125f * float((index - 3) / 2 + 1) - hv};
    default:
        break;
    }
    // A layout below 0 has no grid: the whole texture is its one image.
    const int n = m_TextureLayout >= 2 ? m_TextureLayout - 1 : 1;
    // Images are counted row by row. Layout 4 is a 3 x 3 grid, where index 5 is row 1, column 2.
    return GridCell(index / n, index % n, 1.0f / float(n), hu, hv);
}

void Flare::Render(const Vector3f& p, float brightness, const ColorRGBAf& tint,
                   const ChannelAssigns& channels, DynamicVBO& vbo)
{
    // Testing the width is enough, as ComputeHalfTexel sets both values together.
    if (m_HalfTexelWidth == -1.0f)
        ComputeHalfTexel();
    // The direction from the view's centre to the point, for rotated elements. It stays (1, 0)
    // when the point is so near the centre that dividing by the length would be unstable.
    float dx = 1.0f;
    float dy = 0.0f;
    const float lengthSquared = p.x * p.x + p.y * p.y;
    if (lengthSquared > 0.00001f)
    {
        const float length = std::sqrt(lengthSquared);
        dx = p.x / length;
        dy = p.y / length;
    }
    // A fog factor of 0.25 leaves three quarters of the brightness. This comes before the loop
    // because brightness drives both the fading and the size of zooming elements.
    if (m_UseFog)
    {
        if (const RenderSettings* settings = GetRenderSettings())
            brightness *= 1.0f - settings->CalculateFogFactor(p.z);
    }

    const int vertexCount = kQuadVertexCount * int(m_Elements.size());
    void* vertices = nullptr;
    void* indices = nullptr;
    // Nothing has been written when the chunk is refused, so returning here leaves nothing to
    // release.
    if (m_Elements.empty() ||
        !vbo.GetChunk(kCameraSpaceVertexChannels, vertexCount, 0, DynamicVBO::kQuads, &vertices, &indices))
        return;
    CameraSpaceVertex* out = static_cast<CameraSpaceVertex*>(vertices);
    for (const FlareElement& element : m_Elements)
    {
        const FlareImageRect rect = GetImageRect(int(element.m_ImageIndex));
        // Flips v: an image from 0 to 0.5 is read from 1 to 0.5.
        const float tA = 1.0f - rect.vA;
        const float tB = 1.0f - rect.vB;
        const float k = element.m_Zoom ? 0.01f * brightness : 0.01f;
        // Growing with depth cancels the perspective division, so the size on screen does not
        // depend on the distance. At depth 5, size 10 without zoom gives 0.01 * 5 * 10 = 0.5.
        const float h = k * p.z * element.m_Size;
        // (a, b) is the offset of one corner. Turned, it points along the direction at 1.4 h,
        // close to the 1.414 h of the upright square's corner, so both kinds look about equally
        // large.
        const float a = element.m_Rotate ? 1.4f * h * dx : h;
        const float b = element.m_Rotate ? 1.4f * h * dy : h;
        // Position 0 is at the point itself, 1 at the view's centre and 2 mirrored beyond it: with
        // p.x = 3, position 1.5 gives -1.5.
        const float cx = (1.0f - element.m_Position) * p.x;
        const float cy = (1.0f - element.m_Position) * p.y;

        const ColorRGBAf& e = element.m_Color;
        ColorRGBAf color(e.r, e.g, e.b, e.a);
        if (element.m_UseLightColor)
            color = ColorRGBAf(e.r * tint.r, e.g * tint.g, e.b * tint.b, e.a * tint.a);
        // Without the light colour the element always fades with the brightness.
        const float scale = !element.m_UseLightColor || element.m_Fade ? brightness : 1.0f;
        const ColorRGBA32 bytes(
            ColorRGBAf(color.r * scale, color.g * scale, color.b * scale, color.a * scale));
        // Each corner's offset is the one before it turned by 90 degrees, so the quad stays square
        // for whatever a and b are.
        const float corners[kQuadVertexCount][4] = {{cx - a, cy - b, rect.uB, tA},
                                                    {cx + b, cy - a, rect.uA, tA},
                                                    {cx + a, cy + b, rect.uA, tB},
                                                    {cx - b, cy + a, rect.uB, tB}};
        for (const auto& corner : corners)
            *out++ = {corner[0], corner[1], p.z, bytes.r, bytes.g, bytes.b, bytes.a, corner[2], corner[3]};
    }
    // The count must match what the loop wrote, four vertices per element, and the chunk is
    // released before it is drawn.
    vbo.ReleaseChunk(vertexCount, 0);
    vbo.DrawChunk(channels);
}
