// The math primitives' hot paths, each next to a plain scalar loop over the
// same data: the four-lane matrix product, batch point transforms, the
// absolute-matrix box transform and the box-against-frustum test; and the
// general 4x4 inverse next to glm's.
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/ScaleKind.h"

#include <benchmark/benchmark.h>
#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
// Times matrix products, point and box transforms, general inverses and frustum tests over arrays
// of random input. Each benchmark reseeds the one shared engine, draws its input through the
// Random helpers and only then enters the timed loop. Paired benchmarks draw in the same order, so
// they work on equal data, and they report items of the same kind, so their rates compare
// directly.
constexpr int kMatrixCount = 256;
constexpr int kPointCount = 10000;
constexpr int kBoxCount = 100000;

// Every benchmark and its baseline start from the same data.
std::mt19937& Engine()
{
    static std::mt19937 engine;
    return engine;
}

// Must run before a benchmark draws anything. Without it the data would depend on how many numbers
// earlier benchmarks took from the shared engine, and running a subset of them would change the
// input.
void Reseed()
{
    Engine().seed(1234);
}

float Uniform(float min, float max)
{
    // A new distribution for each call keeps nothing between calls, so the values follow from the
    // engine's state and the order of the draws.
    return std::uniform_real_distribution<float>(min, max)(Engine());
}

Vector3f RandomVector(float range)
{
    return Vector3f(Uniform(-range, range), Uniform(-range, range), Uniform(-range, range));
}

Matrix4x4f RandomTRS()
{
    // The last component is at least 0.1, so the length cannot be zero when the quaternion is
    // normalized. The scales below stay between 0.5 and 2, which keeps the matrix invertible.
    const Quaternionf q =
        Normalize(Quaternionf(Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1), Uniform(0.1f, 1)));
    Matrix4x4f m;
    m.SetTRS(RandomVector(50), q, Vector3f(Uniform(0.5f, 2), Uniform(0.5f, 2), Uniform(0.5f, 2)));
    return m;
}

std::vector<Matrix4x4f> RandomMatrices(int count)
{
    std::vector<Matrix4x4f> matrices(count);
    for (Matrix4x4f& m : matrices)
        m = RandomTRS();
    return matrices;
}

// Projections of placed objects: full matrices, as the general inverse gets them.
std::vector<Matrix4x4f> RandomProjections(int count)
{
    std::vector<Matrix4x4f> matrices(count);
    for (Matrix4x4f& m : matrices)
    {
        Matrix4x4f projection;
        // The near distance is at most 1 and the far at least 100, so the two can never meet or
        // swap, whatever is drawn.
        projection.SetPerspective(Uniform(30, 90), Uniform(0.5f, 2), Uniform(0.1f, 1), Uniform(100, 1000));
        MultiplyMatrices4x4(projection, RandomTRS(), m);
    }
    return matrices;
}

std::vector<AABB> RandomBoxes(int count)
{
    // Centres fill a cube from -60 to 60 on each axis while the camera looks along -z only, so the
    // frustum tests meet boxes to keep as well as boxes to reject.
    std::vector<AABB> boxes(count);
    for (AABB& box : boxes)
        box = AABB(RandomVector(60), Vector3f(Uniform(0.1f, 3), Uniform(0.1f, 3), Uniform(0.1f, 3)));
    return boxes;
}

// A 60 degree camera at the origin looking down -z, near 0.3, far 100.
std::vector<Plane> Frustum()
{
    // Half the 60 degree angle gives c of about 0.866 and s of 0.5. The normals point inwards, so
    // inside is positive: (0, 0, -10) lies 5 from each side plane, 9.7 from the near and 90 from
    // the far. The point (10, 0, -10) gives -8.66 + 5 = -3.66 on the second plane and is outside.
    const float c = std::cos(kPI / 6), s = std::sin(kPI / 6);
    return {Plane(Vector3f(c, 0, -s), 0),  Plane(Vector3f(-c, 0, -s), 0),    Plane(Vector3f(0, c, -s), 0),
            Plane(Vector3f(0, -c, -s), 0), Plane(Vector3f(0, 0, -1), -0.3f), Plane(Vector3f(0, 0, 1), 100)};
}

// The output must not be one of the inputs: its elements are written while later sums still read
// both.
void NaiveMultiply(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a.Get(r, k) * b.Get(k, c);
            out.Get(r, c) = sum;
        }
}

void BM_Multiply4x4_NaiveLoop(benchmark::State& state)
{
    Reseed();
    const std::vector<Matrix4x4f> a = RandomMatrices(kMatrixCount), b = RandomMatrices(kMatrixCount);
    std::vector<Matrix4x4f> out(kMatrixCount);
    for (auto _ : state)
    {
        for (int i = 0; i < kMatrixCount; ++i)
            NaiveMultiply(a[i], b[i], out[i]);
        // Lets the output's address escape, so that the clobber after it makes the compiler treat
        // the results as read and keep the writes.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMatrixCount);
}
BENCHMARK(BM_Multiply4x4_NaiveLoop);

void BM_Multiply4x4_Lanes(benchmark::State& state)
{
    Reseed();
    // The same seed and the same order of draws give the pairs that the naive loop multiplies.
    const std::vector<Matrix4x4f> a = RandomMatrices(kMatrixCount), b = RandomMatrices(kMatrixCount);
    std::vector<Matrix4x4f> out(kMatrixCount);
    for (auto _ : state)
    {
        for (int i = 0; i < kMatrixCount; ++i)
            MultiplyMatrices4x4(a[i], b[i], out[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMatrixCount);
}
BENCHMARK(BM_Multiply4x4_Lanes);

void BM_TransformPoints_NaiveLoop(benchmark::State& state)
{
    Reseed();
    const Matrix4x4f m = RandomTRS();
    std::vector<Vector3f> in(kPointCount), out(kPointCount);
    for (Vector3f& p : in)
        p = RandomVector(10);
    for (auto _ : state)
    {
        for (int i = 0; i < kPointCount; ++i)
        {
            const float p[3] = {in[i].x, in[i].y, in[i].z};
            float r[3];
            for (int row = 0; row < 3; ++row)
            {
                // Starts from the translation in column 3 and adds the rotated and scaled point. A
                // matrix of translation, rotation and scale has a last row of 0, 0, 0, 1, so no
                // divide by w is needed.
                r[row] = m.Get(row, 3);
                for (int k = 0; k < 3; ++k)
                    r[row] += m.Get(row, k) * p[k];
            }
            out[i] = Vector3f(r[0], r[1], r[2]);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPointCount);
}
BENCHMARK(BM_TransformPoints_NaiveLoop);

void BM_TransformPoints_Batch(benchmark::State& state)
{
    Reseed();
    const Matrix4x4f m = RandomTRS();
    std::vector<Vector3f> in(kPointCount), out(kPointCount);
    for (Vector3f& p : in)
        p = RandomVector(10);
    for (auto _ : state)
    {
        // One call takes the whole array, where the baseline works point by point.
        m.TransformPoints(in.data(), out.data(), kPointCount);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPointCount);
}
BENCHMARK(BM_TransformPoints_Batch);

// The scale kind picks the form: the eight corners, or the absolute matrix.
void BM_TransformAABB(benchmark::State& state, int scaleKind)
{
    Reseed();
    const Matrix4x4f m = RandomTRS();
    const std::vector<AABB> boxes = RandomBoxes(kPointCount);
    std::vector<AABB> out(kPointCount);
    for (auto _ : state)
    {
        for (int i = 0; i < kPointCount; ++i)
            TransformAABB(boxes[i], m, scaleKind, out[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPointCount);
}
// Both runs use the same matrix, with its three scales drawn separately. The kind passed in is all
// that differs, so the gap in time comes from the form it picks.
BENCHMARK_CAPTURE(BM_TransformAABB, EightCorners, kNonUniformScale);
BENCHMARK_CAPTURE(BM_TransformAABB, AbsoluteMatrix, kUnitScale);

void BM_InvertGeneral(benchmark::State& state)
{
    Reseed();
    const std::vector<Matrix4x4f> in = RandomProjections(kMatrixCount);
    std::vector<Matrix4x4f> out(kMatrixCount);
    for (auto _ : state)
    {
        // The return value is consumed for each matrix, so no call can be dropped as unused.
        for (int i = 0; i < kMatrixCount; ++i)
            benchmark::DoNotOptimize(Matrix4x4f::InvertGeneral(in[i], out[i]));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMatrixCount);
}
BENCHMARK(BM_InvertGeneral);

// The same matrices, both column by column.
void BM_InvertGlmBaseline(benchmark::State& state)
{
    Reseed();
    const std::vector<Matrix4x4f> matrices = RandomProjections(kMatrixCount);
    std::vector<glm::mat4> in(kMatrixCount), out(kMatrixCount);
    // Each copy moves sixteen floats and needs no transpose, as both types store columns. It is
    // done ahead of the loop, so the conversion is not timed.
    for (int i = 0; i < kMatrixCount; ++i)
        std::memcpy(&in[i], matrices[i].m_Data, sizeof(glm::mat4));
    for (auto _ : state)
    {
        for (int i = 0; i < kMatrixCount; ++i)
            out[i] = glm::inverse(in[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMatrixCount);
}
BENCHMARK(BM_InvertGlmBaseline);

// The box is outside a plane when all eight of its corners are.
bool NaiveBoxInFrustum(const AABB& box, const Plane* planes)
{
    Vector3f corners[8];
    box.GetCorners(corners);
    // One plane with all corners behind it settles the answer, and the rest are skipped. The test
    // is conservative: a box beyond an edge of the frustum can have corners in front of every
    // single plane and still pass.
    for (int p = 0; p < 6; ++p)
    {
        bool allOutside = true;
        // A corner exactly on the plane has distance 0 and counts as inside. After the first
        // inside corner the short circuit skips the remaining distance calculations.
        for (const Vector3f& corner : corners)
            allOutside = allOutside && planes[p].GetDistanceToPoint(corner) < 0;
        if (allOutside)
            return false;
    }
    return true;
}

// The test is a template argument, so the compiler knows which function it calls and may inline
// it.
template <bool (*Test)(const AABB&, const Plane*)> void BM_Frustum(benchmark::State& state)
{
    Reseed();
    const std::vector<AABB> boxes = RandomBoxes(kBoxCount);
    const std::vector<Plane> planes = Frustum();
    int visible = 0;
    for (auto _ : state)
    {
        // Reset on each pass, so the counter reports the boxes kept in one pass and not a sum that
        // grows with the iterations. Both tests see the same boxes, so their counters can be
        // compared.
        visible = 0;
        for (const AABB& box : boxes)
            visible += Test(box, planes.data());
        benchmark::DoNotOptimize(visible);
    }
    state.counters["visible"] = visible;
    state.SetItemsProcessed(state.iterations() * kBoxCount);
}

// Gives the engine's test the exact signature that the template parameter requires.
bool FrustumTest(const AABB& box, const Plane* planes)
{
    return TestAABBAgainstFrustum(box, planes);
}
BENCHMARK(BM_Frustum<NaiveBoxInFrustum>)->Name("BM_Frustum_NaiveCorners");
BENCHMARK(BM_Frustum<FrustumTest>)->Name("BM_Frustum_TestAABBAgainstFrustum");
} // namespace
