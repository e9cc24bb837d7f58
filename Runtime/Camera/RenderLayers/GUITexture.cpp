/*
 * Draws a texture with borders into a screen rect, through a property sheet made for the GUI
 * texture shader. The sheet depends on the texture and on its cached data size, so SetTexture
 * renews both, and a draw does so again when the texture's size or mip skip no longer matches the
 * cache. CacheTextureSize has to run before BuildSheet, which reads the cached size and not the
 * texture's. Drawing and hit testing share CalculateDrawRect and differ only in the area they
 * pass.
 */
#include "Runtime/Camera/RenderLayers/GUITexture.h"

#include "External/shaderlang/Library/PropertySheet.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/GUITextureDrawing.h"
#include "Runtime/Camera/RenderLayers/ScreenGUIDrawing.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/PowerOfTwo.h"
#include "Runtime/Shaders/Assets/Shader.h"

#include <algorithm>

MIVRA_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(GUITexture, kConcreteClass, &GUITexture::InitializeClass,
                                            &GUITexture::CleanupClass)
MIVRA_IMPLEMENT_SERIALIZE(GUITexture)

namespace
{
constexpr TransferMetaFlags kGUITextureSettingMetaFlag = 0x800;

// A texture without mipmaps counts as skipping none, so a change of the master texture limit does
// not make its sheet stale.
int MipSkipOf(const Texture& texture)
{
    return texture.HasMipMap() ? Texture::GetMasterTextureLimit() : 0;
}

// Clamps, then rounds to the nearest step: 0.5 becomes 127.5 + 0.5 = 128, and a channel above 1
// becomes 255.
UInt8 ToByte(float channel)
{
    return static_cast<UInt8>(std::clamp(channel, 0.0f, 1.0f) * 255.0f + 0.5f);
}
} // namespace

// The sheet and the cached size are not transferred; they are made again after loading.
template <class TransferFunction> void GUITexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.TransferWithTypeString(m_Texture, "m_Texture", "PPtr<Texture>", kGUITextureSettingMetaFlag);
    transfer.Transfer(m_Color, "m_Color", kGUITextureSettingMetaFlag);
    transfer.Transfer(m_PixelInset, "m_PixelInset");
    transfer.TransferWithTypeString(m_LeftBorder, "m_LeftBorder", "int");
    transfer.TransferWithTypeString(m_RightBorder, "m_RightBorder", "int");
    transfer.TransferWithTypeString(m_TopBorder, "m_TopBorder", "int");
    transfer.TransferWithTypeString(m_BottomBorder, "m_BottomBorder", "int");
}

GUITexture::GUITexture(BaseAllocator* allocator, ObjectCreationMode mode)
    : GUIElement(allocator, mode), m_CachedMipSkip(Texture::GetMasterTextureLimit())
{
}

GUITexture::~GUITexture() = default;

void GUITexture::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // The cached size need not be the loaded texture's yet; the first draw compares the two and
    // rebuilds the sheet if they differ.
    BuildSheet();
}

void GUITexture::CacheTextureSize(const Texture& texture)
{
    m_CachedDataWidth = texture.GetDataWidth();
    m_CachedDataHeight = texture.GetDataHeight();
    m_CachedMipSkip = MipSkipOf(texture);
}

void GUITexture::BuildSheet()
{
    Shader* shader = GetGUITextureShader();
    Texture* texture = GetTexture();
    // An earlier sheet stays in place here. It is not drawn with in this state, as
    // RenderGUIElement also stops without a texture or a shader.
    if (shader == nullptr || texture == nullptr)
        return;
    m_Sheet = CreatePropertySheetForShader(*shader);
    // The last argument is true only when both cached sides are powers of two: 256 by 128 passes,
    // 256 by 100 does not.
    if (m_Sheet != nullptr)
        SetGUITextureOnSheet(*m_Sheet, *texture,
                             IsPowerOfTwo(m_CachedDataWidth) && IsPowerOfTwo(m_CachedDataHeight));
}

void GUITexture::CleanupClass()
{
    ForgetGUITextureMaterial();
}

void GUITexture::ResetToDefaults()
{
    Super::ResetToDefaults();
    // Comes out as 128 in each of the four vertex color channels.
    m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    m_PixelInset = Rectf(0, 0, 0, 0);
    SetBorders(0, 0, 0, 0);
}

Texture* GUITexture::GetTexture() const
{
    return m_Texture;
}

void GUITexture::SetTexture(Texture* texture)
{
    m_Texture = texture;
    // Clearing the texture leaves the old size cached; it is compared again once there is a
    // texture to draw.
    if (texture != nullptr)
        CacheTextureSize(*texture);
    BuildSheet();
}

void GUITexture::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    BuildSheet();
    SetDirty();
}

ColorRGBA32 GUITexture::GetVertexColor() const
{
    ColorRGBA32 color;
    color.r = ToByte(m_Color.r);
    color.g = ToByte(m_Color.g);
    color.b = ToByte(m_Color.b);
    color.a = ToByte(m_Color.a);
    return color;
}

void GUITexture::SetPixelInset(const Rectf& inset)
{
    m_PixelInset = inset;
    SetDirty();
}

void GUITexture::SetBorders(int left, int right, int top, int bottom)
{
    m_LeftBorder = left;
    m_RightBorder = right;
    m_TopBorder = top;
    m_BottomBorder = bottom;
}

// The transform gives a center and size as fractions of the area, and the inset then moves the
// rect and adds to its size in pixels. In an area 800 wide, position 0.5, scale 0.25 and an inset
// of x 10 and width 20 give edges at 310 and 530, so a width of 220. At scale 0 the inset alone
// sets the size.
Rectf GUITexture::CalculateDrawRect(const Rectf& area) const
{
    const Transform* transform = QueryComponent<Transform>();
    const Vector3f position = transform != nullptr ? transform->GetWorldPosition() : Vector3f(0, 0, 0);
    const Vector3f scale = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1, 1, 1);
    const Rectf& inset = m_PixelInset;
    const float xMin = (position.x - scale.x * 0.5f) * area.width + inset.x;
    const float yMin = (position.y - scale.y * 0.5f) * area.height + inset.y;
    const float xMax = (position.x + scale.x * 0.5f) * area.width + inset.x + inset.width;
    const float yMax = (position.y + scale.y * 0.5f) * area.height + inset.y + inset.height;
    return Rectf(xMin, yMin, xMax - xMin, yMax - yMin);
}

Rectf GUITexture::GetScreenRect(Camera* camera)
{
    return CalculateDrawRect(GetScreenGUIArea(camera));
}

void GUITexture::RenderGUIElement()
{
    Texture* texture = GetTexture();
    if (texture == nullptr)
        return;
    // Catches a texture that changed size, or a changed master texture limit, since the sheet was
    // made.
    if (texture->GetDataWidth() != m_CachedDataWidth || texture->GetDataHeight() != m_CachedDataHeight ||
        MipSkipOf(*texture) != m_CachedMipSkip)
    {
        CacheTextureSize(*texture);
        BuildSheet();
    }
    // A texture found only now (loaded late): the sheet is made before its first draw.
    if (m_Sheet == nullptr)
        BuildSheet();
    Shader* shader = GetGUITextureShader();
    // BuildSheet gives up without a word when it lacks a shader, so the sheet may still be
    // missing.
    if (m_Sheet == nullptr || shader == nullptr)
        return;
    const Rectf area = GetCurrentCameraPixelRect();
    ScreenGUIMatrices matrices;
    // The rect below is in pixels of this same area, so matrix and rect have to be made from one
    // value.
    matrices.LoadPixelMatrix(area);
    DrawGUITextureYUp(CalculateDrawRect(area), *texture,
                      {m_LeftBorder, m_RightBorder, m_TopBorder, m_BottomBorder}, GetVertexColor(), *shader,
                      *m_Sheet);
}
