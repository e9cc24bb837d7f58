#pragma once
// The asset that turns character codes into textured quads: for every
// character variant the quad relative to the pen, the texture rectangle and
// the advance. A grid font cuts its texture into equal cells; an imported
// font carries its table; a dynamic font fills the same tables at run time.
// The text layouts ask it for these values and never touch glyph images.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Rect.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class Material;
class Texture;
struct PlatformFont;
struct ActivatedFontFile;

struct CharacterInfo
{
    // The code after case conversion minus the start offset; -1 in a stored
    // table stands for the entry's position.
    UInt32 index = 0xFFFFFFFF;
    Rectf uv{0, 0, 0, 0};
    // Relative to the pen: y upward from the line's top, height normally negative.
    Rectf vert{0, 0, 0, 0};
    float width = 0;
    // Run-time only.
    SInt32 size = 0;
    UInt32 style = 0;
    SInt32 lastUsedFrame = 0;
    bool flipped = false;

    static const char* GetTypeString() { return "CharacterInfo"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// Variants ordered by (index, size, style).
bool operator<(const CharacterInfo& a, const CharacterInfo& b);

// A dynamic font's texture space in pixels, row 0 first.
struct GlyphRect
{
    int x, y, width, height;
    friend bool operator==(const GlyphRect&, const GlyphRect&) = default;
};

struct GlyphPosition
{
    int x, y;
    friend bool operator==(const GlyphPosition&, const GlyphPosition&) = default;
};

// Nearest the texture's origin first (by x + y), then by x.
struct NearerTheOrigin
{
    bool operator()(const GlyphPosition& a, const GlyphPosition& b) const
    {
        return a.x + a.y != b.x + b.y ? a.x + a.y < b.x + b.y : a.x < b.x;
    }
};

// What a dynamic font's rebuilt texture invalidates in the layers above
// the font, installed by them: the cached layouts at every reset, and
// every text mesh once a request that reset has completed.
struct FontTextureListeners
{
    void (*clearTextLayouts)() = nullptr;
    void (*rebuildTextMeshes)() = nullptr;
};
void SetFontTextureListeners(const FontTextureListeners& listeners);

class Font : public NamedObject
{
    MIVRA_DECLARE_OBJECT_CLASS(Font, NamedObject, 128)
    MIVRA_DECLARE_SERIALIZE()

    Font(BaseAllocator* allocator, ObjectCreationMode mode);

    using KerningPair = std::pair<std::pair<UInt16, UInt16>, float>;
    using KerningValues = std::vector<KerningPair>;
    static constexpr int kDynamicFontConvertCase = -2;

    void OnAfterLoad(int mode) override;
    void ResetToDefaults() override;

    void GetCharacterRenderInfo(int code, int size, UInt32 style, Rectf& vert, Rectf& uv, bool& flipped);
    void GetCharacterRenderInfoUnstyled(int code, Rectf& vert, Rectf& uv, bool& flipped)
    {
        GetCharacterRenderInfo(code, 0, 0, vert, uv, flipped);
    }
    // With the font's kerning scale applied.
    float GetCharacterWidth(int code, int size, UInt32 style);
    // The unit of tab stops.
    float GetTabUnitWidth();
    // Size 0 is the font's own.
    float GetLineSpacing(int size) const;
    // Pixels to grid units; 1 for fonts that are not grid fonts.
    float GetGridPixelScale() const;
    bool HasCharacter(int code, int size, UInt32 style);
    // Marks a found variant used this frame.
    bool HasCachedCharacter(int code, int size, UInt32 style);
    void AddCharacterInfo(const Rectf& uv, const Rectf& vert, float advance, int code, bool flipped, int size,
                          UInt32 style);
    void AddToCharacterLookup(const CharacterInfo& info);
    void RebuildCharacterLookup();
    void SetFontNames(const std::vector<std::string>& names);
    // Rasterises the missing characters of a dynamic font; true at once for
    // other fonts.
    bool CacheCharactersForText(const UInt16* chars, int count, int size, UInt32 style);

    // Dynamic fonts (DynamicFont.cpp).
    // False when the variant does not fit the texture.
    bool AddCharacterToTexture(int code, int size, UInt32 style);
    // Empties the glyphs, sizes and clears the texture; false without a
    // usable texture.
    bool ResetCachedTexture();
    bool IsRectFree(const GlyphRect& rect) const;
    void InitializeDynamicFont();
    void DisposeDynamicFont();
    int GetTextureWidth() const { return m_TextureWidth; }
    int GetTextureHeight() const { return m_TextureHeight; }
    const std::vector<GlyphRect>& GetUsedRects() const { return m_UsedRects; }
    const std::set<GlyphPosition, NearerTheOrigin>& GetFreePositions() const { return m_FreePositions; }
    bool HasPlatformFont() const { return m_FontRef != nullptr; }
    void SetFontData(std::vector<char> data) { m_FontData = std::move(data); }

    bool IsDynamic() const { return m_ConvertCase == kDynamicFontConvertCase; }
    bool IsGridFont() const { return m_GridFont; }
    const KerningValues& GetKerningValues() const { return m_KerningValues; }
    // The pen offset between the two characters, 0 for a pair without one.
    float GetKerning(UInt16 first, UInt16 second) const;
    KerningValues& GetKerningValues() { return m_KerningValues; }
    // Null when unset, not loadable or not a material.
    Material* GetDefaultMaterial() const;
    void SetDefaultMaterial(PPtr<Material> material);
    Texture* GetTexture() const;
    void SetTexture(Texture* texture);
    const std::vector<std::string>& GetFontNames() const { return m_FontNames; }
    std::vector<CharacterInfo>& GetCharacterRects() { return m_CharacterRects; }

    void SetGridFont(bool grid) { m_GridFont = grid; }
    void SetConvertCase(int convertCase) { m_ConvertCase = convertCase; }
    void SetAsciiStartOffset(int offset) { m_AsciiStartOffset = offset; }
    void SetFontCount(int x, int y)
    {
        m_FontCountX = x;
        m_FontCountY = y;
    }
    void SetKerning(float kerning) { m_Kerning = kerning; }
    void SetLineSpacing(float spacing) { m_LineSpacing = spacing; }
    void SetFontSize(int size) { m_FontSize = size; }
    void SetAscent(float ascent) { m_Ascent = ascent; }
    void SetDefaultStyle(UInt32 style) { m_DefaultStyle = style; }
    void SetPerCharacterKerning(std::vector<std::pair<SInt32, float>> kerning)
    {
        m_PerCharacterKerning = std::move(kerning);
    }
    float GetLineSpacingField() const { return m_LineSpacing; }
    int GetFontSize() const { return m_FontSize; }

private:
    UInt32 GetIndex(int code) const;
    // Drops size and style overrides of fonts that cannot have them.
    void CheckOverride(int& size, UInt32& style) const;
    // The variant's entry in the lookup, null when absent.
    CharacterInfo* FindCharacter(UInt32 index, int size, UInt32 style);
    CharacterInfo* FindExtendedCharacter(UInt32 index, int size, UInt32 style);
    void RebuildPerCharacterKerningLookup();
    // Non-finite metrics, and grid counts beyond the texture's pixels, are
    // replaced with one report.
    void RefuseUnusableMetrics();
    bool GridFitsTexture() const;
    // The texture, else the default material's main texture; null without.
    const Texture* GetGridTexture() const;
    int GetCurrentFrame() const;
    // Into the shared glyph buffer, with a one-pixel empty border; false
    // without an image. Valid until the next rasterisation.
    struct GlyphImage
    {
        int width = 0, height = 0;
        Rectf vert{0, 0, 0, 0};
        float advance = 0;
        const UInt8* pixels = nullptr;
    };
    bool RasterizeGlyph(int code, int size, UInt32 style, GlyphImage& image) const;
    using FreePositions = std::set<GlyphPosition, NearerTheOrigin>;
    // The candidate a rectangle of the size is placed from, and the place
    // after sliding; the end when it fits nowhere.
    FreePositions::iterator FindGlyphPlace(int width, int height, GlyphRect& place);
    void ReserveGlyphPlace(FreePositions::iterator candidate, const GlyphRect& place);
    int OccupancyRowWords() const { return (m_TextureWidth + 63) / 64; }
    // One pass of adding the missing ones of (code, size, style).
    struct Variant
    {
        int code, size;
        UInt32 style;
    };
    bool CacheVariants(const std::vector<Variant>& variants);
    // The lookup counts an ASCII entry of advance 0 as absent; a character
    // entered so because it has no image is not drawn again every time.
    bool IsEnteredWithoutAdvance(int code, int size, UInt32 style) const;

    KerningValues m_KerningValues;
    std::vector<std::pair<SInt32, float>> m_PerCharacterKerning;
    std::vector<std::pair<SInt32, float>> m_PerCharacterKerningLookup;
    float m_Kerning = 1;
    float m_LineSpacing = 0.1f;
    SInt32 m_AsciiStartOffset = 0;
    SInt32 m_FontCountX = 16;
    SInt32 m_FontCountY = 16;
    SInt32 m_FontSize = 0;
    SInt32 m_ConvertCase = 0;
    PPtr<Material> m_DefaultMaterial;
    PPtr<Texture> m_Texture;
    bool m_GridFont = true;
    std::vector<CharacterInfo> m_CharacterRects;
    std::vector<CharacterInfo> m_ExtendedCharacters;
    std::vector<CharacterInfo> m_AsciiCharacters;
    std::vector<char> m_FontData;
    std::vector<std::string> m_FontNames;
    float m_Ascent = 0;
    // The stored size was no int; reported once the font is loaded.
    bool m_StoredFontSizeRefused = false;
    UInt32 m_DefaultStyle = 0;
    std::vector<GlyphRect> m_UsedRects;
    // The used rectangles' pixels, a bit each, rows of 64-bit words: a
    // rectangle is free when none of its bits is set.
    std::vector<std::uint64_t> m_OccupiedPixels;
    FreePositions m_FreePositions{{0, 0}};
    FreePositions::iterator m_NextFreePosition = m_FreePositions.begin();
    SInt32 m_TextureWidth = 256;
    SInt32 m_TextureHeight = 256;
    SInt32 m_GlyphPadding = 1;
    std::shared_ptr<ActivatedFontFile> m_FontContainer;
    std::shared_ptr<PlatformFont> m_FontRef;
};

// The built-in font "Arial.ttf", fetched once found; null while it cannot be.
Font* GetBuiltinFont();
