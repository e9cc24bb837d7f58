// Building a camera-facing ribbon of 10,000 points (20,000 vertices) against
// copying the same 20,000 vertices with memcpy, the floor of writing them.
#include "Runtime/Filters/Misc/LineBuilder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Times three ways to fill a strip's vertex array, two vertices to a point: a plain copy, a ribbon
// without a gradient and a ribbon coloured by one. Both ribbon runs go through BuildWith, which
// makes its points and arrays before the timed loop. All three report points rather than vertices,
// so their rates compare directly.
constexpr int kPointCount = 10000;

std::vector<Vector3f> MakePoints()
{
    std::vector<Vector3f> points(kPointCount);
    for (int i = 0; i < kPointCount; ++i)
    {
        // Runs from 0 to 99.99, so the path sweeps from side to side while its depth grows from 20
        // to about 120.
        const float t = static_cast<float>(i) * 0.01f;
        points[i] = Vector3f(std::cos(t) * 10.0f, std::sin(t * 3.0f), 20.0f + t);
    }
    return points;
}

void BM_CopyStripVertices(benchmark::State& state)
{
    std::vector<LineVertex> source(2 * kPointCount);
    std::vector<LineVertex> target(2 * kPointCount);
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), source.size() * sizeof(LineVertex));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPointCount);
}
BENCHMARK(BM_CopyStripVertices);

void BuildWith(benchmark::State& state, const Gradient* gradient)
{
    const std::vector<Vector3f> points = MakePoints();
    std::vector<LineVertex> vertices(2 * kPointCount);
    Matrix4x4f camera;
    camera.SetTranslate(Vector3f(1, 2, -3));
    LineParameters parameters;
    parameters.outVertices = vertices.data();
    parameters.cameraTransform = camera;
    parameters.gradient = gradient;
    parameters.startWidth = 0.5f;
    parameters.endWidth = 2.0f;
    parameters.m_EndColor = ColorRGBA32(0, 0, 255, 0);
    for (auto _ : state)
    {
        MinMaxBox bounds;
        // The box lives for one iteration, so the pointer is set again each time and no bounds
        // carry over.
        parameters.outAABB = &bounds;
        BuildLineStrip(parameters, points.data(), kPointCount);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPointCount);
}

void BM_BuildLineStrip(benchmark::State& state)
{
    BuildWith(state, nullptr);
}
BENCHMARK(BM_BuildLineStrip);

// As trails build it: the colours from a five-key gradient.
void BM_BuildLineStripWithGradient(benchmark::State& state)
{
    Gradient gradient;
    // Alpha falls by 60 a key: 255, 195, 135, 75, 15. A sixth key would reach -45, which the cast
    // would wrap to 211.
    for (int i = 0; i < Gradient::kKeyCount; ++i)
        gradient.m_Color[i] = ColorRGBA32(255, 255, 255, static_cast<std::uint8_t>(255 - i * 60));
    BuildWith(state, &gradient);
}
BENCHMARK(BM_BuildLineStripWithGradient);
} // namespace
