#pragma once
// A vertex buffer in client memory: the mesh's own arrays, or an interleaved
// copy of them when the copy flag is set. Draws lock the arrays (compiled
// vertex arrays) when no vertex program is bound.

#include "Runtime/GfxDevice/opengl/VBO.h"

#include <vector>

class NullVBO : public VBO
{
public:
    bool UpdateVertexData(const VertexBufferData& data) override;
    void UpdateIndexData(const VertexBufferData& data) override;
    void DrawVBO(const ChannelAssigns& channels, int firstIndexByte, int indexCount, int topology,
                 int triangleCount, int vertexCount) override;
    void DrawCustomIndexed(const ChannelAssigns& channels, const void* indices, int indexCount, int topology,
                           int triangleCount, int vertexCount) override;
    bool MapVertexStream(VertexBufferData& out) override;
    void UnmapVertexStream() override { m_Mapped = false; }
    bool GetVertexSource(VertexBufferData& out) override;
    bool GetIndexSource(VertexBufferData& out) override;

private:
    void DrawIndices(const ChannelAssigns& channels, const void* indices, int indexCount, int topology,
                     int triangleCount, int vertexCount);

    VertexBufferData m_Data;
    std::uint16_t m_MaxIndex = 0;
    std::vector<std::uint8_t> m_CopyBuffer;
};
