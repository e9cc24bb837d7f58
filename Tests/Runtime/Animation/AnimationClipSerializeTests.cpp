// The stored form of clips: the exact bytes in either byte order, round
// trips through every reader, tolerant reads of older and partial layouts,
// reference visits, and damaged data read without harm.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/SampleAnimationClip.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Filters/Mesh/PackedBitVector.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Tests/Runtime/BaseClasses/ObjectSerializeTestSupport.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <gtest/gtest.h>

#include <random>

using serializetest::StreamBytes;

namespace
{
// One slope serves both sides of the key. The stored form still holds inSlope and outSlope as
// separate fields, so Expected can leave out the first and write the second.
KeyframeTpl<Vector3f> VectorKey(float time, Vector3f value, Vector3f slope)
{
    KeyframeTpl<Vector3f> key(time, value);
    key.inSlope = key.outSlope = slope;
    return key;
}

// SetUp builds one clip, and Expected spells out the same clip byte by byte. The two must change
// together, and with them kFirstKeyTime, kNameBytes and the 40 bytes at the end that the tests
// count back over as the event list.
class ClipSerializeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartObjectModel<GameObject, Transform, AnimationClip>();
        AnimationClip::InitializeClass();
        clip = Make();
        clip->SetName("hop12");
        clip->SetWrapMode(2);
        AnimationClip::Vector3Curve position;
        position.path = "Arm";
        position.curve.AddKey(VectorKey(1, Vector3f(1, 2, 3), Vector3f(0.5f, 0, -0.5f)));
        clip->GetPositionCurves().push_back(position);
        AnimationClip::FloatCurve color;
        color.path = "Body";
        color.attribute = "_Color.r";
        color.classID = 21;
        // The script here and the event's object further down are bare instance IDs; no object is
        // made for either. The numbers come back as Reference(17) and Reference(23) in Expected
        // and in the list of the reference visit.
        color.script = PPtr<MonoScript>(17);
        color.curve.AddKey(Keyframe(0, 0.25f));
        color.curve.AddKey(Keyframe(2, 0.75f));
        clip->GetFloatCurves().push_back(color);
        AnimationClip::AnimationEvent event;
        event.time = 0.5f;
        event.functionName = "Hit";
        event.objectReferenceParameter = PPtr<Object>(23);
        event.floatParameter = 1.5f;
        event.intParameter = 3;
        clip->AddEvent(event);
    }
    void TearDown() override
    {
        for (AnimationClip* made : m_Made)
            DestroyObjectLocked(made);
    }

    // Every clip made here lives until TearDown destroys it, so a test must not destroy one
    // itself. The vector holds only pointers: when it grows, clips handed out earlier, the
    // fixture's own among them, stay where they are.
    AnimationClip* Make()
    {
        m_Made.push_back(NewObject<AnimationClip>());
        return m_Made.back();
    }

    // The clip of SetUp as a writer of that byte order lays it out; keys
    // without "inSlope" as an older layout stores them.
    static std::vector<UInt8> Expected(bool swapped, bool withInSlope = true)
    {
        StreamBytes s(swapped);
        // Takes the write of one inSlope as a callable and skips it for the older layout, so both
        // layouts share one description and cannot drift apart in the other fields.
        const auto slope = [&](auto put)
        {
            if (withInSlope)
                put();
        };
        s.String("hop12").U8(0).U8(0).U8(0).U8(0);
        s.S32(0).S32(0); // rotation curves, plain and compressed
        s.S32(1).S32(1).F32(1).F32(1).F32(2).F32(3);
        slope([&] { s.F32(0.5f).F32(0).F32(-0.5f); });
        // The outSlope, then two values of 2 that SetUp never sets: they come with the curve
        // itself. The path follows, as a length, three characters and one byte of padding.
        s.F32(0.5f).F32(0).F32(-0.5f).S32(2).S32(2).String("Arm");
        s.S32(0); // scale curves
        s.S32(1).S32(2).F32(0).F32(0.25f);
        slope([&] { s.F32(0); });
        s.F32(0).F32(2).F32(0.75f);
        slope([&] { s.F32(0); });
        s.F32(0).S32(2).S32(2).String("_Color.r").String("Body").S32(21).Reference(17);
        s.F32(60).S32(2);
        // With its count the event list takes 40 bytes: 4 for the count, 4 for the time, 8 for the
        // padded "Hit", 4 for the length of the empty string, 8 for the reference and 12 for the
        // last three values.
        s.S32(1).F32(0.5f).String("Hit").String("").Reference(23).F32(1.5f).S32(3).S32(0);
        return s.Bytes();
    }

    // As a file of a layout without the field stores the tree: a record
    // that held it is smaller by its size.
    static void RemoveEverywhere(TypeTree& node, const std::string& name)
    {
        // No increment in the loop head: a kept child moves the iterator on itself, and for a
        // removed one erase returns the child after it. Stepping in the head as well would skip a
        // child after each removal.
        for (auto child = node.m_Children.begin(); child != node.m_Children.end();)
        {
            if (child->m_Name != name)
            {
                RemoveEverywhere(*child++, name);
                continue;
            }
            // A size of -1 is not a byte count, so nothing is taken from it. A float key of four
            // floats goes from 16 bytes to 12 without "inSlope", a vector key from 40 to 28.
            if (node.m_ByteSize != -1)
                node.m_ByteSize -= child->m_ByteSize;
            child = node.m_Children.erase(child);
        }
    }

    AnimationClip* clip = nullptr;

private:
    std::vector<AnimationClip*> m_Made;
};

// Offsets in the stream of Expected(…, true).
constexpr size_t kFirstKeyTime = 32;
// Length, five characters and three bytes of padding: 12, which is also the offset of the flag
// byte. The 32 above follows from it: 12, 4 for the flag and its padding, 8 for the two empty
// rotation lists, 4 for the curve count and 4 for the key count.
constexpr size_t kNameBytes = 4 + 5 + 3;
} // namespace

TEST_F(ClipSerializeTest, WritesTheExactBytesAndReadsThemBackInEitherByteOrder)
{
    const std::vector<UInt8> native = Expected(false);
    EXPECT_EQ(serializetest::WriteObject(*clip), native);
    // A five-character name is padded to eight bytes; the flag byte follows.
    EXPECT_EQ(native[4 + 5] | native[4 + 6] | native[4 + 7], 0);
    EXPECT_EQ(std::vector<UInt8>(native.begin() + kFirstKeyTime, native.begin() + kFirstKeyTime + 4),
              (std::vector<UInt8>{0x00, 0x00, 0x80, 0x3F}));

    std::vector<UInt8> swapped = Expected(true);
    EXPECT_EQ(std::vector<UInt8>(swapped.begin() + kFirstKeyTime, swapped.begin() + kFirstKeyTime + 4),
              (std::vector<UInt8>{0x3F, 0x80, 0x00, 0x00}));
    // Counted from the end: 40 bytes of events, then 4 of wrap mode and 4 of sample rate before
    // them. With the high byte first, 60 is 42 70 00 00, and the wrap mode 2 follows it.
    const size_t sampleRate = swapped.size() - 40 - 8;
    EXPECT_EQ(std::vector<UInt8>(swapped.begin() + sampleRate, swapped.begin() + sampleRate + 8),
              (std::vector<UInt8>{0x42, 0x70, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02}));

    AnimationClip* fromNative = Make();
    ASSERT_TRUE(serializetest::ReadObject<StreamReadTransfer>(*fromNative, native));
    EXPECT_EQ(serializetest::WriteObject(*fromNative), native);
    // Any flag byte but 0 counts as set.
    swapped[kNameBytes] = 2;
    AnimationClip* fromSwapped = Make();
    ASSERT_TRUE(serializetest::ReadObject<StreamReadSwappedTransfer>(*fromSwapped, swapped));
    EXPECT_TRUE(fromSwapped->IsCompressed());
    // A set flag would be written back as set, so it is cleared before the bytes are compared. The
    // clip has no rotation curves, so the flag is all that sets the two forms apart.
    fromSwapped->SetCompressed(false);
    EXPECT_EQ(serializetest::WriteObject(*fromSwapped), native);
    EXPECT_EQ(fromSwapped->GetSampleRate(), 60.0f);
    EXPECT_EQ(fromSwapped->GetPositionCurves()[0].curve.GetKey(0).time, 1.0f);
    EXPECT_EQ(fromSwapped->GetEvents()[0].objectReferenceParameter.GetInstanceID(), 23);
}

TEST_F(ClipSerializeTest, PackedVectorsTakeTheirCountsDataAndPadding)
{
    PackedQuatVector quats;
    quats.m_NumItems = 1;
    quats.m_Data = {1, 2, 3, 4};
    PackedBitVector bits;
    bits.m_NumItems = 4;
    bits.m_Data = {1, 2, 3, 4};
    bits.m_BitSize = 8;
    std::vector<UInt8> quatBytes, bitBytes;
    ASSERT_TRUE(WriteToMemoryBuffer(quatBytes, 0, [&](auto& transfer) { transfer.Transfer(quats, "v"); }));
    ASSERT_TRUE(WriteToMemoryBuffer(bitBytes, 0, [&](auto& transfer) { transfer.Transfer(bits, "v"); }));
    EXPECT_EQ(quatBytes, StreamBytes().U32(1).S32(4).U8(1).U8(2).U8(3).U8(4).Bytes());
    // Two counts, four data bytes and the bit size make 13 bytes, which the padding brings to 16.
    // The quaternions above end at 12 and need none.
    EXPECT_EQ(bitBytes, StreamBytes().U32(4).S32(4).U8(1).U8(2).U8(3).U8(4).U8(8).Align().Bytes());
    EXPECT_EQ(bitBytes.size(), 16u);
}

TEST_F(ClipSerializeTest, CompressedAndPlainClipsShareOneTypeTree)
{
    // Taken while the clip is plain, then compared with the tree of the same clip once compressed.
    // DamagedStreamsAreReadWithoutHarm relies on the match: it reads plain and compressed bytes
    // with a single tree.
    const TypeTree plain = serializetest::GenerateTypeTree(*clip);
    clip->SetCompressed(true);
    EXPECT_EQ(serializetest::DescribeTypeTree(serializetest::GenerateTypeTree(*clip)),
              serializetest::DescribeTypeTree(plain));
}

TEST_F(ClipSerializeTest, TolerantReadsKeepWhatTheStoredLayoutLacks)
{
    // Keys stored without "inSlope" keep the slopes of the keys already there.
    TypeTree withoutInSlope = serializetest::GenerateTypeTree(*clip);
    RemoveEverywhere(withoutInSlope, "inSlope");
    AnimationClip* read = Make();
    // The record and its keys must exist before the read, as only a key already in place has a
    // slope to keep. The stored count of 2 cuts the three keys down, and the two that remain take
    // time, value and outSlope from the data.
    read->GetFloatCurves().resize(1);
    Keyframe old(9, 9);
    old.inSlope = 7;
    read->GetFloatCurves()[0].curve.m_Curve = {old, old, old};
    ASSERT_TRUE(serializetest::ReadObjectTolerantly(*read, withoutInSlope, Expected(false, false)));
    const AnimationCurve& curve = read->GetFloatCurves()[0].curve;
    ASSERT_EQ(curve.GetKeyCount(), 2);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(curve.GetKey(i).inSlope, 7.0f);
        EXPECT_EQ(curve.GetKey(i).outSlope, 0.0f);
    }
    EXPECT_EQ(curve.GetKey(1).time, 2.0f);
    EXPECT_EQ(curve.GetKey(1).value, 0.75f);
    EXPECT_EQ(read->GetPositionCurves()[0].curve.GetKey(0).outSlope, Vector3f(0.5f, 0, -0.5f));
    EXPECT_EQ(read->GetEvents().size(), 1u);

    // A layout without "m_Events" keeps the clip's events.
    const std::vector<UInt8> full = Expected(false);
    // The last 40 bytes are the event list with its count, so the shortened data ends at the wrap
    // mode and fits the tree without "m_Events".
    const std::vector<UInt8> noEvents(full.begin(), full.end() - 40);
    TypeTree withoutEvents = serializetest::GenerateTypeTree(*clip);
    ASSERT_TRUE(serializetest::RemoveChildNode(withoutEvents, "m_Events"));
    AnimationClip* kept = Make();
    // Two events, where the full data has one: the count after the read tells kept events from
    // events that were read or cleared.
    kept->AddEvent(clip->GetEvents()[0]);
    kept->AddEvent(clip->GetEvents()[0]);
    ASSERT_TRUE(serializetest::ReadObjectTolerantly(*kept, withoutEvents, noEvents));
    EXPECT_EQ(kept->GetEvents().size(), 2u);
    EXPECT_EQ(kept->GetFloatCurves().size(), 1u);

    // A set flag without "m_CompressedRotationCurves" leaves no rotation curves.
    std::vector<UInt8> flagged = full;
    flagged[kNameBytes] = 1;
    // Cuts out the count of the compressed curves, bytes 20 to 23: it lies behind the flag with
    // its padding and the count of the plain curves, 4 bytes each. Without the cut the data would
    // not fit the tree.
    flagged.erase(flagged.begin() + kNameBytes + 8, flagged.begin() + kNameBytes + 12);
    TypeTree withoutCompressed = serializetest::GenerateTypeTree(*clip);
    ASSERT_TRUE(serializetest::RemoveChildNode(withoutCompressed, "m_CompressedRotationCurves"));
    AnimationClip* fresh = Make();
    ASSERT_TRUE(serializetest::ReadObjectTolerantly(*fresh, withoutCompressed, flagged));
    EXPECT_TRUE(fresh->IsCompressed());
    EXPECT_TRUE(fresh->GetRotationCurves().empty());
    EXPECT_EQ(fresh->GetPositionCurves().size(), 1u);
}

TEST_F(ClipSerializeTest, AReferenceVisitSeesEachScriptAndEventObjectOnce)
{
    AnimationClip::QuaternionCurve rotation;
    rotation.curve.AddKey(KeyframeTpl<Quaternionf>(0, Quaternionf(0, 0, 0, 1)));
    clip->GetRotationCurves().push_back(rotation);
    // The vector's own first element is copied into it, which push_back allows even when it has to
    // grow. The copy then gets another script, so the two curves name 17 and 19.
    clip->GetFloatCurves().push_back(clip->GetFloatCurves()[0]);
    clip->GetFloatCurves()[1].script = PPtr<MonoScript>(19);
    clip->SetCompressed(true);
    EXPECT_EQ(serializetest::ReferencesOf(*clip), (std::vector<SInt32>{17, 19, 23}));
}

TEST_F(ClipSerializeTest, DamagedStreamsAreReadWithoutHarm)
{
    AnimationClip::QuaternionCurve rotation;
    rotation.path = "Head";
    rotation.curve.AddKey(KeyframeTpl<Quaternionf>(0, Quaternionf(0, 0, 0, 1)));
    rotation.curve.AddKey(KeyframeTpl<Quaternionf>(0.5f, Quaternionf(0, 0.7071068f, 0, 0.7071068f)));
    clip->GetRotationCurves().push_back(rotation);
    // One clip is written in both forms, so the rounds damage the same curves once as plain keys
    // and once packed.
    const std::vector<UInt8> plain = serializetest::WriteObject(*clip);
    clip->SetCompressed(true);
    const std::vector<UInt8> compressed = serializetest::WriteObject(*clip);
    const TypeTree tree = serializetest::GenerateTypeTree(*clip);

    // What the damaged clips are played on.
    GameObject* root = CreateGameObjectWithComponents("Root", {"Transform"});
    for (const char* name : {"Arm", "Head"})
        CreateGameObjectWithComponents(name, {"Transform"})
            ->QueryComponent<Transform>()
            ->SetParent(root->QueryComponent<Transform>(), false);

    // The fixed seed makes each run damage the same bytes, so the round number printed by a failed
    // check is enough to find the case again.
    std::mt19937 random(20261216);
    LogCapture log;
    for (int round = 0; round < 1500; ++round)
    {
        log.Clear();
        // Even rounds damage the plain form, odd ones the compressed. One to four bytes are
        // overwritten, perhaps with the value they had, and every seventh round also cuts the data
        // to a shorter random length, which can be 0.
        std::vector<UInt8> bytes = round % 2 == 0 ? plain : compressed;
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < changes; ++i)
            bytes[random() % bytes.size()] = static_cast<UInt8>(random());
        if (round % 7 == 0)
            bytes.resize(random() % bytes.size());
        // Made with NewObject, not Make, because the loop below destroys them: the fixture would
        // otherwise destroy them a second time.
        AnimationClip* native = NewObject<AnimationClip>();
        AnimationClip* swapped = NewObject<AnimationClip>();
        AnimationClip* tolerant = NewObject<AnimationClip>();
        // The results are ignored on purpose. A changed float still reads well, while a changed
        // count may not; the clip has to be usable whichever way the read ended.
        serializetest::ReadObject<StreamReadTransfer>(*native, bytes);
        serializetest::ReadObject<StreamReadSwappedTransfer>(*swapped, bytes);
        serializetest::ReadObjectTolerantly(*tolerant, tree, bytes);
        for (AnimationClip* read : {native, swapped, tolerant})
        {
            // Whatever was read holds no more elements than the data had bytes.
            size_t elements = read->GetEvents().size() + read->GetFloatCurves().size();
            for (auto& record : read->GetRotationCurves())
                elements += record.curve.m_Curve.size() + record.path.size();
            for (auto& record : read->GetPositionCurves())
                elements += record.curve.m_Curve.size() + record.path.size();
            // A damaged count can claim far more keys than the few bytes behind it could hold.
            // This catches a reader that sizes a list by such a count without checking what is
            // left of the data.
            ASSERT_LE(elements, bytes.size()) << round;
            // Times before, inside and after the 0 to 2 seconds of the undamaged clip. Sampling
            // and clipping run before OnAfterLoad, so they meet the curves just as the damaged
            // data left them.
            for (const float time : {-1.0f, 0.3f, 5.0f})
                SampleAnimationClip(*root, *read, time, round % 5);
            read->ClipToFrameRange(0, 20, true);
            read->OnAfterLoad(0);
            DestroyObjectLocked(read);
        }
    }
    DestroyObjectLocked(root);
}
