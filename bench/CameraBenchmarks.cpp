// A camera's render of an empty visible list against its cull of 10,000
// renderers, in one run: the camera's own work around the render loop
// should stay small beside culling.
#include "External/shaderlang/Library/PropertySheet.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Tests/Runtime/Camera/StubRenderer.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
// Both benchmarks use one scene, built on first use before any timing and kept for the rest of the
// run. They also share its camera: culling fills the visible list that the render half empties and
// then draws. The visible counter tells how much of the scene the last cull kept.
constexpr int kRenderers = 10000;

// Boxes spread around a camera at the origin looking along +z.
struct CameraScene
{
    CameraScene()
    {
        StartObjectModel<GameObject, Transform, Camera, RenderManager, Mivra::Scene>();
        FillManagerClassIDs(GetManagerTable());
        ShaderLang::InitializeGlobalPropertySheet();
        SetManagerInSlot(kRenderManagerSlot, NewObject<RenderManager>());
        Mivra::Scene* scene = NewObject<Mivra::Scene>();
        SetManagerInSlot(kSceneSlot, scene);
        // The fixed seed repeats the same boxes from run to run, so the visible counts can be
        // compared.
        std::mt19937 random(3);
        std::uniform_real_distribution<float> spread(-500, 500);
        for (int i = 0; i < kRenderers; ++i)
        {
            const AABB box(Vector3f(spread(random), spread(random), spread(random)), Vector3f(1, 1, 1));
            renderers.push_back(std::make_unique<StubRenderer>(box));
            scene->AddRenderer(*renderers.back());
        }
        camera = CreateGameObjectWithComponents("Camera", {"Transform", "Camera"})->QueryComponent<Camera>();
    }

    // The scene is handed the renderers by reference; holding them by pointer keeps their
    // addresses when the vector grows.
    std::vector<std::unique_ptr<StubRenderer>> renderers;
    Camera* camera;
};

CameraScene& GetCameraScene()
{
    static CameraScene scene;
    return scene;
}

void CameraCull(benchmark::State& state)
{
    Camera& camera = *GetCameraScene().camera;
    for (auto _ : state)
        camera.Cull(false);
    state.counters["visible"] = static_cast<double>(camera.GetVisibleNodes().size());
}

void CameraRenderEmpty(benchmark::State& state)
{
    Camera& camera = *GetCameraScene().camera;
    // CameraCull may have left its result in this same camera, and the render would then include
    // the renderers it found.
    camera.GetVisibleNodes().clear();
    const std::string tag;
    for (auto _ : state)
        camera.Render(kRenderFlagSetTarget, nullptr, tag);
}
} // namespace

BENCHMARK(CameraCull);
BENCHMARK(CameraRenderEmpty);
