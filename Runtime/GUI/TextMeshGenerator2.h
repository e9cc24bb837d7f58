#pragma once
// The cached text layout of the immediate-mode GUI: a UTF-16 text laid out
// in a font into quads (y grows downward, one unit a pixel), with the pen
// position before every character and the bounds of the whole text. The GUI
// lays the same labels out every frame, so layouts are kept process-wide
// and looked up by text and settings; those unused for more than 5 frames
// go once per frame. Main thread only.

#include "Runtime/Filters/Misc/TextMeshGenerator.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/SerializeTypes.h"

#include <vector>

struct ChannelAssigns;
class Font;

// A text as UTF-16 code units; a view of someone else's characters unless
// it owns them. Copies always own theirs.
struct UTF16Text
{
    UTF16Text() = default;
    UTF16Text(const UInt16* characters, int count)
        : text(count > 0 ? characters : nullptr), length(count > 0 ? count : 0)
    {
    }
    UTF16Text(const UTF16Text& other);
    UTF16Text& operator=(const UTF16Text&) = delete;
    ~UTF16Text();

    const UInt16* text = nullptr;
    int length = 0;
    bool owns = false;
};

class TextMeshGenerator2
{
public:
    // Anchor 9 matches a layout of any anchor. Null font: the built-in one.
    // Valid until the next GarbageCollect or ClearAll.
    static TextMeshGenerator2* Get(const UTF16Text& text, Font* font, int anchor, float wrapWidth,
                                   float tabSize, int fontSize, int fontStyle);
    // Once per frame: drops the layouts unused for more than 5 frames.
    static void GarbageCollect();
    static void ClearAll();
    static std::size_t GetCacheSize();

    TextMeshGenerator2(const UTF16Text& text, Font* font, int anchor, float wrapWidth, float tabSize,
                       int fontSize, int fontStyle);
    TextMeshGenerator2(const TextMeshGenerator2&) = delete;
    TextMeshGenerator2& operator=(const TextMeshGenerator2&) = delete;

    // The pixel-snapped pen origin of the text inside the rectangle.
    Vector2f GetTextOffset(const Rectf& rect) const;
    // Before the character; the index is clamped to the laid-out characters.
    Vector2f GetCursorPosition(const Rectf& rect, int index) const;
    // The character whose cursor position is nearest the point.
    int GetCursorIndexAtPosition(const Rectf& rect, const Vector2f& point) const;
    // Draws at the text's offset in the rectangle, under the pass set.
    void Render(const Rectf& rect, const ChannelAssigns& channels);
    // Draws with the matrices the caller set.
    void RenderRaw(const ChannelAssigns& channels);

    // The font by instance ID, else the built-in one.
    Font* GetFont() const;
    // The bounds relative to the pen origin.
    const Rectf& GetRect() const { return m_Rect; }
    const std::vector<Vector2f>& GetCursorPositions() const { return m_CursorPos; }
    const std::vector<TextVertex>& GetVertices() const { return m_Vertices; }
    // A run of quads one draw's 16-bit indices reach: its indices count from
    // its first vertex.
    struct Chunk
    {
        int firstVertex = 0;
        int vertexCount = 0;
        std::size_t firstIndex = 0;
        std::size_t indexCount = 0;
    };
    const std::vector<UInt16>& GetIndices() const { return m_Indices; }
    const std::vector<Chunk>& GetChunks() const { return m_Chunks; }
    int GetLastUsedFrame() const { return m_LastUsedFrame; }

    static constexpr int kCharactersPerChunk = 16384;

private:
    bool Matches(const UTF16Text& text, int fontID, int anchor, float wrapWidth, float tabSize, int fontSize,
                 int fontStyle) const;
    // Takes the layout out of the lookup by key, before it goes.
    void ForgetKey() const;
    void Generate();
    // Moves the line's vertices and cursor positions by its alignment.
    void AlignLine(float width, int first, int count);
    void MoveCharacters(int first, int last, const Vector2f& offset);
    void SetQuad(int index, const Vector2f& at);
    // The vertices scaled and then moved by the offset, under the matrices set.
    void Draw(const ChannelAssigns& channels, const Vector2f& offset, float unitScale);
    void DrawChunk(const Chunk& chunk, const ChannelAssigns& channels, const Vector2f& offset,
                   float unitScale);

    float m_WordWrapWidth;
    int m_Anchor;
    float m_TabSize;
    int m_FontID;
    int m_FontSize;
    int m_FontStyle;
    Rectf m_Rect{0, 0, 0, 0};
    UTF16Text m_UTF16Text;
    std::vector<TextVertex> m_Vertices;
    std::vector<UInt16> m_Indices;
    std::vector<Chunk> m_Chunks;
    std::vector<Vector2f> m_CursorPos;
    int m_LastUsedFrame = 0;
};
