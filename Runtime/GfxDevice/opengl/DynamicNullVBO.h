#pragma once
// The device's one scratch vertex stream, in client memory. Its buffers are
// reused from draw to draw and only grow.

#include "Runtime/GfxDevice/opengl/VBO.h"

#include <vector>

class DynamicNullVBO : public DynamicVBO
{
public:
    bool GetChunk(std::uint32_t channelMask, int maxVertices, int maxIndices, int primitiveType,
                  void** outVertices, void** outIndices) override;
    void ReleaseChunk(int vertices, int indices) override;
    void DrawChunk(const ChannelAssigns& channels) override;

    bool IsLocked() const { return m_Locked; }
    std::size_t GetVertexCapacity() const { return m_VertexBuffer.size(); }
    std::size_t GetIndexCapacity() const { return m_IndexBuffer.size(); }

private:
    // Every type but the two array types draws indexed, also unknown ones.
    static bool NeedsIndices(int primitiveType)
    {
        return primitiveType != kTriangleStrip && primitiveType != kQuads;
    }

    // 0: nothing to draw.
    std::uint32_t m_ChannelMask = 0;
    int m_Stride = 0;
    int m_VertexCount = 0;
    int m_IndexCount = 0;
    int m_PrimitiveType = kIndexedTriangles;
    bool m_Locked = false;
    const void* m_Channels[kShaderChannelCount] = {};
    std::vector<std::uint8_t> m_VertexBuffer;
    std::vector<std::uint8_t> m_IndexBuffer;
};
