// The ribbon geometry, line renderers (positions, bounds, drawing in world
// and local space, stored layout) and trail renderers (sampling, expiry,
// visibility and self-destruction under a clock the test sets).
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraManager.h"
#include "Runtime/Filters/Misc/LineRenderer.h"
#include "Runtime/Filters/Misc/TrailRenderer.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GameCode/TimeManagerInterface.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tests/Runtime/BaseClasses/ObjectSerializeTestSupport.h"
#include "Tests/Runtime/Filters/RendererTestSupport.h"
#include "Tests/Runtime/GfxDevice/opengl/GfxDeviceFixture.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

using namespace renderertest;

namespace
{
// Compares each component on its own, strictly below the tolerance. A NaN makes it false, so a
// broken position cannot pass.
bool Near(const Vector3f& a, const Vector3f& b, float tolerance = 1e-5f)
{
    return std::fabs(a.x - b.x) < tolerance && std::fabs(a.y - b.y) < tolerance &&
           std::fabs(a.z - b.z) < tolerance;
}

// What the builder wrote: two vertices for each point, in the order of the points, and the box
// around the points.
struct BuiltStrip
{
    std::vector<LineVertex> vertices;
    MinMaxBox bounds;
};

// Takes the parameters by value, so the two output pointers are set in a copy and the caller's
// parameters stay usable. The vertex array gets its full size first, because the builder writes
// through a plain pointer.
BuiltStrip Build(LineParameters parameters, const std::vector<Vector3f>& points)
{
    BuiltStrip strip;
    strip.vertices.resize(points.size() * 2);
    parameters.outVertices = strip.vertices.data();
    parameters.outAABB = &strip.bounds;
    BuildLineStrip(parameters, points.data(), static_cast<int>(points.size()));
    return strip;
}

// Hands out the time the test sets.
class FakeClock : public TimeManagerInterface
{
public:
    double GetCurTime() const override { return time; }
    float GetDeltaTime() const override { return 0.0f; }
    int GetFrameCount() const override { return 0; }
    // TrailTest::UpdateAt writes it before each pass. The frame time and frame count stay at zero,
    // so nothing in these tests can depend on them.
    double time = 0.0;
};

// The one camera being rendered.
class CurrentCamera : public CameraManager
{
public:
    // Cameras that register themselves are ignored; the drawing fixture sets the current one
    // directly.
    void AddCamera(Camera&) override {}
    void RemoveCamera(Camera&) override {}
    Rectf GetWindowRect() const override { return Rectf(0, 0, 32, 32); }
    Rectf GetWindowViewportRect() const override { return GetWindowRect(); }
    Camera* GetCurrentCamera() const override { return camera; }
    void SetCurrentCamera(Camera* current) override { camera = current; }
    Camera* camera = nullptr;
};

// Searches the direct children only and returns null when the name is absent. The callers use the
// result at once, so they must ask for fields that are present.
const TypeTree* FindChild(const TypeTree& tree, const char* name)
{
    for (const TypeTree& child : tree.m_Children)
    {
        if (child.m_Name == name)
            return &child;
    }
    return nullptr;
}
// The ribbon one point at a time, step by step as the builder is specified.
std::vector<LineVertex> ReferenceStrip(const LineParameters& parameters, const std::vector<Vector3f>& points)
{
    // Needs at least two points, since t divides by n - 1.
    const int n = static_cast<int>(points.size());
    const Matrix4x4f& m = parameters.cameraTransform;
    std::vector<LineVertex> vertices;
    // Declared outside the loop on purpose: the last point starts no segment and reuses the
    // direction of the one before.
    Vector3f d(0, 0, 0);
    for (int i = 0; i < n; ++i)
    {
        const float t = static_cast<float>(i) / static_cast<float>(n - 1);
        const Vector3f p = m.MultiplyPoint3(points[i]);
        if (i < n - 1)
            d = p - m.MultiplyPoint3(points[i + 1]);
        // The x and y of the cross product of the point and the segment direction, both in camera
        // space. This is at right angles to the line of sight and to the segment. Its z is left
        // out, which keeps the offset parallel to the image plane.
        float sx = p.y * d.z - d.y * p.z;
        float sy = d.x * p.z - p.x * d.z;
        const float l = sx * sx + sy * sy;
        // A segment without length, or one along the line of sight, gives zero here. The offset
        // then stays zero and both vertices fall on the point, instead of a division by zero.
        if (l != 0.0f)
        {
            // Multiplies by the reciprocal instead of dividing. The two round differently, and the
            // results are compared bit for bit with the builder's, so the form of these
            // expressions must be kept.
            sx *= 1.0f / std::sqrt(l);
            sy *= 1.0f / std::sqrt(l);
        }
        // Half the width at this point: with widths 0 and 2, the middle point of three gets (0.5 *
        // 2 + 0.5 * 0) * 0.5 = 0.5.
        const float h = (t * parameters.endWidth + (1.0f - t) * parameters.startWidth) * 0.5f;
        ColorRGBA32 color;
        if (parameters.gradient != nullptr)
            color = EvaluateGradient(*parameters.gradient, t);
        else
        {
            // Blends in floating point and converts to bytes once, at the end.
            const ColorRGBAf a = parameters.m_StartColor.ToColorRGBAf();
            const ColorRGBAf b = parameters.m_EndColor.ToColorRGBAf();
            color = ColorRGBA32(ColorRGBAf(b.r * t + a.r * (1.0f - t), b.g * t + a.g * (1.0f - t),
                                           b.b * t + a.b * (1.0f - t), b.a * t + a.a * (1.0f - t)));
        }
        // The vertex on the minus side comes first and has v = 1, the one on the plus side follows
        // with v = 0.
        vertices.push_back(LineVertex{Vector3f(p.x - sx * h, p.y - sy * h, p.z), color, Vector2f(t, 1)});
        vertices.push_back(LineVertex{Vector3f(p.x + sx * h, p.y + sy * h, p.z), color, Vector2f(t, 0)});
    }
    return vertices;
}

// Stricter than ==: 0.0 and -0.0 count as different, and a NaN equals another with the same bits.
bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}
} // namespace

TEST(LineStripTest, LongStripsMatchThePointByPointStepsExactly)
{
    Gradient gradient;
    for (int i = 0; i < Gradient::kKeyCount; ++i)
        gradient.m_Color[i] =
            ColorRGBA32(static_cast<std::uint8_t>(i * 50), 200, static_cast<std::uint8_t>(255 - i * 40), 255);
    Matrix4x4f camera;
    // A moved and turned camera, so that all parts of the transform take part in the comparison.
    camera.SetTRInverse(Vector3f(1, -2, 3), Quaternionf(0.1f, 0.2f, 0.3f, 0.927f));
    // Begins with the shortest possible strip. From 9 points on, one segment has no direction.
    for (const int count : {2, 3, 4, 5, 6, 9, 13, 64})
    {
        for (const bool withGradient : {false, true})
        {
            SCOPED_TRACE(testing::Message() << count << " " << withGradient);
            std::vector<Vector3f> points;
            for (int i = 0; i < count; ++i)
                points.emplace_back(std::cos(i * 0.7f) * 3, std::sin(i * 1.3f), 5.0f + i * 0.25f);
            // A repeated point gives a segment without direction.
            if (count > 6)
                points[5] = points[4];
            LineParameters parameters;
            parameters.cameraTransform = camera;
            parameters.startWidth = 0.3f;
            parameters.endWidth = 1.7f;
            parameters.m_StartColor = ColorRGBA32(10, 20, 250, 255);
            parameters.m_EndColor = ColorRGBA32(240, 100, 3, 7);
            parameters.gradient = withGradient ? &gradient : nullptr;
            const BuiltStrip strip = Build(parameters, points);
            const std::vector<LineVertex> expected = ReferenceStrip(parameters, points);
            ASSERT_EQ(strip.vertices.size(), expected.size());
            // Counts the differing vertices, so that a broken builder gives one failure for each
            // case and not one for each vertex.
            int different = 0;
            for (std::size_t v = 0; v < expected.size(); ++v)
            {
                const LineVertex& a = strip.vertices[v];
                const LineVertex& b = expected[v];
                different += !(SameBits(a.position.x, b.position.x) && SameBits(a.position.y, b.position.y) &&
                               SameBits(a.position.z, b.position.z) && a.color == b.color &&
                               SameBits(a.uv.x, b.uv.x) && SameBits(a.uv.y, b.uv.y));
            }
            EXPECT_EQ(different, 0);
            // Gathered from the points as given, before the camera transform, and with no width
            // added. The comparison below is exact, as taking minimum and maximum does not round.
            MinMaxBox box;
            for (const Vector3f& point : points)
            {
                box.m_Min = Min(box.m_Min, point);
                box.m_Max = Max(box.m_Max, point);
            }
            EXPECT_EQ(strip.bounds.m_Min, box.m_Min);
            EXPECT_EQ(strip.bounds.m_Max, box.m_Max);
        }
    }
}

TEST(LineStripTest, TwoPointsGiveOneQuadWithTheFullWidthsColoursAndTextureTable)
{
    LineParameters parameters;
    parameters.startWidth = 2.0f;
    parameters.endWidth = 4.0f;
    parameters.m_StartColor = ColorRGBA32(0, 10, 20, 255);
    parameters.m_EndColor = ColorRGBA32(255, 100, 200, 0);
    // For the first point p = (0, 0, -5) and d = (-1, 0, 0), so the cross product gives x = 0 and
    // y = (-1) * (-5) = 5, or (0, 1) after scaling. With half widths of 1 and 2 the vertices lie
    // at y = -1 and 1, then at -2 and 2.
    const BuiltStrip strip = Build(parameters, {Vector3f(0, 0, -5), Vector3f(1, 0, -5)});
    ASSERT_EQ(strip.vertices.size(), 4u);
    // The segment runs along x, seen from the origin: the sides go along y.
    const Vector3f positions[4] = {Vector3f(0, -1, -5), Vector3f(0, 1, -5), Vector3f(1, -2, -5),
                                   Vector3f(1, 2, -5)};
    const Vector2f uvs[4] = {Vector2f(0, 1), Vector2f(0, 0), Vector2f(1, 1), Vector2f(1, 0)};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_TRUE(Near(strip.vertices[i].position, positions[i]));
        EXPECT_EQ(strip.vertices[i].uv.x, uvs[i].x);
        EXPECT_EQ(strip.vertices[i].uv.y, uvs[i].y);
        // At t = 0 and t = 1 one of the two weights is zero, so the ends carry the given colours
        // unchanged.
        EXPECT_EQ(strip.vertices[i].color, i < 2 ? parameters.m_StartColor : parameters.m_EndColor);
    }
    // The box has no height although the ribbon reaches from y = -2 to 2: the width does not count
    // towards the bounds.
    EXPECT_TRUE(Near(strip.bounds.m_Min, Vector3f(0, 0, -5)));
    EXPECT_TRUE(Near(strip.bounds.m_Max, Vector3f(1, 0, -5)));
}

TEST(LineStripTest, ColoursWidthsAndUInterpolateByPointIndex)
{
    LineParameters parameters;
    parameters.startWidth = 0.0f;
    parameters.endWidth = 2.0f;
    parameters.m_StartColor = ColorRGBA32(0, 255, 0, 255);
    parameters.m_EndColor = ColorRGBA32(255, 0, 0, 255);
    // Unevenly spaced: the middle point still sits at t = 0.5.
    const BuiltStrip strip =
        Build(parameters, {Vector3f(0, 0, -5), Vector3f(0.1f, 0, -5), Vector3f(3, 0, -5)});
    // Vertices come in pairs, so the second point owns numbers 2 and 3.
    const LineVertex& middle = strip.vertices[2];
    // Half of 255 is 127.5, which becomes 128 in both channels.
    EXPECT_EQ(middle.color, ColorRGBA32(128, 128, 0, 255));
    EXPECT_EQ(middle.uv.x, 0.5f);
    // The width at t = 0.5 is 1, so the minus side lies 0.5 below the point.
    EXPECT_TRUE(Near(middle.position, Vector3f(0.1f, -0.5f, -5)));
    // The last point takes the last segment's direction.
    EXPECT_TRUE(Near(strip.vertices[5].position, Vector3f(3, 1, -5)));
}

TEST(LineStripTest, ACoincidentOrViewAlignedSegmentHasNoWidth)
{
    LineParameters parameters;
    // Both points are the same, so the direction is zero and neither end gets an offset.
    const BuiltStrip repeated = Build(parameters, {Vector3f(1, 1, -5), Vector3f(1, 1, -5)});
    for (const LineVertex& vertex : repeated.vertices)
        EXPECT_TRUE(Near(vertex.position, Vector3f(1, 1, -5)));
    // Pointing straight away from the camera.
    const BuiltStrip along = Build(parameters, {Vector3f(1, 1, -5), Vector3f(2, 2, -10)});
    // p = (1, 1, -5) and d = (-1, -1, 5) are parallel, so their cross product is zero; the same
    // holds for the second point.
    EXPECT_TRUE(Near(along.vertices[0].position, along.vertices[1].position));
    EXPECT_TRUE(Near(along.vertices[2].position, along.vertices[3].position));
}

TEST(LineStripTest, TheOffsetIsParallelToTheImagePlaneWithTheHalfWidthAsLength)
{
    // The camera at (0, 0, 10) looking back at the origin.
    Matrix4x4f camera;
    camera.SetTranslate(Vector3f(0, 0, -10));
    LineParameters parameters;
    parameters.cameraTransform = camera;
    parameters.startWidth = parameters.endWidth = 3.0f;
    // In camera space the points are (0, 0, -10) and (1, 1, -14), so the segment also runs in
    // depth. The offsets must still have no z.
    const BuiltStrip strip = Build(parameters, {Vector3f(0, 0, 0), Vector3f(1, 1, -4)});
    for (int point = 0; point < 2; ++point)
    {
        // From the minus side to the plus side is twice the half width, hence the full 3 below.
        const Vector3f side = strip.vertices[point * 2 + 1].position - strip.vertices[point * 2].position;
        EXPECT_FLOAT_EQ(side.z, 0.0f);
        EXPECT_NEAR(Magnitude(side), 3.0f, 1e-4f);
    }
    // The box holds the points as given, not in camera space.
    EXPECT_TRUE(Near(strip.bounds.m_Max, Vector3f(1, 1, 0)));
}

TEST(LineStripTest, TheGradientStaysBetweenItsKeysAndTheTailMissesTheLastKey)
{
    Gradient gradient;
    for (int i = 0; i < 4; ++i)
        gradient.m_Color[i] = ColorRGBA32(255, 255, 255, 255);
    // Only the alpha of the last key differs, so the colour channels must stay at 255 all along.
    gradient.m_Color[4] = ColorRGBA32(255, 255, 255, 0);
    EXPECT_EQ(EvaluateGradient(gradient, 0.0f), ColorRGBA32(255, 255, 255, 255));
    // 255 + floor(-255 * 255 / 256).
    EXPECT_EQ(EvaluateGradient(gradient, 1.0f).a, 0);
    // A position below zero is held at the first key and does not extrapolate past it.
    EXPECT_EQ(EvaluateGradient(gradient, -3.0f), gradient.m_Color[0]);

    Gradient ramp;
    for (int i = 0; i < 5; ++i)
        ramp.m_Color[i] =
            ColorRGBA32(static_cast<std::uint8_t>(i * 60), static_cast<std::uint8_t>(240 - i * 60), 0, 255);
    // The step is 1/32, which a float holds exactly, so the loop reaches 1.0 itself.
    for (float t = 0.0f; t <= 1.0f; t += 0.03125f)
    {
        const ColorRGBA32 c = EvaluateGradient(ramp, t);
        // 262143 is 4 * 65536 - 1, so the upper bits give the segment, 0 to 3. At t = 1 that is
        // 262143 >> 16 = 3. At t = 0.25 it is 65535 >> 16 = 0, still the first segment.
        const int key = std::min(static_cast<int>(t * 262143.0f) >> 16, 3);
        SCOPED_TRACE(t);
        // Red rises and green falls from key to key, so the bounds of the two channels are the
        // other way round.
        EXPECT_GE(c.r, ramp.m_Color[key].r);
        EXPECT_LE(c.r, ramp.m_Color[key + 1].r);
        EXPECT_LE(c.g, ramp.m_Color[key].g);
        EXPECT_GE(c.g, ramp.m_Color[key + 1].g);
    }
    LineParameters parameters;
    parameters.gradient = &gradient;
    // Differs from the gradient's last key in red, green and blue, so the white end vertex below
    // shows that the gradient replaces the start and end colours.
    parameters.m_EndColor = ColorRGBA32(0, 0, 0, 0);
    const BuiltStrip strip = Build(parameters, {Vector3f(0, 0, -5), Vector3f(1, 0, -5)});
    EXPECT_EQ(strip.vertices[3].color, ColorRGBA32(255, 255, 255, 0));
    EXPECT_EQ(strip.vertices[0].color, ColorRGBA32(255, 255, 255, 255));
}

TEST_F(RendererTest, ANewLineHasTwoPointsAndItsCountDecidesWhetherItIsShown)
{
    LineRenderer& line = *MakeGameObject({"LineRenderer"}).QueryComponent<LineRenderer>();
    ASSERT_EQ(line.GetVertexCount(), 2);
    EXPECT_TRUE(Near(line.GetPositions()[1], Vector3f(0, 0, 1)));
    EXPECT_TRUE(line.GetUseWorldSpace());
    EXPECT_EQ(line.GetParameters().m_StartColor, ColorRGBA32(255, 255, 255, 255));
    EXPECT_EQ(line.GetParameters().startWidth, 1.0f);
    EXPECT_TRUE(line.GetVisible());
    // Being visible is not enough: the line enters the scene only with a pass of updates.
    UpdateQueuedRenderers();
    EXPECT_TRUE(line.IsInScene());

    // One point makes no segment. The line leaves the scene at once, without waiting for the next
    // pass.
    line.SetVertexCount(1);
    EXPECT_FALSE(line.GetVisible());
    EXPECT_FALSE(line.IsInScene());
    line.SetVertexCount(0);
    EXPECT_FALSE(line.GetVisible());
    // Without points there is nothing to enclose, and the box must come out as zero instead of as
    // an inverted or infinite one.
    AABB empty;
    line.GetWorldAABB(empty);
    EXPECT_TRUE(Near(empty.m_Center, Vector3f(0, 0, 0)) && Near(empty.m_Extent, Vector3f(0, 0, 0)));
    line.SetVertexCount(2);
    line.SetPosition(1, Vector3f(4, 5, 6));
    // Growing the line keeps the points it already has, so the position set before is still there.
    line.SetVertexCount(5);
    EXPECT_TRUE(line.GetVisible());
    ASSERT_EQ(line.GetVertexCount(), 5);
    EXPECT_TRUE(Near(line.GetPositions()[1], Vector3f(4, 5, 6)));

    // Out-of-range channels are clamped: 2.0 becomes 255 and -1.0 becomes 0. NaN becomes 0 too,
    // and 0.5 gives 128.
    line.SetColors(ColorRGBAf(2.0f, 0.5f, -1.0f, NAN), ColorRGBAf(0, 0, 0, 1));
    EXPECT_EQ(line.GetParameters().m_StartColor, ColorRGBA32(255, 128, 0, 0));
}

TEST_F(RendererTest, SetPositionOutOfRangeIsReportedAndChangesNoPointButStillQueues)
{
    LineRenderer& line = *MakeGameObject({"LineRenderer"}).QueryComponent<LineRenderer>();
    // Empties the queue first, so that finding the line queued below can only come from
    // SetPosition.
    UpdateQueuedRenderers();
    // A new line has two points: 2 is the first index past them and -1 the nearest before them.
    for (int index : {-1, 2, 1000})
    {
        SCOPED_TRACE(index);
        LogCapture log;
        line.SetPosition(index, Vector3f(9, 9, 9));
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Entries()[0].message, "LineRenderer.SetPosition index out of bounds!");
        // The message names no object, and its file and line are fixed values that the test pins
        // down.
        EXPECT_EQ(log.Entries()[0].instanceID, 0);
        EXPECT_EQ(log.Entries()[0].file, "Runtime/Filters/Misc/LineRenderer");
        EXPECT_EQ(log.Entries()[0].line, 58);
        EXPECT_TRUE(line.IsQueuedForUpdate());
        // Takes the line off the queue again, so that the next index starts from the same state.
        UpdateQueuedRenderers();
    }
    EXPECT_TRUE(Near(line.GetPositions()[0], Vector3f(0, 0, 0)));
    EXPECT_TRUE(Near(line.GetPositions()[1], Vector3f(0, 0, 1)));
}

TEST_F(RendererTest, LineBoundsFollowTheSpaceOfThePositionsAndIgnoreTheWidth)
{
    GameObject& gameObject = MakeGameObject({"LineRenderer"});
    Transform& transform = *gameObject.QueryComponent<Transform>();
    transform.SetLocalPosition(Vector3f(10, 0, 0));
    transform.SetLocalScale(Vector3f(2, 2, 2));
    LineRenderer& line = *gameObject.QueryComponent<LineRenderer>();
    // Much wider than the points are apart, so any width that got into the box would show.
    line.SetWidth(50, 50);
    line.SetPosition(0, Vector3f(-1, 0, 0));
    line.SetPosition(1, Vector3f(1, 2, 0));
    AABB world, local;
    line.GetWorldAABB(world);
    line.GetLocalAABB(local);
    // The points span -1 to 1 in x and 0 to 2 in y and are already in world space, so the
    // transform plays no part.
    EXPECT_TRUE(Near(world.m_Center, Vector3f(0, 1, 0)));
    EXPECT_TRUE(Near(world.m_Extent, Vector3f(1, 1, 0)));
    // Converted through the inverse transform: ((0, 1, 0) - (10, 0, 0)) / 2 = (-5, 0.5, 0), and
    // the extent is halved as well.
    EXPECT_TRUE(Near(local.m_Center, Vector3f(-5, 0.5f, 0)));
    EXPECT_TRUE(Near(local.m_Extent, Vector3f(0.5f, 0.5f, 0)));

    // Not converted: the same numbers now in local space.
    line.SetUseWorldSpace(false);
    line.GetWorldAABB(world);
    line.GetLocalAABB(local);
    // Now the transform applies to the points: (0, 1, 0) * 2 + (10, 0, 0) = (10, 2, 0), with the
    // extent doubled.
    EXPECT_TRUE(Near(world.m_Center, Vector3f(10, 2, 0)));
    EXPECT_TRUE(Near(world.m_Extent, Vector3f(2, 2, 0)));
    EXPECT_TRUE(Near(local.m_Center, Vector3f(0, 1, 0)));

    // The scene reads them at the next update.
    UpdateQueuedRenderers();
    ASSERT_TRUE(line.IsInScene());
    EXPECT_TRUE(Near(line.GetSceneNode().worldAABB.m_Center, Vector3f(10, 2, 0)));
    // The local box now reaches from 0 to 4 in y. Its centre of 2, scaled by 2, puts the scene's
    // centre at 4.
    line.SetPosition(1, Vector3f(1, 4, 0));
    UpdateQueuedRenderers();
    EXPECT_TRUE(Near(line.GetSceneNode().worldAABB.m_Center, Vector3f(10, 4, 0)));
}

TEST_F(RendererTest, LinesStoreTheirLayoutAndReadTheOldWorldSpaceName)
{
    LineRenderer& line = *MakeGameObject({"LineRenderer"}).QueryComponent<LineRenderer>();
    const TypeTree tree = serializetest::GenerateTypeTree(line);
    // The name, type and flags of each field the class adds itself, in stored order.
    const StoredField own[] = {{"m_Positions", "vector", 0x800},
                               {"m_Parameters", "LineParameters", 0x800},
                               {"m_UseWorldSpace", "bool", 0}};
    ExpectOwnFields(tree, own);
    const TypeTree& parameters = *FindChild(tree, "m_Parameters");
    ASSERT_EQ(parameters.m_Children.size(), 4u);
    const TypeTree& startColor = *FindChild(parameters, "m_StartColor");
    EXPECT_EQ(startColor.m_Type, "ColorRGBA");
    EXPECT_EQ(startColor.m_MetaFlag, 0x800u | kTransferUsingFlowMappingStyle);
    EXPECT_EQ(startColor.m_Version, 2);

    line.SetUseWorldSpace(false);
    line.SetWidth(0.25f, 3.0f);
    line.SetColors(ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 0, 1, 0.5f));
    line.SetVertexCount(3);
    line.SetPosition(2, Vector3f(7, 8, 9));
    const std::vector<UInt8> bytes = serializetest::WriteObject(line);
    // A copy of the tree under the old field name. It describes the same bytes, since only the
    // name differs.
    TypeTree renamed = tree;
    for (TypeTree& child : renamed.m_Children)
    {
        if (child.m_Name == "m_UseWorldSpace")
            child.m_Name = "m_WorldSpace";
    }
    // The fields end the stream unaligned: the end colour's bytes in order,
    // then the flag.
    ASSERT_GT(bytes.size(), 5u);
    const std::vector<UInt8> tail(bytes.end() - 5, bytes.end());
    EXPECT_EQ(tail, (std::vector<UInt8>{0, 0, 255, 128, 0}));
    // The plain read goes by the current layout; the tolerant one goes by the renamed tree and
    // must accept the old name for the flag.
    for (bool tolerant : {false, true})
    {
        SCOPED_TRACE(tolerant);
        LineRenderer* loaded = NewObject<LineRenderer>();
        loaded->ResetToDefaults();
        const bool read = tolerant ? serializetest::ReadObjectTolerantly(*loaded, renamed, bytes)
                                   : serializetest::ReadObject<StreamReadTransfer>(*loaded, bytes);
        ASSERT_TRUE(read);
        // A new line starts in world space, so the false has to come from the data.
        EXPECT_FALSE(loaded->GetUseWorldSpace());
        ASSERT_EQ(loaded->GetVertexCount(), 3);
        EXPECT_TRUE(Near(loaded->GetPositions()[2], Vector3f(7, 8, 9)));
        EXPECT_EQ(loaded->GetParameters().endWidth, 3.0f);
        EXPECT_EQ(loaded->GetParameters().m_EndColor, ColorRGBA32(0, 0, 255, 128));
        DestroyObjectLocked(loaded);
    }
}

TEST_F(RendererTest, AStoredPointCountPastTheDataFailsTheReadWithoutAllocatingIt)
{
    LineRenderer& line = *MakeGameObject({"LineRenderer"}).QueryComponent<LineRenderer>();
    line.SetVertexCount(3);
    std::vector<UInt8> bytes = serializetest::WriteObject(line);
    // The count sits before three points, two widths, two colours and the flag.
    const std::size_t countAt = bytes.size() - (4 + 3 * 12 + 8 + 8 + 1);
    // The largest signed value, one that would turn negative as a signed number, and one more than
    // is stored. Four points take 48 of the 53 bytes behind the count, so in the last case the
    // data runs out only in the fields that follow.
    for (const std::uint32_t count : {0x7FFFFFFFu, 0x80000000u, 4u})
    {
        SCOPED_TRACE(count);
        std::memcpy(&bytes[countAt], &count, sizeof(count));
        LineRenderer* loaded = NewObject<LineRenderer>();
        LogCapture log;
        EXPECT_FALSE(serializetest::ReadObject<StreamReadTransfer>(*loaded, bytes));
        // Four points may have been taken before the read failed, but a huge count must not have
        // sized the array.
        EXPECT_LE(loaded->GetVertexCount(), 4);
        DestroyObjectLocked(loaded);
    }
}

namespace
{
constexpr int kLineImageSize = 32;

// Joins the OpenGL device fixture with a world of game objects, so that a line can be drawn for
// real and its pixels read back. Draw sets up a fixed view and calls Render directly, and LitRows
// turns the image into rows that can be compared.
class LineDrawing : public GfxDeviceGL, public RendererWorld
{
protected:
    void SetUp() override
    {
        GfxDeviceGL::SetUp();
        // The device comes up before the world and goes down after it, so the line renderers exist
        // only while there is a device.
        BeginWorld();
        SetCameraManager(&cameras);
        cameras.camera = MakeGameObject({"Camera"}).QueryComponent<Camera>();
        channels.Bind(0, 1);
        channels.Bind(2, 2);
    }
    void TearDown() override
    {
        // Forgets the camera before the world that holds it ends, and takes the manager, a member
        // of this fixture, out of its global place.
        cameras.camera = nullptr;
        EndWorld();
        SetCameraManager(nullptr);
        GfxDeviceGL::TearDown();
    }

    // The camera at the origin looking down -z through [-1, 1]^2.
    std::vector<std::uint8_t> Draw(LineRenderer& line)
    {
        Matrix4x4f projection;
        projection.SetOrtho(-1, 1, -1, 1, -10, 10);
        device->SetProjectionMatrix(projection);
        device->SetViewMatrix(Matrix4x4f::identity);
        device->SetViewport(0, 0, kLineImageSize, kLineImageSize);
        // A black background: with a red or white line, the red channel alone tells whether a
        // pixel is covered.
        device->Clear(kClearColor | kClearDepth, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        // Called directly and not through the scene, so neither queueing nor culling decides what
        // is drawn.
        line.Render(0, channels);
        std::vector<std::uint8_t> pixels(kLineImageSize * kLineImageSize * 4);
        EXPECT_TRUE(device->ReadScreenPixels(0, 0, kLineImageSize, kLineImageSize, pixels.data()));
        return pixels;
    }
    // The lit rows of the image's middle column.
    static std::vector<int> LitRows(const std::vector<std::uint8_t>& pixels)
    {
        std::vector<int> rows;
        for (int y = 0; y < kLineImageSize; ++y)
        {
            // Four bytes per pixel, of which the first is red; column 16 is the middle one of 32.
            if (pixels[(y * kLineImageSize + kLineImageSize / 2) * 4] > 128)
                rows.push_back(y);
        }
        return rows;
    }

    CurrentCamera cameras;
    ChannelAssigns channels;
};
} // namespace

TEST_F(LineDrawing, ALineDrawsFacingTheCameraInWorldOrLocalSpace)
{
    GameObject& gameObject = MakeGameObject({"LineRenderer"});
    LineRenderer& line = *gameObject.QueryComponent<LineRenderer>();
    // In front of the camera, which looks along +z.
    line.SetPosition(0, Vector3f(-2, 0, 5));
    line.SetPosition(1, Vector3f(2, 0, 5));
    line.SetWidth(0.5f, 0.5f);
    line.SetColors(ColorRGBAf(1, 0, 0, 1), ColorRGBAf(1, 0, 0, 1));
    // A quarter of the height: rows 12 to 19.
    const std::vector<int> world = LitRows(Draw(line));
    ASSERT_FALSE(world.empty());
    EXPECT_EQ(world.front(), 12);
    EXPECT_EQ(world.back(), 19);

    // Local space: moved up by the transform, the scale stretches the points
    // but not the width.
    gameObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, 0.5f, 0));
    gameObject.QueryComponent<Transform>()->SetLocalScale(Vector3f(1, 3, 1));
    line.SetUseWorldSpace(false);
    const std::vector<int> local = LitRows(Draw(line));
    ASSERT_FALSE(local.empty());
    // The centre at y = 0.5 falls on 16 + 0.5 * 16 = 24, with four rows on each side: 20 to 27.
    // Had the width been scaled by 3 as well, 24 rows would be lit.
    EXPECT_EQ(local.front(), 20);
    EXPECT_EQ(local.back(), 27);

    // Nothing without a camera being rendered.
    cameras.camera = nullptr;
    EXPECT_TRUE(LitRows(Draw(line)).empty());
}

namespace
{
// Samples are taken and dropped only in a pass of renderer updates, at the time the clock shows. A
// test therefore moves the object, sets the clock and runs a pass, through MoveTo or UpdateAt, and
// then looks at the sample count.
class TrailTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        // Installed before the trail is made, so that the trail sees only the test's time from the
        // start.
        SetTimeManagerInterface(&clock);
        gameObject = &MakeGameObject({"TrailRenderer"});
        trail = gameObject->QueryComponent<TrailRenderer>();
        transform = gameObject->QueryComponent<Transform>();
    }
    void TearDown() override
    {
        // The clock is a member of the fixture and is gone after the test, so the global pointer
        // must not outlast it.
        SetTimeManagerInterface(nullptr);
        RendererTest::TearDown();
    }
    // One pass of renderer updates at the time, after a move when given.
    void UpdateAt(double time)
    {
        clock.time = time;
        UpdateQueuedRenderers();
    }
    void MoveTo(const Vector3f& position, double time)
    {
        // The move comes before the pass, which then samples the new place at the new time.
        transform->SetLocalPosition(position);
        UpdateAt(time);
    }

    FakeClock clock;
    GameObject* gameObject = nullptr;
    TrailRenderer* trail = nullptr;
    Transform* transform = nullptr;
};
} // namespace

TEST_F(TrailTest, ANewTrailSamplesOnceAndExpiresStrictlyAfterItsTime)
{
    EXPECT_EQ(trail->GetTime(), 5.0f);
    EXPECT_EQ(trail->GetMinVertexDistance(), 0.1f);
    EXPECT_EQ(trail->GetColors().m_Color[4], ColorRGBA32(255, 255, 255, 0));
    EXPECT_FALSE(trail->GetVisible());
    // Reset asks for a first sample before any move.
    UpdateAt(0.0);
    EXPECT_EQ(trail->GetSampleCount(), 1);
    // Standing still takes nothing; the trail keeps itself queued.
    UpdateAt(1.0);
    // An unmoved object adds no sample, however much time passes.
    EXPECT_EQ(trail->GetSampleCount(), 1);
    EXPECT_TRUE(trail->IsQueuedForUpdate());
    MoveTo(Vector3f(1, 0, 0), 2.0);
    MoveTo(Vector3f(2, 0, 0), 3.0);
    // Samples now exist from the times 0, 2 and 3. Three is the smallest number with which the
    // trail shows.
    EXPECT_EQ(trail->GetSampleCount(), 3);
    EXPECT_TRUE(trail->GetVisible());
    // Exactly the lifetime later the oldest stays; any later it goes, and with
    // two samples left the trail hides.
    UpdateAt(5.0);
    // The oldest sample is from time 0 and the lifetime is 5, so its age equals the limit without
    // exceeding it.
    EXPECT_EQ(trail->GetSampleCount(), 3);
    UpdateAt(5.001);
    EXPECT_EQ(trail->GetSampleCount(), 2);
    EXPECT_FALSE(trail->GetVisible());
    // While time stands still nothing expires.
    UpdateAt(5.001);
    EXPECT_EQ(trail->GetSampleCount(), 2);
    UpdateAt(100.0);
    // Nothing keeps a last sample alive: the history can run empty.
    EXPECT_EQ(trail->GetSampleCount(), 0);
    // After the history emptied, the first move samples whatever the distance.
    trail->SetMinVertexDistance(1000.0f);
    // The move is only 0.01 long against a minimum of 1000, and a sample is still taken because
    // there is none to measure from.
    MoveTo(Vector3f(2.01f, 0, 0), 101.0);
    EXPECT_EQ(trail->GetSampleCount(), 1);
}

TEST_F(TrailTest, TheMinimumDistanceIsComparedSquared)
{
    UpdateAt(0.0);
    // The minimum distance, the place moved to and the number of samples the move should add. The
    // cases build on each other: a sample added by one is the newest for the next.
    struct Case
    {
        float minDistance;
        Vector3f to;
        int added;
    };
    // Every case moves the object; the newest sample starts at the origin.
    const Case cases[] = {{-0.4f, Vector3f(0.5f, 0, 0), 1},
                          {-0.6f, Vector3f(1.0f, 0, 0), 0},
                          {0.5f, Vector3f(0.0f, 0, 0), 0},
                          // Back onto the newest sample.
                          {0.0f, Vector3f(0.5f, 0, 0), 0},
                          {0.0f, Vector3f(0.5001f, 0, 0), 1}};
    double time = 0.0;
    // -0.4 squares to 0.16, less than 0.5 * 0.5 = 0.25, so the sign is lost and the move counts.
    // -0.6 gives 0.36 and blocks the same distance. With 0.5 both sides are 0.25, and an equal
    // distance is not enough. A minimum of 0 still needs some movement.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.minDistance);
        trail->SetMinVertexDistance(c.minDistance);
        const int before = trail->GetSampleCount();
        // Time stands still so that nothing expires.
        transform->SetLocalPosition(c.to);
        UpdateAt(time);
        // A difference, because the samples of earlier cases stay in the trail.
        EXPECT_EQ(trail->GetSampleCount() - before, c.added);
    }
}

TEST_F(TrailTest, ATimeOfZeroOrLessNeverShows)
{
    trail->SetTime(0.0f);
    UpdateAt(0.0);
    for (int step = 1; step <= 4; ++step)
    {
        MoveTo(Vector3f(static_cast<float>(step), 0, 0), step);
        // The sample of the step before is older than zero and goes, while the new one has age
        // zero and stays. The trail never gets past one sample.
        EXPECT_EQ(trail->GetSampleCount(), 1);
        EXPECT_FALSE(trail->GetVisible());
    }
    // A negative time expires every sample at the next update, not the one taking it.
    trail->SetTime(-1.0f);
    // The clock stays at 4, so the older sample has age 0, which already exceeds -1.
    MoveTo(Vector3f(10, 0, 0), 4.0);
    EXPECT_EQ(trail->GetSampleCount(), 1);
    UpdateAt(4.0);
    EXPECT_EQ(trail->GetSampleCount(), 0);
}

TEST_F(TrailTest, AutodestructArmsWithThreeSamplesAndDestroysTheObjectWhenTheTrailDies)
{
    DelayedCallManager* delayedCalls = NewObject<DelayedCallManager>();
    // The destruction is carried out as a delayed call, so the manager has to be in its slot
    // before the trail dies.
    ASSERT_TRUE(SetManagerInSlot(kDelayedCallManagerSlot, delayedCalls));
    SetWorldPlaying(true);
    // A second object with its own trail, because the fixture's is needed for the later half of
    // the test. Both trails take part in every pass.
    GameObject* dying = CreateGameObjectWithComponents("Dying", {"Transform", "TrailRenderer"});
    TrailRenderer& own = *dying->QueryComponent<TrailRenderer>();
    Transform& ownTransform = *dying->QueryComponent<Transform>();
    // Kept because the pointer cannot be used once the object is destroyed; the lookup by ID tells
    // whether it is still there.
    const int dyingID = dying->GetInstanceID();
    own.SetAutodestruct(true);
    EXPECT_EQ(own.GetAutodestructState(), TrailRenderer::kAutodestructOn);
    UpdateAt(0.0);
    ownTransform.SetLocalPosition(Vector3f(1, 0, 0));
    UpdateAt(0.5);
    // Two samples do not arm it: a trail that has never been visible must not destroy its object.
    EXPECT_EQ(own.GetAutodestructState(), TrailRenderer::kAutodestructOn);
    ownTransform.SetLocalPosition(Vector3f(2, 0, 0));
    UpdateAt(1.0);
    EXPECT_EQ(own.GetAutodestructState(), TrailRenderer::kAutodestructArmed);
    EXPECT_TRUE(own.GetAutodestruct());

    // Switching it on again disarms until more than two samples are counted.
    own.SetAutodestruct(true);
    EXPECT_EQ(own.GetAutodestructState(), TrailRenderer::kAutodestructOn);
    // No move is needed: the three samples are still there and are counted again in this pass.
    UpdateAt(1.0);
    EXPECT_EQ(own.GetAutodestructState(), TrailRenderer::kAutodestructArmed);

    // A load that says true keeps it armed; false switches it off.
    const std::vector<UInt8> bytes = serializetest::WriteObject(own);
    ASSERT_TRUE(serializetest::ReadObject<StreamReadTransfer>(own, bytes));
    EXPECT_EQ(own.GetAutodestructState(), TrailRenderer::kAutodestructArmed);

    // The trail dies out: the destruction runs at the next pass of delayed calls.
    UpdateAt(5.6);
    EXPECT_FALSE(own.GetVisible());
    // The object outlives the pass that asked, so it is not destroyed in the middle of the
    // renderer updates.
    ASSERT_NE(Object::LookupInstanceIDNoLock(dyingID), nullptr);
    delayedCalls->Update(kDelayedCallFrame);
    EXPECT_EQ(Object::LookupInstanceIDNoLock(dyingID), nullptr);

    // Switched off while armed: nothing is requested.
    trail->SetAutodestruct(true);
    UpdateAt(6.0);
    MoveTo(Vector3f(1, 0, 0), 6.5);
    MoveTo(Vector3f(2, 0, 0), 7.0);
    MoveTo(Vector3f(3, 0, 0), 7.5);
    ASSERT_EQ(trail->GetAutodestructState(), TrailRenderer::kAutodestructArmed);
    trail->SetAutodestruct(false);
    // Stores the state while it is off. It is switched on again afterwards, so the off found after
    // the read has to come from the data.
    const std::vector<UInt8> off = serializetest::WriteObject(*trail);
    trail->SetAutodestruct(true);
    ASSERT_TRUE(serializetest::ReadObject<StreamReadTransfer>(*trail, off));
    EXPECT_EQ(trail->GetAutodestructState(), TrailRenderer::kAutodestructOff);
    // All samples expire, just as with the first object, but this time no destruction is
    // requested.
    UpdateAt(100.0);
    delayedCalls->Update(kDelayedCallFrame);
    EXPECT_NE(Object::LookupInstanceIDNoLock(gameObject->GetInstanceID()), nullptr);

    SetWorldPlaying(false);
    // The slot is emptied before the manager is destroyed, so that it never refers to a dead
    // object.
    SetManagerInSlot(kDelayedCallManagerSlot, nullptr);
    DestroyObjectLocked(delayedCalls);
}

TEST_F(TrailTest, TrailBoundsGrowWithSamplesAndAreLocalToTheUnscaledTransform)
{
    UpdateAt(0.0);
    MoveTo(Vector3f(4, 0, 0), 0.5);
    MoveTo(Vector3f(4, 2, 0), 1.0);
    // Shown with the third sample, the trail joins the scene at the next pass.
    UpdateAt(1.0);
    ASSERT_TRUE(trail->IsInScene());
    AABB world;
    trail->GetWorldAABB(world);
    // From the first box, the point at the origin.
    EXPECT_TRUE(Near(world.GetMin(), Vector3f(0, 0, 0)));
    EXPECT_TRUE(Near(world.GetMax(), Vector3f(4, 2, 0)));
    EXPECT_TRUE(Near(trail->GetSceneNode().worldAABB.m_Center, world.m_Center));
    // Set after the samples were taken: neither their world positions nor the expected local box
    // follow the scale.
    transform->SetLocalScale(Vector3f(3, 3, 3));
    AABB local;
    trail->GetLocalAABB(local);
    // The world centre (2, 1, 0) minus the object's position (4, 2, 0) gives (-2, -1, 0). Applying
    // the scale would divide this, and the extent below, by 3.
    EXPECT_TRUE(Near(local.m_Center, world.m_Center - Vector3f(4, 2, 0)));
    EXPECT_TRUE(Near(local.m_Extent, world.m_Extent));

    const TypeTree tree = serializetest::GenerateTypeTree(*trail);
    // The samples are not among the stored fields; only the settings are.
    const StoredField own[] = {{"m_Time", "float", 0x800},          {"m_StartWidth", "float", 0x800},
                               {"m_EndWidth", "float", 0x800},      {"m_Colors", "Gradient", 0x800},
                               {"m_MinVertexDistance", "float", 0}, {"m_Autodestruct", "bool", 0}};
    ExpectOwnFields(tree, own);
    const TypeTree& colors = *FindChild(tree, "m_Colors");
    // Each key is a field of its own with its index in the name, not an element of a stored array.
    ASSERT_EQ(colors.m_Children.size(), 5u);
    EXPECT_EQ(colors.m_Children.back().m_Name, "m_Color[4]");
}
