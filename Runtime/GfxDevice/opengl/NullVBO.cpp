/*
 * Draws meshes straight from client memory. Updates store pointers to the mesh's arrays, or to an
 * interleaved copy of the vertices, and both draw calls check the largest index before they meet
 * in DrawIndices. Indices are never copied, so their array must outlive the draws that use it.
 */
#include "Runtime/GfxDevice/opengl/NullVBO.h"

#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/VertexArraysGL.h"

bool NullVBO::UpdateVertexData(const VertexBufferData& data)
{
    // Checked before anything is stored, so a rejected update leaves the old contents in place.
    if (!CheckVertexCount(data))
        return false;
    m_Data = data;
    if (!m_CopyData)
        return true;
    const int size = GetInterleavedVertexDataSize(data);
    // An update of the same size reuses the memory.
    if (size != static_cast<int>(m_CopyBuffer.size()))
        m_CopyBuffer = std::vector<std::uint8_t>(size);
    const int stride = InterleaveVertexChannels(data, m_CopyBuffer.data());
    const std::uint32_t mask = GetPresentChannelMask(data);
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        // Without vertices there is no copy for a channel to point into.
        const bool present = (mask & (1u << channel)) != 0 && !m_CopyBuffer.empty();
        // Channels now point into the copy and share one stride, so draws no longer read the
        // mesh's vertex arrays.
        m_Data.channels[channel] =
            present ? m_CopyBuffer.data() + GetChannelOffsetInVertex(mask, channel) : nullptr;
        m_Data.strides[channel] = present ? stride : 0;
    }
    return true;
}

void NullVBO::UpdateIndexData(const VertexBufferData& data)
{
    m_Data.indices = data.indices;
    m_Data.indexSize = data.indexSize;
    m_Data.indexCount = data.indexCount;
    // Cached so that DrawVBO need not scan the indices each time.
    m_MaxIndex = GetMaxIndex(data.indices, data.indexCount);
}

void NullVBO::DrawVBO(const ChannelAssigns& channels, int firstIndexByte, int indexCount, int topology,
                      int triangleCount, int vertexCount)
{
    // The check covers the whole index array, so one bad index blocks every range, even ranges
    // that do not contain it.
    if (m_Data.indices == nullptr || !IndicesFitVertices(m_MaxIndex, m_Data.indexCount, m_Data.vertexCount))
        return;
    // The offset is in bytes: with 16-bit indices, a range starting at index 6 passes 12.
    DrawIndices(channels, static_cast<const std::uint8_t*>(m_Data.indices) + firstIndexByte, indexCount,
                topology, triangleCount, vertexCount);
}

void NullVBO::DrawCustomIndexed(const ChannelAssigns& channels, const void* indices, int indexCount,
                                int topology, int triangleCount, int vertexCount)
{
    if (IndicesFitVertices(GetMaxIndex(indices, indexCount), indexCount, m_Data.vertexCount))
        DrawIndices(channels, indices, indexCount, topology, triangleCount, vertexCount);
}

void NullVBO::DrawIndices(const ChannelAssigns& channels, const void* indices, int indexCount, int topology,
                          int triangleCount, int vertexCount)
{
    // With a buffer object bound, GL would take the client pointers as offsets into it.
    UnbindVertexBuffersARB();
    int strides[kShaderChannelCount];
    std::copy(std::begin(m_Data.strides), std::end(m_Data.strides), strides);
    SetupVertexArraysForDrawGL(channels, GetPresentChannelMask(m_Data), m_Data.channels, strides);
    const AbsoluteTime start = StartCountedDraw();
    GetGfxDevice().BeforeDrawCall();
    const bool lockArrays =
        gGraphicsCaps.hasCompiledVertexArrays && GetGfxDevice().GetStateGL().activeGpuProgramKind[1] == -1;
    // Locking promises GL that these vertices stay unchanged until the unlock, which must
    // therefore follow the draw.
    if (lockArrays)
        gGL->LockArraysEXT(0, m_Data.vertexCount);
    gGL->DrawElements(GetPrimitiveModeGL(topology), indexCount, GL_UNSIGNED_SHORT, indices);
    if (lockArrays)
        gGL->UnlockArraysEXT();
    CountDraw(triangleCount, vertexCount, start);
}

bool NullVBO::MapVertexStream(VertexBufferData& out)
{
    m_Mapped = true;
    // Without the copy flag these pointers lead into the mesh's own arrays, so writes change the
    // mesh.
    out = m_Data;
    return true;
}

bool NullVBO::GetVertexSource(VertexBufferData& out)
{
    out = m_Data;
    return true;
}

bool NullVBO::GetIndexSource(VertexBufferData& out)
{
    out = m_Data;
    return true;
}
