// 16 skinned cloths of 500 vertices on 4 worker scenes: the end-of-frame
// cloth pass through the engine (handing each cloth its skinned vertices,
// then the worker scenes stepped as parallel jobs and their results written
// back), against the same soft bodies stepped one after another on one
// thread with Bullet driven directly. The ratio is the figure; the engine's
// pass without the scheduler (argument 0) shows its own cost apart from the
// parallel step.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/ClothRenderer.h"
#include "Runtime/Dynamics/InteractiveCloth.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/SkinnedCloth.h"
#include "Runtime/Dynamics/SkinnedClothScenes.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/SkinnedMeshRenderer.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GameCode/TimeManagerInterface.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <BulletSoftBody/btSoftBodyHelpers.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

namespace
{
constexpr float kFrameTime = 1.0f / 60.0f;
constexpr int kCloths = 16;
constexpr int kScenes = 4;
constexpr int kColumns = 20;
constexpr int kRows = 25;

class FrameClock : public TimeManagerInterface
{
public:
    double GetCurTime() const override { return 0.0; }
    float GetDeltaTime() const override { return kFrameTime; }
    int GetFrameCount() const override { return 0; }
    float GetInvDeltaTime() const override { return 1.0f / kFrameTime; }
};

// 500 vertices in the x-y plane, 5 cm apart, facing +z.
struct Sheet
{
    std::vector<Vector3f> vertices, normals;
    std::vector<UInt32> triangles;

    Sheet()
    {
        for (int row = 0; row < kRows; ++row)
            for (int column = 0; column < kColumns; ++column)
            {
                vertices.emplace_back(0.05f * float(column), -0.05f * float(row), 0.0f);
                normals.emplace_back(0.0f, 0.0f, 1.0f);
            }
        for (int row = 0; row + 1 < kRows; ++row)
            for (int column = 0; column + 1 < kColumns; ++column)
            {
                const UInt32 a = UInt32(row * kColumns + column);
                const UInt32 c = UInt32(kColumns);
                triangles.insert(triangles.end(), {a, a + c, a + 1, a + 1, a + c, a + c + 1});
            }
    }
};

void EngineSkinnedClothPass(benchmark::State& state)
{
    StartObjectModel<GameObject, Transform, PhysicsManager, PhysicMaterial, Mesh, Renderer,
                     SkinnedMeshRenderer, Cloth, SkinnedCloth, InteractiveCloth, ClothRenderer>();
    FrameClock clock;
    SetTimeManagerInterface(&clock);
    PhysicsManager* manager = NewObject<PhysicsManager>();
    manager->ResetToDefaults();
    SetManagerInSlot(kPhysicsManagerSlot, manager);
    manager->OnAfterLoad(0);
    GetSkinnedClothScenes()->Reset(kScenes);
    if (state.range(0) != 0)
        CreateJobScheduler();

    const Sheet sheet;
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetVertices(sheet.vertices.data(), sheet.vertices.size());
    mesh->SetNormals(sheet.normals.data(), sheet.normals.size());
    mesh->SetIndicesUInt32(sheet.triangles.data(), sheet.triangles.size(), 0, false);
    mesh->RebuildCollisionTriangles();
    std::vector<GameObject*> characters;
    std::vector<SkinnedCloth*> cloths;
    // Each cloth's skinned output, refilled every frame as skinning would.
    std::vector<std::vector<Vector3f>> positions(kCloths), normals(kCloths);
    for (int i = 0; i < kCloths; ++i)
    {
        GameObject* gameObject =
            CreateGameObjectWithComponents("Character", {"Transform", "SkinnedMeshRenderer"});
        gameObject->QueryComponent<SkinnedMeshRenderer>()->SetMesh(mesh);
        AddComponentsByClassName(*gameObject, {"SkinnedCloth"});
        characters.push_back(gameObject);
        cloths.push_back(gameObject->QueryComponent<SkinnedCloth>());
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < kCloths; ++i)
        {
            cloths[std::size_t(i)]->LateUpdate();
            positions[std::size_t(i)] = sheet.vertices;
            normals[std::size_t(i)] = sheet.normals;
        }
        state.ResumeTiming();
        for (int i = 0; i < kCloths; ++i)
            cloths[std::size_t(i)]->SetSkinnedVertices(
                reinterpret_cast<UInt8*>(positions[std::size_t(i)].data()),
                reinterpret_cast<UInt8*>(normals[std::size_t(i)].data()), nullptr, sizeof(Vector3f));
        manager->SyncAtFrameEnd();
    }
    state.counters["workers"] = GetJobScheduler() != nullptr ? GetJobScheduler()->GetWorkerCount() : 0;
    DestroyJobScheduler();
    for (GameObject* gameObject : characters)
        DestroyObjectLocked(gameObject);
    DestroyObjectLocked(mesh);
    SetManagerInSlot(kPhysicsManagerSlot, nullptr);
    DestroyObjectLocked(manager);
    SetTimeManagerInterface(nullptr);
}
BENCHMARK(EngineSkinnedClothPass)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

struct RawScene
{
    btSoftBodyRigidBodyCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btSoftRigidDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    std::vector<std::unique_ptr<btSoftBodyWorldInfo>> infos;
    std::vector<std::unique_ptr<btSoftBody>> bodies;

    ~RawScene()
    {
        for (const auto& body : bodies)
            world.removeSoftBody(body.get());
    }
};

void RawSoftBodiesOneAfterAnother(benchmark::State& state)
{
    const Sheet sheet;
    std::vector<btScalar> points;
    for (const Vector3f& v : sheet.vertices)
        points.insert(points.end(), {v.x, v.y, v.z});
    const std::vector<int> triangles(sheet.triangles.begin(), sheet.triangles.end());
    std::vector<std::unique_ptr<RawScene>> scenes;
    for (int s = 0; s < kScenes; ++s)
    {
        auto scene = std::make_unique<RawScene>();
        for (int i = 0; i < kCloths / kScenes; ++i)
        {
            auto info = std::make_unique<btSoftBodyWorldInfo>();
            info->m_broadphase = &scene->broadphase;
            info->m_dispatcher = &scene->dispatcher;
            info->m_gravity = btVector3(0, -9.81f, 0);
            info->m_sparsesdf.Initialize();
            std::unique_ptr<btSoftBody> body(btSoftBodyHelpers::CreateFromTriMesh(
                *info, points.data(), triangles.data(), int(triangles.size() / 3), false));
            body->setTotalMass(1.0f, true);
            body->m_cfg.piterations = 4;
            body->m_cfg.collisions = 0;
            body->forceActivationState(DISABLE_DEACTIVATION);
            // Like the engine's skinned cloths, they meet nothing.
            scene->world.addSoftBody(body.get(), 1, 0);
            scene->infos.push_back(std::move(info));
            scene->bodies.push_back(std::move(body));
        }
        scenes.push_back(std::move(scene));
    }
    for (auto _ : state)
        for (const auto& scene : scenes)
            scene->world.stepSimulation(kFrameTime, 0, kFrameTime);
}
BENCHMARK(RawSoftBodiesOneAfterAnother)->Unit(benchmark::kMillisecond);
} // namespace
