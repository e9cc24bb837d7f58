// The mesh asset built by code: setters and their refusals, indices and
// triangles, bounds and normals, copies, reduced skins, what its users hear,
// and the repair of damaged stored data.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Filters/Mesh/MeshDrawing.h"
#include "Runtime/GfxDevice/opengl/VBO.h"
#include "Tests/Runtime/Filters/Mesh/MeshTestSupport.h"
#include "Tests/TestSupport/LogCapture.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using meshtest::TestMesh;

namespace
{
// Starts with a space because the tests put "Mesh." and the channel name in front of it.
const char kMismatch[] =
    " is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.";

// The x coordinate is the index itself, so no two positions are equal and a shifted or truncated
// copy shows up in a comparison.
std::vector<Vector3f> Positions(size_t count)
{
    std::vector<Vector3f> positions;
    for (size_t i = 0; i < count; ++i)
        positions.emplace_back(float(i), float(i % 7), -float(i % 3));
    return positions;
}

// A unit quad in the z = 0 plane as two triangles.
void MakeQuad(Mesh& mesh)
{
    const Vector3f positions[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const UInt16 indices[] = {0, 1, 2, 0, 2, 3};
    // The vertices go first because indices are checked against them. A failed assertion leaves
    // only this helper, and the calling test carries on.
    ASSERT_TRUE(mesh.SetVertices(positions, 4));
    ASSERT_TRUE(mesh.SetIndicesUInt16(indices, 6, 0, false));
}

// Returns the list by value so that it can stand directly in a comparison; a strip comes back as
// separate triangles.
std::vector<UInt32> Triangles(const Mesh& mesh, size_t subMesh)
{
    std::vector<UInt32> triangles;
    mesh.GetTriangles(triangles, subMesh);
    return triangles;
}

// Counts what the mesh tells it, and may leave the mesh's user list when told.
class MeshUser : public Component
{
    MIVRA_DECLARE_OBJECT_CLASS(MeshUser, Component, 191)
public:
    MeshUser(BaseAllocator* allocator, ObjectCreationMode mode) : Component(allocator, mode) {}

    // Passed to the class macro below as its initialisation callback; without these registrations
    // the messages would not reach the counters.
    static void InitializeClass()
    {
        RegisterMessageHandler<&MeshUser::OnDidModifyMesh>(kDidModifyMesh);
        RegisterMessageHandler<&MeshUser::OnDidModifyMeshBounds>(kDidModifyMeshBounds);
        RegisterMessageHandler<&MeshUser::OnDidModifyMeshDelete>(kDidModifyMeshDelete);
    }
    void OnDidModifyMesh()
    {
        // Counted before leaving, so the message that makes the user leave is still included.
        ++modified;
        if (leaveWhenTold)
            node.Unlink();
    }
    void OnDidModifyMeshBounds() { ++boundsModified; }
    void OnDidModifyMeshDelete() { ++deleted; }

    // Links this user into one mesh's list at a time; it carries the object pointer through which
    // the mesh reaches the user.
    ListNode<Object> node{this};
    bool leaveWhenTold = false;
    int modified = 0;
    int boundsModified = 0;
    int deleted = 0;
};
MIVRA_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(MeshUser, kConcreteClass, &MeshUser::InitializeClass, nullptr)

class MeshUsers : public ::testing::Test
{
protected:
    // The classes have to be registered before a test creates objects of them with NewObject.
    void SetUp() override { StartObjectModel<GameObject, Component, Mesh, MeshUser>(); }
    MeshUser* NewUser(Mesh& mesh)
    {
        // The fixture keeps the user for TearDown, while the mesh only gets its list node.
        MeshUser* user = NewObject<MeshUser>();
        m_Users.push_back(user);
        mesh.AddObjectUser(user->node);
        return user;
    }
    // Runs after the test body, so a mesh local to the test is already gone and its deletion
    // message has reached users that still exist.
    void TearDown() override
    {
        for (MeshUser* user : m_Users)
            DestroyObjectLocked(user);
    }

    std::vector<MeshUser*> m_Users;
};

// An intermediate renderer that forgets its mesh when told.
struct IntermediateUser : IntermediateMeshUser
{
    void OnMeshChanged() override { ++changed; }
    void OnMeshDeleted() override
    {
        // The pointer is set by the test, not by the mesh, so a null here proves that the deletion
        // call arrived.
        mesh = nullptr;
        node.Unlink();
    }
    ListNode<IntermediateMeshUser> node{this};
    Mesh* mesh = nullptr;
    int changed = 0;
};
} // namespace

TEST(Mesh, ANewMeshHasOneEmptySubMeshAndNothingToDraw)
{
    TestMesh mesh;
    ASSERT_EQ(mesh.GetSubMeshCount(), 1u);
    EXPECT_EQ(mesh.GetSubMesh(0), SubMesh());
    EXPECT_TRUE(mesh.m_Use16BitIndices);
    // Starts at 99 so that the zero expected below must have been written by GetVBO.
    UInt32 missing = 99;
    EXPECT_EQ(mesh.GetVBO(kMeshChannelVertex, missing), nullptr);
    EXPECT_EQ(missing, 0u);

    // No sub-meshes at all is a permitted state; Clear does not keep it but goes back to the
    // single empty sub-mesh of a new mesh.
    mesh.SetSubMeshCount(0);
    EXPECT_EQ(mesh.GetSubMeshCount(), 0u);
    mesh.Clear();
    EXPECT_EQ(mesh.GetSubMeshCount(), 1u);
}

TEST(Mesh, ChannelsWrittenInPlaceTakeTheStorageOfAMeshGone)
{
    constexpr size_t kCount = 20000;
    auto gone = std::make_unique<TestMesh>();
    gone->BeginChannelWrite(kMeshChannelVertex | kMeshChannelNormal | kMeshChannelColor, kCount);
    // These pointers are kept only to compare addresses. After the reset below they must not be
    // read through.
    const Vector3f* vertexStorage = gone->m_Vertices.data();
    const Vector3f* normalStorage = gone->m_Normals.data();
    gone.reset();

    // Fewer vertices and other channels: only the fitting storage is taken,
    // every channel has the new count or nothing, and what is written stays.
    TestMesh mesh;
    // The earlier mesh had positions, normals and colours. The first two are asked for again and
    // fit, UVs have no predecessor, and colours are not requested and so stay empty.
    mesh.BeginChannelWrite(kMeshChannelVertex | kMeshChannelNormal | kMeshChannelUV, kCount - 10);
    EXPECT_EQ(mesh.m_Vertices.data(), vertexStorage);
    EXPECT_EQ(mesh.m_Normals.data(), normalStorage);
    EXPECT_EQ(mesh.m_Vertices.size(), kCount - 10);
    EXPECT_EQ(mesh.m_Normals.size(), kCount - 10);
    EXPECT_EQ(mesh.m_UV.size(), kCount - 10);
    EXPECT_TRUE(mesh.m_Colors.empty());
    const std::vector<Vector3f> positions = Positions(kCount - 10);
    std::copy(positions.begin(), positions.end(), mesh.m_Vertices.begin());
    // The final count may be lower than the one begun with: 19990 entries were opened and 19980
    // are kept, so the last ten written positions are cut off in every channel.
    mesh.EndChannelWrite(kCount - 20, AABB(Vector3f::zero, Vector3f::one));
    EXPECT_EQ(mesh.m_Vertices, std::vector<Vector3f>(positions.begin(), positions.end() - 10));
    EXPECT_EQ(mesh.m_Normals.size(), kCount - 20);
}

TEST(Mesh, IndicesWrittenInPlaceTakeTheStorageOfAMeshGone)
{
    constexpr size_t kIndices = 3 * 12011;
    // With kIndicesWrittenByCaller a null index pointer is accepted: SetIndices sizes the buffer
    // and records the sub-mesh, and the caller fills in the bytes.
    const int flags =
        Mesh::kIndicesAre16Bit | Mesh::kKeepVertexRangeAndBounds | Mesh::kIndicesWrittenByCaller;
    const auto writeTriangles = [&](Mesh& mesh, size_t count)
    {
        // Beginning a channel write also drops the old indices, which is why the count is zero
        // before new ones are set.
        mesh.BeginChannelWrite(kMeshChannelVertex, 3);
        EXPECT_EQ(mesh.GetIndexCount(), 0u);
        mesh.EndChannelWrite(3, AABB(Vector3f::zero, Vector3f::one));
        ASSERT_TRUE(mesh.SetIndices(nullptr, count, 0, flags));
        for (size_t i = 0; i < count; ++i)
        {
            // Cycles through 0, 1, 2, the only valid values for three vertices. The buffer holds
            // bytes, so each index is copied to offset 2 * i.
            const UInt16 index = UInt16(i % 3);
            std::memcpy(mesh.m_IndexBuffer.data() + 2 * i, &index, 2);
        }
    };
    auto gone = std::make_unique<TestMesh>();
    writeTriangles(*gone, kIndices);
    // Address of the block that the next mesh is expected to take over; it is only compared, not
    // read.
    const UInt8* storage = gone->m_IndexBuffer.data();
    gone.reset();
    // Would take the freed block if the mesh had not kept it.
    const std::vector<UInt8> other(2 * kIndices);

    TestMesh mesh;
    // One triangle fewer than before, 36030 indices, so the old block is large enough and the
    // sub-mesh has 12010 triangles.
    writeTriangles(mesh, kIndices - 3);
    EXPECT_EQ(mesh.m_IndexBuffer.data(), storage);
    EXPECT_EQ(mesh.GetIndexCount(), kIndices - 3);
    EXPECT_EQ(mesh.GetSubMesh(0).triangleCount, kIndices / 3 - 1);
    // The last index is number 36029, and 36029 % 3 is 2.
    EXPECT_EQ(mesh.GetIndex(kIndices - 4), 2u);
    // A refill keeps its own storage.
    writeTriangles(mesh, kIndices);
    // Growing back to 36033 indices still fits the block first allocated for that many, so the
    // address does not change.
    EXPECT_EQ(mesh.m_IndexBuffer.data(), storage);
    EXPECT_EQ(mesh.GetIndexCount(), kIndices);
    mesh.Clear();
    EXPECT_EQ(mesh.GetIndexCount(), 0u);
}

TEST(Mesh, VertexCountsUpTo65535AreAcceptedAndLargerOnesRefused)
{
    TestMesh mesh;
    // 65535 vertices use the indices 0 to 65534, which all fit in 16 bits.
    const std::vector<Vector3f> most = Positions(65535);
    EXPECT_TRUE(mesh.SetVertices(most.data(), most.size()));
    LogCapture log;
    const std::vector<Vector3f> tooMany = Positions(65536);
    EXPECT_FALSE(mesh.SetVertices(tooMany.data(), tooMany.size()));
    EXPECT_TRUE(log.Contains("Mesh.vertices is too large. A mesh may not have more than 65000 vertices."));
    // The refused call leaves the vertices of the accepted one in place.
    EXPECT_EQ(mesh.GetVertexCount(), 65535u);
}

TEST(Mesh, ChannelSettersAcceptTheVertexCountOrNothing)
{
    // The contents do not matter here; only the counts passed with the arrays are tested.
    const Vector2f uv[4] = {};
    const ColorRGBA32 colors32[4] = {};
    const ColorRGBAf colors[4] = {};
    const Vector3f normals[4] = {};
    const Vector4f tangents[4] = {};
    const BoneInfluence weights[4] = {};
    struct Case
    {
        // Becomes part of the expected log message, so it must be spelled as the setter reports
        // it. Both colour setters fill the same channel and report the same name.
        const char* name;
        std::function<bool(Mesh&, size_t)> set;
        std::function<size_t(const Mesh&)> size;
    };
    const Case cases[] = {
        {"uv", [&](Mesh& m, size_t n) { return m.SetUV(uv, n); },
         [](const Mesh& m) { return m.m_UV.size(); }},
        {"uv1", [&](Mesh& m, size_t n) { return m.SetUV1(uv, n); },
         [](const Mesh& m) { return m.m_UV1.size(); }},
        {"colors", [&](Mesh& m, size_t n) { return m.SetColorsRGBA32(colors32, n); },
         [](const Mesh& m) { return m.m_Colors.size(); }},
        {"colors", [&](Mesh& m, size_t n) { return m.SetColors(colors, n); },
         [](const Mesh& m) { return m.m_Colors.size(); }},
        {"normals", [&](Mesh& m, size_t n) { return m.SetNormals(normals, n); },
         [](const Mesh& m) { return m.m_Normals.size(); }},
        {"tangents", [&](Mesh& m, size_t n) { return m.SetTangents(tangents, n); },
         [](const Mesh& m) { return m.m_Tangents.size(); }},
        {"boneWeights", [&](Mesh& m, size_t n) { return m.SetBoneWeights(weights, n); },
         [](const Mesh& m) { return m.m_Skin.size(); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each setter gets a fresh quad, so channels filled by an earlier case cannot influence
        // it.
        TestMesh mesh;
        MakeQuad(mesh);
        EXPECT_TRUE(c.set(mesh, 4));
        EXPECT_EQ(c.size(mesh), 4u);
        {
            LogCapture log;
            // The quad has four vertices, so three entries are refused and the four already stored
            // must survive.
            EXPECT_FALSE(c.set(mesh, 3));
            EXPECT_TRUE(log.Contains(std::string("Mesh.") + c.name + kMismatch));
            EXPECT_EQ(c.size(mesh), 4u);
        }
        // Zero is the one count accepted besides the vertex count; it removes the channel.
        EXPECT_TRUE(c.set(mesh, 0));
        EXPECT_EQ(c.size(mesh), 0u);
    }
}

TEST(Mesh, GrowingVerticesExtendsChannelsAndShrinkingBelowAnIndexIsRefused)
{
    TestMesh mesh;
    MakeQuad(mesh);
    // The last normal, tangent and skin entry differ from the ones before, so the checks below can
    // tell that growth repeats the last entry rather than another.
    const Vector3f normals[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 1, 0}};
    const Vector4f tangents[4] = {{1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, -1}};
    const Vector2f uv[4] = {{1, 1}, {1, 1}, {1, 1}, {1, 1}};
    const ColorRGBA32 colors[4] = {};
    BoneInfluence skin[4];
    skin[3].boneIndex[0] = 5;
    ASSERT_TRUE(mesh.SetNormals(normals, 4) && mesh.SetTangents(tangents, 4) && mesh.SetUV(uv, 4) &&
                mesh.SetColorsRGBA32(colors, 4) && mesh.SetBoneWeights(skin, 4));
    const std::vector<Vector3f> six = Positions(6);
    // Growing from four to six vertices adds entries 4 and 5 to each filled channel. Normals,
    // tangents and skin repeat entry 3, UVs get zero although the stored ones are 1, and colours
    // become opaque white. An empty channel stays empty.
    ASSERT_TRUE(mesh.SetVertices(six.data(), 6));
    EXPECT_EQ(mesh.m_Normals[5], normals[3]);
    EXPECT_EQ(mesh.m_Tangents[5], tangents[3]);
    EXPECT_EQ(mesh.m_Skin[5], skin[3]);
    EXPECT_EQ(mesh.m_UV[5], Vector2f(0, 0));
    EXPECT_EQ(mesh.m_Colors[5], ColorRGBA32(255, 255, 255, 255));
    EXPECT_TRUE(mesh.m_UV1.empty());

    LogCapture log;
    // The quad uses index 3, so at least four vertices are needed and three are refused.
    EXPECT_FALSE(mesh.SetVertices(six.data(), 3));
    EXPECT_TRUE(
        log.Contains("Mesh.vertices is too small. The supplied vertex array has less vertices than are "
                     "referenced by the triangles array."));
    EXPECT_EQ(mesh.GetVertexCount(), 6u);
}

TEST(Mesh, OnlyTheFirstVerticesOfAnEmptyMeshComputeTheBounds)
{
    TestMesh mesh;
    const Vector3f first[] = {{-1, 0, 0}, {1, 2, 0}};
    ASSERT_TRUE(mesh.SetVertices(first, 2));
    // The x range -1 to 1 and y range 0 to 2 give the centre (0, 1, 0). The extent is half the
    // size, hence (1, 1, 0).
    EXPECT_EQ(mesh.m_LocalAABB.m_Center, Vector3f(0, 1, 0));
    EXPECT_EQ(mesh.m_LocalAABB.m_Extent, Vector3f(1, 1, 0));
    const Vector3f later[] = {{5, 5, 5}, {6, 6, 6}, {7, 7, 7}};
    ASSERT_TRUE(mesh.SetVertices(later, 3));
    // The new vertices lie outside the old box, yet it stays. Callers who replace vertices have to
    // call RecalculateBounds or SetBounds themselves.
    EXPECT_EQ(mesh.m_LocalAABB.m_Center, Vector3f(0, 1, 0));
}

TEST(Mesh, IndexSetterRefusalsChangeNothing)
{
    // The first six entries suit five vertices; the final 9 does not, and is reached only by the
    // cases that use seven entries or start at the fifth.
    const UInt16 indices[] = {0, 1, 2, 2, 3, 4, 9};
    struct Case
    {
        const UInt16* indices;
        size_t count;
        size_t subMesh;
        int flags;
        // Null marks a case that must be accepted.
        const char* message;
    };
    const Case cases[] = {
        {nullptr, 3, 0, Mesh::kIndicesAre16Bit, "failed setting triangles. triangles is NULL"},
        {indices, 3, 1, Mesh::kIndicesAre16Bit, "Failed setting triangles. Submesh index is out of bounds."},
        {indices, 6, 0, Mesh::kIndicesAre16Bit | Mesh::kIndicesAreStrip, nullptr},
        {indices, 7, 0, Mesh::kIndicesAre16Bit,
         "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3."},
        {indices + 4, 3, 0, Mesh::kIndicesAre16Bit,
         "Failed setting triangles. Some indices are referencing out of bounds vertices."},
    };
    for (const Case& c : cases)
    {
        TestMesh mesh;
        const std::vector<Vector3f> positions = Positions(5);
        mesh.SetVertices(positions.data(), 5);
        LogCapture log;
        const bool done = mesh.SetIndices(c.indices, c.count, c.subMesh, c.flags);
        EXPECT_EQ(done, c.message == nullptr);
        if (c.message != nullptr)
        {
            // The seven-index case also contains the out-of-range 9, but the message about the
            // count is the one expected.
            EXPECT_TRUE(log.Contains(c.message)) << c.message;
            EXPECT_EQ(mesh.GetIndexCount(), 0u);
        }
    }
    // Seven strip indices are fine.
    TestMesh mesh;
    // Ten vertices bring index 9 into range, so only the length of the strip is tested.
    const std::vector<Vector3f> positions = Positions(10);
    mesh.SetVertices(positions.data(), 10);
    EXPECT_TRUE(mesh.SetIndicesUInt16(indices, 7, 0, true));
}

TEST(Mesh, StripsGiveTheirTrianglesWithTheStripsWinding)
{
    TestMesh mesh;
    const std::vector<Vector3f> positions = Positions(5);
    mesh.SetVertices(positions.data(), 5);
    const UInt16 strip[] = {0, 1, 2, 2, 3, 4};
    ASSERT_TRUE(mesh.SetIndicesUInt16(strip, 6, 0, true));
    // The windows are 0 1 2, 1 2 2, 2 2 3 and 2 3 4. The two with a repeated index are dropped;
    // the last has an odd position, so its first two indices are swapped to keep the winding,
    // giving 3 2 4.
    EXPECT_EQ(Triangles(mesh, 0), (std::vector<UInt32>{0, 1, 2, 3, 2, 4}));
    EXPECT_EQ(mesh.GetSubMesh(0).triangleCount, 2u);
    EXPECT_EQ(mesh.GetSubMesh(0).isTriStrip, 2u);
    std::vector<UInt32> stored;
    mesh.GetTriangleStrip(stored, 0);
    // The strip itself is returned as it was set, repeated index included.
    EXPECT_EQ(stored, (std::vector<UInt32>{0, 1, 2, 2, 3, 4}));
    // Collision data is kept as a plain triangle list even when the sub-mesh is a strip.
    EXPECT_EQ(mesh.m_CollisionTriangles, (std::vector<UInt32>{0, 1, 2, 3, 2, 4}));
    EXPECT_EQ(mesh.m_CollisionVertexCount, 5);

    const UInt16 plain[] = {0, 1, 2, 3};
    ASSERT_TRUE(mesh.SetIndicesUInt16(plain, 4, 0, true));
    // The second window, 1 2 3, has an odd position and comes out as 2 1 3.
    EXPECT_EQ(Triangles(mesh, 0), (std::vector<UInt32>{0, 1, 2, 2, 1, 3}));
    UInt32 triangle[3];
    ASSERT_TRUE(mesh.GetTriangle(1, triangle));
    EXPECT_EQ(triangle[0], 2u);
    // Four strip indices make two triangles, so number 2 is past the end and is reported by the
    // return value.
    EXPECT_FALSE(mesh.GetTriangle(2, triangle));

    LogCapture log;
    // Filled beforehand to show that a failed request empties the output instead of leaving old
    // values in it.
    std::vector<UInt32> out{7};
    mesh.GetTriangleStrip(out, 3);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(log.Contains("Failed getting triangles. Submesh index is out of bounds."));
}

TEST(Mesh, LongerIndicesOfOneSubMeshMoveTheNextOne)
{
    TestMesh mesh;
    const std::vector<Vector3f> positions = Positions(6);
    mesh.SetVertices(positions.data(), 6);
    mesh.SetSubMeshCount(2);
    const UInt32 first[] = {0, 1, 2};
    const UInt32 second[] = {3, 4, 5};
    ASSERT_TRUE(mesh.SetIndicesUInt32(first, 3, 0, false));
    ASSERT_TRUE(mesh.SetIndicesUInt32(second, 3, 1, false));
    const UInt32 longer[] = {0, 1, 2, 2, 1, 0};
    ASSERT_TRUE(mesh.SetIndicesUInt32(longer, 6, 0, false));
    // Six indices now precede the second sub-mesh. They are passed as 32-bit values but stored in
    // two bytes each, so it moves from byte 6 to byte 12.
    EXPECT_EQ(mesh.GetSubMesh(1).firstByte, 12u);
    EXPECT_EQ(Triangles(mesh, 1), (std::vector<UInt32>{3, 4, 5}));
    // The vertex range belongs to the sub-mesh's own indices, 3 to 5, and is not changed by the
    // move.
    EXPECT_EQ(mesh.GetSubMesh(1).firstVertex, 3u);
    EXPECT_EQ(mesh.GetSubMesh(1).vertexCount, 3u);
}

TEST(Mesh, RecalculatedNormalsAreAreaWeightedAndUnusedVerticesKeepZero)
{
    TestMesh mesh;
    // Two triangles meeting at a right angle along the x axis, one twice
    // the size of the other, and a vertex no triangle uses.
    const Vector3f positions[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 2}, {0, 0, 2}, {5, 5, 5}};
    const UInt16 indices[] = {0, 1, 2, 0, 3, 1};
    mesh.SetVertices(positions, 6);
    ASSERT_TRUE(mesh.SetIndicesUInt16(indices, 6, 0, false));
    mesh.RecalculateNormals();
    ASSERT_EQ(mesh.m_Normals.size(), 6u);
    // Vertex 2 belongs only to the first triangle and vertex 3 only to the second, so each has the
    // plain normal of its triangle.
    EXPECT_EQ(mesh.m_Normals[2], Vector3f(0, 0, 1));
    EXPECT_EQ(mesh.m_Normals[3], Vector3f(0, 1, 0));
    // (0, 0, 1) + (0, 2, 0), normalised.
    EXPECT_NEAR(mesh.m_Normals[0].y, 2 / std::sqrt(5.0f), 1e-6f);
    EXPECT_NEAR(mesh.m_Normals[0].z, 1 / std::sqrt(5.0f), 1e-6f);
    // The sum for an unused vertex is zero and is left so, rather than being divided by its
    // length.
    EXPECT_EQ(mesh.m_Normals[5], Vector3f::zero);
}

TEST(Mesh, TransformedCopiesNormaliseDirectionsAndZeroTinyOnes)
{
    TestMesh source;
    MakeQuad(source);
    // After the z scale of 4 the second normal has length 4e-6, which counts as zero; the others
    // are scaled back to length 1.
    const Vector3f normals[] = {{0, 0, 1}, {0, 0, 1e-6f}, {0, 0, 1}, {0, 0, 1}};
    const Vector4f tangents[] = {{1, 0, 0, -1}, {1e-6f, 0, 0, -1}, {1, 0, 0, 1}, {1, 0, 0, 1}};
    source.SetNormals(normals, 4);
    source.SetTangents(tangents, 4);
    Matrix4x4f matrix = Matrix4x4f::identity;
    matrix.Get(0, 0) = 2; // stretch x
    matrix.Get(2, 2) = 4;
    matrix.Get(1, 3) = 10; // move up
    TestMesh copy;
    copy.CopyTransformed(source, matrix);
    // The source vertex (1, 1, 0) becomes (1 * 2, 1 + 10, 0). The translation applies to positions
    // but not to normals or tangents.
    EXPECT_EQ(copy.m_Vertices[2], Vector3f(2, 11, 0));
    EXPECT_EQ(copy.m_Normals[0], Vector3f(0, 0, 1));
    EXPECT_EQ(copy.m_Normals[1], Vector3f::zero);
    EXPECT_EQ(copy.m_Tangents[0], Vector4f(1, 0, 0, -1));
    // The direction is zeroed, but the sign in w is carried over.
    EXPECT_EQ(copy.m_Tangents[1], Vector4f(0, 0, 0, -1));
    EXPECT_EQ(copy.m_IndexBuffer, source.m_IndexBuffer);
    // The box is copied as it is, not transformed, although the vertices have moved up by 10.
    EXPECT_EQ(copy.m_LocalAABB.m_Center, source.m_LocalAABB.m_Center);
}

TEST(Mesh, ReducedSkinsRenormaliseTwoBonesAndGiveAllToTheFirstWithoutWeight)
{
    TestMesh mesh;
    const Vector3f positions[2] = {};
    mesh.SetVertices(positions, 2);
    BoneInfluence skin[2];
    // The two-bone form takes the first two influences as stored, not the heaviest: 0.3 and 0.1
    // are divided by their sum 0.4, giving 0.75 and 0.25, while the 0.6 is dropped.
    skin[0] = {{0.3f, 0.1f, 0.6f, 0}, {4, 2, 7, 0}};
    // The first two weights sum to zero, so there is nothing to divide by and the first bone
    // receives the full weight.
    skin[1] = {{0, 0, 1, 0}, {3, 1, 8, 0}};
    mesh.SetBoneWeights(skin, 2);
    const auto* two = static_cast<const BoneInfluence2*>(mesh.GetReducedBoneInfluences(2));
    EXPECT_FLOAT_EQ(two[0].weight[0], 0.75f);
    EXPECT_FLOAT_EQ(two[0].weight[1], 0.25f);
    EXPECT_EQ(two[0].boneIndex[1], 2);
    EXPECT_EQ(two[1].weight[0], 1.0f);
    EXPECT_EQ(two[1].weight[1], 0.0f);
    // With one bone the result is a bare bone index per vertex, taken from the first influence.
    const auto* one = static_cast<const SInt32*>(mesh.GetReducedBoneInfluences(1));
    EXPECT_EQ(one[1], 3);
    // Four bones need no reduction, so the stored skin is returned without a copy.
    EXPECT_EQ(mesh.GetReducedBoneInfluences(4), mesh.m_Skin.data());
    mesh.SetBoneWeights(skin, 2);
    // New weights drop the cached reductions; otherwise a later request could return values of the
    // old skin.
    EXPECT_TRUE(mesh.m_CachedSkin2.empty() && mesh.m_CachedSkin1.empty());
}

TEST_F(MeshUsers, UsersHearChangesBoundsAndDeletion)
{
    auto mesh = std::make_unique<TestMesh>();
    MeshUser* user = NewUser(*mesh);
    IntermediateUser intermediate;
    intermediate.mesh = mesh.get();
    mesh->AddIntermediateUser(intermediate.node);

    MakeQuad(*mesh); // vertices of an empty mesh, then indices
    EXPECT_EQ(user->modified, 2);
    // Setting the first vertices and setting the indices each report new bounds as well as changed
    // contents.
    EXPECT_EQ(user->boundsModified, 2);
    const Vector2f uv[4] = {};
    mesh->SetUV(uv, 4);
    mesh->SetUV(uv, 0); // emptying tells nobody
    mesh->SetBindPoses(nullptr, 0);
    // Only the filled UV channel added to the count of two; clearing it and setting no bind poses
    // did not.
    EXPECT_EQ(user->modified, 3);
    mesh->RecalculateBounds();
    mesh->SetBounds(AABB(Vector3f::zero, Vector3f(1, 1, 1)));
    // Changing the bounds reports bounds only, so the count of modifications is not raised by
    // these two calls.
    EXPECT_EQ(user->boundsModified, 4);
    // The intermediate user has heard four changes, as many as the bounds messages and one more
    // than the content messages.
    EXPECT_EQ(intermediate.changed, 4);
    mesh->Clear();
    EXPECT_EQ(user->modified, 4);

    // Deletes the mesh while both users are alive, so its destructor has to notify them and take
    // the user out of its list.
    mesh.reset();
    EXPECT_EQ(user->deleted, 1);
    EXPECT_EQ(intermediate.mesh, nullptr);
    EXPECT_FALSE(user->node.IsInList());
}

TEST_F(MeshUsers, AUserMayLeaveWhileBeingTold)
{
    TestMesh mesh;
    MeshUser* leaving = NewUser(mesh);
    MeshUser* staying = NewUser(mesh);
    // This user unlinks its node while the mesh is going through the list, and the other one must
    // still be reached.
    leaving->leaveWhenTold = true;
    mesh.SetChannelsDirty(true, false);
    mesh.SetChannelsDirty(true, false);
    // It heard the first message and was out of the list for the second.
    EXPECT_EQ(leaving->modified, 1);
    EXPECT_EQ(staying->modified, 2);
}

TEST_F(MeshUsers, AnOwnerGetsItsOwnCopyOnce)
{
    MeshUser* owner = NewObject<MeshUser>();
    // The owner is not linked to any mesh, but TearDown still has to destroy it.
    m_Users.push_back(owner);
    Mesh* source = NewObject<Mesh>();
    source->SetName("Rock");
    MakeQuad(*source);
    LogCapture log;
    Mesh* copy = InstantiateMeshForOwner(source, owner);
    ASSERT_NE(copy, source);
    EXPECT_STREQ(copy->GetName(), "Rock Instance");
    EXPECT_EQ(copy->m_OwnerInstanceID, owner->GetInstanceID());
    EXPECT_EQ(copy->m_IndexBuffer, source->m_IndexBuffer);
    EXPECT_EQ(copy->m_Vertices, source->m_Vertices);
    // The copy already carries this owner's instance ID, so asking again returns it instead of
    // making another.
    EXPECT_EQ(InstantiateMeshForOwner(copy, owner), copy);
    EXPECT_EQ(log.Count(), 0u);

    // Outside play the copy is still made, with a report.
    SetWorldPlaying(false);
    // Without a source the owner gets a new empty mesh, which has the usual single sub-mesh.
    Mesh* fresh = InstantiateMeshForOwner(nullptr, owner);
    // The playing state is shared beyond this test, so it is put back before the checks.
    SetWorldPlaying(true);
    EXPECT_TRUE(log.Contains("Instantiating mesh due to calling MeshFilter.mesh during edit mode. This will "
                             "leak meshes. Please use MeshFilter.sharedMesh instead."));
    EXPECT_EQ(fresh->GetSubMeshCount(), 1u);
    EXPECT_EQ(fresh->m_OwnerInstanceID, owner->GetInstanceID());
    // The fixture destroys only its users, so the test has to destroy the three meshes itself.
    for (Mesh* mesh : {source, copy, fresh})
        DestroyObjectLocked(mesh);
}

TEST(Mesh, LoadedMeshesThatBreakTheSettersRulesAreRepaired)
{
    struct Case
    {
        const char* name;
        std::function<void(Mesh&)> damage;
        const char* message;
        std::function<void(const Mesh&)> check;
    };
    // Each case starts from the quad with four vertices and 12 index bytes, and writes fields
    // directly because the setters would refuse such data. A channel of the wrong length is
    // removed whole, neither cut nor padded.
    const Case cases[] = {
        {"short normals", [](Mesh& m) { m.m_Normals.resize(2); }, "normals do not match",
         [](const Mesh& m) { EXPECT_TRUE(m.m_Normals.empty()); }},
        {"long colours", [](Mesh& m) { m.m_Colors.resize(9); }, "colors do not match",
         [](const Mesh& m) { EXPECT_TRUE(m.m_Colors.empty()); }},
        {"short skin", [](Mesh& m) { m.m_Skin.resize(1); }, "bone weights do not match",
         [](const Mesh& m) { EXPECT_TRUE(m.m_Skin.empty()); }},
        {"index past the vertices", [](Mesh& m) { m.m_IndexBuffer[4] = 40; }, "indices reference vertices",
         [](const Mesh& m)
         {
             // One bad index empties the whole index buffer, not just the triangle that uses it.
             EXPECT_EQ(m.GetIndexCount(), 0u);
             EXPECT_EQ(m.GetSubMesh(0).indexCount, 0u);
         }},
        {"sub-mesh past the buffer", [](Mesh& m) { m.m_SubMeshes[0].indexCount = 9; },
         "outside the index buffer",
         [](const Mesh& m)
         {
             // Nine indices need 18 bytes and the buffer has 12. The sub-mesh is emptied, and its
             // start is placed at the end of the buffer.
             EXPECT_EQ(m.GetSubMesh(0).indexCount, 0u);
             EXPECT_EQ(m.GetSubMesh(0).firstByte, 12u);
         }},
        {"overlapping sub-meshes",
         [](Mesh& m)
         {
             SubMesh second = m.m_SubMeshes[0];
             // Bytes 6 to 11 are the second triangle of the first sub-mesh, so both claim them.
             second.firstByte = 6;
             second.indexCount = 3;
             m.m_SubMeshes.push_back(second);
         },
         "re-packed",
         [](const Mesh& m)
         {
             // Re-packing gives each sub-mesh its own bytes, 12 + 6 = 18, and both keep their
             // triangles.
             EXPECT_EQ(m.m_IndexBuffer.size(), 18u);
             EXPECT_EQ(m.GetSubMesh(1).firstByte, 12u);
             EXPECT_EQ(Triangles(m, 0), (std::vector<UInt32>{0, 1, 2, 0, 2, 3}));
             EXPECT_EQ(Triangles(m, 1), (std::vector<UInt32>{0, 2, 3}));
         }},
        {"odd index bytes", [](Mesh& m) { m.m_IndexBuffer.push_back(0); }, "ends inside an index",
         [](const Mesh& m) { EXPECT_EQ(m.m_IndexBuffer.size(), 12u); }},
        {"collision triangles past the vertices",
         [](Mesh& m)
         {
             m.m_CollisionTriangles = {0, 1, 70};
             m.m_CollisionVertexCount = 71;
         },
         "collision triangles",
         [](const Mesh& m)
         {
             // Index 70 does not exist among four vertices, so the list is built again from the
             // intact index buffer.
             EXPECT_EQ(m.m_CollisionTriangles, (std::vector<UInt32>{0, 1, 2, 0, 2, 3}));
             EXPECT_EQ(m.m_CollisionVertexCount, 4);
         }},
        {"too many vertices", [](Mesh& m) { m.m_Vertices.resize(70000); }, "more than 65535 vertices",
         [](const Mesh& m)
         {
             // Nothing is kept in this case; the mesh ends up like a new one.
             EXPECT_EQ(m.GetVertexCount(), 0u);
             EXPECT_EQ(m.GetSubMeshCount(), 1u);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestMesh mesh;
        MakeQuad(mesh);
        c.damage(mesh);
        // Capturing starts after the damage is done, so the messages come from the repair alone.
        LogCapture log;
        mesh.OnAfterLoad(1);
        EXPECT_TRUE(log.Contains(c.message));
        c.check(mesh);
    }

    // Sound 32-bit indices become 16-bit ones, which the device draws.
    TestMesh mesh;
    MakeQuad(mesh);
    const std::vector<UInt32> triangles = Triangles(mesh, 0);
    // The flag and the bytes have to change together. The sub-mesh still fits, since it starts at
    // byte 0 and counts indices, not bytes.
    mesh.m_Use16BitIndices = 0;
    mesh.m_IndexBuffer.assign(reinterpret_cast<const UInt8*>(triangles.data()),
                              reinterpret_cast<const UInt8*>(triangles.data() + triangles.size()));
    LogCapture log;
    mesh.OnAfterLoad(1);
    // Narrowing is a conversion and not a repair, so nothing is logged.
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_TRUE(mesh.m_Use16BitIndices);
    EXPECT_EQ(Triangles(mesh, 0), triangles);
}

namespace
{
// Records the index ranges it is asked to draw.
class RecordingVBO : public VBO
{
public:
    bool UpdateVertexData(const VertexBufferData&) override { return true; }
    void UpdateIndexData(const VertexBufferData&) override {}
    // Keeps only the first byte and the index count, the two values that decide which part of the
    // index buffer is read.
    void DrawVBO(const ChannelAssigns&, int firstIndexByte, int indexCount, int, int, int) override
    {
        draws.push_back({firstIndexByte, indexCount});
    }
    void DrawCustomIndexed(const ChannelAssigns&, const void*, int, int, int, int) override {}
    bool MapVertexStream(VertexBufferData&) override { return false; }
    void UnmapVertexStream() override {}
    bool GetVertexSource(VertexBufferData&) override { return false; }
    bool GetIndexSource(VertexBufferData&) override { return false; }

    std::vector<std::pair<int, int>> draws;
};
} // namespace

// A grid stored with two overlapping sub-meshes: once loaded, a longer first
// sub-mesh moves the second one along inside the buffer, its triangles kept;
// and whatever a sub-mesh claims, the device draws only inside the buffer.
TEST(Mesh, LoadedSubMeshesStayInsideTheIndexBufferWhenOneIsSet)
{
    TestMesh mesh;
    meshtest::MakeGrid(mesh, 3, 0);
    // Three by three vertices make four cells, so 8 triangles, 24 indices and 48 bytes.
    ASSERT_EQ(mesh.GetIndexCount(), 24u);
    SubMesh second = mesh.m_SubMeshes[0];
    // Twelve indices from byte 24 cover the second half of the first sub-mesh's 48 bytes.
    second.firstByte = 24;
    second.indexCount = 12;
    mesh.m_SubMeshes.push_back(second);
    // Read before loading, so the later comparison covers both the re-packing and the move.
    const std::vector<UInt32> secondTriangles = Triangles(mesh, 1);
    mesh.OnAfterLoad(1);

    std::vector<UInt32> longer = Triangles(mesh, 0);
    longer.insert(longer.end(), {0, 1, 2, 2, 1, 0});
    ASSERT_TRUE(mesh.SetIndicesUInt32(longer.data(), longer.size(), 0, false));
    const SubMesh& moved = mesh.GetSubMesh(1);
    // The first sub-mesh now has 24 + 6 = 30 indices of two bytes, so the second starts at byte
    // 60.
    EXPECT_EQ(moved.firstByte, 60u);
    EXPECT_LE(moved.firstByte + 2 * moved.indexCount, mesh.m_IndexBuffer.size());
    EXPECT_EQ(Triangles(mesh, 1), secondTriangles);

    // Written directly, past the setters and the repair on load, so that only the drawing code can
    // limit it.
    mesh.m_SubMeshes[1].indexCount = 1000;
    RecordingVBO vbo;
    DrawVBOSubMesh(vbo, mesh, ChannelAssigns(), 1, 0);
    ASSERT_EQ(vbo.draws.size(), 1u);
    // The buffer is 60 + 24 = 84 bytes long. From byte 60 that leaves 24 bytes, or 12 indices, of
    // the 1000 claimed.
    EXPECT_EQ(vbo.draws[0], std::make_pair(60, 12));
}
