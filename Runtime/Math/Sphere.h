/*
 * A centre and a radius, both stored as given, with no check on the sign.
 */
#pragma once

#include "Runtime/Math/Vector3.h"

struct Sphere
{
    Vector3f center;
    float radius;

    Sphere() = default;
    constexpr Sphere(const Vector3f& inCenter, float inRadius) : center(inCenter), radius(inRadius) {}
};
