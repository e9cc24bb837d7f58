// Packed vectors bit by bit, the compressed form of a mesh within its
// quantisation bounds, and decoding of damaged compressed data.
#include "Runtime/Filters/Mesh/CompressedAnimationCurve.h"
#include "Runtime/Filters/Mesh/CompressedMesh.h"
#include "Runtime/Math/Quaternion.h"
#include "Tests/Runtime/Filters/Mesh/MeshTestSupport.h"
#include "Tests/TestSupport/LogCapture.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <random>

using namespace meshtest;

namespace
{
// UnpackInts writes into memory the caller supplies, so the result is sized from the stored item
// count first. With no items the call gets the data pointer of an empty vector, which may be null.
std::vector<UInt32> Unpacked(const PackedBitVector& v)
{
    std::vector<UInt32> out(v.m_NumItems);
    v.UnpackInts(out.data());
    return out;
}

std::vector<float> Unpacked(const PackedFloatVector& v)
{
    std::vector<float> out(v.m_NumItems);
    v.UnpackFloats(out.data());
    return out;
}

} // namespace

TEST(PackedVectors, FloatsAreQuantisedByTruncationLeastSignificantBitFirst)
{
    // With 2 bits the largest code is 3 and the range is 1, so 0.0 becomes 0, 0.5 becomes 1.5 cut
    // to 1, and 1.0 becomes 3. Code 1 decodes as 1/3, which is why 0.5 comes back as 0.33333334.
    const float values[] = {0.0f, 0.5f, 1.0f};
    PackedFloatVector v;
    v.PackFloats(values, 3, 2, false);
    EXPECT_EQ(v.m_BitSize, 2);
    // Codes 0, 1 and 3 start at bits 0, 2 and 4: 0 + (1 << 2) + (3 << 4) = 52 = 0x34. Filled from
    // the top bit down, the same codes would give 0x1C.
    EXPECT_EQ(v.m_Data, PackedBytes{0x34});
    EXPECT_EQ(Unpacked(v), (std::vector<float>{0.0f, 0.33333334f, 1.0f}));
    std::vector<float> tail(2);
    // A partial read takes the first item and a count. Starting at item 1 means starting at bit 2,
    // inside the first byte.
    v.UnpackFloats(tail.data(), 1, 2);
    EXPECT_EQ(tail, (std::vector<float>{0.33333334f, 1.0f}));

    // No range: every item is the value, with or without bits.
    const float equal[] = {2.5f, 2.5f, 2.5f, 2.5f};
    for (bool adjust : {false, true})
    {
        PackedFloatVector same;
        same.PackFloats(equal, 4, 20, adjust);
        // A range of zero has no finite logarithm, so the adjusted size depends on the clamp. A
        // value above 32 here would show that it was not applied.
        EXPECT_LE(same.m_BitSize, 32);
        EXPECT_EQ(Unpacked(same), std::vector<float>(4, 2.5f));
    }

    // The adjusted size: 16 + ceil(log2(range)), kept within 0..32.
    struct Case
    {
        float range;
        int bits;
    };
    // For 3.0 the logarithm is 1.58, rounded up to 2, which gives 18 bits. 1e-6 gives 16 - 19 = -3
    // and is held at 0; 1e12 gives 16 + 40 = 56 and is held at 32.
    const Case cases[] = {{1.0f, 16}, {3.0f, 18}, {4.0f, 18}, {0.5f, 15}, {1e-6f, 0}, {1e12f, 32}};
    for (const Case& c : cases)
    {
        // The values start at -1 so that the size has to follow from their spread. With a range of
        // 1 the ends are -1 and 0, and a size taken from the largest value would be wrong.
        const float ends[] = {-1.0f, -1.0f + c.range};
        PackedFloatVector adjusted;
        adjusted.PackFloats(ends, 2, 16, true);
        EXPECT_EQ(adjusted.m_BitSize, c.bits) << c.range;
        // The bytes are the item bits rounded up: two items of 15 bits are 30 bits, and (30 + 7) /
        // 8 = 4. At zero bits per item no data is stored.
        EXPECT_EQ(adjusted.m_Data.size(), (2 * static_cast<size_t>(c.bits) + 7) / 8);
    }

    // NaN packs as the start; the 32-bit maximum stays in range.
    const float odd[] = {0.0f, std::nanf(""), 1.0f};
    PackedFloatVector wide;
    // As a float, 4294967295 rounds up to 4294967296, one more than a UInt32 can hold. The code
    // for 1.0 therefore has to be limited before it is converted, or the last item would not come
    // back as 1.0.
    wide.PackFloats(odd, 3, 32, false);
    EXPECT_EQ(Unpacked(wide), (std::vector<float>{0.0f, 0.0f, 1.0f}));
}

TEST(PackedVectors, IntegersTakeTheBitsOfTheLargestValue)
{
    struct Case
    {
        std::vector<UInt32> values;
        int bits;
        PackedBytes data;
    };
    // In the first row 4 needs 3 bits, so the codes make 0 + (1 << 3) + (4 << 6) = 264 = 0x108,
    // stored low byte first as 08 01. In the 5-bit row 31 + (5 << 10) = 0x141F is stored as 1F 14.
    const Case cases[] = {
        {{0, 1, 4}, 3, {0x08, 0x01}},
        {{0, 0}, 0, {}},
        {{}, 0, {}},
        {{31, 0, 5}, 5, {0x1F, 0x14}},
        // Beyond what a float logarithm resolves.
        {{1u << 24}, 25, {0, 0, 0, 1}},
        {{0xFFFFFFFFu, 1}, 32, {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        PackedBitVector v;
        v.PackInts(c.values.data(), c.values.size());
        EXPECT_EQ(v.m_BitSize, c.bits);
        EXPECT_EQ(v.m_Data, c.data);
        EXPECT_TRUE(v.IsValid());
        // Two zeros take no bits and leave m_Data empty, so they come back from the item count
        // alone. The count must be kept even when there is no data.
        EXPECT_EQ(Unpacked(v), c.values);
    }
    const UInt16 shorts[] = {7, 65535, 0};
    PackedBitVector v;
    v.PackUInt16(shorts, 3);
    EXPECT_EQ(v.m_BitSize, 16);
    std::vector<UInt16> back(3);
    // The pointer type selects the 16-bit form of UnpackInts. 65535 is the largest value that
    // still fits its elements.
    v.UnpackInts(back.data());
    EXPECT_EQ(back, std::vector<UInt16>(shorts, shorts + 3));
}

// Every bit size, from every offset within a byte, for counts across whole
// groups of eight and the item-by-item rest near the end of the data: as
// the one-at-a-time reader reads them.
TEST(PackedVectors, BlockUnpackingReadsAsTheReaderDoes)
{
    // The standard fixes the output of mt19937 for a given seed, so a failing combination fails
    // again on the next run. The 1280 bits hold the largest read from the front, which ends at 13
    // + 33 * 32 = 1069.
    std::mt19937 random(11);
    PackedBytes bytes(160);
    for (UInt8& b : bytes)
        b = static_cast<UInt8>(random());
    for (int bits = 0; bits <= 32; ++bits)
        for (size_t firstBit : {0, 3, 8, 13})
            for (size_t count : {0, 1, 7, 8, 9, 17, 33})
            {
                SCOPED_TRACE(testing::Message() << bits << " bits from " << firstBit << ", " << count);
                // Near the end too, where the last items read past the data as zeros.
                for (size_t start : {firstBit, bytes.size() * 8 - count * bits / 2 + firstBit % 8})
                {
                    std::vector<UInt32> unpacked(count);
                    UnpackBits(bytes, start, bits, count, unpacked.data());
                    PackedBitReader reader(bytes, start, bits);
                    for (size_t i = 0; i < count; ++i)
                        ASSERT_EQ(unpacked[i], reader.Next()) << "item " << i;
                }
            }
}

TEST(PackedVectors, QuaternionsKeepTheLargestComponentImplied)
{
    // Both values describe the same rotation, but their w components have opposite signs. Together
    // they show that the sign of the implied component is stored and not normalised away.
    const Quaternionf identity[] = {Quaternionf(0, 0, 0, 1), Quaternionf(0, 0, 0, -1)};
    PackedQuatVector v;
    v.PackQuaternions(identity, 2);
    // One quaternion takes 2 + 1 + 9 + 10 + 10 = 32 bits, so two take exactly 8 bytes.
    ASSERT_EQ(v.m_Data.size(), 8u);
    UInt32 first;
    std::memcpy(&first, v.m_Data.data(), 4);
    // L = 3, S = 0, x in 9 bits, y and z in 10.
    EXPECT_EQ(first, 3u | (255u << 3) | (511u << 12) | (511u << 22));
    UInt32 second;
    std::memcpy(&second, v.m_Data.data() + 4, 4);
    // The low three bits are index 3 plus the sign bit, 3 + 4 = 7.
    EXPECT_EQ(second & 7u, 7u);

    Quaternionf out[2];
    v.UnpackQuaternions(out);
    // Zero has no exact code: 255 / 511 * 2 - 1 = -0.00196 for the 9-bit x, and 511 / 1023 * 2 - 1
    // = -0.00098 for y and z. The implied w follows from the other three through the unit length.
    EXPECT_NEAR(out[0].x, -0.00196, 1e-5);
    EXPECT_NEAR(out[0].y, -0.00098, 1e-5);
    EXPECT_NEAR(out[0].z, -0.00098, 1e-5);
    EXPECT_NEAR(out[0].w, 1.0, 1e-5);
    EXPECT_LT(out[1].w, -0.99f);

    // Any unit quaternion comes back within a few steps of 10 bits.
    std::mt19937 random(5);
    std::normal_distribution<float> normal;
    std::vector<Quaternionf> rotations;
    for (int i = 0; i < 500; ++i)
    {
        // Four normal samples divided by their length spread evenly over all rotations. The order
        // in which the arguments are drawn and the results of normal_distribution depend on the
        // compiler and library, so exact values cannot be expected here.
        Quaternionf q(normal(random), normal(random), normal(random), normal(random));
        const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        rotations.push_back(Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length));
    }
    PackedQuatVector many;
    many.PackQuaternions(rotations.data(), rotations.size());
    std::vector<Quaternionf> back(rotations.size());
    many.UnpackQuaternions(back.data());
    for (size_t i = 0; i < rotations.size(); ++i)
    {
        // The stored components err by less than 2 / 511 once and 2 / 1023 twice. The rebuilt one
        // is the largest, so its error stays near or below their sum, about 0.0078, which 0.01
        // covers.
        EXPECT_NEAR(back[i].x, rotations[i].x, 0.01f);
        EXPECT_NEAR(back[i].y, rotations[i].y, 0.01f);
        EXPECT_NEAR(back[i].z, rotations[i].z, 0.01f);
        EXPECT_NEAR(back[i].w, rotations[i].w, 0.01f);
    }
}

TEST(CompressedMeshPacking, SkinWeightsSumToThirtyOneSteps)
{
    struct Case
    {
        BoneInfluence influence;
        std::vector<UInt32> weights;
        std::vector<UInt32> bones;
        float decodedLast;
    };
    // Bone indices 10 to 13 differ from each other and from zero, so the stored list shows which
    // influences were written.
    const auto influence = [](float w0, float w1, float w2, float w3)
    {
        BoneInfluence b;
        const float w[4] = {w0, w1, w2, w3};
        for (int k = 0; k < 4; ++k)
        {
            b.weight[k] = w[k];
            b.boneIndex[k] = 10 + k;
        }
        return b;
    };
    // Half of 31 is cut to 15 and the second weight takes the remaining 16. Four quarters store 7,
    // 7 and 7, and the fourth is left out because 31 - 21 = 10 implies it. Its bone index is still
    // stored, so the two lists can differ in length.
    const Case cases[] = {
        {influence(1, 0, 0, 0), {31}, {10}, 0.0f},
        {influence(0.5f, 0.5f, 0, 0), {15, 16}, {10, 11}, 0.0f},
        {influence(0.25f, 0.25f, 0.25f, 0.25f), {7, 7, 7}, {10, 11, 12, 13}, 10.0f / 31.0f},
        // No weight at all still sums to 31 on the first bone.
        {influence(0, 0, 0, 0), {31}, {10}, 0.0f},
        // Out of range weights are clamped.
        {influence(3.0f, -1.0f, 0, 0), {31}, {10}, 0.0f},
    };
    for (const Case& c : cases)
    {
        TestMesh mesh;
        mesh.m_Vertices = {Vector3f(0, 0, 0)};
        mesh.m_Skin = {c.influence};
        CompressedMesh compressed;
        compressed.Compress(mesh, 1);
        EXPECT_EQ(Unpacked(compressed.m_Weights), c.weights);
        EXPECT_EQ(Unpacked(compressed.m_BoneIndices), c.bones);

        TestMesh read;
        ASSERT_TRUE(compressed.Decompress(read));
        ASSERT_EQ(read.m_Skin.size(), 1u);
        float sum = 0;
        for (float w : read.m_Skin[0].weight)
            sum += w;
        EXPECT_NEAR(sum, 1.0f, 1e-6f);
        // The implied weight collects what truncation took from the others: a quarter comes back
        // as 10/31, about 0.32.
        EXPECT_FLOAT_EQ(read.m_Skin[0].weight[3], c.decodedLast);
        EXPECT_EQ(read.m_Skin[0].boneIndex[0], 10);
    }
}

TEST(CompressedMeshPacking, MeshesComeBackWithinTheirQuantisationSteps)
{
    for (int level = 1; level <= 3; ++level)
    {
        SCOPED_TRACE(level);
        TestMesh mesh;
        MakeGrid(mesh, 12, kGridAll);
        CompressedMesh compressed;
        compressed.Compress(mesh, level);
        EXPECT_EQ(compressed.m_Vertices.m_BitSize, 20);
        EXPECT_EQ(compressed.m_Normals.m_BitSize, 8);
        EXPECT_EQ(compressed.m_Tangents.m_BitSize, 8);
        EXPECT_EQ(compressed.m_Weights.m_BitSize, 5);
        // Bind poses are not packed for this mesh at levels 1 to 3, even though the record has a
        // vector for them.
        EXPECT_EQ(compressed.m_BindPoses.m_NumItems, 0u);
        if (level > 1)
        {
            CompressedMesh first;
            first.Compress(mesh, 1);
            // Levels 2 and 3 have to give the same record as level 1, so the bit sizes above hold
            // for all three.
            EXPECT_EQ(compressed, first);
        }

        TestMesh read;
        ASSERT_TRUE(compressed.Decompress(read));
        EXPECT_EQ(read.m_IndexBuffer, mesh.m_IndexBuffer);
        ASSERT_EQ(read.GetVertexCount(), mesh.GetVertexCount());
        ASSERT_EQ(read.m_UV1.size(), mesh.m_UV1.size());
        const float vertexStep = QuantisationStep(compressed.m_Vertices);
        const float uvStep = QuantisationStep(compressed.m_UV);
        for (size_t i = 0; i < mesh.GetVertexCount(); ++i)
        {
            for (int axis = 0; axis < 3; ++axis)
            {
                // Indexing from the address of x relies on x, y and z lying next to each other in
                // memory.
                const float expected = (&mesh.m_Vertices[i].x)[axis], actual = (&read.m_Vertices[i].x)[axis];
                EXPECT_LE(actual, expected + 1e-5f);
                // Truncation moves a coordinate down by at most one step and never up, so the two
                // bounds are not symmetric. The 1e-5 on each side allows for float rounding.
                EXPECT_GE(actual, expected - vertexStep - 1e-5f);
            }
            EXPECT_NEAR(read.m_UV[i].x, mesh.m_UV[i].x, uvStep + 1e-6f);
            EXPECT_NEAR(read.m_UV1[i].y, mesh.m_UV1[i].y, uvStep + 1e-6f);
            // 8-bit x and y over [-1, 1]: a step of 2/255, z follows.
            EXPECT_LT(Magnitude(read.m_Normals[i] - mesh.m_Normals[i]), 0.16f);
            const Vector4f& t = read.m_Tangents[i];
            EXPECT_LT(Magnitude(Vector3f(t.x, t.y, t.z) -
                                Vector3f(mesh.m_Tangents[i].x, mesh.m_Tangents[i].y, mesh.m_Tangents[i].z)),
                      0.16f);
            // The handedness is kept as a separate sign and not quantised, so it must match
            // exactly.
            EXPECT_EQ(t.w, mesh.m_Tangents[i].w);
            for (int k = 0; k < 4; ++k)
            {
                // Three stored weights can each lose up to one step of 1/31, and the implied
                // fourth gains all of it, so its error can reach three steps.
                EXPECT_NEAR(read.m_Skin[i].weight[k], mesh.m_Skin[i].weight[k], 3.0f / 31.0f + 1e-6f);
                // For a weight of zero the bone index may not have been stored, so there is
                // nothing to compare it with.
                if (mesh.m_Skin[i].weight[k] != 0.0f)
                {
                    EXPECT_EQ(read.m_Skin[i].boneIndex[k], mesh.m_Skin[i].boneIndex[k]);
                }
            }
        }
    }
}

TEST(CompressedMeshPacking, TextureCoordinateSetsShareOneRange)
{
    TestMesh mesh;
    mesh.m_Vertices = {Vector3f(0, 0, 0), Vector3f(1, 1, 1)};
    mesh.m_UV = {Vector2f(0, 0), Vector2f(1, 1)};
    mesh.m_UV1 = {Vector2f(0, 0), Vector2f(4, 2)};
    CompressedMesh both;
    both.Compress(mesh, 2);
    // Both sets together span 0 to 4, which gives 16 + 2 = 18 bits; the first set alone would need
    // 16. The 8 items are two vertices, two components and two sets.
    EXPECT_EQ(both.m_UV.m_BitSize, 18);
    EXPECT_EQ(both.m_UV.m_NumItems, 8u);

    // A second set without a first is dropped with an error.
    mesh.m_UV.clear();
    LogCapture log;
    CompressedMesh dropped;
    dropped.Compress(mesh, 2);
    EXPECT_EQ(dropped.m_UV.m_NumItems, 0u);
    EXPECT_TRUE(
        log.Contains("Mesh compression doesn't work on Meshes wich only have a UV1 channel but no UV0 "
                     "channel. UVs will be dropped."));
}

namespace
{
CompressedMesh CompressedGrid()
{
    TestMesh mesh;
    MakeGrid(mesh, 6, kGridAll);
    CompressedMesh compressed;
    compressed.Compress(mesh, 1);
    return compressed;
}
} // namespace

TEST(CompressedMeshPacking, InconsistentRecordsAreRefusedAndLeaveNoGeometry)
{
    // The lambdas capture nothing, so they convert to plain function pointers. They change one
    // aspect of an otherwise intact record, so a refusal points to that check.
    struct Case
    {
        const char* name;
        void (*damage)(CompressedMesh&);
    };
    const Case cases[] = {
        {"normals beyond the vertices", [](CompressedMesh& c) { c.m_Normals.m_NumItems += 2; }},
        {"tangents beyond the vertices", [](CompressedMesh& c) { c.m_Tangents.m_NumItems = 2; }},
        {"missing normal signs", [](CompressedMesh& c) { c.m_NormalSigns.m_NumItems = 3; }},
        {"texture coordinates of another count", [](CompressedMesh& c) { c.m_UV.m_NumItems = 6; }},
        {"data shorter than its items", [](CompressedMesh& c) { c.m_Vertices.m_Data.pop_back(); }},
        {"a bit size above 32", [](CompressedMesh& c) { c.m_Triangles.m_BitSize = 40; }},
        {"an index beyond the vertices",
         [](CompressedMesh& c)
         {
             // The grid has 36 vertices, numbered 0 to 35, so 36 is the first index out of range.
             // The vector is replaced first, which leaves no state of the old triangles behind.
             const UInt32 indices[] = {0, 1, 36};
             c.m_Triangles = PackedBitVector();
             c.m_Triangles.PackInts(indices, 3);
         }},
        {"weights for more vertices",
         [](CompressedMesh& c)
         {
             // A weight of 31 completes a vertex by itself, so 37 of them describe one vertex more
             // than the grid has.
             const std::vector<UInt32> weights(37, 31);
             c.m_Weights = PackedBitVector();
             c.m_Weights.PackInts(weights.data(), weights.size());
         }},
        {"fewer weights than vertices", [](CompressedMesh& c) { c.m_Weights.m_NumItems = 30; }},
        {"a huge count of zero-bit items",
         [](CompressedMesh& c)
         {
             // Items of zero bits need no bytes, so a check of the data length accepts this count.
             // The count itself has to be refused before memory is sized by it.
             c.m_Triangles.m_BitSize = 0;
             c.m_Triangles.m_NumItems = 0xFFFFFFF0u;
         }},
        {"bone indices cut short", [](CompressedMesh& c) { c.m_BoneIndices.m_NumItems = 2; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CompressedMesh compressed = CompressedGrid();
        c.damage(compressed);
        TestMesh mesh;
        mesh.SetName("damaged");
        LogCapture log;
        EXPECT_FALSE(compressed.Decompress(mesh));
        EXPECT_TRUE(log.Contains("Compressed mesh 'damaged' is corrupt"));
        // A refused record must leave nothing that could be drawn, whichever part was damaged and
        // however much had been decoded by then.
        EXPECT_EQ(mesh.GetVertexCount(), 0u);
        EXPECT_TRUE(mesh.m_IndexBuffer.empty());
        EXPECT_EQ(mesh.GetSubMeshCount(), 0u);
    }
}

namespace
{
// Counts, bit sizes and bytes of every vector mutated at random.
void DamageAtRandom(CompressedMesh& c, std::mt19937& random)
{
    // The order of these lists and of the random draws below decides what a seed damages.
    // DecodedBitsMatchTheirChecksum pins the outcome for one seed, so an added or reordered draw
    // changes its expected value.
    PackedFloatVector* floats[] = {&c.m_Vertices, &c.m_UV, &c.m_BindPoses, &c.m_Normals, &c.m_Tangents};
    PackedBitVector* bits[] = {&c.m_NormalSigns, &c.m_TangentSigns, &c.m_Weights, &c.m_BoneIndices,
                               &c.m_Triangles};
    for (int change = 0; change < 3; ++change)
    {
        const unsigned pick = random() % 10;
        UInt32& items = pick < 5 ? floats[pick]->m_NumItems : bits[pick - 5]->m_NumItems;
        UInt8& bitSize = pick < 5 ? floats[pick]->m_BitSize : bits[pick - 5]->m_BitSize;
        PackedBytes& data = pick < 5 ? floats[pick]->m_Data : bits[pick - 5]->m_Data;
        switch (random() % 5)
        {
        case 0:
            // One time in four the count becomes arbitrary, otherwise it moves by -3 to 3. The
            // arithmetic is unsigned, so a count of 0 lowered by 3 wraps to 4294967293.
            items = random() % 4 == 0 ? static_cast<UInt32>(random()) : items + random() % 7 - 3;
            break;
        case 1:
            // Sizes run from 0 to 39, so some lie above the limit of 32.
            bitSize = static_cast<UInt8>(random() % 40);
            break;
        case 2:
            // The new length is between 0 and three bytes more than before. The added 4 also keeps
            // the divisor above zero when the data is empty.
            data.resize(random() % (data.size() + 4));
            break;
        case 3:
            // An empty vector would make the remainder below divide by zero.
            if (!data.empty())
                data[random() % data.size()] ^= static_cast<UInt8>(1u << (random() % 8));
            break;
        default:
            // The new range is a power of two from 2^-40 to 2^39. It goes to one of the float
            // vectors drawn anew, whichever vector was picked above.
            floats[random() % 5]->m_Range = std::ldexp(1.0f, static_cast<int>(random() % 80) - 40);
        }
    }
}

// Decodes `rounds` randomly damaged grids into check(mesh, decoded, log).
void DecodeDamagedGrids(unsigned seed, int rounds,
                        const std::function<void(const Mesh&, bool, const LogCapture&)>& check)
{
    // The grid is compressed once and copied in each round, so damage does not build up. The
    // generator does run on, which makes a round depend on the draws of the rounds before it.
    const CompressedMesh original = CompressedGrid();
    std::mt19937 random(seed);
    for (int round = 0; round < rounds; ++round)
    {
        CompressedMesh c = original;
        DamageAtRandom(c, random);
        TestMesh mesh;
        LogCapture log;
        const bool decoded = c.Decompress(mesh);
        check(mesh, decoded, log);
    }
}
} // namespace

TEST(CompressedMeshPacking, RandomlyDamagedRecordsNeverReadOutOfBounds)
{
    // The decoder either refuses or yields indices within the vertices.
    DecodeDamagedGrids(1234, 3000,
                       [](const Mesh& mesh, bool decoded, const LogCapture& log)
                       {
                           if (!decoded)
                           {
                               // A refusal logs exactly one message. ASSERT leaves just this
                               // lambda, so the remaining rounds still run after a failure.
                               ASSERT_EQ(log.Count(), 1u);
                               return;
                           }
                           // A mesh that decoded with no vertices must have no indices either, or
                           // the comparison fails.
                           for (size_t i = 0; i < mesh.GetIndexCount(); ++i)
                               ASSERT_LT(mesh.GetIndex(i), mesh.GetVertexCount());
                           ASSERT_TRUE(mesh.m_Normals.empty() ||
                                       mesh.m_Normals.size() == mesh.GetVertexCount());
                           ASSERT_TRUE(mesh.m_Skin.empty() || mesh.m_Skin.size() == mesh.GetVertexCount());
                       });
}

namespace
{
// FNV-1a over the bytes of every decoded channel and the index buffer.
UInt64 DecodedChecksum(const Mesh& mesh)
{
    UInt64 hash = 14695981039346656037ull;
    // The elements are hashed as raw memory, so the result depends on their layout and on the byte
    // order of the machine.
    const auto add = [&hash](const auto& channel)
    {
        const UInt8* bytes = reinterpret_cast<const UInt8*>(channel.data());
        for (size_t i = 0; i < channel.size() * sizeof(channel[0]); ++i)
            hash = (hash ^ bytes[i]) * 1099511628211ull;
        // Adding the length separates the channels: without it, bytes moved from the end of one
        // channel to the start of the next would give the same hash.
        hash = (hash ^ channel.size()) * 1099511628211ull;
    };
    add(mesh.m_Vertices);
    add(mesh.m_UV);
    add(mesh.m_UV1);
    add(mesh.m_Normals);
    add(mesh.m_Tangents);
    add(mesh.m_Skin);
    add(mesh.m_IndexBuffer);
    return hash;
}

// A grid whose directions go all round the sphere, some on its equator so
// that their packed x and y fall outside the unit circle.
CompressedMesh CompressedSphereDirections(bool indices16Bit)
{
    TestMesh mesh;
    MakeGrid(mesh, 23, kGridAll);
    for (size_t i = 0; i < mesh.GetVertexCount(); ++i)
    {
        const float around = 0.37f * static_cast<float>(i);
        // Each seventh vertex gets a quarter turn down from the pole, so its z is practically
        // zero. The others take 29 angles from 0 to 3.08, nearly down to the opposite pole.
        const float down = i % 7 == 0 ? 1.5707964f : 0.11f * static_cast<float>(i % 29);
        const Vector3f d(std::cos(around) * std::sin(down), std::sin(around) * std::sin(down),
                         std::cos(down));
        mesh.m_Normals[i] = d;
        // The normal's components reordered keep unit length but are not in general perpendicular
        // to it. Because z is now d.x, other vertices come close to the tangent's equator.
        mesh.m_Tangents[i] = Vector4f(d.y, -d.z, d.x, i % 3 == 0 ? 1.0f : -1.0f);
    }
    if (!indices16Bit)
    {
        std::vector<UInt32> indices;
        mesh.GetAllTriangles(indices);
        mesh.SetIndices(indices.data(), indices.size(), 0, 0);
    }
    CompressedMesh compressed;
    compressed.Compress(mesh, 1);
    return compressed;
}
} // namespace

// Decoding is pinned bit for bit: the sphere's directions with either index
// size, and every randomly damaged record that still decodes.
TEST(CompressedMeshPacking, DecodedBitsMatchTheirChecksum)
{
    for (bool indices16Bit : {true, false})
    {
        SCOPED_TRACE(indices16Bit ? "16-bit indices" : "32-bit indices");
        TestMesh read;
        // The index size is chosen on the mesh before decoding. The checksums below differ because
        // the index buffer is hashed byte by byte.
        read.m_Use16BitIndices = indices16Bit;
        ASSERT_TRUE(CompressedSphereDirections(indices16Bit).Decompress(read));
        EXPECT_EQ(DecodedChecksum(read), indices16Bit ? 17772146906014567838ull : 8227186912590726158ull);
        // Some directions were rebuilt from outside the unit circle, in the plane.
        EXPECT_TRUE(std::any_of(read.m_Normals.begin(), read.m_Normals.end(),
                                [](const Vector3f& n)
                                { return n.z == 0.0f && n.x * n.x + n.y * n.y > 1.0f; }));
    }
    // Multiplying by 31 makes the order of the rounds count, and the sum wraps at 64 bits. A
    // record that changes between decoding and being refused alters the total too.
    UInt64 damaged = 0;
    DecodeDamagedGrids(99, 500,
                       [&damaged](const Mesh& mesh, bool decoded, const LogCapture&)
                       {
                           if (decoded)
                               damaged = damaged * 31 + DecodedChecksum(mesh);
                       });
    EXPECT_EQ(damaged, 3335942169917315711ull);
}

namespace
{
QuaternionCurve MakeCurve(std::vector<float> times)
{
    QuaternionCurve curve;
    curve.path = "Root/Arm";
    for (size_t k = 0; k < times.size(); ++k)
    {
        QuaternionCurve::Keyframe key;
        key.time = times[k];
        // The keys are unit quaternions that turn about y by 0.6 radians more at each key.
        const float angle = 0.3f * static_cast<float>(k);
        key.value = Quaternionf(0, std::sin(angle), 0, std::cos(angle));
        key.inSlope = Quaternionf(0.1f * static_cast<float>(k), -0.5f, 0.25f, 0);
        key.outSlope = key.inSlope;
        curve.curve.m_Keys.push_back(key);
    }
    // Two different values, so a mix-up of the two ends would show.
    curve.curve.SetPreInfinity(1);
    curve.curve.SetPostInfinity(8);
    return curve;
}
} // namespace

TEST(CompressedAnimationCurve, TimesValuesAndSlopesComeBackWithinTheirSteps)
{
    QuaternionCurve curve = MakeCurve({-0.5f, 0.0f, 0.25f, 1.0f});
    CompressedAnimationCurve compressed;
    compressed.CompressQuaternionCurve(curve);
    // Hundredths from the earliest key, as differences.
    EXPECT_EQ(Unpacked(compressed.m_Times), (std::vector<UInt32>{0, 50, 25, 75}));
    EXPECT_EQ(compressed.m_Values.m_NumItems, 4u);
    // Four keys with four slope components make 16 items. In-slopes and out-slopes are equal here,
    // so one set serves both.
    EXPECT_EQ(compressed.m_Slopes.m_NumItems, 16u);
    EXPECT_EQ(compressed.m_Slopes.m_BitSize, 6);
    EXPECT_EQ(compressed.m_Path, "Root/Arm");

    // One key whose slopes differ stores every out-slope after the in-slopes.
    QuaternionCurve broken = curve;
    broken.curve.m_Keys[2].outSlope = Quaternionf(1, 1, 1, 1);
    CompressedAnimationCurve both;
    both.CompressQuaternionCurve(broken);
    EXPECT_EQ(both.m_Slopes.m_NumItems, 32u);

    for (const QuaternionCurve* source : {&curve, &broken})
    {
        CompressedAnimationCurve packed;
        packed.CompressQuaternionCurve(*source);
        QuaternionCurve read;
        // The keys are replaced, so a cached position from before is stale. The decoder has to
        // reset it, which the infinity below shows.
        read.curve.SetCachedTime(3.0f);
        ASSERT_TRUE(packed.DecompressQuaternionCurve(read));
        EXPECT_EQ(read.path, "Root/Arm");
        EXPECT_EQ(read.curve.GetPreInfinity(), 1);
        EXPECT_EQ(read.curve.GetPostInfinity(), 8);
        EXPECT_EQ(read.curve.GetCachedTime(), std::numeric_limits<float>::infinity());
        ASSERT_EQ(read.curve.m_Keys.size(), 4u);
        // The first key's time of -0.5 is not kept. The differences 0, 50, 25 and 75 add up to 0,
        // 50, 75 and 150 hundredths, so the curve starts at 0.
        const float times[] = {0.0f, 0.5f, 0.75f, 1.5f};
        // The step is taken from the curve just packed: the out-slope of 1 widens the range of the
        // second source from 0.8 to 1.5 and makes its steps coarser.
        const float step = QuantisationStep(packed.m_Slopes) + 1e-6f;
        for (size_t k = 0; k < 4; ++k)
        {
            const QuaternionCurve::Keyframe& expected = source->curve.m_Keys[k];
            const QuaternionCurve::Keyframe& key = read.curve.m_Keys[k];
            EXPECT_FLOAT_EQ(key.time, times[k]);
            EXPECT_NEAR(key.value.y, expected.value.y, 0.005f);
            EXPECT_NEAR(key.value.w, expected.value.w, 0.005f);
            EXPECT_NEAR(key.inSlope.x, expected.inSlope.x, step);
            EXPECT_NEAR(key.outSlope.y, expected.outSlope.y, step);
            EXPECT_NEAR(key.outSlope.w, expected.outSlope.w, step);
        }
    }

    // Stored vectors that disagree on the key count are refused.
    CompressedAnimationCurve damaged = compressed;
    damaged.m_Values.m_NumItems = 3;
    // The target starts with four keys, so finding it empty afterwards proves that a refusal
    // clears it.
    QuaternionCurve read = curve;
    LogCapture log;
    EXPECT_FALSE(damaged.DecompressQuaternionCurve(read));
    EXPECT_TRUE(log.Contains("Compressed rotation curve 'Root/Arm' is corrupt"));
    EXPECT_TRUE(read.curve.m_Keys.empty());
    damaged = compressed;
    // Four keys allow 16 slope items, or 32 with separate out-slopes; 12 fits neither.
    damaged.m_Slopes.m_NumItems = 12;
    EXPECT_FALSE(damaged.DecompressQuaternionCurve(read));
}
