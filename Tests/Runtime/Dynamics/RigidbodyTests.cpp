#include "Tests/Runtime/Dynamics/PhysicsWorld.h"

#include <gtest/gtest.h>

namespace
{
constexpr int kImpulse = 1;

class RigidbodyWorld : public PhysicsWorld
{
protected:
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
