// A forward camera's scene of 2,000 boxes with 4 materials and 3 point
// lights drawn by the render loop (slots, light choice, pass entries, sort,
// batching state), against a loop over the same renderers that applies each
// material's pass and draws in list order. The renderers draw nothing, so
// the figures are the loops' own processor time.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderLoops/PassEntries.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/RenderStateHelpers.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsContext.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Tests/Runtime/Camera/RenderLoops/OneWindowCameraManager.h"
#include "Tests/Runtime/Camera/StubRenderer.h"
#include "Tests/TestSupport/Graphics/ColorPassDevice.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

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

class Box : public StubRenderer
{
public:
    Box(const AABB& bounds, Material& material) : StubRenderer(bounds), m_Material(&material)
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

struct BoxScene
{
    BoxScene()
    {
        SetUseOffscreenMasterContext(true);
        InitializeGfxDevice();
        StartObjectModel<GameObject, Transform, Camera, Light, RenderSettings, Shader, Material>();
        SetCameraManager(&window);
        SetShaderPassDevice(&passDevice);
        SetManagerInSlot(kRenderSettingsSlot, NewObject<RenderSettings>());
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
        camera = CreateGameObjectWithComponents("Camera", {"Transform", "Camera"})->QueryComponent<Camera>();
        loop = CreateRenderLoop();
    }

    OneWindowCameraManager window;
    ColorPassDevice passDevice;
    std::vector<Material*> materials;
    std::vector<std::unique_ptr<Box>> boxes;
    VisibleNodes nodes;
    Camera* camera = nullptr;
    RenderLoop* loop = nullptr;
};

BoxScene& GetBoxScene()
{
    static BoxScene scene;
    return scene;
}

void BM_ForwardRenderLoop(benchmark::State& state)
{
    BoxScene& scene = GetBoxScene();
    for (auto _ : state)
        DoRenderLoop(*scene.camera, *scene.loop, kRenderPathForward, scene.nodes);
    state.SetItemsProcessed(state.iterations() * kObjects);
}

void BM_PassAndDrawInListOrder(benchmark::State& state)
{
    BoxScene& scene = GetBoxScene();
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
} // namespace

BENCHMARK(BM_PassAndDrawInListOrder)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ForwardRenderLoop)->Unit(benchmark::kMicrosecond);
