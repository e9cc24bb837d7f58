#include "Runtime/Camera/DynamicBatch.h"

#include "Runtime/Filters/Mesh/LodMesh.h"

#include <cstring>
#include <emmintrin.h>
#include <memory>

namespace DynamicBatch
{
namespace
{
// Every channel but the tangents.
constexpr std::uint32_t kBatchedChannels = 0x1F;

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
    // Eight at a time; the difference wraps as the 16-bit one does.
    std::uint16_t* to = out;
    std::size_t i = 0;
    const __m128i by = _mm_set1_epi16(static_cast<short>(rebase));
    for (; i + 8 <= range.count; i += 8)
    {
        const __m128i indices = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_sub_epi16(indices, by));
    }
    for (; i < range.count; ++i)
        to[i] = static_cast<std::uint16_t>(source[i] - rebase);
    out = to + range.count;
}

// The vectors turned by the matrix, and moved by it for points, written at
// the stride. With `spill`, four lanes are stored where the fourth lands on
// bytes written after (the next channel, or the next vertex's first one);
// the last vector always takes three.
template <bool kPoints>
[[gnu::always_inline]] inline void TransformLoop(const Vector3f* in, int count, const Matrix4x4f& matrix,
                                                 bool spill, std::uint8_t* out, int stride)
{
    const __m128 c0 = _mm_loadu_ps(matrix.m_Data);
    const __m128 c1 = _mm_loadu_ps(matrix.m_Data + 4);
    const __m128 c2 = _mm_loadu_ps(matrix.m_Data + 8);
    const __m128 c3 = _mm_loadu_ps(matrix.m_Data + 12);
    auto turn = [&](const Vector3f& v)
    {
        const __m128 sum = _mm_add_ps(_mm_mul_ps(c0, _mm_set1_ps(v.x)), _mm_mul_ps(c1, _mm_set1_ps(v.y)));
        const __m128 turned = _mm_add_ps(sum, _mm_mul_ps(c2, _mm_set1_ps(v.z)));
        return kPoints ? _mm_add_ps(turned, c3) : turned;
    };
    auto store3 = [](std::uint8_t* to, __m128 value)
    {
        float lanes[4];
        _mm_storeu_ps(lanes, value);
        std::memcpy(to, lanes, 3 * sizeof(float));
    };
    const int spilled = spill ? count - 1 : 0;
    int v = 0;
    for (; v < spilled; ++v, out += stride)
        _mm_storeu_ps(reinterpret_cast<float*>(out), turn(in[v]));
    for (; v < count; ++v, out += stride)
        store3(out, turn(in[v]));
}

[[gnu::always_inline]] inline void TransformVectorsOf(const Vector3f* in, int count, const Matrix4x4f& matrix,
                                                      bool points, bool spill, std::uint8_t* out, int stride)
{
    if (points)
        TransformLoop<true>(in, count, matrix, spill, out, stride);
    else
        TransformLoop<false>(in, count, matrix, spill, out, stride);
}

void TransformVectorsBase(const Vector3f* in, int count, const Matrix4x4f& matrix, bool points, bool spill,
                          std::uint8_t* out, int stride)
{
    TransformVectorsOf(in, count, matrix, points, spill, out, stride);
}

// AVX2 with FMA: broadcasts from memory, fused multiply-adds.
[[gnu::target("avx2,fma")]] void TransformVectorsWide(const Vector3f* in, int count, const Matrix4x4f& matrix,
                                                      bool points, bool spill, std::uint8_t* out, int stride)
{
    TransformVectorsOf(in, count, matrix, points, spill, out, stride);
}

// Picked at the first call, not by the loader: a function the loader
// resolves runs before a sanitizer's runtime has started, and crashes it.
void TransformVectors(const Vector3f* in, int count, const Matrix4x4f& matrix, bool points, bool spill,
                      std::uint8_t* out, int stride)
{
    static const auto transform = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")
                                      ? TransformVectorsWide
                                      : TransformVectorsBase;
    transform(in, count, matrix, points, spill, out, stride);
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
    const int stride = GetVertexStride(channels & kBatchedChannels);
    // One pass per channel, in vertex order; absent channels keep their room
    // in the vertex (a batch never asks for them). The positions' fourth lane
    // lands on the normals, or on the next vertex's position; the normals'
    // on a later channel, when the vertex has one.
    const bool normalsSpill = (channels & (kMeshChannelColor | kMeshChannelUV | kMeshChannelUV1)) != 0;
    std::uint8_t* channel = output.vertices;
    auto wanted = [&](std::uint32_t bit, const auto& values, std::size_t size, auto&& write)
    {
        if ((channels & bit) == 0)
            return;
        if (!values.empty())
            write(values.data() + first, channel);
        channel += size;
    };
    wanted(kMeshChannelVertex, mesh.m_Vertices, sizeof(Vector3f),
           [&](const Vector3f* in, std::uint8_t* out)
           { TransformVectors(in, count, matrix, true, true, out, stride); });
    wanted(kMeshChannelNormal, mesh.m_Normals, sizeof(Vector3f),
           [&](const Vector3f* in, std::uint8_t* out)
           { TransformVectors(in, count, matrix, false, normalsSpill, out, stride); });
    if ((channels & kMeshChannelColor) != 0)
    {
        const ColorRGBA32 white(255, 255, 255, 255);
        if (mesh.m_Colors.empty())
            CopyAtStride(&white, 0, count, channel, stride);
        else
            CopyAtStride(mesh.m_Colors.data() + first, sizeof(ColorRGBA32), count, channel, stride);
        channel += sizeof(ColorRGBA32);
    }
    const auto copy = [&](const Vector2f* in, std::uint8_t* out)
    { CopyAtStride(in, sizeof(Vector2f), count, out, stride); };
    wanted(kMeshChannelUV, mesh.m_UV, sizeof(Vector2f), copy);
    // The first set stands in for a missing second one.
    wanted(kMeshChannelUV1, mesh.m_UV1.empty() ? mesh.m_UV : mesh.m_UV1, sizeof(Vector2f), copy);
    output.vertices += count * stride;
    std::uint16_t* const indicesBegin = output.indices - output.indexCount;
    std::uint16_t* indices = output.indices;
    CopyIndices(mesh, subMesh, indicesBegin, indices, first - output.vertexCount);
    output.indexCount += static_cast<int>(indices - output.indices);
    output.indices = indices;
    output.vertexCount += count;
}
} // namespace DynamicBatch
