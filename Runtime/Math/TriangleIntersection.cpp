/*
 * Tests two triangles by measuring each one's corners against the plane of the other. If neither
 * plane has a whole triangle strictly on one side, each triangle cuts the line shared by both
 * planes in an interval, and the triangles meet where the intervals overlap. When the distances
 * are all zero there is no such line, and a two-dimensional test of edges and containment decides
 * instead.
 */
#include "Runtime/Math/TriangleIntersection.h"

#include "Runtime/Math/Intersection.h"
#include "Runtime/Math/Vector2.h"

#include <cmath>
#include <utility>

namespace
{
using Triangle = Vector3f[3];

float Component(const Vector3f& v, int axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

int LargestAxis(const Vector3f& v)
{
    // Ties go to the earlier axis; (1, -3, 2) gives 1.
    const float x = std::fabs(v.x), y = std::fabs(v.y), z = std::fabs(v.z);
    return x >= y && x >= z ? 0 : y >= z ? 1 : 2;
}

// Signed distances of the corners to a plane (scaled by its normal's
// length); tiny ones count as on the plane.
void DistancesToPlane(const Triangle& corners, const Vector3f& normal, float offset, float out[3])
{
    for (int i = 0; i < 3; ++i)
    {
        // Exact zeros matter later: the sign products and the choice of the lone corner treat 0 as
        // on the plane.
        const float distance = Dot(normal, corners[i]) + offset;
        out[i] = std::fabs(distance) < kGeometryEpsilon ? 0.0f : distance;
    }
}

bool AllOnOneSide(const float d[3])
{
    // A corner at 0 makes both tests fail, so a triangle that only touches the plane goes on to
    // the interval test.
    return (d[0] > 0.0f && d[1] > 0.0f && d[2] > 0.0f) || (d[0] < 0.0f && d[1] < 0.0f && d[2] < 0.0f);
}

// Where a triangle crosses the other's plane: positions along the line of
// both planes (projected onto one axis) and the points themselves.
struct Interval
{
    float start, end;
    Vector3f startPoint, endPoint;
};

// False when every corner lies on the plane.
bool CrossingInterval(const Triangle& v, const float p[3], const float d[3], Interval& out)
{
    // The corner alone on its side; the crossings lie on its two edges.
    int k;
    // A positive product puts two corners on the same side, leaving the third alone or on the
    // plane. Distances (1, 2, -1) give k = 2. Without such a pair, any corner off the plane will
    // do: (0, 2, -2) gives k = 1, and one of its crossings is corner 0 itself.
    if (d[0] * d[1] > 0.0f)
        k = 2;
    else if (d[0] * d[2] > 0.0f)
        k = 1;
    else if (d[1] * d[2] > 0.0f || d[0] != 0.0f)
        k = 0;
    else if (d[1] != 0.0f)
        k = 1;
    else if (d[2] != 0.0f)
        k = 2;
    else
        return false;
    const int i = (k + 1) % 3, j = (k + 2) % 3;
    // Corner k never shares its distance with the other two here, since triangles wholly on one
    // side were rejected earlier, so neither divisor is zero. With (1, 2, -1), toI = -1 / -2 = 0.5
    // and toJ = -1 / -3, about 0.33.
    const float toI = d[k] / (d[k] - d[i]);
    const float toJ = d[k] / (d[k] - d[j]);
    out = {p[k] + (p[i] - p[k]) * toI, p[k] + (p[j] - p[k]) * toJ, v[k] + (v[i] - v[k]) * toI,
           v[k] + (v[j] - v[k]) * toJ};
    // The points are swapped along with the positions so that each still belongs to its end of the
    // interval.
    if (out.start > out.end)
    {
        std::swap(out.start, out.end);
        std::swap(out.startPoint, out.endPoint);
    }
    return true;
}

float Orientation(const Vector2f& a, const Vector2f& b, const Vector2f& c)
{
    // Twice the signed area of a, b, c: positive when they run counterclockwise, zero when they
    // lie on one line. (0, 0), (1, 0), (0, 1) gives 1.
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

bool SegmentsMeet(const Vector2f& p1, const Vector2f& p2, const Vector2f& q1, const Vector2f& q2)
{
    const float o1 = Orientation(p1, p2, q1), o2 = Orientation(p1, p2, q2);
    const float o3 = Orientation(q1, q2, p1), o4 = Orientation(q1, q2, p2);
    if (o1 == 0.0f && o2 == 0.0f)
        // On one line: they meet when their extents overlap on both axes.
        return std::fmax(p1.x, p2.x) >= std::fmin(q1.x, q2.x) &&
               std::fmax(q1.x, q2.x) >= std::fmin(p1.x, p2.x) &&
               std::fmax(p1.y, p2.y) >= std::fmin(q1.y, q2.y) &&
               std::fmax(q1.y, q2.y) >= std::fmin(p1.y, p2.y);
    // Each segment's ends must lie on opposite sides of the other's line; the zero case counts a
    // touching end as a meeting.
    return o1 * o2 <= 0.0f && o3 * o4 <= 0.0f;
}

bool IsInsideTriangle(const Vector2f& p, const Vector2f (&t)[3])
{
    const float a = Orientation(t[0], t[1], p), b = Orientation(t[1], t[2], p),
                c = Orientation(t[2], t[0], p);
    // Either sign is accepted because the projection can give the triangle either winding. Points
    // on an edge count as inside.
    return (a >= 0.0f && b >= 0.0f && c >= 0.0f) || (a <= 0.0f && b <= 0.0f && c <= 0.0f);
}

// In the plane's own two dimensions: the axis the normal points along most is dropped.
bool CoplanarTrianglesMeet(const Vector3f& normal, const Triangle& first, const Triangle& second)
{
    // Dropping the normal's largest component keeps the projected triangles from collapsing into a
    // line.
    const int dropped = LargestAxis(normal);
    const int u = (dropped + 1) % 3, v = (dropped + 2) % 3;
    Vector2f a[3], b[3];
    for (int i = 0; i < 3; ++i)
    {
        a[i] = Vector2f(Component(first[i], u), Component(first[i], v));
        b[i] = Vector2f(Component(second[i], u), Component(second[i], v));
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (SegmentsMeet(a[i], a[(i + 1) % 3], b[j], b[(j + 1) % 3]))
                return true;
    // With no edges meeting, the triangles are either apart or one lies wholly inside the other,
    // so one corner of each is enough.
    return IsInsideTriangle(a[0], b) || IsInsideTriangle(b[0], a);
}
} // namespace

bool IntersectTriangleTriangle(const Vector3f (&first)[3], const Vector3f (&second)[3], bool& outCoplanar,
                               Vector3f& outSegmentStart, Vector3f& outSegmentEnd)
{
    // Set before the early exits, which return false without writing the segment.
    outCoplanar = false;
    const Vector3f secondNormal = Cross(second[1] - second[0], second[2] - second[0]);
    float firstDistances[3];
    DistancesToPlane(first, secondNormal, -Dot(secondNormal, second[0]), firstDistances);
    if (AllOnOneSide(firstDistances))
        return false;

    const Vector3f firstNormal = Cross(first[1] - first[0], first[2] - first[0]);
    float secondDistances[3];
    DistancesToPlane(second, firstNormal, -Dot(firstNormal, first[0]), secondDistances);
    if (AllOnOneSide(secondDistances))
        return false;

    // The cross product of the normals runs along the shared line. Its largest component gives an
    // axis on which positions keep their order along that line, so intervals can be compared as
    // plain numbers.
    const int axis = LargestAxis(Cross(firstNormal, secondNormal));
    const float firstAlong[3] = {Component(first[0], axis), Component(first[1], axis),
                                 Component(first[2], axis)};
    const float secondAlong[3] = {Component(second[0], axis), Component(second[1], axis),
                                  Component(second[2], axis)};
    Interval a, b;
    if (!CrossingInterval(first, firstAlong, firstDistances, a) ||
        !CrossingInterval(second, secondAlong, secondDistances, b))
    {
        // All distances of one triangle are zero, so there is no single crossing line to report.
        outCoplanar = true;
        return CoplanarTrianglesMeet(firstNormal, first, second);
    }
    // The strict comparisons let intervals that share just an end point count as meeting.
    if (a.end < b.start || b.end < a.start)
        return false;
    // The overlap runs from the later start to the earlier end: [1, 4] and [3, 6] give 3 to 4.
    outSegmentStart = a.start > b.start ? a.startPoint : b.startPoint;
    outSegmentEnd = a.end < b.end ? a.endPoint : b.endPoint;
    return true;
}
