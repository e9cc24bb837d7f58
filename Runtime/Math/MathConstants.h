#pragma once
// Constants shared by the math primitives.

#include <limits>

inline constexpr float kPI = 3.14159265358979323846f;
inline constexpr float kInfinity = std::numeric_limits<float>::infinity();
