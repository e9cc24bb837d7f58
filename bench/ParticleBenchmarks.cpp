// Particles, each against a baseline in the same run:
// - ten emitters of about 1,625 particles with animators at steady state,
//   through the frame's pass over the emitter list, against a plain loop
//   doing the same ageing, motion and colour math over 16,250 particles;
// - 16,250 billboards built into a vertex buffer against writing 65,000
//   constant 36-byte vertices into the same buffer; the depth sort of the
//   sorted billboards from the previous frame's order against std::sort on
//   the same depths, and the reversed worst case (reported only);
// - 5,000 moving particles over a box through the world collider against
//   5,000 raw Bullet ray tests with the same rays;
// - reading and assigning 16,250 particles as scripts do against memcpy of
//   as many 60-byte records.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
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
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Seconds per step. The scene's clock and the hand-written baselines share it, so both sides do
// the same amount of motion.
constexpr float kStep = 0.02f;
constexpr int kEmitters = 10;
constexpr int kColliderParticles = 5000;

// A clock that reports the same step each frame, whatever the real time, so the work per frame
// does not depend on the machine's speed. Emitters at 812.5 particles a second get 16.25 per
// frame.
class FixedStep : public TimeManagerInterface
{
public:
    double GetCurTime() const override { return 0.0; }
    float GetDeltaTime() const override { return kStep; }
    int GetFrameCount() const override { return 0; }
};

// The object model with the particle and physics classes, and the objects made in it.
class ParticleScene
{
public:
    // Registers the classes once, then gives this scene its own physics manager and clock in the
    // global slots. The slots hold one of each, so scenes must not overlap in time.
    ParticleScene()
    {
        // The library may call a benchmark function several times to settle its iteration count,
        // and each call makes a new scene. The static keeps the class registration to the first
        // one.
        static const bool started = []
        {
            StartObjectModel<GameObject, Transform, PhysicsManager, PhysicMaterial, Rigidbody, Collider,
                             BoxCollider, Mesh, ParticleEmitter, EllipsoidParticleEmitter,
                             MeshParticleEmitter, ParticleAnimator, WorldParticleCollider, Renderer,
                             ParticleRenderer>();
            return true;
        }();
        (void)started;
        m_Physics = NewObject<PhysicsManager>();
        m_Physics->ResetToDefaults();
        SetManagerInSlot(kPhysicsManagerSlot, m_Physics);
        m_Physics->OnAfterLoad(0);
        // The global now points at a member of this scene, so it is valid only until the
        // destructor clears it.
        SetTimeManagerInterface(&m_Clock);
        ReseedParticleRandomGenerators();
    }
    // Objects go first, while the physics manager is still in its slot for their colliders. The
    // slot is emptied before the manager is destroyed, so it never points at a dead one.
    ~ParticleScene()
    {
        for (GameObject* gameObject : m_Objects)
            DestroyObjectLocked(gameObject);
        SetManagerInSlot(kPhysicsManagerSlot, nullptr);
        DestroyObjectLocked(m_Physics);
        SetTimeManagerInterface(nullptr);
    }

    // Makes an object at a position with the named components and a Transform. The scene owns it:
    // the reference stays good until the scene ends, and callers must not destroy the object.
    GameObject& Add(std::initializer_list<const char*> components, const Vector3f& position)
    {
        GameObject* gameObject = CreateGameObjectWithComponents("Particles", {"Transform"});
        // The position is set before the other components are added, so they join an object that
        // is already in place.
        gameObject->QueryComponent<Transform>()->SetWorldPosition(position);
        AddComponentsByClassName(*gameObject, components);
        // Called once the components are attached, so the whole object is set up together.
        gameObject->OnAfterLoad(0);
        m_Objects.push_back(gameObject);
        return *gameObject;
    }

private:
    FixedStep m_Clock;
    PhysicsManager* m_Physics = nullptr;
    std::vector<GameObject*> m_Objects;
};

// About 1,625 particles each once settled: 812.5 a second that live 2 seconds.
void BM_EmittersWithAnimatorsAtSteadyState(benchmark::State& state)
{
    ParticleScene scene;
    for (int i = 0; i < kEmitters; ++i)
    {
        GameObject& object =
            scene.Add({"EllipsoidParticleEmitter", "ParticleAnimator"}, Vector3f(float(i), 0, 0));
        auto& emitter = *object.QueryComponent<EllipsoidParticleEmitter>();
        // Equal minimum and maximum take the chance out of rate and lifetime, which holds the
        // count near 812.5 * 2 = 1,625.
        emitter.SetMinEmission(812.5f);
        emitter.SetMaxEmission(812.5f);
        emitter.SetMinEnergy(2.0f);
        emitter.SetMaxEnergy(2.0f);
        emitter.SetRndVelocity(Vector3f(1, 1, 1));
        auto& animator = *object.QueryComponent<ParticleAnimator>();
        animator.SetForce(Vector3f(0, -1, 0));
        animator.SetRndForce(Vector3f(0.5f, 0.5f, 0.5f));
        animator.SetDamping(0.9f);
    }
    // 150 frames of 0.02 seconds are 3 seconds, longer than the 2 second lifetime, so deaths
    // already balance births when timing starts.
    for (int frame = 0; frame < 150; ++frame)
        ParticleEmitter::UpdateAll();
    for (auto _ : state)
        ParticleEmitter::UpdateAll();
    // Uses the nominal 16,250 particles per frame, the same number the plain loop handles, so the
    // two rates can be compared.
    state.SetItemsProcessed(state.iterations() * kEmitters * 1625);
}
BENCHMARK(BM_EmittersWithAnimatorsAtSteadyState);

// The animator's per-particle math with nothing around it; the particles
// never die, so the count stays.
void BM_PlainParticleLoop(benchmark::State& state)
{
    std::vector<Particle> particles(kEmitters * 1625);
    for (std::size_t i = 0; i < particles.size(); ++i)
        particles[i] = Particle{Vector3f(float(i % 7), 0, 0),   Vector3f(0, 1, 0), 0.1f, 0, 0, 1e9f, 2e9f,
                                ColorRGBA32(255, 255, 255, 255)};
    // Five keys bound four spans. The blend reads keys[k + 1], so k must not go above 3.
    const ColorRGBA32 keys[5] = {ColorRGBA32(255, 255, 255, 10), ColorRGBA32(255, 255, 255, 180),
                                 ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 180),
                                 ColorRGBA32(255, 255, 255, 10)};
    Rand random(2);
    // Damping is per second, so one step takes the 0.02th power, about 0.9979; fifty steps
    // multiply back to 0.9. It is worked out once, outside the timed loop.
    const float damp = std::pow(0.9f, kStep);
    const Vector3f force = Vector3f(0, -1, 0) * kStep;
    const Vector3f rnd = Vector3f(0.5f, 0.5f, 0.5f) * kStep;
    for (auto _ : state)
    {
        MinMaxBox box;
        for (Particle& p : particles)
        {
            p.energy -= kStep;
            // Maps the remaining energy to a place along the keys, from 4 at birth to 0 at death.
            // The cap just below 4 keeps k at 3 for a new particle. With 1.5 of 4 seconds left, t
            // is 1.5, k is 1 and w is 0.5 * 255 + 0.5, cut to 128.
            float t = std::min(p.energy * 4.0f / p.startEnergy, 4.0f - 0.00001f);
            // A negative float must not be converted to unsigned, as the result is undefined, so t
            // is raised to 0 first; the weight below is guarded in the same way.
            const unsigned k = static_cast<unsigned>(std::max(t, 0.0f));
            const unsigned w = static_cast<unsigned>(std::max((t - float(k)) * 255.0f + 0.5f, 0.0f));
            p.color = BlendParticleColor(keys[k], keys[k + 1], w);
            Vector3f v = p.velocity * damp + force;
            // The draws are named one by one because the order in which operands are evaluated is
            // not fixed by the language.
            const float u1 = random.GetFloat();
            const float u2 = random.GetFloat();
            const float u3 = random.GetFloat();
            // (1 - u) * r - u * r is (1 - 2u) * r, so a draw from 0 to 1 gives a push from r down
            // to -r; 0.25 gives half of r.
            v += Vector3f((1 - u3) * rnd.x - u3 * rnd.x, (1 - u2) * rnd.y - u2 * rnd.y,
                          (1 - u1) * rnd.z - u1 * rnd.z);
            p.velocity = v;
            // Moves with the velocity just updated, not with the one from the start of the step.
            p.position += v * kStep;
            GrowBox(box, p.position);
            p.rotation += p.angularVelocity * kStep;
        }
        // The box depends on each final position, so using it keeps the motion math from being
        // removed.
        benchmark::DoNotOptimize(box);
    }
    state.SetItemsProcessed(state.iterations() * particles.size());
}
BENCHMARK(BM_PlainParticleLoop);

// Spreads the particles by formula, with no random numbers: x stays within 5, y within 3, and z
// runs from 10 to 19.6. Each run builds the same quads.
ParticleArray MakeBillboards()
{
    ParticleArray particles(kMaxParticleCount);
    for (int i = 0; i < kMaxParticleCount; ++i)
    {
        const float t = float(i) * 0.37f;
        particles[i] =
            Particle{Vector3f(std::cos(t) * 5, std::sin(t * 1.3f) * 3, 10.0f + float(i % 97) * 0.1f),
                     Vector3f(0, 1, 0),
                     0.2f,
                     0,
                     0,
                     1.0f + float(i % 5),
                     6.0f,
                     ColorRGBA32(200, 100, 50, 255)};
    }
    return particles;
}

// Flipping z puts the billboards, at z 10 to 19.6, at camera depths -10 to -19.6. That is in front
// of a camera looking down its negative z axis and well inside the far clip of 100.
ParticleCameraView FrontCamera()
{
    ParticleCameraView view;
    view.worldToCamera.SetScale(Vector3f(1, 1, -1));
    view.farPlaneWidth = 200.0f;
    view.farClip = 100.0f;
    return view;
}

void BM_BuildBillboards(benchmark::State& state)
{
    ParticleScene scene;
    auto& renderer = *scene.Add({"ParticleRenderer"}, Vector3f::zero).QueryComponent<ParticleRenderer>();
    renderer.SetUVAnimationXTile(2);
    renderer.SetUVAnimationYTile(2);
    // Must follow the two tile counts, since the tiles are built from them.
    renderer.BuildUVTiles();
    ParticleArray particles = MakeBillboards();
    // Four vertices per billboard. BuildQuads gets a bare pointer and no length, so the buffer has
    // to be sized for the full array here.
    std::vector<ParticleVertex> buffer(4 * particles.size());
    const ParticleCameraView camera = FrontCamera();
    for (auto _ : state)
    {
        renderer.BuildQuads(particles, true, camera, buffer.data());
        // Stands for an unknown read of memory, so the vertices written in this iteration count as
        // used.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * particles.size());
}
BENCHMARK(BM_BuildBillboards);

// The floor for the billboard build: the same number of vertices stored, with nothing computed.
void BM_WriteConstantVertices(benchmark::State& state)
{
    std::vector<ParticleVertex> buffer(4 * kMaxParticleCount);
    const ParticleVertex vertex{Vector3f(1, 2, 3), Vector3f(0, 0, 1), ColorRGBA32(1, 2, 3, 4), 0.5f, 0.5f};
    for (auto _ : state)
    {
        for (ParticleVertex& out : buffer)
            out = vertex;
        benchmark::ClobberMemory();
    }
    // Counts billboards and not vertices, to match the rate of BM_BuildBillboards.
    state.SetItemsProcessed(state.iterations() * kMaxParticleCount);
}
BENCHMARK(BM_WriteConstantVertices);

// The depths of the previous frame's order after every particle moved a little.
std::vector<float> NearlySortedDepths()
{
    std::vector<float> depths(kMaxParticleCount);
    // Depths rise by 0.01, and each 13th is lifted by 0.015, just past its neighbour. Particle 0
    // gets -99.985 and particle 1 has -99.99, so that pair is out of order, while particle 2 at
    // -99.98 is not passed.
    for (int i = 0; i < kMaxParticleCount; ++i)
        depths[i] = -100.0f + float(i) * 0.01f + ((i % 13) == 0 ? 0.015f : 0.0f);
    return depths;
}

void BM_SortNearlySortedBillboards(benchmark::State& state)
{
    const std::vector<float> start = NearlySortedDepths();
    ParticleArray particles = MakeBillboards();
    std::vector<float> depths;
    for (auto _ : state)
    {
        // The sort works in place, so the disorder has to be restored each time. The particles are
        // not reset: their depths come in separately, and the order they were left in does not
        // change the depths given to the next sort.
        depths = start;
        SortParticlesByDepth(depths.data(), particles.data(), kMaxParticleCount);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SortNearlySortedBillboards);

// Sorts bare floats and moves no particles with them. The copy of the starting depths is timed
// here as well, as in the billboard sort.
void BM_StdSortNearlySortedDepths(benchmark::State& state)
{
    const std::vector<float> start = NearlySortedDepths();
    std::vector<float> depths;
    for (auto _ : state)
    {
        depths = start;
        std::sort(depths.begin(), depths.end());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StdSortNearlySortedDepths);

// Reported, not gated: the exchange sort is quadratic here.
void BM_SortReversedBillboards(benchmark::State& state)
{
    // Must not exceed kMaxParticleCount, the length of the particle array sorted along with the
    // depths.
    const int count = static_cast<int>(state.range(0));
    ParticleArray particles = MakeBillboards();
    std::vector<float> depths;
    for (auto _ : state)
    {
        depths.resize(count);
        // Falling depths put each pair in the wrong order. That is count * (count - 1) / 2 pairs:
        // 499,500 for 1,000 particles and 7,998,000 for 4,000, sixteen times as many.
        for (int i = 0; i < count; ++i)
            depths[i] = float(count - i);
        SortParticlesByDepth(depths.data(), particles.data(), count);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SortReversedBillboards)->Arg(1000)->Arg(4000);

// Falling particles over a 100 by 100 box whose top is at y 0, half of
// them hitting it this step.
ParticleArray FallingParticles()
{
    ParticleArray particles(kColliderParticles);
    for (int i = 0; i < kColliderParticles; ++i)
    {
        // Each step falls by 4 * 0.02 = 0.08. At y 0.05 a particle of size 0.2 reaches below the
        // top of the box, while at 3.0 it stays far above. x within 35 and z within 33 keep them
        // over the box.
        const float y = (i % 2) == 0 ? 0.05f : 3.0f;
        particles[i] = Particle{Vector3f(float(i % 71) - 35.0f, y, float(i % 67) - 33.0f),
                                Vector3f(0.3f, -4, 0.1f),
                                0.2f,
                                0,
                                0,
                                5.0f,
                                5.0f,
                                ColorRGBA32(255, 255, 255, 255)};
    }
    return particles;
}

void BM_WorldColliderPass(benchmark::State& state)
{
    ParticleScene scene;
    // A box 1 high centred at -0.5 has its top at y 0, as FallingParticles expects.
    GameObject& ground = scene.Add({"BoxCollider"}, Vector3f(0, -0.5f, 0));
    ground.QueryComponent<BoxCollider>()->SetSize(Vector3f(100, 1, 100));
    auto& collider = *scene.Add({"EllipsoidParticleEmitter", "WorldParticleCollider"}, Vector3f::zero)
                          .QueryComponent<WorldParticleCollider>();
    const ParticleArray start = FallingParticles();
    ParticleArray particles;
    EmitterParticleInfo info;
    for (auto _ : state)
    {
        // The collider takes the particles by non-const reference, so each iteration starts from a
        // fresh copy; otherwise later passes might meet fewer hits.
        particles = start;
        collider.UpdateParticleCollisions(particles, info, kStep);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kColliderParticles);
}
BENCHMARK(BM_WorldColliderPass);

void BM_RawBulletRayTests(benchmark::State& state)
{
    // The world keeps pointers to these three, so they are declared before it and outlive it.
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &configuration);
    // Bullet takes half extents, so this is the same 100 by 1 by 100 box that the collider
    // benchmark sets by full size.
    btBoxShape shape(btVector3(50, 0.5f, 50));
    btCollisionObject ground;
    ground.setCollisionShape(&shape);
    // The transform is set before the object is added, because Bullet computes the object's bounds
    // from it on adding.
    ground.getWorldTransform().setOrigin(btVector3(0, -0.5f, 0));
    world.addCollisionObject(&ground);
    world.updateAabbs();
    const ParticleArray start = FallingParticles();
    ParticleArray particles;
    for (auto _ : state)
    {
        particles = start;
        int hits = 0;
        for (const Particle& p : particles)
        {
            const Vector3f step = p.velocity * kStep;
            // The particle's position is where the step ended, so the ray starts one step back.
            const Vector3f from = p.position - step;
            // Needs a step that is not zero; FallingParticles gives them all the same nonzero
            // velocity.
            const Vector3f direction = step / Magnitude(step);
            // The ray covers the step plus half the particle's size. For y 0.05 it starts at 0.13,
            // is about 0.18 long and ends near -0.05, below the top, so it hits. For y 3.0 it ends
            // near 2.90 and misses.
            const Vector3f to = from + direction * (0.5f * p.size + Magnitude(step));
            btCollisionWorld::ClosestRayResultCallback callback(btVector3(from.x, from.y, from.z),
                                                                btVector3(to.x, to.y, to.z));
            world.rayTest(callback.m_rayFromWorld, callback.m_rayToWorld, callback);
            hits += callback.hasHit();
        }
        benchmark::DoNotOptimize(hits);
    }
    // The ground is destroyed before the world, being declared after it, and the world's
    // destructor visits the objects it still holds. Removing it here keeps that from reaching a
    // dead object.
    world.removeCollisionObject(&ground);
    state.SetItemsProcessed(state.iterations() * kColliderParticles);
}
BENCHMARK(BM_RawBulletRayTests);

// Fills records in the layout scripts use: two vectors, five floats and a four-float colour, 24 +
// 20 + 16 = 60 bytes.
std::vector<ScriptParticle> ScriptParticles()
{
    std::vector<ScriptParticle> particles(kMaxParticleCount);
    for (int i = 0; i < kMaxParticleCount; ++i)
        particles[i] = ScriptParticle{Vector3f(float(i), 0, 0),     Vector3f(0, 1, 0), 0.5f, 30, 60, 2, 3,
                                      ColorRGBAf(1, 0.5f, 0.25f, 1)};
    return particles;
}

void BM_ScriptGetParticles(benchmark::State& state)
{
    ParticleScene scene;
    auto& emitter =
        *scene.Add({"EllipsoidParticleEmitter"}, Vector3f::zero).QueryComponent<ParticleEmitter>();
    std::vector<ScriptParticle> particles = ScriptParticles();
    // Fills the emitter before timing, so the reads have the full number of particles to convert.
    emitter.SetParticles(particles.data(), kMaxParticleCount);
    for (auto _ : state)
    {
        // Writes into the vector that supplied the particles; it already has room for
        // kMaxParticleCount records, so the loop itself allocates nothing for the target.
        emitter.ReadParticles(particles.data(), 0, kMaxParticleCount);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMaxParticleCount);
}
BENCHMARK(BM_ScriptGetParticles);

void BM_ScriptSetParticles(benchmark::State& state)
{
    ParticleScene scene;
    auto& emitter =
        *scene.Add({"EllipsoidParticleEmitter"}, Vector3f::zero).QueryComponent<ParticleEmitter>();
    const std::vector<ScriptParticle> particles = ScriptParticles();
    for (auto _ : state)
    {
        // The source stays the same, so each iteration assigns the same full set.
        emitter.SetParticles(particles.data(), kMaxParticleCount);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMaxParticleCount);
}
BENCHMARK(BM_ScriptSetParticles);

// The floor for both script benchmarks: the same records moved as plain bytes, with no conversion.
void BM_CopyParticleRecords(benchmark::State& state)
{
    const std::vector<ScriptParticle> source = ScriptParticles();
    // Sized before the loop, so the timed part is the copy alone. memcpy needs the room to exist
    // and the record to be trivially copyable.
    std::vector<ScriptParticle> target(kMaxParticleCount);
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), source.size() * sizeof(ScriptParticle));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMaxParticleCount);
}
BENCHMARK(BM_CopyParticleRecords);
} // namespace
