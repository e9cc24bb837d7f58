/*
 * Checks how a SkinnedCloth drives its kit cloth and hands the simulated vertices back to the
 * renderer. The component keeps the script's coefficients and passes them to the kit with the
 * maximum distance scaled by a fade, which LateUpdate moves by the test clock's deltaTime.
 * LateUpdate also turns the game object's motion into an external acceleration. Tests therefore
 * set clock.deltaTime before they call LateUpdate or Frame, and compare what the component stores
 * with what the kit received.
 */
#include "Tests/Runtime/Dynamics/SkinnedClothWorld.h"

#include "Runtime/Dynamics/PhysicsKit.h"
#include "Runtime/Math/Quaternion.h"

#include <cmath>

namespace
{
using Coefficients = std::vector<ClothConstrainCoefficients>;

// The limit as the kit holds it, after the fade: a stored 0.05 at fade 0.5 is handed over as
// 0.025. The kit cloth must exist and the vertex must be a simulated one.
float HandedMaxDistance(const SkinnedCloth& cloth, std::size_t vertex = 0)
{
    return cloth.GetKitCloth()->GetConstrainCoefficients()[vertex].maxDistance;
}

TEST_F(SkinnedClothWorld, CoefficientsAreFittedToTheSimulatedVerticesWithTheDefaults)
{
    // 90 simulated vertices and 10 that only the renderer draws.
    Character character = MakeCharacter(Sheet(9, 10));
    SkinnedCloth& cloth = *character.cloth;
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    EXPECT_EQ(character.renderer->GetSkinnedCloth(), &cloth);
    ASSERT_EQ(cloth.GetCoefficients().size(), 90u);
    for (const ClothConstrainCoefficients& c : cloth.GetCoefficients())
    {
        EXPECT_EQ(c.maxDistance, 0.05f);
        EXPECT_EQ(c.maxDistanceBias, 0.0f);
        EXPECT_EQ(c.collisionSphereRadius, 0.5f);
        EXPECT_EQ(c.collisionSphereDistance, 0.0f);
    }
    EXPECT_EQ(cloth.GetVertexRemap().size(), 100u);
    // The map leads from mesh vertices to simulated ones and covers all 100: mesh vertex 95 is
    // beyond the 90 simulated and is drawn from number 5.
    EXPECT_EQ(cloth.GetVertexRemap()[95], 5);
    // Freshly made, the fade is 0: the kit holds every vertex on its target.
    EXPECT_EQ(HandedMaxDistance(cloth), 0.0f);

    // SetCoefficients takes a bare pointer without a count, so the array needs one entry for each
    // simulated vertex; starting from a copy gives it the right length.
    Coefficients changed = cloth.GetCoefficients();
    changed[3].maxDistance = 0.2f;
    changed[3].collisionSphereDistance = 0.1f;
    cloth.SetCoefficients(changed.data());
    EXPECT_EQ(cloth.GetCoefficients()[3].maxDistance, 0.2f);
    // The fade is still 0, so the kit's maxDistance would read 0 whatever was set. The sphere
    // distance is not faded and shows that the new values arrived.
    EXPECT_EQ(cloth.GetKitCloth()->GetConstrainCoefficients()[3].collisionSphereDistance, 0.1f);
}

TEST_F(SkinnedClothWorld, EnablingFadesInOverATenthOfASecond)
{
    Character character = MakeCharacter(Sheet(4, 4));
    SkinnedCloth& cloth = *character.cloth;
    // Half the default fade time of 0.1: each LateUpdate adds 0.05 / 0.1 = 0.5, so the second one
    // completes the fade. The stored coefficients keep their 0.05 throughout.
    clock.deltaTime = 0.05f;
    cloth.LateUpdate();
    EXPECT_FLOAT_EQ(cloth.GetFade(), 0.5f);
    EXPECT_FLOAT_EQ(HandedMaxDistance(cloth), 0.025f);
    EXPECT_FLOAT_EQ(cloth.GetCoefficients()[0].maxDistance, 0.05f);
    cloth.LateUpdate();
    EXPECT_EQ(cloth.GetFade(), 1.0f);
    EXPECT_EQ(HandedMaxDistance(cloth), 0.05f);

    // Fading in again only changes the time.
    cloth.SetEnabledFading(true, 2.0f);
    EXPECT_EQ(cloth.GetFade(), 1.0f);
    EXPECT_EQ(cloth.GetFadeTime(), 2.0f);

    // Enabling a disabled cloth starts from 0 with the default time.
    cloth.SetEnabled(false);
    EXPECT_EQ(character.renderer->GetSkinnedCloth(), nullptr);
    cloth.SetEnabledFading(true, 0.4f);
    EXPECT_TRUE(cloth.GetEnabled());
    EXPECT_EQ(character.renderer->GetSkinnedCloth(), &cloth);
    EXPECT_EQ(cloth.GetFade(), 0.0f);
    EXPECT_EQ(cloth.GetFadeTime(), 0.4f);
    clock.deltaTime = 0.1f;
    // 0.1 s of the 0.4 s asked for gives a quarter.
    cloth.LateUpdate();
    EXPECT_FLOAT_EQ(cloth.GetFade(), 0.25f);
}

TEST_F(SkinnedClothWorld, FadingOutWithNoTimeDisablesAtTheNextLateUpdate)
{
    Character character = MakeCharacter(Sheet(4, 4));
    SkinnedCloth& cloth = *character.cloth;
    // Twice the default fade time, so one LateUpdate would overshoot to 2; the fade stops at 1.
    clock.deltaTime = 0.2f;
    cloth.LateUpdate();
    ASSERT_EQ(cloth.GetFade(), 1.0f);
    cloth.SetEnabledFading(false, 0.0f);
    // The call only sets the direction of the fade. The cloth stays enabled until a LateUpdate has
    // brought the fade to 0 and handed the kit its zero distances.
    EXPECT_TRUE(cloth.GetEnabled());
    cloth.LateUpdate();
    EXPECT_EQ(cloth.GetFade(), 0.0f);
    EXPECT_EQ(HandedMaxDistance(cloth), 0.0f);
    EXPECT_FALSE(cloth.GetEnabled());
    EXPECT_EQ(character.renderer->GetSkinnedCloth(), nullptr);
    // The kit cloth stays, asleep.
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    EXPECT_TRUE(cloth.GetKitCloth()->IsSleeping());
}

TEST_F(SkinnedClothWorld, DragAndInertiaFollowTheGameObjectsMotion)
{
    Character character = MakeCharacter(Sheet(3, 3), Vector3f(1.0f, 0.0f, 0.0f));
    SkinnedCloth& cloth = *character.cloth;
    cloth.SetWorldVelocityScale(0.5f);
    cloth.SetWorldAccelerationScale(2.0f);
    Transform& transform = *character.gameObject->QueryComponent<Transform>();
    clock.deltaTime = 0.1f;
    auto acceleration = [&]() { return cloth.GetKitCloth()->GetExternalAcceleration(); };

    // The object was made at x = 1 and has not moved since, so its starting position must not
    // count as motion.
    cloth.LateUpdate();
    EXPECT_EQ(acceleration(), Vector3f::zero);

    // From rest to 2 units a second along x: d = -v, drag -v|v| x 0.5, and
    // the inertia -(0 - d) / dt x 2.
    transform.SetWorldPosition(Vector3f(1.2f, 0.0f, 0.0f));
    cloth.LateUpdate();
    // 0.2 units in 0.1 s is v = 2: the drag gives -2 and the inertia -40, together -42.
    EXPECT_NEAR(acceleration().x, -2.0f * 2.0f * 0.5f - 2.0f / 0.1f * 2.0f, 1e-3f);
    EXPECT_NEAR(acceleration().y, 0.0f, 1e-6f);

    // At constant velocity only the drag remains.
    transform.SetWorldPosition(Vector3f(1.4f, 0.0f, 0.0f));
    cloth.LateUpdate();
    // The velocity is 2 again, so the inertia term is 0.
    EXPECT_NEAR(acceleration().x, -2.0f, 1e-3f);
}

TEST_F(SkinnedClothWorld, WorkerScenesAreHandedOutLeastLoadedFirst)
{
    SkinnedClothScenes& scenes = *GetSkinnedClothScenes();
    std::vector<Character> characters;
    for (int i = 0; i < 5; ++i)
        characters.push_back(MakeCharacter(Sheet(3, 3)));
    // Finds the slot by the identity of the kit cloth, or -1. It dereferences each scene up to the
    // match, so it must not be used once Step has removed one.
    auto sceneOf = [&](int character)
    {
        for (int slot = 0; slot < scenes.GetSlotCount(); ++slot)
            for (const auto& cloth : scenes.GetScene(slot)->GetCloths().GetCloths())
                if (cloth.get() == characters[std::size_t(character)].cloth->GetKitCloth())
                    return slot;
        return -1;
    };
    // The four scenes fill in order; the fifth cloth finds them equally loaded, and a tie goes to
    // the lowest slot.
    EXPECT_EQ((std::vector<int>{sceneOf(0), sceneOf(1), sceneOf(2), sceneOf(3), sceneOf(4)}),
              (std::vector<int>{0, 1, 2, 3, 0}));

    // An emptied scene is the first without load, and goes when stepped empty.
    characters[1].cloth->ReleaseCloth();
    // Slots 1 and 3 are now both empty. The next cloth takes slot 1, which keeps that scene alive
    // through the step, while scene 3 is dropped.
    characters[3].cloth->ReleaseCloth();
    characters.push_back(MakeCharacter(Sheet(3, 3)));
    EXPECT_EQ(sceneOf(5), 1);
    scenes.Step(Vector3f(0.0f, -9.81f, 0.0f), 0.02f, 0.02f, nullptr);
    EXPECT_EQ(scenes.GetScene(3), nullptr);
    EXPECT_NE(scenes.GetScene(1), nullptr);
}

TEST_F(SkinnedClothWorld, SimulatedVerticesReplaceTheSkinnedOnesInTheObjectsOrientation)
{
    Character character = MakeCharacter(Sheet(9, 10));
    // A quarter turn about y.
    const Quaternionf turn(0.0f, 0.70710678f, 0.0f, 0.70710678f);
    character.gameObject->QueryComponent<Transform>()->SetWorldRotation(turn);
    // Taken before the skinned positions are overwritten below: the input is turned with the
    // object, and the output is expected in this unturned space.
    const std::vector<Vector3f> local = character.skinnedPositions;
    Matrix3x3f rotation;
    QuaternionToMatrix3x3(turn, rotation);
    // Frame works on the vector's elements, so the turned input is written to the copy in it and
    // the results are read from there.
    std::vector<Character> characters{character};
    for (std::size_t v = 0; v < local.size(); ++v)
    {
        characters[0].skinnedPositions[v] = rotation.MultiplyVector3(local[v]);
        characters[0].skinnedNormals[v] = rotation.MultiplyVector3(Vector3f(0.0f, 0.0f, 1.0f));
    }
    // With no time passing, LateUpdate cannot raise the fade above 0.
    clock.deltaTime = 0.0f;
    // At fade 0 the simulation holds every vertex on its target: the output
    // is the mesh again, the drawn-only vertices copying their nearest.
    Frame(characters);
    for (std::size_t v = 0; v < local.size(); ++v)
    {
        EXPECT_NEAR(Magnitude(characters[0].positions[v] - local[v]), 0.0f, 1e-4f) << v;
        EXPECT_NEAR(characters[0].normals[v].z, 1.0f, 1e-3f) << v;
    }
}

TEST_F(SkinnedClothWorld, ParticlesStayWithinTheirLimitsAroundTheTargets)
{
    Character character = MakeCharacter(Sheet(6, 6));
    SkinnedCloth& cloth = *character.cloth;
    Coefficients coefficients = cloth.GetCoefficients();
    for (std::size_t v = 0; v < coefficients.size(); ++v)
    {
        coefficients[v].maxDistance = 0.1f;
        // The two patterns cover each combination: vertex 0 has sphere and bias, 1 neither, 2 only
        // the sphere, 3 only the bias.
        coefficients[v].collisionSphereRadius = v % 2 == 0 ? 0.5f : 0.0f;
        coefficients[v].maxDistanceBias = v % 3 == 0 ? 0.5f : 0.0f;
    }
    cloth.SetCoefficients(coefficients.data());
    // Gravity and a push into the body behind the cloth.
    cloth.SetExternalAcceleration(Vector3f(0.0f, 0.0f, -30.0f));
    std::vector<Character> characters{character};
    clock.deltaTime = 0.02f;
    // 0.8 s in all: the fade is complete after about five frames, and the rest lets the cloth
    // press against its limits.
    for (int frame = 0; frame < 40; ++frame)
        Frame(characters);
    ASSERT_EQ(cloth.GetFade(), 1.0f);
    const std::vector<Vector3f>& targets = cloth.GetMesh()->m_Vertices;
    float largest = 0.0f;
    for (std::size_t v = 0; v < coefficients.size(); ++v)
    {
        const Vector3f offset = characters[0].positions[v] - targets[v];
        largest = std::max(largest, Magnitude(offset));
        EXPECT_LE(Magnitude(offset), 0.1f + 1e-4f) << v;
        // The sphere behind the target touches it.
        if (coefficients[v].collisionSphereRadius > 0.0f)
        {
            // The sphere's centre lies its radius of 0.5 behind the target, so the sum is the
            // vector from that centre to the particle. A particle pushed straight back by 0.1
            // would be only 0.4 away and fail.
            EXPECT_GE(Magnitude(offset + Vector3f(0.0f, 0.0f, 0.5f)), 0.5f - 1e-4f) << v;
        }
        if (coefficients[v].maxDistanceBias > 0.0f)
        {
            // With this bias the particle may not go behind its target at all, even where no
            // sphere holds it.
            EXPECT_GE(offset.z, -1e-4f) << v;
        }
    }
    // The cloth did move within its room.
    EXPECT_GT(largest, 0.05f);
}

TEST_F(SkinnedClothWorld, ANewMeshOnTheRendererRebuildsTheClothAtTheNextSkinning)
{
    Character character = MakeCharacter(Sheet(3, 3));
    // Kept for comparison only; it must not be dereferenced after the rebuild.
    const KitCloth* first = character.cloth->GetKitCloth();
    Mesh* larger = Sheet(4, 5);
    character.renderer->SetMesh(larger);
    // The skinned arrays have to match the new mesh before Skin, which does the rebuild: 9
    // vertices become 20.
    character.skinnedPositions = larger->m_Vertices;
    character.skinnedNormals = larger->m_Normals;
    character.Skin();
    EXPECT_NE(character.cloth->GetKitCloth(), first);
    EXPECT_EQ(character.cloth->GetCoefficients().size(), 20u);
    EXPECT_EQ(character.cloth->GetKitCloth()->GetParticleCount(), 20);
}

TEST_F(SkinnedClothWorld, TheRendererTakesBackOnlyTheReasonItGave)
{
    Character character = MakeCharacter(Sheet(3, 3));
    SkinnedCloth& cloth = *character.cloth;
    SkinnedMeshRenderer& renderer = *character.renderer;
    // Visible without having been invisible: nothing to take back.
    cloth.SetEnabled(false);
    cloth.SetEnabled(true);
    renderer.BecameVisible();
    EXPECT_EQ(cloth.GetPauseCount(), 0);
    renderer.BecameInvisible();
    renderer.BecameInvisible();
    // Being told twice still counts as one reason, so a single BecameVisible wakes the cloth.
    EXPECT_EQ(cloth.GetPauseCount(), 1);
    EXPECT_TRUE(cloth.GetKitCloth()->IsSleeping());
    renderer.BecameVisible();
    EXPECT_EQ(cloth.GetPauseCount(), 0);
    EXPECT_FALSE(cloth.GetKitCloth()->IsSleeping());
    // Disabling unlinks: the renderer's reason goes, the disabled one stays.
    renderer.BecameInvisible();
    cloth.SetEnabled(false);
    EXPECT_EQ(cloth.GetPauseCount(), 1);
    renderer.BecameVisible();
    // If the unlinked renderer could still lower the count, it would reach 0 and a disabled cloth
    // would be resumed.
    EXPECT_EQ(cloth.GetPauseCount(), 1);
}

TEST_F(SkinnedClothWorld, NonFiniteScriptValuesLeaveTheClothOnItsTargets)
{
    Character character = MakeCharacter(Sheet(4, 4));
    SkinnedCloth& cloth = *character.cloth;
    Coefficients coefficients = cloth.GetCoefficients();
    // Each field gets its NaN on a vertex of its own, while the velocity scale could spread to
    // every particle through the external acceleration.
    const float nan = std::nanf("");
    coefficients[1].maxDistanceBias = nan;
    coefficients[2].collisionSphereDistance = nan;
    coefficients[3].maxDistance = nan;
    cloth.SetCoefficients(coefficients.data());
    cloth.SetWorldVelocityScale(nan);
    std::vector<Character> characters{character};
    Transform& transform = *character.gameObject->QueryComponent<Transform>();
    for (int frame = 0; frame < 10; ++frame)
    {
        // Moves the object on each frame after the first, so that the velocity scale has a motion
        // to act on.
        transform.SetWorldPosition(Vector3f(0.1f * float(frame), 0.0f, 0.0f));
        Frame(characters);
    }
    // The bound is the default maxDistance. A NaN position would fail too, because no comparison
    // with NaN is true.
    for (std::size_t v = 0; v < coefficients.size(); ++v)
        EXPECT_LE(Magnitude(characters[0].positions[v] - characters[0].skinnedPositions[v]), 0.05f + 1e-4f)
            << v;
    // A fade time that is not a positive number jumps to the target.
    cloth.SetEnabledFading(false, nan);
    cloth.LateUpdate();
    EXPECT_EQ(cloth.GetFade(), 0.0f);
    EXPECT_FALSE(cloth.GetEnabled());
}
} // namespace
