// Fonts: grid cells, imported tables with case conversion, offsets and
// overrides, metrics, the stored form and its older versions.
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tests/Runtime/BaseClasses/ObjectSerializeTestSupport.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <limits>

using namespace serializetest;

namespace
{
constexpr const char* kOverrideMessage =
    "Font size and style overrides are only supported for dynamic fonts.";

// Tests get their objects through Make from m_Objects, a member that googletest builds anew with
// the fixture for each test. MakeImportedFont fills a font's table by hand, and UV and ExpectRect
// check the rectangles that come back.
class FontTest : public ::testing::Test
{
protected:
    // Runs once, before the first test of the suite, so that both classes are known by the time a
    // test calls Make.
    static void SetUpTestSuite() { StartObjectModel<Font, Texture2D>(); }
    template <class T> T* Make() { return m_Objects.Make<T>(); }

    // An imported font with the characters given as (code, advance).
    Font* MakeImportedFont(std::initializer_list<std::pair<int, float>> characters, int startOffset = 0)
    {
        Font* font = Make<Font>();
        font->SetGridFont(false);
        font->SetAsciiStartOffset(startOffset);
        for (const auto& [code, advance] : characters)
        {
            CharacterInfo info;
            // The table holds codes relative to the start offset: with an offset of 32, 'A' (65)
            // is stored as 33 and the space as 0.
            info.index = static_cast<UInt32>(code - startOffset);
            // The code is written into x, so a rectangle found later tells which record it came
            // from: 'A' gives 0.65.
            info.uv = Rectf(0.01f * code, 0.5f, 0.01f, 0.25f);
            // The quad is as wide as the advance. OlderDataConvertsLineSpacingAndAdvances depends
            // on this when the width has to replace an advance that is not read.
            info.vert = Rectf(0, 0, advance, -10);
            info.width = advance;
            font->GetCharacterRects().push_back(info);
        }
        // The records were pushed straight into the table, so the lookup is rebuilt before a test
        // asks for a character.
        font->RebuildCharacterLookup();
        return font;
    }

    // The texture rectangle of one character; size 0 and style 0 ask for the font's own. It also
    // expects an unflipped glyph, so a flipped one has to be queried through
    // GetCharacterRenderInfo directly.
    static Rectf UV(Font& font, int code, int size = 0, UInt32 style = 0)
    {
        Rectf vert, uv;
        // Starts as true so that the check below fails unless the call writes false.
        bool flipped = true;
        font.GetCharacterRenderInfo(code, size, style, vert, uv, flipped);
        EXPECT_FALSE(flipped);
        return uv;
    }

private:
    TestObjects m_Objects;
};

// Steps from the first child with std::next. The index is not checked and must be below the number
// of children. This overload lets a test edit the tree, as the older-data test does.
TypeTree& Child(TypeTree& tree, int index)
{
    return *std::next(tree.m_Children.begin(), index);
}

const TypeTree& Child(const TypeTree& tree, int index)
{
    return *std::next(tree.m_Children.begin(), index);
}

// Compares within googletest's float tolerance of four units in the last place, and a failed side
// does not stop the others from being checked.
void ExpectRect(const Rectf& actual, float x, float y, float width, float height)
{
    EXPECT_FLOAT_EQ(actual.x, x);
    EXPECT_FLOAT_EQ(actual.y, y);
    EXPECT_FLOAT_EQ(actual.width, width);
    EXPECT_FLOAT_EQ(actual.height, height);
}
} // namespace

TEST_F(FontTest, GridFontCellsCountRowsFromTheTop)
{
    Font* font = Make<Font>();
    // The default grid has 16 x 16 cells, each 1/16 = 0.0625 wide and high. Code 0 is in the top
    // row, and with y growing upwards its lower edge is at 1 - 0.0625 = 0.9375.
    ExpectRect(UV(*font, 0), 0, 0.9375f, 0.0625f, 0.0625f);
    // 17 = 1 * 16 + 1 is column 1 of the second row: x = 0.0625 and y = 1 - 2 * 0.0625 = 0.875.
    ExpectRect(UV(*font, 17), 0.0625f, 0.875f, 0.0625f, 0.0625f);
    // The quad is one unit wide for every code tried here, even for 300, which lies past the 256
    // cells.
    for (int code : {0, 17, 300})
    {
        Rectf vert, uv;
        bool flipped;
        font->GetCharacterRenderInfo(code, 0, 0, vert, uv, flipped);
        ExpectRect(vert, 0, 0, 1, -1);
    }
    // 16 * 16 = 256 cells, so 255 is the last code with a cell and 256 the first without.
    EXPECT_TRUE(font->HasCachedCharacter(255, 0, 0));
    EXPECT_FALSE(font->HasCachedCharacter(256, 0, 0));

    // No cells at all: empty quads rather than a division by zero.
    font->SetFontCount(0, 16);
    ExpectRect(UV(*font, 17), 0, 0, 0, 0);
    EXPECT_FALSE(font->HasCachedCharacter(0, 0, 0));
}

TEST_F(FontTest, GridFontAdvancesUseTheFirstPerCharacterFactor)
{
    Font* font = Make<Font>();
    font->SetKerning(2.0f);
    font->SetAsciiStartOffset(32);
    // 'A' is listed twice. The first factor counts and gives 2 * 0.5 = 1; the later 3.0 would give
    // 6.
    font->SetPerCharacterKerning({{'A', 0.5f}, {'B', 0.75f}, {'A', 3.0f}});
    font->OnAfterLoad(1);
    EXPECT_FLOAT_EQ(font->GetCharacterWidth('A', 0, 0), 1.0f);
    // Size 24 and style 1 make no difference to a grid font: 2 * 0.75 = 1.5.
    EXPECT_FLOAT_EQ(font->GetCharacterWidth('B', 24, 1), 1.5f);
    // A character without a factor advances by the plain kerning value.
    EXPECT_FLOAT_EQ(font->GetCharacterWidth('C', 0, 0), 2.0f);
    // A grid font's tab unit is the advance of the tab character.
    EXPECT_FLOAT_EQ(font->GetTabUnitWidth(), 2.0f);
}

TEST_F(FontTest, ImportedFontLooksUpConvertedCodesAboveTheOffset)
{
    Font* font = MakeImportedFont({{'A', 7}, {'a', 5}, {' ', 3}, {0x3042, 12}}, 32);
    // Without conversion the two cases are separate characters.
    EXPECT_FLOAT_EQ(font->GetCharacterWidth('a', 0, 0), 5);
    // Case 1 looks characters up in upper case, so 'a' now finds the record of 'A' with its
    // advance of 7.
    font->SetConvertCase(1);
    EXPECT_FLOAT_EQ(font->GetCharacterWidth('a', 0, 0), 7);
    // Both letters must lead to the same record: without conversion 'a' would give x = 0.97
    // instead of 0.65.
    ExpectRect(UV(*font, 'a'), UV(*font, 'A').x, 0.5f, 0.01f, 0.25f);
    // Case 2 goes the other way, and 'A' finds the record of 'a'.
    font->SetConvertCase(2);
    EXPECT_FLOAT_EQ(font->GetCharacterWidth('A', 0, 0), 5);
    // Codes above 255 pass unconverted into the extended table.
    EXPECT_FLOAT_EQ(font->GetCharacterWidth(0x3042, 0, 0), 12);
    // Below the offset the index wraps round to one no table holds.
    EXPECT_FLOAT_EQ(font->GetCharacterWidth(31, 0, 0), 0);
    ExpectRect(UV(*font, 31), 0, 0, 0, 0);
    // The space equals the offset and so has index 0, the lowest one the table can hold.
    EXPECT_FLOAT_EQ(font->GetCharacterWidth(32, 0, 0), 3);
    // This matches the advance of the space. The tab character itself, code 9, lies below the
    // offset and would give 0.
    EXPECT_FLOAT_EQ(font->GetTabUnitWidth(), 3);
}

TEST_F(FontTest, SizeOverridesOfAnImportedFontAreReportedAndDropped)
{
    Font* font = MakeImportedFont({{'A', 7}});
    // Asking for the font's own size is no override, so the request for 24 below logs nothing.
    font->SetFontSize(24);
    LogCapture log;
    EXPECT_FLOAT_EQ(font->GetCharacterWidth('A', 24, 0), 7);
    EXPECT_EQ(log.Count(), 0u);
    // 20 differs from the font's 24: the request is reported and then answered as if no size had
    // been given.
    EXPECT_FLOAT_EQ(font->GetCharacterWidth('A', 20, 0), 7);
    // A style alone is an override too, even with size 0, and accounts for the second message.
    EXPECT_TRUE(font->HasCachedCharacter('A', 0, 1));
    // An assertion, because the next line indexes the first entry.
    ASSERT_EQ(log.Count(), 2u);
    EXPECT_EQ(log.Entries()[0].message, kOverrideMessage);
}

TEST_F(FontTest, ZeroWidthEntriesAreAbsentButKeepTheirRectangles)
{
    // NaN compares unequal to zero, so 'B' counts as present while 'A' with its width of 0 does
    // not.
    Font* font = MakeImportedFont({{'A', 0}, {'B', std::numeric_limits<float>::quiet_NaN()}});
    EXPECT_FALSE(font->HasCachedCharacter('A', 0, 0));
    EXPECT_TRUE(font->HasCachedCharacter('B', 0, 0));
    // The absent 'A' still hands out its stored rectangle, with x = 0.01 * 65.
    ExpectRect(UV(*font, 'A'), 0.65f, 0.5f, 0.01f, 0.25f);
    EXPECT_FALSE(font->HasCharacter('C', 0, 0));
}

TEST_F(FontTest, StoredIndexMinusOneIsThePosition)
{
    Font* font = Make<Font>();
    font->SetGridFont(false);
    for (float advance : {4.0f, 5.0f, 6.0f})
    {
        // The index is left at its initial value, which the rebuild replaces with the record's
        // place in the table.
        CharacterInfo info;
        info.width = advance;
        font->GetCharacterRects().push_back(info);
    }
    font->RebuildCharacterLookup();
    EXPECT_EQ(font->GetCharacterRects()[2].index, 2u);
    // With no start offset the third record answers to code 2.
    EXPECT_FLOAT_EQ(font->GetCharacterWidth(2, 0, 0), 6);
}

TEST_F(FontTest, ExtendedVariantsAreFoundByTheirExactKey)
{
    Font* font = Make<Font>();
    font->SetGridFont(false);
    font->SetConvertCase(Font::kDynamicFontConvertCase);
    font->SetFontSize(16);
    // The three records share the letter and differ in size, style or both; their advances 8, 9
    // and 4 show which one was found.
    font->AddCharacterInfo(Rectf(0, 0, 1, 1), Rectf(0, 0, 8, -8), 8, 'A', false, 32, 0);
    font->AddCharacterInfo(Rectf(0, 0, 1, 1), Rectf(0, 0, 9, -9), 9, 'A', false, 32, 1);
    font->AddCharacterInfo(Rectf(0, 0, 1, 1), Rectf(0, 0, 4, -4), 4, 'A', true, 16, 0);
    EXPECT_FLOAT_EQ(font->GetCharacterWidth('A', 32, 0), 8);
    EXPECT_FLOAT_EQ(font->GetCharacterWidth('A', 32, 1), 9);
    EXPECT_FLOAT_EQ(font->GetCharacterWidth('A', 16, 0), 4);
    // A size that was not added gives 0 and does not borrow the advance of a neighbouring size.
    EXPECT_FLOAT_EQ(font->GetCharacterWidth('A', 24, 0), 0);
    Rectf vert, uv;
    bool flipped = false;
    // Size 0 means the font's own 16 and finds the third record, the only flipped one.
    font->GetCharacterRenderInfo('A', 0, 0, vert, uv, flipped);
    EXPECT_TRUE(flipped);
}

TEST_F(FontTest, DynamicFontsHaveEveryDrawableCharacter)
{
    Font* font = Make<Font>();
    font->SetGridFont(false);
    font->SetConvertCase(Font::kDynamicFontConvertCase);
    // No character has been added to the table, so the answer rests on the code alone. 159 and
    // 0xFFFF are accepted.
    for (int code : {int('A'), 159, 0xFFFF})
        EXPECT_TRUE(font->HasCharacter(code, 0, 0)) << code;
    // 31 is the code just before the space, and 158 the one just before the accepted 159.
    for (int code : {9, 31, 128, 158})
        EXPECT_FALSE(font->HasCharacter(code, 0, 0)) << code;
}

TEST_F(FontTest, LineSpacingScalesWithTheSize)
{
    Font* font = Make<Font>();
    font->SetLineSpacing(18);
    // No font size has been set yet, so there is nothing to scale by and the spacing comes back as
    // it is.
    EXPECT_FLOAT_EQ(font->GetLineSpacing(32), 18);
    font->SetFontSize(16);
    EXPECT_FLOAT_EQ(font->GetLineSpacing(0), 18);
    // 18 * 32 / 16 = 36; size 0 above stands for the font's own 16 and leaves 18.
    EXPECT_FLOAT_EQ(font->GetLineSpacing(32), 36);
}

TEST_F(FontTest, GridPixelScaleIsOneOverTheCellWidth)
{
    Font* font = Make<Font>();
    {
        // The braces end this capture before the part with a texture begins.
        LogCapture log;
        EXPECT_FLOAT_EQ(font->GetGridPixelScale(), 1.0f);
        EXPECT_TRUE(log.Contains("Unable to find texture for font"));
    }
    Texture2D* texture = Make<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(256, 64, kTexFormatAlpha8));
    font->SetTexture(texture);
    // 256 pixels over 16 columns make 16 pixels per cell. The height of 64 plays no part.
    EXPECT_FLOAT_EQ(font->GetGridPixelScale(), 1.0f / 16.0f);
    // Narrower than the grid: no whole pixel per cell, so no scaling.
    font->SetFontCount(512, 1);
    EXPECT_FLOAT_EQ(font->GetGridPixelScale(), 1.0f);
    font->SetGridFont(false);
    EXPECT_FLOAT_EQ(font->GetGridPixelScale(), 1.0f);
}

// Stored metrics reach every text vertex: what is not a finite number is
// replaced when the font is read, with one report for the font.
TEST_F(FontTest, NonFiniteStoredMetricsAreReplacedWithOneReport)
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    Font* font = MakeImportedFont({{'A', 7}, {'B', kNaN}, {'C', 5}});
    // 'C' has a sound advance but an infinite texture coordinate, whereas 'B' has sound rectangles
    // and a NaN advance. Either one is enough to blank both rectangles.
    font->GetCharacterRects()[2].uv.y = kInf;
    font->SetKerning(kNaN);
    font->SetLineSpacing(-kInf);
    font->SetAscent(kNaN);
    font->SetFontSize(24);
    font->GetKerningValues() = {{{'A', 'B'}, kNaN}, {{'A', 'C'}, 2}};
    std::vector<UInt8> bytes = WriteObject(*font);
    // The size is stored as a float: 2^31 is no int.
    const float hugeSize = 2147483648.0f;
    // Four values of four bytes end the data: font size, ascent, default style and the count of
    // the empty name list. The size is the first of them, 16 bytes from the end.
    const std::size_t sizeOffset = bytes.size() - 16;
    // Stops the test if the layout has moved, before the patch could overwrite another field.
    ASSERT_EQ(*reinterpret_cast<const float*>(&bytes[sizeOffset]), 24.0f);
    std::memcpy(&bytes[sizeOffset], &hugeSize, sizeof hugeSize);

    Font* read = Make<Font>();
    ASSERT_TRUE(ReadObject<StreamReadTransfer>(*read, bytes));
    LogCapture log;
    // The replacing happens here and not while reading, which is why the capture starts only after
    // the read.
    read->OnAfterLoad(1);
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_TRUE(log.Contains("holds metrics that cannot be used"));
    EXPECT_FLOAT_EQ(read->GetCharacterWidth('A', 0, 0), 7);
    EXPECT_FLOAT_EQ(read->GetCharacterWidth('B', 0, 0), 0);
    // The infinite spacing becomes a small positive value, not zero.
    EXPECT_FLOAT_EQ(read->GetLineSpacing(0), 0.1f);
    EXPECT_EQ(read->GetFontSize(), 0);
    // Only the bad pair loses its kerning; the pair beside it keeps its 2.
    EXPECT_FLOAT_EQ(read->GetKerning('A', 'B'), 0);
    EXPECT_FLOAT_EQ(read->GetKerning('A', 'C'), 2);
    for (int code : {'B', 'C'})
    {
        Rectf vert, uv;
        bool flipped;
        read->GetCharacterRenderInfo(code, 0, 0, vert, uv, flipped);
        ExpectRect(vert, 0, 0, 0, 0);
        ExpectRect(uv, 0, 0, 0, 0);
    }
    // A sound font says nothing.
    Font* sound = Make<Font>();
    ASSERT_TRUE(ReadObject<StreamReadTransfer>(*sound, WriteObject(*MakeImportedFont({{'A', 7}}))));
    sound->OnAfterLoad(1);
    // The same capture is still running, so the count stays at the one report of the first font.
    EXPECT_EQ(log.Count(), 1u);
}

TEST_F(FontTest, GridCountsBeyondTheTexturesPixelsLeaveNoCells)
{
    Texture2D* texture = Make<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(256, 64, kTexFormatAlpha8));
    constexpr int kMax = std::numeric_limits<int>::max();
    // 256 x 64 leaves exactly one pixel per cell and is the largest grid this texture can hold;
    // the next two go one past it in a single direction.
    struct Case
    {
        int columns, rows;
        bool kept;
    } const cases[] = {{256, 64, true}, {257, 1, false}, {1, 65, false}, {kMax, kMax, false}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(testing::Message() << test.columns << " x " << test.rows);
        Font* font = Make<Font>();
        font->SetTexture(texture);
        font->SetFontCount(test.columns, test.rows);
        LogCapture log;
        font->OnAfterLoad(1);
        EXPECT_EQ(log.Count(), test.kept ? 0u : 1u);
        EXPECT_EQ(font->HasCharacter(300, 0, 0), test.kept);
        EXPECT_FALSE(font->HasCharacter(-1, 0, 0));
    }
    // Without a texture there is nothing to hold the counts against; the
    // cell count is computed without overflow.
    Font* font = Make<Font>();
    font->SetFontCount(kMax, kMax);
    font->OnAfterLoad(1);
    // A 32-bit product of the two counts would typically wrap to 1 and leave out this code.
    EXPECT_TRUE(font->HasCharacter(1 << 30, 0, 0));
}

TEST_F(FontTest, StoredFormRoundTripsAndKeepsItsFieldOrder)
{
    Font* font = MakeImportedFont({{'A', 7}, {'B', 8}});
    font->SetFontSize(24);
    font->SetLineSpacing(26);
    font->GetKerningValues() = {{{'A', 'B'}, -1.5f}};
    const TypeTree tree = GenerateTypeTree(*font);
    EXPECT_EQ(tree.m_Version, 3);
    std::vector<std::string> names;
    for (const TypeTree& child : tree.m_Children)
        names.push_back(child.m_Name);
    // The readers of stored data depend on this order, so a field added, moved or renamed has to
    // show up here.
    const std::vector<std::string> expected = {
        "m_Name",        "m_AsciiStartOffset",    "m_FontCountX",  "m_FontCountY",      "m_Kerning",
        "m_LineSpacing", "m_PerCharacterKerning", "m_ConvertCase", "m_DefaultMaterial", "m_CharacterRects",
        "m_Texture",     "m_KerningValues",       "m_GridFont",    "m_FontData",        "m_FontSize",
        "m_Ascent",      "m_DefaultStyle",        "m_FontNames"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(Child(tree, 11).m_Type, "map");
    EXPECT_EQ(Child(tree, 14).m_Type, "float");

    Font* read = Make<Font>();
    ASSERT_TRUE(ReadObject<StreamReadTransfer>(*read, WriteObject(*font)));
    read->OnAfterLoad(1);
    EXPECT_EQ(read->GetFontSize(), 24);
    EXPECT_FLOAT_EQ(read->GetCharacterWidth('B', 0, 0), 8);
    EXPECT_FLOAT_EQ(read->GetKerning('A', 'B'), -1.5f);
    // A pair is ordered: kerning stored for A then B says nothing about B then A.
    EXPECT_FLOAT_EQ(read->GetKerning('B', 'A'), 0.0f);
}

TEST_F(FontTest, OlderDataConvertsLineSpacingAndAdvances)
{
    Font* font = MakeImportedFont({{'A', 7}});
    font->SetLineSpacing(0.5f);
    TypeTree tree = GenerateTypeTree(*font);
    const std::vector<UInt8> bytes = WriteObject(*font);
    // The bytes are of the current form; only the tree that describes them claims the older
    // version, and the tolerant read goes by that tree.
    tree.m_Version = 1;
    // Version-1 character records: the stored advance is not read.
    TypeTree& characterInfo = Child(Child(Child(tree, 9), 0), 1);
    // The path is field 9 (m_CharacterRects), its array, then the element type. The check makes
    // sure the indices still lead there.
    ASSERT_EQ(characterInfo.m_Type, "CharacterInfo");
    characterInfo.m_Version = 1;
    // The last child is the advance. Under another name it is not matched to the field, while its
    // bytes still count in the layout.
    characterInfo.m_Children.back().m_Name = "m_Unused";

    Font* read = Make<Font>();
    ASSERT_TRUE(ReadObjectTolerantly(*read, tree, bytes));
    read->OnAfterLoad(1);
    EXPECT_FLOAT_EQ(read->GetLineSpacingField(), 1.5f);
    // The quad's width stands in for the advance.
    EXPECT_FLOAT_EQ(read->GetCharacterWidth('A', 0, 0), 7);
    // The replacement is written into the record itself and not just into the lookup.
    EXPECT_FLOAT_EQ(read->GetCharacterRects()[0].width, 7);
}

TEST_F(FontTest, DynamicFontsNeverTakeAStoredTable)
{
    Font* stored = MakeImportedFont({{'A', 7}});
    stored->SetConvertCase(Font::kDynamicFontConvertCase);
    // The writer stores an empty table for a dynamic font.
    Font* read = Make<Font>();
    ASSERT_TRUE(ReadObject<StreamReadTransfer>(*read, WriteObject(*stored)));
    EXPECT_TRUE(read->GetCharacterRects().empty());

    // A table stored anyway is read past and dropped: the data of an
    // imported font, its convert case (after the empty name, five numbers and
    // the empty per-character list) made dynamic.
    stored->SetConvertCase(0);
    std::vector<UInt8> bytes = WriteObject(*stored);
    // 4 bytes for the empty name, 5 * 4 for the numbers and 4 for the empty list's count make 28.
    constexpr std::size_t kConvertCaseOffset = 28;
    const SInt32 dynamicCase = Font::kDynamicFontConvertCase;
    std::memcpy(bytes.data() + kConvertCaseOffset, &dynamicCase, sizeof dynamicCase);
    Font* dynamic = Make<Font>();
    // The read has to step over the whole table, or the fields stored behind it would be read from
    // the wrong place.
    ASSERT_TRUE(ReadObject<StreamReadTransfer>(*dynamic, bytes));
    EXPECT_TRUE(dynamic->IsDynamic());
    EXPECT_TRUE(dynamic->GetCharacterRects().empty());
    LogCapture log;
    // Without any names the font logs a message and falls back to a single default name.
    dynamic->OnAfterLoad(1);
    EXPECT_TRUE(log.Contains("Font does not contain font names!"));
    EXPECT_EQ(dynamic->GetFontNames(), std::vector<std::string>{"Arial"});
}
