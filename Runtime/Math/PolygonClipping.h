#pragma once
// Cutting a convex polygon by a plane.

#include "Runtime/Math/Plane.h"

// Vertices closer to the plane than this lie on it.
inline constexpr float kPolygonPlaneThickness = 0.001f;

// Keeps the part in front of the plane (its inner side): with no vertex
// behind, the whole polygon; with none in front, nothing; otherwise, in
// order, the vertices in front of and on the plane, with the crossing point
// of each edge that runs from front to behind or back. Returns the count
// written to out, which must hold 2 * count vertices; a polygon of fewer
// than three vertices gives none.
int ClipPolygonByPlane(const Vector3f* vertices, int count, const Plane& plane, Vector3f* out);
