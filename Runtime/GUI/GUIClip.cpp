/*
 * Keeps the nested clip areas of the GUI while an event is handled, and rewrites the event's mouse
 * position and movement into the coordinates of the innermost one. Begin opens a huge base area,
 * Push adds an area cut to its parent, Pop returns to the parent and End removes the base. The
 * first three apply the new top entry, which derives the results from it and the stored screen
 * mouse positions; on a repaint this also sets up the device. The state is one global without a
 * lock. A small texture with a transparent border is published for clipping what is drawn.
 */
#include "Runtime/GUI/GUIClip.h"

#include "External/shaderlang/Library/PropertySheet.h"
#include "External/shaderlang/Library/TexEnv.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/RenderLayers/ScreenGUIDrawing.h"
#include "Runtime/Camera/ViewportUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rounding.h"
#include "Runtime/Shaders/BuiltinTextures/BuiltinTextures.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <cmath>

namespace
{
struct GUIClipState
{
    std::vector<GUIClipEntry> stack;
    Matrix4x4f matrix = Matrix4x4f::identity;
    Matrix4x4f inverseMatrix = Matrix4x4f::identity;
    Vector2f absoluteMousePosition{0, 0};
    Vector2f previousAbsoluteMousePosition{0, 0};
    Vector2f absoluteGUIScroll{0, 0};
    Rectf visibleRect{0, 0, 0, 0};
    Rectf guiClipRect{0, 0, 0, 0};
    bool enabled = false;
};

GUIClipState g_Clip;
PPtr<Texture2D> g_ClipTexture;

const GUIClipEntry* Top()
{
    return g_Clip.stack.empty() ? nullptr : &g_Clip.stack.back();
}

// A point through a matrix, divided by w; (0, 0) where w is about 0.
Vector2f TransformPoint(const Matrix4x4f& m, const Vector2f& p)
{
    const float x = m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 3);
    const float y = m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 3);
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 3);
    if (std::fabs(w) <= 1e-7f)
        return Vector2f(0, 0);
    return Vector2f(x / w, y / w);
}

// Drawing in the area's coordinates lands at its screen place.
void SetDeviceClipRect(float left, float right, float top, float bottom, const Matrix4x4f& m)
{
    Matrix4x4f ortho;
    MakeOrthoMatrixForRect(Rectf(left, top, right - left, bottom - top), ortho);
    GfxDevice& device = GetGfxDevice();
    // The area's matrix goes into the projection while the view stays the identity, so it does not
    // move eye-space positions. The clip texture's eye-linear coordinates are computed from those
    // and have to match the area's own units.
    device.SetProjectionMatrix(ortho * m);
    device.SetViewMatrix(Matrix4x4f::identity);
}

void SetUpDevice(const GUIClipEntry& entry)
{
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr)
        return;
    const Rectf screen = GetScreenGUIWindowRect();
    if (screen.width <= 0 || screen.height <= 0)
        return;
    // Adding 0.5 here and truncating below rounds to whole units: 99.6 becomes 100, and a negative
    // size becomes 0.
    const float width = entry.rect.width < 0 ? 0.5f : entry.rect.width + 0.5f;
    const float height = entry.rect.height < 0 ? 0.5f : entry.rect.height + 0.5f;
    const Vector2f corner(RoundHalfUp(entry.rect.x - entry.renderOffset.x),
                          RoundHalfUp(entry.rect.y - entry.renderOffset.y));
    // The viewport spans the whole screen and the projection stretches the area across it, so the
    // area is scaled back by its share: 200 units on a screen of 800 give 0.25, and one unit is
    // one screen unit again.
    const Vector3f scale(std::trunc(width) / screen.width, std::trunc(height) / screen.height, 1);
    const Vector2f placed = TransformPoint(g_Clip.matrix, corner);
    Matrix4x4f areaMatrix;
    areaMatrix.SetTRS(Vector3f(scale.x * placed.x, scale.y * placed.y, 0), Quaternionf::identity, scale);
    SetViewportRect(*device, Rectf(0, 0, screen.width, screen.height));
    GUIClip::SetGUIClipRect(g_Clip.visibleRect);
    Vector2f c = TransformPoint(g_Clip.matrix, Vector2f(-entry.scroll.x, -entry.scroll.y));
    c = Vector2f(c.x * scale.x, c.y * scale.y);
    // The lower edge is passed as top, so the projection gets a rectangle of negative height,
    // which turns the vertical axis over: c.y = 20 with height 100 starts at 120 and has height
    // -100.
    SetDeviceClipRect(c.x, c.x + RoundHalfUp(entry.rect.width), c.y + RoundHalfUp(entry.rect.height), c.y,
                      areaMatrix * g_Clip.matrix);
}

void Apply(const GUIClipEntry& entry, GUIEvent& event, int eventType)
{
    event.mousePosition = GUIClip::ClipPoint(g_Clip.absoluteMousePosition);
    const Vector2f q = TransformPoint(g_Clip.inverseMatrix, g_Clip.absoluteMousePosition);
    // The test is half open: with x = 10 and width 20, 10 is inside and 30 is not, so areas side
    // by side never both claim the mouse.
    g_Clip.enabled = entry.rect.x <= q.x && q.x < entry.rect.x + entry.rect.width && entry.rect.y <= q.y &&
                     q.y < entry.rect.y + entry.rect.height;
    // A scroll-wheel event's delta is the scroll amount, not a movement.
    if (eventType != GUIEvent::kScrollWheel)
        event.delta = event.mousePosition - GUIClip::ClipPoint(g_Clip.previousAbsoluteMousePosition);
    g_Clip.visibleRect = Rectf(-entry.scroll.x, -entry.scroll.y, entry.rect.width, entry.rect.height);
    if (eventType == GUIEvent::kRepaint)
        SetUpDevice(entry);
}

void ApplyTop(GUIEvent& event, int eventType)
{
    if (const GUIClipEntry* top = Top())
        Apply(*top, event, eventType);
}

bool IsEndingWithoutCheck(int eventType)
{
    return eventType == GUIEvent::kIgnore || eventType == GUIEvent::kUsed;
}
} // namespace

namespace GUIClip
{
void Begin(GUIEvent& event, int eventType)
{
    // Saved first, because ApplyTop overwrites the event's position and delta with area
    // coordinates; later pushes and pops start again from these screen values.
    g_Clip.absoluteMousePosition = event.mousePosition;
    g_Clip.previousAbsoluteMousePosition = event.mousePosition - event.delta;
    g_Clip.stack.clear();
    g_Clip.matrix = Matrix4x4f::identity;
    g_Clip.inverseMatrix = Matrix4x4f::identity;
    const Vector2f scroll = g_Clip.absoluteGUIScroll;
    // The base area spans -10000 to 30000 on both axes. The 10000 added to the scroll cancels the
    // corner at -10000, so without an absolute scroll its coordinates are the screen's.
    g_Clip.stack.push_back(
        {Rectf(-10000, -10000, 40000, 40000), scroll + Vector2f(10000, 10000), scroll, Vector2f(0, 0)});
    ApplyTop(event, eventType);
}

void Push(GUIEvent& event, int eventType, const Rectf& screenRect, Vector2f scrollOffset,
          const Vector2f& renderOffset, bool resetOffset)
{
    const GUIClipEntry* parentEntry = Top();
    if (parentEntry == nullptr)
    {
        ErrorString("GUIClip pushing empty stack not allowed.");
        return;
    }
    const GUIClipEntry parent = *parentEntry;
    // screenRect is in the parent's coordinates. With the parent's rect.x 100 and scroll.x -30, a
    // child at x 20 with width 50 runs from 90 to 140; the cut at 100 leaves width 40 and adds -10
    // to its scroll, so its content still counts from 90.
    float x0 = screenRect.x + parent.rect.x + parent.scroll.x;
    float y0 = screenRect.y + parent.rect.y + parent.scroll.y;
    float x1 = x0 + screenRect.width;
    float y1 = y0 + screenRect.height;
    // A cut at the left or top edge scrolls the content so that it keeps its
    // screen place.
    if (x0 < parent.rect.x)
    {
        scrollOffset.x += x0 - parent.rect.x;
        x0 = parent.rect.x;
    }
    if (y0 < parent.rect.y)
    {
        scrollOffset.y += y0 - parent.rect.y;
        y0 = parent.rect.y;
    }
    x1 = std::min(parent.rect.x + parent.rect.width, x1);
    y1 = std::min(parent.rect.y + parent.rect.height, y1);
    GUIClipEntry entry;
    // A child entirely outside its parent ends up with size 0 rather than a negative one.
    entry.rect = Rectf(x0, y0, std::max(x1, x0) - x0, std::max(y1, y0) - y0);
    entry.scroll = scrollOffset;
    entry.globalScroll = scrollOffset + parent.globalScroll;
    // SetUpDevice subtracts renderOffset from the area's corner. After a reset the difference is
    // minus the scroll minus the given offset, so the area's place within its parents no longer
    // counts.
    entry.renderOffset =
        resetOffset ? Vector2f(x0 + scrollOffset.x + renderOffset.x, y0 + scrollOffset.y + renderOffset.y)
                    : parent.renderOffset;
    g_Clip.stack.push_back(entry);
    ApplyTop(event, eventType);
}

void Pop(GUIEvent& event, int eventType)
{
    if (g_Clip.stack.size() <= 1)
    {
        ErrorString("Invalid GUIClip stack popping");
        return;
    }
    g_Clip.stack.pop_back();
    ApplyTop(event, eventType);
}

void Reapply(GUIEvent& event, int eventType)
{
    ApplyTop(event, eventType);
}

void End(int eventType)
{
    if (g_Clip.stack.empty())
    {
        if (!IsEndingWithoutCheck(eventType))
            ErrorString(
                FormatString("GUI Error: You are popping more GUIClips than you are pushing. Make sure they "
                             "are balanced (type:%d)",
                             eventType));
        return;
    }
    if (g_Clip.stack.size() > 1 && !IsEndingWithoutCheck(eventType))
        ErrorString(
            FormatString("GUI Error: You are pushing more GUIClips than you are popping. Make sure they are "
                         "balanced (type:%d)",
                         eventType));
    // Removes just one entry; areas left over from an unbalanced event stay until the next Begin
    // clears them.
    g_Clip.stack.pop_back();
}

// Drops every level without a balance message. Until the next Begin, pushes are refused and the
// point conversions return (0, 0).
void EndThroughException()
{
    g_Clip.stack.clear();
}

void SetMatrix(GUIEvent& event, int eventType, const Matrix4x4f& matrix)
{
    // The inverse is computed before anything is stored, so a rejected matrix leaves the old pair
    // in force.
    Matrix4x4f inverse;
    if (!Matrix4x4f::InvertGeneral(matrix, inverse))
    {
        ErrorString(
            "Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you "
            "scale by 0 on Z-axis?");
        return;
    }
    g_Clip.matrix = matrix;
    g_Clip.inverseMatrix = inverse;
    ApplyTop(event, eventType);
}

const Matrix4x4f& GetMatrix()
{
    return g_Clip.matrix;
}

Vector2f ClipPoint(const Vector2f& point)
{
    const GUIClipEntry* top = Top();
    if (top == nullptr)
        return Vector2f(0, 0);
    // Undoes the GUI matrix, then the area's offset: with an identity matrix, rect.x 100 and
    // scroll.x -10, a screen x of 130 becomes 40.
    return TransformPoint(g_Clip.inverseMatrix, point) - top->scroll - Vector2f(top->rect.x, top->rect.y);
}

Vector2f UnclipPoint(const Vector2f& point)
{
    const GUIClipEntry* top = Top();
    if (top == nullptr)
        return Vector2f(0, 0);
    return TransformPoint(g_Clip.matrix, point) + top->scroll + Vector2f(top->rect.x, top->rect.y);
}

Rectf ClipRect(const Rectf& rect)
{
    const GUIClipEntry* top = Top();
    if (top == nullptr)
        return Rectf(0, 0, 0, 0);
    return Rectf(rect.x - top->globalScroll.x - top->rect.x, rect.y - top->globalScroll.y - top->rect.y,
                 rect.width, rect.height);
}

Rectf UnclipRect(const Rectf& rect)
{
    const GUIClipEntry* top = Top();
    if (top == nullptr)
        return Rectf(0, 0, 0, 0);
    return Rectf(rect.x + top->scroll.x + top->rect.x, rect.y + top->scroll.y + top->rect.y, rect.width,
                 rect.height);
}

Rectf GetTopmostRect()
{
    const GUIClipEntry* top = Top();
    return top != nullptr ? top->rect : Rectf(0, 0, 0, 0);
}

Rectf GetVisibleRect()
{
    return g_Clip.visibleRect;
}

bool GetEnabled()
{
    return g_Clip.enabled;
}

void SetEnabled(bool enabled)
{
    // Lasts until the next push, pop, Reapply or SetMatrix, which derive the value from the mouse
    // position again.
    g_Clip.enabled = enabled;
}

void SetAbsoluteGUIScroll(const Vector2f& scroll)
{
    g_Clip.absoluteGUIScroll = scroll;
}

void SetAbsoluteMousePosition(const Vector2f& position)
{
    g_Clip.absoluteMousePosition = position;
}

Vector2f GetAbsoluteMousePosition()
{
    return g_Clip.absoluteMousePosition;
}

void SetGUIClipRect(const Rectf& rect)
{
    g_Clip.guiClipRect = rect;
    // An empty area maps everything onto the transparent border.
    const float width = rect.width > 0 ? rect.width : 1e-6f;
    const float height = rect.height > 0 ? rect.height : 1e-6f;
    Matrix4x4f m = Matrix4x4f::identity;
    // The texture is 16 texels wide: one border texel is 0.0625 and the 14 inside are 0.875. For x
    // = 100 and width 200 the scale is 0.004375 and the offset -0.375, so 100 maps to 0.0625 and
    // 300 to 0.9375; points beyond fall on the border.
    m.Get(0, 0) = 0.875f / width;
    m.Get(1, 1) = 0.875f / height;
    m.Get(0, 3) = 0.0625f - rect.x * m.Get(0, 0);
    m.Get(1, 3) = 0.0625f - rect.y * m.Get(1, 1);
    m.Get(2, 2) = 0;
    m.Get(2, 3) = 1;
    static const FastPropertyName kMatrixName = MakePropertyName("_GUIClipTextureMatrix");
    if (ShaderLang::PropertySheet* global = ShaderLang::GetGlobalProperties())
        global->SetMatrix(kMatrixName, m);
}

Rectf GetGUIClipRect()
{
    return g_Clip.guiClipRect;
}

std::size_t GetStackDepth()
{
    return g_Clip.stack.size();
}
} // namespace GUIClip

void InitializeGUIClipTexture()
{
    // A second call does nothing; after a failed creation g_ClipTexture stays unset, so a later
    // call tries again.
    if (GetGUIClipTexture() != nullptr)
        return;
    Texture2D* texture = CreateBuiltinTexture2D(16, 16, kTexFormatAlpha8,
                                                [](Texture2D&, std::uint8_t* texel, int x, int y, int, int) {
                                                    *texel = x == 0 || y == 0 || x == 15 || y == 15 ? 0 : 255;
                                                });
    if (texture == nullptr)
        return;
    texture->SetFilterMode(0);
    texture->SetWrapMode(1);
    g_ClipTexture = texture;
    static const FastPropertyName kTextureName = MakePropertyName("_GUIClipTexture");
    if (ShaderLang::TexEnv* environment = ShaderLang::SetGlobalTextureProperty(texture, kTextureName))
    {
        // Ties the texture to the matrix that SetGUIClipRect writes; the two names must stay
        // equal.
        environment->SetMatrixProperty(MakePropertyName("_GUIClipTextureMatrix"));
        environment->SetTexGen(kTexGenModeEyeLinear);
    }
}

Texture2D* GetGUIClipTexture()
{
    return g_ClipTexture;
}
