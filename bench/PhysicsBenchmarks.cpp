// Physics through the engine's components against Bullet driven directly
// with the same bodies in the same run: a settled pile of 1,000 boxes
// stepped with contact reports and write-back; 100,000 rays (closest and all
// hits) into 1,000 boxes; creating and destroying 2,000 box colliders on 500
// bodies. The ratios are the figures; each raw case is the baseline.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Math/Ray.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

namespace
{
constexpr float kStep = 0.02f;
constexpr int kPileBoxes = 1000;
constexpr int kRays = 100000;

// Box i of a pile 10 wide, 10 deep and 10 high, resting on the ground at y 0.
Vector3f PilePosition(int i)
{
    return Vector3f(float(i % 10) * 1.1f - 5.0f, 0.5f + float(i / 100) * 1.05f,
                    float((i / 10) % 10) * 1.1f - 5.0f);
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
                         BoxCollider>();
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
        GameObject* gameObject = CreateGameObjectWithComponents("Box", {"Transform"});
        gameObject->QueryComponent<Transform>()->SetWorldPosition(position);
        AddComponentsByClassName(*gameObject, components);
        gameObject->QueryComponent<BoxCollider>()->SetSize(size);
        m_Objects.push_back(gameObject);
        return *gameObject;
    }

    PhysicsManager& Manager() { return *m_Manager; }

private:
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

void BuildEnginePile(EngineWorld& world, bool bodies)
{
    world.Add({"BoxCollider"}, Vector3f(0, -0.5f, 0), Vector3f(40, 1, 40));
    for (int i = 0; i < kPileBoxes; ++i)
    {
        GameObject& box = bodies ? world.Add({"BoxCollider", "Rigidbody"}, PilePosition(i), Vector3f::one)
                                 : world.Add({"BoxCollider"}, PilePosition(i), Vector3f::one);
        if (bodies)
            // As if a script handled OnCollisionStay.
            box.QueryComponent<Rigidbody>()->SupportedMessagesDidChange(1);
    }
}

void BuildRawPile(RawWorld& world, float mass)
{
    world.Add(Vector3f(0, -0.5f, 0), Vector3f(40, 1, 40), 0.0f);
    for (int i = 0; i < kPileBoxes; ++i)
        world.Add(PilePosition(i), Vector3f::one, mass);
}

void EngineFixedStepPile(benchmark::State& state)
{
    EngineWorld world;
    BuildEnginePile(world, true);
    for (int i = 0; i < 100; ++i)
        world.Manager().FixedStep();
    for (auto _ : state)
        world.Manager().FixedStep();
    state.counters["bodies"] = kPileBoxes;
}
BENCHMARK(EngineFixedStepPile)->Unit(benchmark::kMillisecond);

void RawStepPile(benchmark::State& state)
{
    RawWorld world;
    BuildRawPile(world, 1.0f);
    for (int i = 0; i < 100; ++i)
        world.World().stepSimulation(kStep, 0, kStep);
    for (auto _ : state)
        world.World().stepSimulation(kStep, 0, kStep);
    state.counters["bodies"] = kPileBoxes;
}
BENCHMARK(RawStepPile)->Unit(benchmark::kMillisecond);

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
} // namespace
