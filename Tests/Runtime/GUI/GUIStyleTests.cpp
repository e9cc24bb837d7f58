// GUI styles without a device: which state a control draws in, how content
// is measured with insets, fixed sizes and an image beside wrapped text,
// and cursor queries of a style that lays out no text.

#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GUI/GUIStyle.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A fixed-width font and a 64 x 64 image make every expected size simple arithmetic: n characters
// are 10 * n wide and a line is 20 high.
class GUIStyleTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { StartObjectModel<Font, Texture2D>(); }

    void SetUp() override
    {
        // Every character 10 wide, lines 20 high.
        m_Font = m_Objects.Make<Font>();
        m_Font->SetGridFont(false);
        m_Font->SetLineSpacing(20);
        for (int code = 32; code < 127; ++code)
        {
            CharacterInfo info;
            info.index = static_cast<UInt32>(code);
            info.width = 10;
            info.vert = Rectf(0, 0, 10, -10);
            m_Font->GetCharacterRects().push_back(info);
        }
        // The lookup is built from the character rectangles, so it has to follow the loop that
        // fills them.
        m_Font->RebuildCharacterLookup();
        m_Style.font = m_Font->GetInstanceID();
        // Left 3, right 5, top 2 and bottom 4: the insets add 8 to a width and 6 to a height.
        m_Style.padding = {3, 5, 2, 4};
        m_Image = m_Objects.Make<Texture2D>();
        m_Image->InitTexture(64, 64, kTexFormatRGBA32);
        // The enabled flag is global and the state test ends with it off, so each test has to
        // switch it on again.
        SetGUIEnabled(true);
    }
    // The layout cache is static and its entries refer to this test's font, so it is emptied
    // before the font goes.
    void TearDown() override { TextMeshGenerator2::ClearAll(); }

    // The result points into m_Text, so the next call invalidates it; a test may hold only one
    // such text at a time. Characters are widened one by one, which suits the ASCII used here.
    UTF16Text Text(const std::string& text)
    {
        m_Text.assign(text.begin(), text.end());
        return UTF16Text(m_Text.data(), int(m_Text.size()));
    }

    TestObjects m_Objects;
    Font* m_Font = nullptr;
    Texture2D* m_Image = nullptr;
    GUIStyle m_Style;
    std::vector<UInt16> m_Text;
};

// A state without a background is passed over for the next candidate, ending at kNormal even if
// that has none either. Active counts only together with hover, and a disabled control ignores
// hover: it shows kOnNormal when on and that state has a background, otherwise kNormal.
TEST_F(GUIStyleTest, AStateIsChosenOnlyWhenItHasABackground)
{
    const int background = m_Image->GetInstanceID();
    struct Case
    {
        const char* name;
        std::vector<int> withBackground;
        bool hover, active, on, focus, enabled;
        int expected;
    } cases[] = {
        {"only normal", {GUIStyle::kNormal}, true, true, false, true, true, GUIStyle::kNormal},
        {"focus without a focused state shows hover",
         {GUIStyle::kNormal, GUIStyle::kHover},
         false,
         false,
         false,
         true,
         true,
         GUIStyle::kHover},
        {"active needs hover",
         {GUIStyle::kHover, GUIStyle::kActive},
         false,
         true,
         false,
         false,
         true,
         GUIStyle::kNormal},
        {"pressed", {GUIStyle::kHover, GUIStyle::kActive}, true, true, false, false, true, GUIStyle::kActive},
        {"disabled on",
         {GUIStyle::kOnNormal, GUIStyle::kOnHover},
         true,
         false,
         true,
         false,
         false,
         GUIStyle::kOnNormal},
        {"disabled on without on-normal",
         {GUIStyle::kOnHover},
         true,
         false,
         true,
         false,
         false,
         GUIStyle::kNormal},
        {"disabled off", {GUIStyle::kHover}, true, false, false, false, false, GUIStyle::kNormal},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GUIStyle style;
        for (int state : c.withBackground)
            style.states[state].background = background;
        SetGUIEnabled(c.enabled);
        // Comparing addresses identifies the state chosen, since several states share the same
        // background.
        EXPECT_EQ(&style.GetStyleState(c.hover, c.active, c.on, c.focus), &style.states[c.expected]);
    }
}

TEST_F(GUIStyleTest, SizesAddTheInsetsAndHonourFixedSizes)
{
    // No content: the insets around one line.
    EXPECT_EQ(m_Style.CalcSize(Text(""), nullptr), Vector2f(8, 26));
    EXPECT_EQ(m_Style.CalcSize(Text("ABC"), nullptr), Vector2f(38, 26));
    // Side by side the widths add up and the taller part sets the height: 92 x 70.
    EXPECT_EQ(m_Style.CalcSize(Text("AB"), m_Image), Vector2f(20 + 64 + 8, 64 + 6));
    m_Style.imagePosition = GUIStyle::kImageAbove;
    // Stacked, the heights add up and the wider part sets the width: 72 x 90.
    EXPECT_EQ(m_Style.CalcSize(Text("AB"), m_Image), Vector2f(64 + 8, 20 + 64 + 6));
    m_Style.fixedWidth = 50;
    // A fixed size replaces the whole measured size, insets included: 50 instead of 38, with
    // nothing added on top.
    EXPECT_EQ(m_Style.CalcSize(Text("ABC"), nullptr), Vector2f(50, 26));
    m_Style.fixedHeight = 7;
    EXPECT_EQ(m_Style.CalcSize(Text("ABC"), nullptr), Vector2f(50, 7));
    EXPECT_EQ(m_Style.CalcHeight(Text("ABC"), nullptr, 100), 7);
}

TEST_F(GUIStyleTest, AWrappedTextIsAskedToBeNoNarrowerThan32Pixels)
{
    const UTF16Text thirty = Text(std::string(30, 'A'));
    float minWidth = 0, maxWidth = 0;
    m_Style.CalcMinMaxWidth(thirty, nullptr, minWidth, maxWidth);
    EXPECT_EQ(minWidth, 308);
    EXPECT_EQ(maxWidth, 308);
    m_Style.wordWrap = true;
    m_Style.CalcMinMaxWidth(thirty, nullptr, minWidth, maxWidth);
    // The minimum is 32 plus the 8 of insets, while the maximum remains the unwrapped width of 30
    // * 10 + 8.
    EXPECT_EQ(minWidth, 40);
    EXPECT_EQ(maxWidth, 308);
    // A width of 58 leaves 50 for the text. Nine characters need 90, so they wrap into two lines,
    // 40 high.
    EXPECT_EQ(m_Style.CalcHeight(Text("AAAA AAAA"), nullptr, 58), 2 + 40 + 4);
}

TEST_F(GUIStyleTest, AnImageLeftOfWrappedTextNarrowsTheWrapWidth)
{
    m_Style.wordWrap = true;
    // Without insets the wrap width is simply the rectangle's width less the image's.
    m_Style.padding = {};
    // 64 x 64 beside text in a 200 x 100 rectangle: the full 64 pixels.
    const TextMeshGenerator2* full = m_Style.GetTextGenerator(Rectf(0, 0, 200, 100), Text("AB"), m_Image);
    ASSERT_NE(full, nullptr);
    // In a rectangle 32 high the image is halved.
    const TextMeshGenerator2* halved = m_Style.GetTextGenerator(Rectf(0, 0, 200, 32), Text("AB"), m_Image);
    EXPECT_NE(halved, full);
    // The cache returns the same layout for the same wrap width, so pointer equality reveals the
    // width used: 200 - 64 = 136 with the full image and 200 - 32 = 168 with the halved one.
    EXPECT_EQ(m_Style.GetTextGenerator(Rectf(0, 0, 136, 5), Text("AB"), nullptr), full);
    EXPECT_EQ(m_Style.GetTextGenerator(Rectf(0, 0, 168, 5), Text("AB"), nullptr), halved);

    m_Style.imagePosition = GUIStyle::kImageOnly;
    // An image-only style has no text layout, so the cursor queries below have to cope with a null
    // generator and answer zero.
    EXPECT_EQ(m_Style.GetTextGenerator(Rectf(0, 0, 200, 100), Text("AB"), m_Image), nullptr);
    EXPECT_EQ(m_Style.GetCursorPixelPosition(Rectf(0, 0, 200, 100), Text("AB"), m_Image, 1), Vector2f(0, 0));
    EXPECT_EQ(m_Style.GetCursorStringIndex(Rectf(0, 0, 200, 100), Text("AB"), m_Image, Vector2f(50, 5)), 0);
}

TEST_F(GUIStyleTest, CursorPositionsFollowTheContentRectangleAndOffsets)
{
    m_Style.contentOffset = Vector2f(1, 2);
    m_Style.clipOffset = Vector2f(10, 0);
    // Left inset 3, two characters of 10 and both x offsets give 134; top inset 2 and the content
    // offset's 2 give 54.
    EXPECT_EQ(m_Style.GetCursorPixelPosition(Rectf(100, 50, 200, 40), Text("ABC"), nullptr, 2),
              Vector2f(100 + 3 + 20 + 1 + 10, 50 + 2 + 2));
    // The offsets are taken off again for the hit: 136 is 2 away from the cursor at 134 and 8 from
    // the one at 144.
    EXPECT_EQ(m_Style.GetCursorStringIndex(Rectf(100, 50, 200, 40), Text("ABC"), nullptr, Vector2f(136, 60)),
              2);
}
} // namespace
