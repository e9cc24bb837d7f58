// Dynamic fonts: packing glyphs into the texture, rebuilding and growing it,
// variants, and fonts found by name, embedded or through the fallback.
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Filters/Misc/FontPlatform.h"
#include "Runtime/GameCode/TimeManagerInterface.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Tests/TestSupport/Graphics/TextureFakes.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

namespace
{
constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class FrameClock : public TimeManagerInterface
{
public:
    double GetCurTime() const override { return 0; }
    float GetDeltaTime() const override { return 0; }
    int GetFrameCount() const override { return frame; }
    int frame = 1;
};

// Every character's image is its ink box plus the one-pixel border; the ink
// counts up from 1 row by row, so that turned copies can be told apart.
class FakeRasterizer : public GlyphRasterizer
{
public:
    int Rasterize(PlatformFont*, UInt16 code, int pixelSize, bool bold, bool, PlatformGlyph& glyph) override
    {
        ++calls;
        lastSize = pixelSize;
        lastBold = bold;
        if (code == missing)
            return kNoGlyphStatus;
        const auto found = ink.find(code);
        const std::pair<int, int> box = found != ink.end() ? found->second : defaultInk;
        m_Coverage.resize(std::size_t(box.first) * std::size_t(box.second));
        for (std::size_t i = 0; i < m_Coverage.size(); ++i)
            m_Coverage[i] = UInt8(1 + i % 250);
        glyph.width = box.first;
        glyph.height = box.second;
        glyph.left = 2;
        glyph.top = 12;
        glyph.advance = float(box.first + 1);
        glyph.coverage = m_Coverage.data();
        glyph.pitch = box.first;
        return 0;
    }

    std::map<UInt16, std::pair<int, int>> ink;
    std::pair<int, int> defaultInk{8, 12};
    // A character no font has.
    UInt16 missing = 0;
    int calls = 0;
    int lastSize = 0;
    bool lastBold = false;

private:
    std::vector<UInt8> m_Coverage;
};

int s_Resets = 0;
int s_MeshRebuilds = 0;

class DynamicFontTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { StartObjectModel<Font, Texture2D>(); }

    void SetUp() override
    {
        SetTimeManagerInterface(&m_Clock);
        SetGlyphRasterizer(&m_Rasterizer);
        FontTextureListeners listeners;
        listeners.clearTextLayouts = [] { ++s_Resets; };
        listeners.rebuildTextMeshes = [] { ++s_MeshRebuilds; };
        SetFontTextureListeners(listeners);
    }

    void TearDown() override
    {
        SetFontTextureListeners({});
        SetGlyphRasterizer(nullptr);
        SetTimeManagerInterface(nullptr);
    }

    // A loaded dynamic font of size 16 and ascent 10 with its texture.
    Font* MakeDynamicFont(std::vector<std::string> names = {"Mivra No Such Family"},
                          std::vector<char> data = {})
    {
        m_Texture = m_Objects.Make<Texture2D>();
        Font* font = m_Objects.Make<Font>();
        font->SetFontData(std::move(data));
        font->SetGridFont(false);
        font->SetConvertCase(Font::kDynamicFontConvertCase);
        font->SetFontSize(16);
        font->SetAscent(10);
        font->SetTexture(m_Texture);
        font->SetFontNames(std::move(names));
        s_Resets = s_MeshRebuilds = 0;
        return font;
    }

    static bool Cache(Font& font, const std::u16string& text, int size = 0, UInt32 style = 0)
    {
        return font.CacheCharactersForText(reinterpret_cast<const UInt16*>(text.data()), int(text.size()),
                                           size, style);
    }

    static void Render(Font& font, int code, Rectf& vert, Rectf& uv, bool& flipped, int size = 0,
                       UInt32 style = 0)
    {
        font.GetCharacterRenderInfo(code, size, style, vert, uv, flipped);
    }

    template <class T> T* Make() { return m_Objects.Make<T>(); }

    FrameClock m_Clock;
    FakeRasterizer m_Rasterizer;
    Texture2D* m_Texture = nullptr;

private:
    TestObjects m_Objects;
};

// With FreeType and the installed fonts.
class PlatformFontTest : public DynamicFontTest
{
protected:
    void SetUp() override
    {
        DynamicFontTest::SetUp();
        SetGlyphRasterizer(nullptr);
    }
};

std::vector<char> ReadBytes(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void ExpectRect(const Rectf& actual, float x, float y, float width, float height)
{
    EXPECT_FLOAT_EQ(actual.x, x);
    EXPECT_FLOAT_EQ(actual.y, y);
    EXPECT_FLOAT_EQ(actual.width, width);
    EXPECT_FLOAT_EQ(actual.height, height);
}

std::vector<GlyphPosition> Candidates(const Font& font)
{
    return {font.GetFreePositions().begin(), font.GetFreePositions().end()};
}
} // namespace

TEST_F(DynamicFontTest, TheFirstGlyphTakesTheOriginWithItsPadding)
{
    RecordingTextureDevice device;
    Font* font = MakeDynamicFont();
    EXPECT_EQ(m_Texture->GetDataWidth(), 256);
    EXPECT_EQ(m_Texture->GetTextureFormat(), kTexFormatAlpha8);
    ASSERT_TRUE(Cache(*font, u"A"));
    EXPECT_EQ(font->GetUsedRects(), (std::vector<GlyphRect>{{0, 0, 11, 15}}));
    EXPECT_EQ(Candidates(*font), (std::vector<GlyphPosition>{{11, 0}, {0, 15}}));
    Rectf vert, uv;
    bool flipped = true;
    Render(*font, 'A', vert, uv, flipped);
    EXPECT_FALSE(flipped);
    ExpectRect(uv, 0, 14.0f / 256, 10.0f / 256, -14.0f / 256);
    // Left 2 and top 12 of the ink, one pixel out for the border, below the
    // ascent of 10.
    ExpectRect(vert, 1, 3, 10, -14);
    EXPECT_FLOAT_EQ(font->GetCharacterWidth('A', 0, 0), 9);
    // The upload holds the ink inside its empty border.
    const RecordingTextureDevice::Upload& upload = device.uploads.back();
    EXPECT_EQ(upload.width, 10);
    EXPECT_EQ(upload.height, 14);
    EXPECT_EQ(upload.pixels[0], 0);
    EXPECT_EQ(upload.pixels[10 + 1], 1);
    EXPECT_EQ(upload.pixels[12 * 10 + 8], 96);
    EXPECT_EQ(upload.pixels[13 * 10 + 9], 0);
}

TEST_F(DynamicFontTest, AGlyphWiderThanTallIsStoredTurned)
{
    RecordingTextureDevice device;
    Font* font = MakeDynamicFont();
    m_Rasterizer.ink['W'] = {18, 6};
    ASSERT_TRUE(Cache(*font, u"W"));
    EXPECT_EQ(font->GetUsedRects(), (std::vector<GlyphRect>{{0, 0, 9, 21}}));
    Rectf vert, uv;
    bool flipped = false;
    Render(*font, 'W', vert, uv, flipped);
    EXPECT_TRUE(flipped);
    ExpectRect(uv, 0, 20.0f / 256, 8.0f / 256, -20.0f / 256);
    ExpectRect(vert, 1, 3, 20, -8);
    // The image's pixel (x, y) lands in column 7 - y, row 19 - x.
    const RecordingTextureDevice::Upload& upload = device.uploads.back();
    ASSERT_EQ(upload.width, 8);
    ASSERT_EQ(upload.height, 20);
    EXPECT_EQ(upload.pixels[std::size_t(19 - 1) * 8 + (7 - 1)], 1);
    EXPECT_EQ(upload.pixels[std::size_t(19 - 18) * 8 + (7 - 6)], 108);
}

TEST_F(DynamicFontTest, CandidatesGoNearestTheOriginFirstAndThenBySmallerX)
{
    Font* font = MakeDynamicFont();
    m_Rasterizer.defaultInk = {2, 2};
    ASSERT_TRUE(Cache(*font, u"ABCDE"));
    EXPECT_EQ(
        font->GetUsedRects(),
        (std::vector<GlyphRect>{{0, 0, 5, 5}, {0, 5, 5, 5}, {5, 0, 5, 5}, {0, 10, 5, 5}, {5, 5, 5, 5}}));
    // (5, 5) and (5, 10) were offered twice and held once; (5, 10) goes
    // before (10, 5).
    EXPECT_EQ(Candidates(*font), (std::vector<GlyphPosition>{{10, 0}, {0, 15}, {5, 10}, {10, 5}}));
}

TEST_F(DynamicFontTest, PackedGlyphsOfMixedSizesNeverOverlap)
{
    Font* font = MakeDynamicFont();
    std::u16string text;
    for (int i = 0; i < 120; ++i)
    {
        const UInt16 code = UInt16(0x400 + i);
        m_Rasterizer.ink[code] = {1 + (i * 7) % 13, 1 + (i * 5) % 17};
        text.push_back(char16_t(code));
    }
    ASSERT_TRUE(Cache(*font, text));
    const std::vector<GlyphRect>& used = font->GetUsedRects();
    ASSERT_EQ(used.size(), 120u);
    for (std::size_t i = 0; i < used.size(); ++i)
    {
        EXPECT_TRUE(used[i].x + used[i].width <= 256 && used[i].y + used[i].height <= 256);
        for (std::size_t j = i + 1; j < used.size(); ++j)
        {
            const GlyphRect& a = used[i];
            const GlyphRect& b = used[j];
            EXPECT_FALSE(a.x < b.x + b.width && a.y < b.y + b.height && a.x + a.width > b.x &&
                         a.y + a.height > b.y)
                << i << " overlaps " << j;
        }
    }
    // Only the first glyph starts at column or row 0 from the origin itself;
    // the others reach an edge only from a candidate already there.
    EXPECT_FALSE(font->IsRectFree({0, 0, 1, 1}));
}

TEST_F(DynamicFontTest, AFullTextureKeepsThisFramesGlyphsAndThenGrows)
{
    Font* font = MakeDynamicFont();
    // 21 x 31 per glyph: 96 fit 256 x 256, 192 fit 256 x 512, 384 fit 512 x 512.
    m_Rasterizer.defaultInk = {18, 28};
    std::u16string earlier;
    for (int i = 0; i < 50; ++i)
        earlier.push_back(char16_t(0x100 + i));
    ASSERT_TRUE(Cache(*font, earlier));
    EXPECT_EQ(s_Resets, 0);

    ++m_Clock.frame;
    std::u16string large;
    for (int i = 0; i < 300; ++i)
        large.push_back(char16_t(0x1000 + i));
    ASSERT_TRUE(Cache(*font, large));
    // A rebuild at 256 x 256, then 256 x 512, then 512 x 512.
    EXPECT_EQ(font->GetTextureWidth(), 512);
    EXPECT_EQ(font->GetTextureHeight(), 512);
    EXPECT_EQ(m_Texture->GetDataWidth(), 512);
    EXPECT_EQ(m_Texture->GetDataHeight(), 512);
    EXPECT_EQ(s_Resets, 3);
    EXPECT_EQ(s_MeshRebuilds, 1);
    // Only the characters of this frame are left.
    EXPECT_EQ(font->GetCharacterRects().size(), 300u);
    EXPECT_FALSE(font->HasCachedCharacter(0x100, 0, 0));
    EXPECT_TRUE(font->HasCachedCharacter(0x1000 + 299, 0, 0));

    // Glyphs drawn earlier in the frame survive a later rebuild.
    std::u16string more;
    for (int i = 0; i < 100; ++i)
        more.push_back(char16_t(0x2000 + i));
    ASSERT_TRUE(Cache(*font, more));
    EXPECT_EQ(font->GetTextureHeight(), 1024);
    EXPECT_TRUE(font->HasCachedCharacter(0x1000, 0, 0));
    EXPECT_EQ(s_MeshRebuilds, 2);
}

TEST_F(DynamicFontTest, ARebuildKeepsTheGlyphsFoundInThisFrame)
{
    Font* font = MakeDynamicFont();
    m_Rasterizer.defaultInk = {18, 28};
    ASSERT_TRUE(Cache(*font, u"AB\x100"));
    ++m_Clock.frame;
    // Found again in this frame, not drawn anew.
    ASSERT_TRUE(Cache(*font, u"A\x100"));
    std::u16string large;
    for (int i = 0; i < 94; ++i)
        large.push_back(char16_t(0x1000 + i));
    ASSERT_TRUE(Cache(*font, large));
    EXPECT_EQ(s_Resets, 1);
    EXPECT_TRUE(font->HasCachedCharacter('A', 0, 0));
    EXPECT_TRUE(font->HasCachedCharacter(0x100, 0, 0));
    EXPECT_FALSE(font->HasCachedCharacter('B', 0, 0));
}

TEST_F(DynamicFontTest, ARequestNeedingASideAbove8192FailsAndKeepsWhatItPlaced)
{
    Font* font = MakeDynamicFont();
    m_Rasterizer.defaultInk = {5000, 5000};
    EXPECT_FALSE(Cache(*font, u"AB"));
    EXPECT_EQ(font->GetTextureWidth(), 8192);
    EXPECT_EQ(font->GetTextureHeight(), 8192);
    EXPECT_TRUE(font->HasCachedCharacter('A', 0, 0));
    EXPECT_EQ(s_MeshRebuilds, 0);
    // The font still caches what fits.
    m_Rasterizer.defaultInk = {8, 12};
    EXPECT_TRUE(Cache(*font, u"C"));
}

// A glyph that even the largest texture could not hold with its border and
// padding is left out with a report before the texture grows, and is not
// drawn again.
TEST_F(DynamicFontTest, AGlyphNoTextureCouldHoldIsLeftOutBeforeTheTextureGrows)
{
    for (const std::pair<int, int>& ink : {std::pair{10, 8190}, std::pair{8190, 10}})
    {
        Font* font = MakeDynamicFont();
        m_Rasterizer.defaultInk = ink;
        m_Rasterizer.calls = 0;
        LogCapture log;
        EXPECT_TRUE(Cache(*font, u"A"));
        EXPECT_TRUE(Cache(*font, u"A"));
        EXPECT_EQ(m_Rasterizer.calls, 1);
        EXPECT_EQ(font->GetTextureWidth(), 256);
        EXPECT_EQ(font->GetTextureHeight(), 256);
        EXPECT_TRUE(font->GetUsedRects().empty());
        EXPECT_TRUE(
            log.Contains("A character of the font is larger than the largest font texture; it is left out."));
    }
}

TEST_F(DynamicFontTest, VariantsBySizeAndStyleAndSkippedCharacters)
{
    Font* font = MakeDynamicFont();
    font->SetDefaultStyle(1);
    ASSERT_TRUE(Cache(*font, u"\x01\x1f\x80\x9e\x9f A\t"));
    // The controls and 128 to 158 are skipped; 159 and the space are drawn.
    EXPECT_EQ(m_Rasterizer.calls, 3);
    EXPECT_TRUE(m_Rasterizer.lastBold);
    EXPECT_TRUE(font->HasCachedCharacter(0x9f, 0, 0));
    EXPECT_FALSE(font->HasCachedCharacter(0x80, 0, 0));
    // Size 0 and the font's own size are one variant; style 1 is another,
    // though the default style draws every glyph bold already.
    ASSERT_TRUE(Cache(*font, u"A", 16));
    EXPECT_EQ(m_Rasterizer.calls, 3);
    ASSERT_TRUE(Cache(*font, u"A", 0, 1));
    ASSERT_TRUE(Cache(*font, u"A", 32));
    EXPECT_EQ(m_Rasterizer.calls, 5);
    EXPECT_EQ(m_Rasterizer.lastSize, 32);
    Rectf vert, uv;
    bool flipped;
    Render(*font, 'A', vert, uv, flipped, 32);
    // The ascent scales with the size.
    EXPECT_FLOAT_EQ(vert.y, 12 - 20 + 1);
}

TEST_F(DynamicFontTest, ACharacterWithoutAnImageIsEnteredOnceWithoutTakingSpace)
{
    Font* font = MakeDynamicFont();
    m_Rasterizer.missing = 'Q';
    ASSERT_TRUE(Cache(*font, u"Q"));
    ASSERT_TRUE(Cache(*font, u"QQ"));
    EXPECT_EQ(m_Rasterizer.calls, 1);
    EXPECT_EQ(font->GetCharacterRects().size(), 1u);
    EXPECT_TRUE(font->GetUsedRects().empty());
    Rectf vert, uv;
    bool flipped;
    Render(*font, 'Q', vert, uv, flipped);
    ExpectRect(vert, 0, 0, 0, 0);
    EXPECT_FLOAT_EQ(font->GetCharacterWidth('Q', 0, 0), 0);
}

TEST_F(DynamicFontTest, AFontWithoutAUsableTextureCachesNothing)
{
    Font* font = MakeDynamicFont();
    font->SetTexture(nullptr);
    EXPECT_FALSE(Cache(*font, u"A"));
    EXPECT_FALSE(font->HasCachedCharacter('A', 0, 0));
    EXPECT_EQ(m_Rasterizer.calls, 0);
}

TEST_F(DynamicFontTest, NamesAreSettableOnlyOnDynamicFonts)
{
    Font* font = MakeDynamicFont();
    ASSERT_TRUE(Cache(*font, u"A"));
    font->SetFontNames({"DejaVu Sans"});
    EXPECT_TRUE(font->HasPlatformFont());
    // New names empty the texture.
    EXPECT_FALSE(font->HasCachedCharacter('A', 0, 0));
    EXPECT_EQ(s_Resets, 1);

    Font* imported = Make<Font>();
    LogCapture log;
    imported->SetFontNames({"DejaVu Sans"});
    EXPECT_TRUE(log.Contains("Font.names can only be set for dynamic fonts."));
    EXPECT_TRUE(imported->GetFontNames().empty());
}

TEST_F(PlatformFontTest, FamiliesAreFoundOnlyWhenInstalledOrActivated)
{
    EXPECT_NE(FindPlatformFont("DejaVu Sans"), nullptr);
    EXPECT_NE(FindPlatformFont("dejavu sans"), nullptr);
    // fontconfig's own choice for an unknown family does not count.
    EXPECT_EQ(FindPlatformFont("Mivra No Such Family"), nullptr);
    ActivatedFontRef file;
    ASSERT_EQ(ActivatePlatformFont(ReadBytes(kDejaVuSans), file), 0);
    EXPECT_NE(FindPlatformFont("DejaVu Sans"), nullptr);
    // Not a font file: FreeType's error.
    EXPECT_NE(ActivatePlatformFont(std::vector<char>(100, 'x'), file), 0);
    EXPECT_EQ(file, nullptr);
}

TEST_F(PlatformFontTest, GlyphsComeWithTheirInkBoxAndAdvance)
{
    Font* font = MakeDynamicFont({"DejaVu Sans"});
    ASSERT_TRUE(font->HasPlatformFont());
    ASSERT_TRUE(Cache(*font, u"H.H", 24));
    Rectf vert, uv;
    bool flipped;
    Render(*font, 'H', vert, uv, flipped, 24);
    // DejaVu Sans' H at 24 pixels: 14 x 18 of ink from 2 right of the pen,
    // 18 above the baseline, advancing 18; the ascent is 15 at that size.
    ExpectRect(vert, 1, 18 - 15 + 1, 16, -20);
    EXPECT_FLOAT_EQ(font->GetCharacterWidth('H', 24, 0), 18);
    EXPECT_EQ(font->GetUsedRects().size(), 2u);
    // Bold comes from the family's bold face (its H is 16 wide, advancing 20).
    ASSERT_TRUE(Cache(*font, u"H", 24, 1));
    Rectf bold;
    Render(*font, 'H', bold, uv, flipped, 24, 1);
    EXPECT_FLOAT_EQ(bold.width, 18);
    EXPECT_FLOAT_EQ(font->GetCharacterWidth('H', 24, 1), 20);
    // A lone surrogate has no glyph in any font: an empty entry, no report.
    LogCapture log;
    ASSERT_TRUE(Cache(*font, u"\xd800", 24));
    Render(*font, 0xd800, vert, uv, flipped, 24);
    ExpectRect(vert, 0, 0, 0, 0);
    EXPECT_EQ(log.Count(), 0u);
}

TEST_F(PlatformFontTest, UnknownNamesAndBrokenDataFallBackToAnInstalledFont)
{
    LogCapture log;
    Font* font = MakeDynamicFont({"Mivra No Such Family"}, std::vector<char>(100, 'x'));
    EXPECT_TRUE(log.Contains("OS Error code: "));
    EXPECT_FALSE(font->HasPlatformFont());
    ASSERT_TRUE(Cache(*font, u"A", 24));
    EXPECT_GT(font->GetCharacterWidth('A', 24, 0), 0);
    // Names emptied by a script: no font by name, the fallback draws.
    font->SetFontNames({});
    EXPECT_FALSE(font->HasPlatformFont());
    ASSERT_TRUE(Cache(*font, u"A", 24));
    EXPECT_GT(font->GetCharacterWidth('A', 24, 0), 0);
}

TEST_F(PlatformFontTest, EmbeddedDataIsUsedWhenNoInstalledFontHasTheName)
{
    // The embedded file's family is found once it is activated, after the
    // first name failed.
    Font* font = MakeDynamicFont({"Mivra No Such Family", "DejaVu Sans"}, ReadBytes(kDejaVuSans));
    EXPECT_TRUE(font->HasPlatformFont());
    ASSERT_TRUE(Cache(*font, u"H", 24));
    EXPECT_FLOAT_EQ(font->GetCharacterWidth('H', 24, 0), 18);
    // An embedded file has no bold face beside it: bold is synthesised.
    ASSERT_TRUE(Cache(*font, u"H", 24, 1));
    EXPECT_FLOAT_EQ(font->GetCharacterWidth('H', 24, 1), 19);
}

// Each name is a search of the installed fonts: a stored font's list is
// looked through up to its 32nd name.
TEST_F(PlatformFontTest, OnlyTheFirst32NamesAreLookedFor)
{
    for (const std::size_t unknownNames : {31u, 32u})
    {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < unknownNames; ++i)
            names.push_back("Mivra No Such Family " + std::to_string(i));
        names.push_back("DejaVu Sans");
        LogCapture log;
        Font* font = MakeDynamicFont(names);
        EXPECT_EQ(font->HasPlatformFont(), unknownNames < 32) << unknownNames;
        EXPECT_EQ(log.Contains("The font names more than 32 fonts"), unknownNames == 32) << unknownNames;
    }
}

// DejaVu Sans told that its em is 16 units instead of 2048: every glyph is
// 128 times its size, a W at 72 pixels 8800 wide.
std::vector<char> HugeGlyphFont()
{
    std::vector<char> bytes = ReadBytes(kDejaVuSans);
    const auto word = [&](std::size_t at)
    { return std::size_t(UInt8(bytes[at])) << 8 | UInt8(bytes[at + 1]); };
    for (std::size_t table = 0; table < word(4); ++table)
    {
        const std::size_t record = 12 + 16 * table;
        if (std::string(&bytes[record], 4) != "head")
            continue;
        const std::size_t head = word(record + 8) << 16 | word(record + 10);
        bytes[head + 18] = 0;
        bytes[head + 19] = 16;
    }
    return bytes;
}

TEST_F(PlatformFontTest, AGlyphLargerThanAnyTextureIsRefusedBeforeItIsDrawn)
{
    ActivatedFontRef file;
    ASSERT_EQ(ActivatePlatformFont(HugeGlyphFont(), file), 0);
    for (const bool bold : {false, true})
    {
        PlatformGlyph glyph;
        EXPECT_EQ(GetGlyphRasterizer().Rasterize(file->font.get(), 'W', 72, bold, bold, glyph),
                  kGlyphTooLargeStatus);
        EXPECT_EQ(glyph.coverage, nullptr);
        // Small enough at a small size.
        EXPECT_EQ(GetGlyphRasterizer().Rasterize(file->font.get(), 'W', 4, bold, bold, glyph), 0);
        EXPECT_GT(glyph.width, 400);
    }
    // The font leaves the character out with a report, and draws the others.
    Font* font = MakeDynamicFont({"Mivra No Such Family", "DejaVu Sans"}, HugeGlyphFont());
    LogCapture log;
    ASSERT_TRUE(Cache(*font, u"W", 72));
    EXPECT_TRUE(log.Contains("A character of the font is larger than the largest font texture"));
    EXPECT_EQ(font->GetCharacterWidth('W', 72, 0), 0.0f);
    EXPECT_TRUE(font->GetUsedRects().empty());
    ASSERT_TRUE(Cache(*font, u"W", 4));
    EXPECT_EQ(font->GetUsedRects().size(), 1u);
}

namespace
{
Font* s_NestedFont = nullptr;
int s_NestedDepth = 0;
int s_MaxNestedDepth = 0;
} // namespace

// A text mesh rebuilt after a reset may ask for glyphs that reset the
// texture again: the rebuild then runs once more rather than recursing.
TEST_F(DynamicFontTest, TextMeshesRebuiltDuringARebuildDoNotRecurse)
{
    s_NestedFont = MakeDynamicFont();
    m_Rasterizer.defaultInk = {18, 28};
    FontTextureListeners listeners;
    listeners.rebuildTextMeshes = []
    {
        ++s_MeshRebuilds;
        s_MaxNestedDepth = std::max(s_MaxNestedDepth, ++s_NestedDepth);
        // The first rebuild asks for more than the texture holds.
        if (s_MeshRebuilds == 1)
        {
            std::u16string more;
            for (int i = 0; i < 200; ++i)
                more.push_back(char16_t(0x3000 + i));
            EXPECT_TRUE(Cache(*s_NestedFont, more));
        }
        --s_NestedDepth;
    };
    SetFontTextureListeners(listeners);
    std::u16string text;
    for (int i = 0; i < 100; ++i)
        text.push_back(char16_t(0x1000 + i));
    ASSERT_TRUE(Cache(*s_NestedFont, text));
    EXPECT_EQ(s_MeshRebuilds, 2);
    EXPECT_EQ(s_MaxNestedDepth, 1);
    EXPECT_TRUE(s_NestedFont->HasCachedCharacter(0x1000, 0, 0));
    EXPECT_TRUE(s_NestedFont->HasCachedCharacter(0x3000 + 199, 0, 0));
}
