/*
 * Keeps a mesh's vertices and indices in two GL buffer objects and draws from them.
 * UpdateVertexData interleaves the channels and records each one's offset and stride;
 * UpdateIndexData copies the indices and notes the largest. Both draw calls check the indices
 * against the vertex count, bind their index source and meet in DrawBound, which turns the
 * recorded offsets into array pointers. The mesh's own array pointers are remembered too, so its
 * data can be read without touching GL, provided those arrays are still alive.
 */
#include "Runtime/GfxDevice/opengl/ARBVBO.h"

#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/VertexArraysGL.h"

#include <cstring>

namespace
{
GfxDeviceStats& Stats()
{
    return GetGfxDevice().GetFrameStats();
}

// With a buffer object bound, GL reads its pointer arguments as byte offsets into that buffer.
const void* BufferOffset(std::uintptr_t offset)
{
    return reinterpret_cast<const void*>(offset);
}
} // namespace

ARBVBO::~ARBVBO()
{
    for (GLuint buffer : {m_VertexBuffer, m_IndexBuffer})
    {
        if (buffer == 0)
            continue;
        // GL may hand out a deleted name again, so a remembered binding of it must not survive the
        // delete.
        ForgetBufferBindingGL(buffer);
        gGL->DeleteBuffersARB(1, &buffer);
    }
}

bool ARBVBO::UpdateVertexData(const VertexBufferData& data)
{
    if (!CheckVertexCount(data))
        return false;
    if (m_VertexBuffer == 0)
        gGL->GenBuffersARB(1, &m_VertexBuffer);
    const GLenum usage = m_UsageMode == 1 ? GL_DYNAMIC_DRAW_ARB : GL_STATIC_DRAW_ARB;
    BindVertexBufferGL(m_VertexBuffer);
    // For 100 vertices with position, normal and one texture coordinate: 32 * 100 + 32 = 3232
    // bytes, with the channels at offsets 32, 44 and 56.
    const int size = GetInterleavedVertexDataSize(data) + kVertexDataOffset;
    gGL->BufferDataARB(GL_ARRAY_BUFFER_ARB, size, nullptr, usage);
    Stats().AddStateChange(GfxDeviceStats::kVertexBufferUploads);
    Stats().AddStateChange(GfxDeviceStats::kVertexBufferBytes, size);
    // MapVertexStream allocates fresh storage of this same size.
    m_VertexBufferSize = size;
    m_VertexCount = data.vertexCount;
    auto* mapped = static_cast<std::uint8_t*>(gGL->MapBufferARB(GL_ARRAY_BUFFER_ARB, GL_WRITE_ONLY_ARB));
    if (mapped == nullptr)
        return false;
    const int stride = InterleaveVertexChannels(data, mapped + kVertexDataOffset);
    const std::uint32_t mask = GetPresentChannelMask(data);
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        const bool present = mask & (1u << channel);
        m_ChannelOffsets[channel] = present ? kVertexDataOffset + GetChannelOffsetInVertex(mask, channel) : 0;
        m_ChannelStrides[channel] = present ? stride : 0;
    }
    gGL->UnmapBufferARB(GL_ARRAY_BUFFER_ARB);
    // Copied field by field so that the index pointer and count from UpdateIndexData survive. Only
    // the pointers are kept, not the arrays behind them.
    std::copy(std::begin(data.channels), std::end(data.channels), m_Source.channels);
    std::copy(std::begin(data.strides), std::end(data.strides), m_Source.strides);
    m_Source.indexSize = data.indexSize;
    m_Source.vertexCount = data.vertexCount;
    return true;
}

void ARBVBO::UpdateIndexData(const VertexBufferData& data)
{
    // Indices uploaded a second time are likely to change again.
    GLenum usage = GL_DYNAMIC_DRAW_ARB;
    if (m_IndexBuffer == 0)
    {
        gGL->GenBuffersARB(1, &m_IndexBuffer);
        usage = GL_STATIC_DRAW_ARB;
    }
    BindIndexBufferGL(m_IndexBuffer);
    const int dataSize = data.indices != nullptr ? data.indexCount * data.indexSize : 0;
    const int size = dataSize + kIndexDataOffset;
    gGL->BufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, size, nullptr, usage);
    Stats().AddStateChange(GfxDeviceStats::kIndexBufferUploads);
    Stats().AddStateChange(GfxDeviceStats::kIndexBufferBytes, size);
    m_IndexBufferSize = size;
    if (data.indices == nullptr)
    {
        // An offset of 0 marks the buffer as holding no indices, and DrawVBO then draws nothing.
        m_IndexOffset = 0;
        return;
    }
    auto* mapped =
        static_cast<std::uint8_t*>(gGL->MapBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, GL_WRITE_ONLY_ARB));
    if (mapped == nullptr)
        return;
    std::memcpy(mapped + kIndexDataOffset, data.indices, dataSize);
    gGL->UnmapBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB);
    m_IndexOffset = kIndexDataOffset;
    m_Source.indices = data.indices;
    m_Source.indexSize = data.indexSize;
    m_Source.indexCount = data.indexCount;
    // Scanned once per upload, so DrawVBO can check its range without walking the indices again.
    m_MaxIndex = GetMaxIndex(data.indices, data.indexCount);
}

void ARBVBO::DrawVBO(const ChannelAssigns& channels, int firstIndexByte, int indexCount, int topology,
                     int triangleCount, int vertexCount)
{
    // Checked at each draw because vertices and indices are uploaded separately, and a later
    // vertex upload may hold fewer vertices than the indices expect.
    if (m_IndexOffset == 0 || !IndicesFitVertices(m_MaxIndex, m_Source.indexCount, m_VertexCount))
        return;
    BindIndexBufferGL(m_IndexBuffer);
    // A range that starts at index byte 12 is read from byte 20 of the buffer, past the gap.
    DrawBound(channels, BufferOffset(kIndexDataOffset + firstIndexByte), indexCount, topology, triangleCount,
              vertexCount);
}

void ARBVBO::DrawCustomIndexed(const ChannelAssigns& channels, const void* indices, int indexCount,
                               int topology, int triangleCount, int vertexCount)
{
    if (!IndicesFitVertices(GetMaxIndex(indices, indexCount), indexCount, m_VertexCount))
        return;
    // With no index buffer bound, GL takes the pointer as an address in client memory.
    BindIndexBufferGL(0);
    DrawBound(channels, indices, indexCount, topology, triangleCount, vertexCount);
}

void ARBVBO::DrawBound(const ChannelAssigns& channels, const void* indices, int indexCount, int topology,
                       int triangleCount, int vertexCount)
{
    // Must come before the arrays are set up, since GL ties each array pointer to the vertex
    // buffer bound at that moment.
    BindVertexBufferGL(m_VertexBuffer);
    const void* pointers[kShaderChannelCount];
    int strides[kShaderChannelCount];
    std::uint32_t mask = 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        pointers[channel] = BufferOffset(m_ChannelOffsets[channel]);
        strides[channel] = m_ChannelStrides[channel];
        if (m_ChannelOffsets[channel] != 0)
            mask |= 1u << channel;
    }
    SetupVertexArraysForDrawGL(channels, mask, pointers, strides);
    const AbsoluteTime start = StartCountedDraw();
    GetGfxDevice().BeforeDrawCall();
    gGL->DrawElements(GetPrimitiveModeGL(topology), indexCount, GL_UNSIGNED_SHORT, indices);
    CountDraw(triangleCount, vertexCount, start);
}

// Opens the vertex buffer for writing, each channel pointer aimed at its place in the interleaved
// data. The old contents are gone, so the caller must write each present channel of every vertex
// and then call UnmapVertexStream.
bool ARBVBO::MapVertexStream(VertexBufferData& out)
{
    m_Mapped = true;
    BindVertexBufferGL(m_VertexBuffer);
    // Fresh storage, so the driver need not wait for draws still reading.
    gGL->BufferDataARB(GL_ARRAY_BUFFER_ARB, m_VertexBufferSize, nullptr, GL_DYNAMIC_DRAW_ARB);
    auto* mapped = static_cast<std::uint8_t*>(gGL->MapBufferARB(GL_ARRAY_BUFFER_ARB, GL_WRITE_ONLY_ARB));
    if (mapped == nullptr)
        return false;
    out = VertexBufferData();
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if (m_ChannelOffsets[channel] == 0)
            continue;
        out.channels[channel] = mapped + m_ChannelOffsets[channel];
        out.strides[channel] =
            m_ChannelStrides[channel] != 0 ? m_ChannelStrides[channel] : GetVertexChannelSize(channel);
    }
    out.vertexCount = m_VertexCount;
    Stats().AddStateChange(GfxDeviceStats::kVertexBufferUploads);
    Stats().AddStateChange(GfxDeviceStats::kVertexBufferBytes, m_VertexBufferSize);
    return true;
}

void ARBVBO::UnmapVertexStream()
{
    m_Mapped = false;
    // GetVertexSource handed out the mesh's arrays and mapped no GL buffer, so there is nothing to
    // unmap.
    if (m_SourceMapped)
    {
        m_SourceMapped = false;
        return;
    }
    BindVertexBufferGL(m_VertexBuffer);
    gGL->UnmapBufferARB(GL_ARRAY_BUFFER_ARB);
}

bool ARBVBO::GetVertexSource(VertexBufferData& out)
{
    out = m_Source;
    m_Mapped = true;
    m_SourceMapped = true;
    return true;
}

// Sets no mapped flag, unlike GetVertexSource, so it needs no matching unmap.
bool ARBVBO::GetIndexSource(VertexBufferData& out)
{
    out = VertexBufferData();
    out.indices = m_Source.indices;
    out.indexSize = m_Source.indexSize;
    out.indexCount = m_Source.indexCount;
    return true;
}
