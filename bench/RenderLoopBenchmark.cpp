// A forward camera's scene of 2,000 boxes with 4 materials and 3 point
// lights drawn by the render loop (slots, light choice, pass entries, sort,
// batching state), against a loop over the same renderers that applies each
// material's pass and draws in list order. The renderers draw nothing, so
// the figures are the loops' own processor time.
// And 1,000 small meshes of one material drawn by the render loop with
// dynamic batching on and off, as a game's build settings switch it: draw
// calls and processor time.
// And one scene of 400 meshes under 64 point lights drawn by the deferred
// lighting path and by the forward path (every light per pixel), in one
// run: the loops' processor time with their draws and light passes.
#include "Runtime/BaseClasses/BuiltinResourceLookup.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderLoops/PassEntries.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoopRecorder.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Filters/MeshFilter.h"
#include "Runtime/Filters/MeshRenderer.h"
#include "Runtime/Filters/RenderStateHelpers.h"
#include "Runtime/Filters/SceneNode.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsContext.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Serialize/Persistent/TransferUtility.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Tests/Runtime/Camera/RenderLoops/OneWindowCameraManager.h"
#include "Tests/Runtime/Camera/StubRenderer.h"
#include "Tests/TestSupport/Graphics/ColorPassDevice.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"
#include "Tools/GameBuilder/StoredDataRewriter.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr int kObjects = 2000;
constexpr const char* kForwardText = "Shader \"Lit\" { SubShader {"
                                     " Pass { Tags { \"LightMode\"=\"ForwardBase\" } Color (1,1,1,1) }"
                                     " Pass { Tags { \"LightMode\"=\"ForwardAdd\" } Color (1,1,1,1) } } }";

// Not a mesh renderer, so it does not claim to be one: in a game only mesh
// renderers report that type, and the batch queue's class check passes at once.
class Box : public StubRenderer
{
public:
    Box(const AABB& bounds, Material& material)
        : StubRenderer(bounds, 0, kRendererIntermediate), m_Material(&material)
    {
        GetSceneNode().worldAABB = bounds;
        node.worldMatrix.SetTranslate(bounds.m_Center);
        node.sceneNode = &GetSceneNode();
    }
    int GetMaterialCount() const override { return 1; }
    PPtr<Material> GetMaterial(int) const override { return m_Material; }

    VisibleNode node;

private:
    Material* m_Material;
};

// The offscreen device and the object model, once for both scenes.
void StartBenchWorld()
{
    static OneWindowCameraManager window;
    static ColorPassDevice passDevice;
    static const bool started = []
    {
        SetUseOffscreenMasterContext(true);
        InitializeGfxDevice();
        StartObjectModel<GameObject, Transform, Camera, Light, RenderSettings, Shader, Material, MeshFilter,
                         MeshRenderer, Mesh, BuildSettings, Mivra::Scene, RenderTexture>();
        SetCameraManager(&window);
        SetShaderPassDevice(&passDevice);
        SetManagerInSlot(kRenderSettingsSlot, NewObject<RenderSettings>());
        SetManagerInSlot(kSceneSlot, NewObject<Mivra::Scene>());
        SetManagerInSlot(kBuildSettingsSlot, NewObject<BuildSettings>());
        return true;
    }();
    benchmark::DoNotOptimize(started);
}

// A forward camera over the scene's visible nodes.
struct CameraScene
{
    CameraScene() { StartBenchWorld(); }
    // Once the scene's objects exist.
    void AddCamera()
    {
        camera = CreateGameObjectWithComponents("Camera", {"Transform", "Camera"})->QueryComponent<Camera>();
        loop = CreateRenderLoop();
    }
    void Draw() { DoRenderLoop(*camera, *loop, kRenderPathForward, nodes); }

    VisibleNodes nodes;
    Camera* camera = nullptr;
    RenderLoop* loop = nullptr;
};

template <class Scene> Scene& GetScene()
{
    static Scene scene;
    return scene;
}

struct BoxScene : CameraScene
{
    BoxScene()
    {
        SetPixelLightCountFunction([] { return 2; });
        std::mt19937 random(7);
        std::uniform_real_distribution<float> spread(-50, 50);
        for (int i = 0; i < 3; ++i)
        {
            GameObject* light = CreateGameObjectWithComponents("Light", {"Transform", "Light"});
            light->QueryComponent<Transform>()->SetWorldPosition(
                Vector3f(spread(random), 2, 60 + spread(random)));
            light->QueryComponent<Light>()->SetRange(40);
        }
        for (int i = 0; i < 4; ++i)
            materials.push_back(Material::CreateMaterialFromShaderText(kForwardText, 0));
        for (int i = 0; i < kObjects; ++i)
        {
            const Vector3f centre(spread(random), spread(random), 60 + spread(random));
            boxes.push_back(
                std::make_unique<Box>(AABB(centre, Vector3f(0.5f, 0.5f, 0.5f)), *materials[i % 4]));
            nodes.push_back(&boxes.back()->node);
        }
        AddCamera();
    }

    std::vector<Material*> materials;
    std::vector<std::unique_ptr<Box>> boxes;
};

// Counts the passes one untimed run applies.
class PassCounter final : public RenderLoopRecorder
{
public:
    void PassApplied(const Material&, int, int) override { ++passes; }
    void Drawn(const BaseRenderer&, int) override {}
    void RenderableInvoked(int) override {}
    void SkyboxDrawn() override {}

    int passes = 0;
};

void BM_ForwardRenderLoop(benchmark::State& state)
{
    BoxScene& scene = GetScene<BoxScene>();
    PassCounter counter;
    SetRenderLoopRecorder(&counter);
    scene.Draw();
    SetRenderLoopRecorder(nullptr);
    for (auto _ : state)
        scene.Draw();
    state.SetItemsProcessed(state.iterations() * kObjects);
    // The baseline applies one per box.
    state.counters["passes_applied"] = counter.passes;
}

void BM_PassAndDrawInListOrder(benchmark::State& state)
{
    BoxScene& scene = GetScene<BoxScene>();
    for (auto _ : state)
        for (const auto& box : scene.boxes)
        {
            Material& material = *box->GetMaterial(0);
            Shader& shader = *material.GetShader();
            if (const ChannelAssigns* channels = material.SetPassWithShader(0, shader, 0))
            {
                SetObjectMatrixOnDevice(box->node.worldMatrix, box->node.transformType);
                box->Render(0, *channels);
            }
        }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
constexpr int kMeshes = 1000;

// Scenes of one-quad meshes, each with its own mesh at its place.
struct QuadMeshScene : CameraScene
{
    // A half-unit quad at its lower left corner.
    void AddQuad(Material& quadMaterial, const Vector3f& corner)
    {
        Mesh* mesh = NewObject<Mesh>();
        const Vector3f positions[4] = {corner, corner + Vector3f(0.5f, 0, 0),
                                       corner + Vector3f(0.5f, 0.5f, 0), corner + Vector3f(0, 0.5f, 0)};
        const UInt16 indices[6] = {0, 1, 2, 0, 2, 3};
        mesh->SetVertices(positions, 4);
        mesh->SetIndicesUInt16(indices, 6, 0, false);
        GameObject* owner =
            CreateGameObjectWithComponents("Mesh", {"Transform", "MeshFilter", "MeshRenderer"});
        owner->QueryComponent<MeshFilter>()->SetSharedMesh(mesh);
        MeshRenderer& renderer = *owner->QueryComponent<MeshRenderer>();
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(&quadMaterial, 0);
        auto& node = visible.emplace_back(std::make_unique<VisibleNode>());
        node->sceneNode = &renderer.GetSceneNode();
        node->sceneNode->worldAABB = AABB(corner, Vector3f::one);
        nodes.push_back(node.get());
    }

    std::vector<std::unique_ptr<VisibleNode>> visible;
};

// 1,000 one-quad meshes of one material in a grid before the camera.
struct MeshScene : QuadMeshScene
{
    MeshScene()
    {
        material = Material::CreateMaterialFromShaderText(
            "Shader \"One\" { SubShader { Pass { Color (1,1,1,1) } } }", 0);
        for (int i = 0; i < kMeshes; ++i)
            AddQuad(*material, Vector3f(float(i % 40) - 20, float(i / 40) - 12, 30));
        AddCamera();
    }

    Material* material = nullptr;
};

// The switch is set the way a game's build settings carry it: the
// settings are read back from their stored bytes with the field changed.
void SetDynamicBatching(bool enabled)
{
    BuildSettings& settings = GetBuildSettings();
    std::vector<UInt8> data;
    WriteObjectToBuffer(settings, data, kNoTransferInstructionFlags);
    TypeTree tree;
    GenerateTypeTree(settings, tree, kNoTransferInstructionFlags);
    data = ApplyFieldValues(tree, data, {{"enableDynamicBatching", enabled}},
                            [](const nlohmann::json&) { return 0; });
    ReadObjectFromBuffer(settings, data, kNoTransferInstructionFlags);
}

void BM_SmallMeshesDrawn(benchmark::State& state)
{
    MeshScene& scene = GetScene<MeshScene>();
    SetDynamicBatching(state.range(0) != 0);
    if (GetBuildSettings().GetEnableDynamicBatching() != (state.range(0) != 0))
        state.SkipWithError("the build settings did not take the switch");
    GfxDeviceStats& stats = GetGfxDevice().GetFrameStats();
    stats.SetStatsEnabled(true);
    for (auto _ : state)
    {
        stats.ResetFrame();
        scene.Draw();
    }
    state.counters["draw_calls"] = stats.GetDrawCalls();
    state.SetItemsProcessed(state.iterations() * kMeshes);
    SetDynamicBatching(true);
}
constexpr int kLitQuads = 400;
constexpr int kPointLights = 64;
constexpr const char* kBothPathsText =
    "Shader \"Both\" { SubShader {"
    " Pass { Tags { \"LightMode\"=\"ForwardBase\" } Color (1,1,1,1) }"
    " Pass { Tags { \"LightMode\"=\"ForwardAdd\" } Color (1,1,1,1) }"
    " Pass { Tags { \"LightMode\"=\"PrePassBase\" } Color (1,1,1,1) }"
    " Pass { Tags { \"LightMode\"=\"PrePassFinal\" } Color (1,1,1,1) } } }";
// Stands in for the built-in lighting shader: each light's quad or box is
// still set up and drawn, through a fixed-function pass.
constexpr const char* kLightingText = "Shader \"Hidden/Internal-PrePassLighting\" { SubShader {"
                                      " Pass { ZWrite Off Cull Off Blend DstColor Zero Color (1,1,1,1) } } }";
Shader* s_LightingShader = nullptr;

Object* FindLightingShader(int, const std::string& name)
{
    return name == "Internal-PrePassLighting.shader" ? s_LightingShader : nullptr;
}

// A 20 x 20 wall of quads far above the other scenes, lit by an 8 x 8 grid
// of point lights before it, each reaching about twenty quads; the camera
// draws into a 64 x 64 render texture, as the deferred path needs.
struct LitScene : QuadMeshScene
{
    LitScene()
    {
        StartOneWindowRenderTextures();
        s_LightingShader = Material::CreateMaterialFromShaderText(kLightingText, 0)->GetShader();
        SetBuiltinResourceLookup(&FindLightingShader);
        material = Material::CreateMaterialFromShaderText(kBothPathsText, 0);
        const float height = 1000.0f;
        for (int i = 0; i < kLitQuads; ++i)
            AddQuad(*material,
                    Vector3f(float(i % 20) * 2.0f - 19.0f, height + float(i / 20) * 2.0f - 19.0f, 0.0f));
        for (int i = 0; i < kPointLights; ++i)
        {
            GameObject* light = CreateGameObjectWithComponents("Light", {"Transform", "Light"});
            light->QueryComponent<Transform>()->SetWorldPosition(
                Vector3f(float(i % 8) * 4.0f - 14.0f, height + float(i / 8) * 4.0f - 14.0f, -2.0f));
            light->QueryComponent<Light>()->SetRange(10);
        }
        AddCamera();
        camera->QueryComponent<Transform>()->SetWorldPosition(Vector3f(0, height, -30));
        RenderTexture* target = NewObject<RenderTexture>();
        target->SetWidth(64);
        target->SetHeight(64);
        camera->SetTargetTexture(target);
        camera->PrepareForRendering(kRenderFlagSetTarget);
    }

    // The pool's records go before the allocator they came from.
    ~LitScene() { CleanupRenderBufferManager(); }

    Material* material = nullptr;
};

void BM_LitQuads(benchmark::State& state)
{
    LitScene& scene = GetScene<LitScene>();
    SetPixelLightCountFunction([] { return kPointLights; });
    const int path = int(state.range(0));
    PassCounter counter;
    SetRenderLoopRecorder(&counter);
    DoRenderLoop(*scene.camera, *scene.loop, path, scene.nodes);
    scene.loop->ReleaseTemporaryTextures();
    SetRenderLoopRecorder(nullptr);
    for (auto _ : state)
    {
        DoRenderLoop(*scene.camera, *scene.loop, path, scene.nodes);
        scene.loop->ReleaseTemporaryTextures();
    }
    state.counters["passes_applied"] = counter.passes;
    state.SetItemsProcessed(state.iterations() * kLitQuads);
}
} // namespace

BENCHMARK(BM_SmallMeshesDrawn)->ArgName("batching")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PassAndDrawInListOrder)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ForwardRenderLoop)->Unit(benchmark::kMicrosecond);
// Path 1 forward, 2 deferred lighting.
BENCHMARK(BM_LitQuads)
    ->ArgName("path")
    ->Arg(kRenderPathForward)
    ->Arg(kRenderPathPrePass)
    ->Unit(benchmark::kMicrosecond);
