// Cloth through the engine against the same soft bodies driven by Bullet
// directly, each pair in one run.
//
// 16 skinned cloths of 500 vertices on 4 worker scenes: the end-of-frame
// cloth pass through the engine (handing each cloth its skinned vertices,
// then the worker scenes stepped as parallel jobs and their results written
// back), against the same soft bodies stepped one after another on one
// thread. The ratio is the figure; the engine's pass without the scheduler
// (argument 0) shows its own cost apart from the parallel step.
//
// One free 64 x 64 interactive cloth in the main scene: the cloth's fixed
// update and the kit step, then what drawing it costs up to the draw call
// (ProcessMeshData and the vertex buffer upload, on the offscreen GL
// device), against the same soft body stepped alone.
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
#include "Runtime/GfxDevice/VertexBufferData.h"
#include "Runtime/GfxDevice/VertexBufferSource.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsContext.h"
#include "Runtime/GfxDevice/opengl/VBO.h"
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
constexpr int kFreeClothSide = 64;
constexpr float kSpacing = 0.05f;

class FrameClock : public TimeManagerInterface
{
public:
    double GetCurTime() const override { return 0.0; }
    float GetDeltaTime() const override { return kFrameTime; }
    int GetFrameCount() const override { return 0; }
    float GetInvDeltaTime() const override { return 1.0f / kFrameTime; }
};

// columns x rows vertices in the x-y plane, 5 cm apart, facing +z.
struct Sheet
{
    std::vector<Vector3f> vertices, normals;
    std::vector<UInt32> triangles;
    float area;

    Sheet(int columns, int rows) : area(kSpacing * kSpacing * float((columns - 1) * (rows - 1)))
    {
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < columns; ++column)
            {
                vertices.emplace_back(kSpacing * float(column), -kSpacing * float(row), 0.0f);
                normals.emplace_back(0.0f, 0.0f, 1.0f);
            }
        for (int row = 0; row + 1 < rows; ++row)
            for (int column = 0; column + 1 < columns; ++column)
            {
                const UInt32 a = UInt32(row * columns + column);
                const UInt32 c = UInt32(columns);
                triangles.insert(triangles.end(), {a, a + c, a + 1, a + 1, a + c, a + c + 1});
            }
    }

    Mesh* MakeMesh() const
    {
        Mesh* mesh = NewObject<Mesh>();
        mesh->SetVertices(vertices.data(), vertices.size());
        mesh->SetNormals(normals.data(), normals.size());
        mesh->SetIndicesUInt32(triangles.data(), triangles.size(), 0, false);
        mesh->RebuildCollisionTriangles();
        return mesh;
    }
};

// The object model and a physics manager in its slot, for one benchmark.
class EnginePhysics
{
public:
    EnginePhysics()
    {
        StartObjectModel<GameObject, Transform, PhysicsManager, PhysicMaterial, Mesh, Renderer,
                         SkinnedMeshRenderer, Cloth, SkinnedCloth, InteractiveCloth, ClothRenderer>();
        SetTimeManagerInterface(&m_Clock);
        manager = NewObject<PhysicsManager>();
        manager->ResetToDefaults();
        SetManagerInSlot(kPhysicsManagerSlot, manager);
        manager->OnAfterLoad(0);
    }

    ~EnginePhysics()
    {
        SetManagerInSlot(kPhysicsManagerSlot, nullptr);
        DestroyObjectLocked(manager);
        SetTimeManagerInterface(nullptr);
    }

    PhysicsManager* manager;

private:
    FrameClock m_Clock;
};

void EngineSkinnedClothPass(benchmark::State& state)
{
    EnginePhysics physics;
    PhysicsManager* manager = physics.manager;
    GetSkinnedClothScenes()->Reset(kScenes);
    if (state.range(0) != 0)
        CreateJobScheduler();

    const Sheet sheet(kColumns, kRows);
    Mesh* mesh = sheet.MakeMesh();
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
}
BENCHMARK(EngineSkinnedClothPass)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Made once and kept for the process.
bool HasGfxDevice()
{
    static const bool valid = []
    {
        SetUseOffscreenMasterContext(true);
        return InitializeGfxDevice();
    }();
    return valid;
}

void EngineInteractiveCloth(benchmark::State& state)
{
    if (!HasGfxDevice())
    {
        state.SkipWithError("no GL device");
        return;
    }
    EnginePhysics physics;
    const Sheet sheet(kFreeClothSide, kFreeClothSide);
    Mesh* mesh = sheet.MakeMesh();
    GameObject* gameObject = CreateGameObjectWithComponents("Cloth", {"Transform"});
    AddComponentsByClassName(*gameObject, {"ClothRenderer"});
    gameObject->QueryComponent<ClothRenderer>()->SetPauseWhenNotVisible(false);
    InteractiveCloth& cloth = *gameObject->QueryComponent<InteractiveCloth>();
    cloth.SetMesh(mesh);
    VBO* vertexBuffer = GetVertexBufferSource()->CreateVBO();
    vertexBuffer->SetUsageMode(1);
    if (cloth.GetKitCloth() == nullptr || cloth.IsPaused())
        state.SkipWithError("the cloth does not simulate");
    for (auto _ : state)
    {
        cloth.FixedUpdate();
        physics.manager->FixedStep();
        cloth.ProcessMeshData();
        cloth.ConsumeReportedVertices();
        VertexBufferData data;
        ClothRenderer::FillClothVertexData(cloth, kMeshChannelVertex | kMeshChannelNormal, data);
        vertexBuffer->UpdateVertexData(data);
        vertexBuffer->UpdateIndexData(data);
    }
    state.counters["vertices"] = cloth.GetSimulatedVertexCount();
    GetVertexBufferSource()->DeleteVBO(vertexBuffer);
    DestroyObjectLocked(gameObject);
    DestroyObjectLocked(mesh);
}
BENCHMARK(EngineInteractiveCloth)->Unit(benchmark::kMillisecond);

struct RawScene
{
    btSoftBodyRigidBodyCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btSoftRigidDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    std::vector<std::unique_ptr<btSoftBodyWorldInfo>> infos;
    std::vector<std::unique_ptr<btSoftBody>> bodies;

    btSoftBody& AddBody(const Sheet& sheet)
    {
        std::vector<btScalar> points;
        for (const Vector3f& v : sheet.vertices)
            points.insert(points.end(), {v.x, v.y, v.z});
        const std::vector<int> triangles(sheet.triangles.begin(), sheet.triangles.end());
        auto info = std::make_unique<btSoftBodyWorldInfo>();
        info->m_broadphase = &broadphase;
        info->m_dispatcher = &dispatcher;
        info->m_gravity = btVector3(0, -9.81f, 0);
        info->m_sparsesdf.Initialize();
        std::unique_ptr<btSoftBody> body(btSoftBodyHelpers::CreateFromTriMesh(
            *info, points.data(), triangles.data(), int(triangles.size() / 3), false));
        body->m_cfg.piterations = 4;
        body->forceActivationState(DISABLE_DEACTIVATION);
        infos.push_back(std::move(info));
        bodies.push_back(std::move(body));
        return *bodies.back();
    }

    ~RawScene()
    {
        for (const auto& body : bodies)
            world.removeSoftBody(body.get());
    }
};

void RawSoftBodiesOneAfterAnother(benchmark::State& state)
{
    const Sheet sheet(kColumns, kRows);
    std::vector<std::unique_ptr<RawScene>> scenes;
    for (int s = 0; s < kScenes; ++s)
    {
        auto scene = std::make_unique<RawScene>();
        for (int i = 0; i < kCloths / kScenes; ++i)
        {
            btSoftBody& body = scene->AddBody(sheet);
            body.setTotalMass(1.0f, true);
            body.m_cfg.collisions = 0;
            // Like the engine's skinned cloths, they meet nothing.
            scene->world.addSoftBody(&body, 1, 0);
        }
        scenes.push_back(std::move(scene));
    }
    for (auto _ : state)
        for (const auto& scene : scenes)
            scene->world.stepSimulation(kFrameTime, 0, kFrameTime);
}
BENCHMARK(RawSoftBodiesOneAfterAnother)->Unit(benchmark::kMillisecond);

// Set up as the interactive cloth's defaults make it: mass from the area at
// unit density, the kit's friction and thickness, and rigid-body collisions.
void RawFreeSoftBody(benchmark::State& state)
{
    const Sheet sheet(kFreeClothSide, kFreeClothSide);
    RawScene scene;
    btSoftBody& body = scene.AddBody(sheet);
    body.setTotalMass(sheet.area, true);
    body.m_cfg.kDF = 0.5f;
    body.m_cfg.collisions = btSoftBody::fCollision::SDF_RS;
    body.getCollisionShape()->setMargin(0.2f);
    scene.world.addSoftBody(&body, 1, -1);
    // The engine steps by the standing clock's fixed step.
    const float step = PhysicsTime().fixedDeltaTime;
    for (auto _ : state)
        scene.world.stepSimulation(step, 0, step);
    state.counters["vertices"] = body.m_nodes.size();
}
BENCHMARK(RawFreeSoftBody)->Unit(benchmark::kMillisecond);
} // namespace
