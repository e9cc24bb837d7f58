// Emission by rate and in bursts, the ellipsoid and mesh shapes, the
// animator's ageing, colours and self-destruction, the world collider over
// the physics world, the renderer's frames, sort, bounds and repairs, and
// the repeatable random sequence after a re-seed.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GameCode/TimeManagerInterface.h"
#include "Runtime/Particles/EllipsoidParticleEmitter.h"
#include "Runtime/Particles/MeshParticleEmitter.h"
#include "Runtime/Particles/ParticleAnimator.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/ParticleRenderer.h"
#include "Runtime/Particles/WorldParticleCollider.h"
#include "Tests/Runtime/BaseClasses/ObjectSerializeTestSupport.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

namespace
{
// Counts the particle collisions its game object hears of, and who with.
class CollisionCounter : public Component
{
    MIVRA_DECLARE_OBJECT_CLASS(CollisionCounter, Component, 196)
    CollisionCounter(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}
    // Run once through the class registration macro below. It binds the message to the member
    // function, so any game object carrying this component has Collided called when the particle
    // collision message reaches it.
    static void InitializeClass() { RegisterMessageHandler<&CollisionCounter::Collided>(kParticleCollision); }
    void Collided(GameObject* other)
    {
        // The counters are updated before the clear, so a collision that empties the particle
        // array is still counted.
        ++count;
        last = other;
        if (clearOnCollision != nullptr)
            clearOnCollision->ClearParticles();
    }
    int count = 0;
    GameObject* last = nullptr;
    // Not owned. When set, the handler empties that emitter's particles while the collider may
    // still be walking the same array.
    ParticleEmitter* clearOnCollision = nullptr;
};
MIVRA_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(CollisionCounter, kConcreteClass,
                                            &CollisionCounter::InitializeClass, nullptr)

class FixedStep : public TimeManagerInterface
{
public:
    double GetCurTime() const override { return 0.0; }
    float GetDeltaTime() const override { return deltaTime; }
    int GetFrameCount() const override { return 0; }
    // Stays at zero throughout these tests; each one passes its step straight to the emitter,
    // animator or collider, so results don't depend on a clock.
    float deltaTime = 0.0f;
};

// Gives every test its own physics manager, a fixed clock and freshly seeded random generators,
// and owns the game objects and assets the test creates. Tests get objects from Make and must not
// destroy them, because the destructor does so.
class ParticleWorld : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Registration happens once for the suite and has to come before the constructor, which
        // already creates a PhysicsManager. A component class used by a new test in this fixture
        // has to be added to this list.
        StartObjectModel<GameObject, Transform, PhysicsManager, PhysicMaterial, Rigidbody, Collider,
                         BoxCollider, Mesh, ParticleEmitter, EllipsoidParticleEmitter, MeshParticleEmitter,
                         ParticleAnimator, WorldParticleCollider, Renderer, ParticleRenderer,
                         CollisionCounter>();
    }

    ParticleWorld()
    {
        physics = NewObject<PhysicsManager>();
        physics->ResetToDefaults();
        // The manager goes into its slot before OnAfterLoad runs, so anything that looks up the
        // physics manager through the slot during loading finds this one.
        SetManagerInSlot(kPhysicsManagerSlot, physics);
        physics->OnAfterLoad(0);
        SetTimeManagerInterface(&clock);
        // The generators are shared by the whole process. Seeding them here keeps a test's random
        // numbers independent of which tests ran before it.
        ReseedParticleRandomGenerators();
    }

    ~ParticleWorld() override
    {
        // Teardown runs from users to what they use: game objects first, then assets such as the
        // mesh an emitter refers to, and the physics manager last, after the colliders are gone.
        for (GameObject* gameObject : made)
            DestroyObjectLocked(gameObject);
        for (Object* object : assets)
            DestroyObjectLocked(object);
        SetManagerInSlot(kPhysicsManagerSlot, nullptr);
        DestroyObjectLocked(physics);
        SetTimeManagerInterface(nullptr);
        // The playing flag is global, so it is put back here for the next test whatever this one
        // left it at.
        SetWorldPlaying(false);
    }

    // Builds an object with a Transform, places it, and only then adds the named components, so a
    // collider is created at its final position. The object is recorded for the destructor; the
    // returned reference is good until the fixture is torn down.
    GameObject& Make(std::initializer_list<const char*> components, const Vector3f& position = Vector3f::zero)
    {
        GameObject* gameObject = CreateGameObjectWithComponents("Particles", {"Transform"});
        gameObject->QueryComponent<Transform>()->SetWorldPosition(position);
        AddComponentsByClassName(*gameObject, components);
        made.push_back(gameObject);
        return *gameObject;
    }

    // Dereferences the query result without a check, so the component must have been named in the
    // Make call.
    template <class T> static T& Get(GameObject& gameObject) { return *gameObject.QueryComponent<T>(); }

    // The colour has four different channel values, so a swapped or dropped channel shows up when
    // a test compares the colour of a finished vertex.
    static Particle MakeParticle(const Vector3f& position, const Vector3f& velocity, float energy,
                                 float startEnergy, float size = 1.0f)
    {
        return Particle{position, velocity, size, 0.0f, 0.0f, energy, startEnergy, ColorRGBA32(1, 2, 3, 4)};
    }

    PhysicsManager* physics = nullptr;
    FixedStep clock;
    std::vector<GameObject*> made;
    std::vector<Object*> assets;
};

TEST_F(ParticleWorld, ARateOfFiftyCarriesTheFractionFromFrameToFrame)
{
    auto& emitter = Get<EllipsoidParticleEmitter>(Make({"EllipsoidParticleEmitter"}));
    const float remainders[] = {0.8f, 0.6f, 0.4f};
    const std::size_t counts[] = {0, 1, 2};
    for (int frame = 0; frame < 3; ++frame)
    {
        emitter.UpdateParticleSystem(0.016f);
        EXPECT_NEAR(emitter.GetEmissionRemainder(), remainders[frame], 1e-5f) << frame;
        EXPECT_EQ(emitter.GetParticles().size(), counts[frame]) << frame;
    }
    // Without an animator nothing ages.
    EXPECT_GT(emitter.GetParticles()[0].energy, 3.0f);
}

TEST_F(ParticleWorld, TheBudgetStopsAtTheLimitWhateverTheRateOrTheCount)
{
    auto& emitter = Get<EllipsoidParticleEmitter>(Make({"EllipsoidParticleEmitter"}));
    emitter.SetMaxEmission(5000.0f);
    emitter.SetMaxEnergy(5.0f);
    // A step of 100 seconds at up to 5000 a second can ask for as many as 500000 particles, far
    // beyond the limit. The second call and EmitOne then meet an array that is already full.
    emitter.UpdateParticleSystem(100.0f);
    EXPECT_EQ(emitter.GetParticles().size(), std::size_t(kMaxParticleCount));
    emitter.UpdateParticleSystem(100.0f);
    EXPECT_EQ(emitter.GetParticles().size(), std::size_t(kMaxParticleCount));
    emitter.EmitOne(Vector3f::zero, Vector3f::zero, 1, 1, ColorRGBA32(255, 255, 255, 255), 0, 0);
    EXPECT_EQ(emitter.GetParticles().size(), std::size_t(kMaxParticleCount));

    // A count that would wrap the sum keeps the particles there are.
    emitter.ClearParticles();
    emitter.Emit(10, 0.0f);
    // With 32-bit unsigned arithmetic, 10 + 4294967295 wraps to 9. A limit check made on that sum
    // would pass and shrink the array, so the test expects the count to be capped at the limit
    // instead.
    emitter.Emit(std::numeric_limits<unsigned>::max(), 0.0f);
    EXPECT_EQ(emitter.GetParticles().size(), std::size_t(kMaxParticleCount));
}

TEST_F(ParticleWorld, NonFiniteRatesAndLivesAreMadeFiniteWithAReport)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Pairs each setter with its getter through member pointers. NaN becomes 0, while an infinity
    // becomes 1e20 with its sign kept, so later sums stay finite.
    struct Case
    {
        void (ParticleEmitter::*set)(float);
        float (ParticleEmitter::*get)() const;
        float value, expected;
    } cases[] = {{&ParticleEmitter::SetMaxEmission, &ParticleEmitter::GetMaxEmission, nan, 0.0f},
                 {&ParticleEmitter::SetMinEmission, &ParticleEmitter::GetMinEmission, -inf, -1e20f},
                 {&ParticleEmitter::SetMaxEnergy, &ParticleEmitter::GetMaxEnergy, inf, 1e20f},
                 {&ParticleEmitter::SetMinEnergy, &ParticleEmitter::GetMinEnergy, nan, 0.0f}};
    auto& emitter = Get<EllipsoidParticleEmitter>(Make({"EllipsoidParticleEmitter"}));
    for (const Case& c : cases)
    {
        // A new capture for each case, so the report from one setter can't satisfy the check for
        // the next.
        LogCapture log;
        (emitter.*c.set)(c.value);
        EXPECT_EQ((emitter.*c.get)(), c.expected);
        EXPECT_TRUE(log.Contains("is not a finite number")) << c.expected;
    }

    // A rate that is not a number, or minus infinity, met for one frame
    // leaves the emitter able to emit again: its remainder stays within one.
    emitter.SetMaxEnergy(3.0f);
    // A single NaN added to the carried remainder would stick, since every later sum would be NaN
    // too, and a huge negative rate would leave a debt no normal rate could pay off. Both are
    // tried for one frame before the rate returns to 50.
    for (const float bad : {nan, -inf})
    {
        SCOPED_TRACE(bad);
        emitter.ClearParticles();
        emitter.SetMinEmission(50.0f);
        emitter.SetMaxEmission(bad);
        emitter.UpdateParticleSystem(0.016f);
        EXPECT_GE(emitter.GetEmissionRemainder(), 0.0f);
        EXPECT_LT(emitter.GetEmissionRemainder(), 1.0f);
        emitter.SetMaxEmission(50.0f);
        // Three frames of 0.8 add 2.4 to the remainder. Exactly two particles therefore means the
        // bad frame emitted nothing and left less than 0.6 behind.
        for (int frame = 0; frame < 3; ++frame)
            emitter.UpdateParticleSystem(0.016f);
        EXPECT_EQ(emitter.GetParticles().size(), 2u);
    }

    // A stored NaN is repaired when the emitter loads.
    emitter.SetMaxEmission(12345.0f);
    // The NaN is written into the serialized bytes because the setter would already have replaced
    // it. The marker value 12345 serves to find the offset of the field, so it must not occur
    // elsewhere in the emitter's data.
    std::vector<UInt8> bytes = serializetest::WriteObject(emitter);
    const float marker = 12345.0f;
    auto at = std::search(bytes.begin(), bytes.end(), reinterpret_cast<const UInt8*>(&marker),
                          reinterpret_cast<const UInt8*>(&marker) + sizeof marker);
    ASSERT_NE(at, bytes.end());
    std::memcpy(&*at, &nan, sizeof nan);
    ASSERT_TRUE(serializetest::ReadObject<StreamReadTransfer>(emitter, bytes));
    // Capturing starts after the read, so the report checked below comes from OnAfterLoad and not
    // from reading the bytes.
    LogCapture log;
    emitter.OnAfterLoad(0);
    EXPECT_EQ(emitter.GetMaxEmission(), 0.0f);
    EXPECT_TRUE(log.Contains("maxEmission"));
}

// Colour animation relates the energy left to the start energy, and infinity over infinity is NaN,
// from which no colour key can be chosen. SetParticles therefore cuts the life down to 1e20 and
// reports it.
TEST_F(ParticleWorld, AScriptParticleOfInfiniteLifeAnimatesItsColourFromFiniteKeys)
{
    GameObject& object = Make({"EllipsoidParticleEmitter", "ParticleAnimator"});
    auto& emitter = Get<EllipsoidParticleEmitter>(object);
    ScriptParticle in = {};
    in.size = 1.0f;
    in.energy = std::numeric_limits<float>::infinity();
    in.startEnergy = std::numeric_limits<float>::infinity();
    LogCapture log;
    emitter.SetParticles(&in, 1);
    EXPECT_TRUE(log.Contains("lives above"));
    ASSERT_EQ(emitter.GetParticles().size(), 1u);
    EXPECT_EQ(emitter.GetParticles()[0].startEnergy, 1e20f);
    // Taking 0.1 from 1e20 doesn't change a float, so the particle is as good as immortal and must
    // still be there after the step.
    Get<ParticleAnimator>(object).UpdateAnimator(emitter.GetParticles(), emitter.GetParticleInfo(), 0.1f);
    EXPECT_EQ(emitter.GetParticles().size(), 1u);
}

// For a one-shot emitter the emission values are a count and not a rate: 7.4 gives 7 whatever the
// step. Setting minimum and maximum alike takes chance out of it. With no animator the seven don't
// age, so only ClearParticles makes room for another burst.
TEST_F(ParticleWorld, AOneShotEmitterBurstsOnlyIntoAnEmptyArray)
{
    auto& emitter = Get<EllipsoidParticleEmitter>(Make({"EllipsoidParticleEmitter"}));
    emitter.SetOneShot(true);
    emitter.SetMinEmission(7.4f);
    emitter.SetMaxEmission(7.4f);
    emitter.UpdateParticleSystem(0.02f);
    EXPECT_EQ(emitter.GetParticles().size(), 7u);
    emitter.UpdateParticleSystem(0.02f);
    EXPECT_EQ(emitter.GetParticles().size(), 7u);
    emitter.ClearParticles();
    emitter.UpdateParticleSystem(0.02f);
    EXPECT_EQ(emitter.GetParticles().size(), 7u);
}

TEST_F(ParticleWorld, ScriptArraysKeepLivingParticlesAndReadOnlyInRange)
{
    auto& emitter = Get<EllipsoidParticleEmitter>(Make({"EllipsoidParticleEmitter"}));
    ScriptParticle in[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        // The x position records the array index, which shows below which entries were kept. Only
        // entry 1 has no energy left and is dropped.
        in[i].position = Vector3f(float(i), 0, 0);
        in[i].rotation = 90.0f;
        in[i].energy = i == 1 ? 0.0f : 2.0f;
        in[i].startEnergy = 1.0f;
        in[i].color = ColorRGBAf(1.0f, 0.5f, 2.0f, -1.0f);
    }
    emitter.SetParticles(in, 3);
    ASSERT_EQ(emitter.GetParticles().size(), 2u);
    // The dropped particle still widened the bounds.
    EXPECT_EQ(emitter.GetParticleInfo().aabb.m_Max.x, 2.0f);
    // Entry 2 moved down to index 1. Its start energy of 1 was raised to its energy of 2, its 90
    // degrees became pi / 2 radians, and its colour was clamped and rounded: 0.5 * 255 = 127.5
    // gives 128, 2.0 gives 255 and -1.0 gives 0.
    const Particle& kept = emitter.GetParticles()[1];
    EXPECT_EQ(kept.position.x, 2.0f);
    EXPECT_EQ(kept.startEnergy, 2.0f);
    EXPECT_NEAR(kept.rotation, 1.5707964f, 1e-6f);
    EXPECT_EQ(kept.color, ColorRGBA32(255, 128, 255, 0));

    ScriptParticle out[2];
    // Reading converts back to degrees and to float colour. The green comes back as 128 / 255 and
    // not as 0.5, because the particle stores only eight bits a channel.
    emitter.ReadParticles(out, 0, 2);
    EXPECT_NEAR(out[1].rotation, 90.0f, 1e-4f);
    EXPECT_NEAR(out[1].color.g, 128.0f / 255.0f, 1e-6f);
    LogCapture log;
    // Two particles are stored, so two starting at index 1 reach one past the end. In the next
    // call 1 plus the largest int would overflow, so the range check has to reject it without
    // forming that sum. Each call logs once.
    emitter.ReadParticles(out, 1, 2);
    emitter.ReadParticles(out, 1, std::numeric_limits<int>::max());
    EXPECT_EQ(log.Count(), 2u);
    EXPECT_TRUE(log.Contains("Reading out of bounds particles"));

    // Copies of entry 0, which is alive, so nothing is dropped for lack of energy and only the
    // limit can shorten the array.
    std::vector<ScriptParticle> many(kMaxParticleCount + 5, in[0]);
    emitter.SetParticles(many.data(), static_cast<int>(many.size()));
    EXPECT_TRUE(log.Contains("You are assigning more than 16250 particles"));
    EXPECT_EQ(emitter.GetParticles().size(), std::size_t(kMaxParticleCount));
}

TEST_F(ParticleWorld, TheAnimatorAgesEveryParticleOnceAndRemovesTheDeadInPlace)
{
    GameObject& object = Make({"EllipsoidParticleEmitter", "ParticleAnimator"});
    auto& animator = Get<ParticleAnimator>(object);
    // With a step of 1 the energies 0.5, 2, 1 and 3 become -0.5, 1, 0 and 2. The last particle,
    // moved into slot 0, still has to take its own step there, and only one: its energy goes from
    // 3 to 2 and its position to x 1.
    ParticleArray particles = {MakeParticle(Vector3f::zero, Vector3f(1, 0, 0), 0.5f, 4.0f),
                               MakeParticle(Vector3f::zero, Vector3f(1, 0, 0), 2.0f, 4.0f),
                               MakeParticle(Vector3f::zero, Vector3f(1, 0, 0), 1.0f, 4.0f),
                               MakeParticle(Vector3f::zero, Vector3f(1, 0, 0), 3.0f, 4.0f)};
    EmitterParticleInfo info;
    info.maxEmitterParticleSize = 0.5f;
    info.maxEnergy = 4.0f;
    animator.SetSizeGrow(0.25f);
    animator.UpdateAnimator(particles, info, 1.0f);
    // 0.5 and exactly 0 died; the last took the first slot.
    ASSERT_EQ(particles.size(), 2u);
    EXPECT_EQ(particles[0].energy, 2.0f);
    EXPECT_EQ(particles[1].energy, 1.0f);
    for (const Particle& p : particles)
    {
        EXPECT_EQ(p.position, Vector3f(1, 0, 0));
        EXPECT_FLOAT_EQ(p.size, 1.25f);
    }
    EXPECT_EQ(info.aabb.m_Min, Vector3f(1, 0, 0));
    // The largest size is an estimate from the emitter's figures, not a measurement: 0.5 at birth
    // plus growth of 0.25 a second over 4 seconds is 1.5, although the particles here have size
    // 1.25.
    EXPECT_EQ(info.maxParticleSize, 0.5f + 0.25f * 4.0f);

    // Frozen: nothing moves, the bounds stay.
    animator.SetStopSimulation(true);
    animator.UpdateAnimator(particles, info, 1.0f);
    EXPECT_EQ(particles[0].energy, 2.0f);
}

TEST_F(ParticleWorld, ColoursRunThroughTheFiveKeysOverTheLife)
{
    // Five keys bound four equal stretches of life. With a start energy of 4 each stretch lasts
    // one second, so key 0 applies at 4 left, key 1 at 3, key 2 at 2, and 2.5 is halfway between
    // keys 1 and 2.
    auto& animator = Get<ParticleAnimator>(Make({"ParticleAnimator"}));
    const ColorRGBAf keys[5] = {ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1), ColorRGBAf(0, 0, 1, 1),
                                ColorRGBAf(1, 1, 1, 0), ColorRGBAf(0, 0, 0, 0)};
    animator.SetColorAnimation(keys);
    struct Case
    {
        float energyLeft;
        ColorRGBA32 expected;
    };
    // Energy left after the step, of a start energy of 4.
    const Case cases[] = {
        {4.0f, BlendParticleColor(ColorRGBA32(0, 255, 0, 255), ColorRGBA32(255, 0, 0, 255), 255)},
        {3.0f, ColorRGBA32(0, 255, 0, 255)},
        {2.5f, BlendParticleColor(ColorRGBA32(0, 0, 255, 255), ColorRGBA32(0, 255, 0, 255), 128)},
        {2.0f, ColorRGBA32(0, 0, 255, 255)},
        {0.0001f, ColorRGBA32(0, 0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        // The half second added here is taken off again by the step, so the colour is worked out
        // at exactly the energy named in the case.
        ParticleArray particles = {MakeParticle(Vector3f::zero, Vector3f::zero, c.energyLeft + 0.5f, 4.0f)};
        EmitterParticleInfo info;
        animator.UpdateAnimator(particles, info, 0.5f);
        ASSERT_EQ(particles.size(), 1u);
        EXPECT_EQ(particles[0].color, c.expected) << c.energyLeft;
    }
    // The expected figures fit weights out of 256 with the fraction cut off: 255 * 128 / 256 =
    // 127.5 gives 127, where dividing by 255 would give 128.
    EXPECT_EQ(BlendParticleColor(ColorRGBA32(0, 100, 200, 255), ColorRGBA32(255, 0, 100, 0), 128),
              ColorRGBA32(127, 50, 150, 127));
}

TEST_F(ParticleWorld, AutodestructWaitsForParticlesOrAStoppedEmitter)
{
    SetWorldPlaying(true);
    auto& animator = Get<ParticleAnimator>(Make({"ParticleAnimator"}));
    // Two emitter states that differ only in whether emission goes on. The stopped one allows
    // destruction as soon as autodestruct is set; the one still emitting must wait until the
    // animator has seen a particle.
    EmitterParticleInfo emitted;
    emitted.hasEmittedThisFrame = true;
    emitted.isEmitting = false;
    EmitterParticleInfo emitting;
    emitting.hasEmittedThisFrame = true;
    emitting.isEmitting = true;
    EXPECT_FALSE(animator.WillDestroyGameObject(emitted));
    animator.SetAutodestruct(true);
    EXPECT_TRUE(animator.WillDestroyGameObject(emitted));
    EXPECT_FALSE(animator.WillDestroyGameObject(emitting));
    ParticleArray particles = {MakeParticle(Vector3f::zero, Vector3f::zero, 5, 5)};
    animator.SetStopSimulation(true);
    // Even with the simulation stopped, an update with a non-empty array moves the state on to
    // having seen particles, and from then on an emitter that is still emitting no longer holds
    // destruction back.
    animator.UpdateAnimator(particles, emitting, 0.1f);
    EXPECT_EQ(animator.GetAutodestructState(), ParticleAnimator::kAutodestructSeenParticles);
    EXPECT_TRUE(animator.WillDestroyGameObject(emitting));
    // Outside play mode the answer is no, whatever the state, so objects aren't removed from a
    // world that isn't running.
    SetWorldPlaying(false);
    EXPECT_FALSE(animator.WillDestroyGameObject(emitting));
}

TEST_F(ParticleWorld, AReseedRepeatsTheSameParticles)
{
    auto run = [this]
    {
        // Seeding comes first in each run, before the objects are made, so both runs draw the same
        // numbers in the same order. The objects differ but share position and settings. The first
        // stays alive during the second run and is not updated again.
        ReseedParticleRandomGenerators();
        GameObject& object = Make({"EllipsoidParticleEmitter", "ParticleAnimator"}, Vector3f(1, 2, 3));
        auto& emitter = Get<EllipsoidParticleEmitter>(object);
        emitter.SetRndVelocity(Vector3f(1, 2, 3));
        Get<ParticleAnimator>(object).SetRndForce(Vector3f(4, 4, 4));
        for (int frame = 0; frame < 10; ++frame)
            emitter.UpdateParticleSystem(0.05f);
        return emitter.GetParticles();
    };
    const ParticleArray first = run();
    const ParticleArray second = run();
    // Ten frames of 0.05 s at 50 a second make 25 particles, none of them old enough to have died.
    ASSERT_EQ(first.size(), 25u);
    ASSERT_EQ(first.size(), second.size());
    // Compares bytes and not values within a tolerance, so even a difference in the last bit of a
    // float fails.
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(Particle)), 0);
    // The first particles, as stored.
    struct Stored
    {
        float x, y, z, energy;
        ColorRGBA32 color;
    };
    // These figures pin the number and order of random draws as well as the arithmetic; adding,
    // removing or reordering a draw changes them. The first two particles come from one frame, and
    // the next two, with 0.05 more energy, from the frame after it.
    const Stored stored[] = {
        {0.120773889f, 2.16337657f, 3.43191457f, 2.5010004f, ColorRGBA32(255, 255, 255, 123)},
        {1.13605225f, 1.64319098f, 2.81118679f, 2.5010004f, ColorRGBA32(255, 255, 255, 123)},
        {1.32089281f, 1.5796957f, 2.52696776f, 2.55100036f, ColorRGBA32(255, 255, 255, 112)},
        {0.801454186f, 1.71272838f, 3.84885836f, 2.55100036f, ColorRGBA32(255, 255, 255, 112)},
    };
    for (std::size_t i = 0; i < std::size(stored); ++i)
    {
        const Particle& p = first[i];
        EXPECT_FLOAT_EQ(p.position.x, stored[i].x) << i;
        EXPECT_FLOAT_EQ(p.position.y, stored[i].y) << i;
        EXPECT_FLOAT_EQ(p.position.z, stored[i].z) << i;
        EXPECT_FLOAT_EQ(p.energy, stored[i].energy) << i;
        EXPECT_EQ(p.color, stored[i].color) << i;
    }
    // The generators' first draws after the seeds, as stored.
    ReseedParticleRandomGenerators();
    EXPECT_EQ(GetParticleEmitterRandom().Get(), 2262068647u);
    EXPECT_EQ(GetEllipsoidEmitterRandom().Get(), 2976518176u);
    EXPECT_EQ(GetMeshEmitterRandom().Get(), 471800340u);
    EXPECT_EQ(GetParticleAnimatorRandom().Get(), 1186273981u);
}

TEST_F(ParticleWorld, VersionOneDataDividesTheEmitterVelocityShareByForty)
{
    // The conversion must be registered before the tolerant read below, which depends on it to
    // change the value.
    serializetest::EnsureConversionsRegistered();
    auto& emitter = Get<EllipsoidParticleEmitter>(Make({"EllipsoidParticleEmitter"}));
    emitter.SetEmitterVelocityScale(2.0f);
    TypeTree tree = serializetest::GenerateTypeTree(emitter);
    const std::vector<UInt8> bytes = serializetest::WriteObject(emitter);
    // Only the version in the type tree is altered; the bytes are still those written from the
    // present layout. Reading them as version 1 turns the stored 2.0 into 2 / 40 = 0.05.
    tree.m_Version = 1;
    ASSERT_TRUE(serializetest::ReadObjectTolerantly(emitter, tree, bytes));
    EXPECT_FLOAT_EQ(emitter.GetEmitterVelocityScale(), 0.05f);
}

TEST_F(ParticleWorld, MeshEmissionFollowsTheVerticesAndSkipsWhatCannotBeUsed)
{
    auto* mesh = NewObject<Mesh>();
    // Handing the mesh to the fixture means it is destroyed after the emitter that refers to it.
    assets.push_back(mesh);
    // The x position of each vertex equals its index, so a particle's x tells which vertex it came
    // from, or between which it lies.
    mesh->m_Vertices = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(2, 0, 0), Vector3f(3, 0, 0)};
    // A strip whose first two triangles are degenerate.
    const UInt16 indices[] = {0, 0, 1, 1, 2, 3};
    // The index buffer is counted in bytes, so six 16-bit indices take 12.
    mesh->m_IndexBuffer.resize(sizeof(indices));
    std::memcpy(mesh->m_IndexBuffer.data(), indices, sizeof(indices));
    SubMesh subMesh;
    subMesh.indexCount = 6;
    subMesh.isTriStrip = 1;
    subMesh.triangleCount = 4;
    mesh->m_SubMeshes = {subMesh};

    auto& emitter = Get<MeshParticleEmitter>(Make({"MeshParticleEmitter"}));
    emitter.SetMesh(mesh);
    emitter.SetSystematic(true);
    emitter.SetNormalVelocity(5.0f, 5.0f);
    // The place in the vertex list is kept between calls: the first gives vertices 0, 1 and 2, and
    // the second goes on with 3 and wraps to 0 and 1.
    emitter.Emit(3, 0.0f);
    emitter.Emit(3, 0.0f);
    const float expectedX[] = {0, 1, 2, 3, 0, 1};
    ASSERT_EQ(emitter.GetParticles().size(), 6u);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(emitter.GetParticles()[i].position.x, expectedX[i]) << i;
        // No normals: no speed along them.
        EXPECT_EQ(emitter.GetParticles()[i].velocity, Vector3f::zero) << i;
    }

    // On the strip only the triangles 1-2-3 and 2-3-... that are not
    // degenerate are picked: every point lies between x 1 and 3.
    emitter.ClearParticles();
    emitter.SetSystematic(false);
    emitter.SetInterpolateTriangles(true);
    // The strip reads as the triangles 0-0-1, 0-1-1, 1-1-2 and 1-2-3. Those that repeat an index
    // are passed over, which leaves 1-2-3 and so an x from 1 to 3.
    emitter.Emit(50, 0.0f);
    ASSERT_EQ(emitter.GetParticles().size(), 50u);
    for (const Particle& p : emitter.GetParticles())
        EXPECT_TRUE(p.position.x >= 1.0f && p.position.x <= 3.0f) << p.position.x;

    // A strip of degenerate triangles only, and 32-bit indices, emit nothing.
    emitter.ClearParticles();
    // Now each of the four triangles, 0-0-1, 0-1-1, 1-1-2 and 1-2-2, repeats an index. The search
    // for a usable one has to give up and return. The array is as long as the first, so it fits
    // the buffer, and the emitter sees the change without another SetMesh.
    const UInt16 flat[] = {0, 0, 1, 1, 2, 2};
    std::memcpy(mesh->m_IndexBuffer.data(), flat, sizeof(flat));
    emitter.Emit(5, 0.0f);
    EXPECT_TRUE(emitter.GetParticles().empty());
    mesh->m_Use16BitIndices = 0;
    // The strip is still degenerate, so an empty array alone wouldn't show that the index size was
    // the reason; the logged message does.
    LogCapture log;
    emitter.Emit(5, 0.0f);
    EXPECT_TRUE(emitter.GetParticles().empty());
    EXPECT_TRUE(
        log.Contains("Mesh particle emitter requires 16 bit index buffers. Please use a mesh with fewer "
                     "vertices."));
}

TEST_F(ParticleWorld, ParticlesBounceOffABoxAndBothSidesHearOfIt)
{
    // The box is 1 high and centred at y -0.5, so its top face lies at y 0.
    GameObject& ground = Make({"BoxCollider", "CollisionCounter"}, Vector3f(0, -0.5f, 0));
    Get<BoxCollider>(ground).SetSize(Vector3f(10, 1, 10));
    GameObject& system = Make({"EllipsoidParticleEmitter", "WorldParticleCollider", "CollisionCounter"});
    auto& collider = Get<WorldParticleCollider>(system);
    collider.SetSendCollisionMessage(true);
    collider.SetBounceFactor(0.5f);
    collider.SetCollisionEnergyLoss(1.0f);
    // The first particle rebounds at 4 * 0.5 = 2 and its energy falls from 5 to 4. The third loses
    // its only second and is removed, so the last one moves into index 2. Both hits are reported,
    // hence a count of 2 on each side.
    ParticleArray particles = {
        MakeParticle(Vector3f(0, 0.05f, 0), Vector3f(0, -4, 0), 5.0f, 5.0f, 0.2f),
        // Too slow to be tested.
        MakeParticle(Vector3f(2, 0.1f, 0), Vector3f(0, 0, 0), 5.0f, 5.0f, 0.2f),
        // Hits with its last second of life.
        MakeParticle(Vector3f(-2, 0.05f, 0), Vector3f(0, -2, 0), 1.0f, 5.0f, 0.2f),
        // Far above the ground.
        MakeParticle(Vector3f(0, 5, 0), Vector3f(0, -1, 0), 5.0f, 5.0f, 0.2f),
    };
    EmitterParticleInfo info;
    EXPECT_TRUE(collider.UpdateParticleCollisions(particles, info, 0.1f));
    ASSERT_EQ(particles.size(), 3u);
    EXPECT_NEAR(particles[0].position.y, 0.51f * 0.2f, 1e-4f);
    EXPECT_NEAR(particles[0].velocity.y, 2.0f, 1e-4f);
    EXPECT_EQ(particles[0].energy, 4.0f);
    EXPECT_EQ(particles[1].position, Vector3f(2, 0.1f, 0));
    // Still exactly at height 5 despite its velocity: the collision pass doesn't move particles
    // that hit nothing.
    EXPECT_EQ(particles[2].position, Vector3f(0, 5, 0));
    EXPECT_EQ(Get<CollisionCounter>(system).count, 2);
    EXPECT_EQ(Get<CollisionCounter>(system).last, &ground);
    EXPECT_EQ(Get<CollisionCounter>(ground).count, 2);
    EXPECT_EQ(Get<CollisionCounter>(ground).last, &system);

    // A handler that clears the particles ends the pass safely.
    Get<CollisionCounter>(system).clearOnCollision = &Get<EllipsoidParticleEmitter>(system);
    // This has to be the emitter's own array, because that is the one the handler empties in the
    // middle of the pass. The count rises only from 2 to 3, so the second particle is not touched
    // after the clear.
    ParticleArray& own = Get<EllipsoidParticleEmitter>(system).GetParticles();
    own = {MakeParticle(Vector3f(0, 0.05f, 0), Vector3f(0, -4, 0), 5.0f, 5.0f, 0.2f),
           MakeParticle(Vector3f(1, 0.05f, 0), Vector3f(0, -4, 0), 5.0f, 5.0f, 0.2f)};
    EXPECT_TRUE(collider.UpdateParticleCollisions(own, info, 0.1f));
    EXPECT_TRUE(own.empty());
    EXPECT_EQ(Get<CollisionCounter>(system).count, 3);

    // With an empty layer mask the box is ignored, and the falling particle keeps its velocity of
    // -4.
    collider.SetCollidesWith(0);
    particles = {MakeParticle(Vector3f(0, 0.05f, 0), Vector3f(0, -4, 0), 5.0f, 5.0f, 0.2f)};
    collider.UpdateParticleCollisions(particles, info, 0.1f);
    EXPECT_EQ(particles[0].velocity.y, -4.0f);
}

TEST_F(ParticleWorld, QuadsFaceTheCameraKeepWithinTheSizeLimitAndSortFarthestFirst)
{
    auto& renderer = Get<ParticleRenderer>(Make({"EllipsoidParticleEmitter", "ParticleRenderer"}));
    ParticleCameraView camera;
    // Looking along world +z: view depth is minus the world z.
    camera.worldToCamera.SetScale(Vector3f(1, 1, -1));
    // A far plane 100 wide at distance 100 makes the view as wide as the depth. At depth 5 the
    // limit of 0.25 allows a size of 1.25, so the first particle keeps its size of 1.
    camera.farPlaneWidth = 100.0f;
    camera.farClip = 100.0f;
    renderer.SetMaxParticleSize(0.25f);
    ParticleArray particles = {MakeParticle(Vector3f(0, 0, 5), Vector3f::zero, 1, 1, 1.0f),
                               MakeParticle(Vector3f(2, 0, 1), Vector3f::zero, 1, 1, 4.0f),
                               MakeParticle(Vector3f(0, 1, 3), Vector3f::zero, 1, 1, 0.5f)};
    // Each particle fills four vertices, so three need twelve. Vertex 0 of a quad is the top left
    // corner and vertex 2 the one opposite; the second particle starts at vertex 4.
    std::vector<ParticleVertex> vertices(12);
    renderer.BuildQuads(particles, true, camera, vertices.data());
    EXPECT_EQ(vertices[0].position, Vector3f(-0.5f, 0.5f, -5));
    EXPECT_EQ(vertices[2].position, Vector3f(0.5f, -0.5f, -5));
    EXPECT_EQ(vertices[0].u, 0.0f);
    EXPECT_EQ(vertices[0].v, 1.0f);
    EXPECT_EQ(vertices[0].color, ColorRGBA32(1, 2, 3, 4));
    // A quarter of the view width at depth 1 is 0.25.
    EXPECT_FLOAT_EQ(vertices[5].position.x - vertices[4].position.x, 0.25f);

    renderer.SetRenderMode(kSortedBillboard);
    // Sorting reorders the caller's particle array itself, not just the vertices written from it.
    renderer.BuildQuads(particles, true, camera, vertices.data());
    EXPECT_EQ(particles[0].position.z, 5.0f);
    EXPECT_EQ(particles[1].position.z, 3.0f);
    EXPECT_EQ(particles[2].position.z, 1.0f);

    // A mode outside the table draws billboards.
    renderer.SetRenderMode(9);
    // The array is left sorted by the call above, and neither of the next two builds changes its
    // order, so their vertices can be compared byte by byte.
    std::vector<ParticleVertex> other(12);
    renderer.BuildQuads(particles, true, camera, other.data());
    renderer.SetRenderMode(kBillboard);
    renderer.BuildQuads(particles, true, camera, vertices.data());
    EXPECT_EQ(std::memcmp(other.data(), vertices.data(), other.size() * sizeof(ParticleVertex)), 0);
}

TEST(ParticleFrames, TheLifeStepsThroughTheSheetFramesInOrder)
{
    struct Case
    {
        float ratio;
        float cycles;
        int frame;
    };
    // The results fit the life used up, times cycles, times 4 frames, cut to a whole number and
    // wrapped at 4. A ratio of 0.6 over one cycle gives 0.4 * 4 = 1.6, frame 1. A ratio of 0.4
    // over two gives 0.6 * 8 = 4.8, which wraps to frame 0.
    const Case cases[] = {{1.0f, 1, 0}, {0.6f, 1, 1}, {0.4f, 1, 2}, {0.1f, 1, 3},
                          {1.0f, 2, 0}, {0.6f, 2, 3}, {0.4f, 2, 0}, {0.1f, 2, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(ParticleFrameSelector(4, c.cycles)(c.ratio * 3.0f, 3.0f), c.frame)
            << c.ratio << " " << c.cycles;
    // More energy than at birth wraps, but stays a frame.
    const int wrapped = ParticleFrameSelector(4, 1)(30.0f, 3.0f);
    // Thirty over a start energy of 3 makes the life used up 1 - 10 = -9. A negative figure could
    // turn into a negative index, so the lower bound is checked too.
    EXPECT_TRUE(wrapped >= 0 && wrapped < 4);
}

TEST(ParticleFrames, TheExchangeSortPutsTheFarthestFirst)
{
    Particle particles[3] = {};
    // Depths are view-space z, negative in front of the camera, so the farthest is the smallest.
    // Each particle's size repeats its distance, which shows that particles are moved together
    // with their depths.
    float depths[3] = {-5.0f, -1.0f, -3.0f};
    for (int i = 0; i < 3; ++i)
        particles[i].size = -depths[i];
    SortParticlesByDepth(depths, particles, 3);
    EXPECT_EQ(particles[0].size, 5.0f);
    EXPECT_EQ(particles[1].size, 3.0f);
    EXPECT_EQ(particles[2].size, 1.0f);
}

TEST_F(ParticleWorld, TheRendererBuildsTilesRepairsSettingsAndBoundsTheParticles)
{
    GameObject& object = Make({"EllipsoidParticleEmitter", "ParticleRenderer"}, Vector3f(10, 0, 0));
    auto& renderer = Get<ParticleRenderer>(object);
    renderer.SetUVAnimationXTile(4);
    renderer.SetUVAnimationYTile(2);
    renderer.BuildUVTiles();
    ASSERT_EQ(renderer.GetUVTiles().size(), 8u);
    const Rectf& third = renderer.GetUVTiles()[3];
    // Frames run left to right from the top row, while y counts upwards: frame 3 is the fourth
    // column, at x 3 / 4, in the upper half, and frame 4 starts the lower row at y 0. A sheet of
    // one tile needs no list, so it is left empty.
    EXPECT_EQ(third.x, 0.75f);
    EXPECT_EQ(third.y, 0.5f);
    EXPECT_EQ(renderer.GetUVTiles()[4].y, 0.0f);
    renderer.SetUVAnimationXTile(1);
    renderer.SetUVAnimationYTile(1);
    renderer.BuildUVTiles();
    EXPECT_TRUE(renderer.GetUVTiles().empty());

    // A sheet beyond the frame limit, stored or set by script, keeps no frames.
    {
        LogCapture log;
        // The product is 268419072, which still fits an int, so it is the frame limit that refuses
        // it and not an overflow.
        renderer.SetUVAnimationXTile(16384);
        renderer.SetUVAnimationYTile(16383);
        renderer.BuildUVTiles();
        EXPECT_TRUE(renderer.GetUVTiles().empty());
        const std::vector<Rectf> frames(ParticleRenderer::kMaxUVTileCount + 1);
        renderer.SetUVTiles(frames.data(), static_cast<int>(frames.size()));
        EXPECT_TRUE(renderer.GetUVTiles().empty());
        EXPECT_EQ(log.Count(), 2u);
        EXPECT_TRUE(log.Contains("refused"));
        // The limit itself is allowed; only the list one longer was refused.
        renderer.SetUVTiles(frames.data(), ParticleRenderer::kMaxUVTileCount);
        EXPECT_EQ(renderer.GetUVTiles().size(), std::size_t(ParticleRenderer::kMaxUVTileCount));
    }

    renderer.SetUVAnimationXTile(-3);
    renderer.SetUVAnimationYTile(0);
    renderer.SetUVAnimationCycles(std::numeric_limits<float>::quiet_NaN());
    renderer.SetMaxParticleSize(-1.0f);
    // Tile counts below 1 become 1, the NaN cycle count becomes 0 and the negative size limit
    // becomes 0.
    renderer.CheckConsistency();
    EXPECT_EQ(renderer.GetUVAnimationXTile(), 1);
    EXPECT_EQ(renderer.GetUVAnimationYTile(), 1);
    EXPECT_EQ(renderer.GetUVAnimationCycles(), 0.0f);
    EXPECT_EQ(renderer.GetMaxParticleSize(), 0.0f);

    auto& emitter = Get<EllipsoidParticleEmitter>(object);
    ScriptParticle in = {};
    in.position = Vector3f(10, 1, 0);
    in.velocity = Vector3f(0, 2, 0);
    in.size = 1.0f;
    in.energy = 1.0f;
    emitter.SetParticles(&in, 1);
    // Set by hand, because no animator runs here to work it out. The bounds around the particle's
    // position grow by half of it on each side, which gives the extent of 0.5.
    emitter.GetParticleInfo().maxParticleSize = 1.0f;
    AABB bounds;
    renderer.GetWorldAABB(bounds);
    EXPECT_EQ(bounds.m_Center, Vector3f(10, 1, 0));
    EXPECT_EQ(bounds.m_Extent, Vector3f(0.5f, 0.5f, 0.5f));
    // The trail reaches back two sizes (2 units) against the velocity.
    renderer.SetRenderMode(kStretchedBackward);
    renderer.GetWorldAABB(bounds);
    // The lowest y is 1 - 0.5 for half the size, less 2 for the trail, which makes -1.5. The trail
    // adds nothing to x or z, since the velocity points straight up.
    EXPECT_EQ(bounds.GetMin(), Vector3f(9.5f, -1.5f, -0.5f));
    // Local particles follow the game object.
    renderer.SetRenderMode(kBillboard);
    emitter.SetUseWorldSpace(false);
    // The flag is set in the particle info as well, since no emitter update runs before the bounds
    // are asked for. The position x 10 now counts from the game object at x 10, so the centre
    // moves to 20.
    emitter.GetParticleInfo().useWorldSpace = false;
    renderer.GetWorldAABB(bounds);
    EXPECT_EQ(bounds.m_Center, Vector3f(20, 1, 0));
}
} // namespace
