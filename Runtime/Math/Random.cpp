#include "Runtime/Math/Random.h"

#include <ctime>

std::uint32_t Rand::Get()
{
    XorshiftRandom& s = m_State;
    const std::uint32_t t = s.x ^ (s.x << 11);
    s.x = s.y;
    s.y = s.z;
    s.z = s.w;
    s.w = s.w ^ (s.w >> 19) ^ t ^ (t >> 8);
    return s.w;
}

float Rand::GetFloat()
{
    constexpr float kScale = 1.0f / 8388607.0f;
    return static_cast<float>(Get() & 0x007FFFFFu) * kScale;
}

// Seeded on first use, with the time of day in whole seconds.
Rand& GetScriptingRand()
{
    static Rand rand(static_cast<std::uint32_t>(std::time(nullptr)));
    return rand;
}
