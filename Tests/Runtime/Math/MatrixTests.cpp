/*
 * Checks the 4x4 and 3x3 matrices against hand-computed elements, and checks faster or narrower
 * routes against a plainer one: batches against single transforms, affine products and inverses
 * against the general ones. Random inputs come from a RandomMath with a fixed seed in each test,
 * so a failing case comes back on the next run. A tolerance of 0 or a memcmp marks results that
 * must agree exactly; other tolerances leave room for rounding. Several tests also pass one matrix
 * as both input and output, and look at what a failed inversion leaves behind.
 */
#include "MathTestUtilities.h"

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
const float kSequenceRows[4][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
const float kSparseRows[4][4] = {{2, 0, 1, 0}, {0, 1, 0, 3}, {1, 0, 0, 1}, {0, 2, 1, 0}};
// kSequenceRows times kSparseRows. The top left element is 1*2 + 2*0 + 3*1 + 4*0 = 5. Small
// integers are exact in float, so the product can be compared with tolerance 0.
const float kProductRows[4][4] = {{5, 10, 5, 9}, {17, 22, 13, 25}, {29, 34, 21, 41}, {41, 46, 29, 57}};

// The z scale is negative, so these matrices mirror and have a negative determinant. Each scale is
// at least 0.2 in size, which keeps the determinant at 0.008 or more in size and the matrix
// invertible.
Matrix4x4f RandomAffine(RandomMath& random)
{
    Matrix4x4f m;
    m.SetTRS(random.Vector(10), random.Rotation(),
             Vector3f(random.Uniform(0.2f, 3), random.Uniform(0.2f, 3), random.Uniform(-3, -0.2f)));
    return m;
}

// Each diagonal element ends up at least 3 in size, while the other three in its row add up to at
// most 3, so the rows stay far from dependent. The random sign of the shift gives determinants of
// both signs.
Matrix4x4f RandomGeneral(RandomMath& random)
{
    Matrix4x4f m;
    for (float& e : m.m_Data)
        e = random.Uniform(-1, 1);
    // Keeps the matrix well conditioned.
    for (int i = 0; i < 4; ++i)
        m.Get(i, i) += random.Uniform(0, 1) < 0.5f ? 4.0f : -4.0f;
    return m;
}
} // namespace

TEST(Matrix4x4, ProductHasKnownAnswerAndAppliesRightOperandFirst)
{
    const Matrix4x4f a = MatrixFromRows(kSequenceRows);
    const Matrix4x4f b = MatrixFromRows(kSparseRows);
    const Matrix4x4f expected = MatrixFromRows(kProductRows);

    EXPECT_TRUE(MatrixNear(a * b, expected, 0));
    Matrix4x4f out;
    MultiplyMatrices4x4(a, b, out);
    EXPECT_TRUE(MatrixNear(out, expected, 0));

    // Operands may double as the output.
    Matrix4x4f aliasLeft = a;
    // A product that wrote elements straight into the output would read its own results back as
    // input here. The left and right operands are tried apart because each would be spoiled at a
    // different point.
    MultiplyMatrices4x4(aliasLeft, b, aliasLeft);
    EXPECT_TRUE(MatrixNear(aliasLeft, expected, 0));
    Matrix4x4f aliasRight = b;
    MultiplyMatrices4x4(a, aliasRight, aliasRight);
    EXPECT_TRUE(MatrixNear(aliasRight, expected, 0));
    Matrix4x4f accumulated = a;
    accumulated *= b;
    EXPECT_TRUE(MatrixNear(accumulated, expected, 0));

    Matrix4x4f translate, scale;
    translate.SetTranslate(Vector3f(1, 0, 0));
    scale.SetScale(Vector3f(2, 2, 2));
    // The right operand acts first: the point at x = 1 is scaled to 2 and then moved to 3. In the
    // other order it moves to 2 and is then scaled to 4.
    EXPECT_EQ((translate * scale).MultiplyPoint3(Vector3f(1, 0, 0)), Vector3f(3, 0, 0));
    EXPECT_EQ((scale * translate).MultiplyPoint3(Vector3f(1, 0, 0)), Vector3f(4, 0, 0));
}

TEST(Matrix4x4, AffineAndArrayProductsMatchTheFullProduct)
{
    RandomMath random(7);
    std::vector<Matrix4x4f> a, b, expected;
    for (int i = 0; i < 8; ++i)
    {
        a.push_back(RandomAffine(random));
        b.push_back(RandomAffine(random));
        expected.push_back(a.back() * b.back());
    }

    for (size_t i = 0; i < a.size(); ++i)
    {
        Matrix4x4f affine;
        MultiplyMatrices3x4(a[i], b[i], affine);
        EXPECT_TRUE(MatrixNear(affine, expected[i], 1e-4f));
        // The tolerance above would accept a bottom row that is slightly off, so these two
        // elements are held to their exact values.
        EXPECT_EQ(affine.Get(3, 0), 0.0f);
        EXPECT_EQ(affine.Get(3, 3), 1.0f);
    }

    std::vector<Matrix4x4f> out(a.size());
    Matrix4x4f::MultiplyArrays(a.data(), b.data(), out.data(), a.size());
    // Tolerance 0: the array version must give the same values as operator* on each pair.
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_TRUE(MatrixNear(out[i], expected[i], 0));

    const Matrix4x4f m = RandomAffine(random);
    // Multiplies m * a[i] * b[i] for each i. Two further scales of up to 3 can carry b's
    // translation past 200, where rounding errors are larger, hence the wider tolerance.
    MultiplyMatrixArrays3(m, a.data(), b.data(), out.data(), a.size());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_TRUE(MatrixNear(out[i], m * a[i] * b[i], 1e-3f));
}

TEST(Matrix4x4, BatchTransformsMatchSingleTransforms)
{
    RandomMath random(11);
    const Matrix4x4f m = RandomAffine(random);
    // 37 is not a multiple of four, so a loop that takes four points at a time has one left over.
    std::vector<Vector3f> points(37);
    for (Vector3f& p : points)
        p = random.Vector(5);

    std::vector<Vector3f> transformed(points.size()), rotated(points.size());
    m.TransformPoints(points.data(), transformed.data(), points.size());
    m.TransformDirections(points.data(), rotated.data(), points.size());
    for (size_t i = 0; i < points.size(); ++i)
    {
        EXPECT_TRUE(Vector3Near(transformed[i], m.MultiplyPoint3(points[i]), 1e-4f));
        // MultiplyVector3 is the reference for directions and MultiplyPoint3 for points. Mixing
        // them up would show, since m has a translation of up to 10 on each axis.
        EXPECT_TRUE(Vector3Near(rotated[i], m.MultiplyVector3(points[i]), 1e-4f));
    }

    std::vector<Vector3f> inPlace = points;
    // Source and destination are the same array, so a point must be read before its slot is
    // overwritten.
    m.TransformPoints(inPlace.data(), inPlace.data(), inPlace.size());
    EXPECT_EQ(inPlace, transformed);
}

namespace
{
// The batch transform with bounds gives each point and the box bit for bit as
// single transforms folded in order would.
void ExpectBoundsOfSingleTransforms(const Matrix4x4f& matrix, const std::vector<Vector3f>& points,
                                    const Vector3f& startMin, const Vector3f& startMax)
{
    // The box is both input and output: it grows from the start values instead of being reset.
    // With no points it must come back unchanged.
    Vector3f min = startMin, max = startMax;
    std::vector<Vector3f> out(points.size());
    matrix.TransformPoints(points.data(), out.data(), points.size(), min, max);
    Vector3f expectedMin = startMin, expectedMax = startMax;
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        const Vector3f p = matrix.MultiplyPoint3(points[i]);
        // Comparing bytes tells -0 from +0 and lets a NaN match the same NaN, neither of which ==
        // does. ASSERT_EQ leaves this helper at the first wrong point, but the calling test goes
        // on.
        ASSERT_EQ(std::memcmp(&out[i], &p, sizeof p), 0) << points.size() << " " << i;
        // The strict comparisons set the rules for the box. A tie keeps the value already there,
        // so a -0 does not replace a +0. A NaN coordinate never enters the box, and a bound that
        // starts as NaN stays NaN, because every comparison with NaN is false.
        const auto grow = [](float v, float& low, float& high)
        {
            low = v < low ? v : low;
            high = v > high ? v : high;
        };
        grow(p.x, expectedMin.x, expectedMax.x);
        grow(p.y, expectedMin.y, expectedMax.y);
        grow(p.z, expectedMin.z, expectedMax.z);
    }
    EXPECT_EQ(std::memcmp(&min, &expectedMin, sizeof min), 0) << points.size();
    EXPECT_EQ(std::memcmp(&max, &expectedMax, sizeof max), 0) << points.size();
}
} // namespace

TEST(Matrix4x4, BatchTransformsWithBoundsAreTheSingleTransformsBitForBit)
{
    // Every count around the four-point steps and the halves that grow apart,
    // signed zeros against the start box, NaN points, and a box that starts as NaN.
    RandomMath random(12);
    const Matrix4x4f m = RandomAffine(random);
    Matrix4x4f flat;
    // The y scale of 0 flattens finite points onto y = 0, where they tie with the zeros in the
    // first start box. The rotation is about y and of unit length, as 0.36 + 0.64 = 1.
    flat.SetTRS(Vector3f(0, 0, 0), Quaternionf(0, 0.6f, 0, 0.8f), Vector3f(2, 0, 2));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Vector3f startMins[] = {{1e30f, 0.0f, 1e30f}, {nan, 1e30f, 1e30f}};
    const Vector3f startMaxes[] = {{-1e30f, -0.0f, -1e30f}, {-1e30f, nan, -1e30f}};
    // The cast gives both list entries the type const Matrix4x4f*; with &flat left as a pointer to
    // non-const, the list type could not be deduced.
    for (const Matrix4x4f* matrix : {&m, static_cast<const Matrix4x4f*>(&flat)})
        for (std::size_t start = 0; start < 2; ++start)
            for (std::size_t count = 0; count <= 21; ++count)
            {
                std::vector<Vector3f> points(count);
                for (Vector3f& p : points)
                    p = random.Vector(5);
                // Puts a NaN at the middle of every third count, such as index 1 of 3 or index 4
                // of 9. The check for 0 keeps the index out of an empty vector.
                if (count % 3 == 0 && count > 0)
                    points[count / 2].y = nan;
                ExpectBoundsOfSingleTransforms(*matrix, points, startMins[start], startMaxes[start]);
            }
}

TEST(Matrix4x4, BoundsKeepTheFirstOfEqualZeros)
{
    // Below a -0 offset, a point of negative x and z and -0 y lands on -0, one
    // of positive x and z on +0: runs of each in both orders, every split.
    Matrix4x4f below;
    // The offset has to be -0: adding +0 to -0 gives +0, which would wipe out the sign that the
    // test is about.
    below.SetTranslate(Vector3f(0, -0.0f, 0));
    const Vector3f positive(1, 0, 1), negative(-1, -0.0f, -1);
    const Vector3f startMin(1e30f, 1e30f, 1e30f), startMax(-1e30f, -1e30f, -1e30f);
    for (std::size_t count = 1; count <= 21; ++count)
        for (std::size_t split = 0; split <= count; ++split)
            for (const bool positiveFirst : {true, false})
            {
                // Fills with the second kind, then overwrites the first split entries. With count
                // 3, split 1 and positiveFirst, y comes out as +0, -0, -0, and both bounds must
                // keep the +0. Splits of 0 and count give runs of one kind.
                std::vector<Vector3f> points(count, positiveFirst ? negative : positive);
                std::fill_n(points.begin(), split, positiveFirst ? positive : negative);
                ExpectBoundsOfSingleTransforms(below, points, startMin, startMax);
            }
}

TEST(Matrix4x4, ProjectionsHaveTheirKnownElements)
{
    Matrix4x4f perspective;
    // With a 60 degree field of view the scale is 1 / tan(30) = 1.7320508. The depth elements are
    // -(1000 + 0.3) / 999.7 = -1.0006002 and -2 * 1000 * 0.3 / 999.7 = -0.6001801.
    perspective.SetPerspective(60, 1, 0.3f, 1000);
    EXPECT_NEAR(perspective.Get(0, 0), 1.7320508f, 1e-5f);
    EXPECT_NEAR(perspective.Get(1, 1), 1.7320508f, 1e-5f);
    EXPECT_NEAR(perspective.Get(2, 2), -1.0006002f, 1e-6f);
    EXPECT_NEAR(perspective.Get(2, 3), -0.6001801f, 1e-6f);
    EXPECT_EQ(perspective.Get(3, 2), -1.0f);
    EXPECT_EQ(perspective.Get(3, 3), 0.0f);
    EXPECT_EQ(perspective.Get(0, 1), 0.0f);

    // Depth maps to -1 at near and +1 at far.
    for (float z : {0.3f, 1000.0f})
    {
        // The camera looks down negative z, so a point at distance z has the coordinate -z. At
        // 0.3, clipZ is 0.30018 - 0.60018 = -0.3 and clipW is 0.3, which gives -1.
        const float clipZ = perspective.Get(2, 2) * -z + perspective.Get(2, 3);
        const float clipW = perspective.Get(3, 2) * -z;
        EXPECT_NEAR(clipZ / clipW, z < 1 ? -1.0f : 1.0f, 1e-4f);
    }

    Matrix4x4f wide;
    // The aspect of 2 halves only the x scale: 1 / tan(45) / 2 = 0.5. The cotangent form below has
    // no aspect, and it equals a frustum that reaches 1 to each side at near distance 1.
    wide.SetPerspective(90, 2, 1, 10);
    Matrix4x4f cotan;
    cotan.SetPerspectiveCotan(1, 1, 10);
    EXPECT_NEAR(wide.Get(0, 0), 0.5f, 1e-6f);
    EXPECT_NEAR(cotan.Get(0, 0), 1.0f, 1e-6f);
    Matrix4x4f frustum;
    frustum.SetFrustum(-1, 1, -1, 1, 1, 10);
    EXPECT_TRUE(MatrixNear(frustum, cotan, 1e-6f));
    EXPECT_NEAR(frustum.Get(2, 2), -11.0f / 9.0f, 1e-6f);
    EXPECT_NEAR(frustum.Get(2, 3), -20.0f / 9.0f, 1e-6f);

    Matrix4x4f offCentre;
    // An off-centre window shows up in the third column: (2 + 0) / (2 - 0) = 1 for x and (3 - 1) /
    // (3 + 1) = 0.5 for y.
    offCentre.SetFrustum(0, 2, -1, 3, 1, 10);
    EXPECT_NEAR(offCentre.Get(0, 2), 1.0f, 1e-6f);
    EXPECT_NEAR(offCentre.Get(1, 2), 0.5f, 1e-6f);

    Matrix4x4f ortho;
    // The x range of 8 gives the scale 2 / 8 = 0.25 and the offset -(6 - 2) / 8 = -0.5. The depth
    // range of 10 gives -2 / 10 = -0.2 and -(10.5 + 0.5) / 10 = -1.1.
    ortho.SetOrtho(-2, 6, -1, 1, 0.5f, 10.5f);
    const float orthoRows[4][4] = {{0.25f, 0, 0, -0.5f}, {0, 1, 0, 0}, {0, 0, -0.2f, -1.1f}, {0, 0, 0, 1}};
    EXPECT_TRUE(MatrixNear(ortho, MatrixFromRows(orthoRows), 1e-6f));
}

TEST(Matrix4x4, CompositionHelpers)
{
    Matrix4x4f trs;
    trs.SetTRS(Vector3f(1, 2, 3), Quaternionf::identity, Vector3f(2, 1, 1));
    const float trsRows[4][4] = {{2, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}, {0, 0, 0, 1}};
    EXPECT_TRUE(MatrixNear(trs, MatrixFromRows(trsRows), 0));

    const Quaternionf quarterTurnZ = AxisAngleQuaternion(Vector3f::zAxis, kPI / 2);
    Matrix4x4f tr;
    tr.SetTR(Vector3f(5, 0, 0), quarterTurnZ);
    // The quarter turn takes (1, 0, 0) to (0, 1, 0) before the translation adds 5 to x.
    EXPECT_TRUE(Vector3Near(tr.MultiplyPoint3(Vector3f(1, 0, 0)), Vector3f(5, 1, 0), 1e-6f));

    Matrix4x4f inverse;
    // Takes the same position and rotation as SetTR, not ones already inverted.
    inverse.SetTRInverse(Vector3f(5, 0, 0), quarterTurnZ);
    EXPECT_TRUE((inverse * tr).IsIdentity(1e-5f));

    // Scale and Translate multiply from the right.
    const Matrix4x4f a = MatrixFromRows(kSequenceRows);
    Matrix4x4f scale, translate;
    scale.SetScale(Vector3f(2, 3, 4));
    translate.SetTranslate(Vector3f(1, -1, 2));
    Matrix4x4f scaled = a;
    scaled.Scale(Vector3f(2, 3, 4));
    EXPECT_TRUE(MatrixNear(scaled, a * scale, 0));
    Matrix4x4f translated = a;
    // Only the last column changes. Its top element becomes 1*1 + 2*(-1) + 3*2 + 4 = 9.
    translated.Translate(Vector3f(1, -1, 2));
    EXPECT_TRUE(MatrixNear(translated, a * translate, 0));

    Matrix4x4f basis, rows, axes;
    // SetBasis stores the vectors as columns, so element (1, 0) is the y of the first vector.
    // SetBasisTransposed stores them as rows, which puts the same 2 at (0, 1).
    basis.SetBasis(Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(7, 8, 9));
    rows.SetBasisTransposed(Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(7, 8, 9));
    axes.SetPositionAndAxes(Vector3f(-1, -2, -3), Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(7, 8, 9));
    EXPECT_EQ(basis.Get(1, 0), 2.0f);
    EXPECT_EQ(rows.Get(0, 1), 2.0f);
    EXPECT_EQ(basis.Get(3, 3), 1.0f);
    EXPECT_EQ(basis.Get(0, 3), 0.0f);
    EXPECT_TRUE(MatrixNear(Matrix4x4f().SetTransposed(basis), rows, 0));
    EXPECT_EQ(axes.GetPosition(), Vector3f(-1, -2, -3));
    EXPECT_EQ(axes.Get(2, 2), 9.0f);

    // Going through 3x3 drops the last row and column. Widening fills them from the identity, so
    // the 4 at (0, 3) becomes 0 and the 16 at (3, 3) becomes 1.
    const Matrix3x3f upper(a);
    const Matrix4x4f widened(upper);
    EXPECT_EQ(widened.Get(2, 1), a.Get(2, 1));
    EXPECT_EQ(widened.Get(0, 3), 0.0f);
    EXPECT_EQ(widened.Get(3, 3), 1.0f);
}

TEST(Matrix4x4, InvertGeneralCases)
{
    const float zeroRow[4][4] = {{1, 2, 3, 4}, {0, 0, 0, 0}, {9, 1, 11, 2}, {3, 14, 1, 16}};
    const float dependentRows[4][4] = {{1, 2, 3, 4}, {2, 4, 6, 8}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    const float tinyPivot[4][4] = {{1e-30f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    const float permutation[4][4] = {{0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {1, 0, 0, 0}};
    // Determinant -1e-48, below the smallest float.
    const float tinyScale[4][4] = {
        {0, 1e-12f, 0, 0}, {1e-12f, 0, 0, 0}, {0, 0, 1e-12f, 0}, {0, 0, 0, 1e-12f}};

    struct Case
    {
        const char* name;
        Matrix4x4f input;
        bool invertible;
    };
    // The invertible cases rule out shortcuts: a threshold on pivot size would reject 1e-30, a
    // fixed pivot order would meet the zeros on the permutation's diagonal, and a float
    // determinant would underflow to 0 for the last one.
    const Case cases[] = {
        {"identity", Matrix4x4f::identity, true},
        {"zero row", MatrixFromRows(zeroRow), false},
        {"dependent rows", MatrixFromRows(dependentRows), false},
        {"tiny pivot still inverts", MatrixFromRows(tinyPivot), true},
        {"needs row swaps", MatrixFromRows(permutation), true},
        {"determinant below float range", MatrixFromRows(tinyScale), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Matrix4x4f out;
        // The filler shows that a failed inversion really writes zeros and does not leave the
        // output as it was.
        for (float& e : out.m_Data)
            e = 7.0f;
        EXPECT_EQ(Matrix4x4f::InvertGeneral(c.input, out), c.invertible);
        if (c.invertible)
            EXPECT_TRUE((out * c.input).IsIdentity(1e-5f));
        else
            for (float e : out.m_Data)
                EXPECT_EQ(e, 0.0f);

        Matrix4x4f inPlace = c.input;
        // In place, a failed inversion has to wipe its own input, since the result must match the
        // zeros in out.
        EXPECT_EQ(Matrix4x4f::InvertGeneral(inPlace, inPlace), c.invertible);
        EXPECT_TRUE(MatrixNear(inPlace, out, 0));
    }

    Matrix4x4f tinyInverse;
    Matrix4x4f::InvertGeneral(MatrixFromRows(tinyPivot), tinyInverse);
    EXPECT_FLOAT_EQ(tinyInverse.Get(0, 0), 1e30f);

    // A NaN pivot is not a zero pivot: the inverse goes ahead.
    Matrix4x4f withNaN = Matrix4x4f::identity;
    withNaN.Get(0, 0) = std::numeric_limits<float>::quiet_NaN();
    Matrix4x4f nanOut;
    EXPECT_TRUE(Matrix4x4f::InvertGeneral(withNaN, nanOut));
    EXPECT_TRUE(std::isnan(nanOut.Get(0, 0)));
}

TEST(Matrix4x4, InvertGeneralTimesMatrixIsIdentity)
{
    RandomMath random(3);
    for (int i = 0; i < 500; ++i)
    {
        const Matrix4x4f m = RandomGeneral(random);
        Matrix4x4f inverse;
        // Stops the test on failure, because the product below means nothing without a valid
        // inverse.
        ASSERT_TRUE(Matrix4x4f::InvertGeneral(m, inverse));
        EXPECT_TRUE((inverse * m).IsIdentity(1e-5f)) << "case " << i;
    }
}

TEST(Matrix4x4, InvertAffine)
{
    RandomMath random(5);
    for (int i = 0; i < 200; ++i)
    {
        const Matrix4x4f m = RandomAffine(random);
        Matrix4x4f affine, general;
        ASSERT_TRUE(Matrix4x4f::InvertAffine(m, affine));
        ASSERT_TRUE(Matrix4x4f::InvertGeneral(m, general));
        // The general inverse serves as the reference, which works because an affine matrix is a
        // special case of its input.
        EXPECT_TRUE(MatrixNear(affine, general, 1e-4f)) << "case " << i;
        EXPECT_EQ(affine.Get(3, 3), 1.0f);
    }

    // Determinant 1e-21, squared 1e-42: below the 1e-25 limit.
    Matrix4x4f tinyScale;
    tinyScale.SetTRS(Vector3f(1, 2, 3), Quaternionf::identity, Vector3f(1e-7f, 1e-7f, 1e-7f));
    // Starts as the identity so that the zeros checked below must have been written by the failed
    // call.
    Matrix4x4f out = Matrix4x4f::identity;
    EXPECT_FALSE(Matrix4x4f::InvertAffine(tinyScale, out));
    for (float e : out.m_Data)
        EXPECT_EQ(e, 0.0f);

    // The general inverse has no such limit.
    EXPECT_TRUE(Matrix4x4f::InvertGeneral(tinyScale, out));

    Matrix4x4f inPlace = RandomAffine(random);
    // The copy must be taken before the call, which overwrites its input.
    const Matrix4x4f original = inPlace;
    ASSERT_TRUE(Matrix4x4f::InvertAffine(inPlace, inPlace));
    EXPECT_TRUE((inPlace * original).IsIdentity(1e-5f));
}

TEST(Matrix4x4, IsIdentityToleranceIsStrict)
{
    const float tolerance = 0.00001f;
    struct Case
    {
        int index;
        float value;
        bool identity;
    };
    // Only the off-diagonal cases sit exactly on the limit. Near 1, floats are about 1e-7 apart,
    // so 1 + tolerance would be rounded and miss it; the diagonal cases keep clear of it.
    const Case cases[] = {
        {4, tolerance, false},
        {4, tolerance * 0.5f, true},
        {4, -tolerance, false},
        {0, 1.0f + tolerance * 2, false},
        {15, 1.0f - tolerance * 0.5f, true},
        {7, std::numeric_limits<float>::quiet_NaN(), false},
    };
    for (const Case& c : cases)
    {
        Matrix4x4f m = Matrix4x4f::identity;
        m.m_Data[c.index] = c.value;
        EXPECT_EQ(m.IsIdentity(tolerance), c.identity) << "index " << c.index << " value " << c.value;
        // Only indices whose row and column are both below 3 survive in the 3x3, here 4 and 0.
        // Narrowing would drop the NaN at index 7 and leave a true identity where the case expects
        // false.
        if (c.index % 4 < 3 && c.index / 4 < 3)
        {
            Matrix3x3f small(m);
            EXPECT_EQ(small.IsIdentity(tolerance), c.identity) << "3x3 index " << c.index;
        }
    }
}

TEST(Matrix3x3, InvertCases)
{
    Matrix3x3f singular;
    // The second vector is twice the first, so the determinant is 0, and exactly so with small
    // integers.
    singular.SetBasis(Vector3f(1, 2, 3), Vector3f(2, 4, 6), Vector3f(0, 1, 0));
    EXPECT_EQ(singular.GetDeterminant(), 0.0f);
    EXPECT_FALSE(singular.Invert());
    for (float e : singular.m_Data)
        EXPECT_EQ(e, 0.0f);

    Matrix3x3f singularNormals;
    singularNormals.SetScale(Vector3f(1, 0, 1));
    singularNormals.InvertTranspose();
    for (float e : singularNormals.m_Data)
        EXPECT_EQ(e, 0.0f);

    Matrix3x3f scale;
    scale.SetScale(Vector3f(2, 4, 8));
    EXPECT_EQ(scale.GetDeterminant(), 64.0f);
    ASSERT_TRUE(scale.Invert());
    // The reciprocals of powers of two are exact in float, so tolerance 0 is fair.
    EXPECT_TRUE(MatrixNear(scale, Matrix3x3f().SetScale(Vector3f(0.5f, 0.25f, 0.125f)), 0));

    // For a rotation times a scale the normal matrix is the rotation times the inverse scale.
    Matrix3x3f rotation;
    rotation.SetAxisAngle(Vector3f::zAxis, 0.7f);
    Matrix3x3f normals = rotation;
    // ScaleColumns multiplies by the scale from the right, giving R * S. The inverse transpose of
    // R is R itself and that of S is 1 / S, so R * (1 / S) is expected.
    normals.ScaleColumns(Vector3f(2, 4, 8));
    normals.InvertTranspose();
    Matrix3x3f expected = rotation;
    expected.ScaleColumns(Vector3f(0.5f, 0.25f, 0.125f));
    EXPECT_TRUE(MatrixNear(normals, expected, 1e-6f));
}

TEST(Matrix3x3, ElementaryOperations)
{
    Matrix3x3f quarterTurn;
    quarterTurn.SetAxisAngle(Vector3f::zAxis, kPI / 2);
    EXPECT_TRUE(Vector3Near(quarterTurn.MultiplyVector3(Vector3f::xAxis), Vector3f::yAxis, 1e-6f));
    EXPECT_NEAR(quarterTurn.GetDeterminant(), 1.0f, 1e-6f);

    Matrix3x3f product = quarterTurn;
    product *= quarterTurn;
    EXPECT_TRUE(Vector3Near(product.MultiplyVector3(Vector3f::xAxis), -Vector3f::xAxis, 1e-6f));

    Matrix4x4f wide;
    wide.SetScale(Vector3f(2, 3, 4));
    // Lies outside the upper 3x3, so the product with a 4x4 must ignore it.
    wide.Get(0, 3) = 99;
    Matrix3x3f withWide;
    withWide.SetIdentity();
    withWide *= wide;
    EXPECT_TRUE(MatrixNear(withWide, Matrix3x3f().SetScale(Vector3f(2, 3, 4)), 0));

    Matrix3x3f m;
    // The 10 in place of a 9 matters: with 9 the vectors would be dependent and the determinant 0
    // instead of -3.
    m.SetBasis(Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(7, 8, 10));
    Matrix3x3f transposed = m;
    transposed.Transpose();
    Matrix3x3f rows;
    rows.SetBasisTransposed(Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(7, 8, 10));
    EXPECT_TRUE(MatrixNear(transposed, rows, 0));
    EXPECT_NEAR(m.GetDeterminant(), -3.0f, 1e-5f);

    Matrix3x3f columns = m;
    columns.ScaleColumns(Vector3f(1, 10, 100));
    // Each column takes its own factor: 6 * 10 = 60 in the second and 10 * 100 = 1000 in the
    // third.
    EXPECT_EQ(columns.Get(2, 1), 60.0f);
    EXPECT_EQ(columns.Get(2, 2), 1000.0f);
    columns.ScaleAll(0.5f);
    EXPECT_EQ(columns.Get(2, 2), 500.0f);

    Matrix3x3f zero;
    zero.SetZero();
    EXPECT_EQ(zero.GetDeterminant(), 0.0f);
}
