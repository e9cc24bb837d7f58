// Curves and their evaluation, clips read from serialized files, and
// sampling one clip onto a hierarchy of transforms and renderers.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/CurveBinding.h"
#include "Runtime/Animation/SampleAnimationClip.h"
#include "Runtime/Animation/SharedKeySegments.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Culler.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Filters/MeshRenderer.h"
#include "Runtime/Filters/RenderStateHelpers.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Serialize/MemoryBufferTransfer.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Serialize/Persistent/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Utilities/File.h"
#include "Tests/Runtime/BaseClasses/ObjectSerializeTestSupport.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"
#include "Tools/GameBuilder/GameBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdlib.h>

using nlohmann::json;

namespace
{
// Plays several parts in these tests: as a slope it makes a segment hold its value, as a cached
// start time it marks a cache not yet filled, and as a cached end time it leaves the segment after
// the last key open. The range of an empty curve is built from it too.
constexpr float kInf = std::numeric_limits<float>::infinity();

// Both tangents get the same slope. The default of 0 makes the curve flat at the key; a test that
// needs one stepped side overwrites that slope afterwards.
KeyframeTpl<float> Key(float time, float value, float slope = 0.0f)
{
    KeyframeTpl<float> key(time, value);
    key.inSlope = key.outSlope = slope;
    return key;
}

// Keys 0 -> 0 and 1 -> 1 with slope 1: a straight line between them.
AnimationCurve LineCurve(SInt32 preWrap, SInt32 postWrap)
{
    // Between the keys the value equals the time, so an expected result in the tests below is
    // simply the time after wrapping.
    AnimationCurve curve;
    curve.AddKey(Key(0, 0, 1));
    curve.AddKey(Key(1, 1, 1));
    curve.SetPreWrapMode(preWrap);
    curve.SetPostWrapMode(postWrap);
    return curve;
}

// Called before the first NewObject or game object in the tests that create objects. The tests of
// bare curves, key segments and time wrapping do without it.
void StartAnimationObjectModel()
{
    StartObjectModel<GameObject, Transform, MeshRenderer, Material, Shader, Mivra::Scene, AnimationClip>();
}
} // namespace

// Each row evaluates a curve of its own, so the first call starts without a cached segment and the
// second can use what the first left behind. Rows run inside the keys, past either end and exactly
// on the last key.
TEST(AnimationCurve, EvaluatesInsideAndOutsideItsKeysByTheWrapModes)
{
    struct Case
    {
        // The wrap mode before the first key and the one after the last are set separately, so a
        // row can pair a wrapping side with a clamping one.
        SInt32 pre, post;
        float time, expected;
    };
    // Script wrap modes: 2 loop, 4 ping-pong, 8 (and anything else) clamp.
    const Case cases[] = {
        {8, 8, 0.5f, 0.5f},    {8, 8, 5.0f, 1.0f},    {8, 8, -5.0f, 0.0f},
        {8, 2, 2.25f, 0.25f},  {2, 8, -0.75f, 0.25f}, {8, 4, 1.25f, 0.75f},
        {4, 8, -0.25f, 0.25f}, {8, 8, 1.0f, 1.0f},    {0, 1, 7.0f, 1.0f},
    };
    // With keys at 0 and 1, looping takes 2.25 to 2.25 - 2 = 0.25 and -0.75 to -0.75 + 1 = 0.25.
    // Ping-pong mirrors instead: 1.25 becomes 2 - 1.25 = 0.75, and -0.25 becomes 0.25. The row
    // with modes 0 and 1 shows unlisted values clamping to the last key.
    for (const Case& c : cases)
    {
        AnimationCurve curve = LineCurve(c.pre, c.post);
        EXPECT_NEAR(curve.Evaluate(c.time), c.expected, 1e-5f) << c.pre << " " << c.post << " at " << c.time;
        // Evaluated again from the cache.
        EXPECT_NEAR(curve.Evaluate(c.time), c.expected, 1e-5f) << c.pre << " " << c.post << " at " << c.time;
    }
}

// Checks the cached interval itself, since a wrong one can still give the right value at the time
// that filled it and fail only at a later time.
TEST(AnimationCurve, CachesTheSegmentItEvaluatedLast)
{
    AnimationCurve clamp = LineCurve(8, 8);
    // On the last key the cached segment starts at that key and has no end, so later times are
    // answered by the same constant.
    clamp.Evaluate(1.0f);
    EXPECT_EQ(clamp.GetEvaluateCache().time, 1.0f);
    EXPECT_EQ(clamp.GetEvaluateCache().timeEnd, kInf);
    // Before the first key the constant segment needs a finite start, which is put 1000 below the
    // requested time: -5 - 1000 = -1005. It ends at the first key, time 0.
    clamp.Evaluate(-5.0f);
    EXPECT_EQ(clamp.GetEvaluateCache().time, -1005.0f);
    EXPECT_EQ(clamp.GetEvaluateCache().timeEnd, 0.0f);
    // -1004 lies inside the cached -1005 to 0, so the segment is reused. Had it been rebuilt, its
    // start would be -2004.
    clamp.Evaluate(-1004.0f);
    EXPECT_EQ(clamp.GetEvaluateCache().time, -1005.0f);
    // -1006 falls before the cached start, so the segment is built again from the new time and
    // starts at -2006.
    clamp.Evaluate(-1006.0f);
    EXPECT_EQ(clamp.GetEvaluateCache().time, -1006.0f - 1000.0f);

    // The loop caches the segment shifted into the repetition.
    AnimationCurve loop = LineCurve(8, 2);
    // 2.25 falls in the repetition that begins at 2, so the segment from 0 to 1 is stored as 2 to
    // 3. Times up to 3 can then be compared with the cache without wrapping them first.
    loop.Evaluate(2.25f);
    EXPECT_EQ(loop.GetEvaluateCache().time, 2.0f);
    EXPECT_EQ(loop.GetEvaluateCache().timeEnd, 3.0f);

    // Ping-pong leaves the cache alone.
    AnimationCurve pingPong = LineCurve(8, 4);
    pingPong.Evaluate(1.25f);
    // An infinite start is the state of a cache that nothing has filled yet.
    EXPECT_EQ(pingPong.GetEvaluateCache().time, kInf);

    // The clamped evaluator keeps its own cache; at the last key it lands on
    // the last key's value.
    AnimationCurve both = LineCurve(2, 2);
    // Fills the ordinary cache with the segment starting at 0. The two clamped calls that follow
    // ignore the loop modes, giving 1 at time 3, and the last check shows that they did not move
    // this cache.
    EXPECT_NEAR(both.Evaluate(0.5f), 0.5f, 1e-6f);
    EXPECT_EQ(both.EvaluateClamped(1.0f), 1.0f);
    EXPECT_EQ(both.EvaluateClamped(3.0f), 1.0f);
    EXPECT_EQ(both.GetEvaluateCache().time, 0.0f);
}

// Covers the curves for which there is no segment to interpolate, or whose segment holds its left
// key.
TEST(AnimationCurve, EmptyOneKeyAndSteppedCurves)
{
    AnimationCurve empty;
    EXPECT_EQ(empty.Evaluate(3.0f), 0.0f);
    EXPECT_EQ(empty.EvaluateClamped(3.0f), 0.0f);
    AnimationCurveQuat emptyRotation;
    // Without keys the result is a quaternion of four zeros, not the identity rotation, so a
    // caller can't use it as a rotation as it stands.
    EXPECT_EQ(emptyRotation.Evaluate(1.0f), Quaternionf(0, 0, 0, 0));
    AnimationCurve one;
    one.AddKey(Key(2, 7));
    // One key gives a constant curve: before, on and after time 2 the value is 7.
    for (float t : {-10.0f, 2.0f, 10.0f})
    {
        EXPECT_EQ(one.Evaluate(t), 7.0f);
        EXPECT_EQ(one.EvaluateClamped(t), 7.0f);
    }

    // +infinity holds the value until the next key; -infinity is a slope.
    AnimationCurve step;
    step.AddKey(Key(0, 1));
    step.AddKey(Key(1, 3));
    // The slope is written straight into m_Curve, past the curve's own methods, so the cache has
    // to be invalidated by hand. Otherwise a segment cached from the old slope could still answer.
    step.m_Curve[0].outSlope = kInf;
    step.InvalidateCache();
    EXPECT_EQ(step.Evaluate(0.9f), 1.0f);
    EXPECT_EQ(step.EvaluateClamped(0.9f), 1.0f);

    AnimationCurveVec3 vector;
    vector.AddKey(KeyframeTpl<Vector3f>(0, Vector3f(0, 0, 0)));
    vector.AddKey(KeyframeTpl<Vector3f>(1, Vector3f(2, 2, 2)));
    // Vector components step independently. Only y is infinite, so at 0.5 it holds the left key's
    // 0, while x and z, flat at both keys, are halfway from 0 to 2 and give 1.
    vector.m_Curve[0].outSlope.y = kInf;
    vector.InvalidateCache();
    const Vector3f v = vector.EvaluateClamped(0.5f);
    EXPECT_NEAR(v.x, 1.0f, 1e-6f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_NEAR(v.z, 1.0f, 1e-6f);

    AnimationCurveQuat rotation;
    rotation.AddKey(KeyframeTpl<Quaternionf>(0, Quaternionf(0, 0, 0, 1)));
    rotation.AddKey(KeyframeTpl<Quaternionf>(1, Quaternionf(1, 0, 0, 0)));
    // For a quaternion one infinite component holds the whole rotation, because mixing held and
    // interpolated components would not give a meaningful rotation. Here it sits on the right
    // key's inSlope, which shows that either side of a segment can make it step.
    rotation.m_Curve[1].inSlope.z = kInf;
    rotation.InvalidateCache();
    EXPECT_EQ(rotation.EvaluateClamped(0.5f), Quaternionf(0, 0, 0, 1));
}

// AddKey returns the index at which the key landed, or -1 when it refuses the key.
TEST(AnimationCurve, KeysStayInTimeOrderAndModesReadBackAsScriptValues)
{
    AnimationCurve curve;
    EXPECT_EQ(curve.AddKey(Key(0, 0)), 0);
    EXPECT_EQ(curve.AddKey(Key(2, 0)), 1);
    // Time 1 goes between 0 and 2, so it takes index 1 and moves the key at 2 up to index 2.
    EXPECT_EQ(curve.AddKey(Key(1, 0)), 1);
    // A key already stands at time 1. The new one is refused even though its value differs, and
    // the count stays at 3.
    EXPECT_EQ(curve.AddKey(Key(1, 5)), -1);
    EXPECT_EQ(curve.GetKeyCount(), 3);
    EXPECT_EQ(curve.GetRange(), std::make_pair(0.0f, 2.0f));
    // The second argument is an end index, not included: keys 0 and 1 go and one key remains.
    curve.RemoveKeys(0, 2);
    EXPECT_EQ(curve.GetKeyCount(), 1);
    // The empty range is reversed, from +infinity to -infinity, so that taking the minimum and
    // maximum with another range yields that other range unchanged.
    EXPECT_EQ(AnimationCurve().GetRange(), std::make_pair(kInf, -kInf));
    // Modes that clamp are not told apart once set: 0, 1, 3 and 8 read back as 8. Loop and
    // ping-pong keep their own numbers.
    for (SInt32 mode : {0, 1, 8, 3})
    {
        curve.SetPreWrapMode(mode);
        EXPECT_EQ(curve.GetPreWrapMode(), 8);
    }
    curve.SetPostWrapMode(2);
    EXPECT_EQ(curve.GetPostWrapMode(), 2);
    curve.SetPostWrapMode(4);
    EXPECT_EQ(curve.GetPostWrapMode(), 4);
}

namespace
{
// Appends to m_Curve directly because AddKey sorts the keys and refuses a repeated time. The tests
// below need repeated and NaN times to stay just as listed. The values count up from 1, so
// neighbouring keys differ.
AnimationClip::Vector3Curve PositionsAt(std::initializer_list<float> times)
{
    AnimationClip::Vector3Curve record;
    float value = 1.0f;
    for (float time : times)
    {
        record.curve.m_Curve.push_back(KeyframeTpl<Vector3f>(time, Vector3f(value, -value, 0.5f * value)));
        value += 1.0f;
    }
    return record;
}
} // namespace

// Only curves keyed at one set of times share segments; the others would
// need a segment search each, which is what their own caches do.
TEST(SharedKeySegments, AreBuiltOnlyForCurvesKeyedAtTheSameIncreasingTimes)
{
    // NaN compares false with everything, so an ordering check has to be written so that a failed
    // comparison rejects the times instead of letting them through.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        std::vector<AnimationClip::Vector3Curve> records;
        bool built;
    };
    // The one-key curve at time 3 does not spoil sharing, as it is constant and needs no segment.
    // -0 and +0 are equal as floats yet refused here, so the times must match more strictly than
    // by ==. An infinite time is refused as well, since a segment that long has no usable length.
    const Case cases[] = {
        {"same times", {PositionsAt({0, 0.5f, 1}), PositionsAt({0, 0.5f, 1})}, true},
        {"a one-key curve is left out", {PositionsAt({0, 0.5f, 1}), PositionsAt({3})}, true},
        {"other times", {PositionsAt({0, 0.5f, 1}), PositionsAt({0, 0.6f, 1})}, false},
        {"more keys", {PositionsAt({0, 0.5f, 1}), PositionsAt({0, 0.5f, 1, 2})}, false},
        {"-0 against +0", {PositionsAt({0, 1}), PositionsAt({-0.0f, 1})}, false},
        {"a repeated time", {PositionsAt({0, 0.5f, 0.5f, 1})}, false},
        {"a NaN time", {PositionsAt({0, nan, 1})}, false},
        {"an infinite time", {PositionsAt({0, kInf})}, false},
        {"no curve of two keys", {PositionsAt({1})}, false},
    };
    for (const Case& c : cases)
    {
        // A new object for each row keeps the result of one Build from showing up in the next.
        SharedKeySegments segments;
        segments.Build(c.records);
        EXPECT_EQ(!segments.IsEmpty(), c.built) << c.name;
    }
}

// The segment is the one each curve's clamped evaluation picks; times it
// holds constant (and NaN) are left to the curves.
TEST(SharedKeySegments, FindTheSegmentOfEachCurveFromEitherDirection)
{
    const std::vector<AnimationClip::Vector3Curve> records = {PositionsAt({0, 0.25f, 0.5f, 1})};
    SharedKeySegments segments;
    segments.Build(records);
    ASSERT_FALSE(segments.IsEmpty());
    // A key belongs to the segment it starts: 0.25 gives segment 1, not 0. The last key starts
    // none, so 1.0 gives -1 just as 2.0 and -0.1 do. The rows 0.3 and 0.0 come after later times
    // and make the search go back.
    const struct
    {
        float time;
        int segment;
    } cases[] = {{0.0f, 0},
                 {0.1f, 0},
                 {0.25f, 1},
                 {0.7f, 2},
                 {0.999f, 2},
                 {1.0f, -1},
                 {2.0f, -1},
                 {-0.1f, -1},
                 {0.3f, 1},
                 {0.0f, 0},
                 {std::numeric_limits<float>::quiet_NaN(), -1}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(segments.SegmentAt(c.time), c.segment) << c.time;
        if (c.segment >= 0)
        {
            // The start must equal the key's time exactly, with no tolerance, since it is the
            // origin from which the time within the segment is measured.
            EXPECT_EQ(segments.SegmentStart(c.segment), records[0].curve.GetKey(c.segment).time);
        }
    }
}

// The range is 0 to 2 throughout, so one loop is 2 long and a full ping-pong cycle is 4.
TEST(WrapAnimationTime, MapsTimesIntoTheRangeByTheWrapMode)
{
    struct Case
    {
        float time;
        SInt32 mode;
        float expected;
    };
    // Looping takes 5 to 5 - 4 = 1, and takes the end, 2, back to 0. Ping-pong keeps 2 at 2 and
    // mirrors 3 to 4 - 3 = 1. Modes 1 and 8 clamp. Modes 0 and 3 return the time untouched, even
    // outside the range, unlike a curve's own wrap modes, where they clamp.
    const Case cases[] = {{2, 2, 0},  {5, 2, 1}, {-0.5f, 2, 1.5f}, {3, 4, 1}, {2, 4, 2}, {5, 1, 2},
                          {-1, 8, 0}, {5, 0, 5}, {-1, 0, -1},      {1, 2, 1}, {5, 3, 5}};
    for (const Case& c : cases)
        EXPECT_NEAR(WrapAnimationTime(c.time, {0, 2}, c.mode), c.expected, 1e-6f) << c.time << " " << c.mode;
}

namespace
{
// Leaves out z, and y in the slopes. The file test reads the missing z of the value back as 0.
json VectorKey(float time, float x, float slope)
{
    return {{"time", time},
            {"value", {{"x", x}, {"y", 1}}},
            {"inSlope", {{"x", slope}}},
            {"outSlope", {{"x", slope}}}};
}

// Describes the one clip that both files hold. Its numbers are repeated as expectations in
// ClipsReadFromFilesHoldTheirCurvesAndEvents, so the two must change together.
json ClipObject()
{
    json positions = json::array({{{"path", "Arm"},
                                   {"curve",
                                    {{"m_PreInfinity", 2},
                                     {"m_PostInfinity", 1},
                                     {"m_Curve", json::array({VectorKey(0, 0, 2), VectorKey(1, 2, 2)})}}}}});
    json floats = json::array(
        {{{"path", "Body"},
          {"attribute", "_Color.g"},
          {"classID", 21},
          {"curve",
           {{"m_Curve", json::array({{{"time", 0}, {"value", 0.25}}, {{"time", 3}, {"value", 0.75}}})}}}}});
    // Time 4 lies after the last key of either curve (1 and 3), so the end of the clip's range can
    // come from nowhere but this event.
    json events = json::array({{{"time", 4}, {"functionName", "Hit"}, {"intParameter", 3}}});
    // The id 1 is the local id with which the fixture and the test look the clip up in each file.
    return {{"id", 1},
            {"class", "AnimationClip"},
            {"fields",
             {{"m_Name", "walk"},
              {"m_SampleRate", 30},
              {"m_WrapMode", 2},
              {"m_PositionCurves", positions},
              {"m_FloatCurves", floats},
              {"m_Events", events}}}};
}

// Builds a temporary game folder with the same clip in two files and a persistent manager that
// reads from it. Tests address a clip by file name and local id, and loading happens when they
// first ask for it.
class AnimationFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartAnimationObjectModel();
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char folderTemplate[] = "/tmp/mivra-animation-XXXXXX";
        m_Folder = mkdtemp(folderTemplate);
        // With a type tree in the machine's order, and byte-swapped without one.
        const json description = {
            {"files", json::array({{{"path", "native.assets"}, {"objects", json::array({ClipObject()})}},
                                   {{"path", "swapped.assets"},
                                    {"bigEndian", true},
                                    {"typeTrees", false},
                                    {"objects", json::array({ClipObject()})}}})}};
        ASSERT_TRUE(BuildGameFolder(description, m_Folder));
        // The files are named by relative paths, so the base directory must point at the folder
        // before one of them is opened.
        SetBaseDirectory(m_Folder);
        m_Manager = std::make_unique<PathNamePersistentManager>(2);
    }
    void TearDown() override
    {
        // The clips go first because finding their instance ids needs the manager, which is
        // released right after. The base directory is shared by the process, so it is reset before
        // the folder is removed.
        for (const char* path : {"native.assets", "swapped.assets"})
            DestroyObjectLocked(
                Object::LookupInstanceIDNoLock(m_Manager->PathAndLocalIDToInstanceID(path, 1)));
        m_Manager.reset();
        SetBaseDirectory("");
        std::filesystem::remove_all(m_Folder);
    }

    std::string m_Folder;
    std::unique_ptr<PathNamePersistentManager> m_Manager;
};
} // namespace

// The same expectations run against both files, so a difference in byte order or in the handling
// of a missing type tree shows up under the path named in the trace.
TEST_F(AnimationFileTest, ClipsReadFromFilesHoldTheirCurvesAndEvents)
{
    for (const char* path : {"native.assets", "swapped.assets"})
    {
        SCOPED_TRACE(path);
        // Turning the PPtr into a pointer is what reads the clip from its file; until here only an
        // instance id exists.
        AnimationClip* clip = PPtr<AnimationClip>(m_Manager->PathAndLocalIDToInstanceID(path, 1));
        ASSERT_NE(clip, nullptr);
        EXPECT_STREQ(clip->GetName(), "walk");
        EXPECT_EQ(clip->GetSampleRate(), 30.0f);
        EXPECT_EQ(clip->GetWrapMode(), 2);
        ASSERT_EQ(clip->GetPositionCurves().size(), 1u);
        AnimationClip::Vector3Curve& position = clip->GetPositionCurves()[0];
        EXPECT_EQ(position.path, "Arm");
        // Reads the stored field directly, since GetPostWrapMode would return a converted script
        // value.
        EXPECT_EQ(position.curve.m_PostInfinity, 1);
        ASSERT_EQ(position.curve.GetKeyCount(), 2);
        EXPECT_EQ(position.curve.GetKey(1).value, Vector3f(2, 1, 0));
        // x goes from 0 to 2 with slope 2 at both keys, a straight line, so halfway it is 1.
        EXPECT_NEAR(position.curve.Evaluate(0.5f).x, 1.0f, 1e-6f);
        ASSERT_EQ(clip->GetFloatCurves().size(), 1u);
        EXPECT_EQ(clip->GetFloatCurves()[0].attribute, "_Color.g");
        EXPECT_EQ(clip->GetFloatCurves()[0].classID, 21);
        ASSERT_EQ(clip->GetEvents().size(), 1u);
        EXPECT_EQ(clip->GetEvents()[0].functionName, "Hit");
        EXPECT_EQ(clip->GetEvents()[0].intParameter, 3);
        // The range takes in the keys and the event.
        EXPECT_EQ(clip->GetRange(), std::make_pair(0.0f, 4.0f));
    }
}

// Writes one clip twice, plain and compressed, and then reads both results into a second clip,
// compressed first. This checks the packed layout, the loss of precision and the change back to
// plain data.
TEST(AnimationClip, CompressedRotationCurvesAreWrittenPackedAndReadBackUncompressed)
{
    StartAnimationObjectModel();
    AnimationClip* source = NewObject<AnimationClip>();
    source->SetName("turn");
    AnimationClip::QuaternionCurve rotation;
    rotation.path = "Head";
    rotation.curve.AddKey(KeyframeTpl<Quaternionf>(0, Quaternionf(0, 0, 0, 1)));
    rotation.curve.AddKey(KeyframeTpl<Quaternionf>(0.5f, Quaternionf(0, 0.7071068f, 0, 0.7071068f)));
    source->GetRotationCurves() = {rotation, rotation};
    source->GetRotationCurves()[1].path = "Tail";
    // Only "Tail" gets a negative key time, which the packed form warns about. The key is changed
    // in place, and -0.5 still precedes the second key at 0.5.
    source->GetRotationCurves()[1].curve.m_Curve[0].time = -0.5f;

    std::vector<UInt8> plain;
    // Written before the compressed flag is set, so these bytes hold the rotation curves in full.
    // They are needed again at the end of the test.
    ASSERT_TRUE(WriteToMemoryBuffer(plain, 0, [&](auto& transfer) { source->Transfer(transfer); }));
    source->SetCompressed(true);
    std::vector<UInt8> packed;
    {
        LogCapture log;
        ASSERT_TRUE(WriteToMemoryBuffer(packed, 0, [&](auto& transfer) { source->Transfer(transfer); }));
        // One message for two curves: "Head" starts at 0 and must not be reported.
        EXPECT_EQ(log.Count(), 1u);
        EXPECT_TRUE(log.Contains("contains negative time keys"));
    }
    // The writes leave the clip's curves alone.
    EXPECT_EQ(source->GetRotationCurves().size(), 2u);

    // After "m_Name" (4 + 4 bytes) the flag and three zero bytes, then an
    // empty "m_RotationCurves" and two compressed curves.
    ASSERT_GT(packed.size(), 20u);
    // The name "turn" takes a 4-byte length and 4 characters, so the flag is byte 8. Bytes 9 to 11
    // pad it to a multiple of four, 12 to 15 are the zero count of plain curves, and 16 is the low
    // byte of the compressed count.
    EXPECT_EQ(packed[8], 1);
    EXPECT_EQ(packed[9] | packed[10] | packed[11], 0);
    EXPECT_EQ(packed[12] | packed[13] | packed[14] | packed[15], 0);
    EXPECT_EQ(packed[16], 2);

    AnimationClip* read = NewObject<AnimationClip>();
    ASSERT_TRUE(ReadFromMemoryBuffer<StreamReadTransfer>(packed, 0,
                                                         [&](auto& transfer) { read->Transfer(transfer); }));
    EXPECT_TRUE(read->IsCompressed());
    ASSERT_EQ(read->GetRotationCurves().size(), 2u);
    EXPECT_EQ(read->GetRotationCurves()[0].path, "Head");
    EXPECT_EQ(read->GetRotationCurves()[1].path, "Tail");
    const AnimationCurveQuat& curve = read->GetRotationCurves()[0].curve;
    ASSERT_EQ(curve.GetKeyCount(), 2);
    // Packing loses precision, so the time may be off by 1e-4 and the rotation by 1e-3.
    EXPECT_NEAR(curve.GetKey(1).time, 0.5f, 1e-4f);
    EXPECT_NEAR(curve.GetKey(1).value.y, 0.7071068f, 1e-3f);

    // Uncompressed data read into the clip replaces the rotation curves.
    ASSERT_TRUE(ReadFromMemoryBuffer<StreamReadTransfer>(plain, 0,
                                                         [&](auto& transfer) { read->Transfer(transfer); }));
    EXPECT_FALSE(read->IsCompressed());
    // The exact -0.5 shows that the plain curves replaced the unpacked ones and that compressing
    // the source had not altered the bytes written earlier.
    EXPECT_EQ(read->GetRotationCurves()[1].curve.GetKey(0).time, -0.5f);
    DestroyObjectLocked(source);
    DestroyObjectLocked(read);
}

// Builds an older layout out of the present one: the data is written normally, and then the type
// tree describing it is edited. The reader has to match fields by name against that tree.
TEST(AnimationClip, AnOlderLayoutIsReadByItsFieldNames)
{
    StartAnimationObjectModel();
    AnimationClip::InitializeClass();
    AnimationClip* source = NewObject<AnimationClip>();
    AnimationClip::QuaternionCurve rotation;
    rotation.path = "Head";
    rotation.curve.AddKey(KeyframeTpl<Quaternionf>(0, Quaternionf(0, 0, 0, 1)));
    rotation.curve.AddKey(KeyframeTpl<Quaternionf>(1, Quaternionf(0, 0, 1, 0)));
    source->GetRotationCurves().push_back(rotation);
    source->SetCompressed(true);
    std::vector<UInt8> data;
    ASSERT_TRUE(WriteToMemoryBuffer(data, 0, [&](auto& transfer) { source->Transfer(transfer); }));
    // The flag under its old name, and no events.
    TypeTree tree;
    GenerateTypeTree(*source, tree, kNoTransferInstructionFlags);
    // erase returns the following child, so the loop header has no increment; stepping after an
    // erase would skip one.
    for (auto child = tree.m_Children.begin(); child != tree.m_Children.end();)
    {
        if (child->m_Name == "m_Compressed")
            child->m_Name = "m_UseCompression";
        child = child->m_Name == "m_Events" ? tree.m_Children.erase(child) : std::next(child);
    }

    AnimationClip* read = NewObject<AnimationClip>();
    // Three curves are put in beforehand, so finding exactly one afterwards proves that reading
    // replaces the old curves and does not append to them.
    read->GetRotationCurves().resize(3);
    EXPECT_TRUE(serializetest::ReadObjectTolerantly(*read, tree, data));
    // The edited tree no longer has a field named "m_Compressed", so the true value must have come
    // through the old name.
    EXPECT_TRUE(read->IsCompressed());
    ASSERT_EQ(read->GetRotationCurves().size(), 1u);
    EXPECT_EQ(read->GetRotationCurves()[0].path, "Head");
    EXPECT_NEAR(read->GetRotationCurves()[0].curve.GetKey(1).value.z, 1.0f, 1e-3f);
    DestroyObjectLocked(source);
    DestroyObjectLocked(read);
}

namespace
{
// A root with a child "Arm" and a child "Body" that has a mesh renderer
// whose material a second renderer shares.
class SampleClipTest : public ::testing::Test
{
protected:
    // Curve paths are relative to the sampled root, hence the names "Arm" and "Body". "Other"
    // stays outside the root: it shares the material but must not be changed by sampling. The
    // scene takes its manager slot before the renderers are made.
    void SetUp() override
    {
        StartAnimationObjectModel();
        FillManagerClassIDs(GetManagerTable());
        m_Scene = NewObject<Mivra::Scene>();
        ASSERT_TRUE(SetManagerInSlot(kSceneSlot, m_Scene));
        root = Make("Root", {});
        arm = Make("Arm", {});
        body = Make("Body", {"MeshRenderer"});
        other = Make("Other", {"MeshRenderer"});
        arm->QueryComponent<Transform>()->SetParent(root->QueryComponent<Transform>(), false);
        body->QueryComponent<Transform>()->SetParent(root->QueryComponent<Transform>(), false);
        shared = NewObject<Material>();
        shared->SetName("Shared");
        for (GameObject* holder : {body, other})
        {
            MeshRenderer* renderer = holder->QueryComponent<MeshRenderer>();
            // The slot has to exist before a material can be put into it.
            renderer->SetMaterialCount(1);
            renderer->SetMaterial(PPtr<Material>(shared), 0);
        }
        clip = NewObject<AnimationClip>();
    }
    void TearDown() override
    {
        // The children go with the root.
        DestroyObjectLocked(root);
        DestroyObjectLocked(other);
        DestroyObjectLocked(clip);
        DestroyObjectLocked(shared);
        // The culler and the queued renderers are flushed while the scene is still in its slot.
        // The slot is then cleared before the scene is destroyed, so it does not keep a dangling
        // pointer.
        Culler::FlushAll();
        UpdateQueuedRenderers();
        SetManagerInSlot(kSceneSlot, nullptr);
        DestroyObjectLocked(m_Scene);
    }

    // The Transform is added first, then the listed components in their order.
    GameObject* Make(const char* name, std::initializer_list<const char*> components)
    {
        GameObject* gameObject = CreateGameObjectWithComponents(name, {"Transform"});
        AddComponentsByClassName(*gameObject, components);
        return gameObject;
    }

    // x runs straight from 0 to 2 in one second while y stays 1 and z stays 0, so a sample at time
    // t expects x = 2t.
    void AddPositionCurve(const char* path)
    {
        AnimationClip::Vector3Curve curve;
        curve.path = path;
        KeyframeTpl<Vector3f> first(0, Vector3f(0, 1, 0));
        KeyframeTpl<Vector3f> last(1, Vector3f(2, 1, 0));
        first.inSlope = first.outSlope = last.inSlope = last.outSlope = Vector3f(2, 0, 0);
        curve.curve.AddKey(first);
        curve.curve.AddKey(last);
        clip->GetPositionCurves().push_back(curve);
    }

    // The keys are one second apart, so to - from is the slope of a straight line and the value at
    // t is from + (to - from) * t.
    void AddFloatCurve(const char* path, int classID, const char* attribute, float from, float to)
    {
        AnimationClip::FloatCurve curve;
        curve.path = path;
        curve.classID = classID;
        curve.attribute = attribute;
        curve.curve.AddKey(Key(0, from, to - from));
        curve.curve.AddKey(Key(1, to, to - from));
        clip->GetFloatCurves().push_back(curve);
    }

    GameObject* root = nullptr;
    GameObject* arm = nullptr;
    GameObject* body = nullptr;
    GameObject* other = nullptr;
    Material* shared = nullptr;
    AnimationClip* clip = nullptr;

private:
    Mivra::Scene* m_Scene = nullptr;
};
} // namespace

// Samples one clip three times, mixing curves that bind with ones that can't, to show that a
// failed binding leaves the others working.
TEST_F(SampleClipTest, WritesTransformsMaterialsAndFieldsAtTheWrappedTime)
{
    // No child has this name. The curve comes before the one for "Arm", so giving up at the first
    // missing path would leave the arm unmoved.
    AddPositionCurve("Nowhere");
    AddPositionCurve("Arm");
    AddFloatCurve("Body", Material::kClassID, "_Color.a", 0, 1);
    // Any value beyond 0.001 either side is true.
    AddFloatCurve("Body", MeshRenderer::kClassID, "m_Enabled", 0.5f, -1.5f);
    AddFloatCurve("Body", MeshRenderer::kClassID, "m_Nothing", 1, -1);
    // A slot the renderer does not have gets no material.
    AddFloatCurve("Body", Material::kClassID, "[3]._Color.r", 0, 1);
    // One key only: skipped.
    AnimationClip::FloatCurve single;
    single.path = "Arm";
    single.classID = Transform::kClassID;
    single.attribute = "m_LocalScale.x";
    single.curve.AddKey(Key(0, 9));
    clip->GetFloatCurves().push_back(single);
    // The curves were added by hand and not read from a file, so the step that follows loading is
    // called here before sampling.
    clip->OnAfterLoad(0);

    SampleAnimationClip(*root, *clip, 0.25f, 0);
    Transform& armTransform = *arm->QueryComponent<Transform>();
    EXPECT_NEAR(armTransform.GetLocalPosition().x, 0.5f, 1e-5f);
    // The single-key curve would have set the x scale to 9.
    EXPECT_EQ(armTransform.GetLocalScale(), Vector3f(1, 1, 1));
    // The world matrix follows the written fields.
    EXPECT_NEAR(armTransform.GetWorldPosition().x, 0.5f, 1e-5f);
    MeshRenderer& bodyRenderer = *body->QueryComponent<MeshRenderer>();
    EXPECT_FALSE(bodyRenderer.GetEnabled());

    // Animating a colour gives the renderer a material of its own. Writing to the shared one would
    // recolour "Other" too, which is checked a few lines below.
    Material* instance = bodyRenderer.GetMaterial(0);
    ASSERT_NE(instance, shared);
    EXPECT_STREQ(instance->GetName(), "Shared (Instance)");
    FastPropertyName color;
    color.Init("_Color");
    EXPECT_NEAR(instance->GetColor(color).a, 0.25f, 1e-5f);
    EXPECT_EQ(other->QueryComponent<MeshRenderer>()->GetMaterial(0), PPtr<Material>(shared));
    // Two materials, the shared one and the instance: neither the second renderer nor the curve
    // for slot 3 made another.
    std::vector<int> materials;
    Object::CollectLoadedObjectsOfClass(Material::kClassID, &materials);
    EXPECT_EQ(materials.size(), 2u);

    // The loop wraps 2.75 to 0.75; the boolean field is at -1.
    SampleAnimationClip(*root, *clip, 2.75f, 2);
    EXPECT_NEAR(armTransform.GetLocalPosition().x, 1.5f, 1e-5f);
    EXPECT_TRUE(bodyRenderer.GetEnabled());
    // The second sample writes to the existing instance; a new copy for each sample would pile up
    // materials every frame.
    EXPECT_EQ(bodyRenderer.GetMaterial(0), PPtr<Material>(instance));
    EXPECT_NEAR(instance->GetColor(color).a, 0.75f, 1e-5f);
    // Clamped past the end without a wrap mode that wraps.
    SampleAnimationClip(*root, *clip, 2.75f, 8);
    EXPECT_NEAR(armTransform.GetLocalPosition().x, 2.0f, 1e-5f);
    // The fixture does not know the instance that sampling made, so the test destroys it.
    DestroyObjectLocked(instance);
}

// A material attribute is resolved from its text: an optional "[slot]." prefix, a property name
// and an optional suffix. The suffix chooses the kind of binding and the component.
TEST(CurveBinding, MaterialAttributesNameTheSlotPropertyAndComponent)
{
    StartAnimationObjectModel();
    struct Case
    {
        const char* attribute;
        bool bound;
        int kind, component, materialIndex;
    };
    // Colour components count r, g, b, a from 0, so ".a" is 3. Scale and offset share four
    // components, scale first, so "offset.y" is 3. A slot of 4294967296, which is 2 to the 32nd,
    // does not fit an int and gives -1, while -2 is kept as written. Without the dot after the
    // bracket nothing binds.
    const Case cases[] = {
        {"_Color.a", true, kBindMaterialColor, 3, 0},
        {"_Color.r", true, kBindMaterialColor, 0, 0},
        {"_MainTex.rotation", true, kBindMaterialTextureRotation, 0, 0},
        {"[1]._MainTex.offset.y", true, kBindMaterialTextureScaleOffset, 3, 1},
        {"_MainTex.scale.x", true, kBindMaterialTextureScaleOffset, 0, 0},
        {"_Shininess", true, kBindMaterialFloat, 0, 0},
        {"[-2]._Shininess", true, kBindMaterialFloat, 0, -2},
        {"[4294967296]._Color.g", true, kBindMaterialColor, 1, -1},
        {"_Color.q", false, 0, 0, 0},
        {"[1]_Color", false, 0, 0, 0},
    };
    // The holder has no renderer, yet material attributes bind, so resolving does not check that
    // the slot or property exists.
    GameObject* holder = CreateGameObjectWithComponents("Holder", {"Transform"});
    for (const Case& c : cases)
    {
        BoundCurve bound;
        const bool result =
            ResolveCurveAttributeBinding(GetBindingTypeTreeCache(), Material::kClassID,
                                         *holder->QueryComponent<Transform>(), c.attribute, bound);
        EXPECT_EQ(result, c.bound) << c.attribute;
        if (!result)
            continue;
        EXPECT_EQ(GetBindKind(bound.kindWord), c.kind) << c.attribute;
        EXPECT_EQ(GetBindComponent(bound.kindWord), c.component) << c.attribute;
        EXPECT_EQ(bound.materialIndex, c.materialIndex) << c.attribute;
    }
    // Fields bind by their serialized layout.
    GameObject* drawn = CreateGameObjectWithComponents("Drawn", {"Transform", "MeshRenderer"});
    MeshRenderer& renderer = *drawn->QueryComponent<MeshRenderer>();
    BoundCurve enabled;
    ASSERT_TRUE(ResolveCurveAttributeBinding(GetBindingTypeTreeCache(), MeshRenderer::kClassID, renderer,
                                             "m_Enabled", enabled));
    EXPECT_EQ(GetBindKind(enabled.kindWord), kBindBool);
    DestroyObjectLocked(drawn);
    BoundCurve y;
    Transform& transform = *holder->QueryComponent<Transform>();
    ASSERT_TRUE(ResolveCurveAttributeBinding(GetBindingTypeTreeCache(), Transform::kClassID, transform,
                                             "m_LocalPosition.y", y));
    EXPECT_EQ(GetBindKind(y.kindWord), kBindFloat);
    // The binding points straight into the live Transform, so it is valid only as long as that
    // component is. The holder is therefore destroyed after this check.
    EXPECT_EQ(y.address, &transform.GetLocalPosition().y);
    DestroyObjectLocked(holder);
}
