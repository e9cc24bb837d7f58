// A six-degree joint's limits in their own shapes: the swing cone, the
// linear sphere, soft limits and projection; and a hinge's two limits, each
// with its own bounce and hardness.
#include "Runtime/Dynamics/PhysicsKit.h"
#include "Runtime/Dynamics/PhysicsKitJoints.h"
#include "Tests/Runtime/Dynamics/KitFloatingBall.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr float kStep = 0.02f;
constexpr float kDegree = 3.14159265f / 180.0f;

float Degrees(const Vector3f& from, const Vector3f& to)
{
    return std::acos(std::clamp(Dot(from, to) / (Magnitude(from) * Magnitude(to)), -1.0f, 1.0f)) / kDegree;
}

class JointLimits : public testing::Test
{
protected:
    JointLimits() : sdk(CreateKitSDK()), scene(sdk->CreateScene()) {}

    // A ball of mass 1 hanging one unit below the world's anchor at the
    // origin. The joint's twist axis points down to it, the normal along x,
    // so swing 1 moves it along z and swing 2 along x.
    KitD6JointDesc Pendulum()
    {
        ball = CreateFloatingBall(*scene, 0.2f);
        ball->SetGlobalPose(KitPose{Vector3f(0, -1, 0), Quaternionf::identity});
        KitD6JointDesc joint;
        joint.actor[0] = ball;
        joint.localAnchor[0] = Vector3f(0, 1, 0);
        for (int i = 0; i < 2; ++i)
        {
            joint.localAxis[i] = Vector3f(0, -1, 0);
            joint.localNormal[i] = Vector3f(1, 0, 0);
        }
        joint.xMotion = joint.yMotion = joint.zMotion = kKitMotionLocked;
        joint.twistMotion = joint.swing1Motion = joint.swing2Motion = kKitMotionLocked;
        return joint;
    }

    // Pushes the ball with a force for two seconds.
    void Push(const Vector3f& force)
    {
        for (int i = 0; i < 100; ++i)
        {
            ball->AddForce(force, kKitForce);
            scene->Simulate(kStep);
        }
    }

    Vector3f Position() const { return ball->GetGlobalPose().position; }

    std::unique_ptr<KitSDK> sdk;
    std::unique_ptr<KitScene> scene;
    KitActor* ball = nullptr;
};

TEST_F(JointLimits, TheSwingsHoldTheTwistAxisInsideAnEllipticCone)
{
    const struct
    {
        float swing1, swing2;
        Vector3f push;
        float degrees;
    } cases[] = {
        {30, 30, Vector3f(1, 0, 1), 30}, {20, 40, Vector3f(0, 0, 1), 20}, {20, 40, Vector3f(1, 0, 0), 40}};
    for (const auto& c : cases)
    {
        scene = sdk->CreateScene();
        KitD6JointDesc desc = Pendulum();
        desc.swing1Motion = desc.swing2Motion = kKitMotionLimited;
        desc.swing1Limit.value = c.swing1 * kDegree;
        desc.swing2Limit.value = c.swing2 * kDegree;
        ASSERT_NE(scene->GetJoints().Create(desc), nullptr);
        Push(Normalize(c.push) * 5.0f);
        EXPECT_NEAR(Degrees(Vector3f(0, -1, 0), Position()), c.degrees, 1.5f) << c.swing1 << " " << c.swing2;
    }
}

TEST_F(JointLimits, TheLimitedLinearAxesHoldTheAnchorInsideASphere)
{
    const struct
    {
        int yMotion;
        Vector3f push;
    } cases[] = {{kKitMotionLimited, Vector3f(1, 1, 1)}, {kKitMotionLocked, Vector3f(1, 1, 1)}};
    for (const auto& c : cases)
    {
        scene = sdk->CreateScene();
        // The anchor at the ball's centre, so that only the limits hold it.
        KitD6JointDesc desc = Pendulum();
        desc.localAnchor[0] = Vector3f::zero;
        desc.localAnchor[1] = Vector3f(0, -1, 0);
        desc.xMotion = desc.zMotion = kKitMotionLimited;
        desc.yMotion = c.yMotion;
        desc.linearLimit.value = 0.5f;
        ASSERT_NE(scene->GetJoints().Create(desc), nullptr);
        Push(Normalize(c.push) * 5.0f);
        const Vector3f offset = Position() - Vector3f(0, -1, 0);
        EXPECT_NEAR(Magnitude(offset), 0.5f, 0.02f) << c.yMotion;
        // The joint's y axis is the world's x: locked, it keeps the circle in its plane.
        if (c.yMotion == kKitMotionLocked)
            EXPECT_NEAR(offset.x, 0.0f, 0.01f);
        else
            EXPECT_NEAR(offset.y, offset.x, 0.02f);
    }
}

// A spring of 20 per radian against a push of 2 gives way by about a third of a radian.
TEST_F(JointLimits, ASoftLimitGivesWayLikeItsSpring)
{
    KitD6JointDesc desc = Pendulum();
    desc.swing2Motion = kKitMotionLimited;
    desc.swing2Limit.value = 30 * kDegree;
    desc.swing2Limit.spring = 20.0f;
    desc.swing2Limit.damping = 5.0f;
    ASSERT_NE(scene->GetJoints().Create(desc), nullptr);
    for (int i = 0; i < 4; ++i)
        Push(Vector3f(2, 0, 0));
    const float degrees = Degrees(Vector3f(0, -1, 0), Position());
    // At the angle a the push's torque 2 cos a meets the spring's 20 (a - 30 degrees).
    EXPECT_GT(degrees, 30.0f + 3.0f);
    EXPECT_LT(degrees, 30.0f + 6.0f);
    EXPECT_NEAR(ball->GetLinearVelocity().x, 0.0f, 0.05f);

    // A spring without end would throw the ball off at once.
    desc.swing2Limit.spring = std::numeric_limits<float>::infinity();
    EXPECT_EQ(scene->GetJoints().Create(desc), nullptr);
}

// One step: the solver alone would take several to close the gap.
TEST_F(JointLimits, ProjectionPutsABodyFarOffBackWithinTheDistanceAndAngle)
{
    for (const int mode : {0, 1, 2})
    {
        scene = sdk->CreateScene();
        KitD6JointDesc desc = Pendulum();
        desc.projectionMode = mode;
        desc.projectionDistance = 0.1f;
        desc.projectionAngle = 5 * kDegree;
        ASSERT_NE(scene->GetJoints().Create(desc), nullptr);
        const Quaternionf quarter(0, std::sqrt(0.5f), 0, std::sqrt(0.5f));
        ball->SetGlobalPose(KitPose{Vector3f(2, -1, 0), quarter});
        scene->Simulate(kStep);
        const KitPose pose = ball->GetGlobalPose();
        const float off = Magnitude(pose.position + RotateVectorByQuat(pose.rotation, Vector3f(0, 1, 0)));
        const float turned = Degrees(Vector3f(1, 0, 0), RotateVectorByQuat(pose.rotation, Vector3f(1, 0, 0)));
        if (mode == 0)
            EXPECT_GT(off, 0.5f);
        else
            EXPECT_LT(off, 0.1f + 1e-3f) << mode;
        // Only the point distance mode turns the body back.
        if (mode == 1)
            EXPECT_LT(turned, 5.0f + 0.1f);
        else
            EXPECT_GT(turned, 10.0f) << mode;
    }
}
// A bar hinged to the world about z through its centre, limited to
// +-0.5 rad: one limit bounces and is hard, the other is dead and soft.
class HingeLimits : public JointLimits
{
protected:
    KitRevoluteJoint& Hinge()
    {
        KitBodyDesc body;
        body.useGravity = false;
        body.angularDamping = 0.0f;
        ball = scene->CreateActor(&body, nullptr);
        KitShapeDesc box;
        box.geometry.size = Vector3f(0.5f, 0.1f, 0.1f);
        ball->CreateShape(box);
        ball->UpdateMassFromShapes(1.0f);
        KitRevoluteJointDesc desc;
        desc.actor[0] = ball;
        desc.flags = kKitRevoluteLimitEnabled;
        desc.limitLow = KitJointLimit{-0.5f, 1.0f, 1.0f};
        desc.limitHigh = KitJointLimit{0.5f, 0.0f, 0.05f};
        return *scene->GetJoints().Create(desc);
    }
};

TEST_F(HingeLimits, EachLimitBouncesAndGivesWayAsItsOwnValuesSay)
{
    // Swung into each limit: the bouncing one sends the bar back as fast.
    for (const float spin : {-4.0f, 4.0f})
    {
        KitRevoluteJoint& hinge = Hinge();
        ball->SetAngularVelocity(Vector3f(0, 0, spin));
        for (int i = 0; i < 10; ++i)
            scene->Simulate(kStep);
        if (spin < 0.0f)
            EXPECT_GT(hinge.GetVelocity(), 3.0f);
        else
            EXPECT_NEAR(hinge.GetVelocity(), 0.0f, 1.0f);
        scene->GetJoints().Release(hinge);
        scene->ReleaseActor(*ball);
    }
    // Pressed into each limit: the soft one lets the bar further past.
    float past[2] = {0, 0};
    for (const int side : {0, 1})
    {
        KitRevoluteJoint& hinge = Hinge();
        const float sign = side == 0 ? -1.0f : 1.0f;
        for (int i = 0; i < 50; ++i)
        {
            ball->AddTorque(Vector3f(0, 0, sign * 5.0f), kKitForce);
            scene->Simulate(kStep);
            past[side] = std::max(past[side], std::abs(hinge.GetAngle()) - 0.5f);
        }
        scene->GetJoints().Release(hinge);
        scene->ReleaseActor(*ball);
    }
    EXPECT_LT(past[0], 0.02f);
    EXPECT_GT(past[1], 2 * past[0] + 0.02f);
}
} // namespace
