/*
 * Exercises the kit's cloth: hanging, falling, sleeping, tearing, pressure, collision with bodies,
 * and attachments to shapes. Grid holds both the input mesh and the buffers a cloth writes to, and
 * Desc ties them together by pointer. A test creates a cloth from that description, steps the
 * scene through Run, and then reads the result straight out of the grid's buffers. Those pointers
 * are why the vectors must have their final size before Desc is called. Tests that loop over
 * several cases share one scene and one grid, so they release the cloth and its actor at the end
 * of each round.
 */
#include "Runtime/Dynamics/PhysicsKitCloth.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr float kStep = 0.02f;
// Neighbouring vertices are 1/19, about 0.053, apart. The force radii and the bar's height below
// rely on that spacing.
constexpr int kSide = 20;

// A vertical square of kSide × kSide vertices, one unit wide, its top row at y = 0.
struct Grid
{
    // The rest shape, read when a cloth is created. The simulation writes to positions instead, so
    // a later cloth starts from the same square.
    std::vector<Vector3f> points;
    std::vector<std::uint32_t> triangles;
    std::vector<Vector3f> positions, normals;
    // 16 bits are enough for the 400 vertices, while the input triangles use 32.
    std::vector<std::uint16_t> indices;
    int vertexCount = 0, indexCount = 0;

    // Vertex 0 is the top left corner (-0.5, 0, 0), and the last, 399, is the bottom right corner
    // (0.5, -1, 0).
    Grid()
    {
        for (int row = 0; row < kSide; ++row)
            for (int column = 0; column < kSide; ++column)
                points.emplace_back(column / float(kSide - 1) - 0.5f, -row / float(kSide - 1), 0.0f);
        for (int row = 0; row + 1 < kSide; ++row)
            for (int column = 0; column + 1 < kSide; ++column)
            {
                // a and b are neighbours in one row, with c and d right below them. Each of the 19
                // × 19 squares gives two triangles, 722 in all, or 2166 indices.
                const std::uint32_t a = row * kSide + column, b = a + 1, c = a + kSide, d = c + 1;
                triangles.insert(triangles.end(), {a, c, b, b, c, d});
            }
        // Room for exactly the untorn cloth. Tearing adds vertices, so a test of it has to enlarge
        // these first.
        positions.resize(points.size());
        normals.resize(points.size());
        indices.resize(triangles.size());
    }

    // Holds pointers into this grid. Changing a value in the vectors is seen through the
    // description, but resizing one afterwards may leave it pointing at freed memory.
    KitClothDesc Desc()
    {
        KitClothDesc desc;
        desc.points = points.data();
        desc.vertexCount = int(points.size());
        desc.triangles = triangles.data();
        desc.triangleCount = int(triangles.size() / 3);
        desc.receive = {positions.data(), normals.data(), int(positions.size()),
                        &vertexCount,     indices.data(), int(indices.size()),
                        &indexCount};
        desc.thickness = 0.02f;
        return desc;
    }
};

class KitClothTest : public ::testing::Test
{
protected:
    KitClothTest() { scene.SetGravity(Vector3f(0.0f, -9.81f, 0.0f)); }

    // A static box around the top row.
    KitShape& TopBar()
    {
        // No body description makes the actor static.
        KitActor* actor = scene.CreateActor(nullptr, nullptr);
        KitShapeDesc shape;
        // Half extents: the box reaches 0.02 above and below y = 0 and past both ends of the row.
        // The second row, at about -0.053, lies outside, so just the top 20 vertices are caught.
        shape.geometry.size = Vector3f(0.6f, 0.02f, 0.1f);
        return *actor->CreateShape(shape);
    }

    void Run(int steps)
    {
        for (int i = 0; i < steps; ++i)
            scene.Simulate(kStep);
    }

    KitScene scene;
    Grid grid;
};

TEST_F(KitClothTest, AttachedClothHangsAndWritesItsBuffers)
{
    KitCloth* cloth = scene.GetCloths().Create(grid.Desc());
    ASSERT_NE(cloth, nullptr);
    // The counts are filled in by Create, before the first simulation step.
    EXPECT_EQ(grid.vertexCount, kSide * kSide);
    EXPECT_EQ(grid.indexCount, int(grid.triangles.size()));
    cloth->AttachToShape(TopBar(), 0);
    EXPECT_EQ(cloth->GetAttachedNodeCount(), kSide);
    Run(50);
    EXPECT_FLOAT_EQ(grid.positions[0].y, 0.0f);
    EXPECT_NEAR(grid.positions[kSide * kSide - 1].y, -1.0f, 0.2f);
    EXPECT_GT(grid.positions[kSide * kSide - 1].y, -1.5f);
}

TEST_F(KitClothTest, FreeClothFallsUnlessAsleepOrWithoutGravity)
{
    KitCloth* cloth = scene.GetCloths().Create(grid.Desc());
    cloth->PutToSleep();
    Run(10);
    EXPECT_FLOAT_EQ(grid.positions[0].y, 0.0f);
    cloth->WakeUp(0.4f);
    // Clearing gravity before the next step keeps the woken cloth in place, which shows that
    // waking alone does not move it.
    cloth->SetFlags(cloth->GetFlags() & ~kKitClothGravity);
    Run(10);
    EXPECT_NEAR(grid.positions[0].y, 0.0f, 1e-4f);
    cloth->SetFlags(cloth->GetFlags() | kKitClothGravity);
    Run(10);
    // Ten steps are 0.2 s, in which free fall covers about 0.2. The limit of 0.05 leaves room for
    // damping.
    EXPECT_LT(grid.positions[0].y, -0.05f);
}

TEST_F(KitClothTest, DirectedForceMovesOnlyNodesInTheRadius)
{
    KitCloth* cloth = scene.GetCloths().Create(grid.Desc());
    cloth->SetFlags(cloth->GetFlags() & ~kKitClothGravity);
    // A radius of 0.01 is below the vertex spacing, so only the corner is pushed. A speed of 5
    // moves it up to 0.1 in one step, less what its neighbours hold back.
    cloth->AddDirectedForceAtPos(grid.points[0], Vector3f(0.0f, 0.0f, 5.0f), 0.01f, kKitVelocityChange);
    Run(1);
    EXPECT_GT(grid.positions[0].z, 0.02f);
    EXPECT_NEAR(grid.positions[kSide * kSide - 1].z, 0.0f, 1e-3f);
}

TEST_F(KitClothTest, ReleasedShapeLeavesTheAttachment)
{
    KitCloth* cloth = scene.GetCloths().Create(grid.Desc());
    KitShape& bar = TopBar();
    cloth->AttachToShape(bar, kKitClothAttachmentTwoWay);
    // Takes the bar's shape with it, so the reference must not be used afterwards. The cloth has
    // to drop its attached vertices, and then it falls freely.
    scene.ReleaseActor(bar.GetActor());
    EXPECT_EQ(cloth->GetAttachedNodeCount(), 0);
    Run(10);
    EXPECT_LT(grid.positions[0].y, -0.05f);
}

TEST_F(KitClothTest, InvalidDescriptionsMakeNoCloth)
{
    KitClothDesc outside = grid.Desc();
    // One past the last vertex, 399. The description made above sees the change, because it points
    // at this vector.
    grid.triangles[4] = kSide * kSide;
    EXPECT_EQ(scene.GetCloths().Create(outside), nullptr);
    // Another index in range, so the next refusal can come only from the density.
    grid.triangles[4] = 0;
    KitClothDesc noDensity = grid.Desc();
    noDensity.density = 0.0f;
    EXPECT_EQ(scene.GetCloths().Create(noDensity), nullptr);
    EXPECT_EQ(scene.GetCloths().GetCount(), 0);
}
TEST_F(KitClothTest, OverstretchedTearableClothSplitsWithinItsBuffers)
{
    // Room for a few cuts only, and the parents of the split particles.
    const int room = kSide * kSide + 6;
    // The buffers grow before Desc takes their addresses. They hold 406 vertices and 2178 indices,
    // so tearing has to stop after a few cuts.
    grid.positions.resize(std::size_t(room));
    grid.normals.resize(std::size_t(room));
    grid.indices.resize(grid.triangles.size() + 12);
    std::vector<std::uint32_t> parents(static_cast<std::size_t>(room));
    int parentCount = 0;
    KitClothDesc desc = grid.Desc();
    desc.receive.maxVertices = room;
    desc.receive.maxIndices = int(grid.indices.size());
    desc.receive.parentIndices = parents.data();
    desc.receive.maxParentIndices = room;
    desc.receive.parentIndexCount = &parentCount;
    desc.flags |= kKitClothTearable;
    desc.tearFactor = 1.2f;
    KitCloth* cloth = scene.GetCloths().Create(desc);
    ASSERT_NE(cloth, nullptr);
    cloth->AttachToShape(TopBar(), 0);
    // One bottom corner yanked down far past what its links may stretch.
    cloth->AddDirectedForceAtPos(grid.points.back(), Vector3f(0.0f, -200.0f, 0.0f), 0.01f,
                                 kKitVelocityChange);
    Run(5);
    const int torn = grid.vertexCount;
    EXPECT_GT(torn, kSide * kSide);
    EXPECT_LE(torn, room);
    // One parent entry for each vertex, original ones included.
    EXPECT_EQ(parentCount, torn);
    EXPECT_LE(grid.indexCount, int(grid.indices.size()));
    EXPECT_GT(grid.indexCount, int(grid.triangles.size()));
    // Every added vertex names one of the original 400 as its parent, so data of the original mesh
    // can be carried over to it.
    for (int v = kSide * kSide; v < torn; ++v)
        EXPECT_LT(parents[std::size_t(v)], std::uint32_t(kSide * kSide)) << v;
    // No index may refer to a vertex beyond the reported count.
    for (int i = 0; i < grid.indexCount; ++i)
        EXPECT_LT(grid.indices[std::size_t(i)], torn) << i;
    // Without the flag nothing tears.
    cloth->SetFlags(cloth->GetFlags() & ~kKitClothTearable);
    // Uses the current position, since the cloth has moved, and a radius wide enough to reach
    // several vertices.
    cloth->AddDirectedForceAtPos(grid.positions[0], Vector3f(0.0f, -200.0f, 0.0f), 0.2f, kKitVelocityChange);
    Run(5);
    EXPECT_EQ(grid.vertexCount, torn);
}
TEST_F(KitClothTest, PressureOnAFlatClothKeepsItFinite)
{
    // A flat sheet encloses no volume, the case in which a pressure derived from volume could
    // divide by zero.
    KitClothDesc desc = grid.Desc();
    desc.flags |= kKitClothPressure;
    desc.pressure = 1.0f;
    KitCloth* cloth = scene.GetCloths().Create(desc);
    ASSERT_NE(cloth, nullptr);
    Run(20);
    // An infinite or NaN component makes the squared length infinite or NaN too, so one check
    // covers all three.
    for (int i = 0; i < grid.vertexCount; ++i)
        ASSERT_TRUE(std::isfinite(SqrMagnitude(grid.positions[std::size_t(i)]))) << i;
    EXPECT_LT(grid.positions[0].y, -0.01f);
}
} // namespace

// A falling cloth lands on a floating light box: only a two-way cloth pushes
// it down.
TEST_F(KitClothTest, OnlyATwoWayClothPushesTheBodiesItTouches)
{
    for (const bool twoWay : {false, true})
    {
        SCOPED_TRACE(twoWay ? "two-way" : "one-way");
        KitBodyDesc body;
        body.useGravity = false;
        KitActor* box = scene.CreateActor(&body, nullptr);
        // The box is 0.1 high on either side of its centre, so its top is at -1.2, and the cloth's
        // lower edge starts 0.2 above it.
        box->SetGlobalPose(KitPose{Vector3f(0, -1.3f, 0), Quaternionf::identity});
        KitShapeDesc shape;
        shape.geometry.size = Vector3f(0.6f, 0.1f, 0.3f);
        box->CreateShape(shape);
        // Light enough for the cloth to move it visibly.
        box->UpdateMassFromShapes(0.05f);
        KitClothDesc desc = grid.Desc();
        if (twoWay)
            desc.flags |= kKitClothCollisionTwoWay;
        KitCloth* cloth = scene.GetCloths().Create(desc);
        Run(40);
        const float y = box->GetGlobalPose().position.y;
        if (twoWay)
            EXPECT_LT(y, -1.35f);
        else
            EXPECT_FLOAT_EQ(y, -1.3f);
        // The next round puts its own box and cloth in the same place and writes to the same
        // buffers.
        scene.GetCloths().Release(*cloth);
        scene.ReleaseActor(*box);
    }
}

// A cloth on layer 3 falls onto a floor on layer 5: it passes through once
// the matrix keeps the two apart, also when it already lies on the floor.
TEST_F(KitClothTest, ClothMeetsOnlyTheLayersTheMatrixLetsItMeet)
{
    KitActor* floor = scene.CreateActor(nullptr, nullptr);
    KitShapeDesc shape;
    shape.geometry.size = Vector3f(2, 0.1f, 2);
    shape.group = 5;
    // Moves the shape rather than the actor. The floor's top comes to lie at y = -1.4.
    floor->CreateShape(shape)->SetGlobalPose(KitPose{Vector3f(0, -1.5f, 0), Quaternionf::identity});
    KitClothDesc desc = grid.Desc();
    desc.group = 3;
    KitCloth* cloth = scene.GetCloths().Create(desc);
    Run(60);
    ASSERT_NE(cloth, nullptr);
    // In 1.2 s of free fall the corner would drop about 7, so staying above -1.5 means that the
    // floor caught it.
    EXPECT_GT(grid.positions[kSide * kSide - 1].y, -1.5f);
    scene.SetGroupCollisionFlag(3, 5, false);
    Run(60);
    EXPECT_LT(grid.positions[0].y, -2.0f);
}

// A cloth pulled down hard at its bar: only a tearable attachment lets go,
// and only once the cloth stretches past the attachment tear factor.
TEST_F(KitClothTest, TearableAttachmentsLetGoPastTheirTearFactor)
{
    // The first case lets go. The other two change one thing each: the flag is missing, or the
    // factor is too high to be reached.
    const struct
    {
        std::uint32_t flags;
        float tearFactor;
        bool holds;
    } cases[] = {{kKitClothAttachmentTearable, 1.01f, false},
                 {0, 1.01f, true},
                 {kKitClothAttachmentTearable, 100.0f, true}};
    for (const auto& c : cases)
    {
        // The sum is merely a label that differs from case to case.
        SCOPED_TRACE(c.flags + c.tearFactor);
        KitClothDesc desc = grid.Desc();
        desc.attachmentTearFactor = c.tearFactor;
        KitCloth* cloth = scene.GetCloths().Create(desc);
        KitShape& bar = TopBar();
        cloth->AttachToShape(bar, c.flags);
        // About fifty times gravity, to stretch the cloth past 1.01 but far short of 100.
        cloth->SetExternalAcceleration(Vector3f(0, -500, 0));
        Run(20);
        // Holding means that all 20 vertices are still attached. Losing a single one counts as
        // letting go.
        EXPECT_EQ(cloth->GetAttachedNodeCount() == kSide, c.holds) << cloth->GetAttachedNodeCount();
        scene.GetCloths().Release(*cloth);
        scene.ReleaseActor(bar.GetActor());
    }
}

// A cloth hangs from a floating body: a two-way attachment drags the body
// down, a one-way one leaves it and still follows it when it moves.
TEST_F(KitClothTest, OneWayAttachmentsRideOnTheirBodyWithoutPullingIt)
{
    for (const bool twoWay : {false, true})
    {
        SCOPED_TRACE(twoWay ? "two-way" : "one-way");
        KitBodyDesc body;
        body.useGravity = false;
        KitActor* bar = scene.CreateActor(&body, nullptr);
        KitShapeDesc shape;
        shape.geometry.size = Vector3f(0.6f, 0.02f, 0.1f);
        bar->CreateShape(shape);
        bar->UpdateMassFromShapes(0.01f);
        KitCloth* cloth = scene.GetCloths().Create(grid.Desc());
        cloth->AttachToShape(*bar->GetShapes().front(),
                             twoWay ? std::uint32_t(kKitClothAttachmentTwoWay) : 0u);
        Run(30);
        if (twoWay)
            EXPECT_LT(bar->GetGlobalPose().position.y, -0.05f);
        else
        {
            // An exact match: the one-way cloth must not move the body at all, light as it is.
            EXPECT_FLOAT_EQ(bar->GetGlobalPose().position.y, 0.0f);
            bar->SetLinearVelocity(Vector3f(1, 0, 0));
            Run(10);
            // The corner started at x = -0.5, so it should keep that offset from the body. At
            // speed 1 the body covers about 0.2 in ten steps.
            EXPECT_NEAR(grid.positions[0].x, -0.5f + bar->GetGlobalPose().position.x, 0.01f);
            EXPECT_GT(bar->GetGlobalPose().position.x, 0.15f);
        }
        scene.GetCloths().Release(*cloth);
        scene.ReleaseActor(*bar);
    }
}
