/*
 * Checks geometry and script maths against values worked out by hand: boxes held as centre and
 * extent or as minimum and maximum, frustum planes, rays and segments, and the power of two, noise
 * and random functions. Many tests walk a table of cases, and where several functions answer one
 * question they get the same cases and must agree. Others compare two routes to one result over a
 * spread of inputs. Whether touching counts differs from function to function, so the tables place
 * cases exactly on the boundary.
 */
#include "MathTestUtilities.h"

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Math/PerlinNoise.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/ScaleKind.h"
#include "Runtime/Math/ScriptMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const AABB kUnitBox(Vector3f::zero, Vector3f::one);

// The frustum of a camera at the origin looking down -z with a 90 degree
// field of view, near 1 and far 10.
std::vector<Plane> CameraFrustum()
{
    // Two components of sqrt(0.5) give a normal of unit length. The normals point into the
    // frustum, so a point is inside where Dot(normal, p) + d is not negative: the last plane gives
    // z + 10 >= 0. The order is left, right, bottom, top, near, far, and later tests rely on the
    // far plane having index 5.
    const float h = std::sqrt(0.5f);
    return {Plane(Vector3f(h, 0, -h), 0),  Plane(Vector3f(-h, 0, -h), 0), Plane(Vector3f(0, h, -h), 0),
            Plane(Vector3f(0, -h, -h), 0), Plane(Vector3f(0, 0, -1), -1), Plane(Vector3f(0, 0, 1), 10)};
}
} // namespace

TEST(AABB, ContainmentAndCorners)
{
    struct Case
    {
        Vector3f p;
        bool inside;
    };
    // Points on a face or a corner count as inside. The NaN point must be outside, which a test
    // written as "not beyond any face" would get wrong, since each comparison with NaN is false.
    for (const Case& c : {Case{Vector3f::zero, true}, Case{Vector3f(1, 0, 0), true},
                          Case{Vector3f(1, -1, 1), true}, Case{Vector3f(1.0001f, 0, 0), false},
                          Case{Vector3f(0, 0, -1.5f), false}, Case{Vector3f(kNaN, 0, 0), false}})
    {
        EXPECT_EQ(kUnitBox.Contains(c.p), c.inside) << c.p;
        EXPECT_EQ(MinMaxBox(kUnitBox).Contains(c.p), c.inside) << c.p;
    }

    Vector3f corners[8];
    // Here the bits of the index choose the side: bit 0 the larger x, bit 1 the larger y, bit 2
    // the larger z. Index 6 is therefore small x, large y, large z.
    AABB(Vector3f(10, 20, 30), Vector3f(1, 2, 3)).GetCorners(corners);
    EXPECT_EQ(corners[0], Vector3f(9, 18, 27));
    EXPECT_EQ(corners[1], Vector3f(11, 18, 27));
    EXPECT_EQ(corners[2], Vector3f(9, 22, 27));
    EXPECT_EQ(corners[6], Vector3f(9, 22, 33));
    EXPECT_EQ(corners[7], Vector3f(11, 22, 33));

    // This box type numbers its corners differently, going round the face of small z and then the
    // other one. Index 2 is (1, 2, 0) here but would have the small x in the order above, so
    // indices cannot be carried over between the two types.
    MinMaxBox(Vector3f(0, 0, 0), Vector3f(1, 2, 3)).GetCorners(corners);
    EXPECT_EQ(corners[1], Vector3f(1, 0, 0));
    EXPECT_EQ(corners[2], Vector3f(1, 2, 0));
    EXPECT_EQ(corners[3], Vector3f(0, 2, 0));
    EXPECT_EQ(corners[4], Vector3f(0, 0, 3));
    EXPECT_EQ(corners[6], Vector3f(1, 2, 3));
}

TEST(AABB, DistanceToPoint)
{
    struct Case
    {
        Vector3f p;
        Vector3f closest;
        float sqrDistance;
    };
    const Case cases[] = {
        {Vector3f(0.5f, -0.2f, 0.9f), Vector3f(0.5f, -0.2f, 0.9f), 0},
        {Vector3f(1, 1, 1), Vector3f(1, 1, 1), 0},
        {Vector3f(3, 0, 0), Vector3f(1, 0, 0), 4},
        {Vector3f(-3, 0.5f, 0), Vector3f(-1, 0.5f, 0), 4},
        {Vector3f(2, -3, 4), Vector3f(1, -1, 1), 1 + 4 + 9},
    };
    for (const Case& c : cases)
    {
        Vector3f closest;
        // No squared distance is negative, so a function that forgets to write its result is
        // caught even where 0 is expected.
        float sqrDistance = -1;
        ClosestPointOnAABB(c.p, kUnitBox, closest, sqrDistance);
        EXPECT_EQ(closest, c.closest) << c.p;
        EXPECT_EQ(sqrDistance, c.sqrDistance) << c.p;
        EXPECT_EQ(SqrDistancePointAABB(c.p, kUnitBox), c.sqrDistance) << c.p;
    }
}

TEST(AABB, GrowingAndUnion)
{
    AABB box(Vector3f::zero, Vector3f::one);
    box.GrowToInclude(Vector3f(3, 0, 0));
    // The box spanned -1 to 1 in x and now spans -1 to 3, so its centre moves to 1 and its extent
    // becomes 2. The next point already lies inside and must change nothing.
    EXPECT_EQ(box, AABB(Vector3f(1, 0, 0), Vector3f(2, 1, 1)));
    box.GrowToInclude(Vector3f(0, 0, 0));
    EXPECT_EQ(box, AABB(Vector3f(1, 0, 0), Vector3f(2, 1, 1)));

    MinMaxBox grown;
    EXPECT_TRUE(grown.IsEmpty());
    grown.Encapsulate(Vector3f(1, 2, 3));
    // One point gives a box with equal corners. It has no volume, but it is not empty.
    EXPECT_FALSE(grown.IsEmpty());
    EXPECT_EQ(grown, MinMaxBox(Vector3f(1, 2, 3), Vector3f(1, 2, 3)));
    grown.Encapsulate(Vector3f(-1, 5, 3));
    EXPECT_EQ(grown, MinMaxBox(Vector3f(-1, 2, 3), Vector3f(1, 5, 3)));

    const MinMaxBox empty;
    const MinMaxBox a(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    const MinMaxBox b(Vector3f(-2, 0.5f, 0.5f), Vector3f(0.5f, 3, 0.7f));
    struct Case
    {
        const char* name;
        MinMaxBox a, b, expected;
    };
    // In the last case only the minimum is that of an empty box. Taking minimum and maximum
    // component by component would let its (5, 5, 5) into the result, so an empty operand has to
    // be dropped whole.
    const Case cases[] = {
        {"empty and b", empty, b, b},
        {"a and empty", a, empty, a},
        {"two empty", empty, empty, empty},
        {"overlapping", a, b, MinMaxBox(Vector3f(-2, 0, 0), Vector3f(1, 3, 1))},
        {"half-empty counts as empty", MinMaxBox(Vector3f::infinityVec, Vector3f(5, 5, 5)), b, b},
    };
    for (const Case& c : cases)
    {
        const MinMaxBox u = MinMaxBox::Union(c.a, c.b);
        EXPECT_EQ(u.m_Min, c.expected.m_Min) << c.name;
        EXPECT_EQ(u.m_Max, c.expected.m_Max) << c.name;
    }
    EXPECT_TRUE(MinMaxBox::Union(empty, empty).IsEmpty());

    const AABB centred(b);
    EXPECT_TRUE(Vector3Near(centred.m_Center, Vector3f(-0.75f, 1.75f, 0.6f), 1e-6f));
    EXPECT_TRUE(Vector3Near(centred.m_Extent, Vector3f(1.25f, 1.25f, 0.1f), 1e-6f));
}

TEST(AABB, TransformByEachScaleKind)
{
    const AABB box(Vector3f(1, 2, 3), Vector3f(1, 2, 3));
    const Quaternionf quarterTurnZ = AxisAngleQuaternion(Vector3f::zAxis, kPI / 2);
    const Quaternionf eighthTurnZ = AxisAngleQuaternion(Vector3f::zAxis, kPI / 4);
    // Turned by 45 degrees, the x and y extents 1 and 2 both become (1 + 2) * sqrt(0.5), about
    // 2.12. The centre's y comes to the same value, while its x is (1 - 2) * sqrt(0.5).
    const float diagonal = std::sqrt(0.5f) * 3;
    struct Case
    {
        const char* name;
        Vector3f position;
        Quaternionf rotation;
        Vector3f scale;
        int kind;
        AABB expected;
    };
    // For the uniform scale, the quarter turn takes the centre (1, 2, 3) to (-2, 1, 3), doubling
    // gives (-4, 2, 6) and the translation (-3, 3, 7). Mirroring negates the centre, but the
    // extent must stay positive.
    const Case cases[] = {
        {"translation keeps the extent", Vector3f(10, 0, -5), Quaternionf::identity, Vector3f::one,
         kUnitScale, AABB(Vector3f(11, 2, -2), Vector3f(1, 2, 3))},
        {"rotation swaps extents", Vector3f::zero, quarterTurnZ, Vector3f::one, kUnitScale,
         AABB(Vector3f(-2, 1, 3), Vector3f(2, 1, 3))},
        {"rotation by 45 degrees", Vector3f::zero, eighthTurnZ, Vector3f::one, kUnitScale,
         AABB(Vector3f(-std::sqrt(0.5f), diagonal, 3), Vector3f(diagonal, diagonal, 3))},
        {"uniform scale", Vector3f(1, 1, 1), quarterTurnZ, Vector3f(2, 2, 2), kUniformScale,
         AABB(Vector3f(-3, 3, 7), Vector3f(4, 2, 6))},
        {"non-uniform scale", Vector3f::zero, Quaternionf::identity, Vector3f(1, 0.5f, 2), kNonUniformScale,
         AABB(Vector3f(1, 1, 6), Vector3f(1, 1, 6))},
        {"mirroring", Vector3f::zero, Quaternionf::identity, Vector3f(-1, 1, 1),
         kNonUniformScale | kOddNegativeScale, AABB(Vector3f(-1, 2, 3), Vector3f(1, 2, 3))},
        {"zero scale", Vector3f::zero, Quaternionf::identity, Vector3f(0, 1, 1),
         kNonUniformScale | kOddNegativeScale, AABB(Vector3f(0, 2, 3), Vector3f(0, 2, 3))},
    };
    for (const Case& c : cases)
    {
        Matrix4x4f m;
        m.SetTRS(c.position, c.rotation, c.scale);
        AABB out;
        TransformAABB(box, m, c.kind, out);
        EXPECT_TRUE(Vector3Near(out.m_Center, c.expected.m_Center, 1e-5f)) << c.name;
        EXPECT_TRUE(Vector3Near(out.m_Extent, c.expected.m_Extent, 1e-5f)) << c.name;

        // The output may be the input.
        AABB inPlace = box;
        // Fails if the function writes part of its output before it has finished reading the
        // input. The arithmetic is the same as above, so the results are compared exactly.
        TransformAABB(inPlace, m, c.kind, inPlace);
        EXPECT_EQ(inPlace, out) << c.name;
    }
}

TEST(AABB, CheapTransformEqualsCornerTransform)
{
    RandomMath random(31);
    for (int i = 0; i < 500; ++i)
    {
        Matrix4x4f m;
        m.SetTRS(random.Vector(10), random.Rotation(),
                 Vector3f(random.Uniform(-3, 3), random.Uniform(-3, 3), random.Uniform(-3, 3)));
        // An extent must not be negative, hence the absolute value of the random vector.
        const AABB box(random.Vector(5), Abs(random.Vector(5)));
        AABB cheap, corners;
        // The kind is an argument and is not derived from the matrix, so one matrix can be passed
        // with two kinds. Both must give the same box, even though this matrix is scaled unevenly
        // and the kind says otherwise.
        TransformAABB(box, m, kUnitScale, cheap);
        TransformAABB(box, m, kNonUniformScale, corners);
        EXPECT_TRUE(Vector3Near(cheap.m_Center, corners.m_Center, 1e-4f)) << "case " << i;
        EXPECT_TRUE(Vector3Near(cheap.m_Extent, corners.m_Extent, 1e-4f)) << "case " << i;
    }
}

TEST(AABB, RotationTransforms)
{
    const AABB box(Vector3f(1, 2, 3), Vector3f(1, 2, 3));
    const Quaternionf q = AxisAngleQuaternion(Vector3f::zAxis, kPI / 2);
    const Vector3f t(5, 6, 7);

    AABB world;
    TransformAABBByRotationPosition(box, q, t, world);
    EXPECT_TRUE(Vector3Near(world.m_Center, Vector3f(3, 7, 10), 1e-5f));
    EXPECT_TRUE(Vector3Near(world.m_Extent, Vector3f(2, 1, 3), 1e-5f));

    AABB local;
    // The original box comes back only because a quarter turn swaps whole axes. With 45 degrees
    // each way the enclosing box would grow, its x extent going from 1 to about 2.12 and then to
    // 3.
    InverseTransformAABB(world, q, t, local);
    EXPECT_TRUE(Vector3Near(local.m_Center, box.m_Center, 1e-5f));
    EXPECT_TRUE(Vector3Near(local.m_Extent, box.m_Extent, 1e-5f));

    Matrix3x3f m;
    QuaternionToMatrix3x3(q, m);
    // The scale is part of the matrix and there is no translation: the turned centre (-2, 1, 3)
    // becomes (-4, 2, 6).
    m.ScaleColumns(Vector3f(2, 2, 2));
    AABB byMatrix;
    TransformAABBByMatrix3x3(box, m, byMatrix);
    EXPECT_TRUE(Vector3Near(byMatrix.m_Center, Vector3f(-4, 2, 6), 1e-5f));
    EXPECT_TRUE(Vector3Near(byMatrix.m_Extent, Vector3f(4, 2, 6), 1e-5f));
}

TEST(AABB, OverlapAndSphere)
{
    struct OverlapCase
    {
        const char* name;
        AABB other;
        bool overlaps;
    };
    // Boxes that merely share a face do not overlap: the first one starts at x = 1, just where the
    // unit box ends.
    const OverlapCase overlaps[] = {
        {"sharing a face", AABB(Vector3f(2, 0, 0), Vector3f::one), false},
        {"overlapping", AABB(Vector3f(1.9f, 0.5f, -0.5f), Vector3f::one), true},
        {"inside", AABB(Vector3f::zero, Vector3f(0.1f, 0.1f, 0.1f)), true},
        {"apart on one axis", AABB(Vector3f(0, 0, 5), Vector3f::one), false},
    };
    for (const OverlapCase& c : overlaps)
    {
        EXPECT_EQ(AABBsOverlap(kUnitBox, c.other), c.overlaps) << c.name;
        EXPECT_EQ(AABBsOverlap(c.other, kUnitBox), c.overlaps) << c.name;
    }

    struct SphereCase
    {
        const char* name;
        Sphere sphere;
        bool touches;
    };
    // Touching is not enough here either: a sphere at x = 3 with radius 2 just reaches the face at
    // x = 1. The corner (1, 1, 1) is sqrt(3), about 1.732, away from (2, 2, 2), which lies between
    // the radii 1.7 and 1.8.
    const SphereCase spheres[] = {
        {"exactly touching", Sphere(Vector3f(3, 0, 0), 2), false},
        {"reaching in", Sphere(Vector3f(3, 0, 0), 2.01f), true},
        {"centre inside", Sphere(Vector3f(0.5f, 0, 0), 0.1f), true},
        {"near a corner", Sphere(Vector3f(2, 2, 2), 1.7f), false},
        {"over a corner", Sphere(Vector3f(2, 2, 2), 1.8f), true},
    };
    for (const SphereCase& c : spheres)
        EXPECT_EQ(TestSphereAgainstAABB(kUnitBox, c.sphere), c.touches) << c.name;
}

TEST(Frustum, BoxAgainstPlanes)
{
    const std::vector<Plane> frustum = CameraFrustum();
    struct Case
    {
        const char* name;
        AABB box;
        bool visible;
    };
    // Unlike the box overlap, touching a plane counts as visible: the box centred at z = -11 with
    // extent 1 reaches exactly -10.
    const Case cases[] = {
        {"inside", AABB(Vector3f(0, 0, -5), Vector3f::one), true},
        {"crossing the near plane", AABB(Vector3f(0, 0, -1), Vector3f(0.5f, 0.5f, 0.5f)), true},
        {"behind the camera", AABB(Vector3f(0, 0, 5), Vector3f::one), false},
        {"beyond the far plane", AABB(Vector3f(0, 0, -12), Vector3f::one), false},
        {"off to the left", AABB(Vector3f(-10, 0, -5), Vector3f::one), false},
        {"touching the far plane", AABB(Vector3f(0, 0, -11), Vector3f::one), true},
        // Outside the corner of the right and far planes, yet on the inner side
        // of each: the test is conservative.
        {"outside a corner", AABB(Vector3f(10.554f, 0, -10.23f), Vector3f(0.4f, 0.4f, 0.4f)), true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(TestAABBAgainstFrustum(c.box, frustum.data()), c.visible) << c.name;
        // 63 sets the bits of all six planes, so this form has to agree with the unmasked one.
        EXPECT_EQ(TestAABBAgainstPlaneMask(c.box, frustum.data(), 63), c.visible) << c.name;
        EXPECT_EQ(TestPlanesAABB(frustum, 6, c.box), c.visible) << c.name;
    }

    // A mask skips the planes whose bit is clear.
    const AABB behind(Vector3f(0, 0, -12), Vector3f::one);
    // This box spans z from -13 to -11, so the far plane, bit 5, is the only one that rejects it.
    // 0x1F selects the other five planes, and an empty mask rejects nothing.
    EXPECT_FALSE(TestAABBAgainstPlaneMask(behind, frustum.data(), 1u << 5));
    EXPECT_TRUE(TestAABBAgainstPlaneMask(behind, frustum.data(), 0x1F));
    EXPECT_TRUE(TestAABBAgainstPlaneMask(behind, frustum.data(), 0));
}

TEST(Frustum, TestPlanesAABBCount)
{
    const std::vector<Plane> frustum = CameraFrustum();
    const AABB beyondFar(Vector3f(0, 0, -12), Vector3f::one);
    struct Case
    {
        int count;
        bool visible;
    };
    // Plane 5 is the far plane; counts past the array are clamped to it.
    for (const Case& c :
         {Case{4, true}, Case{5, true}, Case{6, false}, Case{0, true}, Case{-3, true}, Case{1000, false}})
        EXPECT_EQ(TestPlanesAABB(frustum, c.count, beyondFar), c.visible) << "count " << c.count;

    // With no planes to read, the count of 6 is clamped to nothing and the box passes.
    EXPECT_TRUE(TestPlanesAABB(std::span<const Plane>(), 6, beyondFar));

    // At most 32 planes fit the mask: a rejecting 33rd plane is never tested.
    std::vector<Plane> many(33, Plane(Vector3f::xAxis, 100));
    // This plane demands x >= 100, which the unit box fails, while the others demand only x >=
    // -100. Copying it to index 31 below puts it on the last plane that is tested.
    many[32] = Plane(Vector3f::xAxis, -100);
    EXPECT_TRUE(TestPlanesAABB(many, 33, kUnitBox));
    many[31] = many[32];
    EXPECT_FALSE(TestPlanesAABB(many, 33, kUnitBox));
}

TEST(Intersection, RayAgainstBox)
{
    struct Case
    {
        const char* name;
        Ray ray;
        bool hits;
        float entry;
    };
    // The entry is a signed distance along the ray: from x = 0.5 inside the box, the face at -1
    // lies 1.5 behind, giving -1.5. A ray running exactly within a face still hits, although
    // dividing by its zero x component would give 0 / 0 there. A NaN in the origin or the
    // direction must end as a miss.
    const Case cases[] = {
        {"straight on", Ray(Vector3f(-5, 0, 0), Vector3f::xAxis), true, 4},
        {"at an angle", Ray(Vector3f(-3, -3, 0), Normalize(Vector3f(1, 1, 0))), true, std::sqrt(8.0f)},
        {"from inside", Ray(Vector3f(0.5f, 0, 0), Vector3f::xAxis), true, -1.5f},
        {"pointing away", Ray(Vector3f(-5, 0, 0), -Vector3f::xAxis), false, 0},
        {"passing by", Ray(Vector3f(-5, 2, 0), Vector3f::xAxis), false, 0},
        {"parallel inside a slab", Ray(Vector3f(0.5f, 0.5f, -5), Vector3f::zAxis), true, 4},
        {"parallel along a face", Ray(Vector3f(1, 0, -5), Vector3f::zAxis), true, 4},
        {"parallel outside a slab", Ray(Vector3f(1.5f, 0, -5), Vector3f::zAxis), false, 0},
        {"NaN origin", Ray(Vector3f(kNaN, 0, 0), Vector3f::xAxis), false, 0},
        {"NaN direction", Ray(Vector3f(-5, 0, 0), Vector3f(kNaN, 0, 0)), false, 0},
    };
    for (const Case& c : cases)
    {
        float entry = 12345;
        EXPECT_EQ(IntersectRayAABB(c.ray, kUnitBox, entry), c.hits) << c.name;
        if (c.hits)
        {
            EXPECT_NEAR(entry, c.entry, 1e-5f) << c.name;
        }
    }
}

TEST(Intersection, SegmentAgainstPlane)
{
    // This is the plane y = 1. In the first case the ends lie 2 above and 2 below it, so the
    // crossing is halfway, at (1, 1, 0).
    const Plane ground(Vector3f::yAxis, -1);
    struct Case
    {
        const char* name;
        Vector3f a, b;
        bool crosses;
        Vector3f point;
    };
    // The two ends are treated differently: a segment that ends on the plane crosses it, while one
    // lying wholly in the plane does not.
    const Case cases[] = {
        {"crossing", Vector3f(0, 3, 0), Vector3f(2, -1, 0), true, Vector3f(1, 1, 0)},
        {"ending on the plane", Vector3f(0, 3, 0), Vector3f(0, 1, 0), true, Vector3f(0, 1, 0)},
        {"ending short", Vector3f(0, 3, 0), Vector3f(0, 1.01f, 0), false, Vector3f::zero},
        {"lying in the plane", Vector3f(0, 1, 0), Vector3f(5, 1, 0), false, Vector3f::zero},
        {"parallel above", Vector3f(0, 2, 0), Vector3f(5, 2, 0), false, Vector3f::zero},
        {"starting past it", Vector3f(0, 0, 0), Vector3f(0, -2, 0), false, Vector3f::zero},
        {"NaN end", Vector3f(0, 3, 0), Vector3f(kNaN, -1, 0), false, Vector3f::zero},
        {"NaN start", Vector3f(0, kNaN, 0), Vector3f(0, -1, 0), false, Vector3f::zero},
    };
    for (const Case& c : cases)
    {
        Vector3f point(7, 7, 7);
        EXPECT_EQ(IntersectSegmentPlane(c.a, c.b, ground, point), c.crosses) << c.name;
        if (c.crosses)
        {
            EXPECT_TRUE(Vector3Near(point, c.point, 1e-6f)) << c.name;
        }
    }
}

TEST(ScriptMath, ClosestPowerOfTwoTiesGiveTheLargerPower)
{
    // 3, 6 and 12 lie halfway between two powers and go up. 3 << 29 is halfway between 2^30 and
    // 2^31, and since 2^31 does not fit an int the result is the smallest int. Negative values
    // give 0.
    const struct
    {
        int value, expected;
    } cases[] = {{0, 0}, {1, 1},   {2, 2},       {3, 4},  {5, 4},
                 {6, 8}, {12, 16}, {1000, 1024}, {-1, 0}, {3 << 29, std::numeric_limits<int>::min()}};
    for (const auto& c : cases)
        EXPECT_EQ(ClosestPowerOfTwo(c.value), c.expected) << c.value;
}

TEST(ScriptMath, PerlinNoiseMirrorsAboutBothAxesAndVanishesOnTheGrid)
{
    // About 0.465, the value that the noise takes at grid points. The raw noise vanishes there,
    // not the returned number.
    const float integral = 0.69f / 1.483f;
    for (const float at : {0.0f, 1.0f, 7.0f, -3.0f, 300.0f})
        EXPECT_FLOAT_EQ(PerlinNoise2D(at, 2.0f), integral) << at;
    for (const auto& [x, y] : {std::pair{0.3f, 0.7f}, {12.25f, 3.5f}, {5.9f, 0.1f}})
    {
        const float noise = PerlinNoise2D(x, y);
        EXPECT_EQ(PerlinNoise2D(-x, y), noise);
        EXPECT_EQ(PerlinNoise2D(x, -y), noise);
        // Without this, a function that returned the grid value everywhere would pass the mirror
        // checks.
        EXPECT_NE(noise, integral);
        EXPECT_GE(noise, 0.0f);
        EXPECT_LE(noise, 1.0f);
    }
}

TEST(ScriptMath, PerlinNoiseOfFourPointsIsEachPointsNoise)
{
    // Both signs, zeros of both signs, lattice lines, the ends of the
    // truncated range and beyond, and values that are not numbers.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> values = {0.0f,       -0.0f,   1.0f,   -3.0f,  255.5f,  256.25f, 8388607.5f,
                                 8388608.0f, -1.0e9f, 3.0e9f, 1e30f,  1e-40f,  inf,     -inf,
                                 nan,        -0.001f, 0.999f, 41.37f, -117.9f, 1023.75f};
    for (int i = 0; i < 40; ++i)
        values.push_back(std::sin(float(i) * 1.7f) * float(i * i));
    // Comparing bits tells 0.0 from -0.0, which compare equal as floats.
    const auto bits = [](float f)
    {
        std::uint32_t b;
        std::memcpy(&b, &f, sizeof b);
        return b;
    };
    // The window over x moves by one, so a value away from the ends of the list passes through
    // each of the four lanes.
    for (std::size_t i = 0; i + 4 <= values.size(); ++i)
        for (std::size_t j = 0; j + 4 <= values.size(); j += 3)
        {
            float four[4];
            PerlinNoise2D4(&values[i], &values[j], four);
            for (int k = 0; k < 4; ++k)
            {
                // Not-a-number results may carry either input's payload.
                const float one = PerlinNoise2D(values[i + k], values[j + k]);
                // The pair is skipped only if both results are NaN. If just one of them is, the
                // comparison runs and fails.
                if (!std::isnan(one) || !std::isnan(four[k]))
                {
                    ASSERT_EQ(bits(four[k]), bits(one)) << values[i + k] << ", " << values[j + k];
                }
            }
        }
}

TEST(ScriptRandom, SeedZeroGivesTheFixedStateAndDraws)
{
    Rand rand(12345);
    // Seeding must replace the whole state, leaving nothing from the seed 12345. The four words
    // are read before the first draw, because drawing changes them.
    rand.SetSeed(0);
    const XorshiftRandom& state = rand.GetState();
    EXPECT_EQ(state.x, 0u);
    EXPECT_EQ(state.y, 1u);
    EXPECT_EQ(state.z, 1812433254u);
    EXPECT_EQ(state.w, 1900727103u);
    EXPECT_EQ(rand.GetSeed(), 0u);
    // The xorshift step with x = 0 reduces to w ^ (w >> 19), here 1900727103 ^ 3625 = 1900725526.
    EXPECT_EQ(rand.Get(), 1900725526u);
    EXPECT_EQ(rand.Get(), 1900725046u);
    EXPECT_EQ(rand.Get(), 559298752u);
    // Only the first word is the seed, and only until the first draw.
    EXPECT_NE(rand.GetSeed(), 0u);

    // Unit values take the low 23 bits: both ends are reachable.
    rand.SetSeed(0);
    // Seeding again repeats the first draw from above. Its low 23 bits are 4900118, and dividing
    // by 8388607 gives about 0.584. The divisor equals the mask, so a draw with all 23 bits set
    // gives exactly 1, which is why the loop below allows 1.
    EXPECT_FLOAT_EQ(rand.GetFloat(), static_cast<float>(1900725526u & 0x7FFFFFu) / 8388607.0f);
    for (int i = 0; i < 1000; ++i)
    {
        const float u = rand.GetFloat();
        ASSERT_GE(u, 0.0f);
        ASSERT_LE(u, 1.0f);
    }
}
