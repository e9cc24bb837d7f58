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
    for (std::size_t i = 0; i < range.count; ++i)
        *out++ = static_cast<std::uint16_t>(source[i] - rebase);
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
    // Absent channels keep their room in the vertex (a batch never asks for them).
    auto source = [&](std::uint32_t bit, const auto& channel)
    { return (channels & bit) != 0 && !channel.empty() ? channel.data() + first : nullptr; };
    const bool wantPositions = (channels & kMeshChannelVertex) != 0;
    const bool wantNormals = (channels & kMeshChannelNormal) != 0;
    const bool wantColors = (channels & kMeshChannelColor) != 0;
    const bool wantUV = (channels & kMeshChannelUV) != 0;
    const bool wantUV1 = (channels & kMeshChannelUV1) != 0;
    const Vector3f* positions = source(kMeshChannelVertex, mesh.m_Vertices);
    const Vector3f* normals = source(kMeshChannelNormal, mesh.m_Normals);
    const ColorRGBA32* colors = source(kMeshChannelColor, mesh.m_Colors);
    const Vector2f* uv = source(kMeshChannelUV, mesh.m_UV);
    // The first set stands in for a missing second one.
    const Vector2f* uv1 = source(kMeshChannelUV1, mesh.m_UV1.empty() ? mesh.m_UV : mesh.m_UV1);
    const ColorRGBA32 white(255, 255, 255, 255);
    // The matrix columns; x86_64 always has SSE2.
    const __m128 c0 = _mm_loadu_ps(matrix.m_Data);
    const __m128 c1 = _mm_loadu_ps(matrix.m_Data + 4);
    const __m128 c2 = _mm_loadu_ps(matrix.m_Data + 8);
    const __m128 c3 = _mm_loadu_ps(matrix.m_Data + 12);
    auto turn = [&](const Vector3f& v)
    {
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, _mm_set1_ps(v.x)), _mm_mul_ps(c1, _mm_set1_ps(v.y))),
                          _mm_mul_ps(c2, _mm_set1_ps(v.z)));
    };
    // Four lanes are stored where the fourth lands on bytes written next;
    // only the last vector of the chunk must not reach past it.
    const int stride = GetVertexStride(channels & kBatchedChannels);
    std::uint8_t* const end = output.vertices + count * stride;
    auto store3 = [end](std::uint8_t* to, __m128 value)
    {
        if (to + 4 * sizeof(float) <= end)
        {
            _mm_storeu_ps(reinterpret_cast<float*>(to), value);
            return;
        }
        float lanes[4];
        _mm_storeu_ps(lanes, value);
        std::memcpy(to, lanes, 3 * sizeof(float));
    };
    std::uint8_t* out = output.vertices;
    for (int v = 0; v < count; ++v)
    {
        if (wantPositions)
        {
            store3(out, _mm_add_ps(turn(positions[v]), c3));
            out += 3 * sizeof(float);
        }
        if (wantNormals)
        {
            if (normals != nullptr)
                store3(out, turn(normals[v]));
            out += 3 * sizeof(float);
        }
        if (wantColors)
        {
            std::memcpy(out, colors != nullptr ? &colors[v] : &white, sizeof(ColorRGBA32));
            out += sizeof(ColorRGBA32);
        }
        if (wantUV)
        {
            if (uv != nullptr)
                std::memcpy(out, &uv[v], sizeof(Vector2f));
            out += sizeof(Vector2f);
        }
        if (wantUV1)
        {
            if (uv1 != nullptr)
                std::memcpy(out, &uv1[v], sizeof(Vector2f));
            out += sizeof(Vector2f);
        }
    }
    output.vertices = out;
    std::uint16_t* const indicesBegin = output.indices - output.indexCount;
    std::uint16_t* indices = output.indices;
    CopyIndices(mesh, subMesh, indicesBegin, indices, first - output.vertexCount);
    output.indexCount += static_cast<int>(indices - output.indices);
    output.indices = indices;
    output.vertexCount += count;
}
} // namespace DynamicBatch
