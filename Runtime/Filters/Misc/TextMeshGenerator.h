#pragma once
// The uncached text layout of text meshes and screen texts: y grows upward,
// each line is measured before it is laid out so that it can be aligned
// within the widest one, and the block is placed around the origin by its
// anchor. A short-lived record: fill it, generate into buffers of four
// vertices and six indices per character (of at most kMaxLaidOutCharacters),
// discard it.

#include "Runtime/Math/AABB.h"
#include "Runtime/Serialize/SerializeTypes.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

class Font;

struct TextVertex
{
    float x, y, z;
    float u, v;
};

class TextMeshGenerator
{
public:
    static constexpr int kMaxLaidOutCharacters = 16384;

    // Null is the built-in font.
    void SetFont(Font* font);
    Font* GetFont() const;
    // Text that is not UTF-8 leaves the text empty.
    void SetText(const std::string& utf8);
    const std::vector<UInt16>& GetText() const { return m_Text; }

    // The width of the line starting at `start` and the index after its
    // line break.
    std::pair<float, int> MeasureLine(int start) const;
    void GetBounds(AABB& bounds) const;
    // Null or missing font: nothing is written.
    void Generate(TextVertex* vertices, UInt16* indices, int& vertexCount, int& indexCount,
                  AABB& bounds) const;

    float m_OffsetZ = 0;
    SInt16 m_Alignment = 0;
    SInt16 m_Anchor = 0;
    float m_CharacterSize = 1;
    float m_LineSpacing = 0;
    float m_TabSize = 0;
    bool m_PixelCorrect = false;
    int m_FontSize = 0;
    int m_FontStyle = 0;

private:
    // The widths of this many first lines are kept from measuring the block
    // for aligning them; later lines are measured again.
    static constexpr int kRememberedLines = 64;
    struct Block
    {
        float width, height, left, top, lineHeight;
        std::array<float, kRememberedLines> lineWidths;
    };
    Block MeasureBlock(Font& font) const;
    AABB GetBlockBounds(const Block& block) const;
    // The next tab stop after x, counted from the block's left edge.
    float NextTabStop(float x) const;

    std::vector<UInt16> m_Text;
    Font* m_Font = nullptr;
};

// The line spacing factor of older stored data, which kept the spacing as
// pixels added to the font's own; 1 when the font has no spacing to relate
// them to.
float LineSpacingFactorFromOffset(Font* font, float offset);
