#pragma once
// Which mesh vertex channel feeds which shader input slot. Slots: 0 none,
// 1 position, 2 colour, 3 normal, 4 every texture coordinate, 5-12 texture
// coordinate sets 0-7, 13-28 generic attributes 0-15. Channels: 0 "VERTEX",
// 1 "NORMAL", 2 "COLOR", 3 "TEXCOORD", 4 "TEXCOORD1", 5 "TANGENT".

#include <array>
#include <cstdint>
#include <string>

enum
{
    kShaderInputSlotCount = 29,
    kShaderChannelCount = 6,
};

struct ChannelAssigns
{
    ChannelAssigns() { sources.fill(-1); }

    // The slot reads the channel; both must be in range.
    void Bind(int channel, int slot);
    // The slot reads nothing; the channel stays marked as used.
    void Unbind(int slot);
    // Copies every bound slot of the other table.
    void Merge(const ChannelAssigns& other);

    bool operator==(const ChannelAssigns&) const = default;

    // Per slot the source channel, -1 unbound.
    std::array<int, kShaderInputSlotCount> sources;
    std::uint32_t boundSlots = 0;
    std::uint32_t usedChannels = 0;
};

// The channel of an upper-cased-equal name, -1 for any other name.
int ShaderChannelFromName(const std::string& name);
