// World and local conversions, matrices, scale kinds, the cache, rotation
// helpers and the handling of values that are not finite.

#include "Tests/Runtime/Graphics/TransformTestSupport.h"
#include "Tests/TestSupport/LogCapture.h"

#include "Runtime/Math/EulerAngles.h"

#include <cmath>
#include <functional>
#include <limits>

using namespace transformtest;

namespace
{
// Turns degrees into radians in Euler, and also serves directly for the rotation helpers, whose
// angles are in radians.
constexpr float kPi = 3.14159265358979f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Takes degrees and scales them to radians for QuaternionFromEuler, so 90 becomes about 1.5708.
// The result is not normalized here; tests that compare it with a stored rotation often pass it
// through NormalizeQuaternionSafe first.
Quaternionf Euler(float x, float y, float z)
{
    return QuaternionFromEuler(Vector3f(x, y, z) * (kPi / 180.0f));
}

// One link of a chain. All three values are local, that is, relative to the link before it in the
// list.
struct Pose
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f scale;
};

void Apply(Transform& transform, const Pose& pose)
{
    transform.SetLocalTRS(pose.position, pose.rotation, pose.scale);
}

// Parents with rotations, uniform, non-uniform, negative and mirrored scales.
const std::vector<std::vector<Pose>> kChains = {
    {{{10, 0, 0}, Euler(0, 90, 0), {2, 2, 2}}, {{1, 0, 0}, Quaternionf::identity, {1, 1, 1}}},
    {{{1, 2, 3}, Euler(30, 45, 60), {1, 2, 3}}, {{-4, 5, 0.5f}, Euler(10, -20, 5), {0.5f, 0.5f, 0.5f}}},
    {{{0, 0, 0}, Euler(0, 0, 90), {-1, 1, 1}},
     {{3, 0, 0}, Euler(45, 0, 0), {1, -2, 1}},
     {{0, 1, 0}, Euler(0, 30, 0), {3, 1, 0.25f}}},
    {{{5, -5, 5}, Euler(-80, 10, 170), {0.1f, 7, 1}},
     {{0, 0, 2}, Euler(90, 90, 0), {-1, -1, -1}},
     {{1, 1, 1}, Quaternionf::identity, {2, 2, 2}}},
};
} // namespace

class TransformSpaceTest : public TransformTest
{
protected:
    // Builds the links root first, each under the one before, and returns the last one, or null
    // for an empty list. The poses are local, so they can be set after parenting. No listeners are
    // attached, because the tests that use chains read poses and not messages.
    Transform* MakeChainOf(const std::vector<Pose>& poses)
    {
        Transform* link = nullptr;
        for (const Pose& pose : poses)
        {
            link = Make("link", link, false);
            Apply(*link, pose);
        }
        return link;
    }
};

// The order is scale, rotation, translation. Local (1, 0, 0) is doubled to (2, 0, 0), the 90
// degree turn about y takes it to (0, 0, -2), and adding (10, 0, 0) gives (10, 0, -2). The
// position query and the matrix must both arrive there.
TEST_F(TransformSpaceTest, ChildOfScaledRotatedParentHasTheExpectedWorldPosition)
{
    Transform* leaf = MakeChainOf(kChains[0]);
    EXPECT_TRUE(Vector3Near(leaf->GetWorldPosition(), Vector3f(10, 0, -2), 1e-5f));
    EXPECT_TRUE(Vector3Near(leaf->GetLocalToWorldMatrix().GetPosition(), Vector3f(10, 0, -2), 1e-5f));
}

// The point functions, the two matrices and the world setters are checked against one another and
// not against fixed numbers, so the same body serves chains with shear and with mirroring.
TEST_F(TransformSpaceTest, WorldAndLocalConversionsAgreeOnEveryChain)
{
    const Vector3f points[] = {{0, 0, 0}, {1, -2, 3}, {-7.5f, 0.25f, 11}};
    for (std::size_t chain = 0; chain < kChains.size(); ++chain)
    {
        SCOPED_TRACE(chain);
        Transform* leaf = MakeChainOf(kChains[chain]);
        const Matrix4x4f localToWorld = leaf->GetLocalToWorldMatrix();
        const Matrix4x4f worldToLocal = leaf->GetWorldToLocalMatrix();
        EXPECT_TRUE(Vector3Near(leaf->GetWorldPosition(), localToWorld.GetPosition(), 1e-4f));
        EXPECT_TRUE(MatrixNear(localToWorld * worldToLocal, Matrix4x4f::identity, 1e-4f));
        for (const Vector3f& p : points)
        {
            const Vector3f world = leaf->TransformPoint(p);
            EXPECT_TRUE(Vector3Near(world, localToWorld.MultiplyPoint3(p), 1e-4f));
            // Going back divides by scales as small as 0.1, which magnifies rounding errors, so
            // the tolerance is ten times wider than on the way out.
            EXPECT_TRUE(Vector3Near(leaf->InverseTransformPoint(world), p, 1e-3f));
            EXPECT_TRUE(Vector3Near(worldToLocal.MultiplyPoint3(world), p, 1e-3f));
        }
        // The rotation-and-scale part of the full matrix.
        EXPECT_TRUE(MatrixNear(leaf->GetWorldRotationAndScale(), Matrix3x3f(localToWorld), 1e-4f));
        // This vector is about 0.707 long. The round trip must give back its length as well as its
        // heading, whatever scales the chain holds.
        const Vector3f direction(0.3f, -0.4f, 0.5f);
        EXPECT_TRUE(Vector3Near(leaf->InverseTransformDirection(leaf->RotateVectorToWorld(direction)),
                                direction, 1e-5f));

        // World setters land where they are asked to.
        const Vector3f target(4, -3, 2);
        const Quaternionf turn = NormalizeQuaternionSafe(Euler(20, 140, -35));
        // The leaf has at least one parent in every chain, so the world target has to be converted
        // through the parents' rotations, scales and mirroring before it can land correctly.
        leaf->SetWorldPositionAndRotation(target, turn);
        EXPECT_TRUE(Vector3Near(leaf->GetWorldPosition(), target, 1e-4f));
        EXPECT_TRUE(SameRotation(leaf->GetWorldRotation(), turn, 1e-5f));
    }
}

// The x axis is flattened, so its value cannot be recovered: (5, 6, 7) becomes (0, 6, 7) in world
// space and comes back as (0, 6, 7). The inverse has to use zero for the lost axis, since 1/0 is
// infinity and infinity times 0 is NaN.
TEST_F(TransformSpaceTest, ZeroScaleAxisInvertsToZero)
{
    Transform* transform = Make("flat", nullptr, false);
    transform->SetLocalScale(Vector3f(0, 1, 1));
    const Vector3f back = transform->InverseTransformPoint(transform->TransformPoint(Vector3f(5, 6, 7)));
    EXPECT_TRUE(Vector3Near(back, Vector3f(0, 6, 7), 1e-6f));
    const Matrix4x4f worldToLocal = transform->GetWorldToLocalMatrix();
    EXPECT_EQ(worldToLocal.Get(0, 0), 0.0f);
    EXPECT_FALSE(std::isnan(worldToLocal.Get(0, 0)));
}

TEST_F(TransformSpaceTest, LocalScaleKinds)
{
    struct Case
    {
        Vector3f scale;
        // Flags joined by a bitwise or. They are compared as a whole, so an extra flag fails the
        // case as surely as a missing one.
        int kind;
    };
    const Case cases[] = {
        {{1, 1, 1}, kUnitScale},
        {{1, 1, 1.00005f}, kUnitScale},
        // x and z are more than the tolerance apart, but neither neighbour is.
        {{1, 1.00009f, 1.00018f}, kUnitScale},
        {{2, 2, 2}, kUniformScale},
        {{0.5f, 0.50005f, 0.5f}, kUniformScale},
        {{-1, -1, -1}, kNonUniformScale | kOddNegativeScale},
        {{0, 0, 0}, kNonUniformScale | kOddNegativeScale},
        {{1, 2, 1}, kNonUniformScale},
        {{1, 0, 1}, kNonUniformScale | kOddNegativeScale},
        {{-1, 1, 1}, kNonUniformScale | kOddNegativeScale},
        {{1, 1, 1.0002f}, kNonUniformScale},
    };
    Transform* transform = Make("scaled", nullptr, false);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.scale);
        // One transform goes through all cases in turn, so a flag that lingered from the previous
        // scale would show up here.
        transform->SetLocalScale(c.scale);
        EXPECT_EQ(transform->GetLocalScaleKind(), c.kind);
    }
}

// The kind now covers the whole chain. Mirroring follows the number of negative components in
// parent and child together: one in each makes two and sets no flag, while the three of (-1, -1,
// -1) set it. A zero sets no flag either, unlike in GetLocalScaleKind, where (1, 0, 1) is marked
// odd.
TEST_F(TransformSpaceTest, CombinedScaleKindsAndMirroring)
{
    struct Case
    {
        Vector3f parentScale;
        Vector3f childScale;
        int parentKind;
        int childKind;
    };
    const Case cases[] = {
        {{1, 1, 1}, {1, 1, 1}, kUnitScale, kUnitScale},
        {{2, 2, 2}, {1, 1, 1}, kUniformScale, kUnitScale | kUniformScale},
        // The non-uniform scale wins over the uniform one.
        {{2, 2, 2}, {1, 3, 1}, kUniformScale, kNonUniformScale},
        // Two negative components do not mirror; one does.
        {{-1, 1, 1}, {1, -1, 1}, kNonUniformScale | kOddNegativeScale, kNonUniformScale},
        {{-1, 1, 1},
         {1, 1, 1},
         kNonUniformScale | kOddNegativeScale,
         kUnitScale | kNonUniformScale | kOddNegativeScale},
        {{-1, -1, -1},
         {1, 1, 1},
         kNonUniformScale | kOddNegativeScale,
         kUnitScale | kNonUniformScale | kOddNegativeScale},
        // A zero component counts as not negative.
        {{0, 1, 1}, {1, 1, 1}, kNonUniformScale, kUnitScale | kNonUniformScale},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.parentScale << " " << c.childScale);
        Transform* parent = Make("parent", nullptr, false);
        Transform* child = Make("child", parent, false);
        parent->SetLocalScale(c.parentScale);
        child->SetLocalScale(c.childScale);
        Matrix4x4f matrix;
        // The matrix is just a place for the output; the returned kind is what counts in this
        // test.
        EXPECT_EQ(parent->GetLocalToWorldMatrixAndScaleKind(matrix), c.parentKind);
        EXPECT_EQ(child->GetLocalToWorldMatrixAndScaleKind(matrix), c.childKind);
        // The kind must match that of the full matrix, so callers can switch between the two calls
        // without handling the flags differently.
        EXPECT_EQ(child->GetWorldTRMatrixAndScaleKind(matrix), c.childKind);
    }
}

// There are two outcomes. A uniform world scale stays in the matrix and is also reported as a
// number. With a non-uniform scale the matrix is the one from GetWorldTRMatrix, the number is 1,
// and the returned kind tells the caller which case applies.
TEST_F(TransformSpaceTest, DrawingMatrixKeepsUniformScaleAndHandsBackNonUniformScale)
{
    Transform* parent = Make("parent", nullptr, false);
    Transform* child = Make("child", parent, false);
    parent->SetLocalTRS(Vector3f(1, 2, 3), Euler(0, 90, 0), Vector3f(2, 2, 2));
    child->SetLocalTRS(Vector3f(1, 0, 0), Quaternionf::identity, Vector3f(3, 3, 3));

    Matrix4x4f matrix;
    float uniformScale = 0;
    // Uniform scales multiply along the chain: 2 from the parent times 3 from the child gives 6.
    // The matrix already contains this factor, so a caller that multiplied by it again would scale
    // twice.
    EXPECT_EQ(child->CalculateLocalToWorldAndScale(matrix, uniformScale), kUniformScale);
    EXPECT_FLOAT_EQ(uniformScale, 6.0f);
    EXPECT_TRUE(MatrixNear(matrix, child->GetLocalToWorldMatrix(), 1e-5f));

    child->SetLocalScale(Vector3f(1, 3, 1));
    // The world scale is now (2, 6, 2), which no single factor can describe. The output has to be
    // overwritten with 1, or the 6 from the first call would remain in the variable.
    EXPECT_EQ(child->CalculateLocalToWorldAndScale(matrix, uniformScale), kNonUniformScale);
    EXPECT_EQ(uniformScale, 1.0f);
    EXPECT_TRUE(MatrixNear(matrix, child->GetWorldTRMatrix(), 1e-6f));
}

// For a transform without a parent there is no shear, so what remains is a plain diagonal matrix.
// The position (5, 6, 7) and the rotation must leave no trace in it.
TEST_F(TransformSpaceTest, ResidualScaleIsWhatRemainsWithoutWorldPositionAndRotation)
{
    Transform* transform = Make("scaled", nullptr, false);
    transform->SetLocalTRS(Vector3f(5, 6, 7), Euler(10, 20, 30), Vector3f(2, 3, 4));
    Matrix4x4f residual;
    EXPECT_EQ(transform->GetResidualScaleMatrix(residual), kNonUniformScale);
    Matrix4x4f expected;
    expected.SetScale(Vector3f(2, 3, 4));
    EXPECT_TRUE(MatrixNear(residual, expected, 1e-5f));

    transform->SetLocalScale(Vector3f(2, 2, 2));
    // The two functions differ for a uniform scale. This one treats it as nothing left over and
    // gives the identity, while GetResidualScaleMatrix puts 2 on the diagonal. Both return
    // kUniformScale.
    EXPECT_EQ(transform->GetResidualNonUniformScaleMatrix(residual), kUniformScale);
    EXPECT_TRUE(residual.IsIdentity(1e-6f));
    EXPECT_EQ(transform->GetResidualScaleMatrix(residual), kUniformScale);
    expected.SetScale(Vector3f(2, 2, 2));
    EXPECT_TRUE(MatrixNear(residual, expected, 1e-5f));
}

// After a silent move the stored pose and the cached matrices disagree until
// InvalidateCachedMatrices is called. Code that reads matrices in between gets the old pose.
TEST_F(TransformSpaceTest, SilentSettersKeepTheCachedMatricesOfTheSubtree)
{
    Transform* parent = Make("parent");
    Transform* child = Make("child", parent);
    child->SetLocalPosition(Vector3f(1, 0, 0));
    // Reading the matrices fills the cache. Without these two reads there would be no old matrices
    // for the silent setter to leave in place.
    const Matrix4x4f parentBefore = parent->GetLocalToWorldMatrix();
    const Matrix4x4f childBefore = child->GetLocalToWorldMatrix();
    TakeChanges();

    parent->SetWorldPositionSilently(Vector3f(0, 5, 0));
    EXPECT_TRUE(TakeChanges().empty());
    // A tolerance of zero demands equal elements. The parent has moved to y = 5 by now, yet its
    // matrix and the child's are still the earlier ones.
    EXPECT_TRUE(MatrixNear(parent->GetLocalToWorldMatrix(), parentBefore, 0));
    EXPECT_TRUE(MatrixNear(child->GetLocalToWorldMatrix(), childBefore, 0));
    // World queries walk the chain and see the new position at once.
    EXPECT_TRUE(Vector3Near(child->GetWorldPosition(), Vector3f(1, 5, 0), 1e-6f));

    // The call is made on the parent alone but reaches the child too: the child's matrix now
    // combines its local (1, 0, 0) with the parent's (0, 5, 0) and gives (1, 5, 0).
    parent->InvalidateCachedMatrices();
    EXPECT_TRUE(TakeChanges().empty());
    EXPECT_TRUE(Vector3Near(child->GetLocalToWorldMatrix().GetPosition(), Vector3f(1, 5, 0), 1e-6f));
}

TEST_F(TransformSpaceTest, SilentSettersSetNoDirtyMark)
{
    Transform* parent = Make("parent");
    Transform* child = Make("child", parent);
    // The quarter turn makes the local position differ from the world target, so a setter that
    // stored (1, 2, 3) without converting it would fail the position check below.
    parent->SetLocalRotation(Euler(0, 90, 0));
    TakeChanges();
    for (int variant = 0; variant < 3; ++variant)
    {
        // Cleared in every round, so that a mark left by the set-up or by the previous variant
        // cannot be taken for one set by this call.
        child->ClearDirty();
        const Quaternionf turn = Euler(0, 0, 45);
        if (variant == 0)
            child->SetWorldPositionSilently(Vector3f(1, 2, 3));
        else if (variant == 1)
            child->SetWorldPositionAndRotationSilently(Vector3f(1, 2, 3), turn);
        else
            child->SetWorldPositionAndRotationRawSilently(Vector3f(1, 2, 3), turn);
        EXPECT_FALSE(child->IsDirty());
        EXPECT_TRUE(Vector3Near(child->GetWorldPosition(), Vector3f(1, 2, 3), 1e-5f));
    }
    // The list is not emptied inside the loop, so this one check covers all three variants.
    EXPECT_TRUE(TakeChanges().empty());
}

TEST_F(TransformSpaceTest, EulerAnglesInDegrees)
{
    Transform* transform = Make("turned", nullptr, false);
    const Vector3f angles[] = {{0, 90, 0}, {30, 45, 60}, {10, 200, 300}};
    for (const Vector3f& degrees : angles)
    {
        SCOPED_TRACE(testing::Message() << degrees);
        transform->SetLocalEulerAngles(degrees);
        EXPECT_TRUE(SameRotation(transform->GetLocalRotation(),
                                 NormalizeQuaternionSafe(Euler(degrees.x, degrees.y, degrees.z)), 1e-5f));
        // The angles read back need not equal the ones that were set, since 300 and -60 degrees
        // about an axis are the same turn. They are therefore given to a second transform, and the
        // two rotations are compared.
        Transform* other = Make("other", nullptr, false);
        other->SetLocalEulerAngles(transform->GetLocalEulerAngles());
        EXPECT_TRUE(SameRotation(other->GetLocalRotation(), transform->GetLocalRotation(), 1e-5f));
    }
}

TEST_F(TransformSpaceTest, RotationHelpers)
{
    Transform* parent = Make("parent");
    Transform* transform = Make("turned", parent);
    parent->SetLocalRotation(Euler(0, 90, 0));
    transform->SetLocalPosition(Vector3f(1, 2, 3));
    TakeChanges();

    // Degenerate axes change nothing and send nothing.
    transform->RotateAroundLocal(Vector3f(0, 0, 0), 1.0f);
    // An axis 0.001 long is still refused, so the limit is a minimum length and not just exact
    // zero.
    transform->RotateAround(Vector3f(0, 0.001f, 0), 1.0f);
    EXPECT_EQ(transform->GetLocalRotation(), Quaternionf::identity);
    EXPECT_TRUE(TakeChanges().empty());

    // A local axis is in the parent's space and the turn comes after the present rotation.
    transform->SetLocalRotation(Euler(90, 0, 0));
    TakeChanges();
    // The axis is 5 long but the result is a plain 90 degree turn, so the length of the axis must
    // not affect the angle.
    transform->RotateAroundLocal(Vector3f(0, 0, 5), kPi / 2);
    EXPECT_TRUE(SameRotation(transform->GetLocalRotation(),
                             NormalizeQuaternionSafe(Euler(0, 0, 90) * Euler(90, 0, 0)), 1e-5f));
    // The message of SetLocalRotation was taken just before, so this single entry belongs to the
    // turn.
    EXPECT_EQ(TakeChanges(), (std::vector<Change>{{"turned", kRotationChanged}}));

    // A world axis through the transform's own origin: the position stays.
    const Vector3f position = transform->GetWorldPosition();
    const Quaternionf before = transform->GetWorldRotation();
    // The turn is applied in world space, to the left of the present world rotation: pi / 3 is 60
    // degrees, which gives Euler(0, 60, 0) * before. The axis is 2 long and again does not affect
    // the angle.
    transform->RotateAround(Vector3f(0, 2, 0), kPi / 3);
    EXPECT_TRUE(Vector3Near(transform->GetWorldPosition(), position, 1e-5f));
    EXPECT_TRUE(SameRotation(transform->GetWorldRotation(), Euler(0, 60, 0) * before, 1e-5f));
    // The axis passed here already has length one. The opposite angle takes back the turn above,
    // so the rotation must return to where it was.
    transform->RotateAroundUnchecked(Vector3f(0, 1, 0), -kPi / 3);
    EXPECT_TRUE(SameRotation(transform->GetWorldRotation(), before, 1e-5f));
    EXPECT_EQ(TakeChanges().size(), 2u);
}

// SetLocalRotation normalizes what it is given. A zero quaternion has no direction to keep and
// becomes the identity, while (0, 0, 0, 2) is divided by its length of 2 and becomes the identity
// as well.
TEST_F(TransformSpaceTest, ZeroQuaternions)
{
    Transform* transform = Make("zero", nullptr, false);
    transform->SetLocalRotation(Quaternionf(0, 0, 0, 0));
    EXPECT_EQ(transform->GetLocalRotation(), Quaternionf::identity);
    transform->SetLocalRotation(Quaternionf(0, 0, 0, 2));
    EXPECT_EQ(transform->GetLocalRotation(), Quaternionf::identity);

    // The raw setter stores it; turning it afterwards gives the identity, not NaN.
    transform->SetLocalRotationRaw(Quaternionf(0, 0, 0, 0));
    EXPECT_EQ(transform->GetLocalRotation(), Quaternionf(0, 0, 0, 0));
    EXPECT_TRUE(Vector3Near(transform->GetWorldPosition(), Vector3f(0, 0, 0), 0));
    // A product with the stored zero quaternion is zero again, and normalizing that falls back to
    // the identity. The requested turn of one radian is lost in the process.
    transform->RotateAroundLocalUnitAxis(Vector3f(0, 1, 0), 1.0f);
    EXPECT_EQ(transform->GetLocalRotation(), Quaternionf::identity);
    transform->SetLocalRotationRaw(Quaternionf(0, 0, 0, 0));
    // Here the axis is zero along with the stored rotation, and the result must still be the
    // identity.
    transform->RotateAroundUnchecked(Vector3f(0, 0, 0), 1.0f);
    EXPECT_EQ(transform->GetLocalRotation(), Quaternionf::identity);
}

// The calls share one contract: bad input gives a single log message, leaves the local pose
// untouched and notifies no listener. Checks therefore have to come before the first write.
TEST_F(TransformSpaceTest, ValuesThatAreNotFiniteAreRefused)
{
    Transform* parent = Make("parent");
    Transform* transform = Make("target", parent);
    transform->SetLocalTRS(Vector3f(1, 2, 3), Euler(10, 20, 30), Vector3f(1, 2, 1));
    TakeChanges();
    // Read back from the transform and not taken from the arguments, so the exact comparisons
    // below hold whatever rounding the setter did.
    const Vector3f position = transform->GetLocalPosition();
    const Quaternionf rotation = transform->GetLocalRotation();
    const Vector3f scale = transform->GetLocalScale();
    // One bad component among finite ones is enough to have the whole value refused.
    const Vector3f badVector(1, kNaN, 0);
    const Quaternionf badRotation(0, 0, kInf, 1);
    Matrix3x3f badMatrix;
    badMatrix.SetIdentity();
    badMatrix.Get(1, 2) = -kInf;

    // Several entries pair a good value with a bad one. The good values differ from the stored
    // pose, for example (0, 0, 0) against (1, 2, 3), so a setter that wrote the good part before
    // refusing the rest would be noticed.
    const std::function<void()> calls[] = {
        [&] { transform->SetLocalPosition(badVector); },
        [&] { transform->SetLocalRotation(badRotation); },
        [&] { transform->SetLocalRotationRaw(Quaternionf(kNaN, 0, 0, 1)); },
        [&] { transform->SetLocalEulerAngles(Vector3f(0, kInf, 0)); },
        [&] { transform->SetLocalPositionAndRotation(Vector3f(0, 0, 0), badRotation); },
        [&] { transform->SetLocalScale(Vector3f(kNaN, kNaN, kNaN)); },
        [&] { transform->SetLocalTRS(Vector3f(0, 0, 0), Quaternionf::identity, badVector); },
        [&] { transform->SetLocalScaleForWorldMatrix(badMatrix); },
        [&] { transform->SetWorldPosition(Vector3f(-kInf, 0, 0)); },
        [&] { transform->SetWorldPositionSilently(badVector); },
        [&] { transform->SetWorldRotation(badRotation); },
        [&] { transform->SetWorldRotationRaw(badRotation); },
        [&] { transform->SetWorldPositionAndRotation(badVector, Quaternionf::identity); },
        [&] { transform->SetWorldPositionAndRotationRaw(Vector3f(0, 0, 0), badRotation); },
        [&] { transform->SetWorldPositionAndRotationSilently(badVector, Quaternionf::identity); },
        [&] { transform->SetWorldPositionAndRotationRawSilently(badVector, badRotation); },
        [&] { transform->RotateAroundLocal(Vector3f(0, 1, 0), kNaN); },
        [&] { transform->RotateAroundLocalUnitAxis(Vector3f(0, 1, 0), kInf); },
        [&] { transform->RotateAround(Vector3f(0, 1, 0), kNaN); },
        [&] { transform->RotateAroundUnchecked(Vector3f(0, 1, 0), -kInf); },
    };
    for (std::size_t i = 0; i < std::size(calls); ++i)
    {
        SCOPED_TRACE(i);
        // Each call gets its own capture, so the count of one belongs to that call and a missing
        // message cannot hide behind an earlier one.
        LogCapture capture;
        calls[i]();
        EXPECT_EQ(capture.Count(), 1u);
        EXPECT_TRUE(capture.Contains("not finite"));
        EXPECT_EQ(transform->GetLocalPosition(), position);
        EXPECT_EQ(transform->GetLocalRotation(), rotation);
        EXPECT_EQ(transform->GetLocalScale(), scale);
        EXPECT_TRUE(TakeChanges().empty());
    }
    // An axis that is not finite fails the length test and changes nothing.
    LogCapture capture;
    // Comparisons with NaN are false, so this axis takes the same quiet path as one that is too
    // short. That is why nothing is logged, unlike for an angle that is not finite.
    transform->RotateAround(Vector3f(kNaN, 0, 0), 1.0f);
    EXPECT_EQ(capture.Count(), 0u);
    EXPECT_EQ(transform->GetLocalRotation(), rotation);
}

TEST_F(TransformSpaceTest, HugeValuesAreStoredAndStayUsable)
{
    Transform* parent = Make("parent", nullptr, false);
    Transform* child = Make("child", parent, false);
    LogCapture capture;
    // The largest float is about 3.4e38, so this value is still finite and has to be accepted
    // without a message.
    parent->SetLocalScale(Vector3f(3e38f, 3e38f, 3e38f));
    child->SetLocalPosition(Vector3f(1e30f, 0, 0));
    EXPECT_EQ(capture.Count(), 0u);
    EXPECT_EQ(child->GetLocalPosition().x, 1e30f);
    // The world values overflow but nothing fails.
    EXPECT_TRUE(std::isinf(child->GetWorldPosition().x));
    // From here on the calls only have to return. Their results are not compared, because the
    // overflow leaves no meaningful numbers to expect.
    Matrix4x4f matrix;
    child->GetLocalToWorldMatrixAndScaleKind(matrix);
    child->InverseTransformPoint(Vector3f(1, 1, 1));
    child->GetWorldToLocalMatrix();
}

TEST_F(TransformSpaceTest, KeepingTheWorldPoseUnderARotatedNonUniformParent)
{
    Transform* parent = Make("parent", nullptr, false);
    parent->SetLocalTRS(Vector3f(3, 1, -2), Euler(0, 45, 0), Vector3f(1, 2, 3));
    Transform* transform = Make("moved", nullptr, false);
    transform->SetLocalTRS(Vector3f(1, 2, 3), Euler(0, -45, 0), Vector3f(2, 2, 2));
    const Vector3f position = transform->GetWorldPosition();
    const Quaternionf rotation = transform->GetWorldRotation();

    // The local turn becomes -45 - 45 = -90 degrees about y. Local x then lies along the parent's
    // z, which is scaled by 3, and local z along its x, scaled by 1. Keeping a world scale of 2
    // needs 2/3 on x, 2/2 on y and 2/1 on z.
    ASSERT_TRUE(transform->SetParent(parent, true));
    EXPECT_TRUE(Vector3Near(transform->GetWorldPosition(), position, 1e-5f));
    EXPECT_TRUE(SameRotation(transform->GetWorldRotation(), rotation, 1e-5f));
    // The local rotation turns by a right angle against the parent, so the
    // parent's x and z scales swap and the world scale is kept exactly.
    EXPECT_TRUE(Vector3Near(transform->GetLocalScale(), Vector3f(2.0f / 3.0f, 1, 2), 1e-5f));
    // The original world rotation times the original scale of 2, with nothing left of the parent's
    // (1, 2, 3).
    Matrix3x3f expected = Matrix3x3f(Matrix4x4f().SetTR(Vector3f(0, 0, 0), Euler(0, -45, 0)));
    expected.ScaleAll(2);
    EXPECT_TRUE(MatrixNear(transform->GetWorldRotationAndScale(), expected, 1e-5f));

    // Under a rotation that does not line the axes up, the shear is dropped.
    Transform* tilted = Make("tilted", nullptr, false);
    // The local turn is 30 - 45 = -15 degrees, so the x and z axes lie between the parent's axes,
    // which are stretched by 1 and 3. A local position, rotation and scale cannot undo that skew,
    // so the matrix has to differ while the position is still kept.
    tilted->SetLocalTRS(Vector3f(0, 0, 0), Euler(0, 30, 0), Vector3f(1, 1, 1));
    ASSERT_TRUE(tilted->SetParent(parent, true));
    const Matrix3x3f world = tilted->GetWorldRotationAndScale();
    EXPECT_FALSE(
        MatrixNear(world, Matrix3x3f(Matrix4x4f().SetTR(Vector3f(0, 0, 0), Euler(0, 30, 0))), 1e-3f));
    EXPECT_TRUE(Vector3Near(tilted->GetWorldPosition(), Vector3f(0, 0, 0), 1e-5f));
}

// A zero on one axis leaves the parent's matrix without an inverse. All three components of the
// local scale then become zero, not just x, and the kind has to follow the new scale.
TEST_F(TransformSpaceTest, KeepingTheWorldPoseUnderAFlatParentGivesZeroScale)
{
    Transform* parent = Make("flat", nullptr, false);
    parent->SetLocalScale(Vector3f(0, 1, 1));
    Transform* transform = Make("moved", nullptr, false);
    ASSERT_TRUE(transform->SetParent(parent, true));
    EXPECT_EQ(transform->GetLocalScale(), Vector3f(0, 0, 0));
    EXPECT_EQ(transform->GetLocalScaleKind(), kNonUniformScale | kOddNegativeScale);
}

TEST(TransformHelpers, NormalizeQuaternionSafe)
{
    EXPECT_EQ(NormalizeQuaternionSafe(Quaternionf(0, 0, 0, 0)), Quaternionf::identity);
    EXPECT_EQ(NormalizeQuaternionSafe(Quaternionf(0, 0, 0, 0.000009f)), Quaternionf::identity);
    EXPECT_EQ(NormalizeQuaternionSafe(Quaternionf(0, 0, 0, 2)), Quaternionf::identity);
    // The length of (0, 3, 0, 4) is 5, so the components become 3/5 and 4/5.
    EXPECT_TRUE(
        SameRotation(NormalizeQuaternionSafe(Quaternionf(0, 3, 0, 4)), Quaternionf(0, 0.6f, 0, 0.8f), 1e-6f));
}

// Values within about 5e-6 of an integer snap, so 2.999995 becomes 3, while 0.00002 is too far
// from zero and stays. Floats above 2^24 have no fraction left, so 3e7 must come through
// unchanged.
TEST(TransformHelpers, SnapVectorToIntegers)
{
    struct Case
    {
        float value;
        float snapped;
    };
    const Case cases[] = {
        {2.000001f, 2.0f}, {-2.000001f, -2.0f}, {2.999995f, 3.0f},    {-0.999995f, -1.0f}, {2.5f, 2.5f},
        {1e-8f, 0.0f},     {-1e-8f, -0.0f},     {0.00002f, 0.00002f}, {3e7f, 3e7f},        {0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        const Vector3f snapped = SnapVectorToIntegers(Vector3f(c.value, c.value, c.value));
        EXPECT_EQ(snapped.x, c.snapped);
        // Positive and negative zero compare equal, so the sign needs a check of its own: -1e-8
        // has to become -0.0.
        EXPECT_EQ(std::signbit(snapped.x), std::signbit(c.snapped));
    }
    EXPECT_TRUE(std::isnan(SnapVectorToIntegers(Vector3f(kNaN, 0, 0)).x));
}

TEST_F(TransformSpaceTest, SnappingUpdatesTheScaleKindWithoutNotifying)
{
    Transform* transform = Make("snapped");
    // Tiny, but positive and equal on all axes, hence uniform. Snapping turns it into zeros, which
    // belong to another kind, so the kind must be worked out again together with the values.
    transform->SetLocalScale(Vector3f(1e-8f, 1e-8f, 1e-8f));
    EXPECT_EQ(transform->GetLocalScaleKind(), kUniformScale);
    transform->SetLocalPosition(Vector3f(0.999999f, 4.000001f, 0.5f));
    // Takes the messages of the two setters, so that the empty list at the end speaks for the
    // snapping alone.
    TakeChanges();
    transform->SnapPositionAndScale();
    EXPECT_EQ(transform->GetLocalScale(), Vector3f(0, 0, 0));
    EXPECT_EQ(transform->GetLocalPosition(), Vector3f(1, 4, 0.5f));
    EXPECT_EQ(transform->GetLocalScaleKind(), kNonUniformScale | kOddNegativeScale);
    EXPECT_TRUE(TakeChanges().empty());
}

TEST_F(TransformSpaceTest, RegisteredAsAComponentClass)
{
    // The number is pinned along with the name, and the base class is then looked up by that same
    // number.
    EXPECT_EQ(Object::GetClassIDByName("Transform"), 4);
    EXPECT_EQ(Object::GetBaseClassID(4), Component::kClassID);
    Transform* transform = Make("named");
    EXPECT_STREQ(transform->GetName(), "named");
    EXPECT_EQ(transform->GetGameObject()->QueryComponent<Transform>(), transform);
}
