#include "Tests/Runtime/Dynamics/PhysicsWorld.h"

namespace
{
class ConstantForces : public PhysicsWorld
{
protected:
    // A 1 kg ball floating without gravity, its force component added.
    ConstantForce& Ball(const Vector3f& position)
    {
        GameObject& ball = Make("Ball", {"SphereCollider", "Rigidbody", "ConstantForce"}, position);
        Rigidbody& body = Get<Rigidbody>(ball);
        body.SetUseGravity(false);
        body.SetMass(1.0f);
        return Get<ConstantForce>(ball);
    }

    static Rigidbody& BodyOf(ConstantForce& force)
    {
        return *force.GetGameObject()->QueryComponent<Rigidbody>();
    }

    // One fixed step: the fixed-update pass, then the simulation.
    void Step(ConstantForce& force)
    {
        force.FixedUpdate();
        manager->FixedStep();
    }
};

TEST_F(ConstantForces, WorldAndRelativeForcesPushEveryStep)
{
    ConstantForce& force = Ball(Vector3f::zero);
    force.m_Force = Vector3f(0, 10, 0);
    // The body is turned a quarter about z: its x axis points up.
    BodyOf(force).SetRotation(Quaternionf(0, 0, 0.70710678f, 0.70710678f));
    force.m_RelativeForce = Vector3f(5, 0, 0);
    Step(force);
    EXPECT_NEAR(BodyOf(force).GetVelocity().y, 15.0f * 0.02f, 1e-4f);
    Step(force);
    EXPECT_NEAR(BodyOf(force).GetVelocity().y, 2 * 15.0f * 0.02f, 1e-4f);
    EXPECT_NEAR(BodyOf(force).GetVelocity().x, 0.0f, 1e-4f);
}

TEST_F(ConstantForces, KinematicBodiesStayAndSleepingOnesWakeEvenForZero)
{
    ConstantForce& pushed = Ball(Vector3f::zero);
    pushed.m_Force = Vector3f(100, 0, 0);
    BodyOf(pushed).SetIsKinematic(true);
    Step(pushed);
    EXPECT_EQ(Get<Transform>(*pushed.GetGameObject()).GetWorldPosition(), Vector3f::zero);

    ConstantForce& idle = Ball(Vector3f(10, 0, 0));
    BodyOf(idle).Sleep();
    ASSERT_TRUE(BodyOf(idle).IsSleeping());
    idle.FixedUpdate();
    EXPECT_FALSE(BodyOf(idle).IsSleeping());
}
} // namespace
