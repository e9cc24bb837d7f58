// The cached GUI text layout: quads and cursor positions for kerning, tabs,
// word wrapping and the three alignments, hit-testing around lines, and the
// cache's reuse and collection of unused layouts.

#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GUI/TextMeshGenerator2.h"
#include "Runtime/GameCode/TimeManagerInterface.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsContext.h"
#include "Tests/TestSupport/ConsoleCapture.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
class FrameClock final : public TimeManagerInterface
{
public:
    double GetCurTime() const override { return 0; }
    float GetDeltaTime() const override { return 0; }
    int GetFrameCount() const override { return frame; }
    int frame = 0;
};

std::vector<UInt16> UTF16(const std::string& text)
{
    return std::vector<UInt16>(text.begin(), text.end());
}

class TextMeshGenerator2Test : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { StartObjectModel<Font>(); }

    void SetUp() override
    {
        // 'A', 'B' and 'C' 10 wide with quads 10 high whose top is 2 above
        // the pen, the space 5, the pair "AB" kerned by -2; lines 20 high.
        m_Font = m_Objects.Make<Font>();
        m_Font->SetGridFont(false);
        m_Font->SetLineSpacing(20);
        for (int code : {int(' '), int('A'), int('B'), int('C')})
        {
            CharacterInfo info;
            info.index = static_cast<UInt32>(code);
            info.width = code == ' ' ? 5.0f : 10.0f;
            info.vert = Rectf(0, 2, info.width, -10);
            info.uv = Rectf(0.25f, 0.5f, 0.25f, -0.5f);
            m_Font->GetCharacterRects().push_back(info);
        }
        m_Font->RebuildCharacterLookup();
        m_Font->GetKerningValues() = {{{'A', 'B'}, -2.0f}};
        SetTimeManagerInterface(&m_Clock);
    }
    void TearDown() override
    {
        TextMeshGenerator2::ClearAll();
        SetTimeManagerInterface(nullptr);
    }

    TextMeshGenerator2& Layout(const std::string& text, int anchor = 0, float wrapWidth = 0)
    {
        m_Text = UTF16(text);
        return *TextMeshGenerator2::Get(UTF16Text(m_Text.data(), int(m_Text.size())), m_Font, anchor,
                                        wrapWidth, 16, 0, 0);
    }

    static std::vector<float> CursorXs(const TextMeshGenerator2& generator)
    {
        std::vector<float> xs;
        for (const Vector2f& p : generator.GetCursorPositions())
            xs.push_back(p.x);
        return xs;
    }
    static std::vector<float> CursorYs(const TextMeshGenerator2& generator)
    {
        std::vector<float> ys;
        for (const Vector2f& p : generator.GetCursorPositions())
            ys.push_back(p.y);
        return ys;
    }

    TestObjects m_Objects;
    Font* m_Font = nullptr;
    FrameClock m_Clock;
    std::vector<UInt16> m_Text;
};

TEST_F(TextMeshGenerator2Test, AnEmptyTextIsOneEmptyLine)
{
    const TextMeshGenerator2& empty = Layout("");
    EXPECT_EQ(empty.GetCursorPositions(), std::vector<Vector2f>{Vector2f(0, 0)});
    EXPECT_EQ(empty.GetVertices().size(), 4u);
    EXPECT_TRUE(empty.GetIndices().empty());
    EXPECT_EQ(empty.GetRect(), Rectf(0, 0, 0, 20));
}

TEST_F(TextMeshGenerator2Test, GlyphsSitAtThePenWithKerningAndSpacesAndTabsOnlyMoveIt)
{
    const TextMeshGenerator2& text = Layout("AB C\tA");
    EXPECT_EQ(CursorXs(text), (std::vector<float>{0, 10, 18, 23, 33, 48, 58}));
    // Two triangles per glyph; the quad of B starts at the kerned pen, its
    // top 2 above the line's top, flipped into y-down.
    ASSERT_EQ(text.GetIndices().size(), 24u);
    EXPECT_EQ(std::vector<UInt16>(text.GetIndices().begin() + 6, text.GetIndices().begin() + 12),
              (std::vector<UInt16>{5, 6, 4, 6, 7, 4}));
    const TextVertex& topLeft = text.GetVertices()[4];
    const TextVertex& bottomRight = text.GetVertices()[6];
    EXPECT_EQ(Vector2f(topLeft.x, topLeft.y), Vector2f(8, -2));
    EXPECT_EQ(Vector2f(bottomRight.x, bottomRight.y), Vector2f(18, 8));
    EXPECT_EQ(Vector2f(topLeft.u, topLeft.v), Vector2f(0.25f, 0));
    EXPECT_EQ(Vector2f(bottomRight.u, bottomRight.v), Vector2f(0.5f, 0.5f));
    // The space's quad collapses at the pen.
    EXPECT_EQ(text.GetVertices()[8].x, text.GetVertices()[11].x);
    EXPECT_EQ(text.GetRect(), Rectf(0, 0, 58, 20));

    // A tab always goes to the next stop, never the current one.
    EXPECT_EQ(CursorXs(Layout("\t\tA")), (std::vector<float>{0, 16, 32, 42}));
}

TEST_F(TextMeshGenerator2Test, WrappingMovesWholeWordsAndBreaksWordsLongerThanALine)
{
    const TextMeshGenerator2& words = Layout("AB CA", 0, 25);
    EXPECT_EQ(CursorXs(words), (std::vector<float>{0, 10, 18, 0, 10, 20}));
    EXPECT_EQ(CursorYs(words), (std::vector<float>{0, 0, 0, 20, 20, 20}));
    EXPECT_EQ(words.GetVertices()[12].x, 0);
    EXPECT_EQ(words.GetVertices()[12].y, 18);
    EXPECT_EQ(words.GetRect(), Rectf(0, 0, 20, 40));

    // Each character that overflows again goes to a line of its own.
    const TextMeshGenerator2& word = Layout("ABC", 0, 15);
    // The cursor of B sits before its kerning, which the move takes back.
    EXPECT_EQ(CursorXs(word), (std::vector<float>{0, 2, 0, 10}));
    EXPECT_EQ(CursorYs(word), (std::vector<float>{0, 20, 40, 40}));
    EXPECT_EQ(word.GetRect().height, 60);
}

TEST_F(TextMeshGenerator2Test, LinesAlignByTheAnchorsColumn)
{
    struct Case
    {
        int anchor;
        std::vector<float> starts;
        Rectf rect;
    } cases[] = {
        {3, {0, 0}, Rectf(0, 0, 20, 40)},
        {4, {-10, -5}, Rectf(-10, 0, 20, 40)},
        {8, {-20, -10}, Rectf(-20, 0, 20, 40)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.anchor);
        const TextMeshGenerator2& text = Layout("CC\nA", c.anchor);
        EXPECT_EQ(text.GetCursorPositions()[0].x, c.starts[0]);
        EXPECT_EQ(text.GetCursorPositions()[3].x, c.starts[1]);
        EXPECT_EQ(text.GetVertices()[12].x, c.starts[1]);
        EXPECT_EQ(text.GetRect(), c.rect);
    }
}

TEST_F(TextMeshGenerator2Test, TheOffsetPlacesTheTextInItsRectangleAndCursorsFollowIt)
{
    const TextMeshGenerator2& middle = Layout("AB", 4);
    EXPECT_EQ(middle.GetTextOffset(Rectf(10, 10, 101, 41)), Vector2f(61, 21));
    const TextMeshGenerator2& lower = Layout("AB", 6);
    EXPECT_EQ(lower.GetTextOffset(Rectf(10, 10, 100, 40)), Vector2f(10, 30));
    EXPECT_EQ(lower.GetCursorPosition(Rectf(10, 10, 100, 40), 1), Vector2f(20, 30));
    EXPECT_EQ(lower.GetCursorPosition(Rectf(10, 10, 100, 40), 99), Vector2f(28, 30));
    EXPECT_EQ(lower.GetCursorPosition(Rectf(10, 10, 100, 40), -3), Vector2f(10, 30));
}

TEST_F(TextMeshGenerator2Test, AHitFindsTheNearestCursorOnItsLine)
{
    const TextMeshGenerator2& text = Layout("AB\nC");
    const Rectf rect(0, 0, 100, 100);
    struct Case
    {
        Vector2f point;
        int index;
    } cases[] = {{{-5, 5}, 0},  {{12, 5}, 1}, {{15, 5}, 2}, {{100, 5}, 2},
                 {{5, -30}, 0}, {{4, 25}, 3}, {{6, 25}, 4}, {{5, 100}, 4}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.point.x << ", " << c.point.y);
        EXPECT_EQ(text.GetCursorIndexAtPosition(rect, c.point), c.index);
    }
}

TEST_F(TextMeshGenerator2Test, TheCacheReusesLayoutsAndDropsThoseUnusedForMoreThanFiveFrames)
{
    TextMeshGenerator2* first = &Layout("AB");
    EXPECT_EQ(&Layout("AB"), first);
    EXPECT_EQ(&Layout("AB", 9), first);
    EXPECT_NE(&Layout("AB", 1), first);
    EXPECT_NE(&Layout("AB", 0, 50), first);
    EXPECT_NE(&Layout("AC"), first);
    EXPECT_EQ(TextMeshGenerator2::GetCacheSize(), 4u);

    // Looked up at frame 2; a layout never used again keeps frame 0.
    m_Clock.frame = 2;
    Layout("AB");
    m_Clock.frame = 7;
    TextMeshGenerator2::GarbageCollect();
    EXPECT_EQ(TextMeshGenerator2::GetCacheSize(), 1u);
    m_Clock.frame = 8;
    TextMeshGenerator2::GarbageCollect();
    EXPECT_EQ(TextMeshGenerator2::GetCacheSize(), 0u);
}

TEST_F(TextMeshGenerator2Test, ALookupTakesTheOldestMatchAndNeverOneTheCollectionDropped)
{
    TextMeshGenerator2* upperCentre = &Layout("AB", 1);
    TextMeshGenerator2* upperRight = &Layout("AB", 2);
    EXPECT_EQ(&Layout("AB", 9), upperCentre);
    EXPECT_EQ(&Layout("AB", 2), upperRight);
    // Float equality: a wrap width of -0 is that of 0.
    TextMeshGenerator2* unwrapped = &Layout("C");
    EXPECT_EQ(&Layout("C", 0, -0.0f), unwrapped);

    m_Clock.frame = 6;
    Layout("AB", 2);
    TextMeshGenerator2::GarbageCollect();
    ASSERT_EQ(TextMeshGenerator2::GetCacheSize(), 1u);
    EXPECT_EQ(&Layout("AB", 9), upperRight);
    Layout("C");
    EXPECT_EQ(TextMeshGenerator2::GetCacheSize(), 2u);
}

// Four vertices a character outgrow 16-bit indices past 16,384 characters: a
// longer text keeps its tail, drawn in chunks whose indices name their own
// vertices.
TEST_F(TextMeshGenerator2Test, ATextPastWhatOneDrawCanAddressKeepsItsTail)
{
    constexpr int kLength = 40000;
    std::string longText(kLength, 'A');
    longText[kLength - 1] = 'B';
    const TextMeshGenerator2& text = Layout(longText);
    ASSERT_EQ(text.GetCursorPositions().size(), std::size_t(kLength + 1));
    EXPECT_EQ(text.GetCursorPositions().back().x, 10.0f * kLength - 2);
    EXPECT_EQ(text.GetIndices().size(), 6u * kLength);
    std::size_t indices = 0;
    for (const TextMeshGenerator2::Chunk& chunk : text.GetChunks())
    {
        SCOPED_TRACE(chunk.firstVertex);
        EXPECT_LE(chunk.vertexCount, 65536);
        EXPECT_EQ(chunk.firstIndex, indices);
        indices += chunk.indexCount;
        for (std::size_t i = chunk.firstIndex; i < chunk.firstIndex + chunk.indexCount; ++i)
            ASSERT_LT(text.GetIndices()[i], chunk.vertexCount);
    }
    EXPECT_EQ(indices, text.GetIndices().size());
    // The last quad, B's, is the last chunk's last.
    const TextMeshGenerator2::Chunk& last = text.GetChunks().back();
    const TextVertex& topLeft = text.GetVertices()[std::size_t(last.firstVertex) +
                                                   text.GetIndices()[last.firstIndex + last.indexCount - 1]];
    EXPECT_EQ(Vector2f(topLeft.x, topLeft.y), Vector2f(10.0f * (kLength - 1) - 2, -2));
}

} // namespace

// The text is drawn by moving its vertices; a caller's own view and world
// matrices are set aside for the draw and are back afterwards.
TEST_F(TextMeshGenerator2Test, DrawingLeavesTheDevicesMatricesAsTheyWere)
{
    SetUseOffscreenMasterContext(true);
    ConsoleCapture quiet;
    ASSERT_TRUE(InitializeGfxDevice());
    quiet.Finish();
    GfxDevice& device = GetGfxDevice();
    Matrix4x4f view, world;
    view.SetTranslate(Vector3f(1, 2, 3));
    world.SetTranslate(Vector3f(-4, 5, 0));
    const auto same = [](const Matrix4x4f& a, const Matrix4x4f& b)
    { return std::memcmp(a.m_Data, b.m_Data, sizeof(a.m_Data)) == 0; };
    for (bool identity : {true, false})
    {
        device.SetViewMatrix(identity ? Matrix4x4f::identity : view);
        device.SetWorldMatrix(identity ? Matrix4x4f::identity : world);
        Layout("ABC").Render(Rectf(10, 10, 100, 40), ChannelAssigns());
        // A text longer than one draw reaches goes in several.
        Layout(std::string(40000, 'A')).Render(Rectf(10, 10, 100, 40), ChannelAssigns());
        EXPECT_TRUE(same(device.GetViewMatrix(), identity ? Matrix4x4f::identity : view));
        EXPECT_TRUE(same(device.GetWorldMatrix(), identity ? Matrix4x4f::identity : world));
    }
    DestroyGfxDevice();
}
