/*
 * Checks joint components against the physics kit by comparing two views of the same joint: what
 * the component's getters return and what the live kit joint reports. Most tests set values on a
 * component, read the kit's description back through KitDesc and compare; others step the
 * simulation and look at motion, breakage or joint state. The two views differ on purpose in
 * places, because the component keeps values as given while the kit receives them ordered, in
 * radians, or not at all when refused. The last part needs no physics world: it writes a drive in
 * an older layout and loads it as the present type.
 */
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/CharacterJoint.h"
#include "Runtime/Dynamics/ConfigurableJoint.h"
#include "Runtime/Dynamics/FixedJoint.h"
#include "Runtime/Dynamics/HingeJoint.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/SpringJoint.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/MeshFilter.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Serialize/MemoryBufferTransfer.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeTransfer.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// The break limit a component holds by default; the kit is given kLargest in its place.
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kLargest = std::numeric_limits<float>::max();

// Each test gets a fresh manager, and the objects built by Make live until the fixture is
// destroyed. Anything a test creates in another way it must destroy itself, as the mesh test does.
class JointWorld : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        StartObjectModel<GameObject, Transform, PhysicsManager, PhysicMaterial, Rigidbody, Collider,
                         BoxCollider, Joint, HingeJoint, FixedJoint, SpringJoint, CharacterJoint,
                         ConfigurableJoint, MeshFilter, Mesh>();
    }

    JointWorld()
    {
        // The manager has its defaults and sits in its slot before OnAfterLoad runs; Step and the
        // scene checks then reach it through global accessors, not through this pointer.
        manager = NewObject<PhysicsManager>();
        manager->ResetToDefaults();
        SetManagerInSlot(kPhysicsManagerSlot, manager);
        manager->OnAfterLoad(0);
    }

    ~JointWorld() override
    {
        // Bodies and joints go first, while the manager is still in its slot; the manager itself
        // is destroyed last.
        for (GameObject* gameObject : made)
            DestroyObjectLocked(gameObject);
        SetManagerInSlot(kPhysicsManagerSlot, nullptr);
        DestroyObjectLocked(manager);
    }

    GameObject& Make(const char* name, std::initializer_list<const char*> components,
                     const Vector3f& position = Vector3f::zero)
    {
        // The transform is created alone and placed before the other components are added, so a
        // joint that fixes its world anchor on creation sees the final position.
        GameObject* gameObject = CreateGameObjectWithComponents(name, {"Transform"});
        gameObject->QueryComponent<Transform>()->SetWorldPosition(position);
        AddComponentsByClassName(*gameObject, components);
        made.push_back(gameObject);
        return *gameObject;
    }

    template <class T> static T& Get(GameObject& gameObject) { return *gameObject.QueryComponent<T>(); }

    // What the kit holds for the live joint.
    template <class Desc> static Desc KitDesc(const Joint& joint)
    {
        // Desc::Joint names the kit type to cast to, and the cast is unchecked, so Desc has to
        // match the kind of joint passed in. Without a live joint the test is marked as failed and
        // a default description is returned, which lets the remaining checks run without following
        // a null pointer.
        Desc desc;
        auto* live = static_cast<typename Desc::Joint*>(joint.GetKitJoint());
        EXPECT_NE(live, nullptr);
        if (live != nullptr)
            live->SaveToDesc(desc);
        return desc;
    }

    static void Step(int count)
    {
        for (int i = 0; i < count; ++i)
            GetPhysicsManager()->FixedStep();
    }

    PhysicsManager* manager = nullptr;
    // Filled by Make alone and destroyed in the order of creation.
    std::vector<GameObject*> made;
};

void ExpectNear(const Vector3f& actual, const Vector3f& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST_F(JointWorld, ResetPutsTheAnchorOnTopOfTheLocalBounds)
{
    Mesh* mesh = NewObject<Mesh>();
    // Centre height 0.5 plus half height 0.5 puts the top of the bounds at y = 1, which is the
    // anchor expected below.
    mesh->m_LocalAABB = AABB(Vector3f(0.0f, 0.5f, 0.0f), Vector3f(1.0f, 0.5f, 1.0f));
    GameObject& withMesh = Make("WithMesh", {"MeshFilter"});
    Get<MeshFilter>(withMesh).SetSharedMesh(mesh);
    // The joint is added after the mesh is set, because the anchor is taken from the bounds at the
    // moment the component is added.
    AddComponentsByClassName(withMesh, {"HingeJoint"});
    EXPECT_EQ(Get<HingeJoint>(withMesh).GetAnchor(), Vector3f(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(Get<HingeJoint>(withMesh).GetAxis(), Vector3f::xAxis);
    // The requirement table brought the body along.
    EXPECT_NE(withMesh.QueryComponent<Rigidbody>(), nullptr);

    GameObject& bare = Make("Bare", {"SpringJoint"});
    const SpringJoint& spring = Get<SpringJoint>(bare);
    // With no mesh there are no bounds to sit on, so the anchor stays at the origin.
    EXPECT_EQ(spring.GetAnchor(), Vector3f::zero);
    EXPECT_EQ(spring.GetMinDistance(), 0.0f);
    EXPECT_EQ(spring.GetMaxDistance(), 0.5f);
    EXPECT_EQ(spring.GetSpring(), 2.0f);
    EXPECT_EQ(spring.GetDamper(), 0.2f);
    EXPECT_EQ(spring.GetBreakForce(), kInfinity);
    // Not made through Make, so the fixture would not destroy it.
    DestroyObjectLocked(mesh);
}

TEST_F(JointWorld, FramesFollowTheAxisTheAnchorAndTheScale)
{
    GameObject& body = Make("Body", {"HingeJoint"}, Vector3f(1.0f, 2.0f, 3.0f));
    body.QueryComponent<Transform>()->SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    HingeJoint& hinge = Get<HingeJoint>(body);
    hinge.SetAnchor(Vector3f(0.0f, 1.0f, 0.0f));
    // A near-zero axis acts as (1, 0, 0) but stays as set.
    hinge.SetAxis(Vector3f(0.001f, 0.0f, 0.0f));
    EXPECT_EQ(hinge.GetAxis(), Vector3f(0.001f, 0.0f, 0.0f));
    const KitRevoluteJointDesc desc = KitDesc<KitRevoluteJointDesc>(hinge);
    // The kit works without scale, so the scale goes into the anchor: 1 unit up times 2 gives 2
    // units. Adding the body's position (1, 2, 3) then gives the world anchor (1, 4, 3).
    ExpectNear(desc.localAnchor[0], Vector3f(0.0f, 2.0f, 0.0f));
    // To the world: the world anchor, two units above the body.
    ExpectNear(desc.localAnchor[1], Vector3f(1.0f, 4.0f, 3.0f));
    ExpectNear(desc.localAxis[0], Vector3f::xAxis);
    // The direction of the normal is left open; the checks ask only that it has unit length and is
    // perpendicular to the axis.
    EXPECT_NEAR(Magnitude(desc.localNormal[0]), 1.0f, 1e-5f);
    EXPECT_NEAR(Dot(desc.localNormal[0], desc.localAxis[0]), 0.0f, 1e-5f);
    EXPECT_EQ(desc.actor[0], Get<Rigidbody>(body).GetActor());
    // A null second actor stands for the world.
    EXPECT_EQ(desc.actor[1], nullptr);
    EXPECT_EQ(desc.userData, &hinge);

    // An anchor at the origin still gives a unit normal.
    GameObject& other = Make("Other", {"FixedJoint"});
    const KitD6JointDesc fixed = KitDesc<KitD6JointDesc>(Get<FixedJoint>(other));
    EXPECT_NEAR(Magnitude(fixed.localNormal[0]), 1.0f, 1e-5f);
    EXPECT_EQ(fixed.twistMotion, kKitMotionLocked);
    EXPECT_EQ(fixed.xMotion, kKitMotionLocked);
}

TEST_F(JointWorld, BreakLimitsReachTheKitAsTheLargestFloatForInfinity)
{
    GameObject& body = Make("Body", {"FixedJoint"});
    FixedJoint& joint = Get<FixedJoint>(body);
    EXPECT_EQ(KitDesc<KitD6JointDesc>(joint).maxForce, kLargest);
    joint.SetBreakTorque(10.0f);
    // Setting one limit must leave the other alone: the force limit is still infinite here and the
    // largest float in the kit.
    EXPECT_EQ(joint.GetBreakForce(), kInfinity);
    KitD6JointDesc desc = KitDesc<KitD6JointDesc>(joint);
    EXPECT_EQ(desc.maxForce, kLargest);
    EXPECT_EQ(desc.maxTorque, 10.0f);
    // The kit refuses limits that are not positive and keeps its own.
    LogCapture log;
    joint.SetBreakForce(0.0f);
    // The component keeps the refused zero, so after a refusal its getter and the kit disagree.
    EXPECT_EQ(joint.GetBreakForce(), 0.0f);
    EXPECT_EQ(KitDesc<KitD6JointDesc>(joint).maxForce, kLargest);
    EXPECT_TRUE(log.Contains("refused"));
}

TEST_F(JointWorld, TheKitRefusesSettingsThatAreNotFiniteAndKeepsItsOwn)
{
    GameObject& body = Make("Body", {"HingeJoint"});
    HingeJoint& hinge = Get<HingeJoint>(body);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Capturing starts before the three setters, each of which passes one NaN.
    LogCapture log;
    hinge.SetMotor(JointMotor{nan, 1.0f, 0});
    hinge.SetAnchor(Vector3f(nan, 0.0f, 0.0f));
    hinge.SetBreakForce(nan);
    // The component stores the NaN as given; it is the kit that holds on to its earlier motor,
    // anchor and break limit.
    EXPECT_TRUE(std::isnan(hinge.GetMotor().targetVelocity));
    const KitRevoluteJointDesc desc = KitDesc<KitRevoluteJointDesc>(hinge);
    EXPECT_EQ(desc.motor.velTarget, 0.0f);
    EXPECT_TRUE(std::isfinite(desc.localAnchor[0].x));
    EXPECT_EQ(desc.maxForce, kLargest);
    EXPECT_TRUE(log.Contains("must be finite"));
    // A NaN that got into the solver would spread to the body's pose, so two steps and a look at
    // the position show that none did.
    Step(2);
    EXPECT_TRUE(std::isfinite(body.QueryComponent<Transform>()->GetWorldPosition().y));

    GameObject& limb = Make("Limb", {"ConfigurableJoint"});
    ConfigurableJoint& joint = Get<ConfigurableJoint>(limb);
    joint.SetTargetPosition(Vector3f(0.0f, nan, 0.0f));
    joint.SetDrive(ConfigurableJoint::kXDrive, JointDrive{1, nan, 0.0f, 1.0f});
    const KitD6JointDesc d6 = KitDesc<KitD6JointDesc>(joint);
    EXPECT_EQ(d6.drivePosition, Vector3f::zero);
    // The drive is refused as a whole: its mode 1 does not arrive either, although only the spring
    // was NaN.
    EXPECT_EQ(d6.xDrive.driveType, 0);
}

TEST_F(JointWorld, HingeSettingsReachTheKitInRadiansAndInOrder)
{
    GameObject& body = Make("Body", {"HingeJoint"});
    HingeJoint& hinge = Get<HingeJoint>(body);
    // The limits are given the wrong way round, 30 as minimum and -10 as maximum, with different
    // bounce and hardness on each side to show which values travel together.
    JointLimits limits;
    limits.min = 30.0f;
    limits.minBounce = 0.1f;
    limits.minHardness = 0.2f;
    limits.max = -10.0f;
    limits.maxBounce = 0.3f;
    limits.maxHardness = 0.4f;
    hinge.SetLimits(limits);
    hinge.SetMotor(JointMotor{360.0f, 5.0f, 1});
    hinge.SetSpring(JointSpring{1.0f, 2.0f, 90.0f});
    hinge.SetUseLimits(true);
    KitRevoluteJointDesc desc = KitDesc<KitRevoluteJointDesc>(hinge);
    // The smaller angle becomes the low limit and brings its own bounce and hardness: -10 degrees
    // is -0.1745 radians with 0.3 and 0.4, the values set for the maximum. The 30 degrees with 0.1
    // become the high limit.
    EXPECT_FLOAT_EQ(desc.limitLow.value, -0.17453294f);
    EXPECT_EQ(desc.limitLow.restitution, 0.3f);
    EXPECT_EQ(desc.limitLow.hardness, 0.4f);
    EXPECT_FLOAT_EQ(desc.limitHigh.value, 0.52359879f);
    EXPECT_EQ(desc.limitHigh.restitution, 0.1f);
    // Ordering is done only on the way to the kit; the component still returns the limits as they
    // were set.
    EXPECT_EQ(hinge.GetLimits().min, 30.0f);
    EXPECT_EQ(hinge.GetLimits().max, -10.0f);
    // Motor speed and spring target are converted as well: 360 degrees a second become 2 pi, and
    // 90 degrees become half pi.
    EXPECT_EQ(desc.motor.velTarget, 6.2831855f);
    EXPECT_EQ(desc.motor.maxForce, 5.0f);
    EXPECT_TRUE(desc.motor.freeSpin);
    EXPECT_EQ(desc.spring.targetValue, 1.5707964f);
    // Motor and spring values are handed over even while unused; only the limits have been
    // switched on so far.
    EXPECT_EQ(desc.flags, kKitRevoluteLimitEnabled);

    // A new creation hands over every switch at once.
    hinge.SetUseMotor(true);
    // Deactivating removes the kit joint, and angle and velocity then read as zero. The spring
    // switch set meanwhile has no live joint to go to, so it must be stored and picked up when
    // Activate creates the joint again.
    body.Deactivate(kDeactivateNormally);
    EXPECT_EQ(hinge.GetKitJoint(), nullptr);
    EXPECT_EQ(hinge.GetAngle(), 0.0f);
    EXPECT_EQ(hinge.GetVelocity(), 0.0f);
    hinge.SetUseSpring(true);
    body.Activate();
    desc = KitDesc<KitRevoluteJointDesc>(hinge);
    EXPECT_EQ(desc.flags, kKitRevoluteLimitEnabled | kKitRevoluteMotorEnabled | kKitRevoluteSpringEnabled);
}

TEST_F(JointWorld, AMotorTurnsTheHingeAtItsSpeed)
{
    GameObject& wheel = Make("Wheel", {"BoxCollider", "HingeJoint"});
    // Without gravity the motor is left as the main thing acting on the wheel.
    Get<Rigidbody>(wheel).SetUseGravity(false);
    HingeJoint& hinge = Get<HingeJoint>(wheel);
    hinge.SetAxis(Vector3f::zAxis);
    hinge.SetMotor(JointMotor{90.0f, 1000.0f, 0});
    hinge.SetUseMotor(true);
    // 25 steps of 0.02 s are half a second, so at 90 degrees a second the wheel can turn about 45
    // degrees; the bound of 20 leaves room for speeding up.
    Step(25);
    EXPECT_NEAR(hinge.GetVelocity(), 90.0f, 2.0f);
    EXPECT_GT(hinge.GetAngle(), 20.0f);
    // About the axis only: the body has not moved.
    ExpectNear(wheel.QueryComponent<Transform>()->GetWorldPosition(), Vector3f::zero, 1e-3f);
}

TEST_F(JointWorld, SpringDistancesReachTheKitInOrder)
{
    GameObject& body = Make("Body", {"SpringJoint"});
    SpringJoint& spring = Get<SpringJoint>(body);
    // The minimum of 2 is above the maximum of 1, so the kit must get them swapped.
    spring.SetMinDistance(2.0f);
    spring.SetMaxDistance(1.0f);
    KitDistanceJointDesc desc = KitDesc<KitDistanceJointDesc>(spring);
    EXPECT_EQ(desc.maxDistance, 2.0f);
    EXPECT_EQ(desc.minDistance, 1.0f);
    EXPECT_EQ(desc.flags, kKitDistanceMaxEnabled | kKitDistanceMinEnabled | kKitDistanceSpringEnabled);
    EXPECT_EQ(spring.GetMinDistance(), 2.0f);
    // The order is worked out again from the stored values. The stored minimum is still 2, so both
    // kit distances become 2; had the swapped pair been stored, the minimum would now be 1.
    spring.SetMaxDistance(2.0f);
    desc = KitDesc<KitDistanceJointDesc>(spring);
    EXPECT_EQ(desc.maxDistance, 2.0f);
    EXPECT_EQ(desc.minDistance, 2.0f);
    // The damper changes the damper only.
    spring.SetDamper(7.0f);
    desc = KitDesc<KitDistanceJointDesc>(spring);
    EXPECT_EQ(desc.spring.damper, 7.0f);
    EXPECT_EQ(desc.spring.spring, 2.0f);
}

TEST_F(JointWorld, TheKitsDistanceJointHoldsItsRangeHardOrWithItsSpring)
{
    // The first case has no spring, so the range is a hard stop; the second holds the same range
    // with a stiff spring.
    const struct
    {
        std::uint32_t flags;
        float spring;
    } cases[] = {{kKitDistanceMaxEnabled | kKitDistanceMinEnabled, 0.0f},
                 {kKitDistanceMaxEnabled | kKitDistanceMinEnabled | kKitDistanceSpringEnabled, 2000.0f}};
    float apart = 0.0f;
    for (const auto& test : cases)
    {
        // Bodies of earlier cases stay in the scene, so each case hangs 5 units further along x to
        // keep clear of them.
        apart += 5.0f;
        GameObject& body = Make("Hanging", {"BoxCollider", "SpringJoint"}, Vector3f(apart, 10.0f, 0.0f));
        auto& live = *static_cast<KitDistanceJoint*>(Get<SpringJoint>(body).GetKitJoint());
        // The settings go straight to the kit joint, past the component. Starting from the saved
        // description keeps the actors and frames, and only the range, spring and flags change.
        KitDistanceJointDesc desc;
        live.SaveToDesc(desc);
        desc.flags = test.flags;
        desc.minDistance = 0.5f;
        desc.maxDistance = 1.0f;
        desc.spring.spring = test.spring;
        desc.spring.damper = 50.0f;
        ASSERT_TRUE(live.LoadFromDesc(desc));
        // The body starts at its world anchor at y = 10 and drops until the maximum distance of 1
        // stops it at y = 9. The minimum is taken after each step, so an overshoot below 8.9 is
        // caught even if the body has come back up by the end.
        float lowest = 10.0f;
        for (int i = 0; i < 100; ++i)
        {
            Step(1);
            lowest = std::min(lowest, body.QueryComponent<Transform>()->GetWorldPosition().y);
        }
        EXPECT_GT(lowest, 8.9f) << test.flags;
        EXPECT_NEAR(body.QueryComponent<Transform>()->GetWorldPosition().y, 9.0f, 0.05f) << test.flags;
    }
}

TEST_F(JointWorld, ConnectingReloadsTheSameBodyAndRecreatesForAnother)
{
    GameObject& own = Make("Own", {"HingeJoint"});
    GameObject& other = Make("Other", {"Rigidbody"}, Vector3f(0.0f, 5.0f, 0.0f));
    HingeJoint& hinge = Get<HingeJoint>(own);
    hinge.SetConnectedBody(&Get<Rigidbody>(other));
    KitJoint* connected = hinge.GetKitJoint();
    ASSERT_NE(connected, nullptr);
    EXPECT_EQ(KitDesc<KitRevoluteJointDesc>(hinge).actor[1], Get<Rigidbody>(other).GetActor());
    // The shared anchor is the world origin, which lies 5 units below the other body in that
    // body's frame.
    ExpectNear(KitDesc<KitRevoluteJointDesc>(hinge).localAnchor[1], Vector3f(0.0f, -5.0f, 0.0f));
    hinge.SetConnectedBody(&Get<Rigidbody>(other));
    // The same pointer shows that connecting the same body again loads new settings into the
    // existing kit joint. The joint count of 1 shows that changing from the world to a body left
    // no second joint behind.
    EXPECT_EQ(hinge.GetKitJoint(), connected);
    EXPECT_EQ(GetPhysicsScene()->GetJoints().GetJointCount(), 1);

    // A body that takes no part leaves the joint on the world, framed there.
    other.Deactivate(kDeactivateNormally);
    // The reference is the same as before, but the body's actor is out of play, so this time the
    // second slot becomes the world and the anchor is expressed in world space.
    hinge.SetConnectedBody(&Get<Rigidbody>(other));
    const KitRevoluteJointDesc desc = KitDesc<KitRevoluteJointDesc>(hinge);
    EXPECT_EQ(desc.actor[1], nullptr);
    ExpectNear(desc.localAnchor[1], Vector3f::zero);
    EXPECT_EQ(GetPhysicsScene()->GetJoints().GetJointCount(), 1);

    // Its own body may not be connected: the reference is cleared.
    hinge.SetConnectedBody(&Get<Rigidbody>(own));
    // The kit joint goes at once, while the reference itself is checked only after
    // CheckConsistency has run.
    EXPECT_EQ(hinge.GetKitJoint(), nullptr);
    hinge.CheckConsistency();
    EXPECT_EQ(hinge.GetConnectedBody(), nullptr);
}

TEST_F(JointWorld, ABodyThatGoesAwayLeavesTheJointSafeUntilItIsRecreated)
{
    GameObject& own = Make("Own", {"BoxCollider", "FixedJoint"});
    GameObject& other = Make("Other", {"BoxCollider", "Rigidbody"}, Vector3f(0.0f, 2.0f, 0.0f));
    FixedJoint& joint = Get<FixedJoint>(own);
    joint.SetConnectedBody(&Get<Rigidbody>(other));
    // Lets the weld take part in the simulation before one of its bodies is taken away.
    Step(2);
    // Its actor leaves the main scene.
    other.Deactivate(kDeactivateNormally);
    // The kit joint still exists here and can be asked for its state; it has only stopped
    // simulating. The steps that follow must get through with the joint in this condition.
    EXPECT_NE(joint.GetKitJoint()->GetState(), kKitJointSimulating);
    Step(2);
    // An empty reference connects the joint to the world, and the joint simulates again without
    // the body that left.
    joint.SetConnectedBody(PPtr<Rigidbody>());
    EXPECT_EQ(joint.GetKitJoint()->GetState(), kKitJointSimulating);
    EXPECT_EQ(KitDesc<KitD6JointDesc>(joint).actor[1], nullptr);
}

TEST_F(JointWorld, AJointBrokenByForceIsDestroyed)
{
    GameObject& weight = Make("Weight", {"BoxCollider", "FixedJoint"}, Vector3f(0.0f, 10.0f, 0.0f));
    Get<Rigidbody>(weight).SetMass(10.0f);
    FixedJoint& joint = Get<FixedJoint>(weight);
    // The pull of 10 kg under gravity is stronger than this limit, so the weld gives way within
    // the first steps.
    joint.SetBreakForce(50.0f);
    const float start = weight.QueryComponent<Transform>()->GetWorldPosition().y;
    Step(3);
    // The component itself is gone from the game object, not only its kit joint, so the reference
    // named joint must not be used from here on.
    EXPECT_EQ(weight.QueryComponent<FixedJoint>(), nullptr);
    EXPECT_EQ(GetPhysicsScene()->GetJoints().GetJointCount(), 0);
    // Ten steps are 0.2 s of free fall, enough to drop by more than 0.1.
    Step(10);
    EXPECT_LT(weight.QueryComponent<Transform>()->GetWorldPosition().y, start - 0.1f);

    // A strong weld holds.
    GameObject& held = Make("Held", {"BoxCollider", "FixedJoint"}, Vector3f(5.0f, 10.0f, 0.0f));
    Step(20);
    // This weld keeps its default, infinite break limits and carries the body without letting it
    // sink.
    EXPECT_NE(held.QueryComponent<FixedJoint>(), nullptr);
    EXPECT_NEAR(held.QueryComponent<Transform>()->GetWorldPosition().y, 10.0f, 0.01f);
}

TEST_F(JointWorld, CharacterLimitsAreOrderedClampedAndTheDrivesStayOff)
{
    GameObject& limb = Make("Limb", {"CharacterJoint"});
    CharacterJoint& joint = Get<CharacterJoint>(limb);
    EXPECT_EQ(joint.GetSwingAxis(), Vector3f::yAxis);
    EXPECT_EQ(joint.GetRotationDrive().positionSpring, 50.0f);
    KitD6JointDesc desc = KitDesc<KitD6JointDesc>(joint);
    // By default the swing is limited to an angle of zero, while movement along the axes is locked
    // outright.
    EXPECT_EQ(desc.swing2Motion, kKitMotionLimited);
    EXPECT_EQ(desc.swing2Limit.value, 0.0f);
    EXPECT_EQ(desc.xMotion, kKitMotionLocked);
    ExpectNear(desc.localAxis[0], Vector3f::xAxis);
    ExpectNear(desc.localNormal[0], Vector3f::yAxis);

    // The low limit of 30 is above the high one of -10. The differing bounciness shows that a
    // whole limit changes sides, not just its angle.
    joint.SetLowTwistLimit(SoftJointLimit{30.0f, 0.5f, 0.0f, 0.0f});
    joint.SetHighTwistLimit(SoftJointLimit{-10.0f, 0.25f, 0.0f, 0.0f});
    JointDrive drive;
    drive.mode = 3;
    drive.positionSpring = 9.0f;
    joint.SetRotationDrive(drive);
    desc = KitDesc<KitD6JointDesc>(joint);
    // The low side now holds -10 degrees with the bounciness 0.25 that was set on the high limit.
    EXPECT_FLOAT_EQ(desc.twistLimitLow.value, -0.17453294f);
    EXPECT_EQ(desc.twistLimitLow.restitution, 0.25f);
    EXPECT_FLOAT_EQ(desc.twistLimitHigh.value, 0.52359879f);
    // The spring strength arrives but the drive type stays 0, so the drive does nothing, whatever
    // mode the component stores.
    EXPECT_EQ(desc.slerpDrive.driveType, 0);
    EXPECT_EQ(desc.slerpDrive.spring, 9.0f);
    EXPECT_EQ(joint.GetRotationDrive().mode, 3);
    EXPECT_EQ(joint.GetLowTwistLimit().limit, 30.0f);

    // A swing axis along the axis still gives a unit normal.
    joint.SetSwingAxis(Vector3f::xAxis);
    // Parallel axes span no plane, so a normal cannot come from the pair and a different direction
    // has to be found.
    EXPECT_NEAR(Magnitude(KitDesc<KitD6JointDesc>(joint).localNormal[0]), 1.0f, 1e-5f);

    // The setters take values out of range as they are; CheckConsistency then clamps the stored
    // ones. Twist goes from 200 to 180 and from -200 to -180, and a swing of -5 goes to 0, while
    // bounciness is left alone. Clamping does not sort: the low limit stays above the high one.
    joint.SetLowTwistLimit(SoftJointLimit{200.0f, 0.5f, 0.0f, 0.0f});
    joint.SetHighTwistLimit(SoftJointLimit{-200.0f});
    joint.SetSwing1Limit(SoftJointLimit{-5.0f, 0.5f});
    joint.CheckConsistency();
    EXPECT_EQ(joint.GetLowTwistLimit().limit, 180.0f);
    EXPECT_EQ(joint.GetLowTwistLimit().bounciness, 0.5f);
    EXPECT_EQ(joint.GetHighTwistLimit().limit, -180.0f);
    EXPECT_EQ(joint.GetSwing1Limit().limit, 0.0f);
}

TEST_F(JointWorld, CharacterTargetRotationIsNormalisedAndReplacedAtCreation)
{
    GameObject& limb = Make("Limb", {"CharacterJoint"});
    CharacterJoint& joint = Get<CharacterJoint>(limb);
    // The length of (0, 3, 0, 4) is 5, which gives 0.6 and 0.8. A zero quaternion has no direction
    // to keep and becomes the identity. The 0.6 and 0.8 case has to stay last, because the check
    // after deactivation expects its w of 0.8.
    const struct
    {
        Quaternionf given;
        Quaternionf kept;
    } cases[] = {
        {Quaternionf(0.0f, 0.0f, 0.0f, 2.0f), Quaternionf::identity},
        {Quaternionf(0.0f, 0.0f, 0.0f, 0.0f), Quaternionf::identity},
        {Quaternionf(0.0f, 3.0f, 0.0f, 4.0f), Quaternionf(0.0f, 0.6f, 0.0f, 0.8f)},
    };
    for (const auto& test : cases)
    {
        joint.SetTargetRotation(test.given);
        EXPECT_FLOAT_EQ(joint.GetTargetRotation().y, test.kept.y);
        EXPECT_FLOAT_EQ(joint.GetTargetRotation().w, test.kept.w);
    }
    // Without a live joint the old value stays.
    limb.Deactivate(kDeactivateNormally);
    joint.SetTargetRotation(Quaternionf(1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(joint.GetTargetRotation().w, 0.8f);
    // Creation takes the body's rotation of that moment.
    const Quaternionf turned(0.0f, 0.0f, 0.70710677f, 0.70710677f);
    // The body is turned while the joint is gone, so the new joint sees a rotation different from
    // both the stored target and the one refused above.
    limb.QueryComponent<Transform>()->SetWorldRotation(turned);
    limb.Activate();
    EXPECT_NEAR(joint.GetTargetRotation().z, turned.z, 1e-5f);
    EXPECT_NEAR(joint.GetTargetRotation().w, turned.w, 1e-5f);
}

TEST_F(JointWorld, ConfigurableSettingsMapOntoTheSixDegreeDescription)
{
    GameObject& body = Make("Body", {"ConfigurableJoint"});
    ConfigurableJoint& joint = Get<ConfigurableJoint>(body);
    KitD6JointDesc desc = KitDesc<KitD6JointDesc>(joint);
    EXPECT_EQ(desc.xMotion, kKitMotionFree);
    EXPECT_EQ(desc.twistMotion, kKitMotionFree);
    // 5 degrees in radians.
    EXPECT_FLOAT_EQ(desc.projectionAngle, 0.0872665f);
    EXPECT_EQ(desc.projectionDistance, 0.1f);
    EXPECT_EQ(desc.flags, 0u);

    // One entry for each motion, in the order x, y, z, twist, swing 1, swing 2. Neighbours differ,
    // so a shifted mapping shows. The loop runs to kMotionCount, which must not exceed the length
    // of this array.
    const int motions[] = {0, 1, 2, 1, 0, 1};
    for (int i = 0; i < ConfigurableJoint::kMotionCount; ++i)
        joint.SetMotion(ConfigurableJoint::Motion(i), motions[i]);
    joint.SetLimit(ConfigurableJoint::kLinearLimit, SoftJointLimit{2.0f, 0.1f, 3.0f, 4.0f});
    // Again given the wrong way round: the kit's low limit has to be -45 degrees with the
    // bounciness 0.25.
    joint.SetLimit(ConfigurableJoint::kLowAngularXLimit, SoftJointLimit{45.0f, 0.5f});
    joint.SetLimit(ConfigurableJoint::kHighAngularXLimit, SoftJointLimit{-45.0f, 0.25f});
    joint.SetLimit(ConfigurableJoint::kAngularYLimit, SoftJointLimit{90.0f});
    joint.SetLimit(ConfigurableJoint::kAngularZLimit, SoftJointLimit{180.0f});
    // Each drive gets numbers made from its index, so a mix-up can be told apart. Drive 5, for
    // example, has mode 1, spring 5, damping 15 and force limit 105.
    for (int i = 0; i < ConfigurableJoint::kDriveCount; ++i)
        joint.SetDrive(ConfigurableJoint::Drive(i), JointDrive{i % 4, float(i), 10.0f + i, 100.0f + i});
    joint.SetRotationDriveMode(2);
    joint.SetProjectionMode(1);
    desc = KitDesc<KitD6JointDesc>(joint);
    EXPECT_EQ(desc.xMotion, 0);
    EXPECT_EQ(desc.yMotion, 1);
    EXPECT_EQ(desc.zMotion, 2);
    EXPECT_EQ(desc.twistMotion, 1);
    EXPECT_EQ(desc.swing1Motion, 0);
    EXPECT_EQ(desc.swing2Motion, 1);
    EXPECT_EQ(desc.linearLimit.value, 2.0f);
    EXPECT_EQ(desc.linearLimit.spring, 3.0f);
    EXPECT_EQ(desc.linearLimit.damping, 4.0f);
    EXPECT_FLOAT_EQ(desc.twistLimitLow.value, -0.78539819f);
    EXPECT_EQ(desc.twistLimitLow.restitution, 0.25f);
    EXPECT_FLOAT_EQ(desc.twistLimitHigh.value, 0.78539819f);
    EXPECT_FLOAT_EQ(desc.swing1Limit.value, 1.5707964f);
    EXPECT_FLOAT_EQ(desc.swing2Limit.value, 3.1415927f);
    // Listed in the order of the component's drive indices, so that entry i can be compared with
    // the numbers made from i. A new or moved drive index needs the same change here.
    const KitJointDrive* drives[] = {&desc.xDrive,     &desc.yDrive,     &desc.zDrive,
                                     &desc.swingDrive, &desc.twistDrive, &desc.slerpDrive};
    for (int i = 0; i < ConfigurableJoint::kDriveCount; ++i)
    {
        EXPECT_EQ(drives[i]->driveType, i % 4) << i;
        EXPECT_EQ(drives[i]->spring, float(i)) << i;
        EXPECT_EQ(drives[i]->damping, 10.0f + i) << i;
        EXPECT_EQ(drives[i]->forceLimit, 100.0f + i) << i;
    }
    // With rotation drive mode 2 set, the slerp flag is the only one raised; before, there were
    // none.
    EXPECT_EQ(desc.flags, kKitD6SlerpDrive);
    EXPECT_EQ(desc.projectionMode, 1);

    // Targets are sent as they are and do not dirty the object.
    joint.ClearDirty();
    joint.SetTargetRotation(Quaternionf(0.0f, 0.0f, 0.0f, 2.0f));
    joint.SetTargetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_FALSE(joint.IsDirty());
    desc = KitDesc<KitD6JointDesc>(joint);
    // The length of 2 survives, unlike in the character joint, which normalises its target
    // rotation.
    EXPECT_EQ(desc.driveOrientation.w, 2.0f);
    EXPECT_EQ(desc.drivePosition, Vector3f(1.0f, 2.0f, 3.0f));
}

TEST_F(JointWorld, InWorldSpaceTheBodiesTradePlacesWithTheirFrames)
{
    GameObject& own = Make("Own", {"ConfigurableJoint"}, Vector3f(0.0f, 1.0f, 0.0f));
    GameObject& other = Make("Other", {"Rigidbody"}, Vector3f(0.0f, 4.0f, 0.0f));
    // A quarter turn about Y: world axes differ from the body's.
    own.QueryComponent<Transform>()->SetWorldRotation(Quaternionf(0.0f, 0.70710677f, 0.0f, 0.70710677f));
    ConfigurableJoint& joint = Get<ConfigurableJoint>(own);
    joint.SetConnectedBody(&Get<Rigidbody>(other));
    joint.SetAnchor(Vector3f(0.0f, 1.0f, 0.0f));
    // Switching to world space moves the own body from slot 0 to slot 1, and anchors and axes have
    // to move along with it.
    joint.SetConfiguredInWorldSpace(true);
    KitD6JointDesc desc = KitDesc<KitD6JointDesc>(joint);
    EXPECT_EQ(desc.actor[1], Get<Rigidbody>(own).GetActor());
    EXPECT_EQ(desc.actor[0], Get<Rigidbody>(other).GetActor());
    // The own body's frame is in the second slot: its anchor one unit up in
    // its own frame, its axis the world X seen from the turned body.
    ExpectNear(desc.localAnchor[1], Vector3f(0.0f, 1.0f, 0.0f));
    // The own body is at y = 1 and its anchor one unit above, so the shared point is at y = 2;
    // seen from the other body at y = 4 that is 2 units down.
    ExpectNear(desc.localAnchor[0], Vector3f(0.0f, -2.0f, 0.0f));
    ExpectNear(desc.localAxis[0], Vector3f::xAxis);
    // The quarter turn about Y carries the body's own Z onto the world X, so the world X reads as
    // (0, 0, 1) in the body's frame.
    ExpectNear(desc.localAxis[1], Vector3f(0.0f, 0.0f, 1.0f));
    // A frame setter and a reload keep each frame with its body.
    joint.SetAxis(Vector3f::xAxis);
    joint.SetMotion(ConfigurableJoint::kXMotion, 0);
    // Creating over a live joint goes through the same exchange of slots. If it were applied
    // twice, or left out for one of the frames, an anchor would end up with the wrong body.
    joint.Create();
    desc = KitDesc<KitD6JointDesc>(joint);
    ExpectNear(desc.localAnchor[1], Vector3f(0.0f, 1.0f, 0.0f));
    ExpectNear(desc.localAxis[1], Vector3f(0.0f, 0.0f, 1.0f));

    // An inactive game object gets no kit joint from the flag.
    own.Deactivate(kDeactivateNormally);
    joint.SetConfiguredInWorldSpace(false);
    EXPECT_EQ(joint.GetKitJoint(), nullptr);
    // Changing the flag must not bring the body's actor back into the scene either.
    EXPECT_FALSE(Get<Rigidbody>(own).IsActorInMainScene());
}

// The first layout of a drive, which had no force limit for position drives.
struct OldDrive
{
    // Has no default, so callers name it: OldDrive{1} sets the mode and leaves the other members
    // at their values below.
    SInt32 mode;
    float positionSpring = 1.0f;
    float positionDamper = 2.0f;
    float maximumForce = 100.0f;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Marks the data as the older layout, which is what lets the loading type tell that a
        // conversion is needed.
        transfer.SetVersion(1);
        transfer.Transfer(mode, "mode");
        transfer.Transfer(positionSpring, "positionSpring");
        transfer.Transfer(positionDamper, "positionDamper");
        transfer.Transfer(maximumForce, "maximumForce");
    }
};

// Loads a drive stored in the old layout as a present JointDrive. The same Transfer method runs
// twice on the old value, once to describe the layout as a type tree and once to write the bytes,
// so description and data cannot drift apart. The reader then takes the bytes by way of the tree.
JointDrive ReadOldDrive(OldDrive old)
{
    TypeTree tree;
    TypeTreeTransfer typeTree(tree, 0, &old, sizeof(old));
    typeTree.BeginTransfer("Base", "JointDrive", &old, 0);
    old.Transfer(typeTree);
    typeTree.EndTransfer();
    std::vector<UInt8> data;
    EXPECT_TRUE(WriteToMemoryBuffer(data, 0, [&](StreamWriteTransfer& transfer) { old.Transfer(transfer); }));
    // Reads out of data, so both data and the cache have to outlive the reading of the root below.
    MemoryCacherRead cache(data.data(), static_cast<SInt64>(data.size()));
    SafeBinaryRead reader;
    // The reader gets the tree of the old layout, not that of JointDrive, since the bytes follow
    // the old one.
    reader.Init(&tree, 0, static_cast<SInt64>(data.size()), 0);
    reader.GetCursor().InitRead(cache, 0, static_cast<SInt64>(data.size()));
    JointDrive drive;
    reader.TransferRoot(drive, "JointDrive");
    EXPECT_FALSE(reader.HasFailed());
    return drive;
}

TEST(JointDriveLayout, AnOldPositionDriveLoadsWithoutAForceLimit)
{
    // In mode 1 the stored limit of 100 is dropped for the largest float. Mode 2 keeps its 100,
    // and the damper comes through unchanged.
    EXPECT_EQ(ReadOldDrive(OldDrive{1}).maximumForce, kLargest);
    EXPECT_EQ(ReadOldDrive(OldDrive{2}).maximumForce, 100.0f);
    EXPECT_EQ(ReadOldDrive(OldDrive{1}).positionDamper, 2.0f);
}
} // namespace
