/*
 * Tests the cloth components, from the random source and the range checks up to a sheet that tears
 * in a stepped world. The fixture puts a physics manager into its global slot, builds flat grid
 * meshes and hands them to a game object on which adding a ClothRenderer also brings an
 * InteractiveCloth. Tests change settings on that component and read the flags and vertex counts
 * of the kit cloth behind it. Meshes belong to the test that made them, while game objects go in
 * the fixture's destructor, ahead of the manager.
 */
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/ClothRenderer.h"
#include "Runtime/Dynamics/InteractiveCloth.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsKitCloth.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GfxDevice/VertexBufferData.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace
{
TEST(ClothRandom, FirstWordsAndDrawsFollowTheSeed)
{
    ClothRandom random(1);
    EXPECT_EQ(random.Get(), 0xDBFFF5AAu);
    EXPECT_EQ(random.Get(), 0x8BE31B0Au);
    EXPECT_EQ(random.Get(), 0xACD72A7Au);
    // Seeding again restarts the sequence, so the float below is made from the same first word as
    // above.
    random.Seed(1);
    // The low 23 bits are scaled by a factor just above 2 to the power of -23, which maps them to
    // 0 through 1. Here 0x7FF5AA gives about 0.9997.
    EXPECT_FLOAT_EQ(random.GetFloat(), float(0xDBFFF5AAu & 0x7FFFFFu) * std::bit_cast<float>(0x34000001u));
    ResetClothRandom();
    // The shared generator restarts with the same first word as seed 1.
    EXPECT_EQ(GetClothRandom().Get(), 0xDBFFF5AAu);
}

TEST(ClothSettings, RangeViolationsAreReportedAndReplaced)
{
    struct Case
    {
        float value;
        bool aboveZero, atMostOne;
        float expected;
        const char* message;
    };
    // With the above-zero rule, 0 itself is reported but still comes back as 0, so callers may
    // receive 0 even there. Without the rule 0 is the lower bound, and the upper bound of 1
    // applies only where the second flag is set.
    const Case cases[] = {
        {-0.5f, false, true, 0.0f, "value must be greater than or equal to 0"},
        {2.0f, false, true, 1.0f, "value must be smaller than or equal to 1"},
        {0.0f, true, true, 0.0f, "value must be greater than 0"},
        {-1.0f, true, false, 0.0f, "value must be greater than 0"},
        {0.5f, true, true, 0.5f, nullptr},
    };
    for (const Case& c : cases)
    {
        // One capture per case, so that the last case can demand an empty log.
        LogCapture log;
        EXPECT_EQ(ClampClothSetting(c.value, c.aboveZero, c.atMostOne), c.expected);
        if (c.message != nullptr)
            EXPECT_TRUE(log.Contains(c.message)) << c.value;
        else
            EXPECT_EQ(log.Count(), 0u);
    }
}

class ClothWorld : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        StartObjectModel<GameObject, Transform, PhysicsManager, PhysicMaterial, Rigidbody, Collider,
                         BoxCollider, Cloth, InteractiveCloth, ClothRenderer, Mesh>();
    }

    ClothWorld()
    {
        manager = NewObject<PhysicsManager>();
        manager->ResetToDefaults();
        // The manager goes into its slot before OnAfterLoad, so code that looks it up during that
        // call finds it.
        SetManagerInSlot(kPhysicsManagerSlot, manager);
        manager->OnAfterLoad(0);
    }

    ~ClothWorld() override
    {
        // The cloths go while the manager still exists and is in its slot. Only then is the slot
        // cleared and the manager destroyed.
        for (GameObject* gameObject : made)
            DestroyObjectLocked(gameObject);
        SetManagerInSlot(kPhysicsManagerSlot, nullptr);
        DestroyObjectLocked(manager);
    }

    // A square of side × side vertices; extra vertices repeat the first ones.
    static Mesh* Square(int side, int duplicates = 0)
    {
        std::vector<Vector3f> vertices;
        for (int row = 0; row < side; ++row)
            for (int column = 0; column < side; ++column)
                vertices.emplace_back(float(column), -float(row), 0.0f);
        // The copies share positions with the first vertices but belong to no triangle. Square(2,
        // 1) has vertices 0 to 3 and a vertex 4 lying on vertex 0.
        for (int i = 0; i < duplicates; ++i)
            vertices.push_back(vertices[std::size_t(i)]);
        std::vector<UInt32> triangles;
        for (int row = 0; row + 1 < side; ++row)
            for (int column = 0; column + 1 < side; ++column)
            {
                // The upper left corner of a grid square, which is cut into two triangles. With
                // side 3 and a = 0 they are 0, 1, 3 and 1, 4, 3.
                const UInt32 a = UInt32(row * side + column);
                triangles.insert(triangles.end(),
                                 {a, a + 1, a + UInt32(side), a + 1, a + UInt32(side) + 1, a + UInt32(side)});
            }
        Mesh* mesh = NewObject<Mesh>();
        mesh->SetVertices(vertices.data(), vertices.size());
        mesh->SetIndicesUInt32(triangles.data(), triangles.size(), 0, false);
        // The collision triangles derive from the vertices and indices, so they are rebuilt after
        // both are set.
        mesh->RebuildCollisionTriangles();
        return mesh;
    }

    InteractiveCloth& MakeCloth(Mesh* mesh)
    {
        GameObject* gameObject = CreateGameObjectWithComponents("Cloth", {"Transform"});
        AddComponentsByClassName(*gameObject, {"ClothRenderer"});
        // The fixture takes over the game object here, and the returned cloth stays valid until
        // the test ends.
        made.push_back(gameObject);
        InteractiveCloth& cloth = *gameObject->QueryComponent<InteractiveCloth>();
        cloth.SetMesh(mesh);
        return cloth;
    }

    PhysicsManager* manager = nullptr;
    std::vector<GameObject*> made;
};

TEST_F(ClothWorld, RemapIsKeptOnlyForSeamsAndTiesGoToTheLowerIndex)
{
    Mesh* mesh = Square(2, 1);
    std::vector<SInt32> remap;
    Cloth::BuildVertexRemap(*mesh, remap);
    EXPECT_EQ(remap, (std::vector<SInt32>{0, 1, 2, 3, 0}));
    // Vertex 4 maps to vertex 0 and differs from it in nothing, so drawing does not need the map.
    EXPECT_FALSE(Cloth::RemapNeeded(*mesh, remap));
    std::vector<Vector2f> uv(5, Vector2f(0.0f, 0.0f));
    // A different texture coordinate at the same position makes a seam, and the map has to be
    // kept.
    uv[4] = Vector2f(1.0f, 0.0f);
    mesh->SetUV(uv.data(), uv.size());
    EXPECT_TRUE(Cloth::RemapNeeded(*mesh, remap));
    // Halfway between vertices 0 and 1.
    mesh->m_Vertices[4] = Vector3f(0.5f, 0.0f, 0.0f);
    Cloth::BuildVertexRemap(*mesh, remap);
    // The vertex is 0.5 away from both neighbours, and 0 is the lower index.
    EXPECT_EQ(remap[4], 0);
    DestroyObjectLocked(mesh);
}

TEST_F(ClothWorld, SettersStoreReportAndReachTheKitFlags)
{
    Mesh* mesh = Square(4);
    InteractiveCloth& cloth = MakeCloth(mesh);
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    EXPECT_EQ(cloth.GetSimulatedVertexCount(), 16);
    {
        LogCapture log;
        cloth.SetBendingStiffness(-0.5f);
        EXPECT_TRUE(log.Contains("value must be greater than or equal to 0"));
    }
    // The replacement value 0 is what gets stored, and a stiffness of 0 also leaves the kit's
    // bending flag off.
    EXPECT_EQ(cloth.GetBendingStiffness(), 0.0f);
    EXPECT_EQ(cloth.GetKitCloth()->GetFlags() & kKitClothBending, 0u);
    cloth.SetDamping(0.5f);
    EXPECT_TRUE(cloth.GetSettingsChanged());
    EXPECT_NE(cloth.GetKitCloth()->GetFlags() & kKitClothDamping, 0u);
    // The fixed update clears the changed mark. Setting an equal value afterwards must not raise
    // it again.
    cloth.FixedUpdate();
    EXPECT_FALSE(cloth.GetSettingsChanged());
    cloth.SetDamping(0.5f);
    EXPECT_FALSE(cloth.GetSettingsChanged());
    cloth.SetUseGravity(false);
    EXPECT_EQ(cloth.GetKitCloth()->GetFlags() & kKitClothGravity, 0u);
    cloth.SetCollisionResponse(0.3f);
    EXPECT_NE(cloth.GetKitCloth()->GetFlags() & kKitClothCollisionTwoWay, 0u);
    // Tearable or not rebuilds the cloth with room for twice the vertices.
    cloth.SetTearFactor(0.5f);
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    EXPECT_NE(cloth.GetKitCloth()->GetFlags() & kKitClothTearable, 0u);
    // The kit's factor is the setting plus 1, so 0.5 arrives as 1.5. The 16 vertices get room for
    // 32.
    EXPECT_FLOAT_EQ(cloth.GetKitCloth()->GetTearFactor(), 1.5f);
    EXPECT_EQ(cloth.GetPositions().size(), 32u);
    // The cloth is already tearable, and the new factor must still reach the kit: 0.7 becomes 1.7.
    cloth.SetTearFactor(0.7f);
    EXPECT_FLOAT_EQ(cloth.GetKitCloth()->GetTearFactor(), 1.7f);
    DestroyObjectLocked(mesh);
}

TEST_F(ClothWorld, PauseReasonsAreCountedAndDisablingCountsOnce)
{
    Mesh* mesh = Square(3);
    InteractiveCloth& cloth = MakeCloth(mesh);
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    cloth.SetEnabled(false);
    EXPECT_EQ(cloth.GetPauseCount(), 1);
    EXPECT_TRUE(cloth.IsPaused());
    EXPECT_NE(cloth.GetKitCloth()->GetFlags() & kKitClothStatic, 0u);
    // Loading again while disabled must not add a second reason; otherwise enabling once would
    // leave the cloth paused for good.
    cloth.OnAfterLoad(0);
    EXPECT_EQ(cloth.GetPauseCount(), 1);
    cloth.AddPauseReason(true);
    EXPECT_EQ(cloth.GetPauseCount(), 2);
    // Enabling takes away only the reason that disabling added. The other one keeps the cloth
    // asleep until the count is back at 0.
    cloth.SetEnabled(true);
    EXPECT_EQ(cloth.GetPauseCount(), 1);
    EXPECT_TRUE(cloth.GetKitCloth()->IsSleeping());
    cloth.AddPauseReason(false);
    EXPECT_EQ(cloth.GetPauseCount(), 0);
    EXPECT_FALSE(cloth.IsPaused());
    EXPECT_FALSE(cloth.GetKitCloth()->IsSleeping());
    EXPECT_EQ(cloth.GetKitCloth()->GetFlags() & (kKitClothStatic | kKitClothDisableCollision), 0u);
    // A cloth already asleep is left to the kit.
    cloth.GetKitCloth()->PutToSleep();
    // The kit had put this cloth to sleep before the pause, so the pause does not claim it, and
    // ending the pause must not wake it.
    cloth.AddPauseReason(true);
    EXPECT_FALSE(cloth.IsPaused());
    cloth.AddPauseReason(false);
    EXPECT_TRUE(cloth.GetKitCloth()->IsSleeping());
    DestroyObjectLocked(mesh);
}

TEST_F(ClothWorld, UploadsMakeColoursWhiteAndReportMissingUV)
{
    Mesh* mesh = Square(3);
    InteractiveCloth& cloth = MakeCloth(mesh);
    VertexBufferData data;
    const UInt32 wanted = kMeshChannelVertex | kMeshChannelColor | kMeshChannelUV;
    // The result holds the wanted channels that could not be filled. The mesh has no texture
    // coordinates, so that bit comes back, whereas missing colours are made up as white.
    EXPECT_EQ(ClothRenderer::FillClothVertexData(cloth, wanted, data), UInt32(kMeshChannelUV));
    ASSERT_NE(data.channels[2], nullptr);
    const auto* colors = static_cast<const ColorRGBA32*>(data.channels[2]);
    // Vertex 8 is the last of nine, which shows that the fill reaches the end.
    EXPECT_EQ(colors[8].r, 255);
    EXPECT_EQ(colors[8].a, 255);
    EXPECT_EQ(data.vertexCount, 9);
    EXPECT_EQ(data.indexCount, 24);
    DestroyObjectLocked(mesh);
}

TEST_F(ClothWorld, MismatchedMeshMakesNoCloth)
{
    Mesh* mesh = Square(3);
    // The mesh has 9 vertices, so a count of 20 cannot match. It is set before MakeCloth because
    // assigning the mesh is what builds the cloth.
    mesh->m_CollisionVertexCount = 20;
    LogCapture log;
    InteractiveCloth& cloth = MakeCloth(mesh);
    EXPECT_EQ(cloth.GetKitCloth(), nullptr);
    EXPECT_TRUE(log.Contains("cannot make a cloth"));
    DestroyObjectLocked(mesh);
}
TEST_F(ClothWorld, ATearingClothGrowsItsVerticesAndLosesItsPressure)
{
    Mesh* mesh = Square(6);
    InteractiveCloth& cloth = MakeCloth(mesh);
    cloth.SetTearFactor(0.2f);
    cloth.SetPressure(1.0f);
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    ASSERT_NE(cloth.GetKitCloth()->GetFlags() & kKitClothPressure, 0u);
    // Vertex 35 is the last corner. The radius of 0.1 is far below the spacing of 1, so the pull
    // takes that vertex alone and strains the edges that hold it.
    cloth.AddForceAtPosition(Vector3f(0.0f, -300.0f, 0.0f), cloth.GetPositions()[35], 0.1f,
                             kKitVelocityChange);
    for (int step = 0; step < 3; ++step)
    {
        // The physics step does the tearing, and the cloth's own update follows it to take in the
        // results.
        manager->FixedStep();
        cloth.FixedUpdate();
    }
    EXPECT_TRUE(cloth.IsTorn());
    EXPECT_EQ(cloth.GetKitCloth()->GetFlags() & kKitClothPressure, 0u);
    EXPECT_GT(cloth.GetReportedVertexCount(), 36);
    // 72 is twice the 36 vertices, the room a tearable cloth is given.
    EXPECT_LE(cloth.GetReportedVertexCount(), 72);
    // Drawing takes the new vertices and their triangles.
    cloth.ProcessMeshData();
    EXPECT_EQ(cloth.GetSimulatedVertexCount(), cloth.GetReportedVertexCount());
    // The whole sheet has 25 squares of 6 indices, 150 in all.
    EXPECT_GT(cloth.GetSimulatedIndexCount(), 25 * 6);
    // A torn cloth holds no pressure until it is rebuilt.
    cloth.SetPressure(2.0f);
    EXPECT_EQ(cloth.GetKitCloth()->GetFlags() & kKitClothPressure, 0u);
    DestroyObjectLocked(mesh);
}
} // namespace
