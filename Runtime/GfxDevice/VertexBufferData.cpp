/*
 * Turns a mesh's separate channel arrays into one interleaved stream and answers the size
 * questions that go with it. One table of channel sizes drives it all: a mask is built from the
 * non-null arrays, and offsets and strides are sums over the channels in that mask. The copy adds
 * up the same sizes in the same channel order, so a layout computed from the mask matches the
 * bytes written.
 */
#include "Runtime/GfxDevice/VertexBufferData.h"

#include <cstring>

namespace
{
const int kChannelSizes[kShaderChannelCount] = {12, 12, 4, 8, 8, 16};

// Copies of a size known at compile time become plain moves.
void CopyChannel(std::uint8_t* out, const std::uint8_t* in, int size)
{
    switch (size)
    {
    case 4:
        std::memcpy(out, in, 4);
        break;
    case 8:
        std::memcpy(out, in, 8);
        break;
    case 12:
        std::memcpy(out, in, 12);
        break;
    default:
        std::memcpy(out, in, 16);
        break;
    }
}
} // namespace

int GetVertexChannelSize(int channel)
{
    return kChannelSizes[channel];
}

int GetVertexStride(std::uint32_t channelMask)
{
    return GetChannelOffsetInVertex(channelMask, kShaderChannelCount);
}

// Sums the sizes of the present channels below the given one; the channel's own bit is not tested.
// For mask 0b1011 (12, 12 and 8 bytes) channel 3 starts at 24, and passing kShaderChannelCount
// gives the whole stride, 32.
int GetChannelOffsetInVertex(std::uint32_t channelMask, int channel)
{
    int offset = 0;
    for (int before = 0; before < channel; ++before)
    {
        if (channelMask & (1u << before))
            offset += kChannelSizes[before];
    }
    return offset;
}

std::uint32_t GetPresentChannelMask(const VertexBufferData& data)
{
    std::uint32_t mask = 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if (data.channels[channel] != nullptr)
            mask |= 1u << channel;
    }
    return mask;
}

int GetInterleavedVertexDataSize(const VertexBufferData& data)
{
    return GetVertexStride(GetPresentChannelMask(data)) * data.vertexCount;
}

int InterleaveVertexChannels(const VertexBufferData& data, void* destination)
{
    // The present channels, gathered once, so the vertex loop only copies.
    struct Source
    {
        const std::uint8_t* bytes;
        int stride;
        int size;
    } sources[kShaderChannelCount];
    int sourceCount = 0;
    int stride = 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if (data.channels[channel] == nullptr)
            continue;
        const int size = kChannelSizes[channel];
        const int sourceStride = data.strides[channel] != 0 ? data.strides[channel] : size;
        sources[sourceCount++] = {static_cast<const std::uint8_t*>(data.channels[channel]), sourceStride,
                                  size};
        stride += size;
    }
    auto* out = static_cast<std::uint8_t*>(destination);
    for (int vertex = 0; vertex < data.vertexCount; ++vertex)
    {
        for (int index = 0; index < sourceCount; ++index)
        {
            // Taken by reference, so each array's read position carries over to the next vertex.
            Source& source = sources[index];
            CopyChannel(out, source.bytes, source.size);
            source.bytes += source.stride;
            out += source.size;
        }
    }
    return stride;
}
