#pragma once
// Vector conversions between our math and Bullet's, and the finiteness
// test of kit descriptions, for the kit's sources.

#include "Runtime/Math/Vector3.h"

#include <LinearMath/btVector3.h>

#include <cmath>

inline btVector3 ToBt(const Vector3f& v)
{
    return btVector3(v.x, v.y, v.z);
}

inline Vector3f FromBt(const btVector3& v)
{
    return Vector3f(v.x(), v.y(), v.z());
}

inline bool IsFinite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
