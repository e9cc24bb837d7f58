#pragma once
// Whether two triangles meet, and along which segment.

#include "Runtime/Math/Vector3.h"

// True when the triangles share a point. Triangles in one plane set the
// coplanar flag and leave the segment unset; otherwise the segment is the
// part of the line where their planes meet that lies in both.
bool IntersectTriangleTriangle(const Vector3f (&first)[3], const Vector3f (&second)[3], bool& outCoplanar,
                               Vector3f& outSegmentStart, Vector3f& outSegmentEnd);
