#pragma once
// How an immediate-mode GUI control looks: a background per interaction
// state, text colours, a font, alignment, wrapping, clipping, an image
// beside the text, insets and fixed sizes. The managed GUIStyle fills this
// record; measuring and drawing read it. Drawing assumes a repaint event
// with the clip stack applied. Main thread only.

#include "Runtime/GUI/TextMeshGenerator2.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"

class Font;
class Material;
class Texture;

struct GUIStyleState
{
    // Instance ID of the background texture; 0 for none.
    int background = 0;
    ColorRGBAf textColor{0, 0, 0, 1};
};

struct RectOffset
{
    int left = 0, right = 0, top = 0, bottom = 0;

    Rectf Remove(const Rectf& rect) const
    {
        return Rectf(rect.x + left, rect.y + top, rect.width - left - right, rect.height - top - bottom);
    }
};

struct GUIStyle
{
    enum State
    {
        kNormal,
        kHover,
        kActive,
        kFocused,
        kOnNormal,
        kOnHover,
        kOnActive,
        kOnFocused,
        kStateCount
    };
    enum ImagePosition
    {
        kImageLeft,
        kImageAbove,
        kImageOnly,
        kTextOnly
    };

    // The style's font, else the default one, else the built-in one (null,
    // reported, when that is missing too).
    Font* GetFont() const;
    // Null is the built-in font.
    static void SetDefaultFont(Font* font);

    // Null for an image-only style that wraps.
    TextMeshGenerator2* GetTextGenerator(const Rectf& rect, const UTF16Text& text, Texture* image) const;
    float GetLineHeight() const;
    Vector2f CalcSize(const UTF16Text& text, Texture* image) const;
    float CalcHeight(const UTF16Text& text, Texture* image, float width) const;
    void CalcMinMaxWidth(const UTF16Text& text, Texture* image, float& minWidth, float& maxWidth) const;
    Vector2f GetCursorPixelPosition(const Rectf& rect, const UTF16Text& text, Texture* image,
                                    int index) const;
    int GetCursorStringIndex(const Rectf& rect, const UTF16Text& text, Texture* image,
                             const Vector2f& position) const;

    // A state without a live background is never chosen.
    const GUIStyleState& GetStyleState(bool isHover, bool isActive, bool on, bool hasKeyboardFocus) const;
    void Draw(const Rectf& position, const UTF16Text& text, Texture* image, bool isHover, bool isActive,
              bool on, bool hasKeyboardFocus) const;
    void DrawWithTextSelection(const Rectf& position, const UTF16Text& text, Texture* image, bool isHover,
                               bool isActive, bool on, bool hasKeyboardFocus, bool underlineSelection,
                               int first, int last, const ColorRGBAf& cursorColor,
                               const ColorRGBAf& selectionColor) const;
    void DrawCursor(const Rectf& position, const UTF16Text& text, Texture* image, int index,
                    const ColorRGBAf& cursorColor) const;
    void DrawBackground(const Rectf& rect, const GUIStyleState& state) const;
    void DrawContent(const Rectf& rect, const UTF16Text& text, Texture* image,
                     const GUIStyleState& state) const;

    GUIStyleState states[kStateCount];
    RectOffset border;
    // Copied from the managed style, never read here.
    RectOffset margin;
    RectOffset padding;
    RectOffset overflow;
    int font = 0;
    int alignment = 0;
    bool wordWrap = false;
    int clipContent = 0;
    int imagePosition = kImageLeft;
    Vector2f contentOffset{0, 0};
    Vector2f clipOffset{0, 0};
    float fixedWidth = 0;
    float fixedHeight = 0;
    int fontSize = 0;
    int fontStyle = 0;

private:
    struct ContentSize
    {
        float textWidth, textHeight, imageWidth, imageHeight;
        // The text's layout; null without text.
        TextMeshGenerator2* generator;
    };
    // Whether the style's own font is there; only then its size and style
    // overrides hold for wrapped text.
    bool HasOwnFont() const;
    ContentSize MeasureContent(const Rectf& rect, const UTF16Text& text, Texture* image) const;
    void DrawText(const Rectf& textRect, TextMeshGenerator2& generator, const ColorRGBAf& color) const;
    // Draws the rectangles of a text selection or underline, clipped when
    // the style clips.
    template <class Body> void WithSelectionClip(const Rectf& rect, Body body) const;
};

// Tint everything drawn, backgrounds only, and content only.
void SetGUIColors(const ColorRGBAf& color, const ColorRGBAf& backgroundColor, const ColorRGBAf& contentColor);
// Disabled: half alpha, and no cursor, selection or underline.
void SetGUIEnabled(bool enabled);
bool GetGUIEnabled();
Material* GetGUIBlendMaterial();
Material* GetGUIBlitMaterial();
Material* GetGUITextMaterial();
