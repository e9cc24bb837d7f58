/*
 * Drives the physics manager, its colliders, rigidbodies and materials through their public calls,
 * then compares the result with what the kit scene holds. Tests on the PhysicsWorld fixture share
 * one manager, the scene from GetPhysicsScene() and the list `made`, which Make fills. Several
 * change state that outlives a single object, such as layer pairs, the base directory, the kit
 * factory or the scene itself, so they put it back before they end. Movement appears only after
 * repeated FixedStep calls, whose results are read back through the Transform or by ray queries.
 */
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/CapsuleCollider.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/SphereCollider.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Utilities/File.h"
#include "Tests/Runtime/Dynamics/PhysicsWorld.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace
{
// The kit keeps some settings in another form, so each is checked on both sides: the bounce
// threshold is negated (2 becomes -2) and the sleep velocity is squared (0.15 becomes 0.0225). The
// getters must undo this exactly.
TEST_F(PhysicsWorld, KitHeldSettingsConvertOnTheWayInAndOut)
{
    KitParameters& kit = GetPhysicsScene()->GetParameters();
    manager->SetBounceThreshold(2.0f);
    EXPECT_EQ(kit.bounceThreshold, -2.0f);
    EXPECT_EQ(manager->GetBounceThreshold(), 2.0f);
    manager->SetSleepVelocity(0.15f);
    EXPECT_FLOAT_EQ(kit.sleepLinearVelocitySquared, 0.0225f);
    EXPECT_FLOAT_EQ(manager->GetSleepVelocity(), 0.15f);
    manager->SetMinPenetrationForPenalty(0.03f);
    EXPECT_EQ(manager->GetMinPenetrationForPenalty(), 0.03f);
    // Pairs of value given and value stored. Counts are clamped to 1 through 100, so 0 and -5 both
    // give 1, 6 and 100 pass unchanged, and 500 gives 100.
    const std::pair<int, int> counts[] = {{0, 1}, {-5, 1}, {6, 6}, {100, 100}, {500, 100}};
    for (const auto& [given, stored] : counts)
    {
        manager->SetSolverIterationCount(given);
        EXPECT_EQ(manager->GetSolverIterationCount(), stored) << given;
    }
}

// The settings the game builder wrote into "mainData", loaded as the player
// loads its global managers, reach the kit converted.
TEST_F(PhysicsWorld, StoredSettingsLoadIntoTheKitConverted)
{
    SetBaseDirectory(std::string(MIVRA_PHYSICS_SETTINGS_GAME_FOLDER) + "/Data");
    auto persistent = std::make_unique<PathNamePersistentManager>(2);
    // The manager of table slot k is the object with local ID k + 1.
    Object* object =
        PPtr<Object>(persistent->PathAndLocalIDToInstanceID("mainData", kPhysicsManagerSlot + 1));
    auto* loaded = dynamic_cast<PhysicsManager*>(object);
    // An assertion rather than an expectation, because a failed load or a wrong type gives null
    // and the lines below dereference it.
    ASSERT_NE(loaded, nullptr);
    const KitParameters& kit = GetPhysicsScene()->GetParameters();
    EXPECT_EQ(loaded->GetGravity(), Vector3f(0, -4, 1));
    EXPECT_EQ(kit.bounceThreshold, -2.0f);
    EXPECT_EQ(loaded->GetBounceThreshold(), 2.0f);
    EXPECT_FLOAT_EQ(kit.sleepLinearVelocitySquared, 0.0225f);
    EXPECT_FLOAT_EQ(loaded->GetSleepVelocity(), 0.15f);
    // The angular sleep velocity is squared like the linear one: 0.3 becomes 0.09.
    EXPECT_FLOAT_EQ(kit.sleepAngularVelocitySquared, 0.09f);
    EXPECT_FLOAT_EQ(loaded->GetSleepAngularVelocity(), 0.3f);
    EXPECT_EQ(loaded->GetMaxAngularVelocity(), 9.0f);
    EXPECT_EQ(loaded->GetMinPenetrationForPenalty(), 0.02f);
    EXPECT_EQ(loaded->GetSolverIterationCount(), 100);
    // The loaded object is destroyed while the persistent manager that supplied it still exists;
    // only then is that manager released.
    DestroyObjectLocked(loaded);
    persistent.reset();
    SetBaseDirectory("");
}

TEST_F(PhysicsWorld, LayerCollisionFollowsTheMatrixAndTheSceneAndChecksTheLayers)
{
    manager->IgnoreLayerCollision(3, 5, true);
    // A cleared bit means the pair is ignored. The matrix is symmetric, so one call clears bit 5
    // in row 3 and bit 3 in row 5, and the pair can be queried in either order.
    EXPECT_EQ(manager->GetLayerCollisionMatrix()[3] & (1u << 5), 0u);
    EXPECT_EQ(manager->GetLayerCollisionMatrix()[5] & (1u << 3), 0u);
    EXPECT_TRUE(manager->GetIgnoreLayerCollision(5, 3));
    // The answer comes from the scene.
    GetPhysicsScene()->SetGroupCollisionFlag(3, 5, true);
    EXPECT_FALSE(manager->GetIgnoreLayerCollision(3, 5));

    LogCapture log;
    // A copy, not a reference, so that the comparison below can notice a change made by the
    // rejected call.
    const std::vector<std::uint32_t> before = manager->GetLayerCollisionMatrix();
    // Layer 40 is too high and -1 too low. Each bad call logs one error, hence the count of two;
    // the setter leaves the matrix alone and the getter answers false.
    manager->IgnoreLayerCollision(40, 1, true);
    EXPECT_FALSE(manager->GetIgnoreLayerCollision(1, -1));
    EXPECT_EQ(manager->GetLayerCollisionMatrix(), before);
    ASSERT_EQ(log.Count(), 2u);
    EXPECT_EQ(log.Entries()[0].message, "layer numbers must be between 0 and 32");
    manager->IgnoreLayerCollision(3, 5, false);
}

// A ball on layer 3 falls through a ground on layer 5 once the layers ignore
// each other, and lands on it otherwise.
TEST_F(PhysicsWorld, IgnoredLayersPassThroughEachOther)
{
    for (const bool ignore : {false, true})
    {
        SCOPED_TRACE(ignore);
        manager->IgnoreLayerCollision(3, 5, ignore);
        // The ground is 1 high and centred at -0.5, so its top is at y = 0 and its bottom at -1. A
        // ball of radius 0.5 therefore rests with its centre at 0.5, while one below -1 has passed
        // right through.
        GameObject& ground = Make("Ground", {}, Vector3f(0, -0.5f, 0));
        ground.SetLayer(5);
        AddComponentsByClassName(ground, {"BoxCollider"});
        Get<BoxCollider>(ground).SetSize(Vector3f(10, 1, 10));
        GameObject& ball = Make("Ball", {}, Vector3f(0, 1, 0));
        ball.SetLayer(3);
        AddComponentsByClassName(ball, {"SphereCollider", "Rigidbody"});
        for (int i = 0; i < 60; ++i)
            manager->FixedStep();
        const float y = Get<Transform>(ball).GetWorldPosition().y;
        if (ignore)
            EXPECT_LT(y, -1.0f);
        else
            EXPECT_NEAR(y, 0.5f, 0.02f);
        // The objects go before the next round so that two grounds never overlap. `made` is
        // cleared with them, as it would otherwise keep pointers to destroyed objects.
        DestroyObjectLocked(&ball);
        DestroyObjectLocked(&ground);
        made.clear();
    }
    // The last round left the pair ignored, so collision is switched back on.
    manager->IgnoreLayerCollision(3, 5, false);
}

TEST_F(PhysicsWorld, RecreatingTheWorldWaitsForAnEmptySceneAndKeepsTheMaterials)
{
    auto* material = NewObject<PhysicMaterial>();
    material->ResetToDefaults();
    material->OnAfterLoad(0);
    material->SetBounciness(0.7f);
    material->SetDynamicFriction(0.25f);
    GameObject& box = Make("Box", {"BoxCollider"}, Vector3f::zero);
    KitScene* before = GetPhysicsScene();
    // The box has no Rigidbody, yet its shape still belongs to an actor, and that is enough to
    // block the recreation.
    KitActor* actor = &Get<BoxCollider>(box).GetShapeIfExists()->GetActor();
    manager->RecreateWorld();
    // An actor is left: nothing changes.
    EXPECT_EQ(GetPhysicsScene(), before);
    EXPECT_EQ(GetPhysicsScene()->GetActors().front().get(), actor);

    DestroyObjectLocked(&box);
    made.clear();
    // Recreation needs a scene without actors, so this precondition is asserted before the second
    // attempt.
    ASSERT_EQ(GetPhysicsScene()->GetActorCount(), 0);
    manager->RecreateWorld();
    ASSERT_NE(GetPhysicsScene(), nullptr);
    // The material's index must stay valid across the new scene, since the PhysicMaterial goes on
    // using it. Bounciness and friction set before the recreation must come back under that same
    // index.
    ASSERT_TRUE(GetPhysicsScene()->IsMaterial(material->GetMaterialIndex()));
    const KitMaterialDesc kept = GetPhysicsScene()->GetMaterial(material->GetMaterialIndex());
    EXPECT_EQ(kept.restitution, 0.7f);
    EXPECT_EQ(kept.dynamicFriction, 0.25f);
    DestroyObjectLocked(material);
}

// The slot count does not grow in proportion: one processor gets a single slot, two get 8 (four
// each) and sixteen get 32 (two each).
TEST(PhysicsWorkerScenes, SlotsFollowTheProcessorCount)
{
    EXPECT_EQ(WorkerSceneSlotCount(1), 1);
    EXPECT_EQ(WorkerSceneSlotCount(2), 8);
    EXPECT_EQ(WorkerSceneSlotCount(16), 32);
}

TEST_F(PhysicsWorld, ColliderSizesFollowTheLossyScale)
{
    GameObject& box = Make("Box", {}, Vector3f::zero);
    Get<Transform>(box).SetLocalScale(Vector3f(1, 0.5f, -2));
    AddComponentsByClassName(box, {"BoxCollider"});
    Get<BoxCollider>(box).SetSize(Vector3f(2, 4, 6));
    // The kit takes positive half sizes: (2, 4, 6) times the scale (1, 0.5, -2) is (2, 2, -12),
    // which without signs and halved is (1, 1, 6).
    EXPECT_EQ(Get<BoxCollider>(box).GetShapeIfExists()->GetGeometry().size, Vector3f(1, 1, 6));

    GameObject& sphere = Make("Sphere", {}, Vector3f(10, 0, 0));
    Get<Transform>(sphere).SetLocalScale(Vector3f(1, 3, 2));
    AddComponentsByClassName(sphere, {"SphereCollider"});
    // A sphere cannot be stretched, so the largest scale axis counts: 0.5 times 3 is 1.5. With a
    // scale of zero the radius stops at 1e-5 instead of reaching zero.
    EXPECT_FLOAT_EQ(Get<SphereCollider>(sphere).GetGlobalRadius(), 1.5f);
    Get<Transform>(sphere).SetLocalScale(Vector3f(0, 0, 0));
    EXPECT_FLOAT_EQ(Get<SphereCollider>(sphere).GetGlobalRadius(), 1e-5f);

    GameObject& capsule = Make("Capsule", {}, Vector3f(20, 0, 0));
    Get<Transform>(capsule).SetLocalScale(Vector3f(2, 1, 1));
    AddComponentsByClassName(capsule, {"CapsuleCollider"});
    CapsuleCollider& collider = Get<CapsuleCollider>(capsule);
    collider.SetDirection(0);
    float radius = 0, height = 0;
    collider.GetGlobalRadiusAndHeight(radius, height);
    // The radius 0.5 doubles to 1 with the scale of 2. The two round ends then use up the whole
    // height, so the length left between them is held at 1e-5 rather than falling to zero or
    // below.
    EXPECT_FLOAT_EQ(radius, 1.0f);
    EXPECT_FLOAT_EQ(height, 1e-5f);
}

// Reset fits the capsule upright to the mesh's bounds, thick as the wider
// of x and z, and leaves its direction alone.
TEST_F(PhysicsWorld, ACapsuleResetFitsTheBoundsAndKeepsItsDirection)
{
    Mesh* mesh = NewObject<Mesh>();
    // These points span -2 to 2 in x, -0.5 to 1.5 in y and -0.3 to 0.3 in z. That gives a radius
    // of 2 from x, a height of 2 from y and a centre at y = 0.5.
    const Vector3f points[] = {{-2, -0.5f, -0.3f}, {2, 0.5f, 0.3f}, {1, 1.5f, 0.1f}};
    mesh->SetVertices(points, 3);
    GameObject& fitted = Make("Fitted", {"MeshFilter", "CapsuleCollider"}, Vector3f::zero);
    Get<MeshFilter>(fitted).SetSharedMesh(mesh);
    // Without a mesh to measure, the reset falls back to radius 0.5 and height 1.
    GameObject& bare = Make("Bare", {"CapsuleCollider"}, Vector3f(10, 0, 0));
    for (GameObject* gameObject : {&fitted, &bare})
    {
        CapsuleCollider& capsule = Get<CapsuleCollider>(*gameObject);
        capsule.SetDirection(2);
        capsule.ResetWithContext();
        EXPECT_EQ(capsule.GetDirection(), 2);
    }
    const CapsuleCollider& capsule = Get<CapsuleCollider>(fitted);
    EXPECT_FLOAT_EQ(capsule.GetRadius(), 2.0f);
    EXPECT_FLOAT_EQ(capsule.GetHeight(), 2.0f);
    EXPECT_EQ(capsule.GetCenter(), Vector3f(0, 0.5f, 0));
    EXPECT_FLOAT_EQ(Get<CapsuleCollider>(bare).GetRadius(), 0.5f);
    EXPECT_FLOAT_EQ(Get<CapsuleCollider>(bare).GetHeight(), 1.0f);
    DestroyObjectLocked(mesh);
}

TEST_F(PhysicsWorld, NonFiniteSizesAreIllegalParametersAndGiveNoShape)
{
    GameObject& box = Make("Box", {"BoxCollider"}, Vector3f::zero);
    BoxCollider& collider = Get<BoxCollider>(box);
    LogCapture log;
    // A NaN size is accepted by the setter, but building the shape refuses it: the collider ends
    // up with no shape and an error is logged. Once the size is finite again, CreateShape
    // succeeds.
    collider.SetSize(Vector3f(std::numeric_limits<float>::quiet_NaN(), 1, 1));
    collider.RecreateShape();
    EXPECT_EQ(collider.GetShapeIfExists(), nullptr);
    EXPECT_TRUE(log.Contains(
        "This collider has some illegal parameters. Choose 'Reset' in the component popup menu to fix it."));
    collider.SetSize(Vector3f::one);
    collider.CreateShape();
    EXPECT_NE(collider.GetShapeIfExists(), nullptr);
}

TEST_F(PhysicsWorld, ShapesGoToTheNearestActiveBodyAndTurnStaticWhenItGoes)
{
    GameObject& parent = Make("Parent", {"Rigidbody"}, Vector3f(0, 5, 0));
    GameObject& child = Make("Child", {}, Vector3f(1, 5, 0));
    // The child is parented before it gets its collider, so the shape finds the parent's body when
    // it is created. Its world position stays (1, 5, 0), as the bounds check at the end relies on.
    Get<Transform>(child).SetParent(&Get<Transform>(parent), true);
    AddComponentsByClassName(child, {"BoxCollider"});
    BoxCollider& collider = Get<BoxCollider>(child);
    EXPECT_EQ(collider.GetAttachedRigidbody(), &Get<Rigidbody>(parent));

    // The pointer is fetched first because the component can no longer be looked up on the parent
    // once removed, and it is still needed for the destruction.
    Rigidbody* body = &Get<Rigidbody>(parent);
    parent.RemoveComponent(body, kDeactivateNormally);
    DestroyObjectLocked(body);
    // The shape must outlive the body it was attached to, now with no rigidbody and at the same
    // world position.
    ASSERT_NE(collider.GetShapeIfExists(), nullptr);
    EXPECT_EQ(collider.GetAttachedRigidbody(), nullptr);
    EXPECT_NEAR(collider.GetBounds().m_Center.x, 1.0f, 1e-4f);
    EXPECT_NEAR(collider.GetBounds().m_Center.y, 5.0f, 1e-4f);
}

TEST_F(PhysicsWorld, TriggersDoNotCountForTheBodysMass)
{
    GameObject& object = Make("Body", {"Rigidbody", "SphereCollider"}, Vector3f::zero);
    Rigidbody& body = Get<Rigidbody>(object);
    // With only a trigger there is no volume to spread the mass over, so the mass is kept as
    // given, the inertia tensor is one on each axis and the centre is at the origin.
    Get<SphereCollider>(object).SetIsTrigger(true);
    body.SetMass(3.0f);
    EXPECT_EQ(body.GetActor()->GetMass(), 3.0f);
    EXPECT_EQ(body.GetInertiaTensor(), Vector3f::one);
    EXPECT_EQ(body.GetCenterOfMass(), Vector3f::zero);
    // A centre set by script stops the automatic distribution.
    Get<SphereCollider>(object).SetIsTrigger(false);
    body.SetCenterOfMass(Vector3f(0, 1, 0));
    // Setting the mass could recompute the centre, and the solid sphere at the origin would pull
    // it back to zero; the value set by script has to survive.
    body.SetMass(5.0f);
    EXPECT_EQ(body.GetCenterOfMass(), Vector3f(0, 1, 0));
}

TEST_F(PhysicsWorld, TheFixedStepWritesFallingBodiesBackAndRaysFindThem)
{
    Make("Ground", {"BoxCollider"}, Vector3f(0, -0.5f, 0));
    Get<BoxCollider>(*made.back()).SetSize(Vector3f(10, 1, 10));
    GameObject& ball = Make("Ball", {"SphereCollider", "Rigidbody"}, Vector3f(0, 3, 0));
    ASSERT_EQ(Get<SphereCollider>(ball).GetAttachedRigidbody(), &Get<Rigidbody>(ball));
    for (int i = 0; i < 120; ++i)
        manager->FixedStep();
    EXPECT_NEAR(Get<Transform>(ball).GetWorldPosition().y, 0.5f, 0.02f);
    RaycastHit hit{};
    ASSERT_TRUE(manager->Raycast(Ray(Vector3f(0, 10, 0), Vector3f(0, -1, 0)),
                                 std::numeric_limits<float>::infinity(), hit, -1));
    EXPECT_EQ(hit.collider, &Get<SphereCollider>(ball));
    // The ray starts at y = 10 and meets the top of the resting ball at y = 1, so the distance is
    // 9. An infinite ray length is accepted.
    EXPECT_NEAR(hit.distance, 9.0f, 0.03f);
    // The ray that lists every hit also reaches the ground beneath the ball, hence two. A layer
    // mask of 0 matches nothing, while -1 matches all layers.
    EXPECT_EQ(manager->RaycastAll(Ray(Vector3f(0, 10, 0), Vector3f(0, -1, 0)), 100.0f, -1).size(), 2u);
    EXPECT_FALSE(manager->RaycastTest(Ray(Vector3f(0, 10, 0), Vector3f(0, -1, 0)), 100.0f, 0));
    // The query sphere spans y from 0.3 to 0.7, which lies inside the ball and above the ground's
    // top at 0, so only the ball is found.
    EXPECT_EQ(manager->OverlapSphere(Vector3f(0, 0.5f, 0), 0.2f, -1).size(), 1u);
}

TEST_F(PhysicsWorld, AFailedKitStartIsReportedAndQueriesFindNothing)
{
    PhysicsManager::CleanupClass();
    // A factory that returns null makes the kit fail to start. The old kit has to be cleaned up
    // first so that InitializeClass starts again with this factory.
    SetKitSDKFactory([] { return std::unique_ptr<KitSDK>(); });
    {
        LogCapture log;
        PhysicsManager::InitializeClass();
        EXPECT_TRUE(log.Contains("Couldn't load physics"));
    }
    EXPECT_EQ(GetPhysicsScene(), nullptr);
    RaycastHit hit{};
    EXPECT_FALSE(manager->Raycast(Ray(Vector3f::zero, Vector3f::yAxis), 10.0f, hit, -1));
    EXPECT_TRUE(manager->RaycastAll(Ray(Vector3f::zero, Vector3f::yAxis), 10.0f, -1).empty());
    // Stepping without a scene must simply do nothing, and the getter below answers with a
    // fallback of 1.
    manager->FixedStep();
    EXPECT_EQ(manager->GetMinPenetrationForPenalty(), 1.0f);
    // Null brings back a working factory, and initializing again gives the fixture a scene to
    // finish with.
    SetKitSDKFactory(nullptr);
    PhysicsManager::InitializeClass();
    ASSERT_NE(GetPhysicsScene(), nullptr);
}

TEST_F(PhysicsWorld, MaterialsClampBouncinessForTheKitAndCopyPerOwner)
{
    auto* material = NewObject<PhysicMaterial>();
    material->ResetToDefaults();
    material->SetName("Rubber");
    material->OnAfterLoad(0);
    // Only the kit's copy is limited to 0 through 1: 1.5 arrives as 1 and -0.2 as 0, while the
    // material itself returns what was set.
    material->SetBounciness(1.5f);
    EXPECT_EQ(GetPhysicsScene()->GetMaterial(material->GetMaterialIndex()).restitution, 1.0f);
    EXPECT_EQ(material->GetBounciness(), 1.5f);
    material->SetBounciness(-0.2f);
    EXPECT_EQ(GetPhysicsScene()->GetMaterial(material->GetMaterialIndex()).restitution, 0.0f);
    EXPECT_EQ(material->GetBounciness(), -0.2f);
    // A direction this short, 0.05 long, does not turn anisotropy on. The one of length 2 below is
    // stored as the unit vector (1, 0, 0).
    material->SetFrictionDirection2(Vector3f(0.05f, 0, 0));
    EXPECT_EQ(GetPhysicsScene()->GetMaterial(material->GetMaterialIndex()).flags & kKitMaterialAnisotropic,
              0u);
    material->SetFrictionDirection2(Vector3f(2, 0, 0));
    EXPECT_EQ(GetPhysicsScene()->GetMaterial(material->GetMaterialIndex()).dirOfAnisotropy,
              Vector3f(1, 0, 0));

    GameObject& object = Make("Box", {"BoxCollider"}, Vector3f::zero);
    PhysicMaterial* copy = GetInstantiatedPhysicMaterial(material, &Get<BoxCollider>(object));
    EXPECT_STREQ(copy->GetName(), "Rubber (Instance)");
    EXPECT_NE(copy->GetMaterialIndex(), material->GetMaterialIndex());
    // Asking again with a copy that already belongs to this collider returns it unchanged, so
    // repeated access does not pile up copies.
    EXPECT_EQ(GetInstantiatedPhysicMaterial(copy, &Get<BoxCollider>(object)), copy);
    // With no source material the instance starts from the defaults, named "Default (Instance)"
    // and with a dynamic friction of 0.4.
    PhysicMaterial* fresh = GetInstantiatedPhysicMaterial(nullptr, nullptr);
    EXPECT_STREQ(fresh->GetName(), "Default (Instance)");
    EXPECT_EQ(fresh->GetDynamicFriction(), 0.4f);
    DestroyObjectLocked(fresh);
    DestroyObjectLocked(copy);
    DestroyObjectLocked(material);
}
} // namespace
