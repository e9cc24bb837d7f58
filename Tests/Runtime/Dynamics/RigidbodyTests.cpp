#include "Tests/Runtime/Dynamics/PhysicsWorld.h"
#include "Tests/TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace
{
constexpr int kImpulse = 1;

// The frame the step's interpolation sees: a frame ending half a step after
// the last fixed step.
PhysicsTime g_Time{0.03, 0.02, 0.02};
PhysicsTime TestTime()
{
    return g_Time;
}

// The angle of a rotation about the y axis.
float AngleAboutY(const Quaternionf& rotation)
{
    return 2.0f * std::atan2(rotation.y, rotation.w);
}

class RigidbodyWorld : public PhysicsWorld
{
protected:
    RigidbodyWorld() { SetPhysicsTimeSource(&TestTime); }
    ~RigidbodyWorld() override { SetPhysicsTimeSource(nullptr); }

    // A floating 1 kg box that moves along x at 2 units a second while it
    // turns about y at 1 radian a second.
    Rigidbody& MovingBody(const Vector3f& position, int interpolation)
    {
        Rigidbody& body = BoxBody(position);
        body.SetUseGravity(false);
        body.SetAngularDrag(0.0f);
        body.SetInterpolation(interpolation);
        body.SetVelocity(Vector3f(2, 0, 0));
        body.SetAngularVelocity(Vector3f(0, 1, 0));
        return body;
    }

    // One frame of the player: the hooks around a single fixed step.
    void Frame()
    {
        manager->BeforeFixedSteps();
        manager->FixedStep();
        manager->AfterFixedSteps();
    }

    static Transform& TransformOf(Rigidbody& body) { return Get<Transform>(*body.GetGameObject()); }

    // A unit box body of 1 kg.
    Rigidbody& BoxBody(const Vector3f& position)
    {
        GameObject& object = Make("Body", {"BoxCollider", "Rigidbody"}, position);
        Rigidbody& body = Get<Rigidbody>(object);
        body.SetMass(1.0f);
        return body;
    }

    void ExpectVelocity(const Rigidbody& body, const Vector3f& expected)
    {
        const Vector3f velocity = body.GetVelocity();
        EXPECT_NEAR(velocity.x, expected.x, 1e-4f);
        EXPECT_NEAR(velocity.y, expected.y, 1e-4f);
        EXPECT_NEAR(velocity.z, expected.z, 1e-4f);
        EXPECT_NEAR(Magnitude(body.GetAngularVelocity()), 0.0f, 1e-4f);
    }
};

// An explosion pushes from its centre, shifted down by the upwards modifier,
// towards the body's nearest bounds, falling off with the distance from the
// unshifted centre.
TEST_F(RigidbodyWorld, ExplosionsPushTowardsTheNearestBoundsAndFallOffWithTheDistance)
{
    struct Case
    {
        const char* name;
        Vector3f body;
        Vector3f center;
        float force, radius, upwards;
        Vector3f velocity;
    };
    const Case cases[] = {
        // The shifted centre lies inside the body: straight up, at full force.
        {"inside", Vector3f::zero, Vector3f::zero, 2.0f, 10.0f, 0.2f, Vector3f(0, 2, 0)},
        // Half the radius away from the nearest face: half the force.
        {"half way", Vector3f(4.5f, 0, 0), Vector3f::zero, 2.0f, 8.0f, 0.0f, Vector3f(1, 0, 0)},
        // No radius: full force at any distance.
        {"no radius", Vector3f(10, 0, 0), Vector3f::zero, 3.0f, 0.00001f, 0.0f, Vector3f(3, 0, 0)},
        {"out of reach", Vector3f(10, 0, 0), Vector3f::zero, 3.0f, 5.0f, 0.0f, Vector3f::zero},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rigidbody& body = BoxBody(c.body);
        body.Sleep();
        body.AddExplosionForce(c.force, c.center, c.radius, c.upwards, kImpulse);
        ExpectVelocity(body, c.velocity);
        // Even a zero push wakes the body.
        EXPECT_FALSE(body.IsSleeping());
    }
}

// Every mode scales a force of 4 on a 2 kg body, and a torque of 0.5 on a
// unit box of 1 kg (inertia 1/6), its own way over one step of 0.02 s.
TEST_F(RigidbodyWorld, ForceModesScaleTheForceTheirOwnWay)
{
    struct Case
    {
        int mode;
        float velocity, angularVelocity;
    };
    const Case cases[] = {
        {0, 4.0f / 2 * 0.02f, 0.5f * 6 * 0.02f}, // force
        {1, 4.0f / 2, 0.5f * 6},                 // impulse
        {2, 4.0f, 0.5f},                         // velocity change
        {3, 4.0f / 2, 0.5f * 6},                 // smooth impulse
        {4, 4.0f, 0.5f},                         // smooth velocity change
        {5, 4.0f * 0.02f, 0.5f * 0.02f},         // acceleration
    };
    float x = 0.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        Rigidbody& pushed = BoxBody(Vector3f(x, 0, 0));
        Rigidbody& turned = BoxBody(Vector3f(x, 0, 10));
        for (Rigidbody* body : {&pushed, &turned})
        {
            body->SetUseGravity(false);
            body->SetAngularDrag(0.0f);
            body->Sleep();
        }
        pushed.SetMass(2.0f);
        pushed.AddForce(Vector3f(4, 0, 0), c.mode);
        turned.AddTorque(Vector3f(0, 0.5f, 0), c.mode);
        EXPECT_FALSE(pushed.IsSleeping());
        EXPECT_FALSE(turned.IsSleeping());
        manager->FixedStep();
        EXPECT_NEAR(pushed.GetVelocity().x, c.velocity, 1e-4f);
        EXPECT_NEAR(turned.GetAngularVelocity().y, c.angularVelocity, 1e-4f);
        x += 10.0f;
    }
}

TEST_F(RigidbodyWorld, RelativeForcesFollowTheBodyAndKinematicBodiesIgnoreForces)
{
    // Turned a quarter about z: the body's x axis points up.
    Rigidbody& turned = BoxBody(Vector3f::zero);
    turned.SetUseGravity(false);
    turned.SetRotation(Quaternionf(0, 0, 0.70710678f, 0.70710678f));
    turned.AddRelativeForce(Vector3f(3, 0, 0), 2);
    ExpectVelocity(turned, Vector3f(0, 3, 0));
    turned.AddRelativeTorque(Vector3f(0.5f, 0, 0), 2);
    EXPECT_NEAR(turned.GetAngularVelocity().y, 0.5f, 1e-4f);

    Rigidbody& kinematic = BoxBody(Vector3f(10, 0, 0));
    kinematic.SetIsKinematic(true);
    kinematic.AddForce(Vector3f(100, 0, 0), 2);
    kinematic.AddTorque(Vector3f(100, 0, 0), 2);
    kinematic.AddForceAtPosition(Vector3f(100, 0, 0), Vector3f(10, 1, 0), 2);
    manager->FixedStep();
    EXPECT_EQ(kinematic.GetVelocity(), Vector3f::zero);
    EXPECT_EQ(kinematic.GetAngularVelocity(), Vector3f::zero);
    EXPECT_EQ(TransformOf(kinematic).GetWorldPosition(), Vector3f(10, 0, 0));
}

// A frame that ends half a step after the last fixed step shows an
// interpolated body halfway between its poses before and after that step;
// the next frame's fixed steps start from the true pose again.
TEST_F(RigidbodyWorld, InterpolationPutsABodyHalfwayAtHalfAStep)
{
    Rigidbody& body = MovingBody(Vector3f::zero, 1);
    Frame();
    const KitPose after = body.GetActor()->GetGlobalPose();
    EXPECT_NEAR(after.position.x, 0.04f, 1e-4f);
    const Transform& transform = TransformOf(body);
    EXPECT_NEAR(transform.GetWorldPosition().x, 0.02f, 1e-5f);
    EXPECT_NEAR(AngleAboutY(transform.GetWorldRotation()), AngleAboutY(after.rotation) / 2, 1e-5f);

    manager->BeforeFixedSteps();
    EXPECT_NEAR(transform.GetWorldPosition().x, after.position.x, 1e-6f);
    EXPECT_NEAR(AngleAboutY(transform.GetWorldRotation()), AngleAboutY(after.rotation), 1e-6f);
}

// A teleport after the step suppresses the interpolation until the next one.
TEST_F(RigidbodyWorld, ATeleportedBodyIsNotInterpolatedUntilTheNextStep)
{
    Rigidbody& body = MovingBody(Vector3f::zero, 1);
    manager->BeforeFixedSteps();
    manager->FixedStep();
    body.SetPosition(Vector3f(5, 0, 0));
    manager->AfterFixedSteps();
    // Where the step's write-back put it.
    EXPECT_NEAR(TransformOf(body).GetWorldPosition().x, 0.04f, 1e-4f);

    // Interpolated again: halfway from the teleport's 5 to 5.04.
    Frame();
    EXPECT_NEAR(TransformOf(body).GetWorldPosition().x, 5.02f, 1e-4f);
}

// Half a step after the last step an extrapolated body is shown where its
// velocities carry it in that time.
TEST_F(RigidbodyWorld, ExtrapolationCarriesABodyOnByItsVelocities)
{
    Rigidbody& body = MovingBody(Vector3f::zero, 2);
    Frame();
    const KitPose after = body.GetActor()->GetGlobalPose();
    const Transform& transform = TransformOf(body);
    EXPECT_NEAR(transform.GetWorldPosition().x, after.position.x + 2 * 0.01f, 1e-5f);
    EXPECT_NEAR(AngleAboutY(transform.GetWorldRotation()), AngleAboutY(after.rotation) + 0.01f, 1e-5f);

    // Without interpolation the transform holds the simulated pose.
    body.SetInterpolation(0);
    Frame();
    EXPECT_NEAR(transform.GetWorldPosition().x, body.GetActor()->GetGlobalPose().position.x, 1e-6f);
}

// A body below another body is written back after it, so that its world pose
// is not shifted by its parent's move.
TEST_F(RigidbodyWorld, WriteBackGoesParentBeforeChild)
{
    // The child's body is made first, so only its depth puts it second.
    GameObject& child = Make("Child", {"BoxCollider"}, Vector3f(2, 5, 0));
    GameObject& parent = Make("Parent", {"BoxCollider"}, Vector3f(0, 5, 0));
    Get<Transform>(child).SetParent(&Get<Transform>(parent), true);
    AddComponentsByClassName(child, {"Rigidbody"});
    AddComponentsByClassName(parent, {"Rigidbody"});
    // The parent falls, the child floats.
    Get<Rigidbody>(child).SetUseGravity(false);
    for (int i = 0; i < 10; ++i)
        manager->FixedStep();
    EXPECT_LT(Get<Transform>(parent).GetWorldPosition().y, 4.9f);
    const Vector3f childPosition = Get<Transform>(child).GetWorldPosition();
    EXPECT_NEAR(childPosition.x, 2.0f, 1e-5f);
    EXPECT_NEAR(childPosition.y, 5.0f, 1e-5f);
}

// A kinematic body moved through its transform follows it and is not
// written back; moved through the body, it is written back again.
TEST_F(RigidbodyWorld, AKinematicBodyFollowsItsTransform)
{
    Rigidbody& body = BoxBody(Vector3f::zero);
    body.SetIsKinematic(true);
    Transform& transform = TransformOf(body);
    transform.SetWorldPosition(Vector3f(1, 2, 0));
    EXPECT_TRUE(body.GetKinematicFollowsTransform());
    manager->FixedStep();
    EXPECT_EQ(body.GetActor()->GetGlobalPose().position, Vector3f(1, 2, 0));
    EXPECT_EQ(transform.GetWorldPosition(), Vector3f(1, 2, 0));

    body.MovePosition(Vector3f(3, 0, 0));
    EXPECT_FALSE(body.GetKinematicFollowsTransform());
    manager->FixedStep();
    EXPECT_NEAR(transform.GetWorldPosition().x, 3.0f, 1e-5f);
    EXPECT_NEAR(transform.GetWorldPosition().y, 0.0f, 1e-5f);
}

// A density sets the kit's mass from the volume; the stored mass comes back
// when the shapes change.
TEST_F(RigidbodyWorld, ADensitySetsTheKitMassUntilTheShapesChange)
{
    Rigidbody& body = BoxBody(Vector3f::zero);
    BoxCollider& box = Get<BoxCollider>(*body.GetGameObject());
    box.SetSize(Vector3f(2, 1, 1));
    body.SetDensity(3.0f);
    EXPECT_FLOAT_EQ(body.GetMass(), 6.0f);
    body.AddForce(Vector3f(6, 0, 0), kImpulse);
    ExpectVelocity(body, Vector3f(1, 0, 0));

    box.SetSize(Vector3f(1, 1, 1));
    EXPECT_FLOAT_EQ(body.GetMass(), 1.0f);

    // Densities that would give no mass, or a wrong one, are refused.
    LogCapture log;
    for (const float density : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN()})
        body.SetDensity(density);
    box.SetIsTrigger(true);
    body.SetDensity(3.0f);
    EXPECT_EQ(log.Count(), 4u);
    EXPECT_TRUE(log.Contains(
        "The physics kit refused the density: it must be positive, and the body needs solid shapes."));
    EXPECT_FLOAT_EQ(body.GetMass(), 1.0f);
}

// A unit box body at height 5 sweeps its shapes towards boxes below and
// beside it; the direction is not normalised and an infinite distance sweeps
// a million units.
TEST_F(RigidbodyWorld, SweepsOfTheBodysShapesFindWhatLiesAhead)
{
    Rigidbody& body = BoxBody(Vector3f(0, 5, 0));
    Make("Ground", {"BoxCollider"}, Vector3f(0, -0.5f, 0));
    Get<BoxCollider>(*made.back()).SetSize(Vector3f(10, 1, 10));
    Make("Far", {"BoxCollider"}, Vector3f(900000, 5, 0));
    struct Case
    {
        const char* name;
        Vector3f direction;
        float distance;
        const char* hit; // null for none
        float hitDistance;
    };
    const float infinity = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"down", Vector3f(0, -1, 0), 10.0f, "Ground", 4.5f},
        {"short", Vector3f(0, -1, 0), 4.0f, nullptr, 0.0f},
        // Twice the direction covers the gap three quarters of the way
        // along; the distance is told in the units of the distance given.
        {"long direction", Vector3f(0, -2, 0), 3.0f, "Ground", 0.75f * 3.0f},
        {"infinite", Vector3f(1, 0, 0), infinity, "Far", 899999.0f},
        {"up", Vector3f(0, 1, 0), infinity, nullptr, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RaycastHit hit{};
        const bool any = body.SweepTest(c.direction, c.distance, hit);
        ASSERT_EQ(any, c.hit != nullptr);
        EXPECT_EQ(body.SweepTestAll(c.direction, c.distance).size(), any ? 1u : 0u);
        if (!any)
            continue;
        EXPECT_STREQ(hit.collider->GetGameObject()->GetName(), c.hit);
        // Collision margins leave a few hundredths.
        EXPECT_NEAR(hit.distance, c.hitDistance, c.hitDistance * 0.01f);
    }
}

TEST_F(RigidbodyWorld, TheNearestBoundsGoToTheEarlierShapeOnATie)
{
    GameObject& parent = Make("Parent", {"Rigidbody"}, Vector3f(0, 3, 0));
    EXPECT_EQ(Get<Rigidbody>(parent).ClosestPointOnBounds(Vector3f(0, 10, 0)), Vector3f(0, 3, 0));
    for (const float x : {-2.0f, 2.0f})
    {
        GameObject& child = Make("Child", {}, Vector3f(x, 3, 0));
        Get<Transform>(child).SetParent(&Get<Transform>(parent), true);
        AddComponentsByClassName(child, {"BoxCollider"});
    }
    const Rigidbody& body = Get<Rigidbody>(parent);
    const auto expectPoint = [&](const Vector3f& position, float x)
    {
        const Vector3f point = body.ClosestPointOnBounds(position);
        EXPECT_NEAR(point.x, x, 1e-4f);
        EXPECT_NEAR(point.y, position.y, 1e-4f);
    };
    expectPoint(Vector3f(0, 3, 0), -1.5f);
    expectPoint(Vector3f(0.1f, 3, 0), 1.5f);
    // Inside a shape's bounds the position itself.
    expectPoint(Vector3f(2.2f, 3.1f, 0), 2.2f);
}
} // namespace

// Bad script values are reported and replaced by their bound; a non-finite
// one is refused and the setting stays.
TEST_F(RigidbodyWorld, BadBodySettingsAreReportedAndBounded)
{
    Rigidbody& body = BoxBody(Vector3f::zero);
    body.SetMaxAngularVelocity(3.0f);
    body.SetSleepVelocity(0.3f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* name;
        std::function<void()> set;
        std::function<float()> get;
        const char* message;
        float expected;
    } cases[] = {
        {"negative max angular velocity", [&] { body.SetMaxAngularVelocity(-1.0f); },
         [&] { return body.GetMaxAngularVelocity(); }, "value must be greater than or equal to 0", 0.0f},
        {"NaN max angular velocity", [&] { body.SetMaxAngularVelocity(nan); },
         [&] { return body.GetMaxAngularVelocity(); }, "not finite", 0.0f},
        {"negative sleep velocity", [&] { body.SetSleepVelocity(-2.0f); },
         [&] { return body.GetSleepVelocity(); }, "value must be greater than or equal to 0", 0.0f},
        {"NaN sleep angular velocity", [&] { body.SetSleepAngularVelocity(nan); },
         [&] { return body.GetSleepAngularVelocity(); }, "not finite", body.GetSleepAngularVelocity()},
        {"no solver iterations", [&] { body.SetSolverIterationCount(0); },
         [&] { return float(body.GetSolverIterationCount()); }, "between 1 and 255", 1.0f},
        {"a billion solver iterations", [&] { body.SetSolverIterationCount(1000000000); },
         [&] { return float(body.GetSolverIterationCount()); }, "between 1 and 255", 255.0f},
        {"zero inertia rotation", [&] { body.SetInertiaTensorRotation(Quaternionf(0, 0, 0, 0)); },
         [&] { return body.GetInertiaTensorRotation().w; }, "not finite", 1.0f},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        c.set();
        EXPECT_TRUE(log.Contains(c.message)) << c.name;
        EXPECT_EQ(c.get(), c.expected) << c.name;
    }
}

// New bodies take the manager's solver count; a body's own settings stay
// with it while its game object is inactive.
TEST_F(RigidbodyWorld, BodySettingsSurviveDeactivation)
{
    manager->SetSolverIterationCount(3);
    Rigidbody& body = BoxBody(Vector3f::zero);
    EXPECT_EQ(body.GetSolverIterationCount(), 3);
    body.SetSolverIterationCount(20);
    body.SetMaxAngularVelocity(1.5f);
    body.SetDetectCollisions(false);
    body.SetUseConeFriction(true);
    const Quaternionf turned(0.0f, 0.70710678f, 0.0f, 0.70710678f);
    body.SetInertiaTensorRotation(turned);
    GameObject& object = *body.GetGameObject();
    object.Deactivate(kDeactivateNormally);
    object.Activate();
    EXPECT_EQ(body.GetSolverIterationCount(), 20);
    EXPECT_EQ(body.GetMaxAngularVelocity(), 1.5f);
    EXPECT_FALSE(body.GetDetectCollisions());
    EXPECT_TRUE(body.GetUseConeFriction());
    EXPECT_NEAR(body.GetInertiaTensorRotation().y, turned.y, 1e-5f);
}
