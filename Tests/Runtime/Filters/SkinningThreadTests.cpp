// The per-frame skinning of many renderers sharing one mesh, as jobs on the
// scheduler's workers, gives what the same pass gives on the calling thread.
#include "Runtime/Filters/SkinnedMeshRenderer.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Tests/Runtime/Filters/RendererTestSupport.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace renderertest;

namespace
{
// Each pass skins 24 x 400 = 9600 vertices, since a strip has two vertices per column.
const int kRenderers = 24;
const int kColumns = 200;

// A strip of kColumns x 2 vertices along x, blended over three bones.
Mesh* MakeStrip()
{
    Mesh* mesh = NewObject<Mesh>();
    std::vector<Vector3f> positions, normals;
    std::vector<BoneInfluence> skin;
    std::vector<UInt16> indices;
    for (int column = 0; column < kColumns; ++column)
    {
        for (float y : {0.0f, 0.1f})
        {
            positions.emplace_back(0.01f * column, y, 0.0f);
            normals.emplace_back(0.0f, 0.0f, 1.0f);
            BoneInfluence influence;
            // Neighbouring columns lean on different bones: column 0 blends bones 0 and 1, column
            // 2 blends 2 and 0. The two weights add up to one.
            influence.boneIndex[0] = column % 3;
            influence.boneIndex[1] = (column + 1) % 3;
            influence.weight[0] = 0.7f;
            influence.weight[1] = 0.3f;
            skin.push_back(influence);
        }
        if (column > 0)
        {
            // The lower vertex of the previous column. Column 1 gives base 0 and the triangles 0,
            // 2, 3 and 0, 3, 1; column 199 gives 396, so the highest index is 399.
            const auto base = static_cast<UInt16>(2 * column - 2);
            for (int i : {0, 2, 3, 0, 3, 1})
                indices.push_back(static_cast<UInt16>(base + i));
        }
    }
    // EXPECT rather than ASSERT here, because a fatal assertion returns without a value and this
    // helper returns the mesh.
    EXPECT_TRUE(mesh->SetVertices(positions.data(), positions.size()));
    EXPECT_TRUE(mesh->SetNormals(normals.data(), normals.size()));
    EXPECT_TRUE(mesh->SetBoneWeights(skin.data(), skin.size()));
    EXPECT_TRUE(mesh->SetIndicesUInt16(indices.data(), indices.size(), 0, false));
    const Matrix4x4f poses[3] = {Matrix4x4f::identity, Matrix4x4f::identity, Matrix4x4f::identity};
    mesh->SetBindPoses(poses, 3);
    return mesh;
}

struct Snapshot
{
    std::vector<UInt8> vertices;
    AABB bounds;
};

// Copies the bytes out, so that a snapshot keeps its values when later passes skin the renderer
// again. The length is stride times vertex count, which takes in whatever shares the first
// channel's stride.
Snapshot Take(SkinnedMeshRenderer& renderer)
{
    VertexBufferData mapped;
    EXPECT_TRUE(renderer.GetVertexBuffer()->MapVertexStream(mapped));
    renderer.GetVertexBuffer()->UnmapVertexStream();
    Snapshot snapshot;
    const auto* first = static_cast<const UInt8*>(mapped.channels[0]);
    snapshot.vertices.assign(first, first + mapped.strides[0] * mapped.vertexCount);
    snapshot.bounds = renderer.GetSkinnedBounds();
    return snapshot;
}

class SkinningThreads : public RendererTest
{
protected:
    void SetUp() override
    {
        // The source is set before the base class starts and cleared only after it has shut down,
        // so the base class has it throughout.
        SetVertexBufferSource(&buffers);
        RendererTest::SetUp();
    }
    void TearDown() override
    {
        RendererTest::TearDown();
        SetVertexBufferSource(nullptr);
    }

    MemoryBuffers buffers;
};
} // namespace

TEST_F(SkinningThreads, JobsOnTheWorkersSkinAsTheCallingThreadDoes)
{
    Mesh* mesh = Keep(MakeStrip());
    std::vector<SkinnedMeshRenderer*> renderers;
    for (int r = 0; r < kRenderers; ++r)
    {
        std::vector<PPtr<Transform>> bones;
        for (int b = 0; b < 3; ++b)
        {
            Transform& bone = *MakeGameObject({}, "Bone").QueryComponent<Transform>();
            // Every bone of every renderer gets its own angle, from 0 to 0.05 x 71 = 3.55, so
            // output swapped between renderers would show up as a difference.
            const float angle = 0.05f * static_cast<float>(r * 3 + b);
            bone.SetLocalRotation(Quaternionf(0.0f, 0.0f, std::sin(angle), std::cos(angle)));
            bone.SetLocalPosition(Vector3f(0.0f, 0.2f * b, 0.01f * r));
            bones.emplace_back(&bone);
        }
        auto* renderer = MakeGameObject({"SkinnedMeshRenderer"}).QueryComponent<SkinnedMeshRenderer>();
        // Even renderers use quality 2 and odd ones 4, so one pass mixes both.
        renderer->SetQuality(r % 2 == 0 ? 2 : 4);
        renderer->SetBones(bones);
        renderer->SetMesh(mesh);
        // Off-screen updates: every pass also recomputes the bounds.
        renderer->SetUpdateWhenOffscreen(true);
        renderers.push_back(renderer);
    }
    // The reference pass must run before CreateJobScheduler; after it, both sides of the
    // comparison would come from jobs.
    SkinnedMeshRenderer::UpdateAllSkinning();
    std::vector<Snapshot> alone;
    for (SkinnedMeshRenderer* renderer : renderers)
        alone.push_back(Take(*renderer));

    CreateJobScheduler();
    ASSERT_NE(GetJobScheduler(), nullptr);
    // No bone moves between frames, so each pass has to reproduce the same snapshots.
    for (int frame = 0; frame < 3; ++frame)
    {
        SkinnedMeshRenderer::UpdateAllSkinning();
        for (int r = 0; r < kRenderers; ++r)
        {
            const Snapshot threaded = Take(*renderers[r]);
            // Bytes are compared without a tolerance: a float that differs in its last bit fails.
            EXPECT_EQ(threaded.vertices, alone[r].vertices) << "renderer " << r;
            EXPECT_EQ(threaded.bounds, alone[r].bounds) << "renderer " << r;
        }
    }
    // Reached even after a mismatch, since the checks in the loop are not fatal. The scheduler is
    // global and would otherwise outlive this test.
    DestroyJobScheduler();
}
