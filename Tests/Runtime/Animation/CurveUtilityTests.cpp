// Reshaping curves: keys by frame, keys made on a segment, clipping to a
// frame range, loop closing, rotation hemispheres, merging components and
// converting between Euler-angle and rotation curves.
#include "Runtime/Animation/CurveUtilities.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// One slope goes to both sides of the key, so it has no corner. The default of 0 makes a flat key,
// which lets tests tell slopes a function computed from slopes that were left alone.
Keyframe Key(float time, float value, float slope = 0.0f)
{
    Keyframe key(time, value);
    key.inSlope = key.outSlope = slope;
    return key;
}

// One key per frame from `first` to `last` at the rate, valued by its frame.
AnimationCurve FrameCurve(int first, int last, int step, float rate)
{
    AnimationCurve curve;
    // Times come from dividing the integer frame, so no rounding error builds up along the curve.
    // `last` gets a key only if the step lands on it: 0 to 30 by 10 gives four keys.
    for (int frame = first; frame <= last; frame += step)
        curve.AddKey(Key(frame / rate, static_cast<float>(frame)));
    return curve;
}

// Signs matter here: q and -q are the same rotation but fail this comparison, which is what the
// hemisphere tests rely on.
void ExpectQuaternionNear(const Quaternionf& actual, const Quaternionf& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
    EXPECT_NEAR(actual.w, expected.w, tolerance);
}
} // namespace

TEST(CurveUtilities, FramesRoundToTheNearestAndKeysAreFoundByFrame)
{
    // A rate of 4 is a power of two, so dividing by it and multiplying back is exact and the
    // half-frame cases really sit on the half. Halves round up: 0.5 gives 1, while -0.5 gives 0.
    const float rate = 4.0f;
    EXPECT_EQ(FrameOfTime(0.49f / rate, rate), 0);
    EXPECT_EQ(FrameOfTime(0.5f / rate, rate), 1);
    EXPECT_EQ(FrameOfTime(-0.5f / rate, rate), 0);
    EXPECT_EQ(FrameOfTime(-0.51f / rate, rate), -1);

    const AnimationCurve curve = FrameCurve(0, 20, 10, 10.0f);
    struct Case
    {
        int frame;
        int atOrAfter;
        int atOrBefore;
        int at;
    };
    // The keys at frames 0, 10 and 20 have indices 0, 1 and 2, and -1 means no such key. Frame 5
    // lies between keys, so the search forward gives 1, the search back gives 0 and the exact
    // lookup gives -1.
    const Case cases[] = {{-3, 0, -1, -1}, {0, 0, 0, 0}, {5, 1, 0, -1}, {10, 1, 1, 1}, {25, -1, 2, -1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(KeyAtOrAfterFrame(curve, c.frame, 10.0f), c.atOrAfter);
        EXPECT_EQ(KeyAtOrBeforeFrame(curve, c.frame, 10.0f), c.atOrBefore);
        EXPECT_EQ(KeyAtFrame(curve, c.frame, 10.0f), c.at);
    }
    EXPECT_EQ(KeyAtOrBeforeFrame(AnimationCurve(), 0, 10.0f), -1);
}

TEST(CurveUtilities, KeyBetweenCopiesOutsideTheSegmentAndInterpolatesInside)
{
    const Keyframe lhs = Key(1, 2, 4);
    const Keyframe rhs = Key(2, 6, 4);
    // Time 0.9 is before the segment starts at 1, so the value of `lhs` is held at 2. The slopes
    // become 0 rather than the 4 stored in `lhs`, as a held value doesn't change.
    const Keyframe before = KeyBetween(lhs, rhs, 0.9f);
    EXPECT_EQ(before.time, 0.9f);
    EXPECT_EQ(before.value, 2.0f);
    EXPECT_EQ(before.inSlope, 0.0f);
    EXPECT_EQ(before.outSlope, 0.0f);
    // The key slopes equal the segment's own slope, (6 - 2) / (2 - 1) = 4, so the curve is a
    // straight line and its midpoint has value 4 and slope 4.
    const Keyframe middle = KeyBetween(lhs, rhs, 1.5f);
    EXPECT_FLOAT_EQ(middle.value, 4.0f);
    EXPECT_FLOAT_EQ(middle.inSlope, 4.0f);
    EXPECT_FLOAT_EQ(middle.outSlope, 4.0f);
}

TEST(CurveUtilities, ClippingKeepsTheFramesInRangeShiftedToTheRequestedStart)
{
    AnimationCurve everyFrame = FrameCurve(0, 30, 1, 10.0f);
    // Both ends of the range are included, so frames 10 to 20 leave 11 keys. Only times shift: the
    // key now at time 0 still has the value 10 it had at frame 10.
    ASSERT_TRUE(ClipCurveToFrameRange(everyFrame, 10, 20, 10.0f));
    ASSERT_EQ(everyFrame.GetKeyCount(), 11);
    EXPECT_NEAR(everyFrame.GetKey(0).time, 0.0f, 1e-6f);
    EXPECT_EQ(everyFrame.GetKey(0).value, 10.0f);
    EXPECT_NEAR(everyFrame.GetKey(10).time, 1.0f, 1e-5f);

    // A range wider than the keys keeps them all, shifted by the requested
    // first frame rather than the clamped one.
    AnimationCurve wide = FrameCurve(0, 30, 1, 10.0f);
    // Starting at frame -10 moves keys later by 10 / 10 = 1 second, so the first lands at 1 and
    // the last at 3 + 1 = 4.
    ASSERT_TRUE(ClipCurveToFrameRange(wide, -10, 50, 10.0f));
    ASSERT_EQ(wide.GetKeyCount(), 31);
    EXPECT_NEAR(wide.GetKey(0).time, 1.0f, 1e-6f);
    EXPECT_NEAR(wide.GetKey(30).time, 4.0f, 1e-5f);

    AnimationCurve collapsed = FrameCurve(0, 30, 10, 10.0f);
    // The last key is at frame 30, so nothing falls within 40 to 50. The call returns false and
    // leaves the curve empty, so callers can't count on the old keys after a failure.
    EXPECT_FALSE(ClipCurveToFrameRange(collapsed, 40, 50, 10.0f));
    EXPECT_EQ(collapsed.GetKeyCount(), 0);
}

TEST(CurveUtilities, LoopClosingRepeatsTheFirstKeyAndSmoothsAcrossTheWrap)
{
    AnimationCurve curve = FrameCurve(0, 10, 1, 10.0f);
    AddLoopClosingKey(curve, 11, 10.0f);
    ASSERT_EQ(curve.GetKeyCount(), 12);
    const Keyframe& closing = curve.GetKey(11);
    EXPECT_FLOAT_EQ(closing.time, 1.1f);
    EXPECT_EQ(closing.value, 0.0f);
    // Key 0 between frame 10 (value 10) and frame 1 (value 1): slopes 10 and
    // 10. The closing key between frame 10 and frame 1: -100 and -1.
    EXPECT_NEAR(curve.GetKey(0).outSlope, 10.0f, 1e-3f);
    // The two slopes are averaged, (-100 - 1) / 2 = -50.5. The -1 comes from the keys' stored
    // times, (1 - 0) / (0.1 - 1.1).
    EXPECT_NEAR(closing.inSlope, -50.5f, 1e-2f);
    // Only the keys at the wrap are smoothed; one in the middle keeps its flat slope.
    EXPECT_EQ(curve.GetKey(5).inSlope, 0.0f);

    AnimationCurve single = FrameCurve(0, 0, 1, 10.0f);
    // With a single key there is no loop to close, so no key is added.
    AddLoopClosingKey(single, 11, 10.0f);
    EXPECT_EQ(single.GetKeyCount(), 1);
}

TEST(CurveUtilities, RotationKeysAreKeptOnOneHemisphere)
{
    const Quaternionf q = Normalize(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f));
    // Builds three keys for the same rotation, with the value and slope of the middle one negated
    // together. Negating that whole key again makes it match its neighbours.
    const auto curveOf = [&](const Quaternionf& slope)
    {
        AnimationCurveQuat curve;
        for (int i = 0; i < 3; ++i)
        {
            KeyframeTpl<Quaternionf> key(static_cast<float>(i), i == 1 ? -q : q);
            key.inSlope = key.outSlope = i == 1 ? -slope : slope;
            curve.AddKey(key);
        }
        return curve;
    };
    AnimationCurveQuat continuous = curveOf(Quaternionf(0, 0, 0, 0));
    EnsureQuaternionCurveContinuity(continuous);
    for (int i = 0; i < 3; ++i)
    {
        ExpectQuaternionNear(continuous.GetKey(i).value, q, 1e-6f);
        ExpectQuaternionNear(continuous.GetKey(i).outSlope, Quaternionf(0, 0, 0, 0), 1e-6f);
    }

    // A non-zero slope shows that flipping negates slopes along with values. Slopes worked out
    // afresh from three equal values would be 0, not this one.
    const Quaternionf slope(1, 0, 0, 0);
    AnimationCurveQuat flipped = curveOf(slope);
    FlipQuaternionCurveKeys(flipped);
    ExpectQuaternionNear(flipped.GetKey(1).value, q, 1e-6f);
    ExpectQuaternionNear(flipped.GetKey(1).inSlope, slope, 1e-6f);
    ExpectQuaternionNear(flipped.GetKey(1).outSlope, slope, 1e-6f);
}

TEST(CurveUtilities, ComponentsMergeIntoTheUnionOfTheirKeyTimes)
{
    AnimationCurve x;
    x.AddKey(Key(0, 0, 2));
    x.AddKey(Key(1, 2, 2));
    AnimationCurve y;
    y.AddKey(Key(0.5f, 1, 2));
    y.AddKey(Key(1.0000015f, 2, 2)); // within 2e-6 of x's key at 1
    y.AddKey(Key(1.5f, 3, 2));
    // Only x gets this mode, and the target must still have it after y is merged in.
    x.SetPostWrapMode(2);

    AnimationCurveVec3 target;
    SetVector3CurveComponent(x, 0, target);
    SetVector3CurveComponent(y, 1, target);
    EXPECT_EQ(target.GetPostWrapMode(), 2);
    ASSERT_EQ(target.GetKeyCount(), 4);
    struct Expected
    {
        float time, x, y;
    };
    // x beyond its last key holds its last value; y before its first its first.
    const Expected expected[] = {{0, 0, 1}, {0.5f, 1, 1}, {1, 2, 2}, {1.5f, 2, 3}};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        const KeyframeTpl<Vector3f>& key = target.GetKey(i);
        EXPECT_NEAR(key.time, expected[i].time, 1e-5f);
        EXPECT_NEAR(key.value.x, expected[i].x, 1e-5f);
        EXPECT_NEAR(key.value.y, expected[i].y, 1e-5f);
        EXPECT_EQ(key.value.z, 0.0f);
    }
}

TEST(CurveUtilities, EulerCurvesConvertToARotationCurveAndBack)
{
    // x turns 90 degrees a second; y stays at 0.
    AnimationCurve x;
    for (float time : {0.0f, 0.001f, 1.0f})
        x.AddKey(Key(time, 90 * time, 90));
    AnimationCurve y;
    y.AddKey(Key(0.0015f, 0));
    y.AddKey(Key(0.5f, 0));
    // Left without keys on purpose: an empty curve counts as a zero angle and adds no key times.
    AnimationCurve z;
    AnimationCurveQuat rotation;
    EulerCurvesToQuaternionCurve(x, y, z, rotation);

    // The first two times go in however close; y's first is within 0.002 of one.
    ASSERT_EQ(rotation.GetKeyCount(), 4);
    const float times[] = {0, 0.001f, 0.5f, 1};
    // 90 degrees a second is pi / 2 radians, and a quaternion holds the sine and cosine of half
    // the angle, hence pi / 4.
    const float halfTurnRate = 3.14159265f / 4; // half the angle's rate, in radians
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        const KeyframeTpl<Quaternionf>& key = rotation.GetKey(i);
        EXPECT_FLOAT_EQ(key.time, times[i]);
        const float half = halfTurnRate * times[i];
        ExpectQuaternionNear(key.value, Quaternionf(std::sin(half), 0, 0, std::cos(half)), 1e-5f);
    }
    // Slopes are the rotation's rate of change at each end of a segment.
    EXPECT_NEAR(rotation.GetKey(2).inSlope.x, halfTurnRate * std::cos(halfTurnRate * 0.5f), 1e-2f);
    // The derivative of cos(r * t) is -r * sin(r * t). With r = 0.785 and t = 0.5 that is about
    // -0.30.
    EXPECT_NEAR(rotation.GetKey(2).outSlope.w, -halfTurnRate * std::sin(halfTurnRate * 0.5f), 1e-2f);

    AnimationCurve backX, backY, backZ;
    // Going back gives one Euler key per rotation key, but the slopes don't survive the round
    // trip: the last x key went in with slope 90 and comes out with an in slope of 0.
    QuaternionCurveToEulerCurves(rotation, backX, backY, backZ);
    ASSERT_EQ(backX.GetKeyCount(), 4);
    EXPECT_NEAR(backX.GetKey(3).value, 90.0f, 0.01f);
    EXPECT_NEAR(backY.GetKey(3).value, 0.0f, 0.01f);
    EXPECT_EQ(backX.GetKey(3).inSlope, 0.0f);
}

TEST(CurveUtilities, SplitComponentsMergeBackAndKeepTheirHemisphere)
{
    AnimationCurveQuat rotation;
    const Quaternionf q = Normalize(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f));
    for (int i = 0; i < 3; ++i)
    {
        KeyframeTpl<Quaternionf> key(static_cast<float>(i), i == 1 ? -q : q);
        key.inSlope = key.outSlope = Quaternionf(0.5f, 0, 0, 0);
        rotation.AddKey(key);
    }
    rotation.SetPostWrapMode(2);
    AnimationCurve x, y, z, w;
    // Splitting copies the numbers as they are, signs included, so the negated middle key stays
    // negated in the component curves.
    SplitQuaternionCurve(rotation, x, y, z, w);
    ASSERT_EQ(w.GetKeyCount(), 3);
    EXPECT_EQ(w.GetPostWrapMode(), 2);
    EXPECT_EQ(x.GetKey(2).outSlope, 0.5f);
    EXPECT_EQ(y.GetKey(1).value, -q.y);

    AnimationCurveQuat merged;
    // The order must match the component index passed to the setter, 0 for x through 3 for w.
    AnimationCurve* const components[] = {&x, &y, &z, &w};
    for (int j = 0; j < 4; ++j)
        SetQuaternionCurveComponent(*components[j], j, merged);
    ASSERT_EQ(merged.GetKeyCount(), 3);
    for (int i = 0; i < 3; ++i)
        ExpectQuaternionNear(merged.GetKey(i).value, rotation.GetKey(i).value, 0);

    // The four curves are changed in place and together, since flipping only some components would
    // give a different rotation. Slopes are worked out again too: the values are now equal, so the
    // 0.5 set earlier becomes 0.
    EnsureComponentCurvesQuaternionContinuity(&x, &y, &z, &w);
    for (int i = 0; i < 3; ++i)
        ExpectQuaternionNear(
            Quaternionf(x.GetKey(i).value, y.GetKey(i).value, z.GetKey(i).value, w.GetKey(i).value), q,
            1e-6f);
    EXPECT_EQ(x.GetKey(1).inSlope, 0.0f);
    // Curves of other lengths, or a missing one, are left alone.
    w.RemoveKeys(0, 1);
    const float before = x.GetKey(0).value;
    EnsureComponentCurvesQuaternionContinuity(&x, &y, &z, &w);
    EnsureComponentCurvesQuaternionContinuity(&x, &y, &z, nullptr);
    EXPECT_EQ(x.GetKey(0).value, before);
}

TEST(CurveUtilities, SegmentHelpersFitScaleAndStraightenSlopes)
{
    const HermiteWeights middle = HermiteBasis(0.5);
    // The weights h00 and h01 apply to the end values and add up to 1; h10 and h11 apply to the
    // end slopes.
    EXPECT_DOUBLE_EQ(middle.h00, 0.5);
    EXPECT_DOUBLE_EQ(middle.h10, 0.125);
    EXPECT_DOUBLE_EQ(middle.h11, -0.125);
    EXPECT_DOUBLE_EQ(middle.h01, 0.5);

    Keyframe lhs = Key(1, 0);
    Keyframe rhs = Key(3, 2);
    // Fractions 0.25 and 0.75 of the segment from 1 to 3 are times 1.5 and 2.5, where the curve
    // must pass through 1 and 1.5. End values stay fixed, so only the slopes can bend it: an out
    // slope of 3 and an in slope of 5/3 solve both conditions.
    FitSegmentSlopes(lhs, rhs, 0.25f, 0.75f, 1.0f, 1.5f);
    EXPECT_NEAR(HermiteInterpolateKeys(lhs, rhs, 1.5f), 1.0f, 1e-5f);
    EXPECT_NEAR(HermiteInterpolateKeys(lhs, rhs, 2.5f), 1.5f, 1e-5f);
    Keyframe same = Key(1, 4, 3);
    // Passing one key as both ends makes a segment of zero length, which has no slope to solve
    // for, so the slope is set to 0.
    FitSegmentSlopes(same, same, 0.25f, 0.75f, 1.0f, 1.5f);
    EXPECT_EQ(same.outSlope, 0.0f);

    AnimationCurveVec3 curve;
    curve.AddKey(KeyframeTpl<Vector3f>(0, Vector3f(0, 1, 2)));
    curve.AddKey(KeyframeTpl<Vector3f>(2, Vector3f(4, 1, 0)));
    // The slope is the change in value over the 2 second length, per component: (4 - 0) / 2 = 2, 0
    // and (0 - 2) / 2 = -1. It goes on the two sides facing the segment.
    SetSegmentLinearSlopes(curve, 0);
    EXPECT_EQ(curve.GetKey(0).outSlope, Vector3f(2, 0, -1));
    EXPECT_EQ(curve.GetKey(1).inSlope, Vector3f(2, 0, -1));
    // Slopes must scale with the values, as the times stay put; otherwise the curve between keys
    // would change shape.
    ScaleCurveValues(curve, 2);
    EXPECT_EQ(curve.GetKey(1).value, Vector3f(8, 2, 0));
    EXPECT_EQ(curve.GetKey(1).inSlope, Vector3f(4, 0, -2));
}
