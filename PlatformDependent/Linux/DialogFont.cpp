/*
 * Draws dialog text into a 32-bit SDL surface in the system's sans-serif font. Load asks
 * fontconfig for the font file, opens it with FreeType at one pixel height and keeps the ascent
 * and line height. Draw turns the text into code points and blends each rendered glyph over the
 * pixels already there. It needs a successful Load first: without one the face stays null and
 * nothing is drawn.
 */
#include "PlatformDependent/Linux/DialogFont.h"

#include <SDL.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "Runtime/Utilities/UTF8.h"

#include <algorithm>
#include <vector>

namespace
{
std::string FindSansFace()
{
    std::string path;
    FcConfig* config = FcInitLoadConfigAndFonts();
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
    if (config == nullptr || pattern == nullptr)
        return path;
    // Both substitutions must come before FcFontMatch, which expects a pattern completed with the
    // configuration's rules and the defaults.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(config, pattern, &result))
    {
        FcChar8* file = nullptr;
        // The string belongs to the match, so it is copied before the match is destroyed.
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
            path = reinterpret_cast<const char*>(file);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return path;
}

std::vector<char32_t> CodePointsOf(const std::string& text)
{
    std::vector<char32_t> codePoints;
    std::vector<std::uint16_t> units;
    if (!IsWellFormedUTF8(text.data(), text.size()) || !ConvertUTF8StringToUTF16(text, units))
    {
        codePoints.assign(text.begin(), text.end());
        // Text that is not valid UTF-8 is read one byte per character. Where char is signed, byte
        // 0xE9 widens to 0xFFFFFFE9, and the mask brings it back to 0xE9.
        for (char32_t& codePoint : codePoints)
            codePoint &= 0xFF;
        return codePoints;
    }
    for (std::size_t i = 0; i < units.size(); ++i)
    {
        // Well-formed UTF-8 gives only whole surrogate pairs.
        if (units[i] >= 0xD800 && units[i] < 0xDC00 && i + 1 < units.size())
        {
            // For the pair D83D DE00 this is 0x10000 + 0xF400 + 0x200 = 0x1F600.
            codePoints.push_back(0x10000 + ((char32_t(units[i]) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        }
        else
            codePoints.push_back(units[i]);
    }
    return codePoints;
}
} // namespace

DialogFont::~DialogFont()
{
    // The face belongs to the library, so it must be released first.
    if (m_Face != nullptr)
        FT_Done_Face(static_cast<FT_Face>(m_Face));
    if (m_Library != nullptr)
        FT_Done_FreeType(static_cast<FT_Library>(m_Library));
}

bool DialogFont::Load(int pixelHeight)
{
    const std::string path = FindSansFace();
    FT_Library library = nullptr;
    if (path.empty() || FT_Init_FreeType(&library) != 0)
        return false;
    // Stored before the face is opened, so that the destructor frees the library even if a later
    // step fails.
    m_Library = library;
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0 ||
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelHeight)) != 0)
        return false;
    m_Face = face;
    // FreeType gives these metrics in 64ths of a pixel: 832 becomes 13.
    m_Ascent = int(face->size->metrics.ascender >> 6);
    m_LineHeight = int(face->size->metrics.height >> 6);
    return true;
}

void DialogFont::Draw(SDL_Surface* surface, int x, int y, const std::string& text, unsigned rgb,
                      int width) const
{
    auto face = static_cast<FT_Face>(m_Face);
    if (face == nullptr || surface->format->BytesPerPixel != 4 || SDL_LockSurface(surface) != 0)
        return;
    const int baseline = y + m_Ascent;
    // Fixed before the loop, because x moves on with each glyph while the clipping edge must stay
    // put.
    const long right = std::min<long>(surface->w, long(x) + width);
    for (const char32_t character : CodePointsOf(text))
    {
        if (FT_Load_Char(face, character, FT_LOAD_RENDER) != 0)
            continue;
        const FT_GlyphSlot glyph = face->glyph;
        for (unsigned row = 0; row < glyph->bitmap.rows; ++row)
        {
            const int py = baseline - glyph->bitmap_top + int(row);
            for (unsigned column = 0; column < glyph->bitmap.width; ++column)
            {
                const int px = x + glyph->bitmap_left + int(column);
                // Clips each pixel by itself, so a glyph that crosses an edge is drawn in part.
                if (px < 0 || py < 0 || px >= right || py >= surface->h)
                    continue;
                const unsigned coverage = glyph->bitmap.buffer[row * unsigned(glyph->bitmap.pitch) + column];
                // The pitch counts bytes and px counts pixels, so the row offset is added before
                // the cast and px after it.
                auto* pixel =
                    reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) + py * surface->pitch) +
                    px;
                Uint8 r, g, b;
                SDL_GetRGB(*pixel, surface->format, &r, &g, &b);
                // Coverage 0 keeps the old value and 255 gives the text colour; 51 over 200 with a
                // text value of 0 gives 200 * 204 / 255 = 160.
                const auto blend = [&](Uint8 under, unsigned over)
                { return Uint8((under * (255 - coverage) + over * coverage) / 255); };
                *pixel = SDL_MapRGB(surface->format, blend(r, (rgb >> 16) & 255), blend(g, (rgb >> 8) & 255),
                                    blend(b, rgb & 255));
            }
        }
        x += int(glyph->advance.x >> 6);
    }
    SDL_UnlockSurface(surface);
}
