#pragma once
// Improved noise (2002) in the plane z = 0, mirrored about both axes and
// scaled to about [0, 1].

float PerlinNoise2D(float x, float y);
