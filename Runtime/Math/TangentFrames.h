#pragma once
// Each vertex's frame in texture space: the directions in which its texture
// coordinates grow, and its normal.

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <span>
#include <vector>

// One frame per vertex, its columns the direction of growing v, the
// direction of growing u and the normal. Every triangle that uses a vertex
// adds its directions; triangles whose texture coordinates have no area, or
// that name a vertex the arrays lack, add nothing.
std::vector<Matrix3x3f> CalculateTangentFrames(std::span<const Vector3f> positions,
                                               std::span<const Vector2f> uvs,
                                               std::span<const Vector3f> normals,
                                               std::span<const std::uint32_t> triangles);
