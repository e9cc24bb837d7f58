#pragma once
// Improved noise (2002) in the plane z = 0, mirrored about both axes and
// scaled to about [0, 1].

float PerlinNoise2D(float x, float y);
// Four points at once, each value bit for bit PerlinNoise2D's.
void PerlinNoise2D4(const float* x, const float* y, float* out);
