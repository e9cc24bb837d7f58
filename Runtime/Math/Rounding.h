#pragma once

#include <cmath>

// To the nearest whole number, halves upward: how pixel positions snap.
inline float RoundHalfUp(float value)
{
    return std::floor(value + 0.5f);
}
