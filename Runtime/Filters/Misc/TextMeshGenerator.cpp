/*
 * Lays out text as quads in two passes, measuring first and then placing. MeasureBlock has the
 * font cache the characters, gets each line's width from MeasureLine and derives the block's size
 * and upper left corner; Generate then walks the text again with a pen that starts there.
 * GetBounds does the measuring pass alone. Font widths are multiplied by m_CharacterSize, while
 * tab stops are already in scaled units. Each character laid out takes four vertices, but only
 * those drawn as glyphs add six indices.
 */
#include "Runtime/Filters/Misc/TextMeshGenerator.h"

#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Math/Rounding.h"
#include "Runtime/Utilities/UTF8.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr UInt16 kSpace = 32;
constexpr UInt16 kTab = 9;
constexpr UInt16 kLineBreak = 10;
} // namespace

float LineSpacingFactorFromOffset(Font* font, float offset)
{
    const float spacing = font != nullptr ? font->GetLineSpacing(0) : 0.0f;
    // With a font spacing of 20, an offset of 5 gives 1.25, which multiplies back to 25. No font
    // or a spacing of zero gives 1, which also avoids dividing by zero.
    return spacing != 0.0f ? (spacing + offset) / spacing : 1.0f;
}

void TextMeshGenerator::SetFont(Font* font)
{
    m_Font = font != nullptr ? font : GetBuiltinFont();
}

Font* TextMeshGenerator::GetFont() const
{
    // This covers a generator that was never given a font. The result can still be null, which
    // MeasureLine, GetBounds and Generate test for.
    return m_Font != nullptr ? m_Font : GetBuiltinFont();
}

void TextMeshGenerator::SetText(const std::string& utf8)
{
    // Text that cannot be converted is laid out as empty.
    if (!ConvertUTF8StringToUTF16(utf8, m_Text))
        m_Text.clear();
}

float TextMeshGenerator::NextTabStop(float x) const
{
    // A tab size of 0 or less has no stops: the tab then advances like a space.
    if (!(m_TabSize > 0.0f))
        return x + GetFont()->GetCharacterWidth(kSpace, m_FontSize, m_FontStyle) * m_CharacterSize;
    // The stop is always beyond x, so a tab typed exactly on a stop still advances: with stops 4
    // apart, 5 goes to 8 and 8 goes to 12.
    return m_TabSize * (std::floor(x / m_TabSize) + 1.0f);
}

// Returns the line's scaled width and the index where the next line starts. Blanks wait in
// pending, in font units, and count only once a glyph follows, so trailing ones add nothing. For
// "a b " with glyphs 10 wide, spaces 5 wide and a scale of 0.1, the width is 2.5 and the next
// index 5.
std::pair<float, int> TextMeshGenerator::MeasureLine(int start) const
{
    const int length = static_cast<int>(m_Text.size());
    Font* font = GetFont();
    // Even here the index moves on by one, so the loop in MeasureBlock comes to an end.
    if (font == nullptr || start >= length || m_Text[start] == kLineBreak)
        return {0.0f, start + 1};
    float total = 0.0f;
    float pending = 0.0f;
    int i = start;
    for (; i < length && m_Text[i] != kLineBreak; ++i)
    {
        const UInt16 c = m_Text[i];
        if (c == kSpace)
        {
            pending += font->GetCharacterWidth(kSpace, m_FontSize, m_FontStyle);
        }
        else if (c == kTab)
        {
            // Counted like the spaces up to the next stop, in font units.
            if (m_CharacterSize != 0.0f)
            {
                const float x = total + pending * m_CharacterSize;
                // The division undoes the scaling that the next glyph applies to pending. With
                // stops 4 apart, a scale of 0.5 and x at 5, the stop is at 8 and the tab adds 6
                // font units.
                pending += (NextTabStop(x) - x) / m_CharacterSize;
            }
        }
        else
        {
            total = (pending + font->GetCharacterWidth(c, m_FontSize, m_FontStyle)) * m_CharacterSize + total;
            pending = 0.0f;
        }
    }
    return {total, i + 1};
}

TextMeshGenerator::Block TextMeshGenerator::MeasureBlock(Font& font) const
{
    // The whole text is announced to the font before any width is read. Generate relies on this
    // call as well.
    font.CacheCharactersForText(m_Text.data(), static_cast<int>(m_Text.size()), m_FontSize, m_FontStyle);
    const int length = static_cast<int>(m_Text.size());
    Block block;
    float width = 0.0f;
    int lines = 0;
    // A line break at the very end opens no further line: "a" and a break count as one line, since
    // the next start equals the length.
    for (int start = 0; start < length; ++lines)
    {
        const auto [lineWidth, next] = MeasureLine(start);
        // Widths beyond the array are not kept; Generate measures those lines again when it needs
        // them.
        if (lines < kRememberedLines)
            block.lineWidths[static_cast<std::size_t>(lines)] = lineWidth;
        width = std::max(width, lineWidth);
        start = next;
    }
    block.lineHeight = m_LineSpacing * font.GetLineSpacing(m_FontSize) * m_CharacterSize;
    block.width = width;
    block.height = block.lineHeight * static_cast<float>(lines);
    // Stored anchors are not checked: one outside 0 to 8 is the upper left.
    const int anchor = m_Anchor >= 0 && m_Anchor <= 8 ? m_Anchor : 0;
    // Anchors number a 3 by 3 grid row by row from the upper left. Anchor 5 is column 2, row 1, so
    // a block 6 wide and 4 high gets left -6 and top 2: its right edge is at 0 and it is centred
    // in height.
    const int column = anchor % 3;
    const int row = anchor / 3;
    block.left = column == 1 ? -0.5f * width : column == 2 ? -width : 0.0f;
    block.top = row == 1 ? 0.5f * block.height : row == 2 ? block.height : 0.0f;
    return block;
}

AABB TextMeshGenerator::GetBlockBounds(const Block& block) const
{
    // The block extends right and down from its corner, hence the minus for y. The second vector
    // holds half sizes: left -6, top 2, width 6 and height 4 give centre (-3, 0) and half sizes
    // (3, 2).
    return AABB(Vector3f(block.left + block.width * 0.5f, block.top - block.height * 0.5f, m_OffsetZ),
                Vector3f(block.width * 0.5f, block.height * 0.5f, 0.0f));
}

void TextMeshGenerator::GetBounds(AABB& bounds) const
{
    Font* font = GetFont();
    bounds = font != nullptr ? GetBlockBounds(MeasureBlock(*font))
                             : AABB(Vector3f(0, 0, m_OffsetZ), Vector3f(0, 0, 0));
}

// The caller's buffers must hold four vertices and six indices for each UTF-16 unit of the text,
// as nothing here checks their size.
void TextMeshGenerator::Generate(TextVertex* vertices, UInt16* indices, int& vertexCount, int& indexCount,
                                 AABB& bounds) const
{
    vertexCount = 0;
    indexCount = 0;
    Font* font = GetFont();
    if (font == nullptr)
    {
        bounds = AABB(Vector3f(0, 0, m_OffsetZ), Vector3f(0, 0, 0));
        return;
    }
    const Block block = MeasureBlock(*font);
    bounds = GetBlockBounds(block);
    const bool snap = m_PixelCorrect && !font->IsGridFont();
    auto put = [&](float x, float y)
    {
        TextVertex& vertex = vertices[vertexCount++];
        vertex.x = snap ? RoundHalfUp(x) : x;
        vertex.y = snap ? RoundHalfUp(y) : y;
        vertex.z = m_OffsetZ;
    };
    auto putEmpty = [&](float x, float y)
    {
        for (int corner = 0; corner < 4; ++corner)
        {
            // The texture coordinates are written before put, because put advances vertexCount.
            // The four equal corners get no indices and draw nothing, but they keep character i at
            // vertex 4 * i.
            vertices[vertexCount].u = 0.0f;
            vertices[vertexCount].v = 0.0f;
            put(x, y);
        }
    };

    float penX = block.left;
    float penY = block.top;
    bool newLine = true;
    int line = 0;
    // Past this many characters a quad's vertices could not all be reached
    // by 16-bit indices.
    const int length = std::min(static_cast<int>(m_Text.size()), kMaxLaidOutCharacters);
    for (int i = 0; i < length; ++i)
    {
        const UInt16 c = m_Text[i];
        if (newLine)
        {
            if (m_Alignment == 1 || m_Alignment == 2)
            {
                const float lineWidth = line < kRememberedLines
                                            ? block.lineWidths[static_cast<std::size_t>(line)]
                                            : MeasureLine(i).first;
                penX += m_Alignment == 1 ? (block.width - lineWidth) * 0.5f : block.width - lineWidth;
            }
            ++line;
            newLine = false;
        }
        if (c == kSpace)
        {
            putEmpty(penX, penY);
            penX += font->GetCharacterWidth(kSpace, m_FontSize, m_FontStyle) * m_CharacterSize;
            continue;
        }
        if (c == kTab)
        {
            // Stops are counted from the block's left edge, not from the origin. With left at -6
            // and stops 4 apart, a pen at -1 is 5 into the block, goes to 8 and ends at 2.
            penX = block.left + NextTabStop(penX - block.left);
            putEmpty(penX, penY);
            continue;
        }
        if (c == kLineBreak)
        {
            // The y axis points up, so the next line lies lower.
            penY -= block.lineHeight;
            penX = block.left;
            putEmpty(penX, penY);
            newLine = true;
            continue;
        }
        Rectf vr, uv;
        bool flipped = false;
        font->GetCharacterRenderInfo(c, m_FontSize, static_cast<UInt32>(m_FontStyle), vr, uv, flipped);
        vr = Rectf(vr.x * m_CharacterSize, vr.y * m_CharacterSize, vr.width * m_CharacterSize,
                   vr.height * m_CharacterSize);
        // Kerning moves the pen before the corners are computed, so it shifts this glyph as well
        // as those after it. The first character has no predecessor to look up.
        if (i > 0)
            penX += font->GetKerning(m_Text[i - 1], c) * m_CharacterSize;
        const float texCoords[4][2] = {{uv.x, uv.y + uv.height},
                                       {uv.x + uv.width, uv.y + uv.height},
                                       {uv.x + uv.width, uv.y},
                                       {uv.x, uv.y}};
        const float corners[4][2] = {{penX + vr.x, penY + vr.y},
                                     {penX + vr.x + vr.width, penY + vr.y},
                                     {penX + vr.x + vr.width, penY + vr.y + vr.height},
                                     {penX + vr.x, penY + vr.y + vr.height}};
        const int v = vertexCount;
        for (int corner = 0; corner < 4; ++corner)
        {
            // A flipped glyph lies rotated in the texture: two corners trade places.
            const int source = flipped && (corner == 0 || corner == 2) ? 2 - corner : corner;
            vertices[vertexCount].u = texCoords[source][0];
            vertices[vertexCount].v = texCoords[source][1];
            put(corners[corner][0], corners[corner][1]);
        }
        // Both triangles turn the same way and share the diagonal from v to v + 2.
        // TextMesh::RebuildMesh relies on the last index being v when it trims a long text.
        const int quad[6] = {v + 1, v + 2, v, v + 2, v + 3, v};
        for (int index : quad)
            indices[indexCount++] = static_cast<UInt16>(index);
        penX += font->GetCharacterWidth(c, m_FontSize, static_cast<UInt32>(m_FontStyle)) * m_CharacterSize;
        if (snap)
            penX = RoundHalfUp(penX);
    }
}
