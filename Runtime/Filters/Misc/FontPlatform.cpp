/*
 * Finds font faces by family name and draws single characters from them through FreeType, with
 * fontconfig choosing among the installed fonts. A family name is looked for first among the
 * activated files and then among the installed fonts. Drawing starts from the face given, turns to
 * a fallback face when that one has no glyph for the character, then to a bold or italic face of
 * the same family, and synthesises the style that is still lacking. One process-wide state holds
 * the FreeType library, the activated files and the opened faces, so raw pointers to installed
 * faces stay valid once handed out.
 */
#include "Runtime/Filters/Misc/FontPlatform.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <utility>

// A face with what must live as long as it does. The destructor body runs before the members are
// destroyed, so the face is released while its bytes still exist.
struct PlatformFont
{
    PlatformFont() = default;
    PlatformFont(const PlatformFont&) = delete;
    PlatformFont& operator=(const PlatformFont&) = delete;
    ~PlatformFont()
    {
        if (face != nullptr)
            FT_Done_Face(face);
    }

    // FreeType reads a memory face's bytes for as long as the face lives.
    std::vector<char> bytes;
    FT_Face face = nullptr;
    std::string family;
    // The pixel size last set on the face, so that runs of one size set it once.
    int pixelSize = 0;
    // Installed faces have the family's bold and italic faces beside them:
    // by style bits once looked up, null where the family has none.
    bool installed = false;
    // Indexed by style bits, 1 for bold and 2 for italic, so bold italic is entry 3. Entry 0 stays
    // unused because a plain request returns the font itself.
    bool styleLookedUp[4] = {};
    // Not owning: these faces are kept alive by the installed map of the font system, from which
    // nothing is erased.
    PlatformFont* styled[4] = {};
};

namespace
{
// Never destroyed: fonts may release their faces after static destruction.
struct FontSystem
{
    // Stays null when FreeType could not be initialised; code that opens a face checks it first.
    FT_Library library = nullptr;
    int initStatus = 0;
    // Not owning, in order of activation: each file enters itself on construction and leaves on
    // destruction.
    std::vector<ActivatedFontFile*> activated;
    // By file and face index.
    std::map<std::pair<std::string, int>, PlatformFontRef> installed;
    // Null where no installed font has the character.
    std::unordered_map<UInt16, PlatformFontRef> fallback;
};

FontSystem& FontSystemState()
{
    static FontSystem* system = []
    {
        auto* made = new FontSystem;
        made->initStatus = FT_Init_FreeType(&made->library);
        return made;
    }();
    return *system;
}

// Compares byte by byte, ignoring case. The length test comes first because std::equal is given no
// end for the second string.
bool SameName(const std::string& a, const char* b)
{
    const std::size_t length = std::char_traits<char>::length(b);
    return a.size() == length && std::equal(a.begin(), a.end(), b,
                                            [](char x, char y) {
                                                return std::tolower(static_cast<unsigned char>(x)) ==
                                                       std::tolower(static_cast<unsigned char>(y));
                                            });
}

// Opens each file and face index once, so every caller shares one face and the pixel size recorded
// on it. A failure is not remembered, and a later request tries the file again.
PlatformFontRef OpenInstalled(const char* file, int index)
{
    FontSystem& system = FontSystemState();
    auto key = std::make_pair(std::string(file), index);
    if (auto found = system.installed.find(key); found != system.installed.end())
        return found->second;
    FT_Face face = nullptr;
    if (system.library == nullptr || FT_New_Face(system.library, file, index, &face) != 0)
        return nullptr;
    auto font = std::make_shared<PlatformFont>();
    font->face = face;
    font->family = face->family_name != nullptr ? face->family_name : "";
    font->installed = true;
    system.installed.emplace(std::move(key), font);
    return font;
}

PlatformFontRef OpenMatch(FcPattern* match)
{
    FcChar8* file = nullptr;
    // Index 0, the file's first face, remains when the match names none.
    int index = 0;
    if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch)
        return nullptr;
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    // The file name belongs to the match, so the caller may destroy the match only after this
    // returns; the key holds its own copy.
    return OpenInstalled(reinterpret_cast<const char*>(file), index);
}

// fontconfig always matches some font: it counts only when one of its
// family names is the requested one or a strongly bound alias of it.
PlatformFontRef FindInstalled(const std::string& family)
{
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr)
        return nullptr;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // Adds the configured aliases to the pattern, each with a binding. They are collected before
    // the match is made, as copies, because the pattern is destroyed before the names are
    // compared.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    std::vector<std::string> accepted;
    FcValue value;
    FcValueBinding binding;
    for (int i = 0; FcPatternGetWithBinding(pattern, FC_FAMILY, i, &value, &binding) == FcResultMatch; ++i)
    {
        if (binding != FcValueBindingWeak && value.type == FcTypeString)
            accepted.emplace_back(reinterpret_cast<const char*>(value.u.s));
    }
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr)
        return nullptr;
    PlatformFontRef found;
    FcChar8* name = nullptr;
    // A matched font can carry several family names. One that is accepted but whose file does not
    // open leaves the result null, and the loop goes on to the next name.
    for (int i = 0; found == nullptr && FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i)
    {
        const char* matched = reinterpret_cast<const char*>(name);
        if (std::any_of(accepted.begin(), accepted.end(),
                        [&](const std::string& wanted) { return SameName(wanted, matched); }))
            found = OpenMatch(match);
    }
    FcPatternDestroy(match);
    return found;
}

// Looks a character up once and remembers the answer, null included, so a character that no font
// has does not cause another sort of the installed fonts. The map keeps a reference, which is why
// a raw pointer can be returned.
PlatformFont* FallbackFont(UInt16 code)
{
    FontSystem& system = FontSystemState();
    if (auto cached = system.fallback.find(code); cached != system.fallback.end())
        return cached->second.get();
    PlatformFontRef found;
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* characters = FcCharSetCreate();
    if (pattern != nullptr && characters != nullptr)
    {
        FcCharSetAddChar(characters, code);
        FcPatternAddCharSet(pattern, FC_CHARSET, characters);
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        // The fonts come sorted by closeness to the pattern, so the first one that has the
        // character and opens is taken.
        if (FcFontSet* fonts = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result))
        {
            for (int i = 0; found == nullptr && i < fonts->nfont; ++i)
            {
                FcCharSet* has = nullptr;
                if (FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &has) != FcResultMatch ||
                    !FcCharSetHasChar(has, code))
                    continue;
                FcPattern* match = FcFontRenderPrepare(nullptr, pattern, fonts->fonts[i]);
                if (match == nullptr)
                    continue;
                found = OpenMatch(match);
                FcPatternDestroy(match);
                // The face itself has the last word: if its character map gives glyph 0, the
                // missing glyph, the search continues in spite of the character set fontconfig
                // reported.
                if (found != nullptr && FT_Get_Char_Index(found->face, code) == 0)
                    found = nullptr;
            }
            FcFontSetDestroy(fonts);
        }
    }
    if (characters != nullptr)
        FcCharSetDestroy(characters);
    if (pattern != nullptr)
        FcPatternDestroy(pattern);
    return system.fallback.emplace(code, std::move(found)).first->second.get();
}

// The installed face of the font's family in the style, else the font.
PlatformFont* StyledFace(PlatformFont* font, bool bold, bool italic)
{
    const int style = (bold ? 1 : 0) | (italic ? 2 : 0);
    if (style == 0 || !font->installed)
        return font;
    // The flag is set before the search, so a family without such a face is searched for only
    // once.
    if (!std::exchange(font->styleLookedUp[style], true))
    {
        FcPattern* pattern = FcPatternCreate();
        if (pattern == nullptr)
            return font;
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(font->family.c_str()));
        FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FcPatternDestroy(pattern);
        if (match != nullptr)
        {
            const PlatformFontRef found = OpenMatch(match);
            FcPatternDestroy(match);
            // fontconfig may answer with another family or with this same face; neither counts as
            // a styled face, and the entry stays null.
            if (found != nullptr && found.get() != font && SameName(font->family, found->family.c_str()))
                font->styled[style] = found.get();
        }
    }
    return font->styled[style] != nullptr ? font->styled[style] : font;
}

bool OutlineFitsLargestGlyph(const FT_Outline& outline)
{
    // The control box encloses the curve control points too, so it may exceed the exact outline
    // but is never smaller.
    FT_BBox box;
    FT_Outline_Get_CBox(&outline, &box);
    // 26.6 fixed point, rounded outward to whole pixels as rendering does.
    constexpr FT_Pos kLargest = FT_Pos(kLargestGlyphSide) * 64;
    // With xMin -10 and xMax 100 the edges round to -64 and 128, which makes 192 units or 3
    // pixels.
    const FT_Pos width = ((box.xMax + 63) & -64) - (box.xMin & -64);
    const FT_Pos height = ((box.yMax + 63) & -64) - (box.yMin & -64);
    return width <= kLargest && height <= kLargest;
}

class FreeTypeRasterizer : public GlyphRasterizer
{
public:
    int Rasterize(PlatformFont* font, UInt16 code, int pixelSize, bool bold, bool italic,
                  PlatformGlyph& glyph) override
    {
        // Glyph index 0 means that the face lacks the character; having no font is treated the
        // same way.
        FT_UInt index = font != nullptr ? FT_Get_Char_Index(font->face, code) : 0;
        if (index == 0)
        {
            font = FallbackFont(code);
            index = font != nullptr ? FT_Get_Char_Index(font->face, code) : 0;
        }
        if (index == 0)
            return kNoGlyphStatus;
        if (PlatformFont* styled = StyledFace(font, bold, italic); styled != font)
        {
            // The styled face is used only if it has the character too. Glyph indices belong to
            // one face, so the index changes together with the font.
            if (const FT_UInt styledIndex = FT_Get_Char_Index(styled->face, code))
            {
                font = styled;
                index = styledIndex;
            }
        }
        // What the face itself lacks of the style is synthesised.
        bold = bold && (font->face->style_flags & FT_STYLE_FLAG_BOLD) == 0;
        italic = italic && (font->face->style_flags & FT_STYLE_FLAG_ITALIC) == 0;
        if (font->pixelSize != pixelSize)
        {
            // Cleared first so that a failed call leaves no size on record and the next request
            // sets it again.
            font->pixelSize = 0;
            if (const FT_Error error = FT_Set_Pixel_Sizes(font->face, 0, FT_UInt(pixelSize)))
                return error;
            font->pixelSize = pixelSize;
        }
        // Embedded bitmaps are skipped, since slanting and emboldening here work on the outline.
        if (const FT_Error error =
                FT_Load_Glyph(font->face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL))
            return error;
        FT_GlyphSlot slot = font->face->glyph;
        // Both synthesised styles change the outline's extent, so they come before the size check
        // and the rendering.
        if (italic)
            FT_GlyphSlot_Oblique(slot);
        if (bold)
            FT_GlyphSlot_Embolden(slot);
        // FreeType allocates the whole box the outline spans before drawing it.
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE && !OutlineFitsLargestGlyph(slot->outline))
            return kGlyphTooLargeStatus;
        if (const FT_Error error = FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL))
            return error;
        const FT_Bitmap& bitmap = slot->bitmap;
        // An empty bitmap, as for a space, passes whatever its pixel mode, because only its
        // advance matters.
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.width != 0 && bitmap.rows != 0)
            return FT_Err_Invalid_Pixel_Size;
        glyph.width = int(bitmap.width);
        glyph.height = int(bitmap.rows);
        glyph.left = slot->bitmap_left;
        glyph.top = slot->bitmap_top;
        // The advance is in 26.6 fixed point: 650 / 64 is 10.16, which rounds to 10 pixels.
        glyph.advance = std::round(float(slot->advance.x) / 64.0f);
        // A negative pitch stores the rows bottom first.
        glyph.pitch = bitmap.pitch;
        // Points at the top row either way. With 3 rows and a pitch of -8 that is 16 bytes into
        // the buffer, and adding the pitch then steps downward. Zero rows are kept out because the
        // unsigned rows - 1 would wrap.
        glyph.coverage = bitmap.pitch >= 0 || bitmap.rows == 0
                             ? bitmap.buffer
                             : bitmap.buffer + std::ptrdiff_t(bitmap.rows - 1) * -bitmap.pitch;
        return 0;
    }
};

FreeTypeRasterizer s_FreeType;
GlyphRasterizer* s_Rasterizer = &s_FreeType;
} // namespace

ActivatedFontFile::ActivatedFontFile(PlatformFontRef activated) : font(std::move(activated))
{
    FontSystemState().activated.push_back(this);
}

ActivatedFontFile::~ActivatedFontFile()
{
    auto& activated = FontSystemState().activated;
    // Removal keeps the order of the remaining files, on which the newest-first search depends.
    activated.erase(std::remove(activated.begin(), activated.end(), this), activated.end());
}

PlatformFontRef FindPlatformFont(const std::string& family)
{
    // Files activated by this process come first, newest first.
    const auto& activated = FontSystemState().activated;
    for (auto file = activated.rbegin(); file != activated.rend(); ++file)
    {
        if (SameName(family, (*file)->font->family.c_str()))
            return (*file)->font;
    }
    return FindInstalled(family);
}

int ActivatePlatformFont(const std::vector<char>& bytes, ActivatedFontRef& activated)
{
    // Releases the caller's earlier file first, so on failure the reference is null and that file
    // may no longer be found by name.
    activated.reset();
    FontSystem& system = FontSystemState();
    if (system.library == nullptr)
        return system.initStatus;
    auto font = std::make_shared<PlatformFont>();
    font->bytes = bytes;
    if (const FT_Error error =
            FT_New_Memory_Face(system.library, reinterpret_cast<const FT_Byte*>(font->bytes.data()),
                               FT_Long(font->bytes.size()), 0, &font->face))
    {
        // Keeps the destructor from releasing a face that was not opened.
        font->face = nullptr;
        return error;
    }
    font->family = font->face->family_name != nullptr ? font->face->family_name : "";
    activated = std::make_shared<ActivatedFontFile>(std::move(font));
    return 0;
}

GlyphRasterizer& GetGlyphRasterizer()
{
    return *s_Rasterizer;
}

void SetGlyphRasterizer(GlyphRasterizer* rasterizer)
{
    s_Rasterizer = rasterizer != nullptr ? rasterizer : &s_FreeType;
}
