// Gathering a directional light's shadow casters among 5,000 renderers
// (each slot's material looked up, its caster pass found, visible nodes
// refreshed, the caster bounds grown) against a bare loop testing each
// world box against the six frustum planes, in one run.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderLoops/ShadowMaps.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Tests/Runtime/Camera/ShadowCullSetup.h"
#include "Tests/Runtime/Camera/StubRenderer.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace
{
// Measures the engine's shadow caster culling against the least work that a frustum test alone
// would need. CasterScene starts the object model and fills the scene with renderers, keeping a
// plain copy of their boxes. Both benchmarks share that one static instance, so the culling call
// and the bare loop see the same boxes and the same cull data. Each reports how many objects it
// kept beside its time.
constexpr int kRenderers = 5000;

// All renderers point to the same material, which they do not own.
class CasterRenderer : public StubRenderer
{
public:
    CasterRenderer(const AABB& bounds, Material* material) : StubRenderer(bounds), m_Material(material) {}
    int GetMaterialCount() const override { return 1; }
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>(m_Material); }

private:
    Material* m_Material;
};

// Boxes spread around a camera at the origin looking down -z with a
// shadow distance of 150; about a quarter lie in its frustum.
struct CasterScene
{
    CasterScene()
    {
        StartObjectModel<GameObject, Transform, Light, Shader, Material, Mivra::Scene>();
        FillManagerClassIDs(GetManagerTable());
        scene = NewObject<Mivra::Scene>();
        SetManagerInSlot(kSceneSlot, scene);
        // The caster pass is the second one, so the search for it has to go past a pass without
        // tags.
        material = Material::CreateMaterialFromShaderText(
            "Shader \"Caster\" { SubShader { Pass { } Pass { Tags { \"LightMode\" = \"ShadowCaster\" } } } }",
            0);
        light = CreateGameObjectWithComponents("Sun", {"Transform", "Light"})->QueryComponent<Light>();
        light->SetType(kLightDirectional);
        data = MakeShadowCullData(1000);
        data.cascadeCount = 4;
        // The fixed seed repeats the same boxes on every run of a build, which keeps timings and
        // counters comparable.
        std::mt19937 random(3);
        std::uniform_real_distribution<float> spread(-500, 500);
        for (int i = 0; i < kRenderers; ++i)
        {
            // C++ leaves the order of these three draws open, so another compiler may assign them
            // to different axes.
            const AABB box(Vector3f(spread(random), spread(random), spread(random)), Vector3f(1, 1, 1));
            boxes.push_back(box);
            // Held by pointer, so a renderer's address stays the same while the vector grows; the
            // scene is given a reference to it.
            renderers.push_back(std::make_unique<CasterRenderer>(box, material));
            // Set before AddRenderer, so the node already has its box when the scene receives it.
            renderers.back()->GetSceneNode().worldAABB = box;
            scene->AddRenderer(*renderers.back());
        }
    }

    Mivra::Scene* scene;
    Material* material;
    Light* light;
    ShadowCullData data;
    std::vector<AABB> boxes;
    std::vector<std::unique_ptr<CasterRenderer>> renderers;
};

CasterScene& GetCasterScene()
{
    static CasterScene scene;
    return scene;
}

void CullAndAddShadowCasters(benchmark::State& state)
{
    CasterScene& s = GetCasterScene();
    ShadowCasters casters;
    for (auto _ : state)
    {
        // Both lists are emptied together on each pass, so the counter after the loop shows the
        // casters of one pass and not a running total.
        casters.casters.clear();
        casters.parts.clear();
        // New for each pass, so the bounds do not start from those of the pass before.
        MinMaxBox bounds;
        CullShadowCasters(*s.light, bounds, casters, s.data, 1);
        benchmark::DoNotOptimize(bounds);
    }
    state.counters["casters"] = static_cast<double>(casters.casters.size());
}

void BareFrustumLoop(benchmark::State& state)
{
    CasterScene& s = GetCasterScene();
    // Points into s.boxes, which no longer changes once the scene is built. Clearing keeps the
    // capacity, so later passes need no allocation.
    std::vector<const AABB*> passed;
    for (auto _ : state)
    {
        passed.clear();
        for (const AABB& box : s.boxes)
        {
            if (TestAABBAgainstFrustum(box, s.data.frustumPlanes))
                passed.push_back(&box);
        }
        benchmark::DoNotOptimize(passed.data());
    }
    state.counters["in view"] = static_cast<double>(passed.size());
}
} // namespace

BENCHMARK(CullAndAddShadowCasters);
BENCHMARK(BareFrustumLoop);
