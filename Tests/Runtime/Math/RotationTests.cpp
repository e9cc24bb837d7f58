/*
 * Tests quaternions, rotation matrices, Euler angles and vector helpers against turns worked out
 * by hand, against a second route to the same result, and over runs of pseudo-random input. Most
 * results are compared within a tolerance, while exact equality is kept for fallbacks and outputs
 * that must come back unchanged. The conventions tested here depend on each other: the right
 * operand of a product acts first, Euler angles apply z, then x, then y, and elements are
 * addressed by row and column. A change to one of them shows up in several tests at once.
 */
#include "MathTestUtilities.h"

#include "Runtime/Math/EulerAngles.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Math/ScriptMath.h"
#include "Runtime/Math/VectorHelpers.h"
#include "Tests/TestSupport/LogCapture.h"

#include <cmath>
#include <limits>

namespace
{
// NaN makes ordered comparisons false, so the cases using it show which way a range check falls.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

float Radians(float degrees)
{
    return degrees * kPI / 180.0f;
}

// Wraps the out-parameter conversion so that a matrix can be used inside an expression.
Matrix3x3f MatrixOf(const Quaternionf& q)
{
    Matrix3x3f m;
    QuaternionToMatrix3x3(q, m);
    return m;
}
} // namespace

TEST(Quaternion, ProductAppliesRightOperandFirst)
{
    const Quaternionf aboutX = AxisAngleQuaternion(Vector3f::xAxis, kPI / 2);
    const Quaternionf aboutZ = AxisAngleQuaternion(Vector3f::zAxis, kPI / 2);
    // z first takes x to y, then x takes y to z.
    EXPECT_TRUE(Vector3Near(RotateVectorByQuat(aboutX * aboutZ, Vector3f::xAxis), Vector3f::zAxis, 1e-6f));
    // In this order the x turn comes first and leaves the x axis alone, then z takes it to y.
    EXPECT_TRUE(Vector3Near(RotateVectorByQuat(aboutZ * aboutX, Vector3f::xAxis), Vector3f::yAxis, 1e-6f));
    // The conjugate of a unit quaternion is its inverse, so the product cancels to no turn.
    EXPECT_TRUE(SameRotation(aboutX * Conjugate(aboutX), Quaternionf::identity, 1e-6f));

    Matrix4x4f wide;
    QuaternionToMatrix4x4(aboutZ, wide);
    // Tolerance 0: the 3x3 and 4x4 conversions must agree on every element, not just closely.
    EXPECT_TRUE(MatrixNear(Matrix3x3f(wide), MatrixOf(aboutZ), 0));
    EXPECT_EQ(wide.Get(3, 3), 1.0f);
    EXPECT_EQ(wide.Get(0, 3), 0.0f);
}

TEST(Quaternion, MatrixRoundTripGivesTheSameRotation)
{
    // Half turns reach every branch of the trace-free path.
    const Quaternionf halfTurns[] = {Quaternionf(1, 0, 0, 0), Quaternionf(0, 1, 0, 0),
                                     Quaternionf(0, 0, 1, 0), Normalize(Quaternionf(1, 1, 0, 0))};
    // With w = 0 the trace is 4w² - 1 = -1, so w cannot serve as the divisor and the largest of x,
    // y and z has to. The first three cases make each of them largest in turn, and the last one
    // ties x and y.
    for (const Quaternionf& q : halfTurns)
    {
        Quaternionf back;
        Matrix3x3ToQuaternion(MatrixOf(q), back);
        EXPECT_TRUE(SameRotation(back, q, 1e-6f)) << q;
    }

    // The fixed number keeps the sequence repeatable, so a failing rotation turns up again on the
    // next run.
    RandomMath random(17);
    for (int i = 0; i < 1000; ++i)
    {
        const Quaternionf q = random.Rotation();
        Quaternionf back;
        // This loop goes through the 4x4 conversions, while the half turns above use the 3x3 ones.
        Matrix4x4f m;
        QuaternionToMatrix4x4(q, m);
        Matrix4x4ToQuaternion(m, back);
        EXPECT_TRUE(SameRotation(back, q, 1e-5f)) << q;
        EXPECT_NEAR(Magnitude(back), 1.0f, 1e-6f);
    }
}

TEST(Quaternion, SlerpEdges)
{
    const Quaternionf q = AxisAngleQuaternion(Normalize(Vector3f(1, 2, 3)), 1.1f);
    // q and -q describe the same rotation, so there is no arc to travel and even t = 2 must stay
    // at q.
    for (float t : {0.0f, 0.3f, 1.0f, 2.0f})
        EXPECT_TRUE(SameRotation(QuaternionSlerp(q, -q, t), q, 1e-6f)) << "t " << t;

    const Quaternionf quarterTurn = AxisAngleQuaternion(Vector3f::yAxis, kPI / 2);
    struct Case
    {
        float t;
        // Expected turn about y in radians: t times the quarter turn, so t = 2 gives pi and t = -1
        // gives -pi/2.
        float angle;
    };
    // Past the ends t extrapolates along the same arc.
    for (const Case& c :
         {Case{0, 0}, Case{0.5f, kPI / 4}, Case{1, kPI / 2}, Case{2, kPI}, Case{-1, -kPI / 2}})
    {
        const Quaternionf result = QuaternionSlerp(Quaternionf::identity, quarterTurn, c.t);
        EXPECT_TRUE(SameRotation(result, AxisAngleQuaternion(Vector3f::yAxis, c.angle), 1e-5f))
            << "t " << c.t;
    }

    // Close rotations take the normalised linear form.
    const Quaternionf small = AxisAngleQuaternion(Vector3f::yAxis, 0.1f);
    // At t = 0.5 a normalised blend lies exactly midway, so the angle is 0.05 even without a true
    // slerp. The unnormalised blend would have length cos(0.025), about 0.9997, and fail the
    // magnitude check.
    const Quaternionf halfway = QuaternionSlerp(Quaternionf::identity, small, 0.5f);
    EXPECT_NEAR(Magnitude(halfway), 1.0f, 1e-6f);
    EXPECT_TRUE(SameRotation(halfway, AxisAngleQuaternion(Vector3f::yAxis, 0.05f), 1e-6f));

    // A NaN input has to stay visible in the result instead of turning into a plausible rotation.
    const Quaternionf broken = QuaternionSlerp(Quaternionf(kNaN, 0, 0, 1), quarterTurn, 0.5f);
    EXPECT_TRUE(std::isnan(broken.x));
}

TEST(Quaternion, AngleBetween)
{
    const Quaternionf q = AxisAngleQuaternion(Vector3f::xAxis, kPI / 2);
    EXPECT_NEAR(AngleBetweenQuaternions(Quaternionf::identity, q), kPI / 2, 1e-6f);
    // The tolerance is wide because an angle taken from a cosine is very sensitive near zero: an
    // error of 1e-7 in the dot product already gives about 9e-4 radians.
    EXPECT_NEAR(AngleBetweenQuaternions(q, -q), 0.0f, 2e-3f);
    // A dot product rounded above 1 is clamped rather than giving NaN.
    EXPECT_EQ(AngleBetweenQuaternions(Quaternionf(0, 0, 0, 1.0000001f), Quaternionf::identity), 0.0f);
}

TEST(EulerAngles, KnownConversions)
{
    EXPECT_EQ(QuaternionFromEuler(Vector3f::zero), Quaternionf::identity);
    EXPECT_TRUE(Vector3Near(QuaternionToEuler(AxisAngleQuaternion(Vector3f::yAxis, kPI / 2)),
                            Vector3f(0, kPI / 2, 0), 1e-6f));

    // z first, then x, then y, each about the fixed axes.
    const Vector3f angles(Radians(30), Radians(40), Radians(50));
    // The product reads right to left, so the z turn, applied first, stands last.
    const Quaternionf expected = AxisAngleQuaternion(Vector3f::yAxis, angles.y) *
                                 AxisAngleQuaternion(Vector3f::xAxis, angles.x) *
                                 AxisAngleQuaternion(Vector3f::zAxis, angles.z);
    EXPECT_TRUE(SameRotation(QuaternionFromEuler(angles), expected, 1e-6f));
    Matrix3x3f m;
    // The direct Euler to matrix route must match the route through quaternions.
    EulerToMatrix3x3(angles, m);
    EXPECT_TRUE(MatrixNear(m, MatrixOf(expected), 1e-6f));

    struct WrapCase
    {
        float zRadians;
        // The z angle read back: -0.001 lies below the lower limit and gains 2pi, while -0.00005
        // lies inside the margin and stays slightly negative. Without that margin, rounding noise
        // around zero would read as almost a full turn.
        float expected;
    };
    // Angles are brought into [-0.0001, 2pi - 0.0001) once.
    for (const WrapCase& c : {WrapCase{-0.00005f, -0.00005f}, WrapCase{-0.001f, 2 * kPI - 0.001f},
                              WrapCase{-kPI / 2, 3 * kPI / 2}, WrapCase{0.5f, 0.5f}})
    {
        const Vector3f euler = QuaternionToEuler(AxisAngleQuaternion(Vector3f::zAxis, c.zRadians));
        EXPECT_NEAR(euler.z, c.expected, 2e-6f) << "z " << c.zRadians;
        EXPECT_NEAR(euler.x, 0, 1e-6f);
    }
}

TEST(EulerAngles, GimbalPoles)
{
    struct Case
    {
        float xDegrees;
        // Expected x after wrapping: -90 degrees comes back as 3pi/2, about 4.712389.
        float expectedX;
    };
    for (const Case& c : {Case{90, kPI / 2}, Case{-90, 4.712389f}})
    {
        Matrix3x3f m;
        EulerToMatrix3x3(Vector3f(Radians(c.xDegrees), Radians(20), Radians(30)), m);
        Vector3f euler;
        // False reports the pole, but the angles are still written and usable.
        EXPECT_FALSE(Matrix3x3ToEuler(m, euler)) << c.xDegrees;
        EXPECT_NEAR(euler.x, c.expectedX, 1e-6f);
        // At a pole y and z turn about the same line, so only their combination is fixed and z can
        // be set to 0. For x = 90 degrees y becomes 20 - 30 = -10 degrees, and for x = -90 it
        // becomes 20 + 30 = 50, each up to a full turn.
        EXPECT_EQ(euler.z, 0.0f);
        // y takes the whole turn about the vertical, so the rotation survives.
        Matrix3x3f back;
        EulerToMatrix3x3(euler, back);
        EXPECT_TRUE(MatrixNear(back, m, 1e-5f)) << c.xDegrees;
    }

    // NaN falls to the first pole branch instead of reaching asin.
    Matrix3x3f broken;
    broken.SetIdentity();
    // Element (1, 2) equals -sin x in this Euler order, so it decides whether the matrix is at a
    // pole.
    broken.Get(1, 2) = kNaN;
    Vector3f euler;
    EXPECT_FALSE(Matrix3x3ToEuler(broken, euler));
    // The same x as for -90 degrees, which shows the branch the NaN took.
    EXPECT_NEAR(euler.x, 4.712389f, 1e-6f);
}

TEST(EulerAngles, RoundTripsKeepTheRotation)
{
    RandomMath random(23);
    for (int i = 0; i < 1000; ++i)
    {
        // The skip below leaves out rotations whose x angle is within about 2.6 degrees of a pole,
        // since asin(0.999) is about 87.4 degrees.
        const Quaternionf q = random.Rotation();
        // Within the pole bands (|m12| >= 0.999) z is dropped, so the rotation is only approximate there.
        if (std::fabs(MatrixOf(q).Get(1, 2)) >= 0.999f)
            continue;
        const Vector3f euler = QuaternionToEuler(q);
        // The range is one half-open turn starting at -0.0001, hence an inclusive lower bound and
        // a strict upper one.
        for (float angle : {euler.x, euler.y, euler.z})
        {
            EXPECT_GE(angle, -0.0001f);
            EXPECT_LT(angle, 2 * kPI - 0.0001f);
        }
        // The tolerance is looser than for the fixed angles because asin gets steep towards the
        // pole bands and magnifies rounding.
        EXPECT_TRUE(SameRotation(QuaternionFromEuler(euler), q, 1e-4f)) << q;
    }
}

TEST(Rotation, FromToRotation)
{
    const Vector3f v = Normalize(Vector3f(1, 2, -2));
    EXPECT_TRUE(SameRotation(QuaternionFromToRotation(v, v), Quaternionf::identity, 1e-6f));
    // A zero vector has no direction, so the answer is exactly the identity. The next check treats
    // a length of 0.000001 the same way.
    EXPECT_EQ(QuaternionFromToRotation(Vector3f::zero, v), Quaternionf::identity);
    EXPECT_EQ(QuaternionFromToRotation(v, Vector3f(0, 0.000001f, 0)), Quaternionf::identity);

    // Opposite vectors: a half turn about a perpendicular axis.
    for (const Vector3f& from : {Vector3f::xAxis, Vector3f::zAxis, v, Vector3f(0, 1, 0)})
    {
        // The cross product of opposite vectors is zero and gives no axis, so one has to be
        // chosen. The inputs include several axes because a single fixed choice would be parallel
        // to one of them.
        const Quaternionf half = QuaternionFromToRotation(from, -from);
        // w is the cosine of half the angle, and cos(90 degrees) is 0 for a half turn.
        EXPECT_NEAR(half.w, 0.0f, 1e-6f) << from;
        EXPECT_NEAR(Dot(Vector3f(half.x, half.y, half.z), from), 0.0f, 1e-6f) << from;
        EXPECT_TRUE(Vector3Near(RotateVectorByQuat(half, from), -from, 1e-5f)) << from;
    }

    RandomMath random(29);
    for (int i = 0; i < 500; ++i)
    {
        const Vector3f from = random.Vector(3);
        const Vector3f to = random.Vector(3);
        const Quaternionf q = QuaternionFromToRotation(from, to);
        // The inputs are not normalised before the call, so only directions are compared.
        EXPECT_TRUE(Vector3Near(RotateVectorByQuat(q, Normalize(from)), Normalize(to), 1e-4f)) << from << to;
    }

    const Matrix3x3f m = FromToRotationMatrix(Vector3f::xAxis, Vector3f::yAxis);
    EXPECT_TRUE(Vector3Near(m.MultiplyVector3(Vector3f::xAxis), Vector3f::yAxis, 1e-6f));
}

TEST(Rotation, LookRotation)
{
    Quaternionf q;
    // Forward has length 3, which must not matter. Up is already perpendicular to it, so z maps to
    // x and y stays put.
    ASSERT_TRUE(QuaternionFromLookRotation(Vector3f(3, 0, 0), Vector3f::yAxis, q));
    EXPECT_TRUE(Vector3Near(RotateVectorByQuat(q, Vector3f::zAxis), Vector3f::xAxis, 1e-6f));
    EXPECT_TRUE(Vector3Near(RotateVectorByQuat(q, Vector3f::yAxis), Vector3f::yAxis, 1e-6f));

    Matrix3x3f m;
    // Up leans towards forward. Removing its part along z leaves (0, 1, 0), so the basis is the
    // identity.
    ASSERT_TRUE(LookRotationToMatrix(Vector3f(0, 0, 1), Vector3f(0, 1, 1), m));
    EXPECT_TRUE(MatrixNear(m, Matrix3x3f().SetIdentity(), 1e-6f));

    struct Case
    {
        const char* name;
        Vector3f forward;
        Vector3f up;
    };
    // None of these pairs defines a basis: a vector is zero, too short or not finite, or the two
    // are parallel and their cross product vanishes.
    const Case failures[] = {
        {"zero forward", Vector3f::zero, Vector3f::yAxis},
        {"short forward", Vector3f(0, 0, 0.000001f), Vector3f::yAxis},
        {"up along forward", Vector3f(0, 2, 0), Vector3f::yAxis},
        {"zero up", Vector3f::zAxis, Vector3f::zero},
        {"NaN forward", Vector3f(kNaN, 0, 1), Vector3f::yAxis},
        {"infinite up", Vector3f::zAxis, Vector3f(kInfinity, 1, 0)},
    };
    for (const Case& c : failures)
    {
        // Not a unit quaternion, so a finished conversion could not produce it by chance. A failed
        // call must leave the caller's value alone.
        Quaternionf untouched(1, 2, 3, 4);
        EXPECT_FALSE(QuaternionFromLookRotation(c.forward, c.up, untouched)) << c.name;
        EXPECT_EQ(untouched, Quaternionf(1, 2, 3, 4)) << c.name;
    }
}

TEST(VectorHelpers, OrthogonalVectorAndOrthoNormalize)
{
    // The inputs differ in which component is largest and in which are zero, and they need not
    // have unit length, though the result must.
    for (const Vector3f& n : {Vector3f::xAxis, Vector3f::zAxis, Vector3f(1, 2, 3), Vector3f(0.1f, 0, -5)})
    {
        const Vector3f o = OrthogonalVector(n);
        EXPECT_NEAR(Dot(o, n), 0.0f, 1e-5f) << n;
        EXPECT_NEAR(Magnitude(o), 1.0f, 1e-6f) << n;
    }

    // A zero u falls back to the x axis, and v is then made perpendicular to that fallback.
    Vector3f u = Vector3f::zero, v(0, 3, 0);
    OrthoNormalize2(u, v);
    EXPECT_EQ(u, Vector3f::xAxis);
    EXPECT_TRUE(Vector3Near(v, Vector3f::yAxis, 1e-6f));

    u = Vector3f(0, 0, 2);
    // v points straight against u, so nothing is left after removing the part along u and a
    // perpendicular is substituted.
    v = Vector3f(0, 0, -7);
    OrthoNormalize2(u, v);
    EXPECT_EQ(u, Vector3f::zAxis);
    EXPECT_EQ(v, OrthogonalVector(Vector3f::zAxis));

    u = Vector3f(2, 0, 0);
    v = Vector3f(1, 1, 0);
    // w equals v, so it loses its parts along both earlier axes and needs a replacement
    // perpendicular to them.
    Vector3f w(1, 1, 0);
    OrthoNormalize3(u, v, w);
    EXPECT_EQ(u, Vector3f::xAxis);
    EXPECT_TRUE(Vector3Near(v, Vector3f::yAxis, 1e-6f));
    EXPECT_TRUE(Vector3Near(w, Vector3f::zAxis, 1e-6f));

    // These vectors are linearly independent (their determinant is 20), so no fallback is needed
    // and the fast version must agree with the careful one.
    u = Vector3f(1, 2, 3);
    v = Vector3f(-1, 0, 4);
    w = Vector3f(0.5f, -2, 1);
    OrthoNormalize3(u, v, w);
    // Fresh copies, because the call above overwrote u, v and w in place.
    Vector3f fu(1, 2, 3), fv(-1, 0, 4), fw(0.5f, -2, 1);
    OrthoNormalizeFast(fu, fv, fw);
    EXPECT_TRUE(Vector3Near(fu, u, 1e-6f));
    EXPECT_TRUE(Vector3Near(fv, v, 1e-6f));
    EXPECT_TRUE(Vector3Near(fw, w, 1e-6f));
    // Agreement alone would hide an error shared by both versions, so the angles are checked too.
    EXPECT_NEAR(Dot(u, v), 0, 1e-6f);
    EXPECT_NEAR(Dot(v, w), 0, 1e-6f);
    EXPECT_NEAR(Dot(u, w), 0, 1e-6f);
}

TEST(VectorHelpers, SlerpAndMoveTowards)
{
    // Unit vector halfway between x and y, the direction of a 45 degree turn from x.
    const Vector3f diagonal(std::sqrt(0.5f), std::sqrt(0.5f), 0);
    struct SlerpCase
    {
        const char* name;
        Vector3f from, to;
        float t;
        Vector3f expected;
    };
    // Direction and length are interpolated separately: from length 1 to 2 at t = 0.5 gives 45
    // degrees and length 1.5. When one end is too short or the two are parallel there is no arc,
    // and a straight blend is used.
    const SlerpCase slerps[] = {
        {"turns and scales", Vector3f(1, 0, 0), Vector3f(0, 2, 0), 0.5f, diagonal * 1.5f},
        {"extrapolates", Vector3f(1, 0, 0), Vector3f(0, 1, 0), 2.0f, Vector3f(-1, 0, 0)},
        {"short from is linear", Vector3f::zero, Vector3f(0, 2, 0), 0.25f, Vector3f(0, 0.5f, 0)},
        {"parallel is linear", Vector3f(1, 0, 0), Vector3f(3, 0, 0), 0.5f, Vector3f(2, 0, 0)},
        // The perpendicular of x is y, and a quarter turn about y takes x to -z.
        {"opposite turns about a perpendicular", Vector3f(1, 0, 0), Vector3f(-1, 0, 0), 0.5f,
         Vector3f(0, 0, -1)},
    };
    for (const SlerpCase& c : slerps)
        EXPECT_TRUE(Vector3Near(Vector3Slerp(c.from, c.to, c.t), c.expected, 1e-5f)) << c.name;

    const Vector3f target(3.3f, -1.7f, 0.9f);
    // Exact equality: when the step covers the whole distance the target itself must come back,
    // without the rounding of adding a scaled difference.
    EXPECT_EQ(Vector3MoveTowards(Vector3f::zero, target, 100), target);
    // Distance and step are both zero here, so dividing one by the other would give NaN.
    EXPECT_EQ(Vector3MoveTowards(target, target, 0), target);
    EXPECT_TRUE(
        Vector3Near(Vector3MoveTowards(Vector3f::zero, Vector3f(0, 0, 10), 2), Vector3f(0, 0, 2), 1e-6f));
}

TEST(VectorHelpers, RotateTowards)
{
    const Vector3f diagonal(std::sqrt(0.5f), std::sqrt(0.5f), 0);
    struct Case
    {
        const char* name;
        Vector3f current, target;
        // Separate limits for one call: how far the direction may turn and how much the length may
        // change.
        float maxRadians, maxMagnitude;
        Vector3f expected;
    };
    // The first case turns 45 degrees and grows from 1 to 1.5, short of the target in both
    // respects. In the second both limits exceed what is needed, so the result stops at the
    // target. Shrinking works alike: 4 - 1 = 3.
    const Case cases[] = {
        {"turns and grows by at most the limits", Vector3f(1, 0, 0), Vector3f(0, 2, 0), kPI / 4, 0.5f,
         diagonal * 1.5f},
        {"reaches a target within the limits", Vector3f(1, 0, 0), Vector3f(0, 2, 0), kPI, 5,
         Vector3f(0, 2, 0)},
        {"shrinks by at most the limit", Vector3f(0, 4, 0), Vector3f(1, 0, 0), kPI / 2, 1, Vector3f(3, 0, 0)},
        {"same direction moves", Vector3f(1, 0, 0), Vector3f(5, 0, 0), 1, 2, Vector3f(3, 0, 0)},
        {"opposite turns by the full angle", Vector3f(1, 0, 0), Vector3f(-1, 0, 0), kPI / 2, 0,
         Vector3f(0, 0, -1)},
        {"zero current moves", Vector3f::zero, Vector3f(0, 0, 3), 1, 1, Vector3f(0, 0, 1)},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(Vector3Near(Vector3RotateTowards(c.current, c.target, c.maxRadians, c.maxMagnitude),
                                c.expected, 1e-5f))
            << c.name;
}

TEST(VectorHelpers, NormalizeRobust)
{
    const float h = std::sqrt(0.5f);
    struct Case
    {
        Vector3f input, expected;
    };
    // Vectors that are too short become the y axis. The cutoff lies between the third case, with
    // largest component 0.000009, and the last, with 0.00004. Squaring 3e30 would overflow a
    // float, which is why scaling has to come before the length.
    const Case cases[] = {
        {Vector3f::zero, Vector3f::yAxis},
        {Vector3f(0.000001f, 3, 0), Vector3f::yAxis},
        {Vector3f(0.000001f, -0.000001f, 0.000009f), Vector3f::yAxis},
        {Vector3f(3, 4, 0), Vector3f(0.6f, 0.8f, 0)},
        {Vector3f(-2, 0, 0), Vector3f(-1, 0, 0)},
        {Vector3f(1, -1, 0), Vector3f(h, -h, 0)},
        // Dividing through the largest component keeps huge and tiny vectors finite.
        {Vector3f(3e30f, 0, -3e30f), Vector3f(h, 0, -h)},
        {Vector3f(0, 0.00003f, 0.00004f), Vector3f(0, 0.6f, 0.8f)},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(Vector3Near(NormalizeRobust(c.input), c.expected, 1e-6f)) << c.input;
}

TEST(ScriptMath, EulerAnglesWrapIntoOneTurn)
{
    // A small turn the other way reads near 2 pi, not negative.
    const Vector3f back = QuaternionToEulerRadWrapped(QuaternionFromEuler(Vector3f(0, -0.5f, 0)));
    // -0.5 comes back as 2pi - 0.5, about 5.783.
    EXPECT_NEAR(back.y, kScriptTwoPI - 0.5f, 1e-5f);
    EXPECT_GE(back.x, 0.0f);
    EXPECT_GE(back.z, 0.0f);
    const Vector3f tiny = QuaternionToEulerRadWrapped(QuaternionFromEuler(Vector3f(0, -0.00005f, 0)));
    // Inside the 0.0001 margin no turn is added, so a tiny negative angle may be returned.
    EXPECT_LT(tiny.y, 0.0f);
    EXPECT_GT(tiny.y, -0.0001f);
    // A zero quaternion is the identity, not NaN.
    EXPECT_EQ(QuaternionToEulerRadWrapped(Quaternionf(0, 0, 0, 0)), Vector3f::zero);
    const Vector3f turned = QuaternionToEulerRadWrapped(QuaternionFromEuler(Vector3f(0.3f, 1.2f, 0.4f)));
    EXPECT_TRUE(Vector3Near(turned, Vector3f(0.3f, 1.2f, 0.4f), 1e-5f));
}

TEST(ScriptMath, LookRotationFallsBackToTheTurnOntoForward)
{
    // Must exist before the calls below so that their messages are counted.
    LogCapture capture;
    const Quaternionf along = ScriptLookRotation(Vector3f(0, 0, 2), Vector3f::yAxis);
    EXPECT_TRUE(SameRotation(along, Quaternionf::identity, 1e-6f));
    // Forward parallel to up: no basis, the from-to rotation of +z.
    const Quaternionf up = ScriptLookRotation(Vector3f(0, 3, 0), Vector3f::yAxis);
    EXPECT_TRUE(Vector3Near(RotateVectorByQuat(up, Vector3f::zAxis), Vector3f::yAxis, 1e-6f));
    // Neither call so far may log: forward parallel to up is handled silently, unlike a zero
    // forward.
    EXPECT_EQ(capture.Count(), 0u);

    const Quaternionf zero = ScriptLookRotation(Vector3f::zero, Vector3f::yAxis);
    EXPECT_EQ(zero, Quaternionf::identity);
    // An assertion that stops the test, because the next line reads entry 0.
    ASSERT_EQ(capture.Count(), 1u);
    const LogCapture::Entry entry = capture.Entries()[0];
    EXPECT_EQ(entry.message, "Look rotation viewing vector is zero");
    EXPECT_EQ(entry.file, "Runtime/Export/Generated/Math");
    EXPECT_EQ(entry.line, 38);
}
