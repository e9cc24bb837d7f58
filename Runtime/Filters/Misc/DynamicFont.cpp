// A dynamic font's glyphs: drawn by the platform on demand, packed into the
// font's own alpha texture and entered into its lookup. The texture is a
// cache that is never thinned out: a glyph that does not fit clears it down
// to the glyphs of the current frame, and when those do not fit either it
// grows.
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Filters/Misc/FontPlatform.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

namespace
{
// One buffer for every glyph of every font, and one for rotated glyphs.
std::vector<UInt8> g_GlyphBitmapBuffer;
std::vector<UInt8> g_RotatedGlyphBuffer;
FontTextureListeners g_Listeners;
// A text mesh rebuilt while the text meshes are rebuilt may reset a texture
// again: the outer rebuild then runs once more instead of recursing.
bool g_RebuildingTextMeshes = false;
bool g_RebuildAgain = false;

// The largest power of two a texture side may be; a glyph larger than that
// fits no texture.
constexpr int kLargestTextureSide = kLargestGlyphSide;

// Each name is a search of the installed fonts: a stored list of thousands
// would hold the load up for minutes.
constexpr std::size_t kMostFontNamesLookedFor = 32;

void ReportStatus(int status, int instanceID)
{
    if (status == kGlyphTooLargeStatus)
        ErrorStringWithInstanceID(
            "A character of the font is larger than the largest font texture; it is left "
            "out.",
            instanceID);
    else
        ErrorStringWithInstanceID("OS Error code: " + std::to_string(status), instanceID);
}

bool IsDrawable(int code)
{
    return code >= 32 && (code < 128 || code > 158);
}

Texture2D* GlyphTexture(Texture* texture)
{
    return CastWithClassTest<Texture2D>(texture);
}

// Visits the words of a rectangle's pixel bits, row by row, with the mask of
// its bits in each; stops when the visitor returns false.
template <class Visitor> bool ForEachOccupancyWord(const GlyphRect& rect, int rowWords, Visitor visit)
{
    const int first = rect.x >> 6;
    const int last = (rect.x + rect.width - 1) >> 6;
    const std::uint64_t firstMask = ~std::uint64_t(0) << (rect.x & 63);
    const std::uint64_t lastMask = ~std::uint64_t(0) >> (63 - ((rect.x + rect.width - 1) & 63));
    for (int y = rect.y; y < rect.y + rect.height; ++y)
    {
        const std::size_t row = std::size_t(y) * std::size_t(rowWords);
        for (int word = first; word <= last; ++word)
        {
            std::uint64_t mask = ~std::uint64_t(0);
            if (word == first)
                mask &= firstMask;
            if (word == last)
                mask &= lastMask;
            if (!visit(row + std::size_t(word), mask))
                return false;
        }
    }
    return true;
}

void RebuildTextMeshes()
{
    if (g_Listeners.rebuildTextMeshes == nullptr)
        return;
    if (g_RebuildingTextMeshes)
    {
        g_RebuildAgain = true;
        return;
    }
    g_RebuildingTextMeshes = true;
    do
    {
        g_RebuildAgain = false;
        g_Listeners.rebuildTextMeshes();
    } while (g_RebuildAgain);
    g_RebuildingTextMeshes = false;
}
} // namespace

void SetFontTextureListeners(const FontTextureListeners& listeners)
{
    g_Listeners = listeners;
}

void Font::InitializeDynamicFont()
{
    m_FontRef = m_FontNames.empty() ? nullptr : FindPlatformFont(m_FontNames.front());
    if (m_FontRef != nullptr)
        return;
    if (!m_FontData.empty())
    {
        if (const int status = ActivatePlatformFont(m_FontData, m_FontContainer))
        {
            ReportStatus(status, GetInstanceID());
            return;
        }
    }
    if (m_FontNames.size() > kMostFontNamesLookedFor)
        ErrorStringWithInstanceID("The font names more than " + std::to_string(kMostFontNamesLookedFor) +
                                      " fonts; the names after those are not looked for.",
                                  GetInstanceID());
    const std::size_t count = std::min(m_FontNames.size(), kMostFontNamesLookedFor);
    for (std::size_t i = 0; i < count; ++i)
    {
        if ((m_FontRef = FindPlatformFont(m_FontNames[i])) != nullptr)
            return;
    }
}

void Font::DisposeDynamicFont()
{
    m_FontContainer.reset();
}

bool Font::RasterizeGlyph(int code, int size, UInt32 style, GlyphImage& image) const
{
    if (size == 0)
        size = m_FontSize;
    if (size <= 0 || size > kLargestTextureSide)
        return false;
    PlatformGlyph glyph;
    if (const int status = GetGlyphRasterizer().Rasterize(m_FontRef.get(), UInt16(code), size,
                                                          (style & 1) != 0, (style & 2) != 0, glyph))
    {
        if (status != kNoGlyphStatus)
            ReportStatus(status, GetInstanceID());
        return false;
    }
    if (glyph.width < 0 || glyph.height < 0)
        return false;
    // With its border and padding it must fit the largest texture, or the
    // texture would grow to that size only for the glyph to be left out.
    const int largestInk = kLargestTextureSide - 2 - m_GlyphPadding;
    if (glyph.width > largestInk || glyph.height > largestInk)
    {
        ReportStatus(kGlyphTooLargeStatus, GetInstanceID());
        return false;
    }
    image.width = glyph.width + 2;
    image.height = glyph.height + 2;
    // The ascent is stored for the font's own size; without one it is taken as is.
    const float ascent = m_FontSize != 0 ? float(size) * m_Ascent / float(m_FontSize) : m_Ascent;
    image.vert = Rectf(float(glyph.left - 1), float(glyph.top) - ascent + 1.0f, float(image.width),
                       -float(image.height));
    image.advance = glyph.advance;
    g_GlyphBitmapBuffer.assign(std::size_t(image.width) * std::size_t(image.height), 0);
    for (int row = 0; row < glyph.height; ++row)
        std::memcpy(&g_GlyphBitmapBuffer[std::size_t(row + 1) * std::size_t(image.width) + 1],
                    glyph.coverage + std::ptrdiff_t(row) * glyph.pitch, std::size_t(glyph.width));
    image.pixels = g_GlyphBitmapBuffer.data();
    return true;
}

bool Font::IsRectFree(const GlyphRect& rect) const
{
    if (rect.x < 0 || rect.y < 0 || rect.x + rect.width > m_TextureWidth ||
        rect.y + rect.height > m_TextureHeight)
        return false;
    if (rect.width <= 0 || rect.height <= 0 || m_OccupiedPixels.empty())
        return true;
    return ForEachOccupancyWord(rect, OccupancyRowWords(),
                                [&](std::size_t word, std::uint64_t mask)
                                { return (m_OccupiedPixels[word] & mask) == 0; });
}

Font::FreePositions::iterator Font::FindGlyphPlace(int width, int height, GlyphRect& place)
{
    auto search = [&]
    {
        for (auto candidate = m_NextFreePosition; candidate != m_FreePositions.end(); ++candidate)
        {
            if (IsRectFree({candidate->x, candidate->y, width, height}))
                return candidate;
        }
        return m_FreePositions.end();
    };
    auto found = search();
    if (found == m_FreePositions.end() && m_NextFreePosition != m_FreePositions.begin())
    {
        m_NextFreePosition = m_FreePositions.begin();
        found = search();
    }
    if (found == m_FreePositions.end())
        return found;
    place = {found->x, found->y, width, height};
    // Slides toward the origin, but never onto column or row 0 unless it
    // started there.
    while (place.x >= 2 && IsRectFree({place.x - 1, place.y, width, height}))
        --place.x;
    while (place.y >= 2 && IsRectFree({place.x, place.y - 1, width, height}))
        --place.y;
    return found;
}

void Font::ReserveGlyphPlace(FreePositions::iterator candidate, const GlyphRect& place)
{
    m_UsedRects.push_back(place);
    const int rowWords = OccupancyRowWords();
    m_OccupiedPixels.resize(std::size_t(rowWords) * std::size_t(m_TextureHeight));
    ForEachOccupancyWord(place, rowWords,
                         [&](std::size_t word, std::uint64_t mask)
                         {
                             m_OccupiedPixels[word] |= mask;
                             return true;
                         });
    m_NextFreePosition = std::next(candidate);
    m_FreePositions.erase(candidate);
    m_FreePositions.insert({place.x + place.width, place.y});
    m_FreePositions.insert({place.x, place.y + place.height});
}

bool Font::AddCharacterToTexture(int code, int size, UInt32 style)
{
    GlyphImage image;
    const bool hasImage = RasterizeGlyph(code, size, style | m_DefaultStyle, image);
    int width = image.width;
    int height = image.height;
    const UInt8* pixels = image.pixels;
    // A glyph wider than tall is stored turned, so that columns stay narrow.
    const bool flipped = hasImage && width > height;
    if (flipped)
    {
        g_RotatedGlyphBuffer.resize(std::size_t(width) * std::size_t(height));
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
                g_RotatedGlyphBuffer[std::size_t(width - 1 - x) * std::size_t(height) +
                                     std::size_t(height - 1 - y)] =
                    pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
        }
        std::swap(width, height);
        pixels = g_RotatedGlyphBuffer.data();
    }
    GlyphRect place{0, 0, 0, 0};
    const auto candidate = FindGlyphPlace(width + m_GlyphPadding, height + m_GlyphPadding, place);
    if (candidate == m_FreePositions.end())
        return false;
    if (hasImage)
    {
        if (Texture2D* texture = GlyphTexture(GetTexture()))
            GetTextureDevice().UploadTextureSubData2D(texture->GetTextureID(), 0, place.x, place.y, width,
                                                      height, pixels, kTexFormatAlpha8);
        ReserveGlyphPlace(candidate, place);
    }
    const float textureWidth = float(m_TextureWidth);
    const float textureHeight = float(m_TextureHeight);
    const Rectf uv(float(place.x) / textureWidth, float(place.y + height) / textureHeight,
                   float(width) / textureWidth, -float(height) / textureHeight);
    AddCharacterInfo(uv, image.vert, image.advance, code, flipped, size, style);
    return true;
}

bool Font::ResetCachedTexture()
{
    m_CharacterRects.clear();
    RebuildCharacterLookup();
    // Before the texture is checked, so that the packing always matches the
    // texture size.
    m_UsedRects.clear();
    m_OccupiedPixels.clear();
    m_FreePositions.clear();
    m_NextFreePosition = m_FreePositions.insert({0, 0}).first;
    Texture2D* texture = GlyphTexture(GetTexture());
    if (texture == nullptr)
        return false;
    // The glyphs live only on the device.
    texture->SetNoDeviceReload(true);
    if (texture->GetDataWidth() != m_TextureWidth || texture->GetDataHeight() != m_TextureHeight)
    {
        if (!texture->InitTexture(m_TextureWidth, m_TextureHeight, kTexFormatAlpha8, 0, 1))
            return false;
        texture->Apply();
    }
    const std::vector<UInt8> cleared(std::size_t(m_TextureWidth) * std::size_t(m_TextureHeight), 0);
    GetTextureDevice().UploadTextureSubData2D(texture->GetTextureID(), 0, 0, 0, m_TextureWidth,
                                              m_TextureHeight, cleared.data(), kTexFormatAlpha8);
    if (g_Listeners.clearTextLayouts != nullptr)
        g_Listeners.clearTextLayouts();
    return true;
}

bool Font::IsEnteredWithoutAdvance(int code, int size, UInt32 style) const
{
    const UInt32 index = GetIndex(code);
    return index < m_AsciiCharacters.size() && (size == 0 || size == m_FontSize) && style == 0 &&
           m_AsciiCharacters[index].index == index;
}

bool Font::CacheVariants(const std::vector<Variant>& variants)
{
    for (const Variant& variant : variants)
    {
        if (IsDrawable(variant.code) && !HasCachedCharacter(variant.code, variant.size, variant.style) &&
            !IsEnteredWithoutAdvance(variant.code, variant.size, variant.style) &&
            !AddCharacterToTexture(variant.code, variant.size, variant.style))
            return false;
    }
    return true;
}

bool Font::CacheCharactersForText(const UInt16* chars, int count, int size, UInt32 style)
{
    if (!IsDynamic())
        return true;
    if (GlyphTexture(GetTexture()) == nullptr)
    {
        ResetCachedTexture();
        return false;
    }
    std::vector<Variant> variants;
    variants.reserve(std::size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        variants.push_back({chars[i], size, style});
    if (CacheVariants(variants))
        return true;
    // Keeps what this frame drew, so that texts laid out earlier in it find
    // their glyphs again.
    const int frame = GetCurrentFrame();
    for (const CharacterInfo& info : m_CharacterRects)
    {
        // A lookup stamps the lookup's copy of the variant.
        const CharacterInfo* found = FindCharacter(info.index, info.size, info.style);
        if ((found != nullptr ? found->lastUsedFrame : info.lastUsedFrame) == frame)
            variants.push_back({int(info.index + UInt32(m_AsciiStartOffset)), info.size, info.style});
    }
    if (!ResetCachedTexture())
        return false;
    while (!CacheVariants(variants))
    {
        // Past the largest side the glyphs placed so far stay usable.
        int& side = m_TextureWidth < m_TextureHeight ? m_TextureWidth : m_TextureHeight;
        if (side * 2 > kLargestTextureSide)
            return false;
        side *= 2;
        if (!ResetCachedTexture())
            return false;
    }
    RebuildTextMeshes();
    return true;
}
