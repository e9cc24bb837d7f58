#pragma once
// Distances and areas of points, triangles and boxes, on the screen too.

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

// From p to the line through origin along direction (of any length but 0).
float SqrDistancePointLine(const Vector3f& p, const Vector3f& origin, const Vector3f& direction);

// Signed: negative for corners in counter-clockwise order.
float TriangleArea2D(const Vector2f& a, const Vector2f& b, const Vector2f& c);
float TriangleArea3D(const Vector3f& a, const Vector3f& b, const Vector3f& c);

// How a point shrinks on the screen with its distance: p scales by
// c / (|p| * a + b).
struct ScreenScale
{
    float a, b, c;

    Vector3f Apply(const Vector3f& p) const;
};
// The scale of a perspective camera of that vertical field of view (in
// degrees) and clip planes, on a screen of that size.
ScreenScale PerspectiveScreenScale(float fieldOfViewDegrees, float nearClip, float farClip, float size);

// The area of the box's outline on the screen: its corners scaled, then half
// the sum of its six faces' areas in x and y.
float ProjectedBoxArea(const AABB& box, const ScreenScale& scale);
// The area of the scaled triangle in x and y.
float ProjectedTriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c,
                            const ScreenScale& scale);

// The share of the screen a triangle covers seen from the viewer: its area
// times the cosine between its normal and the way to the viewer, times
// sin^2(half the field of view), the size and the factor, over the distance.
// 0 for a triangle without area or a viewer at its centre.
float TriangleScreenCoverage(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& viewer,
                             float fieldOfViewDegrees, float size, float factor);
