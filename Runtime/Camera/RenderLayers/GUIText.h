#pragma once
// One string in screen space: the transform's position is the anchor point
// as a fraction of the viewport. Pixel-correct text is drawn at the font's
// pixel size and snapped to whole pixels; scaled text is laid out at a tenth
// of it and follows the viewport through the transform's scale. Nothing is
// kept between draws: every draw and measure lays the text out again.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/RenderLayers/GUIElement.h"
#include "Runtime/Math/Vector2.h"

#include <string>
#include <utility>

class Font;
class Material;
class TextMeshGenerator;

class GUIText : public GUIElement
{
    MIVRA_DECLARE_OBJECT_CLASS(GUIText, GUIElement, 132)
    MIVRA_DECLARE_SERIALIZE()

    GUIText(BaseAllocator* allocator, ObjectCreationMode mode);

    void ResetToDefaults() override;
    void OnAfterLoad(int mode) override;
    void RenderGUIElement() override;
    Rectf GetScreenRect(Camera* camera) override;

    const std::string& GetText() const { return m_Text; }
    void SetText(const std::string& text) { m_Text = text; }
    // The built-in font when none is set.
    Font* GetFont() const;
    // Stored by instance ID; a reference to anything else reads as no font.
    void SetFont(PPtr<Font> font);
    void SetMaterial(Material* material);
    // The material drawn with: its own, the font's, or the built-in font's.
    Material* GetMaterial() const { return GetFontAndMaterial().second; }
    // Both null when the built-in font is needed and cannot be had.
    std::pair<Font*, Material*> GetFontAndMaterial() const;
    void SetupTextMeshGenerator(TextMeshGenerator& generator, Font* font) const;

    bool GetPixelCorrect() const { return m_PixelCorrect; }
    void SetPixelCorrect(bool pixelCorrect) { m_PixelCorrect = pixelCorrect; }
    // Anchor and alignment keep the low 16 bits of what they are given.
    int GetAnchor() const { return m_Anchor; }
    void SetAnchor(int anchor);
    int GetAlignment() const { return m_Alignment; }
    void SetAlignment(int alignment);
    const Vector2f& GetPixelOffset() const { return m_PixelOffset; }
    void SetPixelOffset(const Vector2f& offset);
    float GetLineSpacing() const { return m_LineSpacing; }
    void SetLineSpacing(float spacing);
    float GetTabSize() const { return m_TabSize; }
    void SetTabSize(float size);
    // 0 is the font's own size.
    int GetFontSize() const { return m_FontSize; }
    void SetFontSize(int size);
    int GetFontStyle() const { return m_FontStyle; }
    void SetFontStyle(int style);

private:
    std::string m_Text;
    SInt16 m_Alignment = 0;
    SInt16 m_Anchor = 0;
    float m_LineSpacing = 1;
    float m_TabSize = 4;
    bool m_PixelCorrect = true;
    Vector2f m_PixelOffset{0, 0};
    int m_FontSize = 0;
    int m_FontStyle = 0;
    PPtr<Font> m_Font;
    PPtr<Material> m_Material;
    // Older data stored the line spacing as an addition to the font's; it is
    // converted once the font can be had.
    bool m_LineSpacingIsOffset = false;
};
