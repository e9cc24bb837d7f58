#include "Runtime/Camera/DynamicBatch.h"

#include "Runtime/Filters/Mesh/LodMesh.h"

#include <cstring>
#include <memory>

namespace DynamicBatch
{
namespace
{
constexpr std::uint32_t kBatchableChannels = 0x1F;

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
    channels &= kBatchableChannels;
    VertexBufferData source;
    mesh.FillVertexBufferDesc(source, channels);
    const SubMesh& sub = mesh.GetSubMesh(subMesh);
    const int first = static_cast<int>(sub.firstVertex);
    const int count = static_cast<int>(sub.vertexCount);
    const int stride = GetVertexStride(channels);
    // One channel at a time: tight loops over the vertices.
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if ((channels & (1u << channel)) == 0 || source.channels[channel] == nullptr)
            continue;
        const int size = GetVertexChannelSize(channel);
        const auto* from = static_cast<const std::uint8_t*>(source.channels[channel]) + first * size;
        std::uint8_t* to = output.vertices + GetChannelOffsetInVertex(channels, channel);
        if (channel == 0 || channel == 1)
        {
            const auto* vectors = reinterpret_cast<const Vector3f*>(from);
            for (int v = 0; v < count; ++v, to += stride)
            {
                const Vector3f moved =
                    channel == 0 ? matrix.MultiplyPoint3(vectors[v]) : matrix.MultiplyVector3(vectors[v]);
                std::memcpy(to, &moved, sizeof moved);
            }
        }
        else
        {
            for (int v = 0; v < count; ++v, to += stride, from += size)
                std::memcpy(to, from, size);
        }
    }
    output.vertices += count * stride;
    std::uint16_t* const indicesBegin = output.indices - output.indexCount;
    std::uint16_t* indices = output.indices;
    CopyIndices(mesh, subMesh, indicesBegin, indices, first - output.vertexCount);
    output.indexCount += static_cast<int>(indices - output.indices);
    output.indices = indices;
    output.vertexCount += count;
}
} // namespace DynamicBatch
