// Combining meshes: strips joined by degenerate triangles, lists, channel
// defaults, matrices, skins and the refusals that leave the output alone.
#include "Runtime/Filters/Mesh/MeshCombiner.h"
#include "Tests/Runtime/Filters/Mesh/MeshTestSupport.h"
#include "Tests/TestSupport/LogCapture.h"

#include <gtest/gtest.h>
#include <memory>

using namespace meshtest;

namespace
{
// A mesh of `vertexCount` vertices along x whose sub-mesh 0 holds the indices.
std::unique_ptr<TestMesh> MakeMesh(size_t vertexCount, std::vector<UInt16> indices, bool strip)
{
    // The vertices all sit at y = 1, not 0, so a matrix with a y term visibly moves them; the
    // channel test relies on that.
    auto mesh = std::make_unique<TestMesh>();
    for (size_t i = 0; i < vertexCount; ++i)
        mesh->m_Vertices.push_back(Vector3f(static_cast<float>(i), 1, 0));
    const int flags = Mesh::kIndicesAre16Bit | (strip ? Mesh::kIndicesAreStrip : 0);
    // A non-fatal check, because gtest's ASSERT macros return without a value and can't be used in
    // a function that returns a mesh. An empty index list is expected to be accepted too; the
    // strip test passes one.
    EXPECT_TRUE(mesh->SetIndices(indices.data(), indices.size(), 0, flags));
    return mesh;
}

// Reads the whole index buffer across sub-meshes, so the joining indices between two strips show
// up here even though they belong to no sub-mesh when the strips are kept separate. Widened to 32
// bits for plain comparison with literals.
std::vector<UInt32> AllIndices(const Mesh& mesh)
{
    std::vector<UInt32> indices;
    for (size_t i = 0; i < mesh.GetIndexCount(); ++i)
        indices.push_back(mesh.GetIndex(i));
    return indices;
}

// Holds the bare pointer without owning the mesh, so the caller's unique_ptr has to outlive the
// combine call. Null is allowed and stands for an input that contributes nothing.
MeshCombineInput Input(const Mesh* mesh, SInt32 subMesh = 0, const Matrix4x4f& matrix = Matrix4x4f::identity)
{
    MeshCombineInput input;
    input.mesh = mesh;
    input.subMesh = subMesh;
    input.matrix = matrix;
    return input;
}
} // namespace

TEST(MeshCombiner, NothingToCombineGivesAnEmptyMesh)
{
    for (bool merge : {true, false})
    {
        TestMesh output;
        // Fills the output first, so the checks below prove that old vertices and normals are
        // cleared and not merely absent from the start.
        MakeGrid(output, 3, kGridAll);
        CombineMeshes({Input(nullptr)}, output, merge, false);
        EXPECT_EQ(output.GetVertexCount(), 0u);
        EXPECT_TRUE(output.m_Normals.empty());
        EXPECT_EQ(output.m_Use16BitIndices, 1);
        // Merging yields one sub-mesh even with no input, while separate mode yields one per
        // contributing mesh, here none. The check is fatal because GetSubMesh(0) follows.
        ASSERT_EQ(output.GetSubMeshCount(), merge ? 1u : 0u);
        if (merge)
        {
            // With no list among the inputs the result stays a strip, even when it is empty.
            EXPECT_EQ(output.GetSubMesh(0).isTriStrip, 1u);
            EXPECT_EQ(output.GetSubMesh(0).indexCount, 0u);
        }
    }
}

TEST(MeshCombiner, StripsAreJoinedKeepingEachStripsWinding)
{
    struct Case
    {
        std::vector<UInt16> first, second;
        std::vector<UInt32> joined;
    };
    // The second strip's indices move up by 4, the vertex count of the first mesh. Triangles in a
    // strip alternate winding by position, so the second strip must start at an even one. After
    // four indices, 3 and 4 are added and it starts at 6; after three, 2, 4 and 4 are added and it
    // starts at 6 again.
    const Case cases[] = {
        // Even length: the last index and the next first once each.
        {{0, 1, 2, 3}, {0, 1, 2}, {0, 1, 2, 3, 3, 4, 4, 5, 6}},
        // Odd length: the next first twice more.
        {{0, 1, 2}, {0, 1, 2, 3}, {0, 1, 2, 2, 4, 4, 4, 5, 6, 7}},
        // An empty strip adds nothing.
        {{}, {0, 1, 2}, {4, 5, 6}},
    };
    for (const Case& c : cases)
    {
        auto a = MakeMesh(4, c.first, true);
        auto b = MakeMesh(4, c.second, true);
        TestMesh merged;
        // The null entry in the middle must neither shift the vertex offset nor add joining
        // indices.
        CombineMeshes({Input(a.get()), Input(nullptr), Input(b.get())}, merged, true, false);
        EXPECT_EQ(AllIndices(merged), c.joined);
        ASSERT_EQ(merged.GetSubMeshCount(), 1u);
        const SubMesh& sub = merged.GetSubMesh(0);
        EXPECT_EQ(sub.isTriStrip, 1u);
        EXPECT_EQ(sub.indexCount, c.joined.size());
        // Counts the vertices of both meshes even when the first strip is empty: vertices are
        // copied whole, whatever the indices use.
        EXPECT_EQ(sub.vertexCount, 8u);
        // The joining triangles are left out of the count. Nine strip indices span seven
        // triangles, but the first case expects only the sum of its two sources.
        EXPECT_EQ(sub.triangleCount, a->GetSubMesh(0).triangleCount + b->GetSubMesh(0).triangleCount);
        // The joined strip draws exactly the triangles of its parts.
        std::vector<UInt32> expected, part, actual;
        a->GetTriangles(expected, 0);
        b->GetTriangles(part, 0);
        for (UInt32 index : part)
            expected.push_back(index + 4);
        merged.GetTriangles(actual, 0);
        EXPECT_EQ(actual, expected);

        TestMesh separate;
        CombineMeshes({Input(a.get()), Input(b.get())}, separate, false, false);
        EXPECT_EQ(AllIndices(separate), c.joined);
        ASSERT_EQ(separate.GetSubMeshCount(), 2u);
        const SubMesh& second = separate.GetSubMesh(1);
        // Two bytes per index. In the first case (9 - 3) * 2 = 12, so the second sub-mesh begins
        // after the joining indices; with an empty first strip it begins at 0.
        EXPECT_EQ(second.firstByte, 2 * (c.joined.size() - c.second.size()));
        EXPECT_EQ(second.indexCount, c.second.size());
        EXPECT_EQ(second.firstVertex, 4u);
        EXPECT_EQ(second.vertexCount, 4u);
        EXPECT_EQ(second.triangleCount, b->GetSubMesh(0).triangleCount);
    }
}

TEST(MeshCombiner, AnyListMakesEveryContributionAList)
{
    auto strip = MakeMesh(4, {0, 1, 2, 3}, true);
    auto list = MakeMesh(3, {2, 1, 0}, false);
    TestMesh merged;
    CombineMeshes({Input(strip.get()), Input(list.get())}, merged, true, false);
    // The strip 0, 1, 2, 3 unrolls to 0, 1, 2 and 2, 1, 3, the second triangle having its first
    // two indices swapped to keep the winding. The list 2, 1, 0 is moved up by 4 in its own order.
    EXPECT_EQ(AllIndices(merged), (std::vector<UInt32>{0, 1, 2, 2, 1, 3, 6, 5, 4}));
    const SubMesh& sub = merged.GetSubMesh(0);
    EXPECT_EQ(sub.isTriStrip, 0u);
    EXPECT_EQ(sub.triangleCount, 3u);
    EXPECT_EQ(sub.vertexCount, 7u);
    // Centre and extent: x runs from 0 to 3 at a constant y of 1.
    EXPECT_EQ(sub.localAABB, AABB(Vector3f(1.5f, 1, 0), Vector3f(1.5f, 0, 0)));

    TestMesh separate;
    CombineMeshes({Input(strip.get()), Input(list.get())}, separate, false, false);
    ASSERT_EQ(separate.GetSubMeshCount(), 2u);
    // The strip grew from four to six indices when unrolled, and six 16-bit indices take 12 bytes.
    // Lists need no joining indices between them.
    EXPECT_EQ(separate.GetSubMesh(1).firstByte, 12u);
    EXPECT_EQ(separate.GetSubMesh(1).indexCount, 3u);
    EXPECT_EQ(separate.GetSubMesh(1).firstVertex, 4u);
    EXPECT_EQ(separate.GetSubMesh(1).isTriStrip, 0u);
}

TEST(MeshCombiner, ChannelsOfInputsWithoutThemGetDefaults)
{
    auto plain = MakeMesh(2, {0, 1, 1}, false);
    auto full = MakeMesh(1, {0, 0, 0}, false);
    full->m_Normals = {Vector3f(1, 0, 0)};
    full->m_Tangents = {Vector4f(0, 0, 1, -1)};
    full->m_UV = {Vector2f(0.5f, 0.25f)};
    full->m_UV1 = {Vector2f(2, 3)};
    full->m_Colors = {ColorRGBA32(1, 2, 3, 4)};
    full->m_CollisionTriangles = {0, 0, 0};
    plain->m_CollisionTriangles = {1, 0, 1};
    // A stored channel shorter than the vertices counts as missing.
    plain->m_UV = {Vector2f(9, 9)};
    // A quarter turn about z, scaled by 2 and moved.
    Matrix4x4f m = Matrix4x4f::identity;
    // Maps x to 10 - 2y and y to 2x, so the second mesh's vertex (0, 1, 0) lands on (8, 0, 0).
    m.Get(0, 0) = 0;
    m.Get(0, 1) = -2;
    m.Get(1, 0) = 2;
    m.Get(1, 1) = 0;
    m.Get(2, 2) = 2;
    m.Get(0, 3) = 10;
    TestMesh output;
    CombineMeshes({Input(plain.get()), Input(full.get(), 0, m)}, output, true, true);
    EXPECT_EQ(output.m_Vertices, (std::vector<Vector3f>{{0, 1, 0}, {1, 1, 0}, {8, 0, 0}}));
    ASSERT_EQ(output.m_Normals.size(), 3u);
    EXPECT_EQ(output.m_Normals[0], Vector3f(0, 1, 0));
    // The normal (1, 0, 0) turns to point along y and is brought back to unit length despite the
    // scale of 2.
    EXPECT_NEAR(output.m_Normals[2].y, 1.0f, 1e-6f);
    EXPECT_NEAR(Magnitude(output.m_Normals[2]), 1.0f, 1e-6f);
    // The default tangent is (1, 0, 0, 1). The supplied one lies on the turning axis, so its
    // direction stays, its length returns to 1 and its w of -1 is kept.
    EXPECT_EQ(output.m_Tangents, (std::vector<Vector4f>{{1, 0, 0, 1}, {1, 0, 0, 1}, {0, 0, 1, -1}}));
    EXPECT_EQ(output.m_UV, (std::vector<Vector2f>{{0, 0}, {0, 0}, {0.5f, 0.25f}}));
    EXPECT_EQ(output.m_UV1[2], Vector2f(2, 3));
    EXPECT_EQ(output.m_Colors,
              (std::vector<ColorRGBA32>{{255, 255, 255, 255}, {255, 255, 255, 255}, {1, 2, 3, 4}}));
    EXPECT_TRUE(output.m_Skin.empty());
    // Collision triangles are offset like the ordinary indices: the second mesh's zeros become 2,
    // after the two vertices of the first.
    EXPECT_EQ(output.m_CollisionTriangles, (std::vector<UInt32>{1, 0, 1, 2, 2, 2}));
    EXPECT_EQ(output.m_CollisionVertexCount, 3);
    EXPECT_EQ(output.m_LocalAABB, AABB(Vector3f(4, 0.5f, 0), Vector3f(4, 0.5f, 0)));
    EXPECT_TRUE(output.AreVerticesDirty());
}

TEST(MeshCombiner, BoneIndicesFollowTheBindPosesBeforeThem)
{
    auto first = MakeMesh(1, {0, 0, 0}, false);
    auto unskinned = MakeMesh(1, {0, 0, 0}, false);
    auto second = MakeMesh(1, {0, 0, 0}, false);
    BoneInfluence influence;
    influence.weight[0] = 1;
    influence.boneIndex[0] = 1;
    first->m_Skin = {influence};
    first->m_BindPose.resize(3, Matrix4x4f::identity);
    second->m_Skin = {influence};
    second->m_BindPose.resize(2, Matrix4x4f::identity);
    second->m_BindPose[0].Get(0, 3) = 7;
    TestMesh output;
    CombineMeshes({Input(first.get()), Input(unskinned.get()), Input(second.get())}, output, true, false);
    ASSERT_EQ(output.m_Skin.size(), 3u);
    EXPECT_EQ(output.m_Skin[0].boneIndex[0], 1);
    EXPECT_EQ(output.m_Skin[1], BoneInfluence());
    // Bone 1 becomes 4 because the first mesh brought three bind poses. The unskinned mesh between
    // them gets a default influence and adds no bind poses, so it shifts nothing.
    EXPECT_EQ(output.m_Skin[2].boneIndex[0], 4);
    ASSERT_EQ(output.m_BindPose.size(), 5u);
    EXPECT_EQ(output.m_BindPose[3].Get(0, 3), 7.0f);
}

TEST(MeshCombiner, RefusedInputsLeaveTheOutputUntouched)
{
    auto strip = MakeMesh(3, {0, 1, 2}, true);
    auto list = MakeMesh(3, {0, 1, 2}, false);
    auto large = MakeMesh(40000, {0, 1, 2}, false);
    struct Case
    {
        const char* message;
        std::vector<MeshCombineInput> inputs;
    };
    TestMesh output;
    // A 3 by 3 grid: nine vertices and eight triangles, hence the 24 indices checked after each
    // refusal.
    MakeGrid(output, 3, kGridAll);
    // A bad sub-mesh index is reported with its number when only strips come in, but without it
    // when a list precedes the bad entry. The texts differ right after "range", so neither can
    // match the other.
    const Case cases[] = {
        {"Output mesh can't be the same as one of the input meshes!", {Input(strip.get()), Input(&output)}},
        {"Submesh index out of range: 1!", {Input(strip.get()), Input(strip.get(), 1)}},
        {"Submesh index out of range: -1!", {Input(strip.get(), -1)}},
        {"Submesh index out of range!", {Input(list.get()), Input(strip.get(), 3)}},
        {"Combining meshes gives 80000 vertices; a mesh may not have more than 65535.",
         {Input(large.get()), Input(large.get())}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        // Made anew for each case, so a message from an earlier one can't satisfy the check.
        LogCapture log;
        CombineMeshes(c.inputs, output, true, true);
        EXPECT_TRUE(log.Contains(c.message));
        EXPECT_EQ(output.GetVertexCount(), 9u);
        EXPECT_EQ(output.m_Normals.size(), 9u);
        EXPECT_EQ(output.GetIndexCount(), 24u);
    }
    // Up to the limit is combined.
    auto rest = MakeMesh(65535 - 40000, {0, 1, 2}, false);
    // 40000 + 25535 is exactly 65535 vertices. The last index is 2 + 40000 = 40002, which also
    // shows that offsets above the signed 16-bit range survive.
    CombineMeshes({Input(large.get()), Input(rest.get())}, output, true, false);
    EXPECT_EQ(output.GetVertexCount(), 65535u);
    EXPECT_EQ(AllIndices(output).back(), 40002u);
}
