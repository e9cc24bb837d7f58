#pragma once
// Spheres that hold other spheres or points.

#include "Runtime/Math/Sphere.h"

#include <span>

// The radius of the smallest sphere holding both.
float EnclosingSphereRadius(const Sphere& a, const Sphere& b);
// The smallest sphere holding both: one of them when it holds the other.
Sphere MergeSpheres(const Sphere& a, const Sphere& b);
// Centred on the origin, reaching the farthest point.
Sphere BoundingSphereAroundOrigin(std::span<const Vector3f> points);
