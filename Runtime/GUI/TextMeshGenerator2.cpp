/*
 * Lays out UTF-16 text as one textured quad per character and caches the result, so that repeated
 * requests for the same text and settings cost a lookup. A request hashes its settings, then
 * returns a matching layout or builds one, and the constructor runs the whole layout at once. One
 * list owns the layouts and a map points into it by hash, so the two must change together. Drawing
 * and cursor queries reuse the stored vertices and cursor positions, placed in a rectangle by the
 * anchor. Cache hits and draws stamp the current frame; collection frees layouts whose stamp is
 * too old, so pointers to them are not for keeping.
 */
#include "Runtime/GUI/TextMeshGenerator2.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GameCode/TimeManagerInterface.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/VBO.h"
#include "Runtime/Math/Rounding.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>

namespace
{
constexpr unsigned kTextVertexChannels = 1 | 8;
// One past the real anchors 0 to 8; in a request it matches a layout of whatever anchor.
constexpr int kAnyAnchor = 9;
// A layout last stamped in frame 10 survives a collection in frame 15 and is freed by one in frame
// 16.
constexpr int kUnusedFramesKept = 5;

std::vector<std::unique_ptr<TextMeshGenerator2>> s_Generators;
// The same layouts by a hash of their key without the anchor (a request for
// any anchor takes the oldest), each list in creation order.
std::unordered_map<std::size_t, std::vector<TextMeshGenerator2*>> s_GeneratorsByKey;

// Must be fed the same values when a layout is stored and when it is forgotten. Equal hashes do
// not prove equal keys, so Matches still compares every field.
std::size_t HashKey(const UTF16Text& text, int fontID, float wrapWidth, float tabSize, int fontSize,
                    int fontStyle)
{
    // The float hash gives 0 and -0 one value, as float equality matches them.
    std::size_t hash = std::hash<std::string_view>{}(std::string_view(
        reinterpret_cast<const char*>(text.text), sizeof(UInt16) * std::size_t(text.length)));
    // Each step mixes in the hash so far, so the order of the fields counts and equal values in
    // different fields do not cancel out.
    for (std::size_t field :
         {std::hash<int>{}(fontID), std::hash<float>{}(wrapWidth), std::hash<float>{}(tabSize),
          std::hash<int>{}(fontSize), std::hash<int>{}(fontStyle)})
        hash ^= field + 0x9e3779b97f4a7c15u + (hash << 6) + (hash >> 2);
    return hash;
}

int CurrentRenderedFrame()
{
    // Without a time manager the frame is 0 throughout, so layouts do not age.
    const TimeManagerInterface* time = GetTimeManagerInterface();
    return time != nullptr ? time->GetRenderedFrameCount() : 0;
}

// Anchors outside 0 to 8 count as upper left.
int ColumnOf(int anchor)
{
    // Anchors run row by row, three to a row: 5 is column 2 (right) and, by RowOf, row 1 (middle).
    return anchor >= 0 && anchor <= 8 ? anchor % 3 : 0;
}

bool IsIdentity(const Matrix4x4f& m)
{
    // A bitwise comparison: a matrix holding -0 counts as different, which only costs the caller a
    // needless matrix change.
    return std::memcmp(m.m_Data, Matrix4x4f::identity.m_Data, sizeof(m.m_Data)) == 0;
}

int RowOf(int anchor)
{
    return anchor >= 0 && anchor <= 8 ? anchor / 3 : 0;
}
} // namespace

// Copies the characters into a buffer of its own. A generator stores its text through this, so its
// layout outlives the buffer the caller passed in.
UTF16Text::UTF16Text(const UTF16Text& other)
{
    // An empty or null source allocates nothing, and the members keep their defaults.
    if (other.length <= 0 || other.text == nullptr)
        return;
    UInt16* copy = new UInt16[other.length];
    std::memcpy(copy, other.text, sizeof(UInt16) * std::size_t(other.length));
    text = copy;
    length = other.length;
    owns = true;
}

UTF16Text::~UTF16Text()
{
    // A text that merely refers to the caller's characters leaves them alone.
    if (owns)
        delete[] text;
}

// Returns a layout that the cache owns. The pointer holds until GarbageCollect drops the layout or
// ClearAll runs.
TextMeshGenerator2* TextMeshGenerator2::Get(const UTF16Text& text, Font* font, int anchor, float wrapWidth,
                                            float tabSize, int fontSize, int fontStyle)
{
    if (font == nullptr)
        font = GetBuiltinFont();
    // The overrides are zeroed before the key is built, so requests that differ only in ignored
    // overrides share one layout.
    const bool dropsOverrides = font != nullptr && !font->IsDynamic() && (fontSize != 0 || fontStyle != 0);
    if (dropsOverrides)
        fontSize = fontStyle = 0;
    const int fontID = font != nullptr ? font->GetInstanceID() : 0;
    const std::size_t key = HashKey(text, fontID, wrapWidth, tabSize, fontSize, fontStyle);
    const auto sameKey = s_GeneratorsByKey.find(key);
    if (sameKey != s_GeneratorsByKey.end())
    {
        // Several layouts can share a list: the same text under different anchors, or different
        // keys with colliding hashes.
        for (TextMeshGenerator2* generator : sameKey->second)
        {
            if (generator->Matches(text, fontID, anchor, wrapWidth, tabSize, fontSize, fontStyle))
            {
                generator->m_LastUsedFrame = CurrentRenderedFrame();
                return generator;
            }
        }
    }
    // Reached only when a layout has to be built, so a control drawn every frame does not repeat
    // the warning while its layout stays cached.
    if (dropsOverrides)
        WarningString("Font size and style overrides are only supported for dynamic fonts.");
    // A request for any anchor that finds nothing builds an upper-left layout, which later
    // requests for anchor 0 find too.
    s_Generators.push_back(std::make_unique<TextMeshGenerator2>(text, font, anchor == kAnyAnchor ? 0 : anchor,
                                                                wrapWidth, tabSize, fontSize, fontStyle));
    s_GeneratorsByKey[key].push_back(s_Generators.back().get());
    return s_Generators.back().get();
}

// Takes the layout out of the lookup map. It rehashes the stored fields, so these must not change
// after construction, and it must run while the layout is still alive.
void TextMeshGenerator2::ForgetKey() const
{
    const auto sameKey = s_GeneratorsByKey.find(
        HashKey(m_UTF16Text, m_FontID, m_WordWrapWidth, m_TabSize, m_FontSize, m_FontStyle));
    if (sameKey == s_GeneratorsByKey.end())
        return;
    std::erase(sameKey->second, this);
    // Dropping empty lists keeps the map from growing with every text ever shown.
    if (sameKey->second.empty())
        s_GeneratorsByKey.erase(sameKey);
}

void TextMeshGenerator2::GarbageCollect()
{
    const int frame = CurrentRenderedFrame();
    // Walks from the back, so that erasing an entry does not shift one that is still to be
    // visited.
    for (std::size_t i = s_Generators.size(); i-- > 0;)
    {
        if (frame - s_Generators[i]->m_LastUsedFrame <= kUnusedFramesKept)
            continue;
        s_Generators[i]->ForgetKey();
        s_Generators.erase(s_Generators.begin() + std::ptrdiff_t(i));
    }
}

// Frees every layout at once, whatever its age; pointers obtained from Get dangle afterwards.
void TextMeshGenerator2::ClearAll()
{
    s_GeneratorsByKey.clear();
    s_Generators.clear();
}

std::size_t TextMeshGenerator2::GetCacheSize()
{
    return s_Generators.size();
}

TextMeshGenerator2::TextMeshGenerator2(const UTF16Text& text, Font* font, int anchor, float wrapWidth,
                                       float tabSize, int fontSize, int fontStyle)
    : m_WordWrapWidth(wrapWidth), m_Anchor(anchor), m_TabSize(tabSize),
      m_FontID(font != nullptr ? font->GetInstanceID() : 0), m_FontSize(fontSize), m_FontStyle(fontStyle),
      m_UTF16Text(text)
{
    Generate();
}

bool TextMeshGenerator2::Matches(const UTF16Text& text, int fontID, int anchor, float wrapWidth,
                                 float tabSize, int fontSize, int fontStyle) const
{
    // The text comes last, after the cheap comparisons, and equal lengths are established before
    // memcmp reads both buffers. Empty texts skip memcmp, as their pointers may be null.
    return m_FontID == fontID && (anchor == kAnyAnchor || m_Anchor == anchor) &&
           m_WordWrapWidth == wrapWidth && m_TabSize == tabSize && m_FontSize == fontSize &&
           m_FontStyle == fontStyle && m_UTF16Text.length == text.length &&
           (text.length == 0 ||
            std::memcmp(m_UTF16Text.text, text.text, sizeof(UInt16) * std::size_t(text.length)) == 0);
}

Font* TextMeshGenerator2::GetFont() const
{
    // The font is looked up by ID on each call, so a layout whose font has gone falls back to the
    // built-in one instead of holding a dangling pointer.
    Font* font = PPtr<Font>(m_FontID);
    return font != nullptr ? font : GetBuiltinFont();
}

// Collapses a character without a glyph to a single point. No indices refer to it, but it keeps
// its four vertices so that character i starts at vertex 4 * i.
void TextMeshGenerator2::SetQuad(int index, const Vector2f& at)
{
    for (int corner = 0; corner < 4; ++corner)
        m_Vertices[std::size_t(4 * index + corner)] = {at.x, at.y, 0, 0, 0};
}

// Shifts the characters first to last, both included, moving cursor positions along with vertices
// so that the caret stays on the glyphs.
void TextMeshGenerator2::MoveCharacters(int first, int last, const Vector2f& offset)
{
    for (int i = first; i <= last; ++i)
    {
        m_CursorPos[std::size_t(i)] += offset;
        for (int corner = 0; corner < 4; ++corner)
        {
            TextVertex& vertex = m_Vertices[std::size_t(4 * i + corner)];
            vertex.x += offset.x;
            vertex.y += offset.y;
        }
    }
}

// Shifts a finished line so that x = 0 becomes its left edge, centre or right edge; GetTextOffset
// later puts that x on the matching part of the rectangle.
void TextMeshGenerator2::AlignLine(float width, int first, int count)
{
    const int column = ColumnOf(m_Anchor);
    if (column == 0 || count <= 0)
        return;
    // Centring rounds to a whole pixel to keep glyphs on the grid: widths 24 and 25 both shift by
    // -12.
    const float dx = column == 1 ? std::floor(-0.5f * width + 0.5f) : -width;
    MoveCharacters(first, first + count - 1, Vector2f(dx, 0));
}

// Builds vertices, indices, cursor positions and bounds in one pass. Characters are placed as if
// left-aligned; each line is shifted for its anchor once its end is known, and a word that
// overflows is moved down afterwards.
void TextMeshGenerator2::Generate()
{
    Font* font = GetFont();
    if (font != nullptr)
        font->CacheCharactersForText(m_UTF16Text.text, m_UTF16Text.length, m_FontSize, UInt32(m_FontStyle));
    const int n = m_UTF16Text.length;
    // There is one slot more than characters, for the cursor after the last one. Without a font
    // the slots stay zero and no chunk exists, so cursor queries still work and nothing is drawn.
    m_Vertices.assign(std::size_t(4) * std::size_t(n + 1), TextVertex{0, 0, 0, 0, 0});
    m_CursorPos.assign(std::size_t(n + 1), Vector2f(0, 0));
    m_Indices.clear();
    m_Indices.reserve(std::size_t(6) * std::size_t(n));
    m_Chunks.clear();
    m_Rect = Rectf(0, 0, 0, 0);
    if (font == nullptr)
        return;

    const float lineHeight = RoundHalfUp(font->GetLineSpacing(m_FontSize));
    const bool wrap = m_WordWrapWidth != 0;
    const bool kerns = !font->GetKerningValues().empty();
    const UInt16* text = m_UTF16Text.text;
    float penX = 0, penY = 0;
    int lineStart = 0, wordStart = 0;
    // wordStartX and lastWordEndX are pen positions on the current line. lineWidth leaves out a
    // run of spaces until a visible character follows; pendingSpace holds that run meanwhile.
    float wordStartX = 0, lastWordEndX = 0, lineWidth = 0, wordWidth = 0, pendingSpace = 0, maxWidth = 0;
    for (int i = 0; i <= n; ++i)
    {
        // A line feed is supplied past the end to close the last line, so empty text is still one
        // line high and "a" plus a line feed is two.
        const UInt16 ch = i < n ? text[i] : UInt16(10);
        m_CursorPos[std::size_t(i)] = Vector2f(penX, penY);
        // Chunks start at fixed character counts, and their indices count from their own first
        // vertex, which keeps the values small enough for 16 bits.
        if (i % kCharactersPerChunk == 0)
            m_Chunks.push_back({4 * i, 0, m_Indices.size(), 0});
        if (ch == 32)
        {
            SetQuad(i, Vector2f(penX, penY));
            // Only the first space of a run marks the word's end, so a wrapped line is aligned
            // without its trailing spaces.
            if (pendingSpace == 0)
                lastWordEndX = penX;
            const float advance = font->GetCharacterWidth(32, m_FontSize, UInt32(m_FontStyle));
            penX += advance;
            wordStartX = penX;
            wordStart = i + 1;
            pendingSpace += advance;
            wordWidth = 0;
        }
        else if (ch == 9)
        {
            if (pendingSpace == 0)
                lastWordEndX = penX;
            // Without a tab size a tab stays where it is.
            if (m_TabSize > 0)
                penX = m_TabSize * (std::floor(penX / m_TabSize) + 1);
            if (wrap && penX > m_WordWrapWidth)
            {
                // A tab that passes the wrap width ends the line before itself, and the next line
                // begins one tab size in.
                AlignLine(lineWidth, lineStart, i - lineStart);
                maxWidth = std::max(maxWidth, lineWidth);
                penY += lineHeight;
                penX = lineWidth = std::max(m_TabSize, 0.0f);
                pendingSpace = 0;
                lineStart = wordStart = i + 1;
            }
            else
            {
                lineWidth = wordStartX = penX;
                wordStart = i + 1;
                pendingSpace = wordWidth = 0;
            }
            SetQuad(i, Vector2f(penX, penY));
        }
        else if (ch == 10)
        {
            SetQuad(i, Vector2f(penX, penY));
            // The count includes the line feed, so the cursor at the line's end is shifted with
            // it.
            AlignLine(lineWidth, lineStart, i - lineStart + 1);
            penY += lineHeight;
            maxWidth = std::max(maxWidth, lineWidth);
            // wordStartX and wordWidth may be stale here. As wordStart equals lineStart, a wrap
            // sets both before using them, and a space or an unwrapped tab resets them earlier.
            lineWidth = pendingSpace = penX = 0;
            lineStart = wordStart = i + 1;
        }
        else
        {
            Rectf vr, uv;
            bool flipped = false;
            font->GetCharacterRenderInfo(ch, m_FontSize, UInt32(m_FontStyle), vr, uv, flipped);
            // Whole-pixel glyph boxes and advances keep the quads on the pixel grid.
            vr = Rectf(RoundHalfUp(vr.x), RoundHalfUp(vr.y), RoundHalfUp(vr.width), RoundHalfUp(vr.height));
            const float advance = RoundHalfUp(font->GetCharacterWidth(ch, m_FontSize, UInt32(m_FontStyle)));
            if (kerns && i > 0)
                penX += font->GetKerning(text[i - 1], ch);
            const float left = penX + vr.x, right = penX + vr.x + vr.width;
            // The glyph's y is subtracted because the layout's y grows downwards, by one line
            // height per line.
            const float top = penY - vr.y, bottom = penY - vr.y - vr.height;
            Vector2f uvs[4] = {{uv.x, uv.y + uv.height},
                               {uv.x + uv.width, uv.y + uv.height},
                               {uv.x + uv.width, uv.y},
                               {uv.x, uv.y}};
            // Swapping two opposite corners mirrors the image about the other diagonal, for glyphs
            // stored turned in the texture.
            if (flipped)
                std::swap(uvs[0], uvs[2]);
            const Vector2f corners[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
            const int b = 4 * i;
            for (int corner = 0; corner < 4; ++corner)
                m_Vertices[std::size_t(b + corner)] = {corners[corner].x, corners[corner].y, 0, uvs[corner].x,
                                                       uvs[corner].y};
            const int local = b - m_Chunks.back().firstVertex;
            for (int index : {local + 1, local + 2, local, local + 2, local + 3, local})
                m_Indices.push_back(UInt16(index));

            // The character is already placed, so wrapping moves the current word, this character
            // included, to the next line. With a wrap width of 50 and advances of 10, "aaa bbb"
            // overflows at the second b (50 + 10): the line is aligned to width 30, both b's move
            // left by 40 and down a line, and the pen continues at 10 + (50 - 40) = 20.
            if (wrap && penX + advance > m_WordWrapWidth)
            {
                // The first word of a line breaks before this character.
                if (wordStart == lineStart)
                {
                    wordStart = i;
                    wordStartX = lastWordEndX = penX;
                    wordWidth = 0;
                }
                AlignLine(lastWordEndX, lineStart, wordStart - lineStart);
                MoveCharacters(wordStart, i, Vector2f(-wordStartX, lineHeight));
                maxWidth = std::max(maxWidth, lineWidth);
                lineWidth = wordWidth;
                penX = advance + (penX - wordStartX);
                penY += lineHeight;
                lineStart = wordStart;
                pendingSpace = 0;
                wordStartX = 0;
            }
            else
                penX += advance;
            // Runs after a wrap too, where lineWidth restarted from the moved part of the word and
            // still lacks this character.
            wordWidth += advance;
            lineWidth = pendingSpace + advance + lineWidth;
            pendingSpace = 0;
        }
    }
    for (std::size_t k = 0; k < m_Chunks.size(); ++k)
    {
        Chunk& chunk = m_Chunks[k];
        chunk.vertexCount = std::min(4 * kCharactersPerChunk, int(m_Vertices.size()) - chunk.firstVertex);
        // Index counts come from the next chunk's start, since spaces, tabs and line feeds add
        // vertices but no indices.
        chunk.indexCount =
            (k + 1 < m_Chunks.size() ? m_Chunks[k + 1].firstIndex : m_Indices.size()) - chunk.firstIndex;
    }
    const int column = ColumnOf(m_Anchor);
    const float x = column == 0 ? 0 : column == 1 ? -RoundHalfUp(maxWidth * 0.5f) : -RoundHalfUp(maxWidth);
    m_Rect = Rectf(x, 0, RoundHalfUp(maxWidth), penY);
}

// Gives the point of the rectangle where the layout's origin goes. Horizontally that is an edge or
// the centre, as AlignLine has already shifted the lines; vertically the text height is taken off
// here.
Vector2f TextMeshGenerator2::GetTextOffset(const Rectf& rect) const
{
    const int column = ColumnOf(m_Anchor);
    const int row = RowOf(m_Anchor);
    const float h = m_Rect.height;
    const float x = column == 0   ? RoundHalfUp(rect.x)
                    : column == 1 ? RoundHalfUp(rect.x + rect.width * 0.5f)
                                  : RoundHalfUp(rect.x + rect.width);
    // For a rectangle at y 10 with height 40 and text 20 high, the middle row gives (10 + 50 - 20)
    // / 2 = 20. Text that is taller than the rectangle sticks out equally above and below, up to
    // rounding.
    const float y = row == 0   ? RoundHalfUp(rect.y)
                    : row == 1 ? RoundHalfUp((rect.y + (rect.y + rect.height) - h) * 0.5f)
                               : RoundHalfUp(rect.y + rect.height - h);
    return Vector2f(x, y);
}

Vector2f TextMeshGenerator2::GetCursorPosition(const Rectf& rect, int index) const
{
    const int last = static_cast<int>(m_CursorPos.size()) - 1;
    // Out-of-range indices go to the nearest end; the last valid index is the text length, the
    // cursor after the last character.
    index = std::clamp(index, 0, std::max(last, 0));
    return GetTextOffset(rect) + (m_CursorPos.empty() ? Vector2f(0, 0) : m_CursorPos[std::size_t(index)]);
}

// Binary search over the cursor positions, which run in reading order: the line is decided first,
// then the place within it. The result is the index whose cursor is nearest.
int TextMeshGenerator2::GetCursorIndexAtPosition(const Rectf& rect, const Vector2f& point) const
{
    if (m_CursorPos.empty())
        return 0;
    const Vector2f local = point - GetTextOffset(rect);
    const Font* font = GetFont();
    const float lineHeight = font != nullptr ? RoundHalfUp(font->GetLineSpacing(m_FontSize)) : 0;
    const auto& positions = m_CursorPos;
    int lo = 0, hi = static_cast<int>(positions.size()) - 1;
    while (lo <= hi)
    {
        const int mid = (lo + hi) / 2;
        const Vector2f& p = positions[std::size_t(mid)];
        if (local.y - lineHeight >= p.y)
        {
            lo = mid + 1;
            continue;
        }
        if (p.y > local.y)
        {
            hi = mid - 1;
            continue;
        }
        const Vector2f& next =
            positions[std::size_t(std::min(mid + 1, static_cast<int>(positions.size()) - 1))];
        // The border between two cursors is halfway: for cursors at 0 and 10, x = 5 still gives
        // the first and 6 the second. At a line's end the neighbour is on another line, so a
        // far-off border lets points well beyond the text pick that end.
        const float right = next.y == p.y ? (p.x + next.x) * 0.5f : (p.x + 10000) * 0.5f;
        if (local.x > right)
        {
            lo = mid + 1;
            continue;
        }
        const Vector2f& previous = positions[std::size_t(std::max(mid - 1, 0))];
        const float left = previous.y == p.y ? (p.x + previous.x) * 0.5f : (p.x - 10000) * 0.5f;
        if (left > local.x)
        {
            hi = mid - 1;
            continue;
        }
        return mid;
    }
    // The search ran out, as for a point past either end of the text; hi is then the last index
    // before the point, or -1 when it precedes them all.
    return hi < 0 ? 0 : hi;
}

void TextMeshGenerator2::Render(const Rectf& rect, const ChannelAssigns& channels)
{
    const Font* font = GetFont();
    const float scale = font != nullptr ? font->GetGridPixelScale() : 1.0f;
    // As if drawn under a view of the offset and 1 / scale alone: the
    // vertices are moved instead, so the device's matrices change only when
    // they are not identities already (the GUI draws under an identity view).
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f view = device.GetViewMatrix();
    const Matrix4x4f world = device.GetWorldMatrix();
    const bool identityView = IsIdentity(view) && IsIdentity(world);
    if (!identityView)
        device.SetViewMatrix(Matrix4x4f::identity);
    Draw(channels, GetTextOffset(rect), 1 / scale);
    if (!identityView)
    {
        device.SetViewMatrix(view);
        device.SetWorldMatrix(world);
    }
}

void TextMeshGenerator2::RenderRaw(const ChannelAssigns& channels)
{
    // Passes the layout's own coordinates through, so the anchor point lies at the origin and the
    // device's current matrices place the text.
    Draw(channels, Vector2f(0, 0), 1);
}

void TextMeshGenerator2::Draw(const ChannelAssigns& channels, const Vector2f& offset, float unitScale)
{
    // Drawing counts as use, so a layout that is drawn directly, without a new request, is not
    // collected.
    m_LastUsedFrame = CurrentRenderedFrame();
    for (const Chunk& chunk : m_Chunks)
        DrawChunk(chunk, channels, offset, unitScale);
}

void TextMeshGenerator2::DrawChunk(const Chunk& chunk, const ChannelAssigns& channels, const Vector2f& offset,
                                   float unitScale)
{
    // A chunk of nothing but spaces, tabs and line feeds has no triangles.
    if (chunk.indexCount == 0)
        return;
    DynamicVBO& vbo = GetGfxDevice().GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    if (!vbo.GetChunk(kTextVertexChannels, chunk.vertexCount, int(chunk.indexCount),
                      DynamicVBO::kIndexedTriangles, &vertices, &indices))
        return;
    auto* out = static_cast<TextVertex*>(vertices);
    const TextVertex* first = m_Vertices.data() + chunk.firstVertex;
    // The offset is added after scaling and is not scaled itself: with a pixel scale of 2, x = 10
    // under an offset of 100 lands at 105. Vertices of characters without glyphs are copied too,
    // since the indices count them.
    for (const TextVertex* vertex = first; vertex != first + chunk.vertexCount; ++vertex)
        *out++ = {vertex->x * unitScale + offset.x, vertex->y * unitScale + offset.y, vertex->z, vertex->u,
                  vertex->v};
    std::memcpy(indices, m_Indices.data() + chunk.firstIndex, sizeof(UInt16) * chunk.indexCount);
    // The chunk is filled and released before it is drawn; the two pointers must not be written to
    // after this.
    vbo.ReleaseChunk(chunk.vertexCount, int(chunk.indexCount));
    vbo.DrawChunk(channels);
}
