/*
 * Hands out client memory for a batch of vertices and optional 16-bit indices, then draws it
 * straight from that memory. The calls go in order: GetChunk sizes the buffers and returns
 * pointers, the caller writes, ReleaseChunk checks the counts and works out the channel pointers,
 * and DrawChunk issues the call. The channel mask carries the outcome between them: zero makes
 * DrawChunk do nothing. A released chunk can be drawn more than once, until the next GetChunk
 * replaces its state.
 */
#include "Runtime/GfxDevice/opengl/DynamicNullVBO.h"

#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/VertexArraysGL.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Grows the buffer to at least the size; it never shrinks.
void Reserve(std::vector<std::uint8_t>& buffer, std::size_t size)
{
    // Growing swaps in a new zeroed vector and does not copy the old contents, so pointers from an
    // earlier chunk are no longer valid afterwards.
    if (size > buffer.size())
        buffer = std::vector<std::uint8_t>(size);
}
} // namespace

// Records the layout for the two later calls and returns pointers into the member buffers, which
// stay owned by this object. The index pointer is written only for an indexed type with a nonzero
// index count; otherwise the caller's variable keeps its old value.
bool DynamicNullVBO::GetChunk(std::uint32_t channelMask, int maxVertices, int maxIndices, int primitiveType,
                              void** outVertices, void** outIndices)
{
    m_Locked = true;
    m_ChannelMask = channelMask;
    m_PrimitiveType = primitiveType;
    m_Stride = GetVertexStride(channelMask);
    // A caller that gives no vertex count gets room for 8 vertices: with a stride of 24 bytes that
    // reserves 192.
    if (maxVertices == 0)
        maxVertices = 8;
    Reserve(m_VertexBuffer, std::size_t(m_Stride) * std::size_t(maxVertices));
    *outVertices = m_VertexBuffer.data();
    if (maxIndices != 0 && NeedsIndices(primitiveType))
    {
        // Indices are 16-bit, hence two bytes each, which matches GL_UNSIGNED_SHORT in DrawChunk.
        Reserve(m_IndexBuffer, std::size_t(maxIndices) * 2);
        *outIndices = m_IndexBuffer.data();
    }
    return true;
}

// Takes the counts really written, which may be below those asked for. Empty or out-of-range
// chunks clear the mask, so a following DrawChunk returns early.
void DynamicNullVBO::ReleaseChunk(int vertices, int indices)
{
    m_Locked = false;
    m_VertexCount = vertices;
    m_IndexCount = indices;
    if (vertices == 0 || (NeedsIndices(m_PrimitiveType) && indices == 0))
    {
        m_ChannelMask = 0;
        return;
    }
    // More than the chunk has room for was written, or indices point past
    // the vertices: the draw would read outside the buffers.
    const std::size_t vertexBytes = std::size_t(vertices) * std::size_t(m_Stride);
    // The array types pass without an index check. For the others the size test comes first, so
    // that GetMaxIndex scans only bytes inside the buffer. With 4 vertices and 6 indices, 12 index
    // bytes must fit and the highest index may be 3.
    const bool indicesFit =
        !NeedsIndices(m_PrimitiveType) || (std::size_t(indices) * 2 <= m_IndexBuffer.size() &&
                                           GetMaxIndex(m_IndexBuffer.data(), indices) < vertices);
    if (vertices < 0 || indices < 0 || vertexBytes > m_VertexBuffer.size() || !indicesFit)
    {
        ErrorString(
            FormatString("Dynamic vertex chunk of %d vertices and %d indices is out of range; nothing drawn",
                         vertices, indices));
        m_ChannelMask = 0;
        return;
    }
    // Vertices are interleaved, so each channel present points at its offset within the first
    // vertex, and absent channels get null. This is done only after the checks, when the buffer
    // holds the final data.
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        const bool present = m_ChannelMask & (1u << channel);
        m_Channels[channel] =
            present ? m_VertexBuffer.data() + GetChannelOffsetInVertex(m_ChannelMask, channel) : nullptr;
    }
}

void DynamicNullVBO::DrawChunk(const ChannelAssigns& channels)
{
    if (m_ChannelMask == 0)
        return;
    // With a vertex buffer bound, GL would read the array pointers as offsets into it; these are
    // client memory addresses.
    UnbindVertexBuffersARB();
    int strides[kShaderChannelCount];
    // One stride serves all channels because they lie interleaved in the same vertex.
    std::fill(std::begin(strides), std::end(strides), m_Stride);
    SetupVertexArraysForDrawGL(channels, m_ChannelMask, m_Channels, strides);
    const AbsoluteTime start = StartCountedDraw();
    GetGfxDevice().BeforeDrawCall();
    int triangles = 0;
    // Triangle counts are for the statistics. A strip of 4 vertices or indices counts 2 triangles,
    // 8 quad vertices count 4, and 6 list indices count 2.
    switch (m_PrimitiveType)
    {
    case kTriangleStrip:
        gGL->DrawArrays(GL_TRIANGLE_STRIP, 0, m_VertexCount);
        triangles = m_VertexCount - 2;
        break;
    case kQuads:
        gGL->DrawArrays(GL_QUADS, 0, m_VertexCount);
        triangles = m_VertexCount / 2;
        break;
    case kIndexedTriangleStrip:
        gGL->DrawElements(GL_TRIANGLE_STRIP, m_IndexCount, GL_UNSIGNED_SHORT, m_IndexBuffer.data());
        triangles = m_IndexCount - 2;
        break;
    // Unknown types land here and are drawn as an indexed list, which agrees with NeedsIndices
    // treating them as indexed. The two must change together, or a draw could use indices that
    // were never checked.
    default:
        gGL->DrawElements(GL_TRIANGLES, m_IndexCount, GL_UNSIGNED_SHORT, m_IndexBuffer.data());
        triangles = m_IndexCount / 3;
        break;
    }
    CountDraw(triangles, m_VertexCount, start);
}
