#pragma once
// What a mesh hands to a vertex buffer: its channel arrays and 16-bit
// indices. The channels are those of ChannelAssigns (0 position, 1 normal,
// 2 colour, 3 and 4 texture coordinates, 5 tangent).

#include "Runtime/GfxDevice/ChannelAssigns.h"

#include <cstdint>

struct VertexBufferData
{
    // Null: the channel is absent.
    void* channels[kShaderChannelCount] = {};
    // 0: tightly packed, the channel's size.
    std::uint16_t strides[kShaderChannelCount] = {};
    // 16-bit indices; null: none.
    void* indices = nullptr;
    int indexSize = 2;
    int vertexCount = 0;
    int indexCount = 0;
};

// Bytes of one vertex of the channel.
int GetVertexChannelSize(int channel);
// Bytes of one interleaved vertex of the channels in the mask.
int GetVertexStride(std::uint32_t channelMask);
// Bit n set for each present channel n.
std::uint32_t GetPresentChannelMask(const VertexBufferData& data);
// The present channels interleaved, for every vertex.
int GetInterleavedVertexDataSize(const VertexBufferData& data);
// Writes the present channels of every vertex, interleaved in channel order,
// to the destination; returns the stride.
int InterleaveVertexChannels(const VertexBufferData& data, void* destination);
// Byte offset of the channel inside an interleaved vertex of the mask.
int GetChannelOffsetInVertex(std::uint32_t channelMask, int channel);
