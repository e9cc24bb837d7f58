// The uncached text layout: block size and anchors, line alignment, tabs,
// kerning, pixel correction and the cut of long texts.
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Filters/Misc/TextMeshGenerator.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
constexpr float kLineSpacing = 20;

struct Layout
{
    std::vector<TextVertex> vertices;
    std::vector<UInt16> indices;
    AABB bounds;
};

class TextMeshGeneratorTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { StartObjectModel<Font>(); }

    void SetUp() override
    {
        // 'A', 'B' and 'C' 10 wide with quads 10 high, the space 5, the
        // pair "AB" kerned by -2.
        m_Font = m_Objects.Make<Font>();
        m_Font->SetGridFont(false);
        m_Font->SetLineSpacing(kLineSpacing);
        for (int code : {int(' '), int('A'), int('B'), int('C')})
        {
            CharacterInfo info;
            info.index = static_cast<UInt32>(code);
            info.width = code == ' ' ? 5.0f : 10.0f;
            info.vert = Rectf(0, 0, info.width, -10);
            info.uv = Rectf(0.1f, 0.2f, 0.3f, 0.4f);
            m_Font->GetCharacterRects().push_back(info);
        }
        m_Font->RebuildCharacterLookup();
        m_Font->GetKerningValues() = {{{'A', 'B'}, -2.0f}};
        m_Generator.SetFont(m_Font);
        m_Generator.m_LineSpacing = 1;
        m_Generator.m_TabSize = 16;
    }

    Layout Generate(const std::string& text)
    {
        m_Generator.SetText(text);
        const std::size_t n = m_Generator.GetText().size();
        Layout layout;
        layout.vertices.resize(4 * n);
        layout.indices.resize(6 * n);
        int vertexCount = -1;
        int indexCount = -1;
        m_Generator.Generate(layout.vertices.data(), layout.indices.data(), vertexCount, indexCount,
                             layout.bounds);
        layout.vertices.resize(static_cast<std::size_t>(vertexCount));
        layout.indices.resize(static_cast<std::size_t>(indexCount));
        return layout;
    }

    TestObjects m_Objects;
    Font* m_Font = nullptr;
    TextMeshGenerator m_Generator;
};

void ExpectBox(const AABB& box, float centerX, float centerY, float extentX, float extentY)
{
    EXPECT_FLOAT_EQ(box.m_Center.x, centerX);
    EXPECT_FLOAT_EQ(box.m_Center.y, centerY);
    EXPECT_FLOAT_EQ(box.m_Extent.x, extentX);
    EXPECT_FLOAT_EQ(box.m_Extent.y, extentY);
    EXPECT_FLOAT_EQ(box.m_Extent.z, 0);
}
} // namespace

TEST_F(TextMeshGeneratorTest, BlockSizeCountsLinesAndAnchorPlacesIt)
{
    const Layout empty = Generate("");
    EXPECT_TRUE(empty.vertices.empty());
    EXPECT_TRUE(empty.indices.empty());
    ExpectBox(empty.bounds, 0, 0, 0, 0);

    // A single trailing line break adds no line; two add one.
    ExpectBox(Generate("A\n").bounds, 5, -10, 5, 10);
    ExpectBox(Generate("A\n\n").bounds, 5, -20, 5, 20);

    struct Case
    {
        SInt16 anchor;
        float centerX, centerY;
    };
    // "AAC\nB": 30 wide, 40 high.
    // Anchors outside 0 to 8 place it at the upper left.
    for (const Case& c : {Case{0, 15, -20}, Case{4, 0, 0}, Case{8, -15, 20}, Case{5, -15, 0},
                          Case{10, 15, -20}, Case{-25536, 15, -20}})
    {
        m_Generator.m_Anchor = c.anchor;
        ExpectBox(Generate("AAC\nB").bounds, c.centerX, c.centerY, 15, 20);
    }
}

TEST_F(TextMeshGeneratorTest, OnlyVisibleGlyphsGetTriangles)
{
    const Layout layout = Generate("A B\tC\nC");
    EXPECT_EQ(layout.vertices.size(), 28u);
    EXPECT_EQ(layout.indices.size(), 24u);
    const std::vector<UInt16> first = {1, 2, 0, 2, 3, 0};
    EXPECT_EQ(std::vector<UInt16>(layout.indices.begin(), layout.indices.begin() + 6), first);
    // The second glyph ('B', character 2) starts at vertex 8.
    EXPECT_EQ(layout.indices[6 + 2], 8);
    // Texture corners: top left, top right, bottom right, bottom left.
    EXPECT_FLOAT_EQ(layout.vertices[0].u, 0.1f);
    EXPECT_FLOAT_EQ(layout.vertices[0].v, 0.6f);
    EXPECT_FLOAT_EQ(layout.vertices[2].u, 0.4f);
    EXPECT_FLOAT_EQ(layout.vertices[2].v, 0.2f);
}

TEST_F(TextMeshGeneratorTest, ACharacterTheFontLacksCollapsesAtThePen)
{
    const Layout layout = Generate("AZA");
    ASSERT_EQ(layout.vertices.size(), 12u);
    // Its quad keeps its triangles, all four corners at the pen after 'A'.
    EXPECT_EQ(layout.indices.size(), 18u);
    for (int corner = 4; corner < 8; ++corner)
    {
        EXPECT_FLOAT_EQ(layout.vertices[corner].x, 10);
        EXPECT_FLOAT_EQ(layout.vertices[corner].y, 0);
    }
    // The pen does not move: the next glyph starts where it stood.
    EXPECT_FLOAT_EQ(layout.vertices[8].x, 10);
}

TEST_F(TextMeshGeneratorTest, LinesAlignWithinTheWidestLine)
{
    struct Case
    {
        SInt16 alignment;
        float secondLineX;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 5}, Case{2, 10}})
    {
        m_Generator.m_Alignment = c.alignment;
        const Layout layout = Generate("AA\nA");
        // The glyph after the line break: vertices 12 to 15, one line down.
        EXPECT_FLOAT_EQ(layout.vertices[12].x, c.secondLineX) << c.alignment;
        EXPECT_FLOAT_EQ(layout.vertices[12].y, -kLineSpacing);
        EXPECT_FLOAT_EQ(layout.vertices[14].y, -kLineSpacing - 10);
        // The line break's own vertices sit at the start of the next line.
        EXPECT_FLOAT_EQ(layout.vertices[8].x, 0);
    }
}

TEST_F(TextMeshGeneratorTest, LinesPastTheRememberedWidthsAlignAlike)
{
    // 70 lines: 69 of "A", then one of "AA" that sets the width, right-aligned.
    std::string text;
    for (int line = 0; line < 69; ++line)
        text += "A\n";
    m_Generator.m_Alignment = 2;
    const Layout layout = Generate(text + "AA");
    EXPECT_FLOAT_EQ(layout.vertices[0].x, 10);
    // The 65th line's glyph: character 128, vertex 512.
    EXPECT_FLOAT_EQ(layout.vertices[4 * 128].x, 10);
    EXPECT_FLOAT_EQ(layout.vertices[4 * 138].x, 0);
}

TEST_F(TextMeshGeneratorTest, TabStopsCountFromTheBlocksLeftEdge)
{
    Layout layout = Generate("A\tC");
    EXPECT_FLOAT_EQ(layout.vertices[4].x, 16);
    EXPECT_FLOAT_EQ(layout.vertices[8].x, 16);
    // Right-anchored: the tab counts to the stop, so the block is 26 wide.
    m_Generator.m_Anchor = 2;
    layout = Generate("A\tC");
    EXPECT_FLOAT_EQ(layout.bounds.m_Extent.x, 13);
    EXPECT_FLOAT_EQ(layout.vertices[8].x, -26 + 16);
    // Without a tab size a tab advances like a space.
    m_Generator.m_Anchor = 0;
    m_Generator.m_TabSize = 0;
    layout = Generate("A\tC");
    EXPECT_FLOAT_EQ(layout.vertices[8].x, 15);
}

TEST_F(TextMeshGeneratorTest, KerningAndCharacterSizeMoveThePen)
{
    m_Generator.m_CharacterSize = 2;
    const Layout layout = Generate("ABA");
    EXPECT_FLOAT_EQ(layout.vertices[4].x, 20 - 4);
    EXPECT_FLOAT_EQ(layout.vertices[5].x, 20 - 4 + 20);
    // "BA" has no pair.
    EXPECT_FLOAT_EQ(layout.vertices[8].x, 36);
    EXPECT_FLOAT_EQ(layout.vertices[10].y, -20);
}

TEST_F(TextMeshGeneratorTest, PixelCorrectionSnapsOnlyOrdinaryFonts)
{
    m_Generator.m_CharacterSize = 0.35f;
    m_Generator.m_PixelCorrect = true;
    // 3.5 wide glyphs: the pen snaps to 4 after the first.
    Layout layout = Generate("AA");
    EXPECT_FLOAT_EQ(layout.vertices[1].x, 4);
    EXPECT_FLOAT_EQ(layout.vertices[4].x, 4);
    m_Generator.m_PixelCorrect = false;
    layout = Generate("AA");
    EXPECT_FLOAT_EQ(layout.vertices[4].x, 3.5f);

    m_Font->SetGridFont(true);
    m_Generator.m_PixelCorrect = true;
    m_Generator.m_CharacterSize = 0.5f;
    layout = Generate("AA");
    EXPECT_FLOAT_EQ(layout.vertices[4].x, 0.5f);
}

TEST_F(TextMeshGeneratorTest, LongTextsAreCutToWhatSixteenBitIndicesReach)
{
    const Layout layout = Generate(std::string(TextMeshGenerator::kMaxLaidOutCharacters + 100, 'A'));
    EXPECT_EQ(layout.vertices.size(), 4u * TextMeshGenerator::kMaxLaidOutCharacters);
    EXPECT_EQ(*std::max_element(layout.indices.begin(), layout.indices.end()), 65535);
}

TEST_F(TextMeshGeneratorTest, TextThatIsNotUTF8IsEmpty)
{
    m_Generator.SetText("\xff"
                        "A");
    EXPECT_TRUE(m_Generator.GetText().empty());
}
