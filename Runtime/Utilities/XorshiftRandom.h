#pragma once
// The state of the engine's pseudo-random generators (Marsaglia's xorshift
// over four 32-bit words) and the one rule that seeds every one of them.
// Construction is constant, so a static generator holds its seeded state
// before any static set-up runs, whatever the link order.

#include <cstdint>

class XorshiftRandom
{
public:
    constexpr explicit XorshiftRandom(std::uint32_t seed) { Seed(seed); }

    // x = seed; y, z and w are each 1812433253 times the word before plus 1,
    // modulo 2^32.
    constexpr void Seed(std::uint32_t seed)
    {
        x = seed;
        y = x * kSeedMultiplier + 1;
        z = y * kSeedMultiplier + 1;
        w = z * kSeedMultiplier + 1;
    }

    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t z = 0;
    std::uint32_t w = 0;

private:
    static constexpr std::uint32_t kSeedMultiplier = 1812433253u;
};
