#pragma once
// Vertex buffers: a mesh's vertex channels and 16-bit indices, drawn in
// index ranges with the channels the bound shader pass reads, and the
// per-draw scratch stream that particles, lines, GUI and dynamic batches
// write into. Made and deleted through the device.

#include "Runtime/GfxDevice/VertexBufferData.h"
#include "Runtime/Utilities/Timing.h"

#include <cstdint>

class VBO
{
public:
    virtual ~VBO() = default;

    // Takes the mesh's vertex channels; false when the buffer cannot be
    // written (the previous contents stay).
    virtual bool UpdateVertexData(const VertexBufferData& data) = 0;
    virtual void UpdateIndexData(const VertexBufferData& data) = 0;
    // Draws a range of the stored indices; nothing without indices.
    virtual void DrawVBO(const ChannelAssigns& channels, int firstIndexByte, int indexCount, int topology,
                         int triangleCount, int vertexCount) = 0;
    // Draws the stored vertices with indices from client memory.
    virtual void DrawCustomIndexed(const ChannelAssigns& channels, const void* indices, int indexCount,
                                   int topology, int triangleCount, int vertexCount) = 0;
    // Write pointers to the vertex channels, until UnmapVertexStream.
    virtual bool MapVertexStream(VertexBufferData& out) = 0;
    virtual void UnmapVertexStream() = 0;
    virtual bool IsVertexBufferLost() const { return false; }
    // The arrays the buffer was filled from, for reading.
    virtual bool GetVertexSource(VertexBufferData& out) = 0;
    virtual bool GetIndexSource(VertexBufferData& out) = 0;
    virtual void ReleaseIndexSource() {}

    bool IsMapped() const { return m_Mapped; }
    // Keep an own interleaved copy instead of pointing into the mesh.
    void SetCopyData(bool copy) { m_CopyData = copy; }
    // 1 dynamic, anything else static.
    void SetUsageMode(int mode) { m_UsageMode = mode; }

protected:
    // False, after a report, when an index reaches past the vertices: the
    // driver would read outside the arrays.
    // False, after a report, for a negative vertex count or one whose
    // interleaved size does not fit the buffer sizes.
    static bool CheckVertexCount(const VertexBufferData& data);
    static bool IndicesFitVertices(std::uint16_t maxIndex, int indexCount, int vertexCount);

    bool m_Mapped = false;
    bool m_CopyData = false;
    int m_UsageMode = 0;
};

// The largest of the 16-bit indices (0 for none).
std::uint16_t GetMaxIndex(const void* indices, int indexCount);

// When a draw starts, for its time in the device's statistics; 0 while they
// are not gathered, so that the clock is read only when it counts.
AbsoluteTime StartCountedDraw();
// Counts a draw that started then in the device's statistics.
void CountDraw(int triangles, int vertices, AbsoluteTime start);

class DynamicVBO
{
public:
    enum PrimitiveType
    {
        kIndexedTriangles = 0,
        kTriangleStrip = 1,
        kQuads = 2,
        kIndexedTriangleStrip = 3,
    };

    virtual ~DynamicVBO() = default;
    // Room for the vertices of the channels in the mask (0 vertices counts as
    // 8) and, for indexed types, the indices; the pointers stay valid until
    // ReleaseChunk.
    virtual bool GetChunk(std::uint32_t channelMask, int maxVertices, int maxIndices, int primitiveType,
                          void** outVertices, void** outIndices) = 0;
    virtual void ReleaseChunk(int vertices, int indices) = 0;
    virtual void DrawChunk(const ChannelAssigns& channels) = 0;
};
