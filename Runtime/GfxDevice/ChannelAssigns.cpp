/*
 * Keeps the slot table and its two bit masks in step. Merging goes through Bind, so the masks
 * follow there too.
 */
#include "Runtime/GfxDevice/ChannelAssigns.h"

#include "Runtime/Utilities/Word.h"

void ChannelAssigns::Bind(int channel, int slot)
{
    sources[slot] = channel;
    boundSlots |= 1u << slot;
    usedChannels |= 1u << channel;
}

void ChannelAssigns::Unbind(int slot)
{
    sources[slot] = -1;
    // The channel's bit stays, since another slot may still read it.
    boundSlots &= ~(1u << slot);
}

void ChannelAssigns::Merge(const ChannelAssigns& other)
{
    for (int slot = 0; slot < kShaderInputSlotCount; ++slot)
    {
        // Slots unbound in the other table keep their binding here; bound ones overwrite it.
        if (other.sources[slot] != -1)
            Bind(other.sources[slot], slot);
    }
}

int ShaderChannelFromName(const std::string& name)
{
    static const char* const kNames[kShaderChannelCount] = {"VERTEX",   "NORMAL",    "COLOR",
                                                            "TEXCOORD", "TEXCOORD1", "TANGENT"};
    const std::string upper = UpperCaseCopy(name);
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if (upper == kNames[channel])
            return channel;
    }
    return -1;
}
