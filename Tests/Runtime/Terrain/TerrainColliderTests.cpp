// The terrain collider: its height-field shape against the height map's own
// queries, its rebuilds, and the capsules of the terrain's trees.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/CapsuleCollider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Terrain/TerrainCollider.h"
#include "Tests/Runtime/Terrain/TerrainTestSupport.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
// Checks that rays cast through a PhysicsManager meet a terrain collider where the height map says
// its surface lies, and that the collider's shapes keep up with later changes. The fixture puts a
// new manager into its slot; a test then builds a TerrainData, gives it to a collider, and
// compares ray hits or tree shapes with numbers worked out from the asset. Expected world
// positions are kOrigin plus a place on the terrain. The playing state and the manager slot
// outlive a test, so the fixture resets both.
const Vector3f kOrigin(10.0f, -5.0f, 20.0f);
// With 65 samples a side, a quad measures 2 by 1.5 units, so a mix-up of x and z changes the
// result.
const Vector3f kSize(128.0f, 40.0f, 96.0f);

// The values stay between 0.25 and 0.762, so no sample is clamped to the 0 to 1 range. The x % 7
// term adds jumps of up to 0.012, which keep neighbouring quads from lying in one smooth surface.
float Hills(int x, int z)
{
    return 0.5f + 0.25f * std::sin(float(x) * 0.21f) * std::cos(float(z) * 0.13f) + 0.002f * float(x % 7);
}

class TerrainColliderTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { StartTerrainModel(); }

    TerrainColliderTest()
    {
        manager = NewObject<PhysicsManager>();
        manager->ResetToDefaults();
        SetManagerInSlot(kPhysicsManagerSlot, manager);
        manager->OnAfterLoad(0);
    }
    ~TerrainColliderTest() override
    {
        // The colliders' objects go while the manager is still in its slot. The member objects,
        // which holds adopted assets, is destroyed after this body and so outlives both.
        for (GameObject* gameObject : made)
            DestroyObjectLocked(gameObject);
        // Reset here rather than in the test that sets it, because a failed ASSERT leaves that
        // test early.
        SetWorldPlaying(false);
        SetManagerInSlot(kPhysicsManagerSlot, nullptr);
        DestroyObjectLocked(manager);
    }

    GameObject& Make(const char* name, std::initializer_list<const char*> components,
                     const Vector3f& position = Vector3f::zero)
    {
        return MakeGameObject(made, name, components, position);
    }
    // A terrain object at kOrigin whose collider uses the asset.
    TerrainCollider& Collide(TerrainData& terrain)
    {
        GameObject& gameObject = Make("Terrain", {"TerrainCollider"}, kOrigin);
        // The object becomes a user of the asset in addition to its collider being given the
        // asset; the two registrations are separate calls.
        terrain.AddUser(&gameObject);
        TerrainCollider& collider = *gameObject.QueryComponent<TerrainCollider>();
        collider.SetTerrainData(&terrain);
        return collider;
    }
    // Takes world x and z. The ray starts at y 100, above the highest possible surface of these
    // tests (-5 + 40 = 35), and the mask -1 has every layer bit set.
    bool RayDown(float x, float z, RaycastHit& hit)
    {
        return manager->Raycast(Ray(Vector3f(x, 100.0f, z), Vector3f(0, -1, 0)), 1000.0f, hit, -1);
    }

    PhysicsManager* manager = nullptr;
    std::vector<GameObject*> made;
    TestObjects objects;
};
} // namespace

TEST_F(TerrainColliderTest, TheHeightFieldIsTheInterpolatedSurface)
{
    TerrainData& terrain = *objects.Adopt(MakeTerrain(65, kSize, Hills));
    TerrainCollider& collider = Collide(terrain);
    ASSERT_NE(collider.GetShapeIfExists(), nullptr);
    EXPECT_EQ(terrain.GetHeightmap().GetColliders(), std::vector<TerrainCollider*>{&collider});
    EXPECT_EQ(collider.GetInverseSize(), Vector3f(1.0f / 128.0f, 1.0f / 40.0f, 1.0f / 96.0f));

    const Heightmap& heightmap = terrain.GetHeightmap();
    // A fixed seed repeats the same points from run to run, so a failure can be reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.001f, 0.999f);
    for (int i = 0; i < 100; ++i)
    {
        float u = unit(random);
        float v = unit(random);
        // Every fourth point lies on a quad's diagonal, every fourth near it.
        if (i % 4 == 0 || i % 4 == 1)
        {
            const float cellX = std::floor(u * 64.0f);
            const float cellZ = std::floor(v * 64.0f);
            const float t = unit(random);
            // Using one t for both axes puts the point on the diagonal from the quad's first
            // corner to its last. For u = 0.4, cellX is 25, and t = 0.5 gives u = 25.5 / 64. The
            // extra 0.01 in z moves a point just across into the neighbouring triangle, where a
            // shape split along the other diagonal would differ.
            u = (cellX + t) / 64.0f;
            v = (cellZ + t + (i % 4 == 1 ? 0.01f : 0.0f)) / 64.0f;
        }
        const float x = kOrigin.x + u * kSize.x;
        const float z = kOrigin.z + v * kSize.z;
        RaycastHit hit;
        ASSERT_TRUE(RayDown(x, z, hit)) << u << "," << v;
        EXPECT_EQ(hit.collider, &collider);
        // The height map answers relative to the terrain's base, while the hit is in world space,
        // hence kOrigin.y.
        EXPECT_NEAR(hit.point.y, kOrigin.y + heightmap.GetInterpolatedHeight(u, v), 1e-3f) << u << "," << v;
    }
    RaycastHit hit;
    EXPECT_FALSE(RayDown(kOrigin.x - 1.0f, kOrigin.z + 5.0f, hit));
}

TEST_F(TerrainColliderTest, ShapesFollowTheAssetItsHeightsAndItsRemoval)
{
    // Not adopted by objects, because the test destroys the asset itself further down.
    TerrainData* terrain = MakeTerrain(33, Vector3f(32, 10, 32), [](int, int) { return 0.5f; });
    GameObject& gameObject = Make("Terrain", {"TerrainCollider"}, kOrigin);
    TerrainCollider& collider = *gameObject.QueryComponent<TerrainCollider>();
    EXPECT_EQ(collider.GetShapeIfExists(), nullptr);
    terrain->AddUser(&gameObject);
    collider.SetTerrainData(terrain);
    RaycastHit hit;
    ASSERT_TRUE(RayDown(kOrigin.x + 16.0f, kOrigin.z + 16.0f, hit));
    EXPECT_NEAR(hit.point.y, kOrigin.y + 5.0f, 1e-4f);

    const std::vector<float> high(9, 0.9f);
    // Raises samples 15 to 17 on both axes. The spacing is 32 / 32 = 1 unit, so the ray at 16
    // units lands on sample 16 with raised neighbours all round: 0.9 * 10 = 9.
    terrain->GetHeightmap().SetHeights(15, 15, 3, 3, high.data(), false);
    ASSERT_TRUE(RayDown(kOrigin.x + 16.0f, kOrigin.z + 16.0f, hit));
    EXPECT_NEAR(hit.point.y, kOrigin.y + 9.0f, 1e-3f);
    // The spacing doubles to 2 units, so the ray moves to 32 units to meet sample 16 again, now at
    // 0.9 * 20 = 18.
    terrain->GetHeightmap().SetSize(Vector3f(64, 20, 64));
    ASSERT_TRUE(RayDown(kOrigin.x + 32.0f, kOrigin.z + 32.0f, hit));
    EXPECT_NEAR(hit.point.y, kOrigin.y + 18.0f, 1e-3f);
    EXPECT_EQ(collider.GetInverseSize().x, 1.0f / 64.0f);

    // The collider stays upright and unscaled whatever its transform does.
    gameObject.QueryComponent<Transform>()->SetLocalScale(Vector3f(3, 3, 3));
    ASSERT_TRUE(RayDown(kOrigin.x + 32.0f, kOrigin.z + 32.0f, hit));
    EXPECT_NEAR(hit.point.y, kOrigin.y + 18.0f, 1e-3f);

    DestroyObjectLocked(terrain);
    EXPECT_EQ(collider.GetShapeIfExists(), nullptr);
    EXPECT_FALSE(RayDown(kOrigin.x + 32.0f, kOrigin.z + 32.0f, hit));
}

TEST_F(TerrainColliderTest, TreesWithCapsulePrefabsGetUprightCapsulesWhilePlaying)
{
    // The prefabs stand far below the terrain so that their own colliders stay out of the ray's
    // way.
    GameObject& prefab = Make("Tree", {"CapsuleCollider"}, Vector3f(0, -500, 0));
    prefab.SetLayer(4);
    CapsuleCollider& capsule = *prefab.QueryComponent<CapsuleCollider>();
    capsule.SetRadius(0.5f);
    capsule.SetHeight(2.0f);
    // The prefab's direction must not tip the trees' capsules: identity rotation is expected for
    // them below.
    capsule.SetDirection(0);
    capsule.SetCenter(Vector3f(0.5f, 1.0f, 0.0f));
    GameObject& bare = Make("Bush", {}, Vector3f(0, -500, 0));

    TerrainData& terrain = *objects.Adopt(MakeTerrain(33, Vector3f(32, 10, 32)));
    terrain.GetTreeDatabase().GetTreePrototypes() = {{&prefab, 1.0f}, {&bare, 1.0f}};
    TreeInstance tree;
    tree.position = Vector3f(0.5f, 0.0f, 0.5f);
    TreeInstance wide = tree;
    wide.position = Vector3f(0.25f, 0.0f, 0.25f);
    // A negative width mirrors the centre's offset, 0.5 * -2 = -1, but the radius takes its
    // magnitude, 0.5 * 2 = 1.
    wide.widthScale = -2.0f;
    wide.heightScale = 1.5f;
    TreeInstance squat = tree;
    squat.position = Vector3f(0.75f, 0.0f, 0.75f);
    // The total height 2 * 0.4 = 0.8 is less than the two end caps, 2 * 0.5 = 1, so the straight
    // part is held at a tiny positive length instead of -0.2.
    squat.heightScale = 0.4f;
    TreeInstance noCapsule = tree;
    // Kind 1 exists but has no capsule, so it is passed over silently; index 5 below names no kind
    // and causes the one log message.
    noCapsule.index = 1;
    TreeInstance missing = tree;
    missing.index = 5;
    terrain.GetTreeDatabase().GetInstances() = {tree, wide, squat, noCapsule, missing};

    TerrainCollider& idle = Collide(terrain);
    EXPECT_TRUE(idle.GetTreeShapes().empty());

    SetWorldPlaying(true);
    LogCapture log;
    TerrainCollider& playing = Collide(terrain);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "Prototype for tree missing.");
    const std::vector<KitShape*>& shapes = playing.GetTreeShapes();
    ASSERT_EQ(shapes.size(), 3u);
    struct Expected
    {
        float radius, height;
        Vector3f position;
    };
    // The height here is the part between the caps: 2 * 1 - 2 * 0.5 = 1 for the first tree and 2 *
    // 1.5 - 2 * 1 = 1 for the second. Places scale with the terrain, 0.5 * 32 = 16, and the
    // prefab's centre is added after scaling by the tree.
    const Expected expected[] = {{0.5f, 1.0f, kOrigin + Vector3f(16.5f, 1.0f, 16.0f)},
                                 {1.0f, 1.0f, kOrigin + Vector3f(8.0f - 1.0f, 1.5f, 8.0f)},
                                 {0.5f, 0.00001f, kOrigin + Vector3f(24.5f, 0.4f, 24.0f)}};
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(shapes[i]->GetGeometry().kind, KitGeometry::kCapsule);
        EXPECT_FLOAT_EQ(shapes[i]->GetGeometry().size.x, expected[i].radius) << i;
        EXPECT_FLOAT_EQ(shapes[i]->GetGeometry().size.y, expected[i].height) << i;
        EXPECT_EQ(shapes[i]->GetGlobalPose().position, expected[i].position) << i;
        EXPECT_EQ(shapes[i]->GetGlobalPose().rotation, Quaternionf::identity) << i;
        EXPECT_EQ(shapes[i]->GetGroup(), 4) << i;
        EXPECT_EQ(shapes[i]->GetUserData(), &playing) << i;
    }

    // A horizontal ray at the first tree's middle meets its capsule (the
    // idle collider's terrain lies below it).
    RaycastHit hit;
    ASSERT_TRUE(
        manager->Raycast(Ray(kOrigin + Vector3f(0.0f, 1.0f, 16.0f), Vector3f(1, 0, 0)), 100.0f, hit, -1));
    EXPECT_EQ(hit.collider, &playing);
    // The capsule's centre is at x 16.5 with radius 0.5, so its near side is at 16.
    EXPECT_NEAR(hit.point.x, kOrigin.x + 16.0f, 1e-3f);

    // Rebuilding the shape rebuilds the trees.
    terrain.GetHeightmap().SetSize(Vector3f(64, 10, 64));
    ASSERT_EQ(playing.GetTreeShapes().size(), 3u);
    EXPECT_EQ(playing.GetTreeShapes()[0]->GetGlobalPose().position, kOrigin + Vector3f(32.5f, 1.0f, 32.0f));
    // The idle collider was set up before playing began; this rebuild happens while playing, so it
    // gets its trees too.
    EXPECT_TRUE(idle.GetTreeShapes().size() == 3u);
}
