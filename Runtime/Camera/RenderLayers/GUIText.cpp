/*
 * Lays out one string and either measures or draws it. Both paths pick the font through
 * GetFontAndMaterial, fill a temporary generator through SetupTextMeshGenerator and place the
 * result by the transform and the pixel offset. The placement is written out in each path, so a
 * change to one has to be made in the other or hit tests drift from the picture. Loading old data
 * takes two steps: Transfer flags an old line spacing and OnAfterLoad converts it.
 */
#include "Runtime/Camera/RenderLayers/GUIText.h"

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/RenderLayers/ScreenGUIDrawing.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Filters/Misc/TextMeshGenerator.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/VBO.h"
#include "Runtime/Math/Rounding.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>

MIVRA_IMPLEMENT_OBJECT_CLASS(GUIText, kConcreteClass)
MIVRA_IMPLEMENT_SERIALIZE(GUIText)

namespace
{
constexpr TransferMetaFlags kGUITextSettingMetaFlag = 0x800;
// Position and first texture coordinate.
constexpr unsigned kTextVertexChannels = 1 | 8;
// The viewport fraction that one layout unit covers in scaled text at a transform scale of 1: a
// layout 4 units wide covers 0.2 of the viewport.
constexpr float kScaledTextSize = 0.05f;

// The built-in font whose material was last checked, so that a missing
// material is reported once per font found.
int s_CheckedDefaultFont = 0;

struct TransformValues
{
    Vector3f position{0, 0, 0};
    Vector3f scale{1, 1, 1};
};

// Without a transform the defaults stand, which puts the text at the viewport's origin at its
// plain size.
TransformValues GetTransformValues(const GUIText& text)
{
    TransformValues values;
    if (const Transform* transform = text.QueryComponent<Transform>())
    {
        values.position = transform->GetWorldPosition();
        values.scale = transform->GetWorldScaleLossy();
    }
    return values;
}
} // namespace

template <class TransferFunction> void GUIText::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Text, "m_Text", kGUITextSettingMetaFlag);
    transfer.Transfer(m_Anchor, "m_Anchor", kGUITextSettingMetaFlag);
    transfer.Transfer(m_Alignment, "m_Alignment", kGUITextSettingMetaFlag);
    transfer.Transfer(m_PixelOffset, "m_PixelOffset");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_TabSize, "m_TabSize");
    transfer.Transfer(m_Font, "m_Font");
    transfer.Transfer(m_Material, "m_Material");
    transfer.TransferWithTypeString(m_FontSize, "m_FontSize", "int");
    transfer.TransferWithTypeString(m_FontStyle, "m_FontStyle", "int");
    transfer.Transfer(m_PixelCorrect, "m_PixelCorrect");
    // Comes after the field's own transfer, so that it overrides the member's default of true.
    // Version 1 data takes this branch and the next.
    if (transfer.IsVersion(1))
        m_PixelCorrect = false;
    // Only marks the value; the conversion needs the font and is left to OnAfterLoad.
    if (transfer.IsVersionAtMost(2))
        m_LineSpacingIsOffset = true;
}

GUIText::GUIText(BaseAllocator* allocator, ObjectCreationMode mode) : GUIElement(allocator, mode) {}

// The text, font, material, font size and font style are not touched here.
void GUIText::ResetToDefaults()
{
    Super::ResetToDefaults();
    m_PixelCorrect = true;
    m_Anchor = 0;
    m_Alignment = 0;
    m_LineSpacing = 1;
    m_TabSize = 4;
    m_PixelOffset = Vector2f(0, 0);
}

void GUIText::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    if (!m_LineSpacingIsOffset)
        return;
    // Cleared before converting, so that a second OnAfterLoad does not take the finished factor
    // for an offset again.
    m_LineSpacingIsOffset = false;
    // GetFont falls back to the built-in font, so the offset of a text without a font is converted
    // against that one.
    m_LineSpacing = LineSpacingFactorFromOffset(GetFont(), m_LineSpacing);
}

Font* GUIText::GetFont() const
{
    if (Font* font = m_Font)
        return font;
    return GetBuiltinFont();
}

void GUIText::SetFont(PPtr<Font> font)
{
    m_Font = font;
    SetDirty();
}

void GUIText::SetMaterial(Material* material)
{
    m_Material = material;
    SetDirty();
}

void GUIText::SetAnchor(int anchor)
{
    m_Anchor = static_cast<SInt16>(anchor);
    SetDirty();
}

void GUIText::SetAlignment(int alignment)
{
    m_Alignment = static_cast<SInt16>(alignment);
    SetDirty();
}

void GUIText::SetPixelOffset(const Vector2f& offset)
{
    m_PixelOffset = offset;
    SetDirty();
}

void GUIText::SetLineSpacing(float spacing)
{
    m_LineSpacing = spacing;
    SetDirty();
}

void GUIText::SetTabSize(float size)
{
    m_TabSize = size;
    SetDirty();
}

void GUIText::SetFontSize(int size)
{
    m_FontSize = size;
    SetDirty();
}

void GUIText::SetFontStyle(int style)
{
    m_FontStyle = style;
    SetDirty();
}

// Font and material are filled in separately. A text with its own material but no font gets the
// built-in font drawn with that material; a font without a default material keeps its own glyphs
// and borrows the built-in font's material.
std::pair<Font*, Material*> GUIText::GetFontAndMaterial() const
{
    Font* font = m_Font;
    Material* material = m_Material;
    if (material == nullptr && font != nullptr)
        material = font->GetDefaultMaterial();
    if (font != nullptr && material != nullptr)
        return {font, material};
    // Reached only when the font or the material is still missing, so a text that has both never
    // depends on the built-in font.
    Font* builtin = GetBuiltinFont();
    if (builtin == nullptr)
    {
        ErrorString("Couldn't load default font!");
        return {nullptr, nullptr};
    }
    if (builtin->GetInstanceID() != s_CheckedDefaultFont)
    {
        s_CheckedDefaultFont = builtin->GetInstanceID();
        if (builtin->GetDefaultMaterial() == nullptr)
        {
            ErrorString("Couldn't load default font material!");
            return {nullptr, nullptr};
        }
    }
    if (font == nullptr)
        font = builtin;
    if (material == nullptr)
        material = builtin->GetDefaultMaterial();
    return {font, material};
}

// Drawing and measuring both set up their generator here, which gives them the same layout for the
// same font.
void GUIText::SetupTextMeshGenerator(TextMeshGenerator& generator, Font* font) const
{
    generator.SetFont(font);
    generator.SetText(m_Text);
    generator.m_OffsetZ = 0;
    generator.m_Alignment = m_Alignment;
    generator.m_Anchor = m_Anchor;
    generator.m_LineSpacing = m_LineSpacing;
    generator.m_PixelCorrect = m_PixelCorrect;
    generator.m_FontSize = m_FontSize;
    generator.m_FontStyle = m_FontStyle;
    // The size and tab width follow the font the generator reports, not the parameter, and allow
    // for there being none.
    Font* layoutFont = generator.GetFont();
    const bool grid = layoutFont != nullptr && layoutFont->IsGridFont();
    // Only scaled text in a font that is not a grid font is laid out at 0.1; a grid font keeps 1
    // in both modes.
    generator.m_CharacterSize = !m_PixelCorrect && !grid ? 0.1f : 1.0f;
    // The tab size counts the font's tab units: 4 tabs of a unit 8 wide give 32.
    generator.m_TabSize = layoutFont != nullptr ? m_TabSize * layoutFont->GetTabUnitWidth() : 0.0f;
}

Rectf GUIText::GetScreenRect(Camera* camera)
{
    Font* font = m_Text.empty() ? nullptr : GetFontAndMaterial().first;
    // The empty rect has no inside: HitTest needs a point below the right edge and not below the
    // left, and here the two are equal.
    if (font == nullptr)
        return Rectf(0, 0, 0, 0);
    TextMeshGenerator generator;
    SetupTextMeshGenerator(generator, font);
    AABB bounds;
    generator.GetBounds(bounds);
    const Vector3f& c = bounds.m_Center;
    const Vector3f& e = bounds.m_Extent;
    const TransformValues t = GetTransformValues(*this);
    // Positions are scaled by the window because GUILayer::HitTest spreads the viewport over the
    // window in the same way before it asks.
    const Rectf window = GetScreenGUIWindowRect();
    if (m_PixelCorrect)
    {
        // The anchor is rounded before the bounds are added, as in the draw. With a window 800
        // wide, a position of 0.5 and an offset of 10 it is 410; bounds with center 20 and extent
        // 15 at a k of 1 then start at 415 and are 30 wide.
        const float ox = RoundHalfUp(window.width * t.position.x + m_PixelOffset.x);
        const float oy = RoundHalfUp(window.height * t.position.y + m_PixelOffset.y);
        // Turns layout units into pixels: a grid pixel scale of 2 makes a layout 60 units wide
        // measure 30 pixels.
        const float k = 1.0f / font->GetGridPixelScale();
        return Rectf(c.x * k + ox - e.x * k, c.y * k + oy - e.y * k, 2 * e.x * k, 2 * e.y * k);
    }
    const float sx = kScaledTextSize * t.scale.x;
    const float sy = kScaledTextSize * t.scale.y;
    const Rectf area = GetScreenGUIArea(camera);
    // Worked out as a viewport fraction, so the pixel offset is divided by the area: 40 pixels of
    // 800 add 0.05. An area without width drops the offset instead of dividing by zero.
    const float centerX = (area.width != 0 ? m_PixelOffset.x / area.width : 0) + t.position.x + c.x * sx;
    const float centerY = (area.height != 0 ? m_PixelOffset.y / area.height : 0) + t.position.y + c.y * sy;
    // With position 0.5, center 2, extent 2 and sx 0.05, the center is 0.6 and the left edge 0.5:
    // in a window 800 wide the rect starts at 400 and is 160 wide.
    return Rectf((centerX - e.x * sx) * window.width, (centerY - e.y * sy) * window.height,
                 2 * e.x * sx * window.width, 2 * e.y * sy * window.height);
}

void GUIText::RenderGUIElement()
{
    if (m_Text.empty())
        return;
    const auto [font, material] = GetFontAndMaterial();
    // Tested one by one, since a font can be found without a material, or a material without a
    // shader.
    if (font == nullptr || material == nullptr || material->GetShader() == nullptr)
        return;
    TextMeshGenerator generator;
    SetupTextMeshGenerator(generator, font);
    // Bounds the space to reserve at four vertices and six indices a character: 10 characters ask
    // for 40 and 60.
    const int n =
        std::min(static_cast<int>(generator.GetText().size()), TextMeshGenerator::kMaxLaidOutCharacters);
    DynamicVBO& vbo = GetGfxDevice().GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    if (n == 0 ||
        !vbo.GetChunk(kTextVertexChannels, 4 * n, 6 * n, DynamicVBO::kIndexedTriangles, &vertices, &indices))
        return;
    int vertexCount = 0;
    int indexCount = 0;
    AABB bounds;
    generator.Generate(static_cast<TextVertex*>(vertices), static_cast<UInt16*>(indices), vertexCount,
                       indexCount, bounds);
    // Released with the counts Generate gave back, as the reserved sizes are only upper bounds.
    vbo.ReleaseChunk(vertexCount, indexCount);

    ScreenGUIMatrices saved;
    const Rectf area = GetCurrentCameraPixelRect();
    const TransformValues t = GetTransformValues(*this);
    Matrix4x4f view;
    if (m_PixelCorrect)
    {
        saved.LoadPixelMatrix(area);
        const float k = 1.0f / font->GetGridPixelScale();
        // The rounded anchor is translated first and the scale applied inside it, so k shrinks the
        // glyphs around the anchor without moving it off its whole pixel.
        view.SetTranslate(Vector3f(RoundHalfUp(area.width * t.position.x + m_PixelOffset.x),
                                   RoundHalfUp(area.height * t.position.y + m_PixelOffset.y), 0));
        view.Scale(Vector3f(k, k, 1));
    }
    else
    {
        Matrix4x4f projection;
        // Maps 0 to 1 onto the viewport on both axes, so the transform's position can be used
        // unchanged.
        projection.SetOrtho(0, 1, 0, 1, -1, 100);
        saved.LoadProjectionMatrix(projection);
        view.SetTranslate(Vector3f(t.position.x + (area.width != 0 ? m_PixelOffset.x / area.width : 0),
                                   t.position.y + (area.height != 0 ? m_PixelOffset.y / area.height : 0), 0));
        view.Scale(Vector3f(kScaledTextSize * t.scale.x, kScaledTextSize * t.scale.y, 1));
    }
    GetGfxDevice().SetViewMatrix(view);
    Shader& shader = *material->GetShader();
    for (int pass = 0; pass < material->GetPassCount(); ++pass)
    {
        // A pass that yields no channels is skipped. The others draw the same chunk, so the text
        // is laid out once however many passes there are.
        if (const ChannelAssigns* channels = material->SetPassWithShader(pass, shader, 0))
            vbo.DrawChunk(*channels);
    }
}
