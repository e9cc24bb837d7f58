#pragma once
// How shadows fade out over the last fifth of the shadow distance: x is
// 1 - strength, and a view distance t gives t x z + w, 0 at 80 % of the
// distance and 1 at it. y takes a distance scale into the shadow distance.

#include "Runtime/Math/Vector4.h"

#include <limits>

inline Vector4f CalculateShadowFadeParams(float distanceScale, float shadowDistance, float strength)
{
    if (!(shadowDistance > 0.0f))
        return Vector4f(1.0f - strength, std::numeric_limits<float>::infinity(), 0.0f, 1.0f);
    const float fadeStart = 0.8f * shadowDistance;
    const float z = 1.0f / (shadowDistance - fadeStart);
    return Vector4f(1.0f - strength, distanceScale / shadowDistance, z, -fadeStart * z);
}
