// The stored form of the math value types in every transfer kind.
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/BitField.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Tests/Runtime/BaseClasses/SerializedBytes.h"
#include "Tests/Runtime/Serialize/SafeBinaryReadTestSupport.h"

#include <gtest/gtest.h>

using namespace serializetest;

// The same flag values exist under two names. If one changes without the other, the build stops
// here.
static_assert(kValueHideInEditorMask == kHideInEditorMask);
static_assert(kValueFlowMappingStyle == kTransferUsingFlowMappingStyle);

namespace
{
// Reads the value back natively, and from its bytes reversed float by float
// (the data of the other byte order) with the swapped and the tolerant
// reader; each read value writes the same bytes again.
template <class T> void ExpectRoundTrips(T value)
{
    // These bytes are the reference for each comparison below, so T needs no equality operator of
    // its own.
    const std::vector<UInt8> native = WriteTestObject(value);
    T read{};
    ASSERT_TRUE(ReadTestObject<StreamReadTransfer>(read, native));
    EXPECT_EQ(WriteTestObject(read), native);

    // Each four-byte group is reversed, so 1 2 3 4 becomes 4 3 2 1. This imitates the other byte
    // order only for types made of four-byte fields stored as whole words.
    std::vector<UInt8> swapped = native;
    for (size_t at = 0; at + 4 <= swapped.size(); at += 4)
        std::reverse(swapped.begin() + at, swapped.begin() + at + 4);
    T readSwapped{};
    ASSERT_TRUE(ReadTestObject<StreamReadSwappedTransfer>(readSwapped, swapped));
    EXPECT_EQ(WriteTestObject(readSwapped), native);

    // The conversions are set up before the tolerant read that follows.
    EnsureSafeBinaryReadConversions();
    // The tolerant reader is given a description of the stored layout, here the type's own current
    // one, along with the flag for reversed bytes.
    const TypeTree tree = GenerateTestTypeTree(value);
    T tolerant{};
    EXPECT_FALSE(ReadTolerantly(tolerant, &tree, swapped, kSwapEndianess).failed);
    EXPECT_EQ(WriteTestObject(tolerant), native);
}
} // namespace

TEST(ValueTypeTransfer, TypeTreesNameEveryMemberWithTheStoredTypeVersionAndFlags)
{
    Vector2f v2(1, 2);
    Vector3f v3(1, 2, 3);
    Quaternionf q(0, 0, 0, 1);
    Rectf rect(0, 0, 1, 1);
    ColorRGBAf color(1, 0, 0, 1);
    ColorRGBA32 packed(1, 2, 3, 4);
    BitField mask(1);
    AABB box(Vector3f::zero, Vector3f::one);
    struct Case
    {
        // One line per node: two spaces of indent per level, then name, type, size in bytes and
        // flags, with a suffix such as v2 on some roots. The values above do not appear in it.
        std::vector<std::string> lines;
        std::vector<std::string> expected;
    };
    // Both colour types are stored under the name ColorRGBA. Size and version tell them apart: 16
    // bytes of floats without a suffix, or one 4-byte word marked v2.
    for (const Case& c : {
             Case{DescribeTypeTree(GenerateTestTypeTree(v2)),
                  {"Base Vector2f 8 0", "  x float 4 0", "  y float 4 0"}},
             Case{DescribeTypeTree(GenerateTestTypeTree(v3)),
                  {"Base Vector3f 12 0x2000", "  x float 4 0x2000", "  y float 4 0x2000",
                   "  z float 4 0x2000"}},
             Case{DescribeTypeTree(GenerateTestTypeTree(q)),
                  {"Base Quaternionf 16 0x2000", "  x float 4 0x2000", "  y float 4 0x2000",
                   "  z float 4 0x2000", "  w float 4 0x2000"}},
             Case{DescribeTypeTree(GenerateTestTypeTree(rect)),
                  {"Base Rectf 16 0 v2", "  x float 4 0", "  y float 4 0", "  width float 4 0",
                   "  height float 4 0"}},
             Case{DescribeTypeTree(GenerateTestTypeTree(color)),
                  {"Base ColorRGBA 16 0x2000", "  r float 4 0x2001", "  g float 4 0x2001",
                   "  b float 4 0x2001", "  a float 4 0x2001"}},
             Case{DescribeTypeTree(GenerateTestTypeTree(packed)),
                  {"Base ColorRGBA 4 0x2000 v2", "  rgba UInt32 4 0x2001"}},
             Case{DescribeTypeTree(GenerateTestTypeTree(mask)),
                  {"Base BitField 4 0 v2", "  m_Bits UInt32 4 0x1"}},
             Case{DescribeTypeTree(GenerateTestTypeTree(box)),
                  {"Base AABB 24 0", "  m_Center Vector3f 12 0x2000", "    x float 4 0x2000",
                   "    y float 4 0x2000", "    z float 4 0x2000", "  m_Extent Vector3f 12 0x2000",
                   "    x float 4 0x2000", "    y float 4 0x2000", "    z float 4 0x2000"}},
         })
        EXPECT_EQ(c.lines, c.expected);
}

TEST(ValueTypeTransfer, ValuesReadBackFromNativeSwappedAndTolerantReads)
{
    // ColorRGBA32 is absent because its bytes are not reversed in swapped data, so this helper
    // would read it back wrongly. The packed colour test below covers it.
    ExpectRoundTrips(Vector2f(1.5f, -2));
    ExpectRoundTrips(Vector3f(1, 2.25f, -3));
    ExpectRoundTrips(Vector4f(1, 2, 3, 4));
    ExpectRoundTrips(Quaternionf(0.5f, -0.5f, 0.5f, 0.5f));
    ExpectRoundTrips(Rectf(1, 2, 30, 40));
    ExpectRoundTrips(ColorRGBAf(0.25f, 0.5f, 0.75f, 1));
    // Sets the top bit along with bits 5 and 0, so a lost or sign-extended high bit would show.
    ExpectRoundTrips(BitField(0x80000021u));
    ExpectRoundTrips(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
    Matrix4x4f matrix;
    // Sixteen different values, so any element that changes place changes the bytes.
    for (int i = 0; i < 16; ++i)
        matrix.m_Data[i] = static_cast<float>(i);
    ExpectRoundTrips(matrix);
}

TEST(ValueTypeTransfer, MatricesAreStoredRowByRow)
{
    Matrix4x4f matrix;
    for (int i = 0; i < 16; ++i)
        matrix.m_Data[i] = static_cast<float>(i);
    StreamBytes expected;
    // Memory is column by column but the stored order is row by row, so the stream starts with 0,
    // 4, 8, 12 and not 0, 1, 2, 3.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            expected.F32(matrix.Get(row, column));
    EXPECT_EQ(WriteTestObject(matrix), expected.Bytes());
    const std::vector<std::string> lines = DescribeTypeTree(GenerateTestTypeTree(matrix));
    // The root plus 16 elements. Stopping here on a mismatch keeps the indexing below in range.
    ASSERT_EQ(lines.size(), 17u);
    EXPECT_EQ(lines[0], "Base Matrix4x4f 64 0");
    EXPECT_EQ(lines[2], "  e01 float 4 0");
    EXPECT_EQ(lines[16], "  e33 float 4 0");
}

TEST(ValueTypeTransfer, PackedColoursKeepTheirByteOrderInSwappedFiles)
{
    const ColorRGBA32 colour(1, 2, 3, 4);
    // The channels r, g, b, a in memory order, the same for either byte order.
    const std::vector<UInt8> bytes{1, 2, 3, 4};
    EXPECT_EQ(WriteTestObject(const_cast<ColorRGBA32&>(colour)), bytes);
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped);
        ColorRGBA32 read(0, 0, 0, 0);
        // Both readers get identical bytes. Treating the colour as a plain swapped integer would
        // give 4, 3, 2, 1.
        ASSERT_TRUE(swapped ? ReadTestObject<StreamReadSwappedTransfer>(read, bytes)
                            : ReadTestObject<StreamReadTransfer>(read, bytes));
        EXPECT_EQ(read, colour);
        ColorRGBA32 tolerant(0, 0, 0, 0);
        const TypeTree tree = GenerateTestTypeTree(tolerant);
        EXPECT_FALSE(
            ReadTolerantly(tolerant, &tree, bytes, swapped ? kSwapEndianess : kNoTransferInstructionFlags)
                .failed);
        EXPECT_EQ(tolerant, colour);

        // Data without the word leaves the colour as it was.
        TypeTree empty = tree;
        // Dropping the children removes the rgba word from the described layout, so the reader
        // finds nothing to assign.
        empty.m_Children.clear();
        ColorRGBA32 kept(9, 8, 7, 6);
        ReadTolerantly(kept, &empty, {}, swapped ? kSwapEndianess : kNoTransferInstructionFlags);
        EXPECT_EQ(kept, ColorRGBA32(9, 8, 7, 6));
    }
}

TEST(ValueTypeTransfer, FirstLayoutMasksWithLayerFiveCoverTheUpperLayers)
{
    EnsureSafeBinaryReadConversions();
    struct Case
    {
        // Version written into the type tree, which tells the tolerant reader how to interpret the
        // mask.
        SInt32 storedVersion;
        UInt32 stored;
        UInt32 read;
    };
    // 0x20 is bit 5. In version 1 data it also switches on bits 16 to 31, giving 0xFFFF0020. 0x1F
    // has only bits 0 to 4 and stays as it is, and so does version 2 data.
    for (const Case& c : {Case{1, 0x20, 0xFFFF0020u}, Case{1, 0x1F, 0x1F}, Case{2, 0x20, 0x20}})
    {
        SCOPED_TRACE(c.storedVersion);
        BitField mask(0);
        TypeTree tree = GenerateTestTypeTree(mask);
        // Only the version label changes. The stored layout is still a single 32-bit word.
        tree.m_Version = c.storedVersion;
        EXPECT_FALSE(ReadTolerantly(mask, &tree, StreamBytes().U32(c.stored).Bytes()).failed);
        EXPECT_EQ(mask.m_Bits, c.read);
    }
    // The stream readers read the current layout only.
    BitField streamed(0);
    // No type tree is passed here, so no stored version can trigger the widening and 0x20 stays
    // 0x20.
    ASSERT_TRUE(ReadTestObject<StreamReadTransfer>(streamed, StreamBytes().U32(0x20).Bytes()));
    EXPECT_EQ(streamed.m_Bits, 0x20u);
}
