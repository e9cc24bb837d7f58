#include "Runtime/Camera/DynamicBatch.h"

#include "Runtime/Filters/Mesh/LodMesh.h"

#include <algorithm>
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
    if (mesh.GetSubMesh(subMesh).isTriStrip != 0 && out != begin)
    {
        const auto first = static_cast<std::uint16_t>(source[0] - rebase);
        const std::uint16_t last = out[-1];
        *out++ = last;
        *out++ = first;
        if ((out - begin) % 2 != 0)
            *out++ = first;
    }
    // Eight at a time, the last eight overlapping the ones before rather than
    // a scalar tail; the difference wraps as the 16-bit one does.
    std::uint16_t* to = out;
    const std::size_t count = range.count;
    const __m128i by = _mm_set1_epi16(static_cast<short>(rebase));
    auto rebaseEight = [&](std::size_t i)
    {
        const __m128i indices = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_sub_epi16(indices, by));
    };
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8)
        rebaseEight(i);
    if (i < count && count >= 8)
        rebaseEight(count - 8);
    else
        for (; i < count; ++i)
            to[i] = static_cast<std::uint16_t>(source[i] - rebase);
    out = to + range.count;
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
    std::size_t colourStep = 0; // 0 repeats one colour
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

// AVX2 with FMA: broadcasts from memory, fused multiply-adds.
[[gnu::target("avx2,fma")]] void TransformVectorsWide(const VectorPasses& passes, const Matrix4x4f& matrix)
{
    TransformBothOneByOne(passes, matrix, 0);
}

// Four vertices at a time, one in each 128-bit lane, both passes in one loop
// with the arithmetic of the one-by-one loop (so the bytes are the same), as
// long as both may store four lanes; the rest one by one.
[[gnu::target("arch=x86-64-v4")]] void TransformVectorsAvx512(const VectorPasses& given,
                                                              const Matrix4x4f& matrix)
{
    // A copy the stores cannot alias, kept in registers.
    const VectorPasses passes = given;
    const __m512 c0 = _mm512_maskz_broadcast_f32x4(0xFFFF, _mm_loadu_ps(matrix.m_Data));
    const __m512 c1 = _mm512_maskz_broadcast_f32x4(0xFFFF, _mm_loadu_ps(matrix.m_Data + 4));
    const __m512 c2 = _mm512_maskz_broadcast_f32x4(0xFFFF, _mm_loadu_ps(matrix.m_Data + 8));
    const __m512 c3 = _mm512_maskz_broadcast_f32x4(0xFFFF, _mm_loadu_ps(matrix.m_Data + 12));
    // Vector shuffles rather than the intrinsics, whose GCC 12 forms warn.
    using Lanes = int __attribute__((vector_size(64)));
    const Lanes xs = {0, 0, 0, 0, 3, 3, 3, 3, 6, 6, 6, 6, 9, 9, 9, 9};
    const Lanes ys = xs + 1;
    const Lanes zs = xs + 2;
    const __m512i fourthLanes = _mm512_set_epi32(3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0);
    const __m128 none = _mm_setzero_ps();
    const std::size_t stride = std::size_t(passes.stride);
    auto write = [&](const VectorPass& pass, bool points, int v)
        __attribute__((target("arch=x86-64-v4"), always_inline))
    {
        if (pass.in == nullptr)
            return;
        const __m512 values = _mm512_maskz_loadu_ps(0x0FFF, &pass.in[v].x);
        __m512 turned = _mm512_mul_ps(c0, __builtin_shuffle(values, xs));
        turned = _mm512_fmadd_ps(c1, __builtin_shuffle(values, ys), turned);
        turned = _mm512_fmadd_ps(c2, __builtin_shuffle(values, zs), turned);
        if (points)
            turned = _mm512_add_ps(turned, c3);
        if (pass.colours != nullptr)
        {
            const auto* colour = reinterpret_cast<const std::uint8_t*>(pass.colours) + v * pass.colourStep;
            std::uint32_t one;
            std::memcpy(&one, colour, sizeof(one));
            const __m128i four = pass.colourStep == 0
                                     ? _mm_set1_epi32(static_cast<int>(one))
                                     : _mm_loadu_si128(reinterpret_cast<const __m128i*>(colour));
            turned = _mm512_mask_permutexvar_ps(turned, 0x8888, fourthLanes,
                                                _mm512_castps128_ps512(_mm_castsi128_ps(four)));
        }
        auto* out = reinterpret_cast<float*>(pass.out + std::size_t(v) * stride);
        _mm_storeu_ps(out, __builtin_shufflevector(turned, turned, 0, 1, 2, 3));
        _mm_storeu_ps(out + stride / 4, _mm512_mask_extractf32x4_ps(none, 0xF, turned, 1));
        _mm_storeu_ps(out + stride / 2, _mm512_mask_extractf32x4_ps(none, 0xF, turned, 2));
        _mm_storeu_ps(out + 3 * stride / 4, _mm512_mask_extractf32x4_ps(none, 0xF, turned, 3));
    };
    auto fours = [](const VectorPass& pass, int all) { return pass.in == nullptr ? all : pass.fours; };
    const int grouped = std::min(fours(passes.positions, passes.count), fours(passes.normals, passes.count));
    int v = 0;
    for (; v + 4 <= grouped; v += 4)
    {
        write(passes.positions, true, v);
        write(passes.normals, false, v);
    }
    TransformBothOneByOne(passes, matrix, v);
}

// Picked at the first call, not by the loader: a function the loader
// resolves runs before a sanitizer's runtime has started, and crashes it.
void TransformVectors(const VectorPasses& passes, const Matrix4x4f& matrix)
{
    static const auto transform = __builtin_cpu_supports("x86-64-v4") ? TransformVectorsAvx512
                                  : __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")
                                      ? TransformVectorsWide
                                      : TransformVectorsBase;
    transform(passes, matrix);
}

// `size` bytes per vertex from `in` (a step of 0 repeats one value).
template <class T> void CopyAtStride(const T* in, std::size_t step, int count, std::uint8_t* out, int stride)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(in);
    for (int v = 0; v < count; ++v, out += stride, bytes += step)
        std::memcpy(out, bytes, sizeof(T));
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

void AppendMesh(Mesh& mesh, std::size_t subMesh, const Matrix4x4f& matrix, std::uint32_t channels,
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

    static constexpr ColorRGBA32 white(255, 255, 255, 255);
    const bool hasColours = !mesh.m_Colors.empty();
    const ColorRGBA32* const colourValues = hasColours ? mesh.m_Colors.data() + first : &white;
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
    TransformVectors(
        {positionPass, pass(mesh.m_Normals, normals, afterNormals, colourOnNormals), count, stride}, matrix);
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
} // namespace DynamicBatch
