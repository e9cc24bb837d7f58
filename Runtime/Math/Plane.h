#pragma once

#include "Runtime/Math/Vector3.h"

// Unit normal and distance; p lies on the inner side when n.p + d >= 0. A view
// frustum is six planes with inward normals.
struct Plane
{
    Vector3f normal;
    float distance;

    Plane() = default;
    constexpr Plane(const Vector3f& inNormal, float inDistance) : normal(inNormal), distance(inDistance) {}

    float GetDistanceToPoint(const Vector3f& p) const { return Dot(normal, p) + distance; }
};
