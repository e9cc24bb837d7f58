#pragma once
// A texture as a screen rectangle that follows the viewport: the transform's
// position is the centre and its scale the size, both as fractions of the
// viewport, and the pixel inset adds a fixed offset and size. The borders
// keep the texture's edges unstretched (nine-slice).

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/RenderLayers/GUIElement.h"
#include "Runtime/Math/Color.h"

#include <memory>

class Texture;
namespace ShaderLang
{
class PropertySheet;
}

class GUITexture : public GUIElement
{
    MIVRA_DECLARE_OBJECT_CLASS(GUITexture, GUIElement, 131)
    MIVRA_DECLARE_SERIALIZE()

    GUITexture(BaseAllocator* allocator, ObjectCreationMode mode);
    ~GUITexture() override;
    static void InitializeClass() {}
    // Forgets the shared GUI texture material; the next draw makes a new one.
    static void CleanupClass();

    void ResetToDefaults() override;
    void OnAfterLoad(int mode) override;
    void RenderGUIElement() override;
    Rectf GetScreenRect(Camera* camera) override;

    // Null when unset or not loadable.
    Texture* GetTexture() const;
    void SetTexture(Texture* texture);
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color);
    // Each channel clamped to [0, 1].
    ColorRGBA32 GetVertexColor() const;
    const Rectf& GetPixelInset() const { return m_PixelInset; }
    void SetPixelInset(const Rectf& inset);
    void SetBorders(int left, int right, int top, int bottom);
    // In the area's pixels, y upward; only the area's size counts.
    Rectf CalculateDrawRect(const Rectf& area) const;
    // Null until a texture was found to draw.
    const ShaderLang::PropertySheet* GetPropertySheet() const { return m_Sheet.get(); }

private:
    // The element's own copy of the GUI texture shader's properties, made
    // again only when the texture or its size changes.
    void BuildSheet();
    void CacheTextureSize(const Texture& texture);

    PPtr<Texture> m_Texture;
    ColorRGBAf m_Color{0.5f, 0.5f, 0.5f, 0.5f};
    Rectf m_PixelInset{0, 0, 0, 0};
    int m_LeftBorder = 0;
    int m_RightBorder = 0;
    int m_TopBorder = 0;
    int m_BottomBorder = 0;
    std::unique_ptr<ShaderLang::PropertySheet> m_Sheet;
    int m_CachedDataWidth = 0;
    int m_CachedDataHeight = 0;
    int m_CachedMipSkip;
};
