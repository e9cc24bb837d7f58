// A six-degree joint's drives: each reaches its target position or velocity,
// stays within its force limit and yields to other forces as its spring
// would; a stiff one reaches its target at once and holds it steadily
// instead of overshooting further on every step.
#include "Runtime/Dynamics/PhysicsKit.h"
#include "Runtime/Dynamics/PhysicsKitJoints.h"
#include "Tests/Runtime/Dynamics/KitFloatingBall.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr float kStep = 0.02f;
constexpr float kDegree = 3.14159265f / 180.0f;

// A ball of mass 1 joined to the world at its centre; the joint's axis is
// x, its normal y. Only the axis under test is free.
class JointDrives : public testing::Test
{
protected:
    JointDrives() : sdk(CreateKitSDK()), scene(sdk->CreateScene()) {}

    // In a scene of its own.
    KitD6JointDesc Joint()
    {
        scene = sdk->CreateScene();
        ball = CreateFloatingBall(*scene, 0.2f);
        KitD6JointDesc joint;
        joint.actor[0] = ball;
        for (int i = 0; i < 2; ++i)
        {
            joint.localAxis[i] = Vector3f::xAxis;
            joint.localNormal[i] = Vector3f::yAxis;
        }
        joint.xMotion = joint.yMotion = joint.zMotion = kKitMotionLocked;
        joint.twistMotion = joint.swing1Motion = joint.swing2Motion = kKitMotionLocked;
        return joint;
    }

    // The largest distance from the start seen over the run, and where the
    // ball ends.
    float Run(int steps)
    {
        float furthest = 0.0f;
        for (int i = 0; i < steps; ++i)
        {
            scene->Simulate(kStep);
            furthest = std::max(furthest, Magnitude(ball->GetGlobalPose().position));
        }
        return furthest;
    }

    float TwistDegrees() const
    {
        const Quaternionf q = ball->GetGlobalPose().rotation;
        return 2.0f * std::atan2(q.x, q.w) / kDegree;
    }

    std::unique_ptr<KitSDK> sdk;
    std::unique_ptr<KitScene> scene;
    KitActor* ball = nullptr;
};

TEST_F(JointDrives, ALinearDriveReachesItsTargetHowEverStiffAndStaysWithinItsForceLimit)
{
    const struct
    {
        KitJointDrive drive;
        float x, after;
    } cases[] = {
        {{1, 40.0f, 10.0f, kKitLargestFloat}, 0.5f, 1.5f},
        // An applied force overshoots by more than it corrects on every step.
        {{1, 50000.0f, 20.0f, kKitLargestFloat}, 0.5f, 0.5f},
        {{1, 50000.0f, 500.0f, kKitLargestFloat}, 0.5f, 0.5f},
        // One newton moves the ball 0.5 m in a second at most.
        {{1, 50000.0f, 0.0f, 1.0f}, 0.5f, 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.drive.spring);
        KitD6JointDesc desc = Joint();
        desc.xMotion = kKitMotionFree;
        desc.xDrive = c.drive;
        desc.drivePosition = Vector3f(c.x, 0, 0);
        ASSERT_NE(scene->GetJoints().Create(desc), nullptr);
        const float furthest = Run(int(c.after / kStep));
        const Vector3f end = ball->GetGlobalPose().position;
        if (c.drive.forceLimit < kKitLargestFloat)
        {
            EXPECT_LE(end.x, 0.5f * c.drive.forceLimit * c.after * c.after + 0.01f);
            EXPECT_GT(end.x, 0.1f);
        }
        else
        {
            EXPECT_NEAR(end.x, c.x, 0.05f);
            EXPECT_LT(furthest, 1.1f * c.x);
            EXPECT_NEAR(ball->GetLinearVelocity().x, 0.0f, 0.1f);
        }
    }
}

TEST_F(JointDrives, AWeakDriveYieldsToAPushAsItsSpringWould)
{
    KitD6JointDesc desc = Joint();
    desc.xMotion = kKitMotionFree;
    desc.xDrive = KitJointDrive{3, 5.0f, 4.0f, kKitLargestFloat};
    ASSERT_NE(scene->GetJoints().Create(desc), nullptr);
    for (int i = 0; i < 250; ++i)
    {
        ball->AddForce(Vector3f(10.0f, 0, 0), kKitForce);
        scene->Simulate(kStep);
    }
    // Where the spring holds the push.
    EXPECT_NEAR(ball->GetGlobalPose().position.x, 2.0f, 0.02f);
}

TEST_F(JointDrives, ANewTargetWakesTheBallThatFellAsleepAtTheOldOne)
{
    KitD6JointDesc desc = Joint();
    desc.xMotion = kKitMotionFree;
    desc.xDrive = KitJointDrive{1, 100.0f, 20.0f, kKitLargestFloat};
    KitD6Joint* joint = scene->GetJoints().Create(desc);
    ASSERT_NE(joint, nullptr);
    Run(300);
    joint->SetDrivePosition(Vector3f(0.5f, 0, 0));
    Run(100);
    EXPECT_NEAR(ball->GetGlobalPose().position.x, 0.5f, 0.01f);
}

TEST_F(JointDrives, AVelocityDriveReachesItsTargetVelocityHowEverStrong)
{
    for (const float damper : {5.0f, 5000.0f})
    {
        SCOPED_TRACE(damper);
        KitD6JointDesc desc = Joint();
        desc.yMotion = kKitMotionFree;
        desc.yDrive = KitJointDrive{2, 0.0f, damper, kKitLargestFloat};
        desc.driveLinearVelocity = Vector3f(0, 2.0f, 0);
        ASSERT_NE(scene->GetJoints().Create(desc), nullptr);
        Run(100);
        EXPECT_NEAR(ball->GetLinearVelocity().y, 2.0f, 0.05f);
    }
}

TEST_F(JointDrives, TheTwistAndTheSlerpDriveTurnTheBallToTheTargetRotationHowEverStiff)
{
    const Quaternionf target(std::sin(15 * kDegree), 0, 0, std::cos(15 * kDegree));
    for (const bool slerp : {false, true})
        for (const float spring : {0.5f, 5000.0f})
        {
            SCOPED_TRACE(testing::Message() << "slerp " << slerp << ", spring " << spring);
            KitD6JointDesc desc = Joint();
            desc.twistMotion = kKitMotionFree;
            (slerp ? desc.slerpDrive : desc.twistDrive) =
                KitJointDrive{1, spring, spring * 0.2f, kKitLargestFloat};
            desc.flags = slerp ? kKitD6SlerpDrive : 0;
            desc.driveOrientation = target;
            ASSERT_NE(scene->GetJoints().Create(desc), nullptr);
            Run(200);
            EXPECT_NEAR(TwistDegrees(), 30.0f, 1.0f);
            EXPECT_NEAR(ball->GetAngularVelocity().x, 0.0f, 0.05f);
        }
}

TEST_F(JointDrives, AnAngularVelocityDriveSpinsTheBallAtItsTarget)
{
    KitD6JointDesc desc = Joint();
    desc.twistMotion = kKitMotionFree;
    desc.twistDrive = KitJointDrive{2, 0.0f, 1000.0f, kKitLargestFloat};
    desc.driveAngularVelocity = Vector3f(3.0f, 0, 0);
    ASSERT_NE(scene->GetJoints().Create(desc), nullptr);
    Run(50);
    EXPECT_NEAR(ball->GetAngularVelocity().x, 3.0f, 0.05f);
}
} // namespace
