// The scene's cull of 20,000 renderers against a bare frustum test of the
// same boxes in an array, the expiry walk over those renderers against the
// cull, and 10,000 intermediate renderers made and cleared from their pool
// against the general heap, each pair in one run.
#include "Runtime/Camera/Culler.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Math/Intersection.h"
#include "Tests/Runtime/Camera/StubRenderer.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <new>
#include <random>
#include <vector>

namespace
{
constexpr int kRenderers = 20000;
constexpr int kIntermediates = 10000;

// Boxes spread around a camera at the origin looking down -z; about a
// quarter lie in its frustum.
struct CullScene
{
    // The object model has to be started before the scene object is made, and the scene is placed
    // in its manager slot before renderers are added.
    CullScene()
    {
        StartObjectModel<Mivra::Scene>();
        FillManagerClassIDs(GetManagerTable());
        scene = NewObject<Mivra::Scene>();
        SetManagerInSlot(kSceneSlot, scene);
        worldToClip.SetPerspective(60, 1, 0.3f, 1000);
        // The planes come from the same matrix the culler is given, so the bare loop tests against
        // the same frustum.
        ExtractProjectionPlanes(worldToClip, planes);
        // A fixed seed gives repeated runs of one build the same boxes, so their figures can be
        // compared.
        std::mt19937 random(3);
        std::uniform_real_distribution<float> spread(-500, 500);
        for (int i = 0; i < kRenderers; ++i)
        {
            const AABB box(Vector3f(spread(random), spread(random), spread(random)), Vector3f(1, 1, 1));
            boxes.push_back(box);
            // The scene is handed a reference to the stub, so each one has its own allocation: its
            // address stays put while the vector grows.
            renderers.push_back(std::make_unique<StubRenderer>(box));
            scene->AddRenderer(*renderers.back());
        }
    }

    Mivra::Scene* scene;
    Matrix4x4f worldToClip;
    Plane planes[6];
    std::vector<AABB> boxes;
    std::vector<std::unique_ptr<StubRenderer>> renderers;
    VisibleNodes visible;
    Culler culler;
    float offsets[32] = {};
};

CullScene& GetCullScene()
{
    static CullScene scene;
    return scene;
}

// Empties the shared list first, so that nodes from an earlier pass or benchmark don't add up.
void Cull(CullScene& s, int stamp)
{
    s.visible.clear();
    s.culler.Cull(Vector3f::zero, s.worldToClip, ~0u, s.offsets, nullptr, s.visible, true, stamp);
}

void CullRenderers(benchmark::State& state)
{
    CullScene& s = GetCullScene();
    // One untimed cull keeps first-pass costs, such as growing the visible list, out of the
    // figures.
    Cull(s, 1);
    for (auto _ : state)
        Cull(s, 1);
    state.counters["visible"] = static_cast<double>(s.visible.size());
}

void BareFrustumLoop(benchmark::State& state)
{
    CullScene& s = GetCullScene();
    // Clearing keeps the capacity, so the vector grows in the first pass and later passes reuse
    // its memory.
    std::vector<const AABB*> passed;
    for (auto _ : state)
    {
        passed.clear();
        for (const AABB& box : s.boxes)
        {
            if (TestAABBAgainstFrustum(box, s.planes))
                passed.push_back(&box);
        }
        benchmark::DoNotOptimize(passed.data());
    }
    // Reported under the same counter name as in CullRenderers, so the two results can be set side
    // by side.
    state.counters["visible"] = static_cast<double>(passed.size());
}

// Every node stays: the walk without releases.
void ExpireVisibleNodes(benchmark::State& state)
{
    CullScene& s = GetCullScene();
    // Fills the visible list with stamp 1, the number the walk below is also given. The two must
    // be changed together, or the walk may no longer keep every node.
    Cull(s, 1);
    for (auto _ : state)
        s.scene->ExpireVisibleNodes(1);
}

void IntermediateRenderersFromPool(benchmark::State& state)
{
    IntermediateRenderers list;
    for (auto _ : state)
    {
        // A plain new expression uses the class's own operator new where it has one, unlike the
        // global calls in the heap version.
        for (int i = 0; i < kIntermediates; ++i)
            list.push_back(new IntermediateRenderer(Matrix4x4f::identity, nullptr, {}, 0, true, true, 0));
        ClearIntermediateRenderers(list, 0);
    }
}

void IntermediateRenderersFromHeap(benchmark::State& state)
{
    IntermediateRenderers list;
    for (auto _ : state)
    {
        for (int i = 0; i < kIntermediates; ++i)
        {
            // The global operator new and the global placement form below both bypass any
            // allocation function of the class, so the block comes from the general heap.
            void* block = ::operator new(sizeof(IntermediateRenderer));
            list.push_back(::new (block)
                               IntermediateRenderer(Matrix4x4f::identity, nullptr, {}, 0, true, true, 0));
        }
        for (IntermediateRenderer* renderer : list)
        {
            // Destruction and release are separate steps to mirror the allocation. A plain delete
            // could pick the class's own operator delete, which did not hand out this block.
            renderer->~IntermediateRenderer();
            ::operator delete(renderer);
        }
        // The pointers are dangling by now, so they are dropped before the next pass appends new
        // ones.
        list.clear();
    }
}
} // namespace

BENCHMARK(CullRenderers);
BENCHMARK(BareFrustumLoop);
BENCHMARK(ExpireVisibleNodes);
BENCHMARK(IntermediateRenderersFromPool);
BENCHMARK(IntermediateRenderersFromHeap);
