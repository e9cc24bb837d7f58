#pragma once
// The xorshift128 generator behind the scripts' Random class. Its draws are
// part of what scripts see, so the formulas are fixed bit for bit.

#include "Runtime/Utilities/XorshiftRandom.h"

#include <cstdint>

class Rand
{
public:
    explicit Rand(std::uint32_t seed = 0) : m_State(seed) {}

    void SetSeed(std::uint32_t seed) { m_State.Seed(seed); }
    // The first state word: the seed until the next draw.
    std::uint32_t GetSeed() const { return m_State.x; }
    // Inline: mesh fills draw several per instance.
    std::uint32_t Get()
    {
        XorshiftRandom& s = m_State;
        const std::uint32_t t = s.x ^ (s.x << 11);
        s.x = s.y;
        s.y = s.z;
        s.z = s.w;
        s.w = s.w ^ (s.w >> 19) ^ t ^ (t >> 8);
        return s.w;
    }
    // In [0, 1], both ends included.
    float GetFloat()
    {
        constexpr float kScale = 1.0f / 8388607.0f;
        return static_cast<float>(Get() & 0x007FFFFFu) * kScale;
    }
    const XorshiftRandom& GetState() const { return m_State; }

private:
    XorshiftRandom m_State;
};

// The generator of the running player, seeded with the time at start-up.
// Main thread only.
Rand& GetScriptingRand();
