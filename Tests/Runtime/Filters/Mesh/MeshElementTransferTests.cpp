// The mesh's element records and their arrays in every transfer kind: the
// stored bytes in both byte orders, the type trees, array sizing and the
// legacy records of older layouts.
#include "Runtime/Filters/Mesh/CompressedMesh.h"
#include "Runtime/Filters/Mesh/LegacyMeshRecords.h"
#include "Runtime/Filters/Mesh/MeshElements.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/TransferFunctions/IDRemapTransfer.h"
#include "Tests/Runtime/BaseClasses/SerializedBytes.h"
#include "Tests/Runtime/Filters/Mesh/MeshStreamBytes.h"
#include "Tests/Runtime/Serialize/SafeBinaryReadTestSupport.h"
#include "Tests/TestSupport/LogCapture.h"

#include <gtest/gtest.h>

using namespace serializetest;

// Element by element; found by the standard algorithms through the matrix's namespace.
static bool operator==(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return std::equal(a.m_Data, a.m_Data + 16, b.m_Data);
}

namespace
{
// An array field as classes hold one, with a value after it that lands right
// only when the array's padding was written and skipped.
template <class T, class A = std::allocator<T>> struct ArrayHolder
{
    static const char* GetTypeString() { return "ArrayHolder"; }
    // The order of the two calls is the stored order. The value after the array can only match if
    // the array consumed exactly its own bytes.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Array, "m_Array");
        transfer.Transfer(m_After, "m_After");
    }
    friend bool operator==(const ArrayHolder&, const ArrayHolder&) = default;

    std::vector<T, A> m_Array;
    // A nonzero pattern, so padding bytes read in its place would not pass for it.
    UInt32 m_After = 0xA5A5A5A5u;
};

// The expected stream, written independently of the transfer routines.
void Put(StreamBytes& s, UInt32 v)
{
    s.U32(v);
}
void Put(StreamBytes& s, UInt8 v)
{
    s.U8(v);
}
void Put(StreamBytes& s, const Vector2f& v)
{
    s.F32(v.x).F32(v.y);
}
void Put(StreamBytes& s, const Vector3f& v)
{
    s.F32(v.x).F32(v.y).F32(v.z);
}
void Put(StreamBytes& s, const Vector4f& v)
{
    s.F32(v.x).F32(v.y).F32(v.z).F32(v.w);
}
void Put(StreamBytes& s, const AABB& box)
{
    Put(s, box.m_Center);
    Put(s, box.m_Extent);
}
void Put(StreamBytes& s, const SubMesh& m)
{
    // Six 4-byte fields and a box of two Vector3f make 48 bytes, the size that the type tree test
    // expects for this record.
    s.U32(m.firstByte).U32(m.indexCount).U32(m.isTriStrip).U32(m.triangleCount).U32(m.firstVertex);
    s.U32(m.vertexCount);
    Put(s, m.localAABB);
}
void Put(StreamBytes& s, const BoneInfluence& b)
{
    for (float w : b.weight)
        s.F32(w);
    for (SInt32 i : b.boneIndex)
        s.S32(i);
}
void Put(StreamBytes& s, const Matrix4x4f& m)
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            s.F32(m.m_Data[row + column * 4]);
}
// The same bytes in files of either byte order.
void Put(StreamBytes& s, const ColorRGBA32& c)
{
    s.U8(c.r).U8(c.g).U8(c.b).U8(c.a);
}
template <class T, class A> void Put(StreamBytes& s, const std::vector<T, A>& array)
{
    // A signed 32-bit count comes before the elements.
    // CountsBeyondTheRemainingDataFailTheReadWithoutAllocating relies on it being the first four
    // bytes of an ArrayHolder.
    s.S32(static_cast<SInt32>(array.size()));
    for (const T& element : array)
        Put(s, element);
    // Of the elements used here, bytes alone can end off a 4-byte boundary: five of them are
    // followed by three bytes of padding.
    if constexpr (sizeof(T) == 1)
        s.Align();
}
void Put(StreamBytes& s, const PackedBitVector& v)
{
    meshtest::PutPacked(s, v);
}
void Put(StreamBytes& s, const PackedFloatVector& v)
{
    meshtest::PutPacked(s, v);
}
void Put(StreamBytes& s, const CompressedMesh& m)
{
    meshtest::PutPacked(s, m);
}
template <class T, class A> void Put(StreamBytes& s, const ArrayHolder<T, A>& holder)
{
    Put(s, holder.m_Array);
    s.U32(holder.m_After);
}

template <class T> std::vector<UInt8> ExpectedStream(const T& value, bool swapped)
{
    // StreamBytes applies the byte order, so one set of Put functions describes both forms of a
    // file.
    StreamBytes bytes(swapped);
    Put(bytes, value);
    return bytes.Bytes();
}

class CountingRemapFunctor : public GenerateIDFunctor
{
public:
    // The ID comes back unchanged, so a wrong call would not alter the object. The counter is what
    // reveals it.
    SInt32 GenerateInstanceID(SInt32 instanceID, TransferMetaFlags) override
    {
        ++calls;
        return instanceID;
    }
    int calls = 0;
};

// One row of the table: every kind on one record or array.
template <class T> void ExpectEveryKind(const char* name, T value)
{
    SCOPED_TRACE(name);
    // The conversions have to be in place before the tolerant reads further down.
    EnsureSafeBinaryReadConversions();
    const std::vector<UInt8> native = ExpectedStream(value, false);
    const std::vector<UInt8> swapped = ExpectedStream(value, true);

    EXPECT_EQ(WriteTestObject(value), native) << "write";
    T read{};
    EXPECT_TRUE(ReadTestObject<StreamReadTransfer>(read, native));
    EXPECT_EQ(read, value) << "native read";
    T readSwapped{};
    EXPECT_TRUE(ReadTestObject<StreamReadSwappedTransfer>(readSwapped, swapped));
    EXPECT_EQ(readSwapped, value) << "swapped read";

    // One tree serves both byte orders, since it describes fields and sizes. The flag passed with
    // the data tells the reader whether to swap.
    const TypeTree tree = GenerateTestTypeTree(value);
    for (bool isSwapped : {false, true})
    {
        T tolerant{};
        const TolerantReadResult result =
            ReadTolerantly(tolerant, &tree, isSwapped ? swapped : native,
                           isSwapped ? kSwapEndianess : kNoTransferInstructionFlags);
        EXPECT_FALSE(result.failed);
        EXPECT_EQ(tolerant, value) << (isSwapped ? "tolerant swapped read" : "tolerant read");
    }

    // These records hold no object references. Signed integers such as bone indices must not be
    // taken for instance IDs, so the functor may not be called at all and the value must stay
    // equal.
    CountingRemapFunctor functor;
    IDRemapTransfer remap(true);
    remap.SetGenerateIDFunctor(&functor);
    T remapped = value;
    remapped.Transfer(remap);
    EXPECT_EQ(remapped, value) << "remap";
    EXPECT_EQ(functor.calls, 0);
}

// Callers name T explicitly, because it cannot be deduced from a braced list.
template <class T> ArrayHolder<T> Holding(std::vector<T> elements)
{
    ArrayHolder<T> holder;
    holder.m_Array = std::move(elements);
    return holder;
}

// Sixteen different values make a transposed or shifted element visible. Starting a second matrix
// at 100 keeps the two apart as well.
Matrix4x4f CountingMatrix(float first)
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m.m_Data[i] = first + static_cast<float>(i);
    return m;
}

SubMesh MakeSubMesh(UInt32 seed)
{
    SubMesh m;
    m.firstByte = seed * 6;
    m.indexCount = 300 + seed;
    m.isTriStrip = seed % 2;
    m.triangleCount = 100 + seed;
    // Four different bytes, so reading this field in the wrong byte order cannot give the same
    // number.
    m.firstVertex = 0x01020304u + seed;
    m.vertexCount = 77;
    m.localAABB = AABB(Vector3f(1.5f, -2, 3), Vector3f(0.25f, 4, 1e-3f));
    return m;
}

BoneInfluence MakeInfluence(SInt32 bone)
{
    BoneInfluence b;
    // The weights are exact binary fractions, so they survive storage without rounding and can be
    // compared for equality. The indices include -1 and the largest signed value.
    b.weight[0] = 0.5f;
    b.weight[1] = 0.25f;
    b.weight[2] = 0.125f;
    b.weight[3] = 0.125f;
    b.boneIndex[0] = bone;
    b.boneIndex[1] = -1;
    b.boneIndex[2] = 0x7fffffff;
    b.boneIndex[3] = 3;
    return b;
}

PackedBitVector MakeBits(UInt8 first, size_t bytes, UInt8 bitSize)
{
    PackedBitVector v;
    // The item count is what fits whole into the bytes: 5 bytes of 3-bit items give 40 / 3 = 13.
    // The bit size must not be zero, as it is the divisor. The bytes merely count upwards and are
    // not packed from values.
    v.m_NumItems = static_cast<UInt32>(bytes * 8 / bitSize);
    for (size_t i = 0; i < bytes; ++i)
        v.m_Data.push_back(static_cast<UInt8>(first + i));
    v.m_BitSize = bitSize;
    return v;
}

PackedFloatVector MakeFloats(float start, size_t bytes)
{
    PackedFloatVector v;
    // Eight bits per item make the item count equal the byte count. The start value tells one
    // vector from another, since their bytes begin alike.
    v.m_NumItems = static_cast<UInt32>(bytes);
    v.m_Range = 2.5f;
    v.m_Start = start;
    for (size_t i = 0; i < bytes; ++i)
        v.m_Data.push_back(static_cast<UInt8>(0xF0 - i));
    v.m_BitSize = 8;
    return v;
}

CompressedMesh MakeCompressedMesh()
{
    // Every vector distinct, with byte counts that need and need not padding.
    CompressedMesh m;
    // The byte counts 5, 4, 0, 7 and 1 call for 3, 0, 0, 1 and 3 bytes of padding. A vector read
    // into the wrong field would differ in its start value.
    m.m_Vertices = MakeFloats(-1, 5);
    m.m_UV = MakeFloats(0, 4);
    m.m_BindPoses = MakeFloats(2, 0);
    m.m_Normals = MakeFloats(3, 7);
    m.m_Tangents = MakeFloats(4, 1);
    m.m_Weights = MakeBits(10, 3, 5);
    m.m_NormalSigns = MakeBits(20, 1, 1);
    m.m_TangentSigns = MakeBits(30, 2, 1);
    m.m_BoneIndices = MakeBits(40, 6, 6);
    m.m_Triangles = MakeBits(50, 8, 16);
    return m;
}

template <class T> struct CountingAllocator
{
    using value_type = T;
    CountingAllocator() = default;
    // Containers may convert an allocator to one for another element type, which needs this
    // constructor. Nothing is copied, because the objects have no state.
    template <class U> CountingAllocator(const CountingAllocator<U>&) {}
    T* allocate(size_t count)
    {
        // The list is static, so all vectors of one element type share it, including those a test
        // uses for its own setup. Tests therefore clear it right before the read. The list uses
        // the standard allocator, so recording does not record itself.
        allocations.push_back(count);
        return std::allocator<T>().allocate(count);
    }
    void deallocate(T* memory, size_t count) { std::allocator<T>().deallocate(memory, count); }
    // Any instance can free what another allocated, since both pass through std::allocator.
    // Comparing equal lets vectors hand over their memory on a move.
    template <class U> bool operator==(const CountingAllocator<U>&) const { return true; }

    // Element counts of every allocation since the last clear.
    static inline std::vector<size_t> allocations;
};

enum class Reader
{
    kNative,
    kSwapped,
    kTolerant,
};
const Reader kReaders[] = {Reader::kNative, Reader::kSwapped, Reader::kTolerant};

// Reads the native stream, or for the swapped and the tolerant reader the
// same data of the other byte order.
template <class T>
bool ReadWith(Reader reader, T& object, const TypeTree& tree, const std::vector<UInt8>& native,
              const std::vector<UInt8>& swapped)
{
    switch (reader)
    {
    case Reader::kNative:
        return ReadTestObject<StreamReadTransfer>(object, native);
    case Reader::kSwapped:
        return ReadTestObject<StreamReadSwappedTransfer>(object, swapped);
    case Reader::kTolerant:
        // The tolerant reader gets the swapped data, so this case covers tree lookup and byte
        // swapping together.
        return !ReadTolerantly(object, &tree, swapped, kSwapEndianess).failed;
    }
    return false;
}
} // namespace

TEST(MeshElementTransfer, EveryRecordAndArrayRoundTripsThroughEveryKind)
{
    ExpectEveryKind("SubMesh", MakeSubMesh(1));
    ExpectEveryKind("AABB", AABB(Vector3f(1, 2, 3), Vector3f(-4, 5.5f, 6)));
    ExpectEveryKind("BoneInfluence", MakeInfluence(9));
    ExpectEveryKind("Matrix4x4f", CountingMatrix(0));
    ExpectEveryKind("PackedBitVector", MakeBits(1, 5, 3));
    ExpectEveryKind("PackedFloatVector", MakeFloats(-0.5f, 3));
    ExpectEveryKind("CompressedMesh", MakeCompressedMesh());
    // All counts are zero here, so the stream consists of the fixed fields and the reader has to
    // cope with ten vectors without data.
    ExpectEveryKind("empty CompressedMesh", CompressedMesh());

    // More than one element is needed to show that the second starts where the first ends.
    ExpectEveryKind("SubMesh array", Holding<SubMesh>({MakeSubMesh(0), MakeSubMesh(7)}));
    ExpectEveryKind("AABB array", Holding<AABB>({AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6))}));
    ExpectEveryKind("UInt8 array of 5, padded by 3", Holding<UInt8>({1, 2, 3, 4, 5}));
    ExpectEveryKind("UInt8 array of 4, no padding", Holding<UInt8>({0xFF, 0, 0x80, 7}));
    ExpectEveryKind("empty UInt8 array", Holding<UInt8>({}));
    ExpectEveryKind("Vector3f array", Holding<Vector3f>({{1, 2, 3}, {-1.5f, 0, 1e30f}, {7, 8, 9}}));
    ExpectEveryKind("empty Vector3f array", Holding<Vector3f>({}));
    ExpectEveryKind("BoneInfluence array", Holding<BoneInfluence>({MakeInfluence(0), MakeInfluence(-3)}));
    ExpectEveryKind("Matrix4x4f array", Holding<Matrix4x4f>({CountingMatrix(0), CountingMatrix(100)}));
    ExpectEveryKind("Vector2f array", Holding<Vector2f>({{1, 2}, {3.5f, -4}}));
    ExpectEveryKind("Vector4f array", Holding<Vector4f>({{1, 2, 3, 4}, {5, 6, 7, 8}}));
    ExpectEveryKind("ColorRGBA32 array", Holding<ColorRGBA32>({{1, 2, 3, 4}, {255, 0, 128, 254}}));
    ExpectEveryKind("UInt32 array", Holding<UInt32>({0x01020304u, 0xFFFFFFFFu, 0}));
}

TEST(MeshElementTransfer, TypeTreesGiveSizesFlagsVersionsAndAlignment)
{
    // A line gives name, type, byte size and flags in this order, with -1 for a size that varies
    // and two spaces of indent per level. Array nodes add the word array, and the colour adds its
    // version.
    const std::vector<std::string> vector3Lines = {"x float 4 0x2000", "y float 4 0x2000",
                                                   "z float 4 0x2000"};
    // The same child lines occur at different depths, so they are written once and indented where
    // they are used.
    const auto indented = [](const std::string& prefix, const std::vector<std::string>& lines)
    {
        std::vector<std::string> out;
        for (const std::string& line : lines)
            out.push_back(prefix + line);
        return out;
    };
    const auto concat = [](std::vector<std::vector<std::string>> parts)
    {
        std::vector<std::string> out;
        for (const auto& part : parts)
            out.insert(out.end(), part.begin(), part.end());
        return out;
    };

    SubMesh subMesh;
    EXPECT_EQ(
        DescribeTypeTree(GenerateTestTypeTree(subMesh)),
        concat({{"Base SubMesh 48 0", "  firstByte UInt32 4 0", "  indexCount UInt32 4 0",
                 "  isTriStrip UInt32 4 0", "  triangleCount UInt32 4 0", "  firstVertex UInt32 4 0",
                 "  vertexCount UInt32 4 0", "  localAABB AABB 24 0", "    m_Center Vector3f 12 0x2000"},
                indented("      ", vector3Lines),
                {"    m_Extent Vector3f 12 0x2000"},
                indented("      ", vector3Lines)}));

    // Fixed arrays appear as separate numbered fields without a count: eight of 4 bytes make 32.
    BoneInfluence influence;
    EXPECT_EQ(DescribeTypeTree(GenerateTestTypeTree(influence)),
              (std::vector<std::string>{
                  "Base BoneInfluence 32 0", "  weight[0] float 4 0", "  weight[1] float 4 0",
                  "  weight[2] float 4 0", "  weight[3] float 4 0", "  boneIndex[0] int 4 0",
                  "  boneIndex[1] int 4 0", "  boneIndex[2] int 4 0", "  boneIndex[3] int 4 0"}));

    // Byte arrays align inside their "vector" node; the packed vectors align
    // after the array and after the bit size.
    const std::vector<std::string> byteArray = {"Array Array -1 0x4000 array", "  size SInt32 4 0",
                                                "  data UInt8 1 0"};
    // 0x4000 marks the nodes that align and 0x8000 the nodes that contain such a node. m_Data
    // carries both, 0xc000, because it aligns after itself and its inner array aligns too.
    PackedBitVector bits;
    EXPECT_EQ(
        DescribeTypeTree(GenerateTestTypeTree(bits)),
        concat({{"Base PackedBitVector -1 0x8000", "  m_NumItems UInt32 4 0", "  m_Data vector -1 0xc000"},
                indented("    ", byteArray),
                {"  m_BitSize UInt8 1 0x4000"}}));
    // Float vectors are stored under the type name PackedBitVector as well. The m_Range and
    // m_Start children are what sets them apart, so the name alone does not tell a reader which
    // kind it has.
    PackedFloatVector floats;
    EXPECT_EQ(DescribeTypeTree(GenerateTestTypeTree(floats)),
              concat({{"Base PackedBitVector -1 0x8000", "  m_NumItems UInt32 4 0", "  m_Range float 4 0",
                       "  m_Start float 4 0", "  m_Data vector -1 0xc000"},
                      indented("    ", byteArray),
                      {"  m_BitSize UInt8 1 0x4000"}}));

    // A plain byte vector aligns in its Array node and not again on the field, so m_Array has
    // 0x8000 where m_Data above has 0xc000.
    ArrayHolder<UInt8> bytes;
    EXPECT_EQ(DescribeTypeTree(GenerateTestTypeTree(bytes)),
              concat({{"Base ArrayHolder -1 0x8000", "  m_Array vector -1 0x8000"},
                      indented("    ", byteArray),
                      {"  m_After UInt32 4 0"}}));
    ArrayHolder<Vector3f> positions;
    EXPECT_EQ(DescribeTypeTree(GenerateTestTypeTree(positions)),
              concat({{"Base ArrayHolder -1 0", "  m_Array vector -1 0", "    Array Array -1 0 array",
                       "      size SInt32 4 0", "      data Vector3f 12 0x2000"},
                      indented("        ", vector3Lines),
                      {"  m_After UInt32 4 0"}}));
    // The tree describes a colour as a single UInt32, yet its bytes keep their order in a swapped
    // file, as the next test shows. A reader that swapped it like other UInt32 fields would
    // reverse the channels.
    ArrayHolder<ColorRGBA32> colours;
    EXPECT_EQ(DescribeTypeTree(GenerateTestTypeTree(colours)),
              (std::vector<std::string>{"Base ArrayHolder -1 0", "  m_Array vector -1 0",
                                        "    Array Array -1 0 array", "      size SInt32 4 0",
                                        "      data ColorRGBA 4 0x2000 v2", "        rgba UInt32 4 0x2001",
                                        "  m_After UInt32 4 0"}));
    ArrayHolder<Matrix4x4f> matrices;
    const std::vector<std::string> matrixLines = DescribeTypeTree(GenerateTestTypeTree(matrices));
    // Five lines lead down to the element, sixteen are its floats and one is m_After: 22. This has
    // to stop the test on failure, because the lines below index into the list.
    ASSERT_EQ(matrixLines.size(), 22u);
    EXPECT_EQ(matrixLines[4], "      data Matrix4x4f 64 0");
    EXPECT_EQ(matrixLines[5], "        e00 float 4 0");
    // The second float is e01, in the same row; e10 follows after four. The names thus run row by
    // row, like the stored data.
    EXPECT_EQ(matrixLines[6], "        e01 float 4 0");
    EXPECT_EQ(matrixLines[9], "        e10 float 4 0");

    // The ten packed vectors in stored order, all under one type name.
    CompressedMesh compressed;
    const TypeTree tree = GenerateTestTypeTree(compressed);
    std::vector<std::string> children;
    for (const TypeTree& child : tree.m_Children)
        children.push_back(child.m_Name + " " + child.m_Type);
    EXPECT_EQ(children,
              (std::vector<std::string>{"m_Vertices PackedBitVector", "m_UV PackedBitVector",
                                        "m_BindPoses PackedBitVector", "m_Normals PackedBitVector",
                                        "m_Tangents PackedBitVector", "m_Weights PackedBitVector",
                                        "m_NormalSigns PackedBitVector", "m_TangentSigns PackedBitVector",
                                        "m_BoneIndices PackedBitVector", "m_Triangles PackedBitVector"}));
    // A float vector has a count, range, start, data and bit size; a bit vector has no range and
    // start.
    EXPECT_EQ(tree.m_Children.front().m_Children.size(), 5u);
    EXPECT_EQ(tree.m_Children.back().m_Children.size(), 3u);
}

TEST(MeshElementTransfer, MatrixArraysStoreRowsAndColoursKeepTheirBytes)
{
    // Memory 0..15 column by column is stored 0, 4, 8, 12, 1, 5, ...
    ArrayHolder<Matrix4x4f> matrices = Holding<Matrix4x4f>({CountingMatrix(0)});
    StreamBytes expected;
    expected.S32(1);
    for (float v : {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15})
        expected.F32(v);
    expected.U32(matrices.m_After);
    EXPECT_EQ(WriteTestObject(matrices), expected.Bytes());

    // A swapped file holds the colour bytes r, g, b, a too.
    ArrayHolder<ColorRGBA32> colours = Holding<ColorRGBA32>({{10, 20, 30, 40}});
    // The count and the 7 are written in swapped order, while single bytes have no order to swap.
    const std::vector<UInt8> swapped = StreamBytes(true).S32(1).U8(10).U8(20).U8(30).U8(40).U32(7).Bytes();
    ArrayHolder<ColorRGBA32> read;
    ASSERT_TRUE(ReadTestObject<StreamReadSwappedTransfer>(read, swapped));
    EXPECT_EQ(read.m_Array, colours.m_Array);
    EXPECT_EQ(read.m_After, 7u);
    ArrayHolder<ColorRGBA32> tolerant;
    const TypeTree tree = GenerateTestTypeTree(tolerant);
    EXPECT_FALSE(ReadTolerantly(tolerant, &tree, swapped, kSwapEndianess).failed);
    EXPECT_EQ(tolerant.m_Array, colours.m_Array);

    const ColorRGBAf floatColours[] = {{1.2f, -0.1f, 0.5f, 0.998f}, {0, 1, 0.25f, 0.75f}};
    ColorRGBA32 packed[2];
    // Components are clamped to 0..1, scaled by 255 and rounded to the nearest: 0.5 gives 127.5
    // and becomes 128, 0.998 gives 254.49 and becomes 254, 0.25 gives 63.75 and becomes 64. The
    // return value points past the last colour written.
    EXPECT_EQ(PackColors(floatColours, floatColours + 2, packed), packed + 2);
    EXPECT_EQ(packed[0], ColorRGBA32(255, 0, 128, 254));
    EXPECT_EQ(packed[1], ColorRGBA32(0, 255, 64, 191));
}

TEST(MeshElementTransfer, ReadArraysHoldExactlyTheStoredCount)
{
    using Counted = ArrayHolder<Vector3f, CountingAllocator<Vector3f>>;
    struct Case
    {
        size_t size;
        size_t capacity;
        size_t stored;
    };
    const Case cases[] = {
        {0, 0, 5},  // from nothing
        {3, 10, 5}, // longer than held, with slack
        {3, 5, 5},  // longer, into capacity that fits exactly
        {6, 6, 2},  // shorter
        {4, 8, 0},  // none
    };
    for (Reader reader : kReaders)
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << static_cast<int>(reader) << ": " << c.size << "/" << c.capacity
                                            << " -> " << c.stored);
            Counted stored;
            for (size_t i = 0; i < c.stored; ++i)
                stored.m_Array.push_back(Vector3f(static_cast<float>(i), 1, 2));
            const TypeTree tree = GenerateTestTypeTree(stored);

            Counted target;
            // Reserving before resizing sets up a chosen amount of slack, so size and capacity can
            // be varied independently.
            target.m_Array.reserve(c.capacity);
            target.m_Array.resize(c.size, Vector3f(9, 9, 9));
            // The setup above has allocated through the same counter, so it is emptied here, right
            // before the read.
            CountingAllocator<Vector3f>::allocations.clear();
            ASSERT_TRUE(
                ReadWith(reader, target, tree, ExpectedStream(stored, false), ExpectedStream(stored, true)));
            EXPECT_EQ(target.m_Array, stored.m_Array);
            // No slack may remain, even where the old buffer was large enough.
            EXPECT_EQ(target.m_Array.capacity(), c.stored);
            // Memory is reused if the size already matches, or if the array grows into a capacity
            // of exactly the stored count. Growing from 3 to 5 within a capacity of 10 therefore
            // allocates 5 anew, and shrinking from 6 to 2 allocates 2. A stored count of 0 gives
            // the memory up without a new allocation.
            const bool fitsInPlace = c.stored == c.size || (c.stored > c.size && c.capacity == c.stored);
            const std::vector<size_t> expected =
                fitsInPlace || c.stored == 0 ? std::vector<size_t>{} : std::vector<size_t>{c.stored};
            EXPECT_EQ(CountingAllocator<Vector3f>::allocations, expected);
        }
    }
}

TEST(MeshElementTransfer, CountsBeyondTheRemainingDataFailTheReadWithoutAllocating)
{
    // The holder is passed by value as a pattern for its type and layout. Its own array is resized
    // and serialised, while a fresh target is read into for each reader.
    const auto expectRejected = [](auto holder, SInt32 storedCount)
    {
        using Holder = decltype(holder);
        using Element = typename decltype(holder.m_Array)::value_type;
        // Two elements of data, then the count is raised past them.
        holder.m_Array.resize(2);
        const TypeTree tree = GenerateTestTypeTree(holder);
        std::vector<UInt8> native = ExpectedStream(holder, false);
        std::vector<UInt8> swapped = ExpectedStream(holder, true);
        const std::vector<UInt8> count = StreamBytes().S32(storedCount).Bytes();
        const std::vector<UInt8> swappedCount = StreamBytes(true).S32(storedCount).Bytes();
        // The array is the first field, so its count is the first four bytes. Just these are
        // replaced, and the data behind them still ends after two elements and m_After.
        std::copy(count.begin(), count.end(), native.begin());
        std::copy(swappedCount.begin(), swappedCount.end(), swapped.begin());
        for (Reader reader : kReaders)
        {
            SCOPED_TRACE(testing::Message() << Element::GetTypeString() << " x" << storedCount << ", reader "
                                            << static_cast<int>(reader));
            LogCapture log;
            Holder target;
            // Resizing the pattern to two elements has been recorded, so the list is cleared
            // before it is used to judge the read.
            CountingAllocator<Element>::allocations.clear();
            EXPECT_FALSE(ReadWith(reader, target, tree, native, swapped));
            EXPECT_TRUE(CountingAllocator<Element>::allocations.empty());
            EXPECT_TRUE(target.m_Array.empty());
            EXPECT_GT(log.Count(), 0u);
        }
    };
    // Two vectors and m_After leave 28 bytes after the count, and three vectors would need 36.
    expectRejected(ArrayHolder<Vector3f, CountingAllocator<Vector3f>>(), 3);
    expectRejected(ArrayHolder<Vector3f, CountingAllocator<Vector3f>>(), 0x7fffffff);
    expectRejected(ArrayHolder<SubMesh, CountingAllocator<SubMesh>>(), 3);
    // 0x10000000 elements of 32 bytes are 2^33 bytes, which is 0 in 32-bit arithmetic. A size
    // computed that way would pass as fitting, so the check must not overflow. The matrix case
    // below does the same with 64 bytes.
    expectRejected(ArrayHolder<BoneInfluence, CountingAllocator<BoneInfluence>>(), 0x10000000);
    expectRejected(ArrayHolder<Matrix4x4f, CountingAllocator<Matrix4x4f>>(), 0x40000000);
    // A negative count has to be refused too; converted to unsigned it would be a huge one.
    expectRejected(ArrayHolder<Vector3f, CountingAllocator<Vector3f>>(), -1);
}

namespace
{
// The fields an older mesh layout stored, as the current mesh reads them.
struct LegacyMeshFields
{
    static const char* GetTypeString() { return "Mesh"; }
    // Fields are asked for by name. The stored layout also has an m_Name that is not requested
    // here, so the tolerant reader has to step over it to reach m_LODData.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_LODData, "m_LODData");
        transfer.Transfer(m_TangentSpace, "m_TangentSpace");
    }
    friend bool operator==(const LegacyMeshFields&, const LegacyMeshFields&) = default;

    std::vector<LOD> m_LODData;
    std::vector<Tangent> m_TangentSpace;
};

// The returned reference points to a child held by the parent. The code below finishes one subtree
// before it adds the next sibling, so no reference is used after its parent has grown. Keep to
// this order when extending the tree.
TypeTree& AddNode(TypeTree& parent, const char* name, const char* type, SInt32 byteSize, bool isArray = false)
{
    TypeTree& node = parent.AddChild();
    node.m_Name = name;
    node.m_Type = type;
    node.m_ByteSize = byteSize;
    node.m_IsArray = isArray ? 1 : 0;
    return node;
}

// A "vector" field whose element node is returned.
TypeTree& AddArrayField(TypeTree& parent, const char* name, const char* elementType, SInt32 elementSize)
{
    // The field holds an Array node, and that holds the count and one element node. Callers add
    // the element's own fields below the returned node; for plain elements such as UInt16 they
    // ignore it.
    TypeTree& array = AddNode(AddNode(parent, name, "vector", -1), "Array", "Array", -1, true);
    AddNode(array, "size", "SInt32", 4);
    return AddNode(array, "data", elementType, elementSize);
}

void AddVector3Node(TypeTree& parent, const char* name)
{
    TypeTree& vector = AddNode(parent, name, "Vector3f", 12);
    for (const char* axis : {"x", "y", "z"})
        AddNode(vector, axis, "float", 4);
}

// The stored tree of the older layout, written out node by node.
TypeTree LegacyLayoutTree()
{
    TypeTree root;
    root.m_Name = "Base";
    root.m_Type = "Mesh";
    root.m_ByteSize = -1;
    AddNode(root, "m_Name", "string", -1);
    // LOD and MeshData have size -1 because they contain arrays. Face and Tangent have fixed
    // sizes: three UInt16 make 6 bytes, and two Vector3f and a float make 28.
    TypeTree& lod = AddArrayField(root, "m_LODData", "LOD", -1);
    TypeTree& meshData = AddArrayField(lod, "m_MeshData", "MeshData", -1);
    TypeTree& face = AddArrayField(meshData, "faces", "Face", 6);
    for (const char* v : {"v1", "v2", "v3"})
        AddNode(face, v, "UInt16", 2);
    AddArrayField(meshData, "strips", "UInt16", 2);
    AddNode(meshData, "triangleCount", "int", 4);
    TypeTree& tangent = AddArrayField(root, "m_TangentSpace", "Tangent", 28);
    AddVector3Node(tangent, "normal");
    AddVector3Node(tangent, "tangent");
    AddNode(tangent, "handedness", "float", 4);
    // Its "m_Name" holds a string: give it the form the reader steps over.
    TypeTree& name = root.m_Children.front();
    TypeTree& chars = AddNode(name, "Array", "Array", -1, true);
    AddNode(chars, "size", "SInt32", 4);
    AddNode(chars, "data", "char", 1);
    // The name has three characters, so one byte of padding follows it. Without these flags the
    // reader would take the count of m_LODData from one byte too early.
    name.m_MetaFlag = kAnyChildUsesAlignBytesFlag;
    chars.m_MetaFlag = kAlignBytesFlag;
    return root;
}

LegacyMeshFields ExpectedLegacyFields()
{
    MeshData first;
    // The values cover the edges of the nested arrays: a mesh with faces and strips, one without
    // faces, and a LOD without any mesh. 0x1234 shows the byte order and -1 the sign.
    first.faces = {{0, 1, 2}, {2, 1, 0x1234}};
    first.strips = {5, 6, 7};
    first.triangleCount = 2;
    MeshData second;
    second.strips = {0xFFFF};
    second.triangleCount = -1;
    LegacyMeshFields fields;
    fields.m_LODData = {LOD{{first, second}}, LOD{}};
    Tangent t;
    t.normal = Vector3f(0, 1, 0);
    t.tangent = Vector3f(1, 0, 0.5f);
    t.handedness = -1;
    fields.m_TangentSpace = {t, Tangent()};
    return fields;
}

// The data of that layout, by hand, in either byte order.
std::vector<UInt8> LegacyLayoutData(bool swapped)
{
    // The values come from the expected result, so they are written down in one place; the order
    // and widths of the fields are spelled out here by hand.
    const LegacyMeshFields fields = ExpectedLegacyFields();
    StreamBytes s(swapped);
    s.String("old");
    s.S32(static_cast<SInt32>(fields.m_LODData.size()));
    for (const LOD& lod : fields.m_LODData)
    {
        s.S32(static_cast<SInt32>(lod.m_MeshData.size()));
        for (const MeshData& data : lod.m_MeshData)
        {
            s.S32(static_cast<SInt32>(data.faces.size()));
            for (const Face& f : data.faces)
                s.U16(f.v1).U16(f.v2).U16(f.v3);
            // No padding follows the strips. Three indices take 6 bytes, so triangleCount starts
            // off a 4-byte boundary, and the reader must not align there.
            s.S32(static_cast<SInt32>(data.strips.size()));
            for (UInt16 index : data.strips)
                s.U16(index);
            s.S32(data.triangleCount);
        }
    }
    s.S32(static_cast<SInt32>(fields.m_TangentSpace.size()));
    for (const Tangent& t : fields.m_TangentSpace)
    {
        Put(s, t.normal);
        Put(s, t.tangent);
        s.F32(t.handedness);
    }
    return s.Bytes();
}
} // namespace

TEST(MeshElementTransfer, TolerantReaderReadsTheLegacyRecordsOfOlderLayouts)
{
    EnsureSafeBinaryReadConversions();
    const TypeTree tree = LegacyLayoutTree();
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped);
        const std::vector<UInt8> data = LegacyLayoutData(swapped);
        LegacyMeshFields read;
        // What the reader held before is replaced, not appended to.
        read.m_TangentSpace.resize(5);
        read.m_LODData.resize(1);
        read.m_LODData[0].m_MeshData.resize(4);
        const TolerantReadResult result =
            ReadTolerantly(read, &tree, data, swapped ? kSwapEndianess : kNoTransferInstructionFlags);
        EXPECT_FALSE(result.failed);
        EXPECT_EQ(read, ExpectedLegacyFields());
        // Nested arrays follow the same rule as flat ones and end with exactly the stored count.
        // The first LOD held four meshes before and is cut to two.
        EXPECT_EQ(read.m_LODData.capacity(), 2u);
        EXPECT_EQ(read.m_LODData[0].m_MeshData.capacity(), 2u);
        EXPECT_EQ(read.m_TangentSpace.capacity(), 2u);
    }

    // A layout without the tangents leaves them as they were.
    TypeTree withoutTangents = tree;
    // The data passed below still contains the tangent bytes. They come last, so the fields before
    // them line up with the shortened tree, and the rest goes unread.
    ASSERT_TRUE(RemoveChildNode(withoutTangents, "m_TangentSpace"));
    LegacyMeshFields kept;
    kept.m_TangentSpace.resize(3);
    EXPECT_FALSE(ReadTolerantly(kept, &withoutTangents, LegacyLayoutData(false)).failed);
    EXPECT_EQ(kept.m_LODData, ExpectedLegacyFields().m_LODData);
    EXPECT_EQ(kept.m_TangentSpace.size(), 3u);
}
