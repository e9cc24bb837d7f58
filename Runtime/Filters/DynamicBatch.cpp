#include "Runtime/Filters/DynamicBatch.h"

#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Utilities/PlayerLog.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <immintrin.h>
#include <memory>

namespace DynamicBatch
{
namespace
{
// Copies the sub-mesh's indices, each minus `rebase`, after the strip joint
// when one is needed.
void CopyIndices(const Mesh& mesh, std::size_t subMesh, const std::uint16_t* begin, std::uint16_t*& out,
                 int rebase)
{
    const Mesh::IndexRange range = mesh.GetSubMeshIndices(subMesh);
    if (range.count == 0)
        return;
    const auto* source = reinterpret_cast<const std::uint16_t*>(mesh.m_IndexBuffer.data()) + range.first;
    const bool strip = mesh.GetSubMesh(subMesh).isTriStrip != 0;
    // A strip joins what is there through two degenerate triangles.
    if (strip && out != begin)
    {
        const auto first = static_cast<std::uint16_t>(source[0] - rebase);
        const std::uint16_t last = out[-1];
        *out++ = last;
        *out++ = first;
    }
    // Sixteen at a time, the last sixteen overlapping the ones before rather
    // than a scalar tail (eight likewise for shorter lists); the difference
    // wraps as the 16-bit one does. A vector type rather than intrinsics, so
    // that the builds with AVX2 take 256-bit registers.
    std::uint16_t* to = out;
    const std::size_t count = range.count;
    auto rebaseLanes = [&]<std::size_t kLanes>(std::size_t i)
    {
        using Lanes [[gnu::vector_size(kLanes * 2)]] = std::uint16_t;
        Lanes indices;
        std::memcpy(&indices, source + i, sizeof(indices));
        indices -= static_cast<std::uint16_t>(rebase);
        std::memcpy(to + i, &indices, sizeof(indices));
    };
    std::size_t i = 0;
    if (count >= 16)
    {
        for (; i + 16 <= count; i += 16)
            rebaseLanes.template operator()<16>(i);
        if (i < count)
            rebaseLanes.template operator()<16>(count - 16);
    }
    else if (count >= 8)
    {
        rebaseLanes.template operator()<8>(0);
        rebaseLanes.template operator()<8>(count - 8);
    }
    else
        for (; i < count; ++i)
            to[i] = static_cast<std::uint16_t>(source[i] - rebase);
    out = to + range.count;
    // An odd strip ends on its last index again, so that the next one starts
    // with the same winding.
    if (strip && count % 2 != 0)
    {
        *out = out[-1];
        ++out;
    }
}

// One channel of vectors to write at the stride, turned by the matrix (and
// moved by it for positions); absent when `in` is null. The first `fours`
// vectors are stored with four lanes, the fourth landing on bytes written
// after (a later channel, or the next vertex's position); the rest with
// three. With colours, the colour then takes the fourth lane.
struct VectorPass
{
    const Vector3f* in = nullptr;
    std::uint8_t* out = nullptr;
    int fours = 0;
    const ColorRGBA32* colours = nullptr;
    std::size_t colourStep = 0; // 0 repeats the first (eight alike)
};

// The positions' and the normals' pass of one append.
struct VectorPasses
{
    VectorPass positions;
    VectorPass normals;
    int count;
    int stride;
};

// The vectors from `v` on, one at a time; inlined into each build below so
// that it takes that build's instructions.
template <bool kPoints>
[[gnu::always_inline]] inline void TransformOneByOne(const VectorPass& pass, const VectorPasses& passes,
                                                     const Matrix4x4f& matrix, int v)
{
    if (pass.in == nullptr)
        return;
    const __m128 c0 = _mm_loadu_ps(matrix.m_Data);
    const __m128 c1 = _mm_loadu_ps(matrix.m_Data + 4);
    const __m128 c2 = _mm_loadu_ps(matrix.m_Data + 8);
    const __m128 c3 = _mm_loadu_ps(matrix.m_Data + 12);
    auto turn = [&](const Vector3f& value)
    {
        const __m128 sum =
            _mm_add_ps(_mm_mul_ps(c0, _mm_set1_ps(value.x)), _mm_mul_ps(c1, _mm_set1_ps(value.y)));
        const __m128 turned = _mm_add_ps(sum, _mm_mul_ps(c2, _mm_set1_ps(value.z)));
        return kPoints ? _mm_add_ps(turned, c3) : turned;
    };
    const std::size_t stride = std::size_t(passes.stride);
    std::uint8_t* const first = pass.out + std::size_t(v) * stride;
    std::uint8_t* out = first;
    int i = v;
    for (; i < pass.fours; ++i, out += stride)
        _mm_storeu_ps(reinterpret_cast<float*>(out), turn(pass.in[i]));
    for (; i < passes.count; ++i, out += stride)
    {
        float lanes[4];
        _mm_storeu_ps(lanes, turn(pass.in[i]));
        std::memcpy(out, lanes, 3 * sizeof(float));
    }
    if (pass.colours == nullptr)
        return;
    const auto* colour =
        reinterpret_cast<const std::uint8_t*>(pass.colours) + std::size_t(v) * pass.colourStep;
    for (out = first + sizeof(Vector3f); v < passes.count; ++v, out += stride, colour += pass.colourStep)
        std::memcpy(out, colour, sizeof(ColorRGBA32));
}

// Both passes from vertex `v` on.
[[gnu::always_inline]] inline void TransformBothOneByOne(const VectorPasses& passes, const Matrix4x4f& matrix,
                                                         int v)
{
    TransformOneByOne<true>(passes.positions, passes, matrix, v);
    TransformOneByOne<false>(passes.normals, passes, matrix, v);
}

void TransformVectorsBase(const VectorPasses& passes, const Matrix4x4f& matrix)
{
    TransformBothOneByOne(passes, matrix, 0);
}

// Eight colours from vertex `v` on, as floats' bits; `otherwise` without them
// (unless known to be there).
template <bool kThere = false>
[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m256 ColoursOf(const VectorPass& pass, int v,
                                                                        __m256 otherwise)
{
    if (!kThere && pass.colours == nullptr)
        return otherwise;
    return _mm256_loadu_ps(reinterpret_cast<const float*>(
        reinterpret_cast<const std::uint8_t*>(pass.colours) + std::size_t(v) * pass.colourStep));
}

// Eight rows a and b paired: a0 b0 a1 b1 | a4 b4 a5 b5 and a2 b2 a3 b3 | a6 b6 a7 b7.
[[gnu::target("avx2,fma"), gnu::always_inline]] inline void Pair(__m256 a, __m256 b, __m256& low,
                                                                 __m256& high)
{
    low = _mm256_unpacklo_ps(a, b);
    high = _mm256_unpackhi_ps(a, b);
}

// Two pairings of rows a b and c d made into four lanes a b c d of the vertices
// k | k + 4.
[[gnu::target("avx2,fma"), gnu::always_inline]] inline void Quads(__m256 ab0, __m256 cd0, __m256 ab1,
                                                                  __m256 cd1, __m256 (&out)[4])
{
    out[0] = _mm256_shuffle_ps(ab0, cd0, _MM_SHUFFLE(1, 0, 1, 0));
    out[1] = _mm256_shuffle_ps(ab0, cd0, _MM_SHUFFLE(3, 2, 3, 2));
    out[2] = _mm256_shuffle_ps(ab1, cd1, _MM_SHUFFLE(1, 0, 1, 0));
    out[3] = _mm256_shuffle_ps(ab1, cd1, _MM_SHUFFLE(3, 2, 3, 2));
}

// AVX2 with FMA, eight vertices at a time in structure-of-arrays form, the
// rest one by one. Each component is worked out with the arithmetic of the
// one-by-one loop (so the bytes are the same): the 24 floats of eight vectors
// are loaded in 128-bit halves and spread into x, y and z, the matrix entries
// broadcast once, then transposed back to rows. With both passes (the normals
// right after the positions), a 32-byte row per vertex (position, normal,
// colour or what lies after them, which later stores write), the chunk's last
// vertex cut to its stride; else a 16-byte row per vertex and pass, while the
// pass may store four lanes.
[[gnu::target("avx2,fma")]] void TransformVectorsWide(const VectorPasses& given, const Matrix4x4f& matrix)
{
    // A copy the stores cannot alias, kept in registers.
    const VectorPasses passes = given;
    const VectorPass& positions = passes.positions;
    const VectorPass& normals = passes.normals;
    const float* const m = matrix.m_Data;
    const __m256 m00 = _mm256_set1_ps(m[0]), m01 = _mm256_set1_ps(m[4]), m02 = _mm256_set1_ps(m[8]);
    const __m256 m10 = _mm256_set1_ps(m[1]), m11 = _mm256_set1_ps(m[5]), m12 = _mm256_set1_ps(m[9]);
    const __m256 m20 = _mm256_set1_ps(m[2]), m21 = _mm256_set1_ps(m[6]), m22 = _mm256_set1_ps(m[10]);
    const __m256 t0 = _mm256_set1_ps(m[12]), t1 = _mm256_set1_ps(m[13]), t2 = _mm256_set1_ps(m[14]);
    const std::size_t stride = std::size_t(passes.stride);
    const std::size_t step = stride / sizeof(float);
    struct Turned
    {
        __m256 x, y, z;
    };
    auto turn = [&](const Vector3f* values, bool points) __attribute__((target("avx2,fma"), always_inline))
    {
        const float* in = &values->x;
        auto pair = [in](int low, int high) __attribute__((target("avx2,fma"), always_inline))
        {
            return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(in + low)),
                                        _mm_loadu_ps(in + high), 1);
        };
        // x0 y0 z0 x1 | x4 y4 z4 x5, y1 z1 x2 y2 | y5 z5 x6 y6, z2 x3 y3 z3 | z6 x7 y7 z7
        const __m256 m03 = pair(0, 12), m14 = pair(4, 16), m25 = pair(8, 20);
        const __m256 xy = _mm256_shuffle_ps(m14, m25, _MM_SHUFFLE(2, 1, 3, 2));
        const __m256 yz = _mm256_shuffle_ps(m03, m14, _MM_SHUFFLE(1, 0, 2, 1));
        const __m256 x = _mm256_shuffle_ps(m03, xy, _MM_SHUFFLE(2, 0, 3, 0));
        const __m256 y = _mm256_shuffle_ps(yz, xy, _MM_SHUFFLE(3, 1, 2, 0));
        const __m256 z = _mm256_shuffle_ps(yz, m25, _MM_SHUFFLE(3, 0, 3, 1));
        auto row = [&](__m256 a, __m256 b, __m256 c, __m256 t)
            __attribute__((target("avx2,fma"), always_inline))
        {
            const __m256 sum = _mm256_fmadd_ps(c, z, _mm256_fmadd_ps(b, y, _mm256_mul_ps(a, x)));
            return points ? _mm256_add_ps(sum, t) : sum;
        };
        return Turned{row(m00, m01, m02, t0), row(m10, m11, m12, t1), row(m20, m21, m22, t2)};
    };
    int v = 0;
    // The row loop, with the stride of the usual batch (position, normal,
    // colour) known when compiled.
    auto rows = [&]<std::size_t kStep>() __attribute__((target("avx2,fma"), always_inline))
    {
        const std::size_t by = kStep != 0 ? kStep : step; // 0: the stride given
        float* out = reinterpret_cast<float*>(positions.out);
        for (; v + 8 <= passes.count; v += 8)
        {
            const Turned p = turn(positions.in + v, true);
            const Turned n = turn(normals.in + v, false);
            // The usual stride is that of a colour after the normals.
            const __m256 w = ColoursOf<kStep != 0>(normals, v, n.z);
            __m256 xy0, xy1, zx0, zx1, yz0, yz1, ww0, ww1;
            Pair(p.x, p.y, xy0, xy1);
            Pair(p.z, n.x, zx0, zx1);
            Pair(n.y, n.z, yz0, yz1);
            Pair(w, w, ww0, ww1);
            __m256 front[4], back[4];
            Quads(xy0, zx0, xy1, zx1, front);
            Quads(yz0, ww0, yz1, ww1, back);
            // In vertex order: lanes past a vertex land on bytes a later store writes.
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k, out += by)
                _mm256_storeu_ps(out, _mm256_insertf128_ps(front[k], _mm256_castps256_ps128(back[k]), 1));
#pragma GCC unroll 4
            for (int k = 0; k < 3; ++k, out += by)
                _mm256_storeu_ps(out, _mm256_permute2f128_ps(front[k], back[k], 0x31));
            const __m256 row7 = _mm256_permute2f128_ps(front[3], back[3], 0x31);
            if (v + 8 < passes.count)
                _mm256_storeu_ps(out, row7);
            else // the chunk's last vertex: to its stride, or all eight lanes
                _mm256_maskstore_ps(out,
                                    _mm256_cmpgt_epi32(_mm256_set1_epi32(int(std::min<std::size_t>(by, 8))),
                                                       _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)),
                                    row7);
            out += by;
        }
    };
    if (positions.in != nullptr && normals.in != nullptr)
    {
        if (step == 7)
            rows.template operator()<(sizeof(Vector3f) * 2 + sizeof(ColorRGBA32)) / sizeof(float)>();
        else
            rows.template operator()<0>();
    }
    else
    {
        auto fours = [](const VectorPass& pass, int all) { return pass.in == nullptr ? all : pass.fours; };
        const int grouped = std::min(fours(positions, passes.count), fours(normals, passes.count));
        auto write = [&](const VectorPass& pass, bool points, int v)
            __attribute__((target("avx2,fma"), always_inline))
        {
            if (pass.in == nullptr)
                return;
            const Turned t = turn(pass.in + v, points);
            __m256 xy0, xy1, zw0, zw1, rows[4];
            Pair(t.x, t.y, xy0, xy1);
            Pair(t.z, ColoursOf(pass, v, t.z), zw0, zw1);
            Quads(xy0, zw0, xy1, zw1, rows);
            // In vertex order: a fourth lane lands on bytes a later store writes.
            auto* out = reinterpret_cast<float*>(pass.out + std::size_t(v) * stride);
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k)
                _mm_storeu_ps(out + std::size_t(k) * step, _mm256_castps256_ps128(rows[k]));
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k)
                _mm_storeu_ps(out + std::size_t(k + 4) * step, _mm256_extractf128_ps(rows[k], 1));
        };
        for (; v + 8 <= grouped; v += 8)
        {
            write(positions, true, v);
            write(normals, false, v);
        }
    }
    if (v < passes.count)
        TransformBothOneByOne(passes, matrix, v);
}

// `size` bytes per vertex from `in` (a step of 0 repeats one value).
template <class T> void CopyAtStride(const T* in, std::size_t step, int count, std::uint8_t* out, int stride)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(in);
    for (int v = 0; v < count; ++v, out += stride, bytes += step)
        std::memcpy(out, bytes, sizeof(T));
}
// The append, with the transform of one build below, for the given channels.
template <void (*kTransform)(const VectorPasses&, const Matrix4x4f&)>
[[gnu::always_inline]] inline void AppendMeshLaidOut(Mesh& mesh, std::size_t subMesh,
                                                     const Matrix4x4f& matrix, std::uint32_t channels,
                                                     Output& output)
{
    const SubMesh& sub = mesh.GetSubMesh(subMesh);
    const int first = static_cast<int>(sub.firstVertex);
    const int count = static_cast<int>(sub.vertexCount);
    // Where each requested channel lands in the vertex. Absent channels keep
    // their room (a batch never asks for them).
    int stride = 0;
    auto place = [&](std::uint32_t bit, int size) -> std::uint8_t*
    {
        if ((channels & bit) == 0)
            return nullptr;
        std::uint8_t* at = output.vertices + stride;
        stride += size;
        return at;
    };
    std::uint8_t* const positions = place(kMeshChannelVertex, sizeof(Vector3f));
    std::uint8_t* const normals = place(kMeshChannelNormal, sizeof(Vector3f));
    std::uint8_t* const colours = place(kMeshChannelColor, sizeof(ColorRGBA32));
    std::uint8_t* const uv = place(kMeshChannelUV, sizeof(Vector2f));
    std::uint8_t* const uv1 = place(kMeshChannelUV1, sizeof(Vector2f));

    // Eight, for the transforms' eight-vertex loads.
    static constexpr ColorRGBA32 white(255, 255, 255, 255);
    static constexpr ColorRGBA32 whites[8] = {white, white, white, white, white, white, white, white};
    const bool hasColours = !mesh.m_Colors.empty();
    const ColorRGBA32* const colourValues = hasColours ? mesh.m_Colors.data() + first : whites;
    const std::size_t colourStep = hasColours ? sizeof(ColorRGBA32) : 0;
    // One pass per channel, in vertex order. The colour rides in the fourth
    // lane of the vectors right before it; else the positions' fourth lane
    // lands on the normals, or on the next vertex's position, and the
    // normals' on a later channel, when the vertex has one.
    const bool colourOnNormals = colours != nullptr && normals != nullptr && !mesh.m_Normals.empty();
    const bool colourOnPositions =
        colours != nullptr && normals == nullptr && positions != nullptr && !mesh.m_Vertices.empty();
    auto pass = [&](const std::vector<Vector3f>& values, std::uint8_t* out, bool followed, bool carry)
    {
        VectorPass made;
        if (out == nullptr || values.empty())
            return made;
        made.in = values.data() + first;
        made.out = out;
        made.fours = carry || followed ? count : 0;
        if (carry)
        {
            made.colours = colourValues;
            made.colourStep = colourStep;
        }
        return made;
    };
    const bool afterNormals = colours != nullptr || uv != nullptr || uv1 != nullptr;
    VectorPass positionPass =
        pass(mesh.m_Vertices, positions, normals != nullptr || afterNormals, colourOnPositions);
    // Alone in the vertex, a position's fourth lane lands on the next one's.
    if (positionPass.in != nullptr && stride == int(sizeof(Vector3f)))
        positionPass.fours = count - 1;
    kTransform({positionPass, pass(mesh.m_Normals, normals, afterNormals, colourOnNormals), count, stride},
               matrix);
    if (colours != nullptr && !colourOnNormals && !colourOnPositions)
        CopyAtStride(colourValues, colourStep, count, colours, stride);
    auto copy = [&](const std::vector<Vector2f>& values, std::uint8_t* out)
    {
        if (out != nullptr && !values.empty())
            CopyAtStride(values.data() + first, sizeof(Vector2f), count, out, stride);
    };
    copy(mesh.m_UV, uv);
    // The first set stands in for a missing second one.
    copy(mesh.m_UV1.empty() ? mesh.m_UV : mesh.m_UV1, uv1);
    output.vertices += count * stride;
    std::uint16_t* const indicesBegin = output.indices - output.indexCount;
    std::uint16_t* indices = output.indices;
    CopyIndices(mesh, subMesh, indicesBegin, indices, first - output.vertexCount);
    output.indexCount += static_cast<int>(indices - output.indices);
    output.indices = indices;
    output.vertexCount += count;
}

// The usual batch's channels (position, normal, colour) built apart, so
// their layout is worked out when compiled.
template <void (*kTransform)(const VectorPasses&, const Matrix4x4f&)>
[[gnu::always_inline]] inline void AppendMeshWith(Mesh& mesh, std::size_t subMesh, const Matrix4x4f& matrix,
                                                  std::uint32_t channels, Output& output)
{
    constexpr std::uint32_t kUsual = kMeshChannelVertex | kMeshChannelNormal | kMeshChannelColor;
    if (channels == kUsual)
        AppendMeshLaidOut<kTransform>(mesh, subMesh, matrix, kUsual, output);
    else
        AppendMeshLaidOut<kTransform>(mesh, subMesh, matrix, channels, output);
}

void AppendMeshBase(Mesh& mesh, std::size_t subMesh, const Matrix4x4f& matrix, std::uint32_t channels,
                    Output& output)
{
    AppendMeshWith<TransformVectorsBase>(mesh, subMesh, matrix, channels, output);
}

// The whole append in one function, the transform inlined.
[[gnu::target("avx2,fma"), gnu::flatten]] void AppendMeshWide(Mesh& mesh, std::size_t subMesh,
                                                              const Matrix4x4f& matrix,
                                                              std::uint32_t channels, Output& output)
{
    AppendMeshWith<TransformVectorsWide>(mesh, subMesh, matrix, channels, output);
}

// The same with AVX-512's encodings and 32 registers (no spills).
[[gnu::target("arch=x86-64-v4"), gnu::flatten]] void AppendMeshAvx512(Mesh& mesh, std::size_t subMesh,
                                                                      const Matrix4x4f& matrix,
                                                                      std::uint32_t channels, Output& output)
{
    AppendMeshWith<TransformVectorsWide>(mesh, subMesh, matrix, channels, output);
}
} // namespace

std::uint16_t* EnsureBuffer()
{
    static std::unique_ptr<std::uint16_t[]> buffer(new std::uint16_t[kScratchIndexBytes / 2]);
    return buffer.get();
}

std::uint32_t AppendIndices(const Mesh& mesh, std::size_t subMesh, const std::uint16_t* begin,
                            std::uint16_t*& out)
{
    CopyIndices(mesh, subMesh, begin, out, 0);
    return mesh.GetSubMesh(subMesh).vertexCount;
}

namespace
{
using AppendFunction = void (*)(Mesh&, std::size_t, const Matrix4x4f&, std::uint32_t, Output&);

void PickAppend(Mesh& mesh, std::size_t subMesh, const Matrix4x4f& matrix, std::uint32_t channels,
                Output& output);

// The build for this machine, once the first append has picked it. A plain
// pointer rather than a guarded static: the check would cost as much as the
// rest of a small append's set-up.
std::atomic<AppendFunction> s_Append{PickAppend};

// Picked at the first call, not by the loader: a function the loader
// resolves runs before a sanitizer's runtime has started, and crashes it.
void PickAppend(Mesh& mesh, std::size_t subMesh, const Matrix4x4f& matrix, std::uint32_t channels,
                Output& output)
{
    __builtin_cpu_init();
    // The features of x86-64-v4 one by one: clang, which builds the fuzzers,
    // does not know the level's name here.
    const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                        __builtin_cpu_supports("avx512cd") && __builtin_cpu_supports("avx512dq") &&
                        __builtin_cpu_supports("avx512vl");
    const AppendFunction append = avx512 ? AppendMeshAvx512
                                  : __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")
                                      ? AppendMeshWide
                                      : AppendMeshBase;
    s_Append.store(append, std::memory_order_relaxed);
    append(mesh, subMesh, matrix, channels, output);
}

// A pass wants a channel the mesh lacks: a default stands in for it.
[[gnu::noinline, gnu::cold]] void PrintMissingChannels(std::uint32_t missing, std::uint32_t wanted)
{
    for (std::uint32_t bit = 1; bit <= kMeshChannelTangent; bit <<= 1)
        if ((missing & bit) != 0)
            ConsolePrintf("chns: %d req: %d\n", int(bit), int(wanted));
}
} // namespace

void AppendMesh(Mesh& mesh, std::size_t subMesh, const Matrix4x4f& matrix, std::uint32_t channels,
                Output& output)
{
    if (const std::uint32_t missing = channels & ~mesh.GetAvailableChannels(); missing != 0)
        PrintMissingChannels(missing, channels);
    s_Append.load(std::memory_order_relaxed)(mesh, subMesh, matrix, channels, output);
}
} // namespace DynamicBatch
