// Character controllers and cars.
// - 200 controllers each moving once per frame over a level of 10k
//   triangles, against three plain capsule sweeps per controller (up,
//   across, down) in the same world: the ratio of the two is the figure.
// - 20 cars of four wheels stepped through the engine's fixed step, against
//   Bullet's raycast vehicle on the same chassis in a world of its own.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsKitController.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/WheelCollider.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Utilities/MemoryStream.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"
#include "bench/SmokeRun.h"

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// World puts a physics manager in its slot, and what is made through it is taken down again by its
// destructor. The two controller benchmarks build the same level and the same settled walkers,
// follow the same FrameMotion and report moves per second, so their rates compare directly.
// EngineCars steps a World through its manager, while RaycastVehicles builds a bare Bullet world
// and shares just the start places, wheel corners and counts. Both car benchmarks build and tear
// down with the timer paused, so that the steps alone are measured.
const int kControllers = FullOrSmoke(200, 4);
// 71 x 71 quads of two triangles: 10082 triangles over 140 x 140 units.
constexpr int kQuads = 71;
constexpr float kCell = 2.0f;
constexpr float kStride = 0.05f;
const int kCars = FullOrSmoke(20, 1);
const int kCarSteps = FullOrSmoke(200, 5);
constexpr float kStep = 0.02f;

void StartModel()
{
    // Components are made by class name further down, so a class used there has to be in this
    // list. This runs for each World, so more than once in a process.
    StartObjectModel<GameObject, Transform, PhysicsManager, PhysicMaterial, Rigidbody, Collider, BoxCollider,
                     CharacterController, WheelCollider>();
}

// The physics manager in its slot for the benchmark's span.
class World
{
public:
    World()
    {
        StartModel();
        m_Manager = NewObject<PhysicsManager>();
        m_Manager->ResetToDefaults();
        SetManagerInSlot(kPhysicsManagerSlot, m_Manager);
        m_Manager->OnAfterLoad(0);
    }
    // The order matters: releasing the level still needs the physics scene, so the manager goes
    // last, after its slot is cleared.
    ~World()
    {
        // Roots take their children with them.
        std::vector<GameObject*> roots;
        // m_Made also holds children such as the wheels, whose pointers die with their roots. The
        // roots are therefore picked out before the first object is destroyed, and no child is
        // destroyed a second time.
        for (GameObject* gameObject : m_Made)
            if (gameObject->QueryComponent<Transform>()->GetParent() == nullptr)
                roots.push_back(gameObject);
        for (GameObject* root : roots)
            DestroyObjectLocked(root);
        if (m_Level != nullptr)
            GetPhysicsScene()->ReleaseActor(*m_Level);
        SetManagerInSlot(kPhysicsManagerSlot, nullptr);
        DestroyObjectLocked(m_Manager);
    }

    PhysicsManager& Manager() { return *m_Manager; }

    // The object is moved to its place before the other components are added, so they are created
    // there and not at the origin. The World keeps the object and destroys it.
    GameObject& Make(const char* name, std::initializer_list<const char*> components,
                     const Vector3f& position)
    {
        GameObject* gameObject = CreateGameObjectWithComponents(name, {"Transform"});
        gameObject->QueryComponent<Transform>()->SetWorldPosition(position);
        AddComponentsByClassName(*gameObject, components);
        m_Made.push_back(gameObject);
        return *gameObject;
    }

    // Gently rolling ground of 10k triangles as a static triangle mesh.
    void MakeLevel()
    {
        std::vector<Vector3f> points;
        // One more point than quads on each side: 72 by 72 points, from -70 to 71 * 2 - 70 = 72 on
        // both axes.
        for (int z = 0; z <= kQuads; ++z)
            for (int x = 0; x <= kQuads; ++x)
                points.emplace_back(x * kCell - 70.0f, 0.3f * std::sin(x * 0.7f) * std::cos(z * 0.5f),
                                    z * kCell - 70.0f);
        std::vector<std::uint32_t> triangles;
        for (int z = 0; z < kQuads; ++z)
            for (int x = 0; x < kQuads; ++x)
            {
                // A row holds 72 points, so quad x 0, z 1 has the corners a 72, b 73, c 144 and d
                // 145. Both triangles, a c b and b c d, wind the same way, with the cross product
                // of their edges pointing up.
                const std::uint32_t a = z * (kQuads + 1) + x, b = a + 1, c = a + kQuads + 1, d = c + 1;
                triangles.insert(triangles.end(), {a, c, b, b, c, d});
            }
        // The description merely points into the two vectors, which must live until the cooking is
        // done.
        KitMeshDesc desc;
        desc.points = points.data();
        desc.pointCount = std::uint32_t(points.size());
        desc.triangles = triangles.data();
        desc.triangleCount = std::uint32_t(triangles.size() / 3);
        MemoryStream stream(nullptr, 0);
        // Cooking writes the mesh to the stream that the creation below reads back.
        KitCookTriangleMesh(desc, stream);
        KitShapeDesc shape;
        shape.geometry.kind = KitGeometry::kTriangleMesh;
        shape.geometry.mesh = KitCreateTriangleMesh(stream);
        // This actor belongs to no game object, so it is kept in m_Level for the destructor to
        // release.
        m_Level = GetPhysicsScene()->CreateActor(nullptr, nullptr);
        m_Level->CreateShape(shape);
    }

private:
    PhysicsManager* m_Manager = nullptr;
    KitActor* m_Level = nullptr;
    std::vector<GameObject*> m_Made;
};

// Rows of 20, 6 units apart: controller 0 starts at x -57, z -27 and controller 199 at x 57, z 27.
Vector3f ControllerStart(int i)
{
    return Vector3f(float(i % 20) * 6.0f - 57.0f, 1.5f, float(i / 20) * 6.0f - 27.0f);
}

// Walking back and forth, so that the controllers stay on the level.
Vector3f FrameMotion(int frame)
{
    // Frames 0 to 49 go forward by 50 * 0.05 = 2.5 units and frames 50 to 99 come back, so the
    // outermost walker gets to about x 59.5, well inside the edge at 72. The small downward part
    // presses the walkers onto the ground in both directions.
    return Vector3f((frame / 50) % 2 == 0 ? kStride : -kStride, -0.004f, 0.0f);
}

// The twenty settling moves add up to 2 units down, more than the start height of 1.5, so the
// walkers reach the ground before timing begins. The returned pointers belong to the world's game
// objects and are valid as long as it lives.
std::vector<CharacterController*> MakeControllers(World& world)
{
    std::vector<CharacterController*> controllers;
    for (int i = 0; i < kControllers; ++i)
        controllers.push_back(world.Make("Walker", {"CharacterController"}, ControllerStart(i))
                                  .QueryComponent<CharacterController>());
    // Settled onto the ground first.
    for (int frame = 0; frame < 20; ++frame)
        for (CharacterController* controller : controllers)
            controller->Move(Vector3f(0.0f, -0.1f, 0.0f));
    return controllers;
}

void EngineControllerMoves(benchmark::State& state)
{
    World world;
    world.MakeLevel();
    const std::vector<CharacterController*> controllers = MakeControllers(world);
    // One iteration is one frame; the count runs on across iterations, so the walkers turn round
    // every 50.
    int frame = 0;
    for (auto _ : state)
    {
        const Vector3f motion = FrameMotion(frame++);
        for (CharacterController* controller : controllers)
            benchmark::DoNotOptimize(controller->Move(motion));
    }
    state.counters["moves"] =
        benchmark::Counter(double(kControllers) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(EngineControllerMoves)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(FullOrSmoke(2.0, 1e-6))
    ->Repetitions(FullOrSmoke(5, 1));

// The baseline: the same world, the same capsules, three closest-hit sweeps
// per controller, up by the step offset, across by the stride and down.
void RawCapsuleSweeps(benchmark::State& state)
{
    World world;
    world.MakeLevel();
    // The controllers are made here too, so the sweeps run among the same bodies as the engine's
    // moves.
    const std::vector<CharacterController*> controllers = MakeControllers(world);
    btDiscreteDynamicsWorld& bullet = GetPhysicsScene()->GetDynamicsWorld();
    // The first controller's size stands for the rest, since they are all made alike.
    const KitController& kit = *controllers.front()->GetKitController();
    // Bullet's capsule height is the distance between the centres of its two end spheres, without
    // the caps.
    const btCapsuleShape capsule(kit.GetRadius() + kit.GetSkinWidth(), kit.GetHeight());
    // A sweep begins inside the controller's own body and would hit it at once, so that body is
    // left out; other pairs go through Bullet's usual group filter.
    struct NotSelf : btCollisionWorld::ClosestConvexResultCallback
    {
        NotSelf(const btCollisionObject* self)
            : ClosestConvexResultCallback(btVector3(), btVector3()), self(self)
        {
        }
        bool needsCollision(btBroadphaseProxy* proxy) const override
        {
            return proxy->m_clientObject != self && ClosestConvexResultCallback::needsCollision(proxy);
        }
        const btCollisionObject* self;
    };
    int frame = 0;
    for (auto _ : state)
    {
        const Vector3f motion = FrameMotion(frame++);
        // Up and down cancel except for the motion's own fall: with step offset s, s - 0.004 - s
        // leaves -0.004.
        const btVector3 moves[3] = {btVector3(0, kit.GetStepOffset(), 0), btVector3(motion.x, 0, motion.z),
                                    btVector3(0, motion.y - kit.GetStepOffset(), 0)};
        for (CharacterController* controller : controllers)
        {
            // The controllers are not moved in this loop, so each frame sweeps from the settled
            // positions.
            const KitExtendedVec3 p = controller->GetKitController()->GetDebugPosition();
            btTransform from(btQuaternion::getIdentity(),
                             btVector3(btScalar(p.x), btScalar(p.y), btScalar(p.z)));
            for (const btVector3& move : moves)
            {
                NotSelf callback(&controller->GetKitController()->GetActor().GetCollisionObject());
                btTransform to = from;
                to.setOrigin(from.getOrigin() + move);
                bullet.convexSweepTest(&capsule, from, to, callback);
                benchmark::DoNotOptimize(callback.m_closestHitFraction);
                // The next sweep starts at the full end of this one even after a hit, so each
                // controller costs three sweeps of full length.
                from = to;
            }
        }
    }
    state.counters["moves"] =
        benchmark::Counter(double(kControllers) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(RawCapsuleSweeps)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(FullOrSmoke(2.0, 1e-6))
    ->Repetitions(FullOrSmoke(5, 1));

// A 1000 kg chassis of 2 x 0.5 x 4 with wheels of radius 0.4 at its corners,
// 0.3 below its centre, on springs of 35000 with a damper of 4500.
const Vector3f kCorners[4] = {Vector3f(-1, -0.3f, 1.5f), Vector3f(1, -0.3f, 1.5f), Vector3f(-1, -0.3f, -1.5f),
                              Vector3f(1, -0.3f, -1.5f)};

// Rows of five: car 0 stands at x -12, z -15 and car 19 at x 12, z 15. At height 1 the wheel
// mounts are at 0.7, which is the travel of 0.3 plus the radius of 0.4 above the ground at 0.
Vector3f CarStart(int i)
{
    return Vector3f(float(i % 5) * 6.0f - 12.0f, 1.0f, float(i / 5) * 10.0f - 15.0f);
}

void EngineCars(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Each iteration gets a fresh world, so each one times the same first steps from the same
        // start.
        state.PauseTiming();
        {
            World world;
            GameObject& ground = world.Make("Ground", {"BoxCollider"}, Vector3f(0, -0.5f, 0));
            // The box is 1 high and centred at -0.5, which puts its top at 0.
            ground.QueryComponent<BoxCollider>()->SetSize(Vector3f(1000, 1, 1000));
            std::vector<WheelCollider*> wheels;
            for (int car = 0; car < kCars; ++car)
            {
                GameObject& chassis = world.Make("Car", {"BoxCollider", "Rigidbody"}, CarStart(car));
                chassis.QueryComponent<BoxCollider>()->SetSize(Vector3f(2, 0.5f, 4));
                chassis.QueryComponent<Rigidbody>()->SetMass(1000.0f);
                for (const Vector3f& corner : kCorners)
                {
                    GameObject& wheel = world.Make("Wheel", {}, CarStart(car) + corner);
                    // The wheel is parented before its WheelCollider is added, so the component is
                    // created already below the chassis and its Rigidbody.
                    wheel.QueryComponent<Transform>()->SetParent(chassis.QueryComponent<Transform>(), true);
                    AddComponentsByClassName(wheel, {"WheelCollider"});
                    WheelCollider& collider = *wheel.QueryComponent<WheelCollider>();
                    collider.SetRadius(0.4f);
                    collider.SetSuspensionDistance(0.3f);
                    collider.SetSuspensionSpring(JointSpring{35000.0f, 4500.0f, 0.0f});
                    collider.SetMass(20.0f);
                    // A torque of 400 at a radius of 0.4 is a push of 1000 per wheel, the force
                    // the baseline applies.
                    collider.SetMotorTorque(400.0f);
                    wheels.push_back(&collider);
                }
            }
            state.ResumeTiming();
            for (int step = 0; step < kCarSteps; ++step)
                world.Manager().FixedStep();
            // The pause comes before the scope closes, which keeps the World's destructor out of
            // the time.
            state.PauseTiming();
            benchmark::DoNotOptimize(wheels.front()->GetRpm());
        }
        state.ResumeTiming();
    }
    state.counters["steps"] = kCarSteps;
}
BENCHMARK(EngineCars)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(FullOrSmoke(5, 1))
    ->Repetitions(FullOrSmoke(5, 1));

// The baseline: Bullet's own vehicles, with the same chassis, wheel
// positions, radius, travel and springs, in a world of their own.
void RaycastVehicles(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        {
            // Locals are destroyed in reverse order, so the world goes before the solver,
            // broadphase and dispatcher it uses.
            btDefaultCollisionConfiguration configuration;
            btCollisionDispatcher dispatcher(&configuration);
            btDbvtBroadphase broadphase;
            btSequentialImpulseConstraintSolver solver;
            btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
            world.setGravity(btVector3(0, -9.81f, 0));
            // Bullet takes half extents, so this is the same 1000 x 1 x 1000 ground; mass 0 makes
            // its body static.
            btBoxShape groundShape(btVector3(500, 0.5f, 500));
            btRigidBody ground(0.0f, nullptr, &groundShape);
            ground.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
            world.addRigidBody(&ground);
            btBoxShape chassisShape(btVector3(1, 0.25f, 2));
            btVector3 inertia;
            chassisShape.calculateLocalInertia(1000.0f, inertia);
            btDefaultVehicleRaycaster raycaster(&world);
            btRaycastVehicle::btVehicleTuning tuning;
            // Bullet multiplies the suspension force by the chassis mass, so 35 and 4.5 at 1000 kg
            // match the spring of 35000 and the damper of 4500.
            tuning.m_suspensionStiffness = 35.0f;
            tuning.m_suspensionDamping = 4.5f;
            tuning.m_suspensionCompression = 4.5f;
            // Given in centimetres: 30 is the travel of 0.3.
            tuning.m_maxSuspensionTravelCm = 30.0f;
            std::vector<std::unique_ptr<btRigidBody>> bodies;
            std::vector<std::unique_ptr<btRaycastVehicle>> vehicles;
            for (int car = 0; car < kCars; ++car)
            {
                const Vector3f start = CarStart(car);
                auto body = std::make_unique<btRigidBody>(1000.0f, nullptr, &chassisShape, inertia);
                body->setWorldTransform(
                    btTransform(btQuaternion::getIdentity(), btVector3(start.x, start.y, start.z)));
                // A car that fell asleep would drop out of the simulation and make the later steps
                // cheaper.
                body->setActivationState(DISABLE_DEACTIVATION);
                world.addRigidBody(body.get());
                auto vehicle = std::make_unique<btRaycastVehicle>(tuning, body.get(), &raycaster);
                // The axes for right, up and forward: x, y and z.
                vehicle->setCoordinateSystem(0, 1, 2);
                // The first two corners lie at z 1.5, so w < 2 marks the front wheels. Wheels must
                // exist before a force is applied by index below.
                for (int w = 0; w < 4; ++w)
                    vehicle->addWheel(btVector3(kCorners[w].x, kCorners[w].y, kCorners[w].z),
                                      btVector3(0, -1, 0), btVector3(-1, 0, 0), 0.3f, 0.4f, tuning, w < 2);
                for (int w = 0; w < 4; ++w)
                    vehicle->applyEngineForce(1000.0f, w);
                world.addVehicle(vehicle.get());
                bodies.push_back(std::move(body));
                vehicles.push_back(std::move(vehicle));
            }
            state.ResumeTiming();
            // With 0 substeps Bullet advances by exactly the time given, one step per call; 200
            // steps are 4 simulated seconds.
            for (int step = 0; step < kCarSteps; ++step)
                world.stepSimulation(kStep, 0, kStep);
            state.PauseTiming();
            benchmark::DoNotOptimize(vehicles.front()->getCurrentSpeedKmHour());
            // Vehicles and bodies are declared after the world and so destroyed before it; they
            // have to be taken out first, or the world would be left with dangling pointers.
            for (auto& vehicle : vehicles)
                world.removeVehicle(vehicle.get());
            for (auto& body : bodies)
                world.removeRigidBody(body.get());
            world.removeRigidBody(&ground);
        }
        state.ResumeTiming();
    }
    state.counters["steps"] = kCarSteps;
}
BENCHMARK(RaycastVehicles)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(FullOrSmoke(5, 1))
    ->Repetitions(FullOrSmoke(5, 1));
} // namespace
