/*
 * Checks wheel colliders through their own getters, through the physics kit's wheel behind them
 * and through a whole car on the ground. The fixture offers two builders: a single wheel on a body
 * without gravity, for reading converted values, and a four-wheeled car that has already settled
 * when it is returned. Tests set torques and angles on the colliders, advance the manager with
 * Step and then read ground hits, velocities and query results. A wheel has a shape just while a
 * rigidbody stands above it, so both builders parent the wheel before they add its collider.
 */
#include "Runtime/Dynamics/PhysicsKitBullet.h"
#include "Runtime/Dynamics/PhysicsKitWheel.h"
#include "Runtime/Dynamics/WheelCollider.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeTransfer.h"
#include "Tests/Runtime/Dynamics/PhysicsWorld.h"
#include "Tests/TestSupport/LogCapture.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
class WheelWorld : public PhysicsWorld
{
protected:
    static void SetUpTestSuite()
    {
        StartObjectModel<GameObject, Transform, PhysicsManager, PhysicMaterial, Rigidbody, Collider,
                         BoxCollider, SphereCollider, CapsuleCollider, MeshCollider, RaycastCollider, Mesh,
                         MeshFilter, ConstantForce, WheelCollider>();
    }

    // A wheel below a body, its centre at the given height.
    WheelCollider& WheelOnBody(float height)
    {
        GameObject& body = Make("Body", {"Rigidbody"}, Vector3f(0, height, 0));
        // Without gravity the body stays at its height through the steps a test runs.
        Get<Rigidbody>(body).SetUseGravity(false);
        GameObject& wheel = Make("Wheel", {}, Vector3f(0, height, 0));
        Get<Transform>(wheel).SetParent(&Get<Transform>(body), true);
        // Added after the parenting: a wheel collider created with no body above it gets no shape.
        AddComponentsByClassName(wheel, {"WheelCollider"});
        return Get<WheelCollider>(wheel);
    }

    // A 1000 kg car of four wheels of radius 0.4 on a flat ground, resting
    // on its springs after a second.
    struct Car
    {
        Rigidbody* body;
        std::vector<WheelCollider*> wheels;
    };
    // The ground's top lies at y 0 and the wheel centres start at 1 - 0.3 = 0.7. Less the radius
    // of 0.4 and the full travel of 0.3 that is exactly 0, so the car starts with its wheels just
    // touching and sinks into its springs from there. The corners are listed front pair first,
    // left before right, and tests rely on that order when they index wheels.
    Car MakeCar()
    {
        GameObject& ground = Make("Ground", {"BoxCollider"}, Vector3f(0, -0.5f, 0));
        Get<BoxCollider>(ground).SetSize(Vector3f(400, 1, 400));
        GameObject& chassis = Make("Car", {"BoxCollider", "Rigidbody"}, Vector3f(0, 1, 0));
        Get<BoxCollider>(chassis).SetSize(Vector3f(2, 0.5f, 4));
        Car car{&Get<Rigidbody>(chassis), {}};
        car.body->SetMass(1000.0f);
        for (const Vector3f corner : {Vector3f(-1, -0.3f, 1.5f), Vector3f(1, -0.3f, 1.5f),
                                      Vector3f(-1, -0.3f, -1.5f), Vector3f(1, -0.3f, -1.5f)})
        {
            GameObject& wheel = Make("Wheel", {}, Vector3f(0, 1, 0) + corner);
            Get<Transform>(wheel).SetParent(&Get<Transform>(chassis), true);
            AddComponentsByClassName(wheel, {"WheelCollider"});
            WheelCollider& collider = Get<WheelCollider>(wheel);
            collider.SetRadius(0.4f);
            collider.SetSuspensionDistance(0.3f);
            collider.SetSuspensionSpring(JointSpring{35000.0f, 4500.0f, 0.0f});
            collider.SetMass(20.0f);
            car.wheels.push_back(&collider);
        }
        // Tests read the resting height right after this call, so the car has to have settled
        // here.
        Step(50);
        return car;
    }

    // Runs fixed steps alone, 50 of them to the second that MakeCar waits.
    void Step(int steps)
    {
        for (int i = 0; i < steps; ++i)
            manager->FixedStep();
    }
};

// With no shape there is nowhere to keep a torque or an angle, so the setters leave no trace and
// the getters answer 0.
TEST_F(WheelWorld, WithoutABodyThereIsNoShapeAndEveryReadingIsZero)
{
    // Starts before the wheel is made, since the message is logged while the component is being
    // added.
    LogCapture log;
    GameObject& loose = Make("Loose", {"WheelCollider"}, Vector3f::zero);
    WheelCollider& wheel = Get<WheelCollider>(loose);
    EXPECT_TRUE(log.Contains("WheelCollider requires an attached Rigidbody to function."));
    EXPECT_EQ(wheel.GetShapeIfExists(), nullptr);
    wheel.SetMotorTorque(100.0f);
    wheel.SetSteerAngle(20.0f);
    EXPECT_EQ(wheel.GetMotorTorque(), 0.0f);
    EXPECT_EQ(wheel.GetSteerAngle(), 0.0f);
    EXPECT_EQ(wheel.GetRpm(), 0.0f);
    EXPECT_FALSE(wheel.IsGrounded());
    WheelGroundHit hit{};
    EXPECT_FALSE(wheel.GetGroundHit(hit));
}

TEST_F(WheelWorld, RadiusAndTravelFollowOnlyTheYScale)
{
    WheelCollider& wheel = WheelOnBody(5.0f);
    wheel.SetRadius(0.5f);
    wheel.SetSuspensionDistance(0.2f);
    Transform& transform = *wheel.GetGameObject()->QueryComponent<Transform>();
    // The x scale of 2 changes nothing. A y scale of 2 turns the radius 0.5 into 1.0 and the
    // travel 0.2 into 0.4, -2 does the same because its sign is dropped, and 0 ends at the floor
    // of 1e-5 so that the wheel keeps some size.
    const std::pair<Vector3f, float> cases[] = {{Vector3f(2, 1, 1), 1.0f},
                                                {Vector3f(1, 2, 1), 2.0f},
                                                {Vector3f(1, -2, 1), 2.0f},
                                                {Vector3f(1, 0, 1), 0.0f}};
    for (const auto& [scale, factor] : cases)
    {
        transform.SetLocalScale(scale);
        // The kit wheel is fetched again for every scale, so the test holds whether a scale change
        // keeps the wheel or rebuilds it.
        ASSERT_NE(wheel.GetKitWheel(), nullptr);
        EXPECT_FLOAT_EQ(wheel.GetKitWheel()->GetRadius(), std::max(1e-5f, 0.5f * factor)) << scale.y;
        EXPECT_FLOAT_EQ(wheel.GetKitWheel()->GetSuspensionTravel(), std::max(1e-5f, 0.2f * factor))
            << scale.y;
    }
    // The getters keep what was set.
    EXPECT_EQ(wheel.GetRadius(), 0.5f);
}

TEST_F(WheelWorld, MassSteerAndRpmConvert)
{
    WheelCollider& wheel = WheelOnBody(5.0f);
    wheel.SetMass(0.0f);
    // A mass of 0 is raised to 1e-5, which keeps the inverse finite: 1 / 1e-5 = 100000.
    EXPECT_FLOAT_EQ(wheel.GetMass(), 1e-5f);
    EXPECT_FLOAT_EQ(wheel.GetKitWheel()->GetInverseWheelMass(), 100000.0f);
    wheel.SetSteerAngle(30.0f);
    // The collider speaks degrees and the kit radians: 30 degrees are pi / 6. Reading the angle
    // back converts twice, hence the tolerance.
    EXPECT_NEAR(wheel.GetSteerAngle(), 30.0f, 1e-5f);
    EXPECT_NEAR(wheel.GetKitWheel()->GetSteerAngle(), 3.1415927f / 6.0f, 1e-6f);
    wheel.GetKitWheel()->SetAxleSpeed(2.0f * 3.1415927f);
    // An axle speed of 2 pi radians per second is one turn a second, or 60 a minute.
    EXPECT_NEAR(wheel.GetRpm(), 60.0f, 1e-4f);
    wheel.SetMotorTorque(10.0f);
    wheel.SetBrakeTorque(3.0f);
    EXPECT_EQ(wheel.GetMotorTorque(), 10.0f);
    EXPECT_EQ(wheel.GetBrakeTorque(), 3.0f);
    // The driving inputs go with the shape.
    wheel.RecreateShape();
    // The torque of 10 set above is gone, so code that rebuilds a shape has to set its driving
    // inputs again.
    EXPECT_EQ(wheel.GetMotorTorque(), 0.0f);
}

TEST_F(WheelWorld, EqualSlipsAreIllegalAndTheStoredFormHasNoColliderPart)
{
    WheelCollider& wheel = WheelOnBody(5.0f);
    WheelFrictionCurve curve;
    curve.extremumSlip = curve.asymptoteSlip = 2.0f;
    curve.extremumValue = curve.asymptoteValue = 10.0f;
    wheel.SetForwardFriction(curve);
    // Capturing starts after the setter, so the message found below comes from the rebuild.
    LogCapture log;
    wheel.RecreateShape();
    // The failed rebuild leaves no shape at all; the former one is not kept.
    EXPECT_EQ(wheel.GetShapeIfExists(), nullptr);
    EXPECT_TRUE(log.Contains(
        "This collider has some illegal parameters. Choose 'Reset' in the component popup menu to fix it."));

    TypeTree tree;
    TypeTreeTransfer typeTree(tree, 0, &wheel, sizeof(WheelCollider));
    wheel.DoTypeTreeTransfer(typeTree);
    std::vector<std::string> fields;
    for (const TypeTree& child : tree.m_Children)
        fields.push_back(child.m_Name);
    // The whole list is compared, so a field that is added, dropped, renamed or moved in the
    // stored form fails here.
    EXPECT_EQ(fields, (std::vector<std::string>{"m_GameObject", "m_Center", "m_Radius",
                                                "m_SuspensionDistance", "m_SuspensionSpring", "m_Mass",
                                                "m_ForwardFriction", "m_SidewaysFriction"}));
}

// Bullet puts a resting car to sleep after about two seconds: its wheels
// still stand on the ground.
TEST_F(WheelWorld, AParkedCarStaysGroundedAsleep)
{
    Car car = MakeCar();
    // Eight more seconds at 50 steps each, well past the time a resting car needs to fall asleep.
    Step(400);
    ASSERT_TRUE(car.body->IsSleeping());
    for (WheelCollider* wheel : car.wheels)
    {
        EXPECT_TRUE(wheel->IsGrounded());
        WheelGroundHit hit{};
        ASSERT_TRUE(wheel->GetGroundHit(hit));
        EXPECT_EQ(hit.collider->GetGameObject()->GetName(), std::string("Ground"));
        // Each wheel carries about 9810 / 4 = 2450 newtons. The bound of 1000 shows that the force
        // of a sleeping car is still reported and not zeroed.
        EXPECT_GT(hit.force, 1000.0f);
    }
}

TEST_F(WheelWorld, ACarRestsOnItsSpringsDrivesBrakesAndTurns)
{
    // In the air: no ground, and the record is left alone.
    WheelCollider& hanging = WheelOnBody(50.0f);
    manager->FixedStep();
    WheelGroundHit untouched{};
    // A marker value: a failed GetGroundHit must not write to the caller's record.
    untouched.force = 7.0f;
    EXPECT_FALSE(hanging.GetGroundHit(untouched));
    EXPECT_EQ(untouched.force, 7.0f);
    EXPECT_FALSE(hanging.IsGrounded());

    Car car = MakeCar();
    Transform& chassis = *car.body->GetGameObject()->QueryComponent<Transform>();
    const float resting = chassis.GetWorldPosition().y;
    // Each spring bears about 2450 newtons, and 2450 / 35000 is a compression of 0.07. The chassis
    // started at 1.0 with the springs fully extended, so it should rest near 0.93.
    EXPECT_GT(resting, 0.8f);
    EXPECT_LT(resting, 1.0f);
    float load = 0.0f;
    for (WheelCollider* wheel : car.wheels)
    {
        WheelGroundHit hit{};
        ASSERT_TRUE(wheel->GetGroundHit(hit));
        EXPECT_EQ(hit.collider->GetGameObject()->GetName(), std::string("Ground"));
        EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);
        load += hit.force;
    }
    // The springs carry the car's weight.
    EXPECT_NEAR(load, 9810.0f, 500.0f);

    for (WheelCollider* wheel : car.wheels)
        wheel->SetMotorTorque(800.0f);
    // Without slip, four torques of 800 at radius 0.4 push with 8000 newtons, or 8 m/s² on 1000
    // kg. Two seconds could give 16 m/s, so the bound of 3 leaves ample room for slip.
    Step(100);
    const float speed = car.body->GetVelocity().z;
    EXPECT_GT(speed, 3.0f);
    EXPECT_GT(car.wheels[0]->GetRpm(), 0.0f);

    for (WheelCollider* wheel : car.wheels)
    {
        wheel->SetMotorTorque(0.0f);
        wheel->SetBrakeTorque(3000.0f);
    }
    Step(120);
    // The absolute value also catches a car that the brakes have set rolling backwards.
    EXPECT_LT(std::abs(car.body->GetVelocity().z), 0.5f);

    // Steered front wheels turn the slowly driving car about +Y.
    for (WheelCollider* wheel : car.wheels)
    {
        wheel->SetBrakeTorque(0.0f);
        wheel->SetMotorTorque(300.0f);
    }
    // Wheels 0 and 1 are the front pair, at z +1.5 in MakeCar's list.
    car.wheels[0]->SetSteerAngle(20.0f);
    car.wheels[1]->SetSteerAngle(20.0f);
    Step(60);
    EXPECT_GT(car.body->GetAngularVelocity().y, 0.1f);
    EXPECT_NEAR(car.body->GetVelocity().y, 0.0f, 0.05f);
    // A steering angle that is no number leaves that wheel out of the steps.
    car.wheels[0]->SetSteerAngle(std::numeric_limits<float>::quiet_NaN());
    Step(5);
    // The wheel with the bad angle drops out while its neighbour still stands. The checks after it
    // show that the value has not spread into the body and that the car has not sunk more than 0.1
    // from its resting height.
    EXPECT_FALSE(car.wheels[0]->IsGrounded());
    EXPECT_TRUE(car.wheels[1]->IsGrounded());
    EXPECT_TRUE(IsFinite(car.body->GetVelocity()));
    EXPECT_NEAR(chassis.GetWorldPosition().y, resting, 0.1f);
}
} // namespace

// The queries meet a wheel as the sphere of its radius about its centre.
TEST_F(WheelWorld, RaysSweepsAndOverlapsMeetTheWheels)
{
    Car car = MakeCar();
    WheelCollider& left = *car.wheels[0];
    WheelCollider& right = *car.wheels[1];
    // The wheel centres lie 0.3 below the chassis centre and the box ends 0.25 below it, so a ray
    // at this height passes 0.05 under the car.
    const Vector3f centre = left.GetGameObject()->QueryComponent<Transform>()->GetWorldPosition();
    // Along the front axle, below the chassis and above the ground.
    const Ray ray(centre - Vector3f(10, 0, 0), Vector3f(1, 0, 0));
    RaycastHit hit{};
    ASSERT_TRUE(manager->Raycast(ray, 100.0f, hit, -1));
    EXPECT_EQ(hit.collider, &left);
    // The ray starts 10 to the left of the centre and meets the sphere at 10 - 0.4.
    EXPECT_NEAR(hit.distance, 9.6f, 1e-3f);
    // The mask leaves out the left wheel's layer. That no hit remains shows the right wheel is
    // filtered with it.
    EXPECT_FALSE(manager->RaycastTest(ray, 100.0f, ~(1 << left.GetGameObject()->GetLayer())));
    std::vector<Collider*> all;
    for (const RaycastHit& each : manager->RaycastAll(ray, 100.0f, -1))
        all.push_back(each.collider);
    // Both lists are sorted by address because the order of the hits is not what is tested.
    std::sort(all.begin(), all.end());
    std::vector<Collider*> both{&left, &right};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(all, both);

    // Equal end points make the capsule a sphere of radius 0.1, which touches after 10 - 0.4 - 0.1
    // = 9.5.
    ASSERT_TRUE(manager->CapsuleCast(ray.origin, ray.origin, 0.1f, ray.direction, 100.0f, hit, -1));
    EXPECT_EQ(hit.collider, &left);
    EXPECT_NEAR(hit.distance, 9.5f, 1e-3f);

    // The point lies 0.05 outside the wheel's radius, so a sphere of 0.1 around it reaches in.
    // Moved out by another 0.1 below, it stops at 0.55 - 0.1 = 0.45 from the centre and misses.
    const Vector3f outside = centre - Vector3f(0.45f, 0, 0);
    EXPECT_EQ(manager->OverlapSphere(outside, 0.1f, -1), std::vector<Collider*>{&left});
    EXPECT_TRUE(manager->CheckCapsule(outside - Vector3f(0, 0, 1), outside + Vector3f(0, 0, 1), 0.1f, -1));
    EXPECT_FALSE(manager->CheckSphere(outside - Vector3f(0.1f, 0, 0), 0.1f, -1));
}
