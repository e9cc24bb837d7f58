#pragma once

// Zero counts as a power of two: it shares no bit with value - 1.
constexpr bool IsPowerOfTwo(int value)
{
    return (value & (value - 1)) == 0;
}

// The smallest power of two not below a positive value.
constexpr int NextPowerOfTwo(int value)
{
    unsigned v = unsigned(value) - 1;
    v |= v >> 16;
    v |= v >> 8;
    v |= v >> 4;
    v |= v >> 2;
    v |= v >> 1;
    return int(v + 1);
}
