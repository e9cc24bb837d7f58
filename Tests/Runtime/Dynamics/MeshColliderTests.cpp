/*
 * Checks how mesh and ray colliders turn their settings into physics-kit shapes, and when cooked
 * collision data is shared, rebuilt or refused. The fixture builds a flat square, puts it on a
 * game object through a MeshCollider, and looks at the outcome from two sides: the kit mesh behind
 * the shape, compared by address, and the hit that a fixed downward ray returns. Game objects are
 * listed by the PhysicsWorld base and meshes by the fixture, so a test that destroys one itself
 * also takes it off the matching list.
 */
#include "Runtime/Dynamics/PhysicsKit.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Math/ScaleKind.h"
#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"
#include "Runtime/Utilities/MemoryStream.h"
#include "Tests/Runtime/Dynamics/PhysicsWorld.h"
#include "Tests/TestSupport/LogCapture.h"

#include <cmath>
#include <limits>

namespace
{
// Crosses the square inside its first triangle, off the shared diagonal, because z = 0.5 is
// greater than x = 0.25. From height 10 it meets a square at y = 0 after 10 units, where the
// texture coordinates are ((0.25 + 1) / 2, (0.5 + 1) / 2) = (0.625, 0.75).
const Ray kDown(Vector3f(0.25f, 10.0f, 0.5f), Vector3f(0, -1, 0));

class MeshColliders : public PhysicsWorld
{
protected:
    // Runs before the base class is torn down, so the meshes go while the rest of the world still
    // stands.
    ~MeshColliders() override
    {
        for (Mesh* mesh : meshes)
            DestroyObjectLocked(mesh);
    }

    // A 2 x 2 square in the XZ plane facing up, with texture coordinates
    // from its x and z.
    Mesh& Square(int triangles = 2)
    {
        Mesh* mesh = NewObject<Mesh>();
        const Vector3f points[] = {{-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {1, 0, -1}};
        const Vector2f uv[] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        mesh->SetVertices(points, 4);
        mesh->SetUV(uv, 4);
        // The order makes both triangles face up: the edges (0, 0, 2) and (2, 0, 2) of the first
        // have a cross product along +y.
        const UInt32 indices[] = {0, 1, 2, 0, 2, 3};
        // Passing 1 keeps just the first three indices. The array holds six, so triangles must not
        // exceed 2.
        mesh->SetIndicesUInt32(indices, 3 * std::size_t(triangles), 0, false);
        meshes.push_back(mesh);
        return *mesh;
    }

    // Sets the scale before the component exists and the mesh last, so the shape is first built
    // from the mesh with its final position and scale.
    MeshCollider& Collider(Mesh& mesh, const Vector3f& position, const Vector3f& scale = Vector3f::one)
    {
        GameObject& gameObject = Make("Mesh", {}, position);
        Get<Transform>(gameObject).SetLocalScale(scale);
        AddComponentsByClassName(gameObject, {"MeshCollider"});
        MeshCollider& collider = Get<MeshCollider>(gameObject);
        collider.SetSharedMesh(&mesh);
        return collider;
    }

    // Null means either no shape or a shape without a mesh. The pointer is borrowed from the shape
    // and serves for comparing identity, so read through it only while that shape lives.
    static const KitCollisionMesh* KitMesh(const MeshCollider& collider)
    {
        const KitShape* shape = collider.GetShapeIfExists();
        return shape != nullptr ? shape->GetGeometry().mesh.get() : nullptr;
    }

    // Each mesh made by Square, destroyed with the fixture. A test that destroys one earlier must
    // remove it here, or it would be destroyed twice.
    std::vector<Mesh*> meshes;
};

TEST_F(MeshColliders, UnscaledCollidersShareTheMeshsKitMeshAndScaledOnesCookTheirOwn)
{
    Mesh& mesh = Square();
    MeshCollider& first = Collider(mesh, Vector3f::zero);
    MeshCollider& second = Collider(mesh, Vector3f(5, 0, 0));
    ASSERT_NE(KitMesh(first), nullptr);
    EXPECT_EQ(KitMesh(first), KitMesh(second));
    EXPECT_EQ(KitMesh(first), mesh.GetSharedTriangleMesh().get());

    // Scale 2 bakes into a private mesh; back at 1 the shared one returns.
    Transform& transform = Get<Transform>(*second.GetGameObject());
    transform.SetLocalScale(Vector3f(2, 2, 2));
    ASSERT_NE(KitMesh(second), nullptr);
    EXPECT_NE(KitMesh(second), KitMesh(first));
    // Corner 2 of the square is (1, 0, 1), so scale 2 gives (2, 0, 2). The object's x position of
    // 5 does not appear, because only the scale is baked in.
    EXPECT_EQ(KitMesh(second)->GetPoints()[2], Vector3f(2, 0, 2));
    transform.SetLocalScale(Vector3f::one);
    EXPECT_EQ(KitMesh(second), KitMesh(first));

    // Losing one collider leaves the other's shape working.
    DestroyObjectLocked(second.GetGameObject());
    // The second collider's object was made last, so it is the last entry.
    made.pop_back();
    RaycastHit hit{};
    ASSERT_TRUE(manager->Raycast(kDown, 100.0f, hit, -1));
    EXPECT_EQ(hit.collider, &first);
    EXPECT_NEAR(hit.distance, 10.0f, 1e-4f);
}

// The square lies at y = 0, so a Y scale of -1 moves none of its points. Only the winding can tell
// the mirrored collider from the upright one.
TEST_F(MeshColliders, AMirroredColliderFlipsTheWindingThatRaysReport)
{
    Mesh& mesh = Square();
    MeshCollider& upright = Collider(mesh, Vector3f::zero);
    RaycastHit hit{};
    ASSERT_TRUE(manager->Raycast(kDown, 100.0f, hit, -1));
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-5f);
    // Both colliders would cover the same place, so the upright one has to go before the ray is
    // cast again.
    DestroyObjectLocked(upright.GetGameObject());
    made.pop_back();

    MeshCollider& mirrored = Collider(mesh, Vector3f::zero, Vector3f(1, -1, 1));
    ASSERT_NE(KitMesh(mirrored), nullptr);
    EXPECT_TRUE(KitMesh(mirrored)->IsFlipped());
    ASSERT_TRUE(manager->Raycast(kDown, 100.0f, hit, -1));
    // The normal now points the same way as the ray, so the hit is on the back of the face and is
    // still reported.
    EXPECT_NEAR(hit.normal.y, -1.0f, 1e-5f);
    // The barycentric coordinate still refers to the mesh's own corners.
    EXPECT_NEAR(
        CalculateRaycastTexCoord(hit.collider, hit.barycentricCoordinate, hit.point, hit.faceIndex, 0).x,
        0.625f, 1e-5f);
}

TEST_F(MeshColliders, HitsGiveTextureCoordinatesWithTheFirstSetStandingInForTheSecond)
{
    Mesh& mesh = Square();
    Collider(mesh, Vector3f::zero);
    RaycastHit hit{};
    ASSERT_TRUE(manager->Raycast(kDown, 100.0f, hit, -1));
    const Vector2f uv0 =
        CalculateRaycastTexCoord(hit.collider, hit.barycentricCoordinate, hit.point, hit.faceIndex, 0);
    const Vector2f uv1 =
        CalculateRaycastTexCoord(hit.collider, hit.barycentricCoordinate, hit.point, hit.faceIndex, 1);
    EXPECT_NEAR(uv0.x, 0.625f, 1e-5f);
    EXPECT_NEAR(uv0.y, 0.75f, 1e-5f);
    // The square has no second set of coordinates, so asking for set 1 falls back to set 0 rather
    // than to zero.
    EXPECT_EQ(uv0, uv1);

    GameObject& box = Make("Box", {"BoxCollider"}, Vector3f(0, 5, 0));
    // A collider without a mesh, no collider at all, and a face index beyond the mesh's two
    // triangles each give (0, 0) instead of failing.
    EXPECT_EQ(CalculateRaycastTexCoord(&Get<BoxCollider>(box), Vector2f(0.5f, 0.5f), Vector3f::zero, 0, 0),
              Vector2f(0, 0));
    EXPECT_EQ(CalculateRaycastTexCoord(nullptr, Vector2f(0.5f, 0.5f), Vector3f::zero, 0, 0), Vector2f(0, 0));
    EXPECT_EQ(CalculateRaycastTexCoord(hit.collider, hit.barycentricCoordinate, hit.point, 7, 0),
              Vector2f(0, 0));
}

TEST_F(MeshColliders, OneTriangleCooksTwiceAndTooFewIndicesGiveNoShape)
{
    Mesh& single = Square(1);
    MeshCollider& collider = Collider(single, Vector3f::zero);
    ASSERT_NE(KitMesh(collider), nullptr);
    // A lone triangle is repeated, so the cooked mesh holds two triangles over the same three
    // corners.
    EXPECT_EQ(KitMesh(collider)->GetTriangles(), (std::vector<std::uint32_t>{0, 1, 2, 0, 1, 2}));

    Mesh& two = Square(1);
    // Two indices do not make up a triangle, so there is nothing to cook and the collider ends up
    // without a shape.
    two.m_CollisionTriangles.resize(2);
    EXPECT_EQ(two.GetSharedTriangleMesh(), nullptr);
    EXPECT_EQ(Collider(two, Vector3f::zero).GetShapeIfExists(), nullptr);
    Mesh& empty = Square(1);
    empty.m_CollisionVertexCount = 0;
    EXPECT_EQ(empty.GetSharedConvexMesh(), nullptr);
}

TEST_F(MeshColliders, CollisionDataReachingPastTheVerticesIsRefusedBeforeCooking)
{
    Mesh& mesh = Square();
    LogCapture log;
    // The square has four vertices, so a count of 9 claims more than exist.
    mesh.m_CollisionVertexCount = 9;
    EXPECT_EQ(mesh.GetSharedTriangleMesh(), nullptr);
    // With the count right again, the next refusal can come only from the index: 4 is one past the
    // last vertex, 3.
    mesh.m_CollisionVertexCount = 4;
    mesh.m_CollisionTriangles[4] = 4;
    EXPECT_EQ(mesh.GetSharedConvexMesh(), nullptr);
    // One message for each of the two refused calls, whether a triangle or a convex mesh was asked
    // for.
    EXPECT_EQ(log.Count(), 2u);
    EXPECT_TRUE(log.Contains(
        "Mesh '': the collision triangles reach past the vertices; no collision mesh is cooked"));
}

TEST_F(MeshColliders, ChangedVerticesMakeTheSharedMeshesStaleAndLaterBuildsCookPrivately)
{
    Mesh& mesh = Square();
    MeshCollider& collider = Collider(mesh, Vector3f::zero);
    // Kept to compare addresses after the vertices change, not to be read through.
    const KitCollisionMesh* shared = KitMesh(collider);
    EXPECT_FALSE(mesh.IsCookedMeshStale());
    const Vector3f raised[] = {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}};
    mesh.SetVertices(raised, 4);
    EXPECT_TRUE(mesh.IsCookedMeshStale());
    // The built mesh is the same: nothing happens.
    collider.SetSharedMesh(&mesh);
    EXPECT_EQ(KitMesh(collider), shared);
    // Going through null drops the shape, which forces the next assignment to build a new one.
    collider.SetSharedMesh(nullptr);
    EXPECT_EQ(collider.GetShapeIfExists(), nullptr);
    collider.SetSharedMesh(&mesh);
    ASSERT_NE(KitMesh(collider), nullptr);
    // The shared mesh was cooked from the old vertices, so the collider cooks its own from the new
    // ones.
    EXPECT_NE(KitMesh(collider), shared);
    RaycastHit hit{};
    ASSERT_TRUE(manager->Raycast(kDown, 100.0f, hit, -1));
    // The raised square lies at y = 1, so the ray from y = 10 travels 9. The old shape would have
    // given 10.
    EXPECT_NEAR(hit.distance, 9.0f, 1e-4f);
}

TEST_F(MeshColliders, ConvexAndSmoothFlagsRebuildOnlyOnAChange)
{
    Mesh& mesh = Square();
    MeshCollider& collider = Collider(mesh, Vector3f::zero);
    const KitShape* triangleShape = collider.GetShapeIfExists();
    // The collider starts out not convex, so this changes nothing, and the same shape pointer
    // shows that no rebuild took place.
    collider.SetConvex(false);
    EXPECT_EQ(collider.GetShapeIfExists(), triangleShape);
    collider.SetConvex(true);
    ASSERT_NE(collider.GetShapeIfExists(), nullptr);
    EXPECT_EQ(collider.GetShapeIfExists()->GetGeometry().kind, KitGeometry::kConvexMesh);
    // At scale 1 the convex form is shared through the mesh just as the triangle form is.
    EXPECT_EQ(KitMesh(collider), mesh.GetSharedConvexMesh().get());
    collider.SetSmoothSphereCollisions(true);
    EXPECT_TRUE(collider.GetShapeIfExists()->GetGeometry().smoothSphereCollisions);

    // On an inactive game object the value is only stored.
    collider.GetGameObject()->Deactivate(kDeactivateNormally);
    collider.SetConvex(false);
    EXPECT_FALSE(collider.GetConvex());
    EXPECT_EQ(collider.GetShapeIfExists(), nullptr);
}

TEST_F(MeshColliders, DestroyingTheMeshTakesTheShapeAndTheLinkAway)
{
    Mesh& mesh = Square();
    MeshCollider& collider = Collider(mesh, Vector3f::zero);
    ASSERT_NE(collider.GetShapeIfExists(), nullptr);
    DestroyObjectLocked(&mesh);
    // The mesh is already gone, and the fixture's destructor would otherwise destroy it again.
    meshes.clear();
    EXPECT_EQ(collider.GetShapeIfExists(), nullptr);
    RaycastHit hit{};
    EXPECT_FALSE(manager->Raycast(kDown, 100.0f, hit, -1));
}

TEST_F(MeshColliders, MeshesFlaggedForPrecookingArriveWithBothKitMeshes)
{
    // The cast gives both entries the type int, which a braced list in a range-for needs.
    for (const int mode : {kAfterLoadFromFile | kAfterLoadOnLoadingThread, int(kAfterLoadOnLoadingThread)})
    {
        Mesh& mesh = Square();
        mesh.m_MeshUsageFlags = Mesh::kPrecookConvexMesh | Mesh::kPrecookTriangleMesh;
        // The threaded step comes first, because OnAfterLoad finishes what it prepared.
        mesh.OnAfterLoadThreaded();
        mesh.OnAfterLoad(mode);
        // Their shared meshes are already there: asking cooks nothing new.
        const std::shared_ptr<KitCollisionMesh> triangles = mesh.GetSharedTriangleMesh();
        const std::shared_ptr<KitCollisionMesh> convex = mesh.GetSharedConvexMesh();
        ASSERT_NE(triangles, nullptr);
        ASSERT_NE(convex, nullptr);
        EXPECT_FALSE(triangles->IsConvex());
        EXPECT_TRUE(convex->IsConvex());
        // Data not read from a file may differ from what was cooked.
        EXPECT_EQ(mesh.IsCookedMeshStale(), (mode & kAfterLoadFromFile) == 0) << mode;
    }
    // A failed pre-cook leaves its slot empty.
    Mesh& broken = Square();
    broken.m_MeshUsageFlags = Mesh::kPrecookTriangleMesh;
    // Without vertices the cook fails. The mesh then counts as not stale, since there is no cooked
    // data that could be out of date.
    broken.m_CollisionVertexCount = 0;
    broken.OnAfterLoadThreaded();
    broken.OnAfterLoad(kAfterLoadFromFile | kAfterLoadOnLoadingThread);
    EXPECT_FALSE(broken.IsCookedMeshStale());
    EXPECT_EQ(broken.GetSharedTriangleMesh(), nullptr);
}

TEST_F(MeshColliders, RaycastCollidersAreThinAndWeighNothing)
{
    GameObject& object = Make("Wheel", {"Rigidbody", "SphereCollider"}, Vector3f(0, 3, 0));
    Rigidbody& body = Get<Rigidbody>(object);
    body.SetMass(2.0f);
    // Taken before the ray collider is added. Equal values afterwards show that neither adding it
    // nor changing its length and centre shifts the body's mass properties.
    const Vector3f center = body.GetCenterOfMass();
    const Vector3f inertia = body.GetInertiaTensor();
    AddComponentsByClassName(object, {"RaycastCollider"});
    RaycastCollider& ray = Get<RaycastCollider>(object);
    ASSERT_NE(ray.GetShapeIfExists(), nullptr);
    EXPECT_FLOAT_EQ(ray.GetShapeIfExists()->GetGeometry().size.x, RaycastCollider::kSolidRadius);
    ray.SetLength(3.0f);
    ray.SetCenter(Vector3f(0, 1, 0));
    EXPECT_EQ(body.GetCenterOfMass(), center);
    EXPECT_EQ(body.GetInertiaTensor(), inertia);
    EXPECT_FLOAT_EQ(ray.GetShapeIfExists()->GetGeometry().size.y, 3.0f);

    // The trigger radius is taken when the shape is built.
    ray.SetIsTrigger(true);
    // Turning the trigger flag on leaves the existing radius alone. CreateShape has to run again
    // to pick up the trigger radius.
    EXPECT_FLOAT_EQ(ray.GetShapeIfExists()->GetGeometry().size.x, RaycastCollider::kSolidRadius);
    ray.CreateShape();
    EXPECT_FLOAT_EQ(ray.GetShapeIfExists()->GetGeometry().size.x, RaycastCollider::kTriggerRadius);

    // Only the Y scale counts, and never below 1e-5.
    Get<Transform>(object).SetLocalScale(Vector3f(5, 0, 5));
    // The length 3 times a Y scale of 0 is 0, which is raised to 1e-5. The limit applies to the
    // product: on the scale alone it would give 3e-5.
    EXPECT_FLOAT_EQ(ray.GetGlobalLength(), 1e-5f);
    Get<Transform>(object).SetLocalScale(Vector3f(1, -2, 1));
    ray.SetLength(-1.5f);
    // -1.5 times -2 gives 3, and the X and Z scales play no part.
    EXPECT_FLOAT_EQ(ray.GetGlobalLength(), 3.0f);
}

TEST_F(MeshColliders, ARaycastColliderHangsDownFromItsCentre)
{
    GameObject& object = Make("Probe", {"RaycastCollider"}, Vector3f(0, 5, 0));
    RaycastCollider& ray = Get<RaycastCollider>(object);
    ray.SetLength(2.0f);
    ray.SetCenter(Vector3f(0, 1, 0));
    // The segment runs from y = 6 down to y = 4.
    const AABB bounds = ray.GetBounds();
    EXPECT_NEAR(bounds.m_Center.y, 5.0f, 1e-4f);
    EXPECT_NEAR(bounds.m_Extent.y, 1.0f, 1e-3f);
    RaycastHit hit{};
    // Passes level through the middle of the segment at y = 5, which can be hit because the shape
    // has a small radius.
    ASSERT_TRUE(manager->Raycast(Ray(Vector3f(0, 5, -10), Vector3f(0, 0, 1)), 100.0f, hit, -1));
    EXPECT_EQ(hit.collider, &ray);
}
} // namespace
