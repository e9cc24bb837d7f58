// Physics through the engine's components against Bullet driven directly
// with the same bodies in the same run: a settled pile of 1,000 boxes
// stepped with contact reports and write-back; 100,000 rays (closest and all
// hits) into 1,000 boxes, and into a 50k-triangle mesh with them; creating
// and destroying 2,000 box colliders on 500 bodies. The ratios are the
// figures; each raw case is the baseline. The pile also counts the
// collision events the manager is given per step. Also: cooking a 100k-triangle
// mesh against copying its arrays, and the main thread's share of it
// (making the kit mesh from the cooked stream); and the heap that 100
// unscaled colliders on one 50k-triangle mesh hold against one collider.
// And 1,000 boxes in columns dropped and stepped until they rest, through
// the components against Bullet alone with the engine's settings. And 250
// to 4,000 boxes resting inside one trigger, stepped with the trigger's
// messages, against the same boxes without it.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsKitBullet.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Math/ScaleKind.h"
#include "Runtime/Utilities/MemoryStream.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"
#include "bench/SmokeRun.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <malloc.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr float kStep = 0.02f;
const int kPileBoxes = FullOrSmoke(1000, 100);
const int kRays = FullOrSmoke(100000, 1000);
// Six seconds: long enough for a settled pile to fall asleep.
const int kSettleSteps = FullOrSmoke(300, 10);

// How far apart the pile's columns and layers stand.
struct PileSpacing
{
    float across;
    float up;
};
constexpr PileSpacing kPile{1.1f, 1.05f};
// Columns far enough apart that one toppling need not take the next along.
constexpr PileSpacing kColumns{1.5f, 1.02f};

// Box i of a pile 10 wide, 10 deep and 10 high, resting on the ground at y 0.
Vector3f PilePosition(int i, PileSpacing spacing = kPile)
{
    return Vector3f(float(i % 10) * spacing.across - 5.0f, 0.5f + float(i / 100) * spacing.up,
                    float((i / 10) % 10) * spacing.across - 5.0f);
}

// A ray through the pile from above, spread over its top.
Ray RayNumber(int i)
{
    return Ray(Vector3f(float(i % 97) * 0.11f - 5.0f, 30.0f, float(i % 89) * 0.12f - 5.0f),
               Vector3f(0, -1, 0));
}

class EngineWorld
{
public:
    EngineWorld()
    {
        StartObjectModel<GameObject, Transform, PhysicsManager, PhysicMaterial, Rigidbody, Collider,
                         BoxCollider, MeshCollider, Mesh>();
        m_Manager = NewObject<PhysicsManager>();
        m_Manager->ResetToDefaults();
        SetManagerInSlot(kPhysicsManagerSlot, m_Manager);
        m_Manager->OnAfterLoad(0);
    }
    ~EngineWorld()
    {
        for (GameObject* gameObject : m_Objects)
            DestroyObjectLocked(gameObject);
        SetManagerInSlot(kPhysicsManagerSlot, nullptr);
        DestroyObjectLocked(m_Manager);
    }

    GameObject& Add(std::initializer_list<const char*> components, const Vector3f& position,
                    const Vector3f& size)
    {
        GameObject& gameObject = AddObject(components, position);
        gameObject.QueryComponent<BoxCollider>()->SetSize(size);
        return gameObject;
    }

    GameObject& AddMeshCollider(Mesh& mesh, const Vector3f& position)
    {
        GameObject& gameObject = AddObject({"MeshCollider"}, position);
        gameObject.QueryComponent<MeshCollider>()->SetSharedMesh(&mesh);
        return gameObject;
    }

    PhysicsManager& Manager() { return *m_Manager; }

private:
    GameObject& AddObject(std::initializer_list<const char*> components, const Vector3f& position)
    {
        GameObject* gameObject = CreateGameObjectWithComponents("Object", {"Transform"});
        gameObject->QueryComponent<Transform>()->SetWorldPosition(position);
        AddComponentsByClassName(*gameObject, components);
        m_Objects.push_back(gameObject);
        return *gameObject;
    }

    PhysicsManager* m_Manager;
    std::vector<GameObject*> m_Objects;
};

// Bullet alone with the same pile.
class RawWorld
{
public:
    RawWorld()
        : m_Dispatcher(&m_Configuration), m_World(&m_Dispatcher, &m_Broadphase, &m_Solver, &m_Configuration)
    {
        m_World.setGravity(btVector3(0, -9.81f, 0));
    }
    ~RawWorld()
    {
        for (auto& body : m_Bodies)
            m_World.removeRigidBody(body.get());
    }

    btRigidBody& Add(const Vector3f& position, const Vector3f& size, float mass)
    {
        m_Shapes.push_back(std::make_unique<btBoxShape>(btVector3(size.x, size.y, size.z) * 0.5f));
        btVector3 inertia(0, 0, 0);
        if (mass > 0.0f)
            m_Shapes.back()->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, m_Shapes.back().get(), inertia);
        info.m_startWorldTransform.setOrigin(btVector3(position.x, position.y, position.z));
        // The same bodies as the engine's: its sleep thresholds.
        const KitParameters kit;
        info.m_linearSleepingThreshold = std::sqrt(kit.sleepLinearVelocitySquared);
        info.m_angularSleepingThreshold = std::sqrt(kit.sleepAngularVelocitySquared);
        m_Bodies.push_back(std::make_unique<btRigidBody>(info));
        m_World.addRigidBody(m_Bodies.back().get());
        return *m_Bodies.back();
    }

    btDiscreteDynamicsWorld& World() { return m_World; }

private:
    btDefaultCollisionConfiguration m_Configuration;
    btCollisionDispatcher m_Dispatcher;
    btDbvtBroadphase m_Broadphase;
    btSequentialImpulseConstraintSolver m_Solver;
    btDiscreteDynamicsWorld m_World;
    std::vector<std::unique_ptr<btCollisionShape>> m_Shapes;
    std::vector<std::unique_ptr<btRigidBody>> m_Bodies;
};

// The boxes' bodies in pile order, when they have bodies.
std::vector<Rigidbody*> BuildEnginePile(EngineWorld& world, bool bodies, PileSpacing spacing = kPile)
{
    world.Add({"BoxCollider"}, Vector3f(0, -0.5f, 0), Vector3f(40, 1, 40));
    std::vector<Rigidbody*> boxes;
    for (int i = 0; i < kPileBoxes; ++i)
    {
        const Vector3f position = PilePosition(i, spacing);
        GameObject& box = bodies ? world.Add({"BoxCollider", "Rigidbody"}, position, Vector3f::one)
                                 : world.Add({"BoxCollider"}, position, Vector3f::one);
        if (!bodies)
            continue;
        boxes.push_back(box.QueryComponent<Rigidbody>());
        // The kit reports the box's pairs as for a script with
        // OnCollisionStay; no component takes them, so none is sent.
        boxes.back()->SupportedMessagesDidChange(1);
    }
    return boxes;
}

void BuildRawPile(RawWorld& world, float mass)
{
    world.Add(Vector3f(0, -0.5f, 0), Vector3f(40, 1, 40), 0.0f);
    for (int i = 0; i < kPileBoxes; ++i)
        world.Add(PilePosition(i), Vector3f::one, mass);
}

// Passes the scene's reports on to the manager, counting them.
class CountedReports : public KitReports
{
public:
    explicit CountedReports(KitReports& target) : m_Target(target) {}
    void OnTrigger(KitShape& trigger, KitShape& other, std::uint32_t status) override
    {
        ++events;
        m_Target.OnTrigger(trigger, other, status);
    }
    void OnContact(const KitContactPair& pair) override
    {
        ++events;
        m_Target.OnContact(pair);
    }
    void OnJointBreak(KitJoint& joint, float impulse) override { m_Target.OnJointBreak(joint, impulse); }

    std::size_t events = 0;

private:
    KitReports& m_Target;
};

void EngineFixedStepPile(benchmark::State& state)
{
    EngineWorld world;
    BuildEnginePile(world, true);
    for (int i = 0; i < kSettleSteps; ++i)
        world.Manager().FixedStep();
    KitScene& scene = *GetPhysicsScene();
    KitReports* manager = scene.GetReports();
    CountedReports counted(*manager);
    scene.SetReports(&counted);
    for (auto _ : state)
        world.Manager().FixedStep();
    scene.SetReports(manager);
    state.counters["eventsPerStep"] = double(counted.events) / double(state.iterations());
    state.counters["bodies"] = kPileBoxes;
    int sleeping = 0;
    for (const auto& actor : GetPhysicsScene()->GetActors())
        sleeping += actor->IsSleeping();
    state.counters["sleeping"] = sleeping;
}
BENCHMARK(EngineFixedStepPile)->Unit(benchmark::kMillisecond);

void RawStepPile(benchmark::State& state)
{
    RawWorld world;
    BuildRawPile(world, 1.0f);
    for (int i = 0; i < kSettleSteps; ++i)
        world.World().stepSimulation(kStep, 0, kStep);
    for (auto _ : state)
        world.World().stepSimulation(kStep, 0, kStep);
    state.counters["bodies"] = kPileBoxes;
    int sleeping = 0;
    for (int i = 0; i < world.World().getNumCollisionObjects(); ++i)
        sleeping += world.World().getCollisionObjectArray()[i]->getActivationState() == ISLAND_SLEEPING;
    state.counters["sleeping"] = sleeping;
}
BENCHMARK(RawStepPile)->Unit(benchmark::kMillisecond);

// Columns of boxes dropped from where the pile stands, until they rest:
// the step's cost with every contact gathered as for a listening game, and
// how well the columns stand at the end. The engine's case against the raw
// one is the ratio; both count the boxes still within 0.25 m of their
// column and those asleep.
const int kColumnSteps = FullOrSmoke(600, 10);

struct ColumnCounts
{
    int standing = 0;
    int sleeping = 0;
};

void CountColumns(int box, const btVector3& position, bool sleeping, ColumnCounts& counts)
{
    const Vector3f column = PilePosition(box, kColumns);
    const float dx = position.x() - column.x;
    const float dz = position.z() - column.z;
    counts.standing += dx * dx + dz * dz <= 0.25f * 0.25f;
    counts.sleeping += sleeping;
}

void ReportColumns(benchmark::State& state, const ColumnCounts& counts)
{
    state.counters["bodies"] = kPileBoxes;
    state.counters["standing"] = counts.standing;
    state.counters["sleeping"] = counts.sleeping;
}

void EngineColumnsSettle(benchmark::State& state)
{
    ColumnCounts counts;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto world = std::make_unique<EngineWorld>();
        const std::vector<Rigidbody*> boxes = BuildEnginePile(*world, true, kColumns);
        state.ResumeTiming();
        for (int i = 0; i < kColumnSteps; ++i)
            world->Manager().FixedStep();
        state.PauseTiming();
        counts = ColumnCounts();
        for (int i = 0; i < kPileBoxes; ++i)
        {
            const KitActor& actor = *boxes[std::size_t(i)]->GetActor();
            CountColumns(i, ToBt(actor.GetGlobalPose().position), actor.IsSleeping(), counts);
        }
        world.reset();
        state.ResumeTiming();
    }
    ReportColumns(state, counts);
}
BENCHMARK(EngineColumnsSettle)->Unit(benchmark::kMillisecond)->Iterations(FullOrSmoke(3, 1));

// Boxes resting apart on the ground, all inside one trigger or with none:
// each pair of box and trigger sends its stay every step. The cost of the
// trigger per box should not grow with the count.
void EngineBoxesInOneTrigger(benchmark::State& state)
{
    const int count = int(state.range(0));
    const bool trigger = state.range(1) != 0;
    EngineWorld world;
    world.Add({"BoxCollider"}, Vector3f(0, -0.5f, 0), Vector3f(200, 1, 200));
    if (trigger)
        world.Add({"BoxCollider"}, Vector3f(0, 2, 0), Vector3f(200, 4, 200))
            .QueryComponent<BoxCollider>()
            ->SetIsTrigger(true);
    for (int i = 0; i < count; ++i)
        world.Add({"BoxCollider", "Rigidbody"},
                  Vector3f(float(i % 64) * 2 - 64, 0.5f, float(i / 64) * 2 - 64), Vector3f::one);
    for (int i = 0; i < kSettleSteps; ++i)
        world.Manager().FixedStep();
    for (auto _ : state)
        world.Manager().FixedStep();
    state.counters["bodies"] = count;
}
BENCHMARK(EngineBoxesInOneTrigger)
    ->Apply(
        [](benchmark::internal::Benchmark* benchmark)
        {
            for (const int count : {250, 500, 1000, 2000, 4000})
                for (const int trigger : {0, 1})
                    benchmark->Args({FullOrSmoke(count, count / 50), trigger});
        })
    ->Unit(benchmark::kMillisecond);

// What the engine gives the boxes, read off one of its own.
struct EngineBoxSettings
{
    EngineBoxSettings()
    {
        EngineWorld world;
        world.Add({"BoxCollider"}, Vector3f(0, -0.5f, 0), Vector3f(40, 1, 40));
        const KitActor& actor = *world.Add({"BoxCollider", "Rigidbody"}, PilePosition(0), Vector3f::one)
                                     .QueryComponent<Rigidbody>()
                                     ->GetActor();
        KitScene& scene = *GetPhysicsScene();
        solverInfo = scene.GetDynamicsWorld().getSolverInfo();
        material = scene.GetMaterial(0);
        parameters = scene.GetParameters();
        linearDamping = actor.GetLinearDamping();
        angularDamping = actor.GetAngularDamping();
        mass = actor.GetMass();
        gravity = scene.GetGravity();
    }

    btContactSolverInfo solverInfo;
    KitMaterialDesc material;
    KitParameters parameters;
    float linearDamping;
    float angularDamping;
    float mass;
    Vector3f gravity;
};

// A game over Bullet alone takes each touching pair's points after the step.
struct RawContact
{
    const btCollisionObject* body0;
    const btCollisionObject* body1;
    btVector3 point;
    btVector3 normal;
    btScalar impulse;
};

void CollectRawContacts(btDiscreteDynamicsWorld& world, std::vector<RawContact>& contacts)
{
    contacts.clear();
    btDispatcher& dispatcher = *world.getDispatcher();
    for (int m = 0; m < dispatcher.getNumManifolds(); ++m)
    {
        const btPersistentManifold& manifold = *dispatcher.getManifoldByIndexInternal(m);
        for (int p = 0; p < manifold.getNumContacts(); ++p)
        {
            const btManifoldPoint& point = manifold.getContactPoint(p);
            if (point.getDistance() <= 0.01f)
                contacts.push_back(RawContact{manifold.getBody0(), manifold.getBody1(),
                                              point.getPositionWorldOnB(), point.m_normalWorldOnB,
                                              point.getAppliedImpulse()});
        }
    }
}

void RawColumnsSettle(benchmark::State& state)
{
    const EngineBoxSettings settings;
    // Bullet multiplies the two bodies' friction and bounce; the engine
    // averages two equal materials.
    const float friction = std::sqrt(settings.material.dynamicFriction);
    const float restitution = std::sqrt(settings.material.restitution);
    ColumnCounts counts;
    std::size_t contactCount = 0;
    std::vector<RawContact> contacts;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto world = std::make_unique<RawWorld>();
        world->World().getSolverInfo() = settings.solverInfo;
        world->World().setGravity(ToBt(settings.gravity));
        world->Add(Vector3f(0, -0.5f, 0), Vector3f(40, 1, 40), 0.0f);
        std::vector<btRigidBody*> boxes;
        for (int i = 0; i < kPileBoxes; ++i)
            boxes.push_back(&world->Add(PilePosition(i, kColumns), Vector3f::one, settings.mass));
        for (int i = 0; i < world->World().getNumCollisionObjects(); ++i)
        {
            btCollisionObject& object = *world->World().getCollisionObjectArray()[i];
            object.setFriction(friction);
            object.setRestitution(restitution);
        }
        for (btRigidBody* box : boxes)
        {
            box->setDamping(settings.linearDamping, settings.angularDamping);
            box->setSleepingThresholds(std::sqrt(settings.parameters.sleepLinearVelocitySquared),
                                       std::sqrt(settings.parameters.sleepAngularVelocitySquared));
        }
        state.ResumeTiming();
        for (int i = 0; i < kColumnSteps; ++i)
        {
            world->World().stepSimulation(kStep, 0, kStep);
            CollectRawContacts(world->World(), contacts);
            contactCount += contacts.size();
        }
        state.PauseTiming();
        counts = ColumnCounts();
        for (int i = 0; i < kPileBoxes; ++i)
            CountColumns(i, boxes[std::size_t(i)]->getWorldTransform().getOrigin(),
                         boxes[std::size_t(i)]->getActivationState() == ISLAND_SLEEPING, counts);
        world.reset();
        state.ResumeTiming();
    }
    ReportColumns(state, counts);
    state.counters["contactsPerStep"] = double(contactCount) / double(state.iterations() * kColumnSteps);
}
BENCHMARK(RawColumnsSettle)->Unit(benchmark::kMillisecond)->Iterations(FullOrSmoke(3, 1));

void EngineRaycasts(benchmark::State& state)
{
    EngineWorld world;
    BuildEnginePile(world, false);
    int hits = 0;
    for (auto _ : state)
        for (int i = 0; i < kRays; ++i)
        {
            RaycastHit hit;
            hits += world.Manager().Raycast(RayNumber(i), 100.0f, hit, -1);
        }
    state.counters["hits"] = hits / double(state.iterations());
}
BENCHMARK(EngineRaycasts)->Unit(benchmark::kMillisecond);

void RawRaycasts(benchmark::State& state)
{
    RawWorld world;
    BuildRawPile(world, 0.0f);
    world.World().updateAabbs();
    int hits = 0;
    for (auto _ : state)
        for (int i = 0; i < kRays; ++i)
        {
            const Ray ray = RayNumber(i);
            const btVector3 from(ray.origin.x, ray.origin.y, ray.origin.z);
            const btVector3 to = from + btVector3(ray.direction.x, ray.direction.y, ray.direction.z) * 100.0f;
            btCollisionWorld::ClosestRayResultCallback callback(from, to);
            world.World().rayTest(from, to, callback);
            hits += callback.hasHit();
        }
    state.counters["hits"] = hits / double(state.iterations());
}
BENCHMARK(RawRaycasts)->Unit(benchmark::kMillisecond);

// RaycastAll along the pile's rows: every ray passes through 10 boxes.
void EngineRaycastAll(benchmark::State& state)
{
    EngineWorld world;
    BuildEnginePile(world, false);
    std::size_t hits = 0;
    for (auto _ : state)
        for (int i = 0; i < 10000; ++i)
            hits += world.Manager().RaycastAll(RayNumber(i), 100.0f, -1).size();
    state.counters["hits"] = double(hits) / double(state.iterations());
}
BENCHMARK(EngineRaycastAll)->Unit(benchmark::kMillisecond);

void RawRaycastAll(benchmark::State& state)
{
    RawWorld world;
    BuildRawPile(world, 0.0f);
    world.World().updateAabbs();
    std::size_t hits = 0;
    for (auto _ : state)
        for (int i = 0; i < 10000; ++i)
        {
            const Ray ray = RayNumber(i);
            const btVector3 from(ray.origin.x, ray.origin.y, ray.origin.z);
            const btVector3 to = from + btVector3(0, -100.0f, 0);
            btCollisionWorld::AllHitsRayResultCallback callback(from, to);
            world.World().rayTest(from, to, callback);
            hits += std::size_t(callback.m_collisionObjects.size());
        }
    state.counters["hits"] = double(hits) / double(state.iterations());
}
BENCHMARK(RawRaycastAll)->Unit(benchmark::kMillisecond);

// 500 bodies of 4 box colliders each, made and destroyed.
void EngineCreateDestroyColliders(benchmark::State& state)
{
    EngineWorld world;
    for (auto _ : state)
    {
        std::vector<GameObject*> bodies;
        for (int b = 0; b < 500; ++b)
        {
            GameObject* body = CreateGameObjectWithComponents("Body", {"Transform", "Rigidbody"});
            body->QueryComponent<Transform>()->SetWorldPosition(Vector3f(float(b) * 3.0f, 0, 0));
            for (int c = 0; c < 4; ++c)
            {
                GameObject* part = CreateGameObjectWithComponents("Part", {"Transform"});
                part->QueryComponent<Transform>()->SetParent(body->QueryComponent<Transform>(), false);
                part->QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, float(c), 0));
                AddComponentsByClassName(*part, {"BoxCollider"});
            }
            bodies.push_back(body);
        }
        for (GameObject* body : bodies)
            DestroyObjectLocked(body);
    }
}
BENCHMARK(EngineCreateDestroyColliders)->Unit(benchmark::kMillisecond);

void RawCreateDestroyColliders(benchmark::State& state)
{
    RawWorld world;
    for (auto _ : state)
    {
        std::vector<std::unique_ptr<btCompoundShape>> compounds;
        std::vector<std::unique_ptr<btBoxShape>> boxes;
        std::vector<std::unique_ptr<btRigidBody>> bodies;
        for (int b = 0; b < 500; ++b)
        {
            compounds.push_back(std::make_unique<btCompoundShape>());
            btVector3 inertia(0, 0, 0);
            for (int c = 0; c < 4; ++c)
            {
                boxes.push_back(std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f)));
                compounds.back()->addChildShape(
                    btTransform(btQuaternion::getIdentity(), btVector3(0, float(c), 0)), boxes.back().get());
            }
            compounds.back()->calculateLocalInertia(1.0f, inertia);
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, compounds.back().get(), inertia);
            info.m_startWorldTransform.setOrigin(btVector3(float(b) * 3.0f, 0, 0));
            bodies.push_back(std::make_unique<btRigidBody>(info));
            world.World().addRigidBody(bodies.back().get());
        }
        for (auto& body : bodies)
            world.World().removeRigidBody(body.get());
    }
}
BENCHMARK(RawCreateDestroyColliders)->Unit(benchmark::kMillisecond);

// A bumpy square of side quads x quads spanning -20 to 20, two triangles a
// quad: 158 quads give 49,928 triangles, 224 give 100,352.
struct Terrain
{
    explicit Terrain(int quads)
    {
        const int side = quads + 1;
        for (int z = 0; z < side; ++z)
            for (int x = 0; x < side; ++x)
            {
                const float px = float(x) / float(quads) * 40.0f - 20.0f;
                const float pz = float(z) / float(quads) * 40.0f - 20.0f;
                points.emplace_back(px, 0.3f * std::sin(px) * std::cos(pz), pz);
            }
        for (int z = 0; z < quads; ++z)
            for (int x = 0; x < quads; ++x)
            {
                const UInt32 a = UInt32(z * side + x);
                const UInt32 b = a + 1;
                const UInt32 c = a + UInt32(side);
                const UInt32 d = c + 1;
                triangles.insert(triangles.end(), {a, c, d, a, d, b});
            }
    }

    Mesh& MakeMesh() const
    {
        Mesh* mesh = NewObject<Mesh>();
        mesh->SetVertices(points.data(), points.size());
        mesh->SetIndicesUInt32(triangles.data(), triangles.size(), 0, false);
        return *mesh;
    }

    std::vector<Vector3f> points;
    std::vector<UInt32> triangles;
};

const int kTerrain50k = FullOrSmoke(158, 16);
const int kTerrain100k = FullOrSmoke(224, 22);

// A ray from above anywhere over the terrain: the pile's boxes stand in the
// middle of it.
Ray WideRay(int i)
{
    return Ray(Vector3f(float(i % 397) * 0.1f - 19.8f, 30.0f, float(i % 389) * 0.1f - 19.4f),
               Vector3f(0, -1, 0));
}

void EngineRaycastsIntoMesh(benchmark::State& state)
{
    EngineWorld world;
    BuildEnginePile(world, false);
    const Terrain terrain(kTerrain50k);
    Mesh& mesh = terrain.MakeMesh();
    world.AddMeshCollider(mesh, Vector3f(0, -1.0f, 0));
    int hits = 0;
    for (auto _ : state)
        for (int i = 0; i < kRays; ++i)
        {
            RaycastHit hit;
            hits += world.Manager().Raycast(WideRay(i), 100.0f, hit, -1);
        }
    state.counters["hits"] = hits / double(state.iterations());
    state.counters["triangles"] = double(terrain.triangles.size() / 3);
    DestroyObjectLocked(&mesh);
}
BENCHMARK(EngineRaycastsIntoMesh)->Unit(benchmark::kMillisecond);

void RawRaycastsIntoMesh(benchmark::State& state)
{
    RawWorld world;
    BuildRawPile(world, 0.0f);
    const Terrain terrain(kTerrain50k);
    btTriangleIndexVertexArray arrays(
        int(terrain.triangles.size() / 3),
        reinterpret_cast<int*>(const_cast<UInt32*>(terrain.triangles.data())), 12, int(terrain.points.size()),
        reinterpret_cast<btScalar*>(const_cast<Vector3f*>(terrain.points.data())), 12);
    btBvhTriangleMeshShape shape(&arrays, true);
    btCollisionObject object;
    object.setCollisionShape(&shape);
    object.getWorldTransform().setOrigin(btVector3(0, -1.0f, 0));
    world.World().addCollisionObject(&object);
    world.World().updateAabbs();
    int hits = 0;
    for (auto _ : state)
        for (int i = 0; i < kRays; ++i)
        {
            const Ray ray = WideRay(i);
            const btVector3 from(ray.origin.x, ray.origin.y, ray.origin.z);
            const btVector3 to = from + btVector3(0, -100.0f, 0);
            btCollisionWorld::ClosestRayResultCallback callback(from, to);
            world.World().rayTest(from, to, callback);
            hits += callback.hasHit();
        }
    world.World().removeCollisionObject(&object);
    state.counters["hits"] = hits / double(state.iterations());
}
BENCHMARK(RawRaycastsIntoMesh)->Unit(benchmark::kMillisecond);

// The loading thread's cook: the bounding volume tree built and written out.
void CookTriangleMesh100k(benchmark::State& state)
{
    EngineWorld world;
    const Terrain terrain(kTerrain100k);
    Mesh& mesh = terrain.MakeMesh();
    for (auto _ : state)
    {
        MemoryStream stream(nullptr, 0);
        benchmark::DoNotOptimize(mesh.CookCollisionMesh(false, Matrix4x4f::identity, kUnitScale, stream));
    }
    state.counters["triangles"] = double(mesh.m_CollisionTriangles.size() / 3);
    DestroyObjectLocked(&mesh);
}
BENCHMARK(CookTriangleMesh100k)->Unit(benchmark::kMillisecond);

// The baseline: copying the mesh's collision arrays.
void CopyMeshArrays100k(benchmark::State& state)
{
    EngineWorld world;
    const Terrain terrain(kTerrain100k);
    Mesh& mesh = terrain.MakeMesh();
    for (auto _ : state)
    {
        std::vector<Vector3f> points(mesh.m_Vertices);
        std::vector<UInt32> triangles(mesh.m_CollisionTriangles);
        benchmark::DoNotOptimize(points.data());
        benchmark::DoNotOptimize(triangles.data());
    }
    DestroyObjectLocked(&mesh);
}
BENCHMARK(CopyMeshArrays100k)->Unit(benchmark::kMillisecond);

// The main thread's share after load: the kit mesh read from the stream.
void CreateFromCookedStream100k(benchmark::State& state)
{
    EngineWorld world;
    const Terrain terrain(kTerrain100k);
    Mesh& mesh = terrain.MakeMesh();
    MemoryStream stream(nullptr, 0);
    mesh.CookCollisionMesh(false, Matrix4x4f::identity, kUnitScale, stream);
    for (auto _ : state)
        benchmark::DoNotOptimize(KitCreateTriangleMesh(stream));
    state.counters["cookedBytes"] = double(stream.GetWritePosition());
    DestroyObjectLocked(&mesh);
}
BENCHMARK(CreateFromCookedStream100k)->Unit(benchmark::kMillisecond);

// Heap held by n unscaled colliders on one 50k-triangle mesh (the mesh
// itself made beforehand); the ratio of 100 to 1 is the figure.
double HeapOfColliders(int count)
{
    EngineWorld world;
    const Terrain terrain(kTerrain50k);
    Mesh& mesh = terrain.MakeMesh();
    const std::size_t before = mallinfo2().uordblks;
    for (int i = 0; i < count; ++i)
        world.AddMeshCollider(mesh, Vector3f(float(i) * 50.0f, 0, 0));
    const std::size_t after = mallinfo2().uordblks;
    DestroyObjectLocked(&mesh);
    return double(after - before);
}

void SharedMeshColliderHeap(benchmark::State& state)
{
    double one = 0, hundred = 0;
    for (auto _ : state)
    {
        one = HeapOfColliders(1);
        hundred = HeapOfColliders(100);
    }
    state.counters["heapOne"] = one;
    state.counters["heapHundred"] = hundred;
    state.counters["ratio"] = hundred / one;
}
BENCHMARK(SharedMeshColliderHeap)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace
