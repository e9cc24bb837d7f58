/*
 * Derives a frame per vertex from how the texture coordinates run across the triangles. A first
 * pass sums each triangle's unnormalised u and v directions into its three corners. A second pass
 * normalises the sums and joins them with the given normals.
 */
#include "Runtime/Math/TangentFrames.h"

#include "Runtime/Math/VectorHelpers.h"

#include <algorithm>
#include <cmath>

std::vector<Matrix3x3f> CalculateTangentFrames(std::span<const Vector3f> positions,
                                               std::span<const Vector2f> uvs,
                                               std::span<const Vector3f> normals,
                                               std::span<const std::uint32_t> triangles)
{
    // The shortest array sets the vertex count, so one index check covers all three.
    const std::size_t vertexCount = std::min({positions.size(), uvs.size(), normals.size()});
    std::vector<Vector3f> alongU(vertexCount, Vector3f::zero), alongV(vertexCount, Vector3f::zero);
    // Adding to t, not subtracting from the unsigned size, keeps short lists from wrapping round;
    // an incomplete last triangle is dropped.
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3)
    {
        const std::uint32_t corner[3] = {triangles[t], triangles[t + 1], triangles[t + 2]};
        if (corner[0] >= vertexCount || corner[1] >= vertexCount || corner[2] >= vertexCount)
            continue;
        const Vector3f edge1 = positions[corner[1]] - positions[corner[0]];
        const Vector3f edge2 = positions[corner[2]] - positions[corner[0]];
        const Vector2f uv1 = uvs[corner[1]] - uvs[corner[0]];
        const Vector2f uv2 = uvs[corner[2]] - uvs[corner[0]];
        const float determinant = uv1.x * uv2.y - uv2.x * uv1.y;
        // The negated test also skips a NaN determinant.
        if (!(std::fabs(determinant) >= 0.000001f))
            continue;
        const float inverse = 1.0f / determinant;
        // Solves edge = u * uv.x + v * uv.y for both edges. With uv1 = (1, 0) and uv2 = (0, 1), u
        // is edge1 and v is edge2.
        const Vector3f u = (edge1 * uv2.y - edge2 * uv1.y) * inverse;
        const Vector3f v = (edge2 * uv1.x - edge1 * uv2.x) * inverse;
        for (std::uint32_t vertex : corner)
        {
            alongU[vertex] = alongU[vertex] + u;
            alongV[vertex] = alongV[vertex] + v;
        }
    }

    std::vector<Matrix3x3f> frames(vertexCount);
    for (std::size_t i = 0; i < vertexCount; ++i)
    {
        const Vector3f first = NormalizeRobust(alongU[i]);
        Vector3f second = alongV[i];
        // The v directions of mirrored triangles can cancel out; a sum shorter than 0.01 is
        // replaced by a perpendicular to u and the normal.
        if (SqrMagnitude(second) < 0.0001f)
            second = Cross(first, normals[i]);
        // The three columns are not made perpendicular to each other, and the normal goes in
        // unchanged.
        frames[i].SetBasis(NormalizeRobust(second), first, normals[i]);
    }
    return frames;
}
