/*
 * Computes one point of an inverse falloff curve that fades out near the range.
 */
#include "Runtime/Graphics/LightFalloff.h"

#include <cmath>

float ComputeLightFalloff(float x)
{
    const float falloff = 1.0f / (1.0f + 25.0f * x);
    const float fadeStart = 0.8f * 0.8f;
    if (x < fadeStart || std::isnan(x))
        return falloff;
    if (x > 1.0f)
        return 0.0f;
    const float fadeLength = 1.0f - fadeStart;
    // At x = 0.82 half the falloff is left: 1 - 0.18 / 0.36.
    return falloff * (1.0f - (x - fadeStart) / fadeLength);
}
