// The module's further tests and utilities: triangles, spheres, screen
// areas, polygon clipping, the cubic path and tangent frames.
#include "MathTestUtilities.h"

#include "Runtime/Math/CubicPath.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Math/Measures.h"
#include "Runtime/Math/PolygonClipping.h"
#include "Runtime/Math/SphereBounds.h"
#include "Runtime/Math/TangentFrames.h"
#include "Runtime/Math/TriangleIntersection.h"

#include <cmath>
#include <vector>

namespace
{
const Sphere kUnitSphere(Vector3f::zero, 1.0f);
const Vector3f kTriangle[3] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
} // namespace

TEST(GeometryUtility, BoxInsideBox)
{
    const AABB outer(Vector3f::zero, Vector3f(2, 2, 2));
    const struct
    {
        AABB inner;
        bool inside;
    } cases[] = {
        {outer, true},
        {AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1)), true}, // shares a face
        {AABB(Vector3f(1.5f, 0, 0), Vector3f(1, 1, 1)), false},
        {AABB(Vector3f(0, 0, -1.5f), Vector3f(1, 1, 1)), false},
        {AABB(Vector3f::zero, Vector3f(3, 1, 1)), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsAABBInsideAABB(c.inner, outer), c.inside) << c.inner.m_Center << c.inner.m_Extent;
    EXPECT_FALSE(IsAABBInsideAABB(outer, AABB(Vector3f::zero, Vector3f::one)));
}

TEST(GeometryUtility, RayAgainstSphere)
{
    const struct
    {
        Ray ray;
        bool hits;
        float enter, leave;
    } cases[] = {
        {Ray(Vector3f(0, 0, -5), Vector3f(0, 0, 1)), true, 4, 6},
        // Pointing away from outside.
        {Ray(Vector3f(0, 0, -5), Vector3f(0, 0, -1)), false, 0, 0},
        // From inside, whichever way it points.
        {Ray(Vector3f(0, 0, 0.5f), Vector3f(0, 0, 1)), true, -1.5f, 0.5f},
        {Ray(Vector3f(0, 0, 0.5f), Vector3f(0, 0, -1)), true, -0.5f, 1.5f},
        // Passing by, and grazing it.
        {Ray(Vector3f(0, 1.5f, -5), Vector3f(0, 0, 1)), false, 0, 0},
        {Ray(Vector3f(0, 1, -5), Vector3f(0, 0, 1)), true, 5, 5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.ray.origin << " along " << c.ray.direction);
        EXPECT_EQ(IntersectRaySphere(c.ray, kUnitSphere), c.hits);
        float enter = -100, leave = -100;
        EXPECT_EQ(IntersectRaySphere(c.ray, kUnitSphere, enter, leave), c.hits);
        if (c.hits)
        {
            EXPECT_NEAR(enter, c.enter, 1e-5f);
            EXPECT_NEAR(leave, c.leave, 1e-5f);
        }
    }
}

// The three forms of the slab test answer alike, a zero direction
// component included.
TEST(GeometryUtility, RayAgainstBoxInEveryForm)
{
    const AABB box(Vector3f::zero, Vector3f::one);
    const struct
    {
        Ray ray;
        bool hits;
        float entry;
    } cases[] = {
        {Ray(Vector3f(-5, 0, 0), Vector3f(1, 0, 0)), true, 4},
        {Ray(Vector3f(-5, 2, 0), Vector3f(1, 0, 0)), false, 0},
        {Ray(Vector3f(0, 0, 0), Vector3f(0, 1, 0)), true, -1},
        {Ray(Vector3f(5, 5, 5), Vector3f(1, 1, 1)), false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.ray.origin << " along " << c.ray.direction);
        EXPECT_EQ(IntersectRayAABB(c.ray, box), c.hits);
        float entry = 100;
        EXPECT_EQ(IntersectRayAABB(RayWithInverseDirection(c.ray), box, entry), c.hits);
        if (c.hits)
        {
            EXPECT_FLOAT_EQ(entry, c.entry);
        }
    }
}

TEST(GeometryUtility, RayAgainstPlaneAndTriangle)
{
    const Plane ground(Vector3f(0, 1, 0), 0);
    const struct
    {
        Ray ray;
        bool hitsPlane;
        bool hitsTriangle;
        float distance;
    } cases[] = {
        {Ray(Vector3f(0.5f, 3, 0.5f), Vector3f(0, -1, 0)), true, false, 3},
        // Parallel, pointing away, starting on the plane.
        {Ray(Vector3f(0, 3, 0), Vector3f(1, 0, 0)), false, false, 0},
        {Ray(Vector3f(0, 3, 0), Vector3f(0, 1, 0)), false, false, 0},
        {Ray(Vector3f(0, 0, 0), Vector3f(0, -1, 0)), false, false, 0},
    };
    for (const auto& c : cases)
    {
        float distance = -1;
        EXPECT_EQ(IntersectRayPlane(c.ray, ground, distance), c.hitsPlane) << c.ray.origin << c.ray.direction;
        if (c.hitsPlane)
        {
            EXPECT_FLOAT_EQ(distance, c.distance);
        }
    }

    // The triangle in the plane z = 0, rays along -z.
    const struct
    {
        Vector3f origin;
        bool hits;
        float distance;
    } triangleCases[] = {
        {Vector3f(0.5f, 0.5f, 4), true, 4},   {Vector3f(1, 1, 4), true, 4}, // on the long edge
        {Vector3f(1.5f, 1.5f, 4), false, 0},  {Vector3f(-0.1f, 0.5f, 4), false, 0},
        {Vector3f(0.5f, 0.5f, -4), false, 0}, // behind the ray
    };
    for (const auto& c : triangleCases)
    {
        float distance = -1;
        EXPECT_EQ(IntersectRayTriangle(Ray(c.origin, Vector3f(0, 0, -1)), kTriangle[0], kTriangle[1],
                                       kTriangle[2], distance),
                  c.hits)
            << c.origin;
        if (c.hits)
        {
            EXPECT_FLOAT_EQ(distance, c.distance);
        }
    }
    float distance = 0;
    EXPECT_FALSE(IntersectRayTriangle(Ray(Vector3f(-1, 0.5f, 0), Vector3f(1, 0, 0)), kTriangle[0],
                                      kTriangle[1], kTriangle[2], distance)); // in the triangle's plane
}

TEST(GeometryUtility, SphereAgainstSphereAndTriangle)
{
    const struct
    {
        Sphere other;
        bool overlaps;
    } sphereCases[] = {
        {Sphere(Vector3f(1.5f, 0, 0), 1), true},
        {Sphere(Vector3f(2, 0, 0), 1), false}, // touching
        {Sphere(Vector3f(0, 5, 0), 1), false},
    };
    for (const auto& c : sphereCases)
        EXPECT_EQ(IntersectSphereSphere(kUnitSphere, c.other), c.overlaps) << c.other.center;

    const struct
    {
        Sphere sphere;
        bool meets;
    } triangleCases[] = {
        {Sphere(Vector3f(2.5f, 0, 0), 0.6f), true},    // holds a corner
        {Sphere(Vector3f(0.5f, 0.5f, 0.9f), 1), true}, // over the face
        {Sphere(Vector3f(1, -0.5f, 0), 0.6f), true},   // beside an edge
        {Sphere(Vector3f(1, -0.5f, 0), 0.5f), true},   // just reaching it
        {Sphere(Vector3f(2, 2, 0), 1), false},         // beyond the long edge: 1.41 away
        {Sphere(Vector3f(0.5f, 0.5f, 2), 1), false},
    };
    for (const auto& c : triangleCases)
        EXPECT_EQ(IntersectSphereTriangle(c.sphere, kTriangle[0], kTriangle[1], kTriangle[2]), c.meets)
            << c.sphere.center << " radius " << c.sphere.radius;
}

TEST(GeometryUtility, SpheresAroundSpheresAndPoints)
{
    const struct
    {
        Sphere a, b;
        float radius;
        Vector3f center;
    } cases[] = {
        // One holds the other: that one.
        {Sphere(Vector3f::zero, 3), Sphere(Vector3f(1, 0, 0), 1), 3, Vector3f::zero},
        {Sphere(Vector3f(1, 0, 0), 1), Sphere(Vector3f::zero, 3), 3, Vector3f::zero},
        {Sphere(Vector3f::zero, 1), Sphere(Vector3f(4, 0, 0), 1), 3, Vector3f(2, 0, 0)},
        {Sphere(Vector3f::zero, 1), Sphere(Vector3f(0, 4, 0), 2), 3.5f, Vector3f(0, 2.5f, 0)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.a.center << c.a.radius << " and " << c.b.center << c.b.radius);
        EXPECT_FLOAT_EQ(EnclosingSphereRadius(c.a, c.b), c.radius);
        const Sphere merged = MergeSpheres(c.a, c.b);
        EXPECT_FLOAT_EQ(merged.radius, c.radius);
        EXPECT_TRUE(Vector3Near(merged.center, c.center, 1e-5f));
    }

    const Vector3f points[] = {{1, 0, 0}, {0, -3, 4}, {2, 2, 0}};
    const Sphere bounds = BoundingSphereAroundOrigin(points);
    EXPECT_EQ(bounds.center, Vector3f::zero);
    EXPECT_FLOAT_EQ(bounds.radius, 5);
    EXPECT_EQ(BoundingSphereAroundOrigin({}).radius, 0);
}

TEST(GeometryUtility, DistancesAndAreas)
{
    // The line's direction need not be of unit length.
    EXPECT_FLOAT_EQ(SqrDistancePointLine(Vector3f(3, 4, 0), Vector3f(0, 0, 0), Vector3f(10, 0, 0)), 16);
    EXPECT_FLOAT_EQ(SqrDistancePointLine(Vector3f(-7, 0, 2), Vector3f(1, 0, 0), Vector3f(0.5f, 0, 0)), 4);

    // Counter-clockwise corners give a negative area.
    EXPECT_FLOAT_EQ(TriangleArea2D(Vector2f(0, 0), Vector2f(2, 0), Vector2f(0, 2)), -2);
    EXPECT_FLOAT_EQ(TriangleArea2D(Vector2f(0, 0), Vector2f(0, 2), Vector2f(2, 0)), 2);
    EXPECT_FLOAT_EQ(TriangleArea3D(Vector3f(0, 0, 0), Vector3f(0, 3, 0), Vector3f(0, 0, 4)), 6);
    EXPECT_FLOAT_EQ(TriangleArea3D(Vector3f(1, 1, 1), Vector3f(2, 2, 2), Vector3f(3, 3, 3)), 0);
}

TEST(GeometryUtility, ScreenAreas)
{
    // A perspective camera's scale is the plain scale with its own numbers.
    const ScreenScale perspective = PerspectiveScreenScale(90, 1, 3, 4);
    EXPECT_FLOAT_EQ(perspective.a, 2);
    EXPECT_FLOAT_EQ(perspective.b, 3);
    EXPECT_NEAR(perspective.c, 2, 1e-6f);
    EXPECT_TRUE(Vector3Near(perspective.Apply(Vector3f(0, 0, 1)), Vector3f(0, 0, 0.4f), 1e-6f));

    // Without falloff the unit cube's outline is its 2 x 2 square; the x and
    // y faces are seen edge on.
    const ScreenScale plain{0, 1, 1};
    const AABB cube(Vector3f::zero, Vector3f::one);
    EXPECT_FLOAT_EQ(ProjectedBoxArea(cube, plain), 4);
    // Half the size on the screen, a quarter of the area.
    EXPECT_FLOAT_EQ(ProjectedBoxArea(cube, ScreenScale{0, 2, 1}), 1);
    EXPECT_FLOAT_EQ(ProjectedTriangleArea(kTriangle[0], kTriangle[1], kTriangle[2], plain), 2);
    EXPECT_FLOAT_EQ(ProjectedTriangleArea(kTriangle[0], kTriangle[2], kTriangle[1], plain), 2);

    // Area 0.5, facing the viewer 2 away: 0.5 * sin^2(45 degrees) * 2 * 1 / 2.
    const Vector3f a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    const Vector3f front = (a + b + c) / 3.0f + Vector3f(0, 0, 2);
    EXPECT_NEAR(TriangleScreenCoverage(a, b, c, front, 90, 2, 1), 0.25f, 1e-6f);
    EXPECT_NEAR(TriangleScreenCoverage(a, c, b, front, 90, 2, 1), -0.25f, 1e-6f);
    EXPECT_EQ(TriangleScreenCoverage(a, b, b, front, 90, 2, 1), 0);
}

TEST(GeometryUtility, PolygonClippingByAPlane)
{
    const Vector3f square[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    const struct
    {
        const char* what;
        Plane plane;
        int count;
        std::vector<Vector3f> kept;
    } cases[] = {
        {"the right half", Plane(Vector3f(1, 0, 0), 0), 4, {{0, -1, 0}, {1, -1, 0}, {1, 1, 0}, {0, 1, 0}}},
        {"the top half", Plane(Vector3f(0, 1, 0), 0), 4, {{1, 0, 0}, {1, 1, 0}, {-1, 1, 0}, {-1, 0, 0}}},
        {"all in front", Plane(Vector3f(1, 0, 0), 5), 4, {square[0], square[1], square[2], square[3]}},
        {"all behind", Plane(Vector3f(1, 0, 0), -5), 4, {}},
        // Within the plane's thickness vertices are on it: nothing in front.
        {"corners on the plane, the rest behind", Plane(Vector3f(1, 0, 0), -1.0005f), 4, {}},
        // A corner on the plane is kept, without a crossing beside it.
        {"a cut through two corners",
         Plane(Normalize(Vector3f(1, 1, 0)), 0),
         4,
         {{1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}},
        {"not a polygon", Plane(Vector3f(1, 0, 0), 5), 2, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Vector3f out[8];
        const int kept = ClipPolygonByPlane(square, c.count, c.plane, out);
        ASSERT_EQ(kept, int(c.kept.size()));
        for (int i = 0; i < kept; ++i)
            EXPECT_TRUE(Vector3Near(out[i], c.kept[i], 1e-5f)) << i;
    }
}

TEST(GeometryUtility, TriangleAgainstTriangle)
{
    const Vector3f flat[3] = {{-2, -2, 0}, {2, -2, 0}, {0, 2, 0}};
    const struct
    {
        const char* what;
        Vector3f other[3];
        bool meets;
        bool coplanar;
        Vector3f start, end;
    } cases[] = {
        {"standing through it",
         {{0, -1, -1}, {0, 1, -1}, {0, 0, 1}},
         true,
         false,
         {0, -0.5f, 0},
         {0, 0.5f, 0}},
        {"above it", {{0, -1, 1}, {0, 1, 1}, {0, 0, 3}}, false, false, {}, {}},
        {"crossing its plane beside it", {{5, -1, -1}, {5, 1, -1}, {5, 0, 1}}, false, false, {}, {}},
        // Resting on it with one corner: the segment is that point.
        {"touching with a corner", {{0, 0, 0}, {1, 0, 2}, {-1, 0, 2}}, true, false, {0, 0, 0}, {0, 0, 0}},
        {"in its plane, overlapping", {{0, 0, 0}, {3, 0, 0}, {0, 3, 0}}, true, true, {}, {}},
        {"in its plane, inside it", {{-0.5f, -1, 0}, {0.5f, -1, 0}, {0, 0, 0}}, true, true, {}, {}},
        {"in its plane, apart", {{5, 5, 0}, {6, 5, 0}, {5, 6, 0}}, false, true, {}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        bool coplanar = !c.coplanar;
        Vector3f start(9, 9, 9), end(9, 9, 9);
        EXPECT_EQ(IntersectTriangleTriangle(flat, c.other, coplanar, start, end), c.meets);
        if (!c.meets && !c.coplanar)
            continue;
        EXPECT_EQ(coplanar, c.coplanar);
        if (c.meets && !c.coplanar)
        {
            // Either way along the line.
            const bool forward = Vector3Near(start, c.start, 1e-5f) && Vector3Near(end, c.end, 1e-5f);
            const bool backward = Vector3Near(start, c.end, 1e-5f) && Vector3Near(end, c.start, 1e-5f);
            EXPECT_TRUE(forward || backward) << start << " to " << end;
        }
    }
}

TEST(GeometryUtility, CubicPath)
{
    // A closed loop of two points, each tangent a third of the way along.
    CubicPath path({{Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(1, 0, 0), 10},
                    {Vector3f(2, 0, 0), Vector3f(3, 0, 0), Vector3f(3, 0, 0), 20}});
    const struct
    {
        float parameter;
        Vector3f position;
        float value;
    } cases[] = {
        {0, {0, 0, 0}, 10},
        {0.5f, {1.5f, 0, 0}, 15}, // 0.125 * 0 + 0.375 * 1 + 0.375 * 2 + 0.125 * 3
        {1, {3, 0, 0}, 20},
        // The last point joins the first; the loop repeats either way.
        {1.5f, {1.5f, 0, 0}, 15},
        {2.5f, {1.5f, 0, 0}, 15},
        {-0.5f, {1.5f, 0, 0}, 15},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.parameter);
        EXPECT_TRUE(Vector3Near(path.GetPosition(c.parameter), c.position, 1e-5f));
        EXPECT_FLOAT_EQ(path.GetValue(c.parameter), c.value);
    }
    // 3 (out - p0) at the start; the frame looks along it from the position.
    EXPECT_TRUE(Vector3Near(path.GetDerivative(0), Vector3f(3, 0, 0), 1e-5f));
    const Matrix4x4f frame = path.GetFrame(0.5f);
    EXPECT_TRUE(Vector3Near(frame.GetPosition(), Vector3f(1.5f, 0, 0), 1e-5f));
    EXPECT_TRUE(Vector3Near(frame.MultiplyVector3(Vector3f(0, 0, 1)), Vector3f(1, 0, 0), 1e-5f));
    EXPECT_NEAR(std::fabs(Dot(frame.MultiplyVector3(Vector3f(1, 0, 0)), Vector3f(1, 0, 0))), 0, 1e-5f);

    Matrix4x4f lift;
    lift.SetTranslate(Vector3f(0, 5, 0));
    path.Transform(lift);
    EXPECT_TRUE(Vector3Near(path.GetPosition(0.5f), Vector3f(1.5f, 5, 0), 1e-5f));
    EXPECT_TRUE(Vector3Near(path.GetPoints()[1].inTangent, Vector3f(2, 5, 0), 1e-6f));

    EXPECT_EQ(CubicPath({}).GetPosition(0.5f), Vector3f::zero);
    EXPECT_TRUE(Vector3Near(path.GetPosition(std::nanf("")), Vector3f(0, 5, 0), 1e-6f));
}

TEST(GeometryUtility, TangentFrames)
{
    // A quad in the xy plane whose texture runs along x and y, and one more
    // vertex used only by a triangle without texture area.
    const Vector3f positions[] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {5, 5, 0}};
    const Vector2f uvs[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    const Vector3f normals[] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    const std::uint32_t triangles[] = {0, 1, 2, 0, 2, 3, 4, 4, 0, 7, 8, 9};
    const std::vector<Matrix3x3f> frames = CalculateTangentFrames(positions, uvs, normals, triangles);
    ASSERT_EQ(frames.size(), 5u);
    Matrix3x3f expected;
    expected.SetBasis(Vector3f(0, 1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(MatrixNear(frames[i], expected, 1e-5f)) << i;
    // Nothing summed: the first direction falls back to y, the second to
    // y x normal.
    Matrix3x3f fallback;
    fallback.SetBasis(Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1));
    EXPECT_TRUE(MatrixNear(frames[4], fallback, 1e-5f));
}
