// Friction from the materials of the touching shapes: static while they
// stick, dynamic once they slip, the combine modes, and anisotropy.
#include "Runtime/Dynamics/PhysicsKit.h"
#include "Tests/TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr float kStep = 0.02f;
constexpr float kGravity = 9.81f;

Quaternionf AboutAxis(const Vector3f& axis, float degrees)
{
    // A quaternion takes half the angle, hence 360 rather than 180. The axis must have length 1,
    // or the result is no pure rotation.
    const float half = degrees * 3.14159265f / 360.0f;
    return Quaternionf(axis.x * std::sin(half), axis.y * std::sin(half), axis.z * std::sin(half),
                       std::cos(half));
}

KitMaterialDesc Material(float staticFriction, float dynamicFriction, int combine = kKitCombineAverage)
{
    KitMaterialDesc desc;
    desc.staticFriction = staticFriction;
    desc.dynamicFriction = dynamicFriction;
    desc.frictionCombineMode = combine;
    return desc;
}

class Friction : public testing::Test
{
protected:
    Friction() : sdk(CreateKitSDK()), scene(sdk->CreateScene())
    {
        scene->SetGravity(Vector3f(0.0f, -kGravity, 0.0f));
    }

    // Registers the material in the current scene, and the index is valid there alone. A test that
    // replaces the scene must do so before it builds its shapes.
    KitShapeDesc Box(const Vector3f& halfExtents, const KitMaterialDesc& material)
    {
        KitShapeDesc desc;
        desc.geometry.kind = KitGeometry::kBox;
        desc.geometry.size = halfExtents;
        desc.materialIndex = scene->CreateMaterial(material);
        return desc;
    }

    // A ground slab whose top face lies at the origin, turned by the rotation.
    void Ground(const Quaternionf& rotation, const KitMaterialDesc& material)
    {
        KitActor* ground = scene->CreateActor(nullptr, nullptr);
        // The slab is 0.5 thick on either side of its centre, so the centre is moved 0.5 below the
        // origin along the turned up direction.
        ground->SetGlobalPose(KitPose{RotateVectorByQuat(rotation, Vector3f(0, -0.5f, 0)), rotation});
        ground->CreateShape(Box(Vector3f(50, 0.5f, 50), material));
    }

    // A body resting on the ground turned by the rotation, its bottom at the origin.
    KitActor& Block(const Quaternionf& rotation, const Vector3f& halfExtents, const KitMaterialDesc& material)
    {
        KitBodyDesc body;
        KitActor* actor = scene->CreateActor(&body, nullptr);
        // Lifted by its half height along the slope's normal, so that the block starts in contact,
        // neither sunk in nor dropping.
        actor->SetGlobalPose(KitPose{RotateVectorByQuat(rotation, Vector3f(0, halfExtents.y, 0)), rotation});
        actor->CreateShape(Box(halfExtents, material));
        actor->UpdateMassFromShapes(1.0f);
        return *actor;
    }

    void Run(int steps)
    {
        for (int i = 0; i < steps; ++i)
            scene->Simulate(kStep);
    }

    // Declared before the scene, so it is created first and destroyed last.
    std::unique_ptr<KitSDK> sdk;
    std::unique_ptr<KitScene> scene;
};

// Static 0.6 holds up to 31 degrees, dynamic 0.2 only to 11.
TEST_F(Friction, ABoxStaysOnASlopeBelowItsStaticAngleAndSlidesAboveIt)
{
    // 27 degrees lies between the two angles. A box there stays only if static friction is used
    // while it sticks, as dynamic friction alone would let it slide.
    const struct
    {
        float degrees;
        bool slides;
    } cases[] = {{20.0f, false}, {27.0f, false}, {35.0f, true}};
    for (const auto& c : cases)
    {
        // A new scene for each case, so no ground or box is left from the one before. Gravity has
        // to be set again, since the constructor set it on the old scene.
        scene = sdk->CreateScene();
        scene->SetGravity(Vector3f(0.0f, -kGravity, 0.0f));
        const Quaternionf slope = AboutAxis(Vector3f(0, 0, 1), c.degrees);
        const KitMaterialDesc material = Material(0.6f, 0.2f);
        Ground(slope, material);
        KitActor& box = Block(slope, Vector3f(0.5f, 0.5f, 0.5f), material);
        const Vector3f start = box.GetGlobalPose().position;
        // Two seconds. At 35 degrees the acceleration is 9.81 × (0.574 - 0.2 × 0.819), about 4.0,
        // which gives some 8 units of travel, well past the limit of 3.
        Run(100);
        const float moved = Magnitude(box.GetGlobalPose().position - start);
        if (c.slides)
            // Sliding on dynamic friction accelerates at g (sin - 0.2 cos).
            EXPECT_GT(moved, 3.0f) << c.degrees;
        else
            EXPECT_LT(moved, 0.02f) << c.degrees;
    }
}

TEST_F(Friction, TheHigherCombineModeOfTheTwoMaterialsSetsHowFarASlidingBoxGoes)
{
    // The friction expected from 0.8 on the ground and 0.2 on the box: average 0.5, smaller 0.2,
    // product 0.16, larger 0.8. The ground stays on average, so the box's mode has to win in the
    // other three cases.
    const struct
    {
        int mode;
        float friction;
    } cases[] = {{kKitCombineAverage, 0.5f},
                 {kKitCombineMin, 0.2f},
                 {kKitCombineMultiply, 0.16f},
                 {kKitCombineMax, 0.8f}};
    const float speed = 4.0f;
    for (const auto& c : cases)
    {
        scene = sdk->CreateScene();
        scene->SetGravity(Vector3f(0.0f, -kGravity, 0.0f));
        Ground(Quaternionf::identity, Material(0.8f, 0.8f, kKitCombineAverage));
        KitActor& box =
            Block(Quaternionf::identity, Vector3f(0.5f, 0.5f, 0.5f), Material(0.2f, 0.2f, c.mode));
        box.SetLinearVelocity(Vector3f(speed, 0, 0));
        // Four seconds, enough for the slowest stop: with friction 0.16 the box needs 4 / (0.16 ×
        // 9.81), about 2.5 s.
        Run(200);
        // The braking distance v² / (2 µ g). For friction 0.5 it is 16 / 9.81, about 1.63. The
        // tolerance grows with the distance.
        const float expected = speed * speed / (2.0f * c.friction * kGravity);
        EXPECT_NEAR(box.GetGlobalPose().position.x, expected, 0.1f * expected) << c.mode;
    }
}

// The sled's runners lie along its own x axis, on which it has no friction.
TEST_F(Friction, AnAnisotropicSledSlidesAlongItsRunnersOnly)
{
    for (const float yaw : {0.0f, 90.0f, 30.0f})
    {
        scene = sdk->CreateScene();
        scene->SetGravity(Vector3f(0.0f, -kGravity, 0.0f));
        Ground(Quaternionf::identity, Material(0.6f, 0.6f));
        // With the smaller value chosen, the ground's 0.6 applies across the runners and 0 along
        // them. An average would leave 0.3 along them.
        KitMaterialDesc runners = Material(1.0f, 1.0f, kKitCombineMin);
        runners.flags = kKitMaterialAnisotropic;
        // Given in the shape's own space, so it turns with the sled. The yaw angles check that.
        runners.dirOfAnisotropy = Vector3f(1, 0, 0);
        runners.staticFrictionV = runners.dynamicFrictionV = 0.0f;
        const Quaternionf turn = AboutAxis(Vector3f(0, 1, 0), yaw);
        KitActor& sled = Block(turn, Vector3f(1.0f, 0.25f, 0.5f), runners);
        // Diagonal in the world, so at all three angles part of the motion runs along the runners
        // and part across them.
        sled.SetLinearVelocity(Vector3f(2, 0, 2));
        // One second. At 30 degrees the speed across is about 2.73, which friction of 0.6 × 9.81
        // stops in about half a second.
        Run(50);
        const Vector3f along = RotateVectorByQuat(turn, Vector3f(1, 0, 0));
        const Vector3f across = RotateVectorByQuat(turn, Vector3f(0, 0, 1));
        const Vector3f velocity = sled.GetLinearVelocity();
        // At 30 degrees the part along the runners is 2 × 0.866 - 2 × 0.5, about 0.73, and it
        // should remain unchanged.
        EXPECT_NEAR(Dot(velocity, along), Dot(Vector3f(2, 0, 2), along), 0.05f) << yaw;
        EXPECT_NEAR(Dot(velocity, across), 0.0f, 0.05f) << yaw;
    }
}

// A coefficient that is no number would spread through the solver.
TEST_F(Friction, AMaterialThatIsNoNumberIsRefusedAndKeepsItsSettings)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const int index = scene->CreateMaterial(Material(0.6f, 0.2f));
    LogCapture log;
    // One bad value refuses the whole description, and the material keeps what it had.
    scene->SetMaterial(index, Material(nan, 0.2f));
    EXPECT_EQ(scene->GetMaterial(index).staticFriction, 0.6f);
    KitMaterialDesc bad = Material(0.6f, 0.2f);
    bad.dirOfAnisotropy = Vector3f(nan, 0, 0);
    // Creating still returns a usable index. The new material holds the default settings instead
    // of the refused ones.
    const int fresh = scene->CreateMaterial(bad);
    EXPECT_EQ(scene->GetMaterial(fresh).dirOfAnisotropy, KitMaterialDesc().dirOfAnisotropy);
    EXPECT_TRUE(log.Contains("refused a material that is not finite"));
}
} // namespace
