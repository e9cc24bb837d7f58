// Bakes the built-in font "Arial.ttf" from a font file: every printable
// Latin-1 character rasterised at one pixel size by FreeType, packed in rows
// into an alpha texture, and written as the fields of the font, its texture
// and its material (JSON, one record per class) for the game builder to put
// into the built-in resources.
//
//   mivra_font_baker <font file> <pixel size> <output file>

#include "Runtime/Misc/BuiltinResourceTable.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using json = nlohmann::json;

// The width is fixed and only the height grows with the glyphs; PackGlyphs, FontFields and
// TextureFields must all use the same width.
constexpr int kTextureWidth = 256;
// Empty texels around every glyph, so that filtering never reaches a neighbour.
constexpr int kPadding = 1;
constexpr const char* kName = "Arial.ttf";

// One character on its way from FreeType to the texture. RasteriseGlyph fills in all but the
// position, which stays 0 until PackGlyphs sets it. The coverage has width times height bytes, top
// row first, with no gaps between rows.
struct Glyph
{
    int code;
    int x, y; // top-left texel of the glyph's image, rows from the top
    int width, height;
    int left, top; // the image's corner from the pen, top upward from the baseline
    int advance;
    std::vector<unsigned char> coverage;
};

// The 191 codes leave out 127 to 159, which are control characters. Their order is also the order
// of packing and of the character records.
std::vector<int> BakedCodes()
{
    std::vector<int> codes;
    for (int code = 32; code <= 126; ++code)
        codes.push_back(code);
    for (int code = 160; code <= 255; ++code)
        codes.push_back(code);
    return codes;
}

// FreeType counts in 64ths of a pixel. Adding half a pixel before the shift rounds to the nearest:
// 100 (1.56 pixels) gives 2, and 95 (1.48) gives 1.
int RoundPixels(FT_Pos value)
{
    return static_cast<int>((value + 32) >> 6);
}

// Loading a character overwrites the face's one glyph slot, so the image is copied out before the
// next call. A blank such as the space has no image, but keeps its advance and so still gets a
// record.
Glyph RasteriseGlyph(FT_Face face, int code)
{
    if (FT_Load_Char(face, static_cast<FT_ULong>(code), FT_LOAD_RENDER) != 0)
        throw std::runtime_error("character " + std::to_string(code) + " cannot be rasterised");
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    Glyph glyph{code,
                0,
                0,
                static_cast<int>(bitmap.width),
                static_cast<int>(bitmap.rows),
                slot->bitmap_left,
                slot->bitmap_top,
                RoundPixels(slot->advance.x),
                {}};
    glyph.coverage.resize(static_cast<std::size_t>(glyph.width) * glyph.height);
    for (int row = 0; row < glyph.height; ++row)
    {
        // The pitch is negative for images stored bottom row first.
        const unsigned char* source = bitmap.pitch >= 0
                                          ? bitmap.buffer + row * bitmap.pitch
                                          : bitmap.buffer + (glyph.height - 1 - row) * -bitmap.pitch;
        // Copies the image's width and not the pitch, which may include filler bytes at the end of
        // a row.
        std::copy(source, source + glyph.width, glyph.coverage.begin() + row * glyph.width);
    }
    return glyph;
}

// Shelves from the top left; the texture's height is the power of two that
// holds them.
int PackGlyphs(std::vector<Glyph>& glyphs)
{
    // Starting one texel in leaves the padding along the left and top edges too.
    int x = kPadding;
    int y = kPadding;
    int shelfHeight = 0;
    for (Glyph& glyph : glyphs)
    {
        // Such a glyph would not fit on an empty shelf either. The widest that passes has 254
        // texels.
        if (glyph.width + 2 * kPadding > kTextureWidth)
            throw std::runtime_error("character " + std::to_string(glyph.code) +
                                     " is wider than the texture");
        // A glyph 10 wide still fits at x 245, as 245 + 10 + 1 is 256; at x 246 it opens a new
        // shelf below the tallest glyph of this one.
        if (x + glyph.width + kPadding > kTextureWidth)
        {
            x = kPadding;
            y += shelfHeight + kPadding;
            shelfHeight = 0;
        }
        glyph.x = x;
        glyph.y = y;
        x += glyph.width + kPadding;
        shelfHeight = std::max(shelfHeight, glyph.height);
    }
    int height = 1;
    // A last shelf at y 100 with glyphs 30 high needs 131 rows with the padding, so the height
    // becomes 256.
    while (height < y + shelfHeight + kPadding)
        height *= 2;
    return height;
}

json Rect(double x, double y, double width, double height)
{
    return {{"x", x}, {"y", y}, {"width", width}, {"height", height}};
}

// The records refer to each other by the ID that the built-in resource table gives for the font's
// name and a class, so that table must list each class used here.
json Reference(const char* className)
{
    return {{"id", FindBuiltinFileID(kName, className)}};
}

json FontFields(FT_Face face, int pixelSize, const std::vector<Glyph>& glyphs, int textureHeight)
{
    const int ascent = RoundPixels(face->size->metrics.ascender);
    json characters = json::array();
    for (const Glyph& glyph : glyphs)
    {
        // Texture coordinates count rows from the bottom.
        const double bottom = textureHeight - (glyph.y + glyph.height);
        // The uv rectangle is in fractions of the texture: a glyph 12 high at y 1 in 128 rows has
        // its bottom at 115 / 128. The vert rectangle is in pixels, upward from the ascent line:
        // with ascent 15 and top 12 it starts at -3, and the negative height takes it down to -15.
        characters.push_back(
            {{"index", glyph.code},
             {"uv", Rect(double(glyph.x) / kTextureWidth, bottom / textureHeight,
                         double(glyph.width) / kTextureWidth, double(glyph.height) / textureHeight)},
             {"vert", Rect(glyph.left, glyph.top - ascent, glyph.width, -glyph.height)},
             {"width", glyph.advance}});
    }
    json kerning = json::array();
    if (FT_HAS_KERNING(face))
    {
        // Tries every ordered pair, 36,481 of them, because A before V may be kerned differently
        // from V before A. Pairs without an adjustment are left out.
        for (const Glyph& first : glyphs)
        {
            for (const Glyph& second : glyphs)
            {
                FT_Vector delta;
                // Kerning is looked up by glyph index, not by character code. The result is in
                // 64ths of a pixel, so -64 is stored as -1.0.
                if (FT_Get_Kerning(face, FT_Get_Char_Index(face, first.code),
                                   FT_Get_Char_Index(face, second.code), FT_KERNING_DEFAULT, &delta) == 0 &&
                    delta.x != 0)
                    kerning.push_back({{"first", {{"first", first.code}, {"second", second.code}}},
                                       {"second", delta.x / 64.0}});
            }
        }
    }
    return {{"m_Name", "Arial"},
            {"m_GridFont", false},
            {"m_ConvertCase", 0},
            {"m_AsciiStartOffset", 0},
            {"m_Kerning", 1},
            {"m_LineSpacing", RoundPixels(face->size->metrics.height)},
            {"m_FontSize", pixelSize},
            {"m_Ascent", ascent},
            {"m_CharacterRects", characters},
            {"m_KerningValues", kerning},
            {"m_Texture", Reference("Texture2D")},
            {"m_DefaultMaterial", Reference("Material")}};
}

json TextureFields(const std::vector<Glyph>& glyphs, int height)
{
    // One byte per texel, zeroed so that the padding and the unused space are fully transparent.
    std::vector<unsigned char> alpha(static_cast<std::size_t>(kTextureWidth) * height, 0);
    for (const Glyph& glyph : glyphs)
    {
        // Turns the rows over to agree with the uv rectangles of FontFields: in a texture of 128
        // rows, the top row of a glyph at y 1 goes to stored row 126.
        for (int row = 0; row < glyph.height; ++row)
        {
            // Stored bottom row first.
            const int storedRow = height - 1 - (glyph.y + row);
            std::copy_n(glyph.coverage.begin() + row * glyph.width, glyph.width,
                        alpha.begin() + storedRow * kTextureWidth + glyph.x);
        }
    }
    return {{"m_Name", "Arial"},       {"m_Width", kTextureWidth},
            {"m_Height", height},      {"m_CompleteImageSize", alpha.size()},
            {"m_TextureFormat", 1},    {"m_MipMap", false},
            {"m_IsReadable", false},   {"m_ImageCount", 1},
            {"m_TextureDimension", 2}, {"m_TextureSettings", {{"m_FilterMode", 1}, {"m_WrapMode", 1}}},
            {"image data", alpha}};
}

json MaterialFields()
{
    const json white = {{"r", 1}, {"g", 1}, {"b", 1}, {"a", 1}};
    // Points at the same texture record as the font does, unscaled and without an offset, so the
    // uv rectangles apply as they are.
    const json texture = {{"m_Texture", Reference("Texture2D")},
                          {"m_Scale", {{"x", 1}, {"y", 1}}},
                          {"m_Offset", {{"x", 0}, {"y", 0}}}};
    return {{"m_Name", "Arial"},
            {"m_Shader", "Font.shader"},
            {"m_SavedProperties",
             {{"m_TexEnvs", {{{"first", {{"name", "_MainTex"}}}, {"second", texture}}}},
              {"m_Colors", {{{"first", {{"name", "_Color"}}}, {"second", white}}}}}}};
}

// Opens the font, rasterises, packs and builds the three records, keyed by class name. FreeType is
// a C library whose handles have no destructors, so the catch block releases them before passing
// an error on.
json BakeFont(const char* fontPath, int pixelSize)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        throw std::runtime_error("FreeType cannot start");
    FT_Face face = nullptr;
    json baked;
    try
    {
        // Index 0 takes the first face of a file that holds several.
        if (FT_New_Face(library, fontPath, 0, &face) != 0)
            throw std::runtime_error(std::string("the font '") + fontPath + "' cannot be opened");
        // A width of 0 means the same as the height.
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0)
            throw std::runtime_error("the font has no size " + std::to_string(pixelSize));
        std::vector<Glyph> glyphs;
        for (int code : BakedCodes())
            glyphs.push_back(RasteriseGlyph(face, code));
        // Packing has to come before the records, which read the glyph positions and the height it
        // settles.
        const int height = PackGlyphs(glyphs);
        baked = {{"Font", FontFields(face, pixelSize, glyphs, height)},
                 {"Texture2D", TextureFields(glyphs, height)},
                 {"Material", MaterialFields()}};
    }
    catch (...)
    {
        // The face belongs to the library and goes first. If the font did not open, face is still
        // null and FreeType only returns an error code.
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        throw;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return baked;
}
} // namespace

// Exits with 2 for a wrong number of arguments, 1 for a failure reported on stderr and 0
// otherwise.
int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: %s <font file> <pixel size> <output file>\n", argv[0]);
        return 2;
    }
    try
    {
        // Text that does not start with a number makes stoi throw, which ends in the handler below
        // like other errors.
        const int pixelSize = std::stoi(argv[2]);
        if (pixelSize <= 0)
            throw std::runtime_error("the pixel size must be positive");
        // Baked before the output is opened, since opening empties the file: a font that fails to
        // bake leaves an earlier result in place.
        const json baked = BakeFont(argv[1], pixelSize);
        std::ofstream out(argv[3]);
        out << baked.dump() << '\n';
        if (!out)
            throw std::runtime_error(std::string("'") + argv[3] + "' cannot be written");
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "mivra_font_baker: %s\n", error.what());
        return 1;
    }
    return 0;
}
