/*
 * Checks how the engine decides which renderers a camera sees. The PVSData tests encode small
 * hand-made descriptions, decode them and ask for cells, visible objects and boxes, also from
 * damaged streams. The scene tests register renderers with a Scene, run a Culler over it and
 * compare both the visible list and the shared list of events that the renderers' callbacks append
 * to. Frame stamps tie the two halves of a renderer's visibility together: a cull marks what it
 * finds, and a later expiry drops what was not found again. Renderers leave the scene before they
 * go out of scope, because the scene lives until TearDown.
 */
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Camera/Culler.h"
#include "Runtime/Camera/PVSData.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Serialize/MemoryBufferTransfer.h"
#include "Tests/Runtime/Camera/PVSEncoder.h"
#include "Tests/Runtime/Camera/StubRenderer.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>

namespace
{
// The index names a cell when the leaf stands in a view tree and a target when it stands in a
// target tree.
PVSTestNode Leaf(std::uint32_t index)
{
    return {true, index};
}

// Split on x at 0: x <= 0 goes to the lower child.
PVSTestNode SplitX(std::uint32_t lower, std::uint32_t upper)
{
    // The children are indices into the tree's own node array: {SplitX(1, 2), Leaf(0), Leaf(1)}
    // has its root at 0 and its two leaves at 1 and 2.
    return {false, 0, lower, upper, 0, 0.0f};
}

// Two reachable cells (x <= 0 and x > 0) and a third without a row; three
// targets, one per object; object o sits at position 5 + o of the scene's array.
PVSDescription TwoCells()
{
    PVSDescription d;
    d.columns = 3;
    d.rows = 2;
    d.cellRows = {0, 1, -1};
    d.targetColumns = {0, 1, 2};
    d.objects = {5, 6, 7};
    // Each pair is {column, row}. Row 0 holds columns 0 and 2, so cell 0 sees objects 0 and 2,
    // which the positions above turn into 5 and 7; row 1 holds column 1, so cell 1 sees position
    // 6.
    d.visible = {{0, 0}, {2, 0}, {1, 1}};
    d.viewTree = {SplitX(1, 2), Leaf(0), Leaf(1)};
    d.targetTree = {SplitX(1, 2), Leaf(0), Leaf(1)};
    return d;
}

// CountVisible sizes the buffer that GetVisible then fills, so both calls must name the same cell.
// With a count of 0 the buffer has no element that could be written.
std::vector<std::int32_t> Visible(const PVSData& pvs, int cell)
{
    std::vector<std::int32_t> out(pvs.CountVisible(cell));
    pvs.GetVisible(cell, out.data());
    return out;
}

TEST(PVSDataTest, DecodesCellsObjectsAndTheirVisibility)
{
    PVSData pvs;
    ASSERT_TRUE(pvs.Decode(EncodePVS(TwoCells())));
    EXPECT_EQ(pvs.FindCell(Vector3f(-1, 0, 0)), 0);
    EXPECT_EQ(pvs.FindCell(Vector3f(1, 0, 0)), 1);
    // On the split plane: the lower child.
    EXPECT_EQ(pvs.FindCell(Vector3f(0, 0, 0)), 0);
    // The trees split on x only, so it is the bounds and not the tree that turn this point away.
    EXPECT_EQ(pvs.FindCell(Vector3f(0, 101, 0)), -1);
    EXPECT_EQ(Visible(pvs, 0), (std::vector<std::int32_t>{5, 7}));
    EXPECT_EQ(Visible(pvs, 1), (std::vector<std::int32_t>{6}));
    // A cell without a row sees nothing; a cell out of range sees everything.
    EXPECT_EQ(pvs.CountVisible(2), 0);
    EXPECT_EQ(Visible(pvs, 3), (std::vector<std::int32_t>{5, 6, 7}));
    EXPECT_EQ(Visible(pvs, -1), (std::vector<std::int32_t>{5, 6, 7}));

    // Boxes: target 0 holds x <= 0, target 1 x > 0; cell 1 sees only target 1.
    EXPECT_TRUE(pvs.IsBoxVisibleFromCell(0, Vector3f(-5, 0, 0), Vector3f(-4, 1, 1)));
    // The box lies wholly in target 0, which is column 0, and row 1 holds only column 1.
    EXPECT_FALSE(pvs.IsBoxVisibleFromCell(1, Vector3f(-5, 0, 0), Vector3f(-4, 1, 1)));
    // Spanning x = 0, the box reaches both targets, and one visible target is enough.
    EXPECT_TRUE(pvs.IsBoxVisibleFromCell(1, Vector3f(-1, 0, 0), Vector3f(1, 1, 1)));
    // Target 1 is column 1, while row 0 holds columns 0 and 2.
    EXPECT_FALSE(pvs.IsBoxVisibleFromCell(0, Vector3f(4, 0, 0), Vector3f(5, 1, 1)));
    // Reaching outside the bounds, or from no cell: visible without the tree.
    EXPECT_TRUE(pvs.IsBoxVisibleFromCell(1, Vector3f(-500, 0, 0), Vector3f(-499, 1, 1)));
    EXPECT_TRUE(pvs.IsBoxVisibleFromCell(-1, Vector3f(-5, 0, 0), Vector3f(-4, 1, 1)));
}

// Columns, targets and objects are numbered alike and cell r uses row r, so a cell's expected list
// is simply the set columns of its row, in ascending order. The sizes mix powers of two with
// others, and wide matrices with tall ones.
TEST(PVSDataTest, MatricesOfEverySizeRoundTrip)
{
    // The seed is fixed, so a size that fails with the random fill fails again with the same
    // matrix on the next run.
    std::mt19937 random(7);
    for (std::uint32_t columns : {1u, 2u, 3u, 5u, 8u, 13u})
    {
        for (std::uint32_t rows : {1u, 3u, 4u, 9u})
        {
            for (int fill : {0, 1, 2})
            {
                SCOPED_TRACE(testing::Message() << columns << "x" << rows << " fill " << fill);
                PVSDescription d;
                d.columns = columns;
                d.rows = rows;
                // A single leaf will do, because this test asks for cells by number and never
                // looks one up by position.
                d.viewTree = {Leaf(0)};
                for (std::uint32_t row = 0; row < rows; ++row)
                    d.cellRows.push_back(static_cast<int>(row));
                for (std::uint32_t column = 0; column < columns; ++column)
                {
                    d.targetColumns.push_back(static_cast<int>(column));
                    d.objects.push_back(column);
                    for (std::uint32_t row = 0; row < rows; ++row)
                    {
                        // Empty, full (digit-1 quadrants past the edges) or random.
                        if (fill == 1 || (fill == 2 && random() % 2 == 0))
                            d.visible.insert({column, row});
                    }
                }
                PVSData pvs;
                ASSERT_TRUE(pvs.Decode(EncodePVS(d)));
                for (std::uint32_t row = 0; row < rows; ++row)
                {
                    std::vector<std::int32_t> expected;
                    for (std::uint32_t column = 0; column < columns; ++column)
                    {
                        if (d.visible.count({column, row}))
                            expected.push_back(static_cast<std::int32_t>(column));
                    }
                    EXPECT_EQ(Visible(pvs, static_cast<int>(row)), expected) << "row " << row;
                }
            }
        }
    }
}

TEST(PVSDataTest, WithoutMatrixOrTargetTree)
{
    PVSDescription d = TwoCells();
    // The two rows stay, so cells are still found by position, but with no columns they see no
    // objects.
    d.columns = 0;
    d.visible.clear();
    d.targetTree.clear();
    PVSData pvs;
    ASSERT_TRUE(pvs.Decode(EncodePVS(d)));
    EXPECT_EQ(pvs.FindCell(Vector3f(1, 1, 1)), 1);
    EXPECT_EQ(pvs.CountVisible(0), 0);
    // Without a target tree there is nothing to hide a box. The same box and cell give false when
    // the tree of TwoCells is present.
    EXPECT_TRUE(pvs.IsBoxVisibleFromCell(1, Vector3f(-5, 0, 0), Vector3f(-4, 1, 1)));
}

TEST(PVSDataTest, DamagedStreamsFailOrStayInBounds)
{
    PVSDescription wrongVersion = TwoCells();
    wrongVersion.version = 4;
    PVSData pvs;
    // After a refused stream the queries can still be called: they report no cell and a count of
    // 0.
    EXPECT_FALSE(pvs.Decode(EncodePVS(wrongVersion)));
    EXPECT_EQ(pvs.FindCell(Vector3f::zero), -1);
    EXPECT_EQ(pvs.CountVisible(0), 0);

    // Every shorter stream fails.
    const std::vector<std::uint8_t> stream = EncodePVS(TwoCells());
    // Lengths run from the empty stream to one byte short of the whole. The PVSData is reused, so
    // each decode starts from whatever the one before it left behind.
    for (size_t length = 0; length < stream.size(); ++length)
    {
        const std::vector<std::uint8_t> cut(stream.begin(), stream.begin() + length);
        EXPECT_FALSE(pvs.Decode(cut)) << length;
    }

    // Trees with cycles or children out of range end their walks.
    PVSDescription cyclic = TwoCells();
    // A point with x < 0 is sent back to node 0 again and again, and one with x > 0 to child 5 of
    // a tree with one node. Decoding accepts the tree; the search has to give up and answer -1.
    cyclic.viewTree = {SplitX(0, 5)};
    cyclic.targetTree = {SplitX(0, 0), {false, 0, 1, 1, 0, 0.0f}, {false, 0, 1, 1, 0, 0.0f}};
    // The root now leads to nodes 1 and 2, whose children are all node 1, so no leaf can be
    // reached. A box query that finds no leaf here must answer visible, since a wrong "hidden"
    // would make an object vanish.
    cyclic.targetTree[0].lower = 1;
    cyclic.targetTree[0].upper = 2;
    ASSERT_TRUE(pvs.Decode(EncodePVS(cyclic)));
    EXPECT_EQ(pvs.FindCell(Vector3f(-1, 0, 0)), -1);
    EXPECT_EQ(pvs.FindCell(Vector3f(1, 0, 0)), -1);
    EXPECT_TRUE(pvs.IsBoxVisibleFromCell(0, Vector3f(-1, -1, -1), Vector3f(1, 1, 1)));

    // A chain deeper than any thread's stack would take, ending in target 1.
    PVSDescription deep = TwoCells();
    const std::uint32_t kDepth = 100000;
    deep.targetTree.clear();
    // Builds 99,999 splits, each with the next node as its lower child, and then the leaf at index
    // 99,999. The box queried below straddles x = 0, so it takes the lower branch at each split; a
    // walk that recursed would need a nested call per level.
    for (std::uint32_t node = 0; node + 1 < kDepth; ++node)
        deep.targetTree.push_back(SplitX(node + 1, 0));
    deep.targetTree.push_back(Leaf(1));
    ASSERT_TRUE(pvs.Decode(EncodePVS(deep)));
    // Column 1 is set in row 1 and clear in row 0, so the two cells must differ. A walk that gave
    // up on the depth and answered visible would pass for cell 1 and fail for cell 0.
    EXPECT_TRUE(pvs.IsBoxVisibleFromCell(1, Vector3f(-1, 0, 0), Vector3f(1, 1, 1)));
    EXPECT_FALSE(pvs.IsBoxVisibleFromCell(0, Vector3f(-1, 0, 0), Vector3f(1, 1, 1)));

    // Random corruption of a valid stream: decoding and queries always end.
    std::mt19937 random(11);
    // Flips may hit the same bit twice, but three of them cannot cancel out, so each round differs
    // from the valid stream. Whether it decodes is left open; once it does, GetVisible has to stay
    // within the count that CountVisible gave for the same cell.
    for (int round = 0; round < 2000; ++round)
    {
        std::vector<std::uint8_t> mutated = stream;
        for (int flips = 0; flips < 3; ++flips)
            mutated[random() % mutated.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        if (pvs.Decode(mutated))
        {
            const int cell = pvs.FindCell(Vector3f(1, 2, 3));
            std::vector<std::int32_t> out(pvs.CountVisible(cell));
            pvs.GetVisible(cell, out.data());
            pvs.IsBoxVisibleFromCell(cell, Vector3f(-3, -3, -3), Vector3f(3, 3, 3));
        }
    }
}

// Filled by the callbacks of TestRenderer and emptied in SetUp. Tests compare the whole list, so a
// missing, repeated or reordered message fails them.
std::vector<std::string> s_Events;

// A renderer component as the scene's visibility data names them.
class TestRendererComponent : public Component, public StubRenderer
{
    // Registered under kRendererClassID, since the scene's array refers to its entries as
    // renderers.
    MIVRA_DECLARE_OBJECT_CLASS(TestRendererComponent, Component, kRendererClassID)
    TestRendererComponent(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}
};

// Records the callbacks made on it and then runs the handler a test has set, if there is one. The
// event is appended before the handler runs, so whatever the handler triggers comes later in the
// list.
class TestRenderer : public StubRenderer
{
public:
    TestRenderer(std::string name, const Vector3f& center, int layer = 0)
        : StubRenderer(AABB(center, Vector3f(1, 1, 1)), layer), m_Name(std::move(name))
    {
    }
    void UpdateTransformInfo(VisibleNode& node, int flags) override
    {
        // m_WantsWillRender is read only here, so a change to it counts from the renderer's next
        // update on.
        node.onWillRenderObject = m_WantsWillRender ? 1 : 0;
        s_Events.push_back("update " + m_Name + " " + std::to_string(flags));
    }
    void OnBecameVisible() override
    {
        s_Events.push_back("visible " + m_Name);
        if (onVisible)
            onVisible();
    }
    void OnBecameInvisible() override
    {
        s_Events.push_back("invisible " + m_Name);
        if (onInvisible)
            onInvisible();
    }
    void OnWillRenderObject() override
    {
        s_Events.push_back("will " + m_Name);
        if (onWill)
            onWill();
    }

    std::function<void()> onVisible;
    std::function<void()> onInvisible;
    std::function<void()> onWill;
    std::string m_Name;
    bool m_WantsWillRender = true;
};

class SceneCullingTest : public testing::Test
{
protected:
    // Runs once, before the first test of the suite: the classes have to be registered before
    // SetUp can create a Scene and put it in its manager slot.
    static void SetUpTestSuite()
    {
        StartObjectModel<Mivra::Scene, TestRendererComponent>();
        FillManagerClassIDs(GetManagerTable());
    }
    void SetUp() override
    {
        s_Events.clear();
        m_Scene = NewObject<Mivra::Scene>();
        // If this fails, the test body is skipped but TearDown still runs; m_Scene is already set
        // by then and gets destroyed.
        ASSERT_TRUE(SetManagerInSlot(kSceneSlot, m_Scene));
        // Looking down -z from the origin, far plane at 100.
        m_WorldToClip.SetPerspective(90, 1, 1, 100);
        // One entry per layer, added to the far distance of 100. Zero leaves a layer at the
        // camera's own far plane.
        std::fill(std::begin(m_Offsets), std::end(m_Offsets), 0.0f);
    }
    void TearDown() override
    {
        // Cullers are flushed while the scene still exists, and the slot is emptied before the
        // scene is destroyed, so that it never holds a dead pointer.
        Culler::FlushAll();
        SetManagerInSlot(kSceneSlot, nullptr);
        DestroyObjectNoLock(m_Scene);
    }

    // Culls from the origin with occlusion culling on and returns the names in list order. The
    // cast holds only for TestRenderer objects and the loop does not expect null entries, so tests
    // that find other renderers, or take one out after it was found, call Cull themselves.
    std::vector<std::string> CullNames(Culler& culler, std::uint32_t mask = ~0u, int stamp = 1)
    {
        m_Visible.clear();
        culler.Cull(Vector3f::zero, m_WorldToClip, mask, m_Offsets, nullptr, m_Visible, true, stamp);
        std::vector<std::string> names;
        for (VisibleNode* node : m_Visible)
            names.push_back(static_cast<TestRenderer*>(node->sceneNode->renderer)->m_Name);
        return names;
    }

    Mivra::Scene* m_Scene = nullptr;
    // Outlives the cullers of a test, which keep pointing at it.
    VisibleNodes m_Visible;
    Matrix4x4f m_WorldToClip;
    float m_Offsets[32];
};

// At depth 10 a 90-degree view reaches 10 to each side, so the renderer at x = 50 is out, as is
// the one behind the eye. The other three come back in the order they were added.
TEST_F(SceneCullingTest, LayerMaskFrustumAndPerLayerDistance)
{
    TestRenderer front("front", Vector3f(0, 0, -10));
    TestRenderer aside("aside", Vector3f(50, 0, -10));
    TestRenderer behind("behind", Vector3f(0, 0, 10));
    TestRenderer far("far", Vector3f(0, 0, -60), 3);
    TestRenderer top("top", Vector3f(0, 0, -20), 31);
    for (TestRenderer* renderer : {&front, &aside, &behind, &far, &top})
        m_Scene->AddRenderer(*renderer);
    Culler culler;
    EXPECT_EQ(CullNames(culler), (std::vector<std::string>{"front", "far", "top"}));
    EXPECT_EQ(CullNames(culler, 0), std::vector<std::string>{});
    EXPECT_EQ(CullNames(culler, 1u << 31), std::vector<std::string>{"top"});
    // Layer 3 draws only up to 50: the renderer at 60 is skipped inside the camera's far plane.
    m_Offsets[3] = -50;
    // Leaves layer 31 a far distance of 100 - 90 = 10, so the renderer at 20 drops out. Layer 0
    // keeps its offset of 0 and still reaches the one at 10.
    m_Offsets[31] = -90;
    EXPECT_EQ(CullNames(culler), std::vector<std::string>{"front"});

    // The caller's far plane comes back unchanged.
    Plane planes[6];
    ExtractProjectionPlanes(m_WorldToClip, planes);
    const float farDistance = planes[5].distance;
    EXPECT_NEAR(farDistance, 100, 1e-3);
    float distances[32];
    // CullRenderers takes far distances themselves, not offsets like Cull: at 5, even the nearest
    // renderer, at 10, is too far away.
    std::fill(std::begin(distances), std::end(distances), 5.0f);
    int found = 0;
    // The callback captures nothing; its counter travels through the void pointer.
    m_Scene->CullRenderers(
        Vector3f::zero, [](void* count, SceneNode&, const Plane*, int, bool) { ++*static_cast<int*>(count); },
        &found, planes, ~0u, distances, nullptr, true, 1);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(planes[5].distance, farDistance);

    // The renderers are locals and the scene outlives them, so they are taken out before the test
    // returns.
    m_Scene->RemoveRenderer(front.GetSceneNode());
    EXPECT_FALSE(front.GetSceneNode().link.IsInList());
    for (TestRenderer* renderer : {&aside, &behind, &far, &top})
        m_Scene->RemoveRenderer(renderer->GetSceneNode());
}

// A point p is inside a plane when dot(normal, p) + distance is not negative. For p = (0, 0, -10)
// the near plane gives 10 - 1 = 9 and the far plane -10 + 100 = 90.
TEST(FrustumPlanesTest, NormalisedAndPointingInwards)
{
    Matrix4x4f worldToClip;
    worldToClip.SetPerspective(90, 1, 1, 100);
    Plane planes[6];
    ExtractProjectionPlanes(worldToClip, planes);
    // Half of the 90-degree view is 45 degrees, so the side planes' normals have two components of
    // equal size, sqrt(0.5).
    const float diagonal = std::sqrt(0.5f);
    const Vector3f normals[6] = {{diagonal, 0, -diagonal},
                                 {-diagonal, 0, -diagonal},
                                 {0, diagonal, -diagonal},
                                 {0, -diagonal, -diagonal},
                                 {0, 0, -1},
                                 {0, 0, 1}};
    const float distances[6] = {0, 0, 0, 0, -1, 100};
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(Magnitude(planes[i].normal - normals[i]), 0, 1e-4);
        EXPECT_NEAR(planes[i].distance, distances[i], 1e-3);
    }
    Plane nearPlane;
    // Must agree with entry 4 of the full set.
    ExtractNearPlane(worldToClip, nearPlane);
    EXPECT_NEAR(Magnitude(nearPlane.normal - normals[4]), 0, 1e-4);
    EXPECT_NEAR(nearPlane.distance, -1, 1e-3);
}

// Follows one renderer through its messages. The update and "visible" come once, when the first
// camera finds it; "will" comes once per cull, so twice for two cameras in the same frame.
TEST_F(SceneCullingTest, VisibilityMessagesWithTwoCameras)
{
    TestRenderer seen("seen", Vector3f(0, 0, -10));
    m_Scene->AddRenderer(seen);
    Culler first;
    Culler second;
    EXPECT_EQ(CullNames(first, ~0u, 1), std::vector<std::string>{"seen"});
    EXPECT_EQ(CullNames(second, ~0u, 1), std::vector<std::string>{"seen"});
    EXPECT_EQ(s_Events,
              (std::vector<std::string>{"update seen 12", "visible seen", "will seen", "will seen"}));

    // Frame 2 begins: seen in frame 1, it stays visible; frame 2 sees it again.
    s_Events.clear();
    // The argument is the frame that has just ended, and a renderer last seen in that frame is
    // kept.
    m_Scene->ExpireVisibleNodes(1);
    CullNames(first, ~0u, 2);
    EXPECT_EQ(s_Events, std::vector<std::string>{"will seen"});
    // Frame 3 begins after a frame that saw it, frame 4 after one that did not.
    s_Events.clear();
    m_Scene->ExpireVisibleNodes(2);
    EXPECT_TRUE(s_Events.empty());
    // Last seen in frame 2, the renderer is dropped here; the next call finds nothing left to
    // report, which is why the list holds a single message.
    m_Scene->ExpireVisibleNodes(3);
    m_Scene->ExpireVisibleNodes(4);
    EXPECT_EQ(s_Events, std::vector<std::string>{"invisible seen"});
    EXPECT_FALSE(seen.IsVisible());

    // Found again: visible again; changed bounds are refreshed at the next find.
    s_Events.clear();
    CullNames(first, ~0u, 5);
    // Sends nothing by itself. The next cull repeats the update, but not "visible", because the
    // renderer never stopped being visible.
    m_Scene->UpdateRendererBounds(seen.GetSceneNode());
    EXPECT_EQ(s_Events, (std::vector<std::string>{"update seen 12", "visible seen", "will seen"}));
    s_Events.clear();
    CullNames(first, ~0u, 5);
    EXPECT_EQ(s_Events, (std::vector<std::string>{"update seen 12", "will seen"}));

    // Leaving the scene sends nothing from the scene; the renderer's own
    // removal tells it once.
    s_Events.clear();
    m_Scene->RemoveRenderer(seen.GetSceneNode());
    EXPECT_TRUE(s_Events.empty());
    EXPECT_FALSE(seen.IsVisible());
    m_Scene->AddRenderer(seen);
    CullNames(first, ~0u, 6);
    s_Events.clear();
    seen.RemoveFromScene();
    // The second call finds the renderer already out of the scene and must stay silent.
    seen.RemoveFromScene();
    EXPECT_EQ(s_Events, std::vector<std::string>{"invisible seen"});
}

TEST_F(SceneCullingTest, AnInvisibilityHandlerMayTakeOtherRenderersOut)
{
    TestRenderer first("first", Vector3f(0, 0, -10));
    TestRenderer second("second", Vector3f(0, 0, -20));
    TestRenderer third("third", Vector3f(0, 0, -30));
    for (TestRenderer* renderer : {&first, &second, &third})
        m_Scene->AddRenderer(*renderer);
    Culler culler;
    CullNames(culler, ~0u, 1);
    // The first one's handler takes the second out of the scene.
    first.onInvisible = [&] { second.RemoveFromScene(); };
    s_Events.clear();
    m_Scene->ExpireVisibleNodes(2);
    EXPECT_EQ(s_Events, (std::vector<std::string>{"invisible first", "invisible second", "invisible third"}));
    EXPECT_FALSE(second.GetSceneNode().link.IsInList());
    s_Events.clear();
    m_Scene->ExpireVisibleNodes(3);
    EXPECT_TRUE(s_Events.empty());
    first.RemoveFromScene();
    third.RemoveFromScene();
}

// Visible and update messages for the whole list come first, and the "will" calls start only
// afterwards. So the first renderer's handler can remove one that is already listed: it gets
// "invisible" and no "will".
TEST_F(SceneCullingTest, ARendererTakenOutDuringTheCullLeavesTheListsAsNull)
{
    TestRenderer first("first", Vector3f(0, 0, -10));
    TestRenderer second("second", Vector3f(0, 0, -20));
    m_Scene->AddRenderer(first);
    m_Scene->AddRenderer(second);
    first.onWill = [&] { second.RemoveFromScene(); };
    Culler culler;
    m_Visible.clear();
    culler.Cull(Vector3f::zero, m_WorldToClip, ~0u, m_Offsets, nullptr, m_Visible, true, 1);
    EXPECT_EQ(s_Events, (std::vector<std::string>{"update first 12", "visible first", "update second 12",
                                                  "visible second", "will first", "invisible second"}));
    ASSERT_EQ(m_Visible.size(), 2u);
    EXPECT_EQ(m_Visible[0], first.GetSceneNode().visibleNode);
    // The entry is set to null rather than erased, so the size and the other positions hold. Code
    // that reads the list after a cull has to expect null.
    EXPECT_EQ(m_Visible[1], nullptr);
    first.RemoveFromScene();
}

// Three renderers in the scene one behind the other, and a fourth behind
// them that a handler may add; all leave the scene with the row.
struct RenderersInARow
{
    explicit RenderersInARow(Mivra::Scene& scene)
    {
        for (TestRenderer* renderer : {&first, &second, &third})
            scene.AddRenderer(*renderer);
    }
    // Runs before the members are destroyed. Some of the four may be out of the scene already or
    // may never have joined, which RemoveFromScene puts up with.
    ~RenderersInARow()
    {
        for (TestRenderer* renderer : {&first, &second, &third, &added})
            renderer->RemoveFromScene();
    }

    TestRenderer first{"first", Vector3f(0, 0, -10)};
    TestRenderer second{"second", Vector3f(0, 0, -20)};
    TestRenderer third{"third", Vector3f(0, 0, -30)};
    TestRenderer added{"added", Vector3f(0, 0, -40)};
};

TEST_F(SceneCullingTest, AVisibilityHandlerMayChangeTheRenderersBeingCulled)
{
    RenderersInARow row(*m_Scene);
    // The handler takes out the node the walk goes to next and adds one.
    row.first.onVisible = [&]
    {
        // Runs in the middle of the cull, when the first renderer is found. The walk must skip the
        // removed node and still reach the one added at the end.
        row.second.RemoveFromScene();
        m_Scene->AddRenderer(row.added);
        // Makes the scene's list of intermediate renderers grow during the cull. The identity
        // matrix puts them at the eye, nearer than the near plane, so none is found and CullNames
        // can cast each entry to TestRenderer.
        for (int i = 0; i < 64; ++i)
            m_Scene->AddIntermediateRenderer(
                new IntermediateRenderer(Matrix4x4f::identity, nullptr, {}, 0, true, true, 0));
    };
    Culler culler;
    EXPECT_EQ(CullNames(culler), (std::vector<std::string>{"first", "third", "added"}));
    m_Scene->ClearIntermediateRenderers();
}

// The shadow walk visits every renderer and touches its visible node, whose
// handler may take the visited renderer out, and others, or add one.
TEST_F(SceneCullingTest, AVisibilityHandlerMayChangeTheRenderersBeingVisited)
{
    RenderersInARow row(*m_Scene);
    row.first.onVisible = [&]
    {
        // Here the renderer removes itself as well, so the walk can rely neither on the current
        // node nor on the next one to go on.
        row.first.RemoveFromScene();
        row.second.RemoveFromScene();
        m_Scene->AddRenderer(row.added);
    };
    std::vector<std::string> visited;
    m_Scene->VisitRenderers(
        [&](SceneNode& node, bool)
        {
            // The name is noted before the touch, because the touch may run the handler that takes
            // this very node out.
            visited.push_back(static_cast<TestRenderer*>(node.renderer)->m_Name);
            TouchVisibleNode(node, 1);
        },
        nullptr);
    EXPECT_EQ(visited, (std::vector<std::string>{"first", "third", "added"}));
    EXPECT_FALSE(row.first.GetSceneNode().link.IsInList());
}

TEST_F(SceneCullingTest, IntermediateRenderersJoinWithoutMessages)
{
    TestRenderer seen("seen", Vector3f(0, 0, -10));
    m_Scene->AddRenderer(seen);
    IntermediateRenderers cameraList{
        new IntermediateRenderer(Matrix4x4f::identity, nullptr, {}, 0, true, true, 0)};
    Matrix4x4f inFront;
    inFront.SetTranslate(Vector3f(0, 0, -5));
    m_Scene->AddIntermediateRenderer(new IntermediateRenderer(inFront, nullptr, {}, 0, true, true, 0));
    // Declared before the culler and so destroyed after it, since the culler keeps pointing at the
    // list.
    VisibleNodes visible;
    Culler culler;
    culler.Cull(Vector3f::zero, m_WorldToClip, ~0u, m_Offsets, &cameraList, visible, true, 1);
    // The camera's own renderer sits at the eye, outside the near plane.
    ASSERT_EQ(visible.size(), 2u);
    EXPECT_EQ(visible[0], seen.GetSceneNode().visibleNode);
    // The intermediate renderer follows the registered one and is recognised by type, as it is no
    // TestRenderer and has no name to read.
    EXPECT_EQ(visible[1]->sceneNode->renderer->GetRendererType(), kRendererIntermediate);
    EXPECT_EQ(s_Events, (std::vector<std::string>{"update seen 12", "visible seen", "will seen"}));
    // Flushing empties the list that the culler filled, so no entry refers to an intermediate
    // renderer once the two lists are cleared below.
    culler.Flush();
    EXPECT_TRUE(visible.empty());
    m_Scene->ClearIntermediateRenderers();
    ClearIntermediateRenderers(cameraList, 0);
    m_Scene->RemoveRenderer(seen.GetSceneNode());
}

TEST_F(SceneCullingTest, RecursiveCullingIsReported)
{
    TestRenderer seen("seen", Vector3f(0, 0, -10));
    m_Scene->AddRenderer(seen);
    Culler culler;
    VisibleNodes inner;
    // The handler starts a second cull with the culler that is still busy. The inner call must log
    // once and leave its list empty, while the outer one carries on and finds the renderer.
    seen.onVisible = [&]
    { culler.Cull(Vector3f::zero, m_WorldToClip, ~0u, m_Offsets, nullptr, inner, true, 1); };
    LogCapture log;
    EXPECT_EQ(CullNames(culler), std::vector<std::string>{"seen"});
    EXPECT_TRUE(inner.empty());
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "Recursive culling with the same camera is not possible");
    EXPECT_EQ(log.Entries()[0].file, "Runtime/Camera/Culler");
    // Message, file and line number are compared literally, so a change to what Culler reports has
    // to be made here too.
    EXPECT_EQ(log.Entries()[0].line, 182);
    // The depth came back to 0: flushing now reports nothing.
    log.Clear();
    Culler::FlushAll();
    EXPECT_EQ(log.Count(), 0u);
    m_Scene->RemoveRenderer(seen.GetSceneNode());
}

TEST_F(SceneCullingTest, FlushingWhileRenderingIsReportedFromTheCullersOwnLines)
{
    TestRenderer seen("seen", Vector3f(0, 0, -10));
    m_Scene->AddRenderer(seen);
    Culler culler;
    VisibleNodes visible;
    culler.Cull(Vector3f::zero, m_WorldToClip, ~0u, m_Offsets, nullptr, visible, true, 1);
    // The culler reports for itself only if its list has entries, so this makes sure that the
    // second message is due.
    ASSERT_FALSE(visible.empty());
    LogCapture log;
    SetRenderingInProgress(true);
    Culler::FlushAll();
    // Reset before the assertions: one that fails returns at once and would leave the flag set for
    // later tests.
    SetRenderingInProgress(false);
    // Once for the whole flush, once for the culler whose list was not empty.
    const std::vector<LogCapture::Entry> entries = log.Entries();
    ASSERT_EQ(entries.size(), 2u);
    for (const LogCapture::Entry& entry : entries)
    {
        EXPECT_EQ(entry.message, "Flushing Culler but we havent completed rendering. Are you setting "
                                 "material.shader inside of a Render call?");
        EXPECT_EQ(entry.file, "Runtime/Camera/Culler");
    }
    EXPECT_EQ(entries[0].line, 225);
    EXPECT_EQ(entries[1].line, 168);
    // The flush is reported, not refused: the list is emptied all the same.
    EXPECT_TRUE(visible.empty());
    m_Scene->RemoveRenderer(seen.GetSceneNode());
}

TEST_F(SceneCullingTest, TheSerializedLayoutRoundTrips)
{
    m_Scene->m_PVSData = {1, 2, 3};
    m_Scene->m_PVSObjectsArray.resize(2);
    m_Scene->m_PVSObjectsArray[1].instanceID = 42;
    TypeTree tree;
    TypeTreeTransfer treeTransfer(tree, 0, m_Scene, sizeof(Mivra::Scene));
    m_Scene->DoTypeTreeTransfer(treeTransfer);
    ASSERT_EQ(tree.m_Children.size(), 2u);
    EXPECT_EQ(tree.m_Children.front().m_Name, "m_PVSData");
    EXPECT_TRUE(tree.m_Children.front().m_MetaFlag & 0x4000);
    EXPECT_EQ(tree.m_Children.back().m_Name, "m_PVSObjectsArray");
    // The element type sits two levels below the field: the last child of the field's first child.
    EXPECT_EQ(tree.m_Children.back().m_Children.front().m_Children.back().m_Type, "PPtr<Renderer>");

    std::vector<UInt8> bytes;
    ASSERT_TRUE(WriteToMemoryBuffer(bytes, 0, [&](auto& write) { m_Scene->DoStreamWriteTransfer(write); }));
    // Three bytes, padded to four, between the two counts.
    EXPECT_EQ(bytes.size(), 4u + 4u + 4u + 2u * 8u);
    // This second scene never enters the manager slot, and TearDown knows only m_Scene, so the
    // test destroys it itself.
    Mivra::Scene* read = NewObject<Mivra::Scene>();
    ASSERT_TRUE(ReadFromMemoryBuffer<StreamReadTransfer>(
        bytes, 0, [&](auto& reader) { read->DoStreamReadTransfer(reader); }));
    EXPECT_EQ(read->m_PVSData, m_Scene->m_PVSData);
    ASSERT_EQ(read->m_PVSObjectsArray.size(), 2u);
    EXPECT_EQ(read->m_PVSObjectsArray[1].instanceID, 42);
    DestroyObjectNoLock(read);
}

// The description names no objects, so both renderers stay dynamic and are judged by their boxes.
// From cell 0 the one at x = -3 falls in target 0, which is visible, and the one at x = 3 in
// target 1, which is not.
TEST_F(SceneCullingTest, DynamicRenderersAreTestedAgainstTheViewersCell)
{
    // Cell 0 (x <= 0) sees target 0 (x <= 0) only.
    PVSDescription d;
    d.columns = 2;
    d.rows = 1;
    d.cellRows = {0, -1};
    d.targetColumns = {0, 1};
    d.visible = {{0, 0}};
    d.viewTree = {SplitX(1, 2), Leaf(0), Leaf(1)};
    d.targetTree = {SplitX(1, 2), Leaf(0), Leaf(1)};
    m_Scene->m_PVSData = EncodePVS(d);
    m_Scene->PreparePVS();
    ASSERT_NE(m_Scene->GetPVS(), nullptr);

    TestRenderer left("left", Vector3f(-3, 0, -10));
    TestRenderer right("right", Vector3f(3, 0, -10));
    m_Scene->AddRenderer(left);
    m_Scene->AddRenderer(right);
    VisibleNodes visible;
    Culler culler;
    // The first argument alone picks the cell; the frustum still comes from the matrix, which
    // looks from the origin.
    culler.Cull(Vector3f(-1, 0, 0), m_WorldToClip, ~0u, m_Offsets, nullptr, visible, true, 1);
    ASSERT_EQ(visible.size(), 1u);
    EXPECT_EQ(visible[0]->sceneNode->renderer, &left);
    // Without occlusion culling both pass.
    visible.clear();
    culler.Cull(Vector3f(-1, 0, 0), m_WorldToClip, ~0u, m_Offsets, nullptr, visible, false, 1);
    EXPECT_EQ(visible.size(), 2u);

    LogCapture log;
    // Ten bytes are not enough to decode. Preparing again must log once and drop the earlier data
    // instead of keeping it in use.
    m_Scene->m_PVSData.resize(10);
    m_Scene->PreparePVS();
    EXPECT_EQ(m_Scene->GetPVS(), nullptr);
    EXPECT_EQ(log.Count(), 1u);
    m_Scene->RemoveRenderer(left.GetSceneNode());
    m_Scene->RemoveRenderer(right.GetSceneNode());
}
} // namespace

// Stands between the two anonymous namespaces at file scope, where the class can still be named
// without qualification.
MIVRA_IMPLEMENT_OBJECT_CLASS(TestRendererComponent, kConcreteClass)

namespace
{
// Cell 0 (x <= 0) sees objects 0 and 2, cell 1 only object 1; the scene's
// array names three renderer components in that order.
TEST_F(SceneCullingTest, StaticRenderersAreCulledByTheViewersCell)
{
    TestRendererComponent* components[3];
    for (int i = 0; i < 3; ++i)
    {
        components[i] = NewObject<TestRendererComponent>();
        components[i]->m_Bounds =
            AABB(Vector3f(static_cast<float>(i) - 1, 0, -10), Vector3f(0.5f, 0.5f, 0.5f));
        m_Scene->AddRenderer(*components[i]);
        // The array holds instance IDs, and its positions are what the description's objects refer
        // to. Renderers and array must both be in place before PreparePVS, which links the two.
        m_Scene->m_PVSObjectsArray.push_back({components[i]->GetInstanceID()});
    }
    PVSDescription d;
    d.columns = 3;
    d.rows = 2;
    d.cellRows = {0, 1};
    d.targetColumns = {0, 1, 2};
    // Object 3 names a position the array does not have.
    d.objects = {0, 1, 2, 7};
    // Gives the fourth object column 0, which cell 0 sees. Its position 7 is therefore looked up
    // in an array of three and has to be skipped, leaving r0 and r2.
    d.targetColumns.push_back(0);
    d.visible = {{0, 0}, {2, 0}, {1, 1}};
    d.viewTree = {SplitX(1, 2), Leaf(0), Leaf(1)};
    m_Scene->m_PVSData = EncodePVS(d);
    m_Scene->PreparePVS();
    ASSERT_NE(m_Scene->GetPVS(), nullptr);

    Culler culler;
    // Returns renderer pointers instead of names, because these components are no TestRenderer and
    // CullNames would cast them wrongly.
    auto cullFrom = [&](const Vector3f& viewer)
    {
        m_Visible.clear();
        culler.Cull(viewer, m_WorldToClip, ~0u, m_Offsets, nullptr, m_Visible, true, 1);
        std::vector<BaseRenderer*> found;
        for (VisibleNode* node : m_Visible)
            found.push_back(node->sceneNode->renderer);
        return found;
    };
    BaseRenderer* r0 = components[0];
    BaseRenderer* r1 = components[1];
    BaseRenderer* r2 = components[2];
    EXPECT_EQ(cullFrom(Vector3f(-1, 0, 0)), (std::vector<BaseRenderer*>{r0, r2}));
    EXPECT_EQ(components[0]->GetSceneNode().staticIndex, 0);
    EXPECT_EQ(cullFrom(Vector3f(1, 0, 0)), std::vector<BaseRenderer*>{r1});
    // Outside every cell the static list is culled by the frustum alone.
    EXPECT_EQ(cullFrom(Vector3f(0, 500, 0)), (std::vector<BaseRenderer*>{r0, r1, r2}));

    // Registered again, a static renderer is culled as a dynamic one until
    // the visibility data is prepared again.
    components[1]->RemoveFromScene();
    m_Scene->AddRenderer(*components[1]);
    EXPECT_EQ(components[1]->GetSceneNode().staticIndex, -1);
    // As a dynamic renderer r1 comes after the static ones. Cell 0 does not see its object, but
    // the description has no target tree, so its box passes as visible.
    EXPECT_EQ(cullFrom(Vector3f(-1, 0, 0)), (std::vector<BaseRenderer*>{r0, r2, r1}));

    for (TestRendererComponent* component : components)
    {
        // Each component leaves the scene before it is destroyed, so the scene keeps no link to a
        // dead object.
        component->RemoveFromScene();
        DestroyObjectNoLock(component);
    }
}
} // namespace
