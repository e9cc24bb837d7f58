#pragma once
// A vertex buffer in GL buffer objects. The vertex buffer begins with a
// 32-byte gap and the index buffer with an 8-byte gap, so a present channel's
// offset is never 0 and 0 can mean absent.

#include "Runtime/GfxDevice/opengl/GLDispatch.h"
#include "Runtime/GfxDevice/opengl/VBO.h"

class ARBVBO : public VBO
{
public:
    enum
    {
        kVertexDataOffset = 32,
        kIndexDataOffset = 8,
    };

    ARBVBO() = default;
    ~ARBVBO() override;
    ARBVBO(const ARBVBO&) = delete;
    ARBVBO& operator=(const ARBVBO&) = delete;

    bool UpdateVertexData(const VertexBufferData& data) override;
    void UpdateIndexData(const VertexBufferData& data) override;
    void DrawVBO(const ChannelAssigns& channels, int firstIndexByte, int indexCount, int topology,
                 int triangleCount, int vertexCount) override;
    void DrawCustomIndexed(const ChannelAssigns& channels, const void* indices, int indexCount, int topology,
                           int triangleCount, int vertexCount) override;
    bool MapVertexStream(VertexBufferData& out) override;
    void UnmapVertexStream() override;
    bool GetVertexSource(VertexBufferData& out) override;
    bool GetIndexSource(VertexBufferData& out) override;

    // Byte offset of the channel in the vertex buffer, 0 when absent.
    int GetChannelOffset(int channel) const { return m_ChannelOffsets[channel]; }
    int GetChannelStride(int channel) const { return m_ChannelStrides[channel]; }
    int GetIndexOffset() const { return m_IndexOffset; }

private:
    void DrawBound(const ChannelAssigns& channels, const void* indices, int indexCount, int topology,
                   int triangleCount, int vertexCount);

    int m_VertexCount = 0;
    int m_ChannelOffsets[kShaderChannelCount] = {};
    std::uint16_t m_ChannelStrides[kShaderChannelCount] = {};
    int m_IndexOffset = 0;
    GLuint m_VertexBuffer = 0;
    GLuint m_IndexBuffer = 0;
    int m_VertexBufferSize = 0;
    int m_IndexBufferSize = 0;
    // The arrays of the last uploads, as the mesh gave them.
    VertexBufferData m_Source;
    std::uint16_t m_MaxIndex = 0;
    bool m_SourceMapped = false;
};
