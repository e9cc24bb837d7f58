/*
 * Measures and draws the look of a GUI control: background, text and image. Draw and
 * DrawWithTextSelection round the rect to whole pixels, let GetStyleState pick a state and draw
 * its background; DrawContent then measures, shrinks, aligns and clips the text and image. Drawing
 * and cursor lookup take their text layout from GetTextGenerator, so that they agree on the line
 * breaks for the same rect. The colours and the enabled flag are shared by all styles and stay in
 * force until SetGUIColors or SetGUIEnabled changes them.
 */
#include "Runtime/GUI/GUIStyle.h"

#include "External/shaderlang/Library/PropertySheet.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/BuiltinShaderMaterial.h"
#include "Runtime/Camera/GUITextureDrawing.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GUI/GUIClip.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Rounding.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/BuiltinTextures/BuiltinTextures.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
constexpr float kTabSize = 16;
// The narrowest a wrapped text is asked to become.
constexpr float kMinWrappedWidth = 32;

// The main colour multiplies everything a style draws; the background colour is for backgrounds
// alone, the content colour for text and images.
struct GUIDrawingState
{
    ColorRGBAf color{1, 1, 1, 1};
    ColorRGBAf backgroundColor{1, 1, 1, 1};
    ColorRGBAf contentColor{1, 1, 1, 1};
    bool enabled = true;
};

GUIDrawingState g_Drawing;
int g_DefaultFontID = 0;

BuiltinShaderMaterial g_BlendMaterial("Internal-GUITextureClip.shader");
BuiltinShaderMaterial g_BlitMaterial("Internal-GUITextureBlit.shader");
BuiltinShaderMaterial g_TextMaterial("Internal-GUITextureClipText.shader");

Material* GUIMaterial(BuiltinShaderMaterial& material)
{
    // The GUI shaders multiply by the clip texture, so it has to exist before a material that uses
    // it is handed out.
    InitializeGUIClipTexture();
    return material.Get();
}

ColorRGBAf Multiply(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return ColorRGBAf(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a);
}

ColorRGBAf DisabledDimmed(ColorRGBAf color)
{
    // A disabled GUI is drawn at half its opacity: an alpha of 0.8 becomes 0.4.
    if (!g_Drawing.enabled)
        color.a *= 0.5f;
    return color;
}

ColorRGBA32 ToColor32(const ColorRGBAf& color)
{
    // Clamped first, since converting a float outside the range of UInt8 is undefined. Adding 0.5
    // rounds to the nearest step: 0.5 gives 128, not 127.
    const auto channel = [](float value)
    { return static_cast<UInt8>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return ColorRGBA32(channel(color.r), channel(color.g), channel(color.b), channel(color.a));
}

Texture* ResolveTexture(int instanceID)
{
    return instanceID != 0 ? static_cast<Texture*>(PPtr<Texture>(instanceID)) : nullptr;
}

// A state counts as present when its background resolves. One that differs in text colour alone is
// passed over by GetStyleState.
bool IsUsable(const GUIStyleState& state)
{
    return ResolveTexture(state.background) != nullptr;
}

Vector2f ImageSize(Texture* image)
{
    return image != nullptr ? Vector2f(float(image->GetDataWidth()), float(image->GetDataHeight()))
                            : Vector2f(0, 0);
}

// The room text and image take together. Text of 40 x 12 and an image of 16 x 16 need 56 x 16 side
// by side and 40 x 28 stacked. An unknown position takes no room.
Vector2f ContentSizeOf(int imagePosition, float tw, float th, float iw, float ih)
{
    switch (imagePosition)
    {
    case GUIStyle::kImageLeft:
        return Vector2f(tw + iw, std::max(th, ih));
    case GUIStyle::kImageAbove:
        return Vector2f(std::max(tw, iw), th + ih);
    case GUIStyle::kImageOnly:
        return Vector2f(iw, ih);
    case GUIStyle::kTextOnly:
        return Vector2f(tw, th);
    default:
        return Vector2f(0, 0);
    }
}

// How much an image shrinks to fit: never grown, 0 when nothing fits.
float FitScale(float scale)
{
    return scale < 0 ? 0 : std::min(scale, 1.0f);
}

void DrawSolid(const Rectf& rect, const ColorRGBAf& color)
{
    Texture* white = GetWhiteTexture();
    if (white != nullptr)
        DrawGUITexture(rect, white, Rectf(0, 0, 1, 1), {0, 0, 0, 0}, ToColor32(color), GetGUIBlendMaterial());
}

// Remembers the GUI clip rect and puts it back.
class SavedClipRect
{
public:
    SavedClipRect() : m_Rect(GUIClip::GetGUIClipRect()) {}
    ~SavedClipRect()
    {
        // A scope that never called Set leaves the clip state alone, so content that fits costs no
        // change.
        if (m_Changed)
            GUIClip::SetGUIClipRect(m_Rect);
    }
    SavedClipRect(const SavedClipRect&) = delete;
    SavedClipRect& operator=(const SavedClipRect&) = delete;
    const Rectf& Get() const { return m_Rect; }
    void Set(const Rectf& rect)
    {
        m_Changed = true;
        GUIClip::SetGUIClipRect(rect);
    }

private:
    Rectf m_Rect;
    bool m_Changed = false;
};

// The size never goes negative: spans 0 to 10 and 20 to 30 do not meet and give x 20 with width 0,
// which shows nothing.
Rectf Intersect(const Rectf& a, const Rectf& b)
{
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    return Rectf(x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0));
}
} // namespace

bool GUIStyle::HasOwnFont() const
{
    return static_cast<Font*>(PPtr<Font>(font)) != nullptr;
}

Font* GUIStyle::GetFont() const
{
    // The style's own font comes first, then the default set by SetDefaultFont, then the built-in
    // one. The result may still be null, so callers check it.
    if (Font* own = PPtr<Font>(font))
        return own;
    if (Font* fallback = PPtr<Font>(g_DefaultFontID))
        return fallback;
    Font* builtin = GetBuiltinFont();
    // Said once: every label of every frame asks again.
    static bool s_MissingFontReported = false;
    if (builtin == nullptr && !std::exchange(s_MissingFontReported, true))
        LogString("Couldn't load default font or font material!");
    return builtin;
}

void GUIStyle::SetDefaultFont(Font* defaultFont)
{
    if (defaultFont == nullptr)
        defaultFont = GetBuiltinFont();
    // Kept as an ID, not a pointer: GetFont resolves it at each use and falls back to the built-in
    // font when it no longer names one.
    g_DefaultFontID = defaultFont != nullptr ? defaultFont->GetInstanceID() : 0;
}

TextMeshGenerator2* GUIStyle::GetTextGenerator(const Rectf& rect, const UTF16Text& text, Texture* image) const
{
    Font* styleFont = GetFont();
    if (!wordWrap)
        return TextMeshGenerator2::Get(text, styleFont, alignment, 0, kTabSize, fontSize, fontStyle);
    // A wrapped style that shows images alone lays out no text, so callers must be ready for null.
    if (imagePosition == kImageOnly)
        return nullptr;
    float width = padding.Remove(rect).width;
    const Rectf content = padding.Remove(rect);
    // Text beside an image wraps in the width the image leaves. With content of 100 x 20 and an
    // image of 40 x 40, the scale is min(2.5, 0.5) = 0.5, so the image takes 20 and the text wraps
    // at 80.
    if (imagePosition == kImageLeft && image != nullptr)
    {
        const Vector2f size = ImageSize(image);
        // An empty image would divide by zero below, and takes no width anyway.
        if (size.x > 0 && size.y > 0)
            width -=
                RoundHalfUp(FitScale(std::min(content.width / size.x, content.height / size.y)) * size.x);
    }
    // The overrides are the style's only when its own font is there.
    const bool ownFont = HasOwnFont();
    return TextMeshGenerator2::Get(text, styleFont, alignment, width, kTabSize, ownFont ? fontSize : 0,
                                   ownFont ? fontStyle : 0);
}

float GUIStyle::GetLineHeight() const
{
    const Font* styleFont = GetFont();
    return styleFont != nullptr ? styleFont->GetLineSpacing(fontSize) : 0;
}

Vector2f GUIStyle::CalcSize(const UTF16Text& text, Texture* image) const
{
    // With both sides fixed the content cannot matter, so the text is not laid out at all.
    if (fixedWidth != 0 && fixedHeight != 0)
        return Vector2f(fixedWidth, fixedHeight);
    float tw = 0, th = 0;
    if (text.length > 0 && imagePosition != kImageOnly)
    {
        if (const TextMeshGenerator2* generator = GetTextGenerator(Rectf(0, 0, 0, 0), text, image))
        {
            tw = generator->GetRect().width;
            th = generator->GetRect().height;
        }
    }
    const Vector2f imageSize = imagePosition != kTextOnly ? ImageSize(image) : Vector2f(0, 0);
    Vector2f size = ContentSizeOf(imagePosition, tw, th, imageSize.x, imageSize.y);
    // Empty content still gets the height of one line, so that an empty text field does not
    // collapse to its padding.
    if (text.length == 0 && image == nullptr && imagePosition != kImageOnly)
        size.y = GetLineHeight();
    // A fixed side is the whole size, padding included. Content 40 wide with padding 4 on both
    // sides gives 48, but a fixed width of 100 stays 100.
    return Vector2f(fixedWidth != 0 ? fixedWidth : size.x + padding.left + padding.right,
                    fixedHeight != 0 ? fixedHeight : size.y + padding.top + padding.bottom);
}

float GUIStyle::CalcHeight(const UTF16Text& text, Texture* image, float width) const
{
    if (fixedHeight != 0)
        return fixedHeight;
    const float ih = ImageSize(image).y;
    // The rect is made 1000 high so that, for images of ordinary proportions, the width alone
    // decides how far an image beside wrapped text shrinks.
    const TextMeshGenerator2* generator = GetTextGenerator(Rectf(0, 0, width, 1000), text, image);
    const float th = generator != nullptr ? generator->GetRect().height : 0;
    float h = 0;
    switch (imagePosition)
    {
    case kImageLeft:
        h = std::max(th, ih);
        break;
    case kImageAbove:
        h = th + ih;
        break;
    case kImageOnly:
        h = ih;
        break;
    case kTextOnly:
        h = th;
        break;
    default:
        break;
    }
    return padding.top + h + padding.bottom;
}

void GUIStyle::CalcMinMaxWidth(const UTF16Text& text, Texture* image, float& minWidth, float& maxWidth) const
{
    if (fixedWidth != 0)
    {
        minWidth = maxWidth = fixedWidth;
        return;
    }
    const bool ownFont = HasOwnFont();
    // A wrap width of 0 asks for the text unwrapped, whatever wordWrap says, because the maximum
    // is the width at which no wrapping is needed.
    const TextMeshGenerator2* generator = TextMeshGenerator2::Get(
        text, GetFont(), alignment, 0, kTabSize, ownFont ? fontSize : 0, ownFont ? fontStyle : 0);
    const float width = generator != nullptr ? generator->GetRect().width : 0;
    maxWidth = width;
    // Unwrapped text cannot give way, so its minimum equals its maximum. Wrapped text 100 wide
    // with padding 4 on both sides ends up with a minimum of 40 and a maximum of 108.
    minWidth = wordWrap ? std::min(width, kMinWrappedWidth) : width;
    const float iw = ImageSize(image).x;
    // A stacked image sets a lower bound for both widths, one beside the text adds to both, and
    // one shown alone replaces them. For kTextOnly the image is ignored.
    if (image != nullptr)
    {
        if (imagePosition == kImageAbove)
        {
            minWidth = std::max(minWidth, iw);
            maxWidth = std::max(maxWidth, iw);
        }
        else if (imagePosition == kImageOnly)
            minWidth = maxWidth = iw;
        else if (imagePosition == kImageLeft)
        {
            minWidth += iw;
            maxWidth += iw;
        }
    }
    minWidth += float(padding.left + padding.right);
    maxWidth += float(padding.left + padding.right);
}

Vector2f GUIStyle::GetCursorPixelPosition(const Rectf& rect, const UTF16Text& text, Texture* image,
                                          int index) const
{
    const TextMeshGenerator2* generator = GetTextGenerator(rect, text, image);
    if (generator == nullptr)
        return Vector2f(0, 0);
    // The result includes clipOffset. The code that draws cursors and selections takes it off
    // again, so a change here has to be matched there.
    return generator->GetCursorPosition(padding.Remove(rect), index) + contentOffset + clipOffset;
}

int GUIStyle::GetCursorStringIndex(const Rectf& rect, const UTF16Text& text, Texture* image,
                                   const Vector2f& position) const
{
    const TextMeshGenerator2* generator = GetTextGenerator(rect, text, image);
    if (generator == nullptr)
        return 0;
    // The offsets that GetCursorPixelPosition adds are taken off here, so that the two convert
    // between the same coordinates.
    return generator->GetCursorIndexAtPosition(padding.Remove(rect), position - contentOffset - clipOffset);
}

const GUIStyleState& GUIStyle::GetStyleState(bool isHover, bool isActive, bool on,
                                             bool hasKeyboardFocus) const
{
    // The on states are reached by adding the same state number to kOnNormal, so both groups must
    // list their states in the same order.
    const int base = on ? kOnNormal : kNormal;
    // Later offers replace earlier ones, so active beats focused and focused beats hover. A state
    // without a background leaves the candidate as it was: hovered and pressed with no active
    // background still shows hover.
    const GUIStyleState* candidate = nullptr;
    const auto offer = [&](int state)
    {
        if (IsUsable(states[base + state]))
            candidate = &states[base + state];
    };
    if (isHover)
        offer(kHover);
    if (hasKeyboardFocus)
    {
        // A focused control without a focused look borrows the hover look, even when the mouse is
        // elsewhere.
        if (IsUsable(states[base + kFocused]))
            candidate = &states[base + kFocused];
        else if (IsUsable(states[base + kHover]))
            candidate = &states[base + kHover];
    }
    // Both are needed, so a pressed control stops looking pressed while the mouse is dragged off
    // it.
    if (isActive && isHover)
        offer(kActive);
    if (!on)
    {
        // A disabled control shows its normal look whatever the mouse and focus do.
        if (!g_Drawing.enabled)
            candidate = &states[kNormal];
        return candidate != nullptr ? *candidate : states[kNormal];
    }
    if (g_Drawing.enabled && candidate != nullptr)
        return *candidate;
    // Reached when the control is disabled or no on state was chosen. Without an on background the
    // plain normal state stands in.
    return IsUsable(states[kOnNormal]) ? states[kOnNormal] : states[kNormal];
}

void GUIStyle::Draw(const Rectf& position, const UTF16Text& text, Texture* image, bool isHover, bool isActive,
                    bool on, bool hasKeyboardFocus) const
{
    const float w = fixedWidth != 0 ? fixedWidth : position.width;
    const float h = fixedHeight != 0 ? fixedHeight : position.height;
    // The edges are rounded, not the size, so that neighbours meet without a gap. From 10.4 with
    // width 20.4 the edges become 10 and 31, and a neighbour starting at 30.8 also begins at 31.
    const float x0 = RoundHalfUp(position.x), y0 = RoundHalfUp(position.y);
    const Rectf rect(x0, y0, RoundHalfUp(position.x + w) - x0, RoundHalfUp(position.y + h) - y0);
    const GUIStyleState& state = GetStyleState(isHover, isActive, on, hasKeyboardFocus);
    DrawBackground(rect, state);
    DrawContent(rect, text, image, state);
}

void GUIStyle::DrawBackground(const Rectf& rect, const GUIStyleState& state) const
{
    Texture* background = ResolveTexture(state.background);
    if (background == nullptr)
        return;
    const ColorRGBAf color = DisabledDimmed(Multiply(g_Drawing.color, g_Drawing.backgroundColor));
    // Overflow lets the background reach beyond the control without changing its layout. A rect at
    // x 10, 100 wide, with overflow 2 left and 3 right is drawn from 8 with width 105.
    const Rectf outset(rect.x - overflow.left, rect.y - overflow.top,
                       rect.width + overflow.left + overflow.right,
                       rect.height + overflow.top + overflow.bottom);
    DrawGUITexture(outset, background, Rectf(0, 0, 1, 1),
                   {border.left, border.right, border.top, border.bottom}, ToColor32(color),
                   GetGUIBlendMaterial());
}

// Parts that are not shown keep size 0, which DrawContent takes as the sign not to draw them. The
// generator is kept along with the sizes, so that the drawn text is the measured one.
GUIStyle::ContentSize GUIStyle::MeasureContent(const Rectf& rect, const UTF16Text& text, Texture* image) const
{
    ContentSize size{0, 0, 0, 0, nullptr};
    if (imagePosition != kImageOnly && text.length > 0)
    {
        size.generator = GetTextGenerator(rect, text, image);
        if (size.generator != nullptr)
        {
            size.textWidth = size.generator->GetRect().width;
            size.textHeight = size.generator->GetRect().height;
        }
    }
    if (image != nullptr && imagePosition != kTextOnly)
    {
        const Vector2f imageSize = ImageSize(image);
        size.imageWidth = imageSize.x;
        size.imageHeight = imageSize.y;
    }
    return size;
}

void GUIStyle::DrawContent(const Rectf& rect, const UTF16Text& text, Texture* image,
                           const GUIStyleState& state) const
{
    const Rectf content = padding.Remove(rect);
    const float cx = content.x, cy = content.y, cw = content.width, ch = content.height;
    ContentSize size = MeasureContent(rect, text, image);
    float& tw = size.textWidth;
    float& th = size.textHeight;
    float& iw = size.imageWidth;
    float& ih = size.imageHeight;
    if (iw > 0 && ih > 0)
    {
        // The image shrinks into what the text leaves. With content of 100 x 20, text 60 wide and
        // an image of 40 x 40 at its left, the scale is min(0.5, 1) = 0.5, giving 20 x 20. Text
        // wider than the content makes the scale negative, which FitScale turns into 0, and the
        // image disappears.
        float s = 1;
        if (imagePosition == kImageLeft)
            s = FitScale(std::min(ch / ih, (cw - tw) / iw));
        else if (imagePosition == kImageAbove)
            s = FitScale(std::min(cw / iw, (ch - th) / ih));
        else if (imagePosition == kImageOnly)
            s = std::min({ch / ih, cw / iw, 1.0f});
        iw = RoundHalfUp(s * iw);
        ih = RoundHalfUp(s * ih);
    }
    const Vector2f total = ContentSizeOf(imagePosition, tw, th, iw, ih);
    // Alignments run row by row from the top left: 5 is column 2, row 1, so fx is 1 and fy 0.5,
    // the right edge at middle height. Values outside 0 to 8 align to the top left.
    const bool knownAlignment = alignment >= 0 && alignment <= 8;
    const float fx = knownAlignment ? (alignment % 3) * 0.5f : 0;
    const float fy = knownAlignment ? (alignment / 3) * 0.5f : 0;
    // The factor shares out the free space: 60 wide content centred in 100 starts 20 in. Content
    // that is too large has negative free space and, when centred, sticks out equally on both
    // sides.
    const float px = RoundHalfUp(fx * (cw - total.x) + cx + contentOffset.x);
    const float py = RoundHalfUp(fy * (ch - total.y) + cy + contentOffset.y);

    const ColorRGBAf contentTint = Multiply(g_Drawing.color, g_Drawing.contentColor);
    // The state's text colour tints the text but not the image, which keeps its own colours under
    // the GUI tint.
    const ColorRGBAf textColor = DisabledDimmed(Multiply(state.textColor, contentTint));
    const ColorRGBAf imageColor = DisabledDimmed(contentTint);

    Rectf imageRect(0, 0, 0, 0), textRect(0, 0, 0, 0);
    switch (imagePosition)
    {
    case kImageLeft:
        if (iw > 0)
            imageRect = Rectf(px, py + (total.y - ih) * 0.5f, iw, ih);
        if (tw > 0)
            textRect = Rectf(iw > 0 ? px + iw + 1 : px, py + (total.y - th) * 0.5f, tw, th);
        break;
    case kImageAbove:
        if (iw > 0)
            imageRect = Rectf(RoundHalfUp((total.x - iw) * 0.5f + px), py, iw, ih);
        if (tw > 0)
            textRect = Rectf(RoundHalfUp((total.x - tw) * 0.5f + px), py + ih, tw, th);
        break;
    case kImageOnly:
        if (iw > 0)
            imageRect = Rectf(RoundHalfUp((total.x - iw) * 0.5f + px), py, iw, ih);
        break;
    case kTextOnly:
        if (tw > 0)
            textRect = Rectf(px, py, tw, th);
        break;
    default:
        break;
    }

    // Lives to the end of the method, so that the clip covers both the text and the image and is
    // put back after them. Intersecting with the present clip keeps content from showing outside
    // an enclosing area.
    SavedClipRect clip;
    if (clipContent != 0 && (total.x > cw || total.y > ch))
        clip.Set(
            Intersect(Rectf(cx + contentOffset.x + clipOffset.x, cy + contentOffset.y + clipOffset.y, cw, ch),
                      clip.Get()));
    if (textRect.width > 0 && size.generator != nullptr)
        DrawText(textRect, *size.generator, textColor);
    if (imageRect.width > 0)
        DrawGUITexture(imageRect, image, Rectf(0, 0, 1, 1), {0, 0, 0, 0}, ToColor32(imageColor),
                       GetGUIBlendMaterial());
}

void GUIStyle::DrawText(const Rectf& textRect, TextMeshGenerator2& generator, const ColorRGBAf& color) const
{
    Material* material = GetGUITextMaterial();
    if (material == nullptr)
        return;
    // The property sheet has to exist before the colour and texture are written into it.
    if (!material->HasPropertySheet())
        material->RebuildPropertySheet();
    static const FastPropertyName kColor = MakePropertyName("_Color");
    static const FastPropertyName kMainTex = MakePropertyName("_MainTex");
    // All styles draw text with this one material, so colour and glyph texture are set again for
    // every text, before SetPass puts them to use.
    material->GetProperties().SetVector(kColor, Vector4f(color.r, color.g, color.b, color.a));
    Font* textFont = generator.GetFont();
    Texture* glyphs = nullptr;
    // The font's own texture comes first, then the main texture of its default material. With
    // neither, null is set, so that no glyphs of an earlier font remain.
    if (textFont != nullptr)
    {
        glyphs = textFont->GetTexture();
        if (glyphs == nullptr && textFont->GetDefaultMaterial() != nullptr)
            glyphs = textFont->GetDefaultMaterial()->GetTexture(kMainTex);
    }
    material->GetProperties().SetTexture(kMainTex, glyphs);
    for (int pass = 0; pass < material->GetPassCount(); ++pass)
    {
        if (const ChannelAssigns* channels = material->SetPass(pass))
            generator.Render(textRect, *channels);
    }
}

template <class Body> void GUIStyle::WithSelectionClip(const Rectf& rect, Body body) const
{
    Rectf content = padding.Remove(rect);
    // The guard outlives the call to body, so the clip holds for what body draws and is undone on
    // return.
    SavedClipRect clip;
    if (clipContent != 0)
    {
        content = Intersect(content, clip.Get());
        content.x += contentOffset.x + clipOffset.x;
        content.y += contentOffset.y + clipOffset.y;
        clip.Set(content);
    }
    body(content);
}

void GUIStyle::DrawWithTextSelection(const Rectf& position, const UTF16Text& text, Texture* image,
                                     bool isHover, bool isActive, bool on, bool hasKeyboardFocus,
                                     bool underlineSelection, int first, int last,
                                     const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor) const
{
    const float w = fixedWidth != 0 ? fixedWidth : position.width;
    const float h = fixedHeight != 0 ? fixedHeight : position.height;
    const Rectf rect(RoundHalfUp(position.x), RoundHalfUp(position.y), RoundHalfUp(w), RoundHalfUp(h));
    const GUIStyleState& state = GetStyleState(isHover, isActive, on, hasKeyboardFocus);
    DrawBackground(rect, state);
    // Cursor and selection are drawn between background and content, so that the text stays
    // readable on top of the highlight. A control that is disabled or lacks the focus shows
    // neither.
    if (hasKeyboardFocus && g_Drawing.enabled)
    {
        const float lineHeight = GetLineHeight();
        const auto cursorAt = [&](int index)
        { return GetCursorPixelPosition(rect, text, image, index) - clipOffset; };
        if (underlineSelection)
        {
            WithSelectionClip(rect,
                              [&](const Rectf& c)
                              {
                                  const ColorRGBAf color = Multiply(
                                      state.textColor, Multiply(g_Drawing.color, g_Drawing.contentColor));
                                  const Vector2f a = cursorAt(std::min(first, last));
                                  const Vector2f b = cursorAt(std::max(first, last));
                                  // At a line height of 20 the line is 1 thick, since 0.6 is
                                  // raised to 1, and its top lies 19 - 1 = 18 below the top of the
                                  // text line.
                                  const float thickness = std::max(0.03f * lineHeight, 1.0f);
                                  const float drop = 0.95f * lineHeight - thickness;
                                  float x = a.x, y = a.y;
                                  // Rows before the last are underlined to the right edge. From y
                                  // 0 to y 40 with lines of 20, rows 0 and 20 are drawn here and
                                  // the row at 40 below, up to the end position. The 0.01 keeps
                                  // rounding noise from adding a row.
                                  while (double(b.y) - 0.01 > double(y))
                                  {
                                      DrawSolid(Rectf(x, y + drop, c.x + c.width - x + 1, thickness), color);
                                      y += std::ceil(lineHeight);
                                      x = c.x;
                                  }
                                  DrawSolid(Rectf(x, y + drop, b.x - x + 1, thickness), color);
                              });
            // The underline has marked the range already. An empty selection makes the next step
            // draw the plain cursor at the end instead of a highlight.
            first = last;
        }
        WithSelectionClip(rect,
                          [&](const Rectf& c)
                          {
                              if (first == last)
                              {
                                  Vector2f p = cursorAt(first);
                                  // At the very end of the text the cursor may fall on the right
                                  // edge, just outside the rect, so it moves one pixel in to stay
                                  // visible.
                                  if (first == text.length && p.x >= rect.x + rect.width)
                                      p.x -= 1;
                                  DrawSolid(Rectf(p.x, p.y, 1, lineHeight),
                                            Multiply(cursorColor, g_Drawing.color));
                                  return;
                              }
                              const ColorRGBAf color = Multiply(selectionColor, g_Drawing.color);
                              const Vector2f a = cursorAt(std::min(first, last));
                              const Vector2f b = cursorAt(std::max(first, last));
                              if (a.y == b.y)
                              {
                                  DrawSolid(Rectf(a.x, a.y, b.x - a.x + 1, lineHeight), color);
                                  return;
                              }
                              // A selection over several lines takes three bars: the rest of the
                              // first line, a block for the full lines between, and the start of
                              // the last. With lines of 20 from y 0 to y 60 the block starts at 20
                              // and is 40 high; for two adjacent lines its height is 0.
                              DrawSolid(Rectf(a.x, a.y, c.x + c.width - a.x, lineHeight), color);
                              DrawSolid(Rectf(c.x, a.y + lineHeight, c.width, b.y - a.y - lineHeight), color);
                              // A selection that ends at the very start of a line has nothing to
                              // mark there, and the extra pixel of width would show as a sliver.
                              if (b.x != c.x)
                                  DrawSolid(Rectf(c.x, b.y, b.x - c.x + 1, lineHeight), color);
                          });
    }
    DrawContent(rect, text, image, state);
}

void GUIStyle::DrawCursor(const Rectf& position, const UTF16Text& text, Texture* image, int index,
                          const ColorRGBAf& cursorColor) const
{
    if (!g_Drawing.enabled)
        return;
    // GetCursorPixelPosition has added clipOffset, which does not belong in the drawn position.
    const Vector2f p = GetCursorPixelPosition(position, text, image, index) - clipOffset;
    DrawSolid(Rectf(p.x, p.y, 1, GetLineHeight()), Multiply(cursorColor, g_Drawing.color));
}

void SetGUIColors(const ColorRGBAf& color, const ColorRGBAf& backgroundColor, const ColorRGBAf& contentColor)
{
    g_Drawing.color = color;
    g_Drawing.backgroundColor = backgroundColor;
    g_Drawing.contentColor = contentColor;
}

void SetGUIEnabled(bool enabled)
{
    g_Drawing.enabled = enabled;
}

bool GetGUIEnabled()
{
    return g_Drawing.enabled;
}

Material* GetGUIBlendMaterial()
{
    return GUIMaterial(g_BlendMaterial);
}

Material* GetGUIBlitMaterial()
{
    return GUIMaterial(g_BlitMaterial);
}

Material* GetGUITextMaterial()
{
    return GUIMaterial(g_TextMaterial);
}
