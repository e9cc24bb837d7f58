// The forward light choice for 2,000 objects among 32 lights, against the
// collection of the candidates alone on the same objects, in one run; the
// forward pass also counts its heap allocations once its buffers have grown.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/GrowableBuffer.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Filters/SceneNode.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Math/EulerAngles.h"
#include "Tests/Runtime/Camera/StubRenderer.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"
#include "bench/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace
{
// Builds one shared scene of boxes and lights on first use and times two passes over its objects:
// collecting each object's candidate lights, and the full forward choice that fills an output
// buffer. Both passes reach the lights through the light manager of the scene's render settings
// and hand it each object's scene node data. Their buffers live outside the timed loop and are
// emptied for reuse, so the timings leave out set-up and first growth.
constexpr int kObjects = 2000;
constexpr int kLights = 32;

// The scene node inside the renderer and the visible node point at each other, so an object must
// stay at one address once built. The scene therefore holds each one through a unique_ptr, and
// growing the vector moves only the pointers.
struct LitObject
{
    explicit LitObject(const AABB& bounds) : renderer(bounds)
    {
        SceneNode& node = renderer.GetSceneNode();
        node.worldAABB = bounds;
        visible.worldMatrix.SetTranslate(bounds.m_Center);
        // The local box sits at the origin and the matrix carries the position, so both describe
        // the world box. A centre of (10, 0, 5) gives that translation and a local box reaching
        // 0.5 to each side of zero.
        visible.localAABB = AABB(Vector3f::zero, bounds.m_Extent);
        visible.sceneNode = &node;
        node.visibleNode = &visible;
    }
    StubRenderer renderer;
    VisibleNode visible;
};

// Point and spot lights over a 100 x 100 area with the objects among them,
// and two directional lights, one with shadows.
struct LitScene
{
    LitScene()
    {
        StartObjectModel<GameObject, Transform, Light, RenderSettings>();
        settings = NewObject<RenderSettings>();
        SetManagerInSlot(kRenderSettingsSlot, settings);
        // A fixed seed gives the same layout on every run of one build, so timings from separate
        // runs can be compared.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> spread(-50, 50);
        std::uniform_real_distribution<float> range(8, 20);
        for (int i = 0; i < kLights; ++i)
        {
            GameObject* gameObject = CreateGameObjectWithComponents("Light", {"Transform", "Light"});
            Transform& transform = *gameObject->QueryComponent<Transform>();
            transform.SetWorldPosition(Vector3f(spread(random), 2, spread(random)));
            transform.SetWorldRotation(QuaternionFromEuler(Vector3f(1.2f, 0.1f * float(i), 0)));
            Light& light = *gameObject->QueryComponent<Light>();
            // Lights 0 and 1 are directional. Of the other 30, the ten multiples of three from 3
            // to 30 are spots and the remaining twenty are points.
            light.SetType(i < 2 ? kLightDirectional : (i % 3 == 0 ? kLightSpot : kLightPoint));
            light.SetRange(range(random));
            light.SetSpotAngle(60);
            light.SetShadows(i == 0 ? 1 : 0);
        }
        for (int i = 0; i < kObjects; ++i)
            objects.push_back(std::make_unique<LitObject>(
                AABB(Vector3f(spread(random), 0, spread(random)), Vector3f(0.5f, 0.5f, 0.5f))));
    }

    RenderSettings* settings;
    std::vector<std::unique_ptr<LitObject>> objects;
};

LitScene& GetLitScene()
{
    // Built on the first call and kept until exit. Both benchmarks call this before their loops,
    // so the build is never timed.
    static LitScene scene;
    return scene;
}

void BM_CollectLightsForObject(benchmark::State& state)
{
    LitScene& scene = GetLitScene();
    const LightManager& manager = scene.settings->GetLightManager();
    GrowableBuffer scratch;
    for (auto _ : state)
    {
        for (const auto& object : scene.objects)
        {
            const int count = manager.CollectLightsForObject(
                object->renderer.GetSceneNode().worldAABB, object->visible.localAABB,
                object->visible.worldMatrix, 1.0f, 1u, scratch, false);
            benchmark::DoNotOptimize(count);
            // Each object's collection starts with an empty buffer.
            scratch.ShrinkTo(0);
        }
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}

void BM_FindForwardLightsForObject(benchmark::State& state)
{
    LitScene& scene = GetLitScene();
    const LightManager& manager = scene.settings->GetLightManager();
    GrowableBuffer scratch, output;
    // The frame is a lambda so that the same work can run once to warm up and then be handed to
    // the allocation counter.
    const auto frame = [&]
    {
        // Emptied once per frame, not per object, so one buffer serves all 2,000 calls.
        output.ShrinkTo(0);
        for (const auto& object : scene.objects)
            manager.FindForwardLightsForObject(object->renderer.GetSceneNode(), false, false, 2, false,
                                               ColorRGBAf(0.2f, 0.2f, 0.2f, 1), output, scratch);
        benchmark::DoNotOptimize(output.At<ForwardLightsBlock>(0));
    };
    // The buffers grow in the first frame; later frames reuse them.
    frame();
    long allocations = 0;
    for (auto _ : state)
        allocations += benchalloc::CountAllocationsOf(frame);
    state.SetItemsProcessed(state.iterations() * kObjects);
    // The mean over the timed frames: 50 allocations in 100 frames would show as 0.5, which
    // integer division would turn into 0.
    state.counters["allocations_per_frame"] = double(allocations) / double(state.iterations());
}
} // namespace

BENCHMARK(BM_CollectLightsForObject)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindForwardLightsForObject)->Unit(benchmark::kMicrosecond);
