/*
 * Clips in two passes over the vertices. The first stores each signed distance and notes which
 * sides of the plane are occupied, which settles the two cases without a cut. The second walks the
 * closed loop of edges and emits kept vertices and crossings in their original order.
 */
#include "Runtime/Math/PolygonClipping.h"

#include <vector>

namespace
{
enum Side
{
    kBehind = -1,
    kOnThePlane = 0,
    kInFront = 1,
};

Side SideOf(float distance)
{
    if (distance > kPolygonPlaneThickness)
        return kInFront;
    if (distance < -kPolygonPlaneThickness)
        return kBehind;
    return kOnThePlane;
}
} // namespace

int ClipPolygonByPlane(const Vector3f* vertices, int count, const Plane& plane, Vector3f* out)
{
    if (count < 3)
        return 0;
    std::vector<float> distances(count);
    bool anyInFront = false, anyBehind = false;
    for (int i = 0; i < count; ++i)
    {
        distances[i] = plane.GetDistanceToPoint(vertices[i]);
        anyInFront |= SideOf(distances[i]) == kInFront;
        anyBehind |= SideOf(distances[i]) == kBehind;
    }
    if (!anyBehind)
    {
        for (int i = 0; i < count; ++i)
            out[i] = vertices[i];
        return count;
    }
    if (!anyInFront)
        return 0;

    // The output must not overlap the input: one step can write two vertices, overtaking those
    // still to be read.
    int emitted = 0;
    for (int i = 0; i < count; ++i)
    {
        const int next = (i + 1) % count;
        const Side side = SideOf(distances[i]);
        const Side nextSide = SideOf(distances[next]);
        if (side != kBehind)
            out[emitted++] = vertices[i];
        // Negative only for one end in front and one behind; a vertex on the plane is emitted as
        // itself, without a crossing.
        if (side * nextSide < 0)
        {
            // Distances 3 and -1 give t = 3 / 4. Their opposite signs keep the divisor above zero.
            const float t = distances[i] / (distances[i] - distances[next]);
            out[emitted++] = vertices[i] + (vertices[next] - vertices[i]) * t;
        }
    }
    return emitted;
}
