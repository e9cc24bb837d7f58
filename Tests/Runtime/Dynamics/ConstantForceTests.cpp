/*
 * Exercises the constant force component on real bodies in a small physics world. Ball builds a 1
 * kg body without gravity, so the velocity gained in a step is simply force times 0.02 s. Step
 * first lets the component hand its force to the body and then simulates; the tests compare the
 * resulting velocity, position, sleep state or log messages.
 */
#include "Runtime/Serialize/MemoryBufferTransfer.h"
#include "Tests/Runtime/Dynamics/PhysicsWorld.h"
#include "Tests/TestSupport/LogCapture.h"

#include <limits>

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
        // The force has to reach the body before the simulation runs, or this step would integrate
        // without it.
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
    // The turned local force points up too, so 10 + 5 = 15 acts on 1 kg: 0.3 after one step, 0.6
    // after two.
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
    // No simulation follows, so the wake-up can only come from this pass, although no force was
    // set on this ball.
    idle.FixedUpdate();
    EXPECT_FALSE(BodyOf(idle).IsSleeping());
}
TEST_F(ConstantForces, AVectorThatIsNotFiniteIsRefusedOnceAndTheLastFiniteOneActs)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ConstantForce& force = Ball(Vector3f::zero);
    force.SetVectorIfFinite(&ConstantForce::m_Force, Vector3f(0, 10, 0));
    // A stored force whose torque is NaN, loaded over a finite torque.
    TestObjects objects;
    ConstantForce& stored = *objects.Make<ConstantForce>();
    stored.m_Force = Vector3f(0, 10, 0);
    // Written to the field directly, since the setter would refuse the NaN.
    stored.m_Torque = Vector3f(nan, 0, 0);
    std::vector<UInt8> data;
    ASSERT_TRUE(WriteToMemoryBuffer(data, 0, [&](StreamWriteTransfer& t) { stored.Transfer(t); }));
    ConstantForce& loaded = *objects.Make<ConstantForce>();
    loaded.m_Torque = Vector3f(0, 0, 1);

    LogCapture log;
    force.SetVectorIfFinite(&ConstantForce::m_Force, Vector3f(0, nan, 0));
    EXPECT_TRUE(ReadFromMemoryBuffer<StreamReadTransfer>(data, 0, [&](auto& t) { loaded.Transfer(t); }));
    // One message comes from the setter and one from loading the torque.
    EXPECT_EQ(log.Count(), 2u);
    EXPECT_TRUE(log.Contains("refused a constant force that is not finite"));
    EXPECT_EQ(force.m_Force, Vector3f(0, 10, 0));
    EXPECT_EQ(loaded.m_Force, Vector3f(0, 10, 0));
    EXPECT_EQ(loaded.m_Torque, Vector3f(0, 0, 1));
    // The kept force still acts, 200 steps adding up to a velocity of 40, and no step logs again.
    for (int step = 0; step < 200; ++step)
        Step(force);
    EXPECT_EQ(log.Count(), 2u);
    EXPECT_NEAR(BodyOf(force).GetVelocity().y, 200 * 10.0f * 0.02f, 1e-2f);
}
} // namespace
