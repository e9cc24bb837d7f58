/*
 * Answers text layout's questions about a font: each character's quad, texture coordinates,
 * advance, kerning and line spacing. A grid font computes them from cell counts; other fonts look
 * them up in copies of the character table. Loading first replaces unusable numbers, then builds
 * the lookups from what is left, and for a dynamic font finally empties the table so that glyphs
 * can be entered as text asks for them. Queries turn the code into an index and the font's own
 * size into 0 before searching, and entries are stored under the same form, so both sides must
 * change together.
 */
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Filters/Misc/TextMesh.h"

#include "Runtime/BaseClasses/BuiltinResourceLookup.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/GameCode/TimeManagerInterface.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

MIVRA_IMPLEMENT_OBJECT_CLASS(Font, kConcreteClass)
MIVRA_IMPLEMENT_SERIALIZE(Font)

namespace
{
// Indices below this have a slot of their own at size 0 and style 0; all other variants are found
// by binary search.
constexpr int kAsciiTableSize = 256;
constexpr const char* kOverrideMessage =
    "Font size and style overrides are only supported for dynamic fonts.";

bool IsLookupKey(const std::pair<SInt32, float>& entry, SInt32 key)
{
    return entry.first < key;
}

// 2^31 as a float: the first value beyond an int's range on either side.
constexpr float kIntLimit = 2147483648.0f;

// Tells whether it replaced the value, so that the caller can gather the results into one report.
bool ReplaceIfNotFinite(float& value, float replacement)
{
    if (std::isfinite(value))
        return false;
    value = replacement;
    return true;
}

bool IsFiniteRect(const Rectf& rect)
{
    return std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) &&
           std::isfinite(rect.height);
}
} // namespace

// Only index, size and style make up the key; entries that differ in quad or advance alone count
// as the same character.
bool operator<(const CharacterInfo& a, const CharacterInfo& b)
{
    return std::tie(a.index, a.size, a.style) < std::tie(b.index, b.size, b.style);
}

// Size, style, the frame stamp and the flipped flag are not stored; they matter only to glyphs
// entered at run time.
template <class TransferFunction> void CharacterInfo::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.TransferWithTypeString(index, "index", "unsigned int");
    transfer.Transfer(uv, "uv");
    transfer.Transfer(vert, "vert");
    transfer.Transfer(width, "width");
    // Older tables had no advance: the quad's width served as one.
    if constexpr (TransferFunction::IsReading())
    {
        if (!transfer.IsCurrentVersion())
            width = vert.width;
    }
}

template <class TransferFunction> void Font::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.TransferWithTypeString(m_AsciiStartOffset, "m_AsciiStartOffset", "int");
    transfer.TransferWithTypeString(m_FontCountX, "m_FontCountX", "int");
    transfer.TransferWithTypeString(m_FontCountY, "m_FontCountY", "int");
    transfer.Transfer(m_Kerning, "m_Kerning");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    // Version 1 data counts the spacing from one line: a stored 0.1 becomes 1.1.
    if (transfer.IsVersion(1))
        m_LineSpacing += 1.0f;
    transfer.Transfer(m_PerCharacterKerning, "m_PerCharacterKerning", 0x40000);
    transfer.TransferWithTypeString(m_ConvertCase, "m_ConvertCase", "int");
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    // A dynamic font's table is made at run time and never stored.
    if (IsDynamic())
    {
        // The field is transferred even so, empty on writing and dropped on reading, which keeps
        // the fields after it in place.
        std::vector<CharacterInfo> discarded;
        transfer.Transfer(discarded, "m_CharacterRects", kHideInEditorMask);
    }
    else
    {
        transfer.Transfer(m_CharacterRects, "m_CharacterRects", kHideInEditorMask);
    }
    transfer.Transfer(m_Texture, "m_Texture", kHideInEditorMask);
    transfer.TransferWithTypeString(m_KerningValues, "m_KerningValues", "map", kHideInEditorMask);
    transfer.Transfer(m_GridFont, "m_GridFont", kHideInEditorMask);
    transfer.Align();
    transfer.Transfer(m_FontData, "m_FontData", kHideInEditorMask);
    // Stored as a float but held as an int, so a stored 12.7 loads as 12.
    float fontSize = static_cast<float>(m_FontSize);
    transfer.Transfer(fontSize, "m_FontSize", kHideInEditorMask);
    // The range test is negated so that a NaN, which fails both comparisons, is refused as well;
    // converting such a value to an int would be undefined.
    if constexpr (TransferFunction::IsReading())
    {
        // Only a size that an int holds converts; another is refused after the load.
        m_StoredFontSizeRefused = !(fontSize > -kIntLimit && fontSize < kIntLimit);
        m_FontSize = m_StoredFontSizeRefused ? 0 : static_cast<SInt32>(fontSize);
    }
    transfer.Transfer(m_Ascent, "m_Ascent", kHideInEditorMask);
    transfer.TransferWithTypeString(m_DefaultStyle, "m_DefaultStyle", "unsigned int", kHideInEditorMask);
    transfer.Transfer(m_FontNames, "m_FontNames", kHideInEditorMask);
}

// The direct table has its full size from the start, because FindCharacter indexes it without
// checking that a load has happened.
Font::Font(BaseAllocator* allocator, ObjectCreationMode mode)
    : NamedObject(allocator, mode), m_AsciiCharacters(kAsciiTableSize)
{
}

void Font::ResetToDefaults()
{
    Super::ResetToDefaults();
    m_Kerning = 1;
    m_LineSpacing = 0.1f;
    m_AsciiStartOffset = 0;
    m_FontCountX = 16;
    m_FontCountY = 16;
    m_ConvertCase = 0;
}

void Font::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    // Must come before the two rebuilds: they copy the values, and a number refused later would
    // live on in the lookups.
    RefuseUnusableMetrics();
    RebuildPerCharacterKerningLookup();
    RebuildCharacterLookup();
    if (IsDynamic())
    {
        if (m_FontNames.empty())
        {
            ErrorStringWithInstanceID("Font does not contain font names!", GetInstanceID());
            m_FontNames.push_back("Arial");
        }
        InitializeDynamicFont();
        // Empties the character table and the lookup built above, so no glyph drawn with a
        // previously found font remains.
        ResetCachedTexture();
    }
    // Fonts read from files wake with bit 0 set; a font changed or made at
    // run time lays every text mesh out again.
    if ((mode & 1) == 0)
        RebuildAllTextMeshes();
}

// Leaves every metric usable for layout and reports once per load, however many values were
// replaced.
void Font::RefuseUnusableMetrics()
{
    // Takes the flag and clears it, so a later load does not report the same size again.
    bool refused = std::exchange(m_StoredFontSizeRefused, false);
    // The |= does not short-circuit: each replacement runs even when an earlier one has already
    // been refused.
    refused |= ReplaceIfNotFinite(m_Kerning, 1.0f);
    refused |= ReplaceIfNotFinite(m_LineSpacing, 0.1f);
    refused |= ReplaceIfNotFinite(m_Ascent, 0.0f);
    // Without its entry a character falls back to the plain m_Kerning, and a pair below to no
    // kerning.
    refused |= std::erase_if(m_PerCharacterKerning,
                             [](const auto& entry) { return !std::isfinite(entry.second); }) != 0;
    refused |= std::erase_if(m_KerningValues,
                             [](const KerningPair& pair) { return !std::isfinite(pair.second); }) != 0;
    // Bad entries are blanked rather than erased, since RebuildCharacterLookup may take an entry's
    // position as its index and erasing one would shift those after it.
    for (CharacterInfo& info : m_CharacterRects)
    {
        if (IsFiniteRect(info.uv) && IsFiniteRect(info.vert) && std::isfinite(info.width))
            continue;
        // An empty quad that does not advance.
        info.uv = info.vert = Rectf(0, 0, 0, 0);
        info.width = 0;
        refused = true;
    }
    if (m_GridFont && !GridFitsTexture())
    {
        // With zero counts the grid paths return empty quads and a pixel scale of 1 instead of
        // dividing.
        m_FontCountX = m_FontCountY = 0;
        refused = true;
    }
    if (refused)
        ErrorStringWithInstanceID(
            FormatString("The font '%s' holds metrics that cannot be used (numbers that are not "
                         "finite, or more grid cells than its texture has pixels); they "
                         "were replaced.",
                         GetName()),
            GetInstanceID());
}

// Asks for at least one pixel per cell in both directions: 16 columns do not fit a texture 8
// pixels wide. Without a texture there is nothing to compare, and the grid is accepted.
bool Font::GridFitsTexture() const
{
    const Texture* texture = GetGridTexture();
    return texture == nullptr ||
           (m_FontCountX <= texture->GetDataWidth() && m_FontCountY <= texture->GetDataHeight());
}

// The font's own texture comes first; the default material's main texture serves only when there
// is none. The result may be null.
const Texture* Font::GetGridTexture() const
{
    if (const Texture* texture = GetTexture())
        return texture;
    const Material* material = GetDefaultMaterial();
    return material != nullptr ? material->GetTexture(MakePropertyName("_MainTex")) : nullptr;
}

// Builds a list sorted by key for the binary search in GetCharacterWidth. With an offset of 32,
// 'A' (65) gets key 33 and a tab (9) gets key -23. The first entry for a key wins.
void Font::RebuildPerCharacterKerningLookup()
{
    m_PerCharacterKerningLookup.clear();
    for (const auto& [character, factor] : m_PerCharacterKerning)
    {
        // Wraps as the character's index does (GetIndex): stored offsets may be anything.
        const SInt32 key =
            static_cast<SInt32>(static_cast<UInt32>(character) - static_cast<UInt32>(m_AsciiStartOffset));
        auto place = std::lower_bound(m_PerCharacterKerningLookup.begin(), m_PerCharacterKerningLookup.end(),
                                      key, IsLookupKey);
        if (place == m_PerCharacterKerningLookup.end() || place->first != key)
            m_PerCharacterKerningLookup.insert(place, {key, factor});
    }
}

// Without a time manager the frame is 0, so glyphs stamped and compared in that state all count as
// used in the current frame.
int Font::GetCurrentFrame() const
{
    const TimeManagerInterface* time = GetTimeManagerInterface();
    return time != nullptr ? time->GetFrameCount() : 0;
}

// Case conversion touches only the letters A to Z and comes before the offset: with upper-casing
// and an offset of 32, 'a' (97) becomes 65 and then index 33. A code below the offset wraps to a
// huge index, such as 4294967273 for 9, which misses the direct table. The subtraction is unsigned
// because a signed one could overflow.
UInt32 Font::GetIndex(int code) const
{
    if (m_ConvertCase == 1 && code >= 'a' && code <= 'z')
        code += 'A' - 'a';
    else if (m_ConvertCase == 2 && code >= 'A' && code <= 'Z')
        code += 'a' - 'A';
    return static_cast<UInt32>(code) - static_cast<UInt32>(m_AsciiStartOffset);
}

// Size 0 stands for the font's own size, so a request for 16 from a font of size 16 finds the same
// entry as a request for 0. A font that is not dynamic has no other variants: an override is
// reported, then dropped, and the caller goes on with the plain character.
void Font::CheckOverride(int& size, UInt32& style) const
{
    if (size == m_FontSize)
        size = 0;
    if (!IsDynamic() && (size != 0 || style != 0))
    {
        ErrorString(kOverrideMessage);
        size = 0;
        style = 0;
    }
}

// Returns null when the variant was not entered. The pointer leads into the lookup itself and
// holds only until the lookup next changes.
CharacterInfo* Font::FindExtendedCharacter(UInt32 index, int size, UInt32 style)
{
    CharacterInfo key;
    key.index = index;
    key.size = size;
    key.style = style;
    auto found = std::lower_bound(m_ExtendedCharacters.begin(), m_ExtendedCharacters.end(), key);
    // The search stops at the first entry not below the key, which may be a different character;
    // the second test rules that out.
    if (found == m_ExtendedCharacters.end() || key < *found)
        return nullptr;
    return &*found;
}

// A plain character in the direct table never gives null, even if it was not entered: the caller
// then gets a blank slot. HasCachedCharacter therefore also looks at the advance.
CharacterInfo* Font::FindCharacter(UInt32 index, int size, UInt32 style)
{
    if (index < kAsciiTableSize && size == 0 && style == 0)
        return &m_AsciiCharacters[index];
    return FindExtendedCharacter(index, size, style);
}

void Font::GetCharacterRenderInfo(int code, int size, UInt32 style, Rectf& vert, Rectf& uv, bool& flipped)
{
    const UInt32 index = GetIndex(code);
    flipped = false;
    if (m_GridFont)
    {
        // A zero count has no cells: every character is an empty quad.
        if (m_FontCountX <= 0 || m_FontCountY <= 0)
        {
            vert = uv = Rectf(0, 0, 0, 0);
            return;
        }
        // Cells are counted from the top left while v grows upward. In a 16 by 16 grid, index 33
        // is column 1, row 2, giving u = 1/16 and v = 1 - 3/16 = 0.8125, with each side 1/16. The
        // index is not checked against the number of cells.
        const UInt32 columns = static_cast<UInt32>(m_FontCountX);
        const float column = static_cast<float>(index % columns);
        const float row = static_cast<float>(index / columns);
        vert = Rectf(0, 0, 1, -1);
        uv = Rectf(column / m_FontCountX, 1.0f - (row + 1.0f) / m_FontCountY, 1.0f / m_FontCountX,
                   1.0f / m_FontCountY);
        return;
    }
    CheckOverride(size, style);
    if (const CharacterInfo* info = FindCharacter(index, size, style))
    {
        vert = info->vert;
        uv = info->uv;
        flipped = info->flipped;
        return;
    }
    vert = uv = Rectf(0, 0, 0, 0);
}

float Font::GetCharacterWidth(int code, int size, UInt32 style)
{
    const UInt32 index = GetIndex(code);
    if (m_GridFont)
    {
        // The same wrapped, signed form in which RebuildPerCharacterKerningLookup stores its keys.
        const SInt32 key = static_cast<SInt32>(index);
        auto found = std::lower_bound(m_PerCharacterKerningLookup.begin(), m_PerCharacterKerningLookup.end(),
                                      key, IsLookupKey);
        if (found != m_PerCharacterKerningLookup.end() && found->first == key)
            return found->second * m_Kerning;
        return m_Kerning;
    }
    CheckOverride(size, style);
    const CharacterInfo* info = FindCharacter(index, size, style);
    return info != nullptr ? info->width * m_Kerning : 0.0f;
}

// A grid font measures the tab character itself, which can have a factor of its own; other fonts
// use the width of a space.
float Font::GetTabUnitWidth()
{
    return GetCharacterWidth(m_GridFont ? 9 : 32, 0, 0);
}

float Font::GetLineSpacing(int size) const
{
    // Without a size of its own the font keeps its line spacing at every size.
    if (size == 0 || m_FontSize == 0)
        return m_LineSpacing;
    // Scales in proportion: a spacing of 20 at font size 16 becomes 40 at size 32.
    return static_cast<float>(size) * m_LineSpacing / static_cast<float>(m_FontSize);
}

// The size of one texture pixel when a cell is one unit wide: a texture 256 pixels wide with 16
// columns has 16-pixel cells, so the scale is 1/16.
float Font::GetGridPixelScale() const
{
    if (!m_GridFont)
        return 1.0f;
    const Texture* texture = GetGridTexture();
    if (texture == nullptr)
    {
        ErrorStringWithInstanceID("Unable to find texture for font", GetInstanceID());
        return 1.0f;
    }
    // A texture narrower than the grid has no whole pixel per cell.
    const int cellWidth = m_FontCountX > 0 ? texture->GetDataWidth() / m_FontCountX : 0;
    return cellWidth > 0 ? 1.0f / static_cast<float>(cellWidth) : 1.0f;
}

// Also stamps the character with the current frame. CacheCharactersForText uses that stamp to
// decide which glyphs survive a texture reset, so this is more than a query.
bool Font::HasCachedCharacter(int code, int size, UInt32 style)
{
    const UInt32 index = GetIndex(code);
    // Multiplied in 64 bits, as two large counts could overflow an int; negative counts are taken
    // as 0 cells.
    if (m_GridFont)
        return index < static_cast<std::uint64_t>(std::max(m_FontCountX, 0)) *
                           static_cast<std::uint64_t>(std::max(m_FontCountY, 0));
    CheckOverride(size, style);
    if (index < kAsciiTableSize && size == 0 && style == 0)
    {
        CharacterInfo& info = m_AsciiCharacters[index];
        // An advance of 0 marks an unused slot, so a plain character entered with no advance is
        // reported as missing here; the dynamic caching checks for that case separately.
        if (info.width != 0.0f)
        {
            info.lastUsedFrame = GetCurrentFrame();
            return true;
        }
    }
    CharacterInfo* found = FindExtendedCharacter(index, size, style);
    if (found == nullptr)
        return false;
    found->lastUsedFrame = GetCurrentFrame();
    return true;
}

// For a dynamic font this only says that the code may be drawn, not that its glyph is in the
// texture or that the platform font has one.
bool Font::HasCharacter(int code, int size, UInt32 style)
{
    if (IsDynamic())
        return code >= 32 && (code < 128 || code > 158);
    return HasCachedCharacter(code, size, style);
}

// Duplicates are settled differently in the two tables: in the direct one the last entry wins, in
// the sorted one the first.
void Font::AddToCharacterLookup(const CharacterInfo& info)
{
    if (info.index < kAsciiTableSize && info.size == 0 && info.style == 0)
    {
        m_AsciiCharacters[info.index] = info;
        return;
    }
    auto place = std::lower_bound(m_ExtendedCharacters.begin(), m_ExtendedCharacters.end(), info);
    if (place == m_ExtendedCharacters.end() || info < *place)
        m_ExtendedCharacters.insert(place, info);
}

// The lookups hold copies, so a change to m_CharacterRects shows only after this has run.
void Font::RebuildCharacterLookup()
{
    m_AsciiCharacters.assign(kAsciiTableSize, CharacterInfo());
    m_ExtendedCharacters.clear();
    for (std::size_t i = 0; i < m_CharacterRects.size(); ++i)
    {
        CharacterInfo& info = m_CharacterRects[i];
        // An entry with this index takes its position in the table, so the sixth becomes index 5.
        // The number is written back into the table.
        if (info.index == 0xFFFFFFFF)
            info.index = static_cast<UInt32>(i);
        AddToCharacterLookup(info);
    }
}

// Enters a glyph in both the table and the lookup: the table is what the dynamic caching walks to
// find glyphs worth keeping, the lookup is what layout reads.
void Font::AddCharacterInfo(const Rectf& uv, const Rectf& vert, float advance, int code, bool flipped,
                            int size, UInt32 style)
{
    CharacterInfo info;
    info.index = static_cast<UInt32>(code) - static_cast<UInt32>(m_AsciiStartOffset);
    info.uv = uv;
    info.vert = vert;
    info.width = advance;
    // Must match CheckOverride, or a glyph entered at the font's own size would never be found
    // again.
    info.size = size == m_FontSize ? 0 : size;
    info.style = style;
    info.lastUsedFrame = GetCurrentFrame();
    info.flipped = flipped;
    m_CharacterRects.push_back(info);
    AddToCharacterLookup(info);
}

void Font::SetFontNames(const std::vector<std::string>& names)
{
    if (!IsDynamic())
    {
        ErrorStringWithInstanceID("Font.names can only be set for dynamic fonts.", GetInstanceID());
        return;
    }
    m_FontNames = names;
    // The old font data is released before the new names are searched, and the texture is reset
    // last, since its glyphs were drawn with the former font.
    DisposeDynamicFont();
    InitializeDynamicFont();
    ResetCachedTexture();
}

// Compares the characters as given, without offset or case conversion. The binary search relies on
// the pairs being sorted by first, then second character; a pair without an entry gives 0.
float Font::GetKerning(UInt16 first, UInt16 second) const
{
    const std::pair<UInt16, UInt16> key(first, second);
    auto found = std::lower_bound(m_KerningValues.begin(), m_KerningValues.end(), key,
                                  [](const KerningPair& entry, const std::pair<UInt16, UInt16>& wanted)
                                  { return entry.first < wanted; });
    return found != m_KerningValues.end() && found->first == key ? found->second : 0.0f;
}

Material* Font::GetDefaultMaterial() const
{
    return m_DefaultMaterial;
}

void Font::SetDefaultMaterial(PPtr<Material> material)
{
    m_DefaultMaterial = material;
}

Texture* Font::GetTexture() const
{
    return m_Texture;
}

void Font::SetTexture(Texture* texture)
{
    m_Texture = texture;
}

Font* GetBuiltinFont()
{
    // Kept by instance ID, so that a font destroyed with all objects is
    // fetched anew rather than used after it is gone.
    static PPtr<Font> font;
    Font* found = font;
    // True on the first call and again once the font has been destroyed. If the resource cannot be
    // had, null is returned and the next call tries again.
    if (found == nullptr)
    {
        found = static_cast<Font*>(GetBuiltinResource(Font::kClassID, "Arial.ttf"));
        font = found;
    }
    return found;
}
