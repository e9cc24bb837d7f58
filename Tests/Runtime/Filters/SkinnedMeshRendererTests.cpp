// Processor skinning against a double-precision reference (every kernel, the
// SSE2 loops, stack and heap skin matrices), then the skinned mesh renderer:
// bounds, the skinning list, failures and their reports, the cloth layout,
// its stored layout, and an arm bent at the elbow drawn on the device.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Filters/SkinnedMeshRenderer.h"
#include "Runtime/GameCode/TimeManagerInterface.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tests/Runtime/BaseClasses/ObjectSerializeTestSupport.h"
#include "Tests/Runtime/Filters/RendererTestSupport.h"
#include "Tests/Runtime/GfxDevice/opengl/GfxDeviceFixture.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>

using namespace renderertest;

namespace
{
// A random skinning problem: bones, bind poses, a root, per-vertex skins in
// the three record formats and a source buffer in a channel layout.
struct SkinProblem
{
    // 37 is odd and leaves a remainder of one when divided by four, so a loop that works on groups
    // of vertices also has to deal with a leftover.
    static constexpr int kVertexCount = 37;

    // The problem is fully determined by the arguments: the same bone count, mask and seed give
    // the same data again, which lets a test build it afresh for each variant. Each draw advances
    // one generator, so adding or reordering draws changes everything generated after it.
    // boneCount must be at least 1, because bone indices are drawn from 0 to boneCount - 1.
    explicit SkinProblem(int boneCount, UInt32 channelMask, unsigned seed = 7) : mask(channelMask)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        auto randomMatrix = [&](float scale)
        {
            Quaternionf q(unit(random), unit(random), unit(random), unit(random));
            // Four random numbers are not a rotation until they have unit length; without this the
            // matrix would carry an extra scale from the quaternion.
            q = Normalize(q);
            Matrix4x4f m;
            // The scale argument is the spread around 1 on each axis: 0.3 gives factors between
            // 0.7 and 1.3, different per axis, while 0 gives exactly 1 and leaves a rigid matrix.
            m.SetTRS(Vector3f(unit(random), unit(random), unit(random)), q,
                     Vector3f(1 + scale * unit(random), 1 + scale * unit(random), 1 + scale * unit(random)));
            return m;
        };
        // The root is rigid, without scale. The fixed w of 1 keeps the quaternion away from zero
        // length, so normalizing it is well defined.
        root.SetTR(Vector3f(unit(random), unit(random), unit(random)),
                   Normalize(Quaternionf(unit(random), unit(random), unit(random), 1)));
        for (int b = 0; b < boneCount; ++b)
        {
            // Only the bones are scaled; the bind poses stay rigid. The blended matrix therefore
            // stretches directions, and a skinned normal has to be normalized again to come out
            // with unit length.
            bones.push_back(randomMatrix(0.3f));
            bindPoses.push_back(randomMatrix(0.0f));
        }
        // Both ends of the distribution are included, hence the - 1. The same bone may be drawn
        // more than once for one vertex, so duplicate influences are covered too.
        std::uniform_int_distribution<int> bone(0, boneCount - 1);
        for (int v = 0; v < kVertexCount; ++v)
        {
            BoneInfluence four;
            float sum = 0;
            for (int i = 0; i < 4; ++i)
            {
                // Maps the range -1 to 1 onto 0 to 1, since weights must not be negative.
                four.weight[i] = 0.5f * (unit(random) + 1.0f);
                four.boneIndex[i] = bone(random);
                sum += four.weight[i];
            }
            // The first vertex keeps weights that do not sum to 1.
            for (int i = 0; v != 0 && i < 4; ++i)
                four.weight[i] /= sum;
            skin4.push_back(four);
            BoneInfluence2 two;
            // Rescales the first two of the four weights to sum to 1: 0.2 and 0.6 become 0.25 and
            // 0.75. This holds for the first vertex as well, so only the four-bone records contain
            // a vertex whose weights do not add up.
            two.weight[0] = four.weight[0] / (four.weight[0] + four.weight[1]);
            two.weight[1] = 1.0f - two.weight[0];
            two.boneIndex[0] = four.boneIndex[0];
            two.boneIndex[1] = four.boneIndex[1];
            skin2.push_back(two);
            // The single bone is the four-bone record's first one. The test that gives the first
            // influence full weight relies on this to compare the two formats.
            skin1.push_back(four.boneIndex[0]);
        }
        stride = GetVertexStride(mask);
        source.resize(static_cast<std::size_t>(stride) * kVertexCount);
        // Every byte starts random, so the channels that are only copied hold arbitrary bit
        // patterns and a byte that is lost or moved shows up in a comparison. Position, normal and
        // tangent are overwritten with usable values below.
        std::uniform_int_distribution<int> byte(0, 255);
        for (auto& b : source)
            b = static_cast<UInt8>(byte(random));
        for (int v = 0; v < kVertexCount; ++v)
        {
            UInt8* vertex = source.data() + v * stride;
            const Vector3f p(unit(random), unit(random), unit(random));
            std::memcpy(vertex, &p, 12);
            // Channel 1 is the normal and channel 5 the tangent. Both are unit vectors, and a
            // channel missing from the mask is skipped because it has no place in the vertex.
            for (int channel : {1, 5})
            {
                if ((mask & (1u << channel)) == 0)
                    continue;
                const Vector3f n = Normalize(Vector3f(unit(random), unit(random), unit(random)));
                std::memcpy(vertex + GetChannelOffsetInVertex(mask, channel), &n, 12);
                // The tangent's fourth float is a sign, -1 for even vertices and 1 for odd ones.
                // Skinning must carry it over untouched, and alternating it exposes a constant
                // written in its place.
                const float w = v % 2 ? 1.0f : -1.0f;
                if (channel == 5)
                    std::memcpy(vertex + GetChannelOffsetInVertex(mask, channel) + 12, &w, 4);
            }
        }
    }

    // A job as the renderer fills it for this layout.
    SkinningJob Job(int bonesPerVertex, bool skinNormals, bool skinTangents, UInt8* destination)
    {
        SkinningJob job;
        job.rootMatrix = root;
        job.boneMatrices = bones.data();
        job.bindPoses = bindPoses.data();
        job.boneCount = static_cast<SInt32>(bones.size());
        job.bonesPerVertex = bonesPerVertex;
        // The influences travel as an untyped pointer, so bonesPerVertex alone says which record
        // format lies behind it; the two must be chosen together.
        job.influences = bonesPerVertex == 4   ? static_cast<const void*>(skin4.data())
                         : bonesPerVertex == 2 ? static_cast<const void*>(skin2.data())
                                               : static_cast<const void*>(skin1.data());
        job.source = source.data();
        job.destination = destination;
        job.sourceStride = job.destinationStride = stride;
        // The position is three floats at the start of the vertex, so a normal follows at byte 12.
        job.normalOffset = 12;
        job.tangentOffset = GetChannelOffsetInVertex(mask, 5);
        // The skinned bytes are the position, plus the normal when it is skinned; an unskinned
        // normal falls into the copied bytes instead. With position, normal, colour, texture
        // coordinate and tangent the stride is 52, and skinning all of it leaves 52 - 24 - 16 = 12
        // bytes to copy: 4 of colour and 8 of texture coordinate.
        job.skinnedBytes = skinNormals ? 24 : 12;
        job.copyBytes = stride - job.skinnedBytes - (skinTangents ? 16 : 0);
        job.skinNormals = skinNormals;
        job.skinTangents = skinTangents;
        job.vertexCount = kVertexCount;
        return job;
    }

    // The blended skin matrix of a vertex, in double precision.
    std::array<double, 16> Reference(int bonesPerVertex, int v) const
    {
        std::array<double, 16> blended{};
        auto add = [&](int b, double w)
        {
            // Products again in double: the reference must not share the float rounding.
            for (int r = 0; r < 4; ++r)
            {
                for (int c = 0; c < 4; ++c)
                {
                    double sum = 0;
                    for (int k = 0; k < 4; ++k)
                    {
                        double rb = 0;
                        for (int j = 0; j < 4; ++j)
                            rb += double(bones[b].Get(k, j)) * double(bindPoses[b].Get(j, c));
                        // The bind pose acts first, then the bone, then the root: rb is one
                        // element of bone * bind pose, and this line multiplies the root in from
                        // the left.
                        sum += double(root.Get(r, k)) * rb;
                    }
                    blended[r + 4 * c] += w * sum;
                }
            }
        };
        // Each format reads its own skin array, as in Job, so the reference follows the same
        // influences as the kernel under test.
        if (bonesPerVertex == 1)
            add(skin1[v], 1.0);
        else if (bonesPerVertex == 2)
            for (int i = 0; i < 2; ++i)
                add(skin2[v].boneIndex[i], skin2[v].weight[i]);
        else
            for (int i = 0; i < 4; ++i)
                add(skin4[v].boneIndex[i], skin4[v].weight[i]);
        return blended;
    }

    UInt32 mask;
    int stride = 0;
    Matrix4x4f root;
    // Bones and bind poses are parallel arrays: entry b of both belongs to bone b, so they must
    // grow together.
    std::vector<Matrix4x4f> bones;
    std::vector<Matrix4x4f> bindPoses;
    // The three skin arrays hold one record per vertex each and describe the same vertices in
    // four, two and one influences.
    std::vector<BoneInfluence> skin4;
    std::vector<BoneInfluence2> skin2;
    std::vector<SInt32> skin1;
    std::vector<UInt8> source;
};

// Indexes the three consecutive floats that start at x, so axis must be 0, 1 or 2.
float Axis(const Vector3f& v, int axis)
{
    return (&v.x)[axis];
}

// A quaternion holds the sine and cosine of half the angle: for 90 degrees z and w are both about
// 0.707, and the x axis turns onto the y axis.
Quaternionf ZRotation(float radians)
{
    return Quaternionf(0.0f, 0.0f, std::sin(radians * 0.5f), std::cos(radians * 0.5f));
}

// Copies instead of casting the pointer, because a vertex may start at an address or stride that
// is not suitably aligned for a Vector3f.
Vector3f ReadVector(const UInt8* bytes)
{
    Vector3f v;
    std::memcpy(&v, bytes, 12);
    return v;
}

// Pass w = 1 for a point and w = 0 for a direction, which drops the translation in m[12] to m[14].
// The bottom row is never used and there is no division by w, so weights that do not sum to 1
// scale a point rather than being corrected.
std::array<double, 3> Apply(const std::array<double, 16>& m, const Vector3f& v, double w)
{
    std::array<double, 3> out{};
    for (int r = 0; r < 3; ++r)
        out[r] = m[r] * v.x + m[r + 4] * v.y + m[r + 8] * v.z + m[r + 12] * w;
    return out;
}

// The skinned direction's orientation within 1e-3; its length within the
// 0.2% of the approximate inverse square root.
void ExpectUnitDirection(const Vector3f& actual, std::array<double, 3> expected)
{
    // The expected direction is not of unit length, since the bones scale, so both sides are
    // divided by their own length before the components are compared. The actual length is checked
    // separately against 1.
    const double length =
        std::sqrt(expected[0] * expected[0] + expected[1] * expected[1] + expected[2] * expected[2]);
    const double actualLength = Magnitude(actual);
    EXPECT_NEAR(actualLength, 1.0, 2e-3);
    EXPECT_NEAR(actual.x / actualLength, expected[0] / length, 1e-3);
    EXPECT_NEAR(actual.y / actualLength, expected[1] / length, 1e-3);
    EXPECT_NEAR(actual.z / actualLength, expected[2] / length, 1e-3);
}

// The fast path switch is global. Each test starts with it off, so that SkinMesh goes through the
// plain kernels, and it is turned on again afterwards for the tests that follow.
class SkinningKernels : public ::testing::Test
{
protected:
    void SetUp() override { SetSkinningFastPathEnabled(false); }
    void TearDown() override { SetSkinningFastPathEnabled(true); }
};

constexpr UInt32 kV = kMeshChannelVertex;
constexpr UInt32 kN = kMeshChannelNormal;
constexpr UInt32 kC = kMeshChannelColor;
constexpr UInt32 kUV = kMeshChannelUV;
constexpr UInt32 kT = kMeshChannelTangent;
} // namespace

// Runs 5 layouts, 3 bone counts and bounds on or off, 30 combinations in all, and accounts for
// every output byte: it is either compared with the reference or must equal the source.
TEST_F(SkinningKernels, EveryKernelAgreesWithTheDoublePrecisionReference)
{
    struct Case
    {
        const char* name;
        UInt32 mask;
        bool normals;
        bool tangents;
    };
    // The layouts called general contain a colour and the packed ones do not. In the first case
    // the normal is part of the vertex but is not skinned, so it has to arrive as a plain copy.
    const Case cases[] = {
        {"position only, general", kV | kN | kC | kUV, false, false},
        {"normals, general", kV | kN | kC | kUV, true, false},
        {"normals and tangents, general", kV | kN | kC | kUV | kT, true, true},
        {"normals, packed", kV | kN | kUV, true, false},
        {"normals and tangents, packed", kV | kN | kUV | kT, true, true},
    };
    for (const Case& c : cases)
    {
        for (int bones : {1, 2, 4})
        {
            for (bool bounds : {false, true})
            {
                SCOPED_TRACE(testing::Message() << c.name << ", " << bones << " bones, bounds " << bounds);
                SkinProblem problem(6, c.mask);
                // The output is prefilled with a fixed byte, so a byte the kernel forgets to write
                // stays 0xCD and does not pass for the random source byte except by rare chance.
                std::vector<UInt8> out(problem.source.size(), 0xCD);
                SkinningJob job = problem.Job(bones, c.normals, c.tangents, out.data());
                // A box no skinned vertex could produce. If no bounds are asked for it must still
                // be at 99 afterwards; if they are, it must have been replaced rather than grown.
                AABB box(Vector3f(99, 99, 99), Vector3f::zero);
                job.boundsOut = bounds ? &box : nullptr;
                SkinMesh(job);
                // The expected bounds grow from the reference positions, not from the kernel's
                // output, so an error in the positions cannot hide an error in the box.
                MinMaxBox expectedBox;
                for (int v = 0; v < SkinProblem::kVertexCount; ++v)
                {
                    const UInt8* src = problem.source.data() + v * problem.stride;
                    const UInt8* dst = out.data() + v * problem.stride;
                    const auto m = problem.Reference(bones, v);
                    const auto p = Apply(m, ReadVector(src), 1.0);
                    const Vector3f actual = ReadVector(dst);
                    EXPECT_NEAR(actual.x, p[0], 1e-5);
                    EXPECT_NEAR(actual.y, p[1], 1e-5);
                    EXPECT_NEAR(actual.z, p[2], 1e-5);
                    expectedBox.Encapsulate(Vector3f(float(p[0]), float(p[1]), float(p[2])));
                    // Marks, byte by byte, which part of the vertex skinning is allowed to change.
                    std::vector<bool> skinned(problem.stride, false);
                    std::fill_n(skinned.begin(), 12, true);
                    if (c.normals)
                    {
                        // The expected normal uses the same blended matrix as the position, with w
                        // = 0, and not its inverse transpose. The kernels are held to that
                        // convention even under the bones' uneven scale.
                        ExpectUnitDirection(ReadVector(dst + 12), Apply(m, ReadVector(src + 12), 0.0));
                        std::fill_n(skinned.begin() + 12, 12, true);
                    }
                    if (c.tangents)
                    {
                        ExpectUnitDirection(ReadVector(dst + job.tangentOffset),
                                            Apply(m, ReadVector(src + job.tangentOffset), 0.0));
                        // Only 12 of the tangent's 16 bytes are marked; the last four hold the
                        // sign and stay in the set that must match the source.
                        std::fill_n(skinned.begin() + job.tangentOffset, 12, true);
                    }
                    // Everything else, the tangent's sign included, comes through unchanged.
                    for (int b = 0; b < problem.stride; ++b)
                    {
                        if (!skinned[b])
                        {
                            // ASSERT leaves the whole test at the first wrong byte, where EXPECT
                            // would report every byte of a shifted vertex.
                            ASSERT_EQ(dst[b], src[b]) << "vertex " << v << " byte " << b;
                        }
                    }
                }
                if (bounds)
                {
                    const AABB expected(expectedBox.GetCenter(), expectedBox.GetExtent());
                    for (int axis = 0; axis < 3; ++axis)
                    {
                        EXPECT_NEAR(Axis(box.m_Center, axis), Axis(expected.m_Center, axis), 1e-5);
                        EXPECT_NEAR(Axis(box.m_Extent, axis), Axis(expected.m_Extent, axis), 1e-5);
                    }
                }
                else
                    EXPECT_EQ(box.m_Center, Vector3f(99, 99, 99));
            }
        }
    }
}

// Runs one job through the plain kernel and again with the fast path enabled, into separate
// buffers, and compares the two outputs. Source and destination are shifted together, so they are
// either both 16-byte aligned or both off by four.
TEST_F(SkinningKernels, TheSSE2LoopsAgreeWithTheKernelsAlignedOrNot)
{
#if defined(__x86_64__)
    // SSE2 is part of the x86-64 baseline, so detection must succeed there. On other processors
    // this check is left out, but the comparison below still runs.
    EXPECT_TRUE(HasSSE2());
#endif
    for (bool normals : {false, true})
    {
        for (int bones : {1, 2, 4})
        {
            for (int misalign : {0, 4})
            {
                SCOPED_TRACE(testing::Message()
                             << "normals " << normals << ", " << bones << " bones, offset " << misalign);
                SkinProblem problem(5, kV | kN | kUV);
                // The comparison further down steps by a literal 32 bytes, so it depends on this
                // stride.
                ASSERT_EQ(problem.stride, 32);
                // 16-byte aligned storage, then shifted for the unaligned loops.
                std::vector<Vector4f> sourceStore(problem.source.size() / 16 + 2);
                // Each store has 1184 / 16 + 2 = 76 elements, which is 32 bytes more than the
                // vertices need, so the shift by four bytes stays inside the allocation.
                std::vector<Vector4f> kernelStore(sourceStore.size());
                std::vector<Vector4f> fastStore(sourceStore.size());
                // An offset of 4 keeps every float aligned while breaking the 16-byte alignment
                // that aligned SSE loads require.
                auto* source = reinterpret_cast<UInt8*>(sourceStore.data()) + misalign;
                std::memcpy(source, problem.source.data(), problem.source.size());
                SkinningJob job = problem.Job(bones, normals, false, nullptr);
                job.source = source;
                job.destination = reinterpret_cast<UInt8*>(kernelStore.data()) + misalign;
                SetSkinningFastPathEnabled(false);
                SkinMesh(job);
                job.destination = reinterpret_cast<UInt8*>(fastStore.data()) + misalign;
                // The switch stays on at the end of the loop body; the next round turns it off
                // before its kernel run, so the order of these calls matters.
                SetSkinningFastPathEnabled(true);
                SkinMesh(job);
                const UInt8* kernel = reinterpret_cast<UInt8*>(kernelStore.data()) + misalign;
                const UInt8* fast = reinterpret_cast<UInt8*>(fastStore.data()) + misalign;
                for (int v = 0; v < SkinProblem::kVertexCount; ++v)
                {
                    const int at = v * 32;
                    const Vector3f a = ReadVector(kernel + at);
                    const Vector3f b = ReadVector(fast + at);
                    EXPECT_NEAR(a.x, b.x, 1e-5);
                    EXPECT_NEAR(a.y, b.y, 1e-5);
                    EXPECT_NEAR(a.z, b.z, 1e-5);
                    // The bytes behind the skinned ones must be identical, not merely close: 8
                    // bytes of texture coordinate when normals are skinned, otherwise 20 bytes of
                    // normal and texture coordinate.
                    const int copied = normals ? 24 : 12;
                    if (normals)
                    {
                        const Vector3f na = ReadVector(kernel + at + 12);
                        const Vector3f nb = ReadVector(fast + at + 12);
                        // Normals get a wider tolerance than positions because their length comes
                        // from an approximate inverse square root, and the two paths need not
                        // round it alike.
                        EXPECT_NEAR(na.x, nb.x, 2.5e-3);
                        EXPECT_NEAR(na.y, nb.y, 2.5e-3);
                        EXPECT_NEAR(na.z, nb.z, 2.5e-3);
                    }
                    EXPECT_EQ(std::memcmp(kernel + at + copied, fast + at + copied, 32 - copied), 0);
                }
            }
        }
    }
}

TEST_F(SkinningKernels, StackAndHeapSkinMatricesGiveTheSameVertices)
{
    // 31 bones fit the stack, 32 do not; the extra bone is never used.
    SkinProblem problem(31, kV | kN | kUV);
    std::vector<UInt8> onStack(problem.source.size());
    std::vector<UInt8> onHeap(problem.source.size());
    SkinMesh(problem.Job(4, true, false, onStack.data()));
    // The skins were drawn for 31 bones, so their indices end at 30 and index 31 does not occur.
    // Growing the vectors may move them, which is why the second run asks for a new job instead of
    // reusing the first.
    problem.bones.push_back(Matrix4x4f::identity);
    problem.bindPoses.push_back(Matrix4x4f::identity);
    SkinMesh(problem.Job(4, true, false, onHeap.data()));
    // Exact equality is right here: both runs do the same arithmetic on the same inputs, and only
    // the place where the matrices are kept differs.
    EXPECT_EQ(onStack, onHeap);
}

TEST_F(SkinningKernels, OneFullWeightMatchesOneBoneAndBoundsOfOnePointAreThePoint)
{
    for (bool normals : {false, true})
    {
        SkinProblem problem(4, kV | kN | kC | kUV);
        // Only the weights change; the bone indices stay. The first of them is also the vertex's
        // entry in skin1, so both formats now describe the same skinning, and the three zero
        // weights must contribute nothing.
        for (BoneInfluence& influence : problem.skin4)
        {
            influence.weight[0] = 1.0f;
            influence.weight[1] = influence.weight[2] = influence.weight[3] = 0.0f;
        }
        std::vector<UInt8> four(problem.source.size());
        std::vector<UInt8> one(problem.source.size());
        SkinMesh(problem.Job(4, normals, false, four.data()));
        SkinMesh(problem.Job(1, normals, false, one.data()));
        for (std::size_t i = 0; i < four.size(); i += 4)
        {
            float a, b;
            std::memcpy(&a, &four[i], 4);
            std::memcpy(&b, &one[i], 4);
            EXPECT_NEAR(a, b, 1e-6) << "float " << i / 4;
        }
    }

    // A job built by hand: one vertex that is only a position, one bone, and identity for every
    // matrix. The output is the point itself, so the box has the point as its centre and no
    // extent.
    const Vector3f point(1, 2, 3);
    const SInt32 bone = 0;
    Vector3f out;
    AABB box;
    SkinningJob job;
    job.rootMatrix = Matrix4x4f::identity;
    // boneMatrices is a pointer to non-const, hence the cast. The matrix is the shared identity
    // constant, not a private copy.
    job.boneMatrices = const_cast<Matrix4x4f*>(&Matrix4x4f::identity);
    job.bindPoses = &Matrix4x4f::identity;
    job.boneCount = 1;
    job.bonesPerVertex = 1;
    job.influences = &bone;
    job.source = reinterpret_cast<const UInt8*>(&point);
    job.destination = reinterpret_cast<UInt8*>(&out);
    job.sourceStride = job.destinationStride = 12;
    job.vertexCount = 1;
    job.boundsOut = &box;
    SkinMesh(job);
    EXPECT_EQ(box.m_Center, point);
    EXPECT_EQ(box.m_Extent, Vector3f::zero);

    // Three bones per vertex run no kernel: nothing is written.
    out = Vector3f(7, 7, 7);
    // The destination was just reset to 7, because the previous run had written the point there;
    // unchanged sevens now prove that nothing was written.
    job.bonesPerVertex = 3;
    job.boundsOut = nullptr;
    SkinMesh(job);
    EXPECT_EQ(out, Vector3f(7, 7, 7));
}

namespace
{
// An arm along x from -0.8 to 0.8, 0.1 wide, its upper half on bone 0 (at
// -0.8), its lower half on bone 1 (at the elbow, the origin), the elbow
// column shared half and half.
struct Arm
{
    // Plain handles to objects made by MakeArm. The struct owns none of them and frees nothing.
    Mesh* mesh = nullptr;
    Transform* upper = nullptr;
    Transform* lower = nullptr;
    SkinnedMeshRenderer* renderer = nullptr;
};

// Builds 5 columns of 2 vertices, so column c has its lower vertex at index 2c and its upper one
// at 2c + 1. That makes 10 vertices and 8 triangles, and vertex 9 is the upper corner at the far
// end of the forearm.
Mesh* MakeArmMesh(bool withNormals = true)
{
    Mesh* mesh = NewObject<Mesh>();
    std::vector<Vector3f> positions, normals;
    std::vector<ColorRGBA32> colors;
    std::vector<BoneInfluence> skin;
    std::vector<UInt16> indices;
    const float xs[] = {-0.8f, -0.4f, 0.0f, 0.4f, 0.8f};
    for (int column = 0; column < 5; ++column)
    {
        for (float y : {-0.05f, 0.05f})
        {
            positions.emplace_back(xs[column], y, 0.0f);
            normals.emplace_back(0.0f, 0.0f, 1.0f);
            colors.emplace_back(255, 255, 255, 255);
            BoneInfluence influence;
            // The main bone is in slot 0: columns 0 to 2 start with bone 0, columns 3 and 4 with
            // bone 1. The elbow column gives 0.5 to both, and there bone 0 comes first.
            const bool lower = column > 2;
            influence.boneIndex[0] = lower ? 1 : 0;
            influence.boneIndex[1] = lower ? 0 : 1;
            influence.weight[0] = column == 2 ? 0.5f : 1.0f;
            influence.weight[1] = column == 2 ? 0.5f : 0.0f;
            skin.push_back(influence);
        }
    }
    for (int column = 0; column < 4; ++column)
    {
        // Two triangles per quad with the same winding. For column 1 the base is 2, giving 2, 4, 5
        // and 2, 5, 3, counter-clockwise when seen from +z, the side the normals face.
        const auto base = static_cast<UInt16>(column * 2);
        for (int i : {0, 2, 3, 0, 3, 1})
            indices.push_back(static_cast<UInt16>(base + i));
    }
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot
    // be used in a function that returns a mesh.
    EXPECT_TRUE(mesh->SetVertices(positions.data(), positions.size()));
    if (withNormals)
    {
        EXPECT_TRUE(mesh->SetNormals(normals.data(), normals.size()));
    }
    EXPECT_TRUE(mesh->SetColorsRGBA32(colors.data(), colors.size()));
    EXPECT_TRUE(mesh->SetBoneWeights(skin.data(), skin.size()));
    EXPECT_TRUE(mesh->SetIndicesUInt16(indices.data(), indices.size(), 0, false));
    Matrix4x4f bindPoses[2];
    // A bind pose undoes its bone's rest position. Bone 0 rests at x = -0.8, so the pose adds 0.8:
    // a vertex at -0.8 goes to 0 in bone space and the bone brings it back to -0.8. Bone 1 rests
    // at the origin and needs no change, so the unbent arm skins to exactly the mesh.
    bindPoses[0].SetTranslate(Vector3f(0.8f, 0, 0));
    bindPoses[1].SetIdentity();
    mesh->SetBindPoses(bindPoses, 2);
    return mesh;
}

class SkinnedWorld : public RendererWorld
{
public:
    // The two bones are separate objects without a parent, so turning or moving one does not carry
    // the other along. The lower bone stays at the origin, where the elbow is.
    Arm MakeArm(Mesh* mesh)
    {
        Arm arm;
        arm.mesh = Keep(mesh);
        arm.upper = MakeGameObject({}, "Upper").QueryComponent<Transform>();
        arm.lower = MakeGameObject({}, "Lower").QueryComponent<Transform>();
        arm.upper->SetLocalPosition(Vector3f(-0.8f, 0, 0));
        arm.renderer = MakeGameObject({"SkinnedMeshRenderer"}, "Arm").QueryComponent<SkinnedMeshRenderer>();
        // The bones must be set, and the upper one placed, before the mesh: assigning the mesh
        // computes the bounds at once, from the bones as they are at that moment.
        arm.renderer->SetBones({arm.upper, arm.lower});
        arm.renderer->SetMesh(mesh);
        return arm;
    }

    // Turns the forearm 90 degrees about the elbow, taking (x, y) to (-y, x): its end at (0.8,
    // 0.05) goes to (-0.05, 0.8). Only the transform changes; vertices and bounds follow when the
    // renderer is next skinned.
    static void Bend(Arm& arm) { arm.lower->SetLocalRotation(ZRotation(kPI / 2)); }
};

class SkinnedRenderer : public ::testing::Test, public SkinnedWorld
{
protected:
    void SetUp() override { BeginWorld(); }
    void TearDown() override
    {
        EndWorld();
        // The blend weight function is global and one test installs one that reads a local
        // variable, so it must not outlive that test.
        SkinnedMeshRenderer::SetQualityBlendWeightsFunction(nullptr);
    }
};

// Compares corners instead of centre and extent, so the expected values can be read straight off
// the arm's coordinates.
void ExpectBox(const AABB& box, const Vector3f& min, const Vector3f& max)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        EXPECT_NEAR(Axis(box.GetMin(), axis), Axis(min, axis), 1e-5) << "axis " << axis;
        EXPECT_NEAR(Axis(box.GetMax(), axis), Axis(max, axis), 1e-5) << "axis " << axis;
    }
}

// A centre and extent of zero is what the renderer reports when its preparation failed.
void ExpectEmptyBoxAtOrigin(const SkinnedMeshRenderer& renderer)
{
    EXPECT_EQ(renderer.GetSkinnedBounds().m_Center, Vector3f::zero);
    EXPECT_EQ(renderer.GetSkinnedBounds().m_Extent, Vector3f::zero);
}

const char kBindPoseMismatch[] = "Number of bind poses doesn't match number of bones in skinned mesh.";
} // namespace

TEST_F(SkinnedRenderer, BoundsAreComputedOnceThenKeptUnlessUpdatedOffscreen)
{
    Arm arm = MakeArm(MakeArmMesh());
    // Made at run time: the mesh assignment computed the bounds at once, and
    // unseen, the renderer is not on the skinning list.
    EXPECT_FALSE(arm.renderer->AreSkinnedBoundsDirty());
    ExpectBox(arm.renderer->GetSkinnedBounds(), Vector3f(-0.8f, -0.05f, 0), Vector3f(0.8f, 0.05f, 0));
    EXPECT_FALSE(arm.renderer->IsOnSkinningList());

    // Bent and skinned again: the bounds are kept...
    Bend(arm);
    SkinnedMeshRenderer::UpdateAllSkinning();
    ExpectBox(arm.renderer->GetSkinnedBounds(), Vector3f(-0.8f, -0.05f, 0), Vector3f(0.8f, 0.05f, 0));

    // ... unless the renderer updates off-screen: then every pass recomputes them.
    arm.renderer->SetUpdateWhenOffscreen(true);
    // Changing the setting takes effect on the list immediately, without waiting for a visibility
    // message.
    EXPECT_TRUE(arm.renderer->IsOnSkinningList());
    SkinnedMeshRenderer::UpdateAllSkinning();
    // The upper arm still reaches from x = -0.8 and down to y = -0.05. The forearm now points up:
    // its corner (0.8, -0.05) lands at (0.05, 0.8), which supplies both maxima.
    ExpectBox(arm.renderer->GetSkinnedBounds(), Vector3f(-0.8f, -0.05f, 0), Vector3f(0.05f, 0.8f, 0));

    // World bounds: moved and rotated by the game object, never scaled.
    Transform& transform = *arm.renderer->GetGameObject()->QueryComponent<Transform>();
    transform.SetLocalScale(Vector3f(2, 2, 2));
    transform.SetLocalPosition(Vector3f(1, 0, 0));
    transform.SetLocalRotation(ZRotation(kPI));
    SkinnedMeshRenderer::UpdateAllSkinning();
    AABB world;
    arm.renderer->GetWorldAABB(world);
    // The bones did not move: neither did the skinned arm in the world.
    ExpectBox(world, Vector3f(-0.8f, -0.05f, 0), Vector3f(0.05f, 0.8f, 0));
    // The local box is the world box seen from the game object, without its scale. Moving back by
    // 1 and turning by 180 degrees gives x' = 1 - x and y' = -y, so x from -0.8 to 0.05 becomes
    // 0.95 to 1.8, and y from -0.05 to 0.8 becomes -0.8 to 0.05. The scale of 2 would have halved
    // these numbers.
    ExpectBox(arm.renderer->GetSkinnedBounds(), Vector3f(0.95f, -0.8f, 0), Vector3f(1.8f, 0.05f, 0));
}

TEST_F(SkinnedRenderer, TheSkinningListFollowsVisibilityAndTheOffscreenSetting)
{
    Arm arm = MakeArm(MakeArmMesh());
    SkinnedMeshRenderer& renderer = *arm.renderer;
    GameObject& gameObject = *renderer.GetGameObject();
    gameObject.SendMessage(kBecameVisible);
    EXPECT_TRUE(renderer.IsSeenByCamera());
    EXPECT_TRUE(renderer.IsOnSkinningList());
    gameObject.SendMessage(kBecameInvisible);
    EXPECT_FALSE(renderer.IsSeenByCamera());
    EXPECT_FALSE(renderer.IsOnSkinningList());

    // Updating off-screen: on the list while unseen, and the visibility
    // messages only change what the renderer knows.
    renderer.SetUpdateWhenOffscreen(true);
    EXPECT_TRUE(renderer.IsOnSkinningList());
    gameObject.SendMessage(kBecameVisible);
    gameObject.SendMessage(kBecameInvisible);
    EXPECT_TRUE(renderer.IsOnSkinningList());
    // Disabled, it stays on the list until the membership is evaluated again...
    renderer.SetEnabled(false);
    gameObject.SendMessage(kBecameInvisible);
    EXPECT_TRUE(renderer.IsOnSkinningList());
    // The value is already true. The call is made for its side effect: the setter evaluates the
    // membership even when nothing changes, and the disabled renderer then drops out.
    renderer.SetUpdateWhenOffscreen(true);
    EXPECT_FALSE(renderer.IsOnSkinningList());
    // ... and deactivation always takes it off.
    renderer.SetEnabled(true);
    // Enabling alone is not relied on to put the renderer back; the setter is called again to
    // evaluate the membership.
    renderer.SetUpdateWhenOffscreen(true);
    ASSERT_TRUE(renderer.IsOnSkinningList());
    gameObject.Deactivate(kDeactivateNormally);
    EXPECT_FALSE(renderer.IsOnSkinningList());
}

TEST_F(SkinnedRenderer, FailedPreparationsLeaveTheEmptyBoxAndTryAgain)
{
    LogCapture log;
    // No skin.
    Mesh* plain = MakeQuadMesh(1, Rgb{255, 255, 255});
    Arm noSkin = MakeArm(plain);
    ExpectEmptyBoxAtOrigin(*noSkin.renderer);
    // After a failure the bounds stay dirty, which is what makes the next query or pass try again.
    EXPECT_TRUE(noSkin.renderer->AreSkinnedBoundsDirty());
    // Set to the value it already has, again only to evaluate the membership. The renderer is
    // unseen and does not update off-screen, so it is the dirty bounds that put it on the list.
    noSkin.renderer->SetUpdateWhenOffscreen(false);
    EXPECT_TRUE(noSkin.renderer->IsOnSkinningList());

    // Three bones, two bind poses: reported at every preparation.
    Arm mismatch = MakeArm(MakeArmMesh());
    // A mesh without a skin fails silently, and a well-formed arm reports nothing either, so
    // whatever is logged next comes from the mismatch.
    EXPECT_EQ(log.Count(), 0u);
    mismatch.renderer->SetBones({mismatch.upper, mismatch.lower, mismatch.lower});
    // Taking the mesh away and giving it back runs the assignment again, this time with the three
    // bones.
    mismatch.renderer->SetMesh(nullptr);
    mismatch.renderer->SetMesh(mismatch.mesh);
    EXPECT_TRUE(log.Contains(kBindPoseMismatch));
    ExpectEmptyBoxAtOrigin(*mismatch.renderer);
    const std::size_t reports = log.Count();
    AABB box;
    // The bounds are still dirty, so the query prepares once more and adds exactly one report. The
    // count is taken just before, which keeps the check independent of how many reports the
    // assignments made.
    mismatch.renderer->GetLocalAABB(box);
    EXPECT_EQ(log.Count(), reports + 1);

    // No bone resolves: not skinned. Only the first missing: the identity stands in.
    Arm missing = MakeArm(MakeArmMesh());
    missing.renderer->SetBones({PPtr<Transform>(), PPtr<Transform>()});
    missing.renderer->SetMesh(nullptr);
    missing.renderer->SetMesh(missing.mesh);
    ExpectEmptyBoxAtOrigin(*missing.renderer);
    missing.renderer->SetBones({PPtr<Transform>(), missing.lower});
    // The failed assignment left the bounds dirty, so this query alone recomputes them with the
    // new bones; the mesh need not be assigned again.
    missing.renderer->GetLocalAABB(box);
    // With the identity in place of bone 0, only its bind pose moves the upper arm: x = -0.8
    // becomes 0 and -0.4 becomes 0.4. The elbow averages 0.8 and 0 to 0.4, and the forearm still
    // ends at 0.8, so the box runs from 0 to 0.8.
    ExpectBox(box, Vector3f(0, -0.05f, 0), Vector3f(0.8f, 0.05f, 0));

    // A skin naming a bone past the renderer's bones is refused, not read.
    Arm short_ = MakeArm(MakeArmMesh());
    Matrix4x4f pose = Matrix4x4f::identity;
    short_.renderer->SetBones({short_.upper});
    // One bone and one bind pose agree in number, so the mismatch check passes and the failure
    // must come from the skin, whose forearm vertices still name bone 1.
    short_.mesh->SetBindPoses(&pose, 1);
    log.Clear();
    short_.renderer->SetMesh(nullptr);
    short_.renderer->SetMesh(short_.mesh);
    EXPECT_TRUE(log.Contains("names bone 1, but the skinned mesh renderer has 1 bones"));
    ExpectEmptyBoxAtOrigin(*short_.renderer);
}

TEST_F(SkinnedRenderer, BonesPerVertexFollowTheQualityLevelWhenAutomatic)
{
    Arm arm = MakeArm(MakeArmMesh());
    int blendWeights = 2;
    // A lambda without captures is needed to convert to a plain function pointer, so the local is
    // reached through a static pointer. It is assigned on its own line because a static's
    // initializer runs only once, while each run of the test has a new local.
    static int* current = nullptr;
    current = &blendWeights;
    SkinnedMeshRenderer::SetQualityBlendWeightsFunction([] { return *current; });
    // Quality 0 means automatic: the count comes from the installed function, and it is asked
    // again at each call, so the change to 4 below shows without touching the renderer. Any other
    // quality overrides it.
    EXPECT_EQ(arm.renderer->GetQuality(), 0);
    EXPECT_EQ(arm.renderer->GetBonesPerVertex(), 2);
    blendWeights = 4;
    EXPECT_EQ(arm.renderer->GetBonesPerVertex(), 4);
    arm.renderer->SetQuality(1);
    EXPECT_EQ(arm.renderer->GetBonesPerVertex(), 1);

    // An unknown count is reported and skins nothing.
    LogCapture log;
    arm.renderer->SetQuality(3);
    EXPECT_TRUE(log.Contains("quality 3"));
    // The bounds from the earlier assignment are still valid, so the mesh is assigned afresh to
    // force a preparation with the unknown count.
    arm.renderer->SetMesh(nullptr);
    arm.renderer->SetMesh(arm.mesh);
    ExpectEmptyBoxAtOrigin(*arm.renderer);
}

TEST_F(SkinnedRenderer, StoresItsFieldsAfterTheRendererAndRegistersTheClass)
{
    Arm arm = MakeArm(MakeArmMesh());
    EXPECT_EQ(arm.renderer->GetClassID(), 137);
    EXPECT_EQ(arm.renderer->GetRendererType(), kRendererSkinnedMesh);
    EXPECT_TRUE(arm.renderer->GetSkinNormals());
    TypeTree tree;
    TypeTreeTransfer transfer(tree, 0, arm.renderer, sizeof(SkinnedMeshRenderer));
    arm.renderer->DoTypeTreeTransfer(transfer);
    EXPECT_EQ(tree.m_Type, "SkinnedMeshRenderer");
    EXPECT_EQ(tree.m_Version, 2);
    // The expected fields in stored order. Of the two adjacent bools only the second carries the
    // alignment flag.
    const StoredField own[] = {{"m_Quality", "int", 0x800},
                               {"m_UpdateWhenOffscreen", "bool", 0x800},
                               {"m_SkinNormals", "bool", 0x800 | kAlignBytesFlag},
                               {"m_Mesh", "PPtr<Mesh>", 0},
                               {"m_Bones", "vector", 1}};
    ExpectOwnFields(tree, own);
}

TEST_F(SkinnedRenderer, ReadsItsSettingsBackAndTheOldMeshFieldName)
{
    Arm arm = MakeArm(MakeArmMesh());
    // Each value differs from what a new renderer has (0, false and true), so a field that was
    // skipped while reading would be noticed.
    arm.renderer->SetQuality(2);
    arm.renderer->SetUpdateWhenOffscreen(true);
    arm.renderer->SetSkinNormals(false);
    const std::vector<UInt8> bytes = serializetest::WriteObject(*arm.renderer);
    TypeTree tree = serializetest::GenerateTypeTree(*arm.renderer);
    // Only the description is renamed; the bytes stay as written. Together they stand for data
    // stored under the old name, which the tolerant reader has to match to the mesh field.
    for (TypeTree& child : tree.m_Children)
    {
        if (child.m_Name == "m_Mesh")
            child.m_Name = "m_LodMesh";
    }
    SkinnedMeshRenderer* loaded = NewObject<SkinnedMeshRenderer>();
    ASSERT_TRUE(serializetest::ReadObjectTolerantly(*loaded, tree, bytes));
    EXPECT_EQ(loaded->GetQuality(), 2);
    EXPECT_TRUE(loaded->GetUpdateWhenOffscreen());
    EXPECT_FALSE(loaded->GetSkinNormals());
    EXPECT_EQ(loaded->GetMesh(), arm.mesh);
    ASSERT_EQ(loaded->GetBones().size(), 2u);
    EXPECT_EQ(loaded->GetBones()[1].GetInstanceID(), arm.lower->GetInstanceID());

    // A stored quality the skinning does not know is reported when loaded.
    {
        // SetQuality reports the unknown value by itself. This inner capture takes that report, so
        // the one opened below sees only what loading produces.
        LogCapture quiet;
        arm.renderer->SetQuality(3);
    }
    const std::vector<UInt8> three = serializetest::WriteObject(*arm.renderer);
    LogCapture log;
    ASSERT_TRUE(serializetest::ReadObject<StreamReadTransfer>(*loaded, three));
    // Reading the bytes does not include this step here, so the test calls it as a load would.
    loaded->OnAfterLoad(0);
    EXPECT_TRUE(log.Contains("quality 3"));
    // Made directly with NewObject and not handed to the world through Keep, so it is destroyed by
    // hand.
    DestroyObjectLocked(loaded);
}

namespace
{
// Adds colours, texture coordinates and tangents to the arm.
Mesh* MakeFullArmMesh()
{
    // The colours already come from MakeArmMesh; only texture coordinates and tangents are added
    // here, one per existing vertex.
    Mesh* mesh = MakeArmMesh();
    const std::vector<Vector2f> uv(mesh->GetVertexCount(), Vector2f(0.5f, 0.5f));
    const std::vector<Vector4f> tangents(mesh->GetVertexCount(), Vector4f(1, 0, 0, -1));
    EXPECT_TRUE(mesh->SetUV(uv.data(), uv.size()));
    EXPECT_TRUE(mesh->SetTangents(tangents.data(), tangents.size()));
    return mesh;
}

class SkinnedBuffers : public SkinnedRenderer
{
protected:
    void SetUp() override
    {
        // The buffer source is in place before the world begins and is removed only after it has
        // ended, so renderers find it throughout their lives, including while they are destroyed.
        SetVertexBufferSource(&buffers);
        SkinnedRenderer::SetUp();
    }
    void TearDown() override
    {
        SkinnedRenderer::TearDown();
        SetVertexBufferSource(nullptr);
    }

    // Prepares and finishes one job for the channels, keeping its layout.
    static SkinningJob Prepare(SkinnedMeshRenderer& renderer, UInt32 channels)
    {
        SkinningJob job;
        EXPECT_TRUE(renderer.PrepareSkinningJob(channels, job, true));
        SkinMesh(job);
        renderer.FinishSkinningJob(job);
        // The matrix array is the caller's to free, and only after SkinMesh has read it and the
        // renderer has finished the job. Clearing the pointer keeps the returned copy from
        // carrying a dangling one; use that copy for its layout values only.
        delete[] job.boneMatrices;
        job.boneMatrices = nullptr;
        return job;
    }

    MemoryBuffers buffers;
};
} // namespace

TEST_F(SkinnedBuffers, TheBufferLayoutDecidesWhatIsSkinnedAndWhatIsCopied)
{
    struct Case
    {
        const char* name;
        UInt32 channels;
        int stride, skinnedBytes, copyBytes, tangentOffset;
        bool tangents;
    };
    // The bounds query at the mesh assignment already asked for V, N and UV.
    const Case cases[] = {
        {"position, normal, uv", kV | kN | kUV, 32, 24, 8, 32, false},
        {"and tangent", kV | kN | kUV | kT, 48, 24, 8, 32, true},
        {"and colour", kV | kN | kC | kUV, 36, 24, 12, 36, false},
    };
    // The sizes follow from 12 bytes each for position and normal, 4 for colour, 8 for texture
    // coordinate and 16 for tangent. With a tangent the stride is 48, of which 48 - 24 - 16 = 8
    // are copied. Without one, the tangent offset equals the stride, just past the vertex.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new arm for each case, because the channels a renderer was asked for accumulate and
        // would widen the layout of the next case.
        Arm arm = MakeArm(MakeFullArmMesh());
        const SkinningJob job = Prepare(*arm.renderer, c.channels);
        EXPECT_TRUE(job.writesVertexBuffer);
        EXPECT_EQ(job.destinationStride, c.stride);
        EXPECT_EQ(job.normalOffset, 12);
        EXPECT_EQ(job.skinnedBytes, c.skinnedBytes);
        EXPECT_EQ(job.copyBytes, c.copyBytes);
        EXPECT_EQ(job.tangentOffset, c.tangentOffset);
        EXPECT_TRUE(job.skinNormals);
        EXPECT_EQ(job.skinTangents, c.tangents);
    }

    // Normals not skinned: transformed when the buffers are rebuilt, copied
    // from the undeformed source otherwise.
    Arm arm = MakeArm(MakeFullArmMesh());
    arm.renderer->SetSkinNormals(false);
    Bend(arm);
    // Asking for the colour changes the layout, so the buffers are rebuilt and this first job
    // transforms the normals despite the setting. The second request finds the same layout and
    // copies them: the skinned bytes shrink to 12 and the copied ones become 36 - 12 = 24.
    EXPECT_TRUE(Prepare(*arm.renderer, kV | kN | kC | kUV).skinNormals);
    const SkinningJob copied = Prepare(*arm.renderer, kV | kN | kC | kUV);
    EXPECT_FALSE(copied.skinNormals);
    EXPECT_EQ(copied.skinnedBytes, 12);
    EXPECT_EQ(copied.copyBytes, 24);
    VertexBufferData mapped;
    ASSERT_TRUE(arm.renderer->GetVertexBuffer()->MapVertexStream(mapped));
    arm.renderer->GetVertexBuffer()->UnmapVertexStream();
    // The forearm's last vertex: moved by the bend, its normal as stored.
    const auto* last = static_cast<const UInt8*>(mapped.channels[0]) + 9 * mapped.strides[0];
    // Vertex 9 rests at (0.8, 0.05), and the bend takes it to (-0.05, 0.8). Wrapping the point in
    // a box without extent reuses the comparison with tolerance.
    ExpectBox(AABB(ReadVector(last), Vector3f::zero), Vector3f(-0.05f, 0.8f, 0), Vector3f(-0.05f, 0.8f, 0));
    EXPECT_EQ(ReadVector(last + 12), Vector3f(0, 0, 1));
}

namespace
{
// Records what the renderer hands over and does no simulation. The vertex pointers belong to the
// renderer and are only tested for null.
class FakeCloth : public SkinnedClothLink
{
public:
    void SetSkinnedVertices(UInt8* p, UInt8* n, UInt8*, int s) override
    {
        positions = p;
        normals = n;
        stride = s;
    }
    // Keeps a balance, not a flag: a reason added twice or removed twice shows as 2 or -1.
    void AddPauseReason(bool add) override { pauses += add ? 1 : -1; }

    UInt8* positions = nullptr;
    UInt8* normals = nullptr;
    int stride = 0;
    int pauses = 0;
};

// 32 pixels over 2 units make a pixel 1/16 of a unit wide, so the arm, 0.1 across, covers about
// 1.6 pixels.
constexpr int kArmImageSize = 32;

class SkinnedDrawing : public GfxDeviceGL, public SkinnedWorld
{
protected:
    void SetUp() override
    {
        GfxDeviceGL::SetUp();
        BeginWorld();
    }
    void TearDown() override
    {
        // The world ends first, while the device still exists for the renderers being destroyed.
        EndWorld();
        GfxDeviceGL::TearDown();
    }

    // Orthographic over [-1, 1]^3, black, with the renderer drawn in white.
    std::vector<UInt8> Draw(SkinnedMeshRenderer& renderer, const ChannelAssigns& channels)
    {
        Matrix4x4f projection;
        projection.SetOrtho(-1, 1, -1, 1, -1, 1);
        device->SetProjectionMatrix(projection);
        device->SetViewMatrix(Matrix4x4f::identity);
        device->SetWorldMatrix(Matrix4x4f::identity);
        device->SetViewport(0, 0, kArmImageSize, kArmImageSize);
        device->Clear(kClearColor | kClearDepth, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        renderer.Render(0, channels);
        std::vector<UInt8> pixels(kArmImageSize * kArmImageSize * 4);
        EXPECT_TRUE(device->ReadScreenPixels(0, 0, kArmImageSize, kArmImageSize, pixels.data()));
        return pixels;
    }
    // Row 0 is at y = -1. For (0, 0.6) the column is 16 and the row 25, since 1.6 * 0.5 * 32 =
    // 25.6 is cut off, so the byte read is (25 * 32 + 16) * 4 = 3264. One colour component is
    // enough for white on black. Both coordinates must be at least -1 and below 1, as 1 would
    // index past the image.
    static bool Lit(const std::vector<UInt8>& pixels, float x, float y)
    {
        const int px = static_cast<int>((x + 1.0f) * 0.5f * kArmImageSize);
        const int py = static_cast<int>((y + 1.0f) * 0.5f * kArmImageSize);
        return pixels[(py * kArmImageSize + px) * 4] > 128;
    }
    static ChannelAssigns PositionAndColor()
    {
        ChannelAssigns channels;
        // The first argument is the mesh channel, 0 for position and 2 for colour; these are the
        // channels that end up in the renderer's channel mask.
        channels.Bind(0, 1);
        channels.Bind(2, 2);
        return channels;
    }
};
} // namespace

TEST_F(SkinnedDrawing, AnArmBentAtTheElbowDrawsTheBendWithOneTwoAndFourBones)
{
    Arm arm = MakeArm(MakeArmMesh());
    Bend(arm);
    for (int bones : {1, 2, 4})
    {
        SCOPED_TRACE(testing::Message() << bones << " bones per vertex");
        arm.renderer->SetQuality(bones);
        arm.renderer->GetGameObject()->SendMessage(kBecameVisible);
        const std::vector<UInt8> image = Draw(*arm.renderer, PositionAndColor());
        // The three points tell the poses apart: the upper arm is lit either way, the point above
        // the elbow only when bent, and the point to its right only when straight.
        EXPECT_TRUE(Lit(image, -0.5f, 0.0f));
        EXPECT_TRUE(Lit(image, 0.0f, 0.6f));
        EXPECT_FALSE(Lit(image, 0.6f, 0.0f));
        // Later frames skin through the per-frame pass; the picture stays.
        SkinnedMeshRenderer::UpdateAllSkinning();
        EXPECT_EQ(Draw(*arm.renderer, PositionAndColor()), image);
    }
}

namespace
{
// Installed while it lives.
class FrameClock : public TimeManagerInterface
{
public:
    FrameClock() { SetTimeManagerInterface(this); }
    // Clears the global pointer so that it does not refer to a destroyed clock.
    ~FrameClock() override { SetTimeManagerInterface(nullptr); }
    double GetCurTime() const override { return 0; }
    float GetDeltaTime() const override { return 0; }
    int GetFrameCount() const override { return frame; }
    // Advanced by the test itself; the time stands still, so only the frame number tells two draws
    // apart.
    int frame = 1;
};
} // namespace

// A draw skins at once only for channels the buffer lacks, a skin gone stale
// (the renderer was just seen) or a changed mesh; otherwise, however many
// frames went by, it shows the per-frame pass's last skinning.
TEST_F(SkinnedDrawing, ADrawSkinsAtOnceOnlyForMissingChannelsAStaleSkinOrAChangedMesh)
{
    FrameClock clock;
    Arm arm = MakeArm(MakeArmMesh());
    const auto straighten = [&] { arm.lower->SetLocalRotation(ZRotation(0)); };
    // Requires exactly one of the two forearm positions to be lit, so a blank image or a smeared
    // arm fails here instead of passing for a straight one.
    const auto showsBent = [&](const ChannelAssigns& channels)
    {
        const std::vector<UInt8> image = Draw(*arm.renderer, channels);
        EXPECT_NE(Lit(image, 0.0f, 0.6f), Lit(image, 0.6f, 0.0f));
        return Lit(image, 0.0f, 0.6f);
    };
    arm.renderer->GetGameObject()->SendMessage(kBecameVisible);
    EXPECT_FALSE(showsBent(PositionAndColor()));
    Bend(arm);
    ++clock.frame;
    // The bones are bent and the frame has advanced, yet the draw shows the old pose: neither is a
    // reason to skin.
    EXPECT_FALSE(showsBent(PositionAndColor()));
    SkinnedMeshRenderer::UpdateAllSkinning();
    EXPECT_TRUE(showsBent(PositionAndColor()));

    // Seen again: stale.
    straighten();
    arm.renderer->GetGameObject()->SendMessage(kBecameInvisible);
    arm.renderer->GetGameObject()->SendMessage(kBecameVisible);
    EXPECT_FALSE(showsBent(PositionAndColor()));
    // The mesh changed.
    Bend(arm);
    // Bent again without telling the renderer, so the picture stays straight until the message
    // below. Each step starts from the opposite pose, which makes fresh skinning distinguishable
    // from an old buffer.
    EXPECT_FALSE(showsBent(PositionAndColor()));
    arm.renderer->GetGameObject()->SendMessage(kDidModifyMesh);
    EXPECT_TRUE(showsBent(PositionAndColor()));
    // A channel the buffer lacks.
    straighten();
    ChannelAssigns withTangents = PositionAndColor();
    withTangents.Bind(5, 13);
    // The buffer still held the bent arm, so a straight picture proves that the missing tangent
    // channel caused new skinning.
    EXPECT_FALSE(showsBent(withTangents));
}

TEST_F(SkinnedDrawing, TheChannelMaskGrowsWithTheDrawsAndACarriesRoomForClothNormals)
{
    Arm arm = MakeArm(MakeArmMesh());
    SkinnedMeshRenderer& renderer = *arm.renderer;
    renderer.GetGameObject()->SendMessage(kBecameVisible);
    // The bounds query at the mesh assignment asked for what the mesh has of
    // position, normal and texture coordinates.
    EXPECT_EQ(renderer.GetChannelMask(), kV | kN);
    // The draw adds the colour to the mask. Channels are only ever added in this test: the later
    // draw without tangents leaves the tangent bit set, so the layout does not flip between draws
    // with different needs.
    Draw(renderer, PositionAndColor());
    EXPECT_EQ(renderer.GetChannelMask(), kV | kN | kC);
    ChannelAssigns withTangents = PositionAndColor();
    withTangents.Bind(5, 13);
    Draw(renderer, withTangents);
    EXPECT_EQ(renderer.GetChannelMask(), kV | kN | kC | kT);
    Draw(renderer, PositionAndColor());
    EXPECT_EQ(renderer.GetChannelMask(), kV | kN | kC | kT);

    // A simulating cloth reads normals at the normal offset: they are asked
    // for, and a mesh without them hands the cloth none rather than writing
    // normals into a layout that has no room for them.
    Arm clothArm = MakeArm(MakeArmMesh(false));
    FakeCloth cloth;
    // The cloth is linked before the renderer is seen and drawn, so its need for normals is part
    // of the very first layout.
    clothArm.renderer->SetSkinnedCloth(&cloth);
    clothArm.renderer->GetGameObject()->SendMessage(kBecameVisible);
    const std::vector<UInt8> image = Draw(*clothArm.renderer, PositionAndColor());
    EXPECT_TRUE(Lit(image, -0.5f, 0.0f));
    EXPECT_TRUE(Lit(image, 0.6f, 0.0f));
    EXPECT_EQ(clothArm.renderer->GetChannelMask(), kV | kN | kC);
    // The cloth receives its vertices only in the pass below, with the world playing;
    // PrepareAllSkinning and FinishAllSkinning must be called as a pair.
    SetWorldPlaying(true);
    SkinnedMeshRenderer::PrepareAllSkinning(true);
    EXPECT_NE(cloth.positions, nullptr);
    EXPECT_EQ(cloth.normals, nullptr);
    // 12 bytes of position and 4 of colour. The mask contains the normal, but the mesh has none,
    // so it takes no room in the vertex.
    EXPECT_EQ(cloth.stride, 16);
    SkinnedMeshRenderer::FinishAllSkinning(true);
    // Unseen, the cloth pauses once; seen again it wakes.
    clothArm.renderer->GetGameObject()->SendMessage(kBecameInvisible);
    // Sent twice on purpose: the second message must not add another pause, just as the second
    // kBecameVisible must not take the balance to -1.
    clothArm.renderer->GetGameObject()->SendMessage(kBecameInvisible);
    EXPECT_EQ(cloth.pauses, 1);
    clothArm.renderer->GetGameObject()->SendMessage(kBecameVisible);
    clothArm.renderer->GetGameObject()->SendMessage(kBecameVisible);
    EXPECT_EQ(cloth.pauses, 0);
    SetWorldPlaying(false);
    // The cloth is a local and dies before TearDown destroys the renderer, so the link has to be
    // cut here.
    clothArm.renderer->SetSkinnedCloth(nullptr);
}
