// Processor skinning in one run: 100k vertices with four bones each in the
// 32-byte layout of position, normal and one texture coordinate through the
// SSE2 loop against the same job through the kernel the dispatcher picks;
// and the per-frame skinning of 64 renderers of 10k vertices on the job
// scheduler's workers against the same pass on the calling thread alone.
#include "Runtime/BaseClasses/BaseClassesRegistration.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Filters/SkinnedMeshRenderer.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GfxDevice/VertexBufferSource.h"
#include "Runtime/GfxDevice/opengl/NullVBO.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Runtime/Utilities/ProcessorCount.h"
#include "Tests/TestSupport/ObjectModel/NewObject.h"
#include "Tests/TestSupport/ObjectModel/ObjectModelStartUp.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
// Times the same skinning work in pairs of cases, so that each figure has its counterpart in the
// same run. The first pair calls SkinMesh on one shared job and differs only in the global
// fast-path switch; the second calls SkinnedMeshRenderer::UpdateAllSkinning on one shared crowd
// and differs only in whether a job scheduler exists. Both sets of data are function-local
// statics, built by the first case that asks for them, outside its timed loop. The switch and the
// scheduler outlive a case unless it undoes them, so each case that changes one restores it at its
// end.
const int kVertices = 100000;
const int kBones = 16;
const int kRenderers = 64;
const int kRendererVertices = 10000;

// The quaternion (0, sin a, 0, cos a) has unit length for every a and turns by 2a about y: i = 5
// gives a = 0.5, a turn of one radian, and the offset (0.5, 0, -0.25). A negative i gives the
// opposite turn and offset, which is not the exact inverse, so the product with BoneMatrix(i) is
// the identity only for i = 0.
Matrix4x4f BoneMatrix(int i)
{
    const float angle = 0.1f * static_cast<float>(i);
    Matrix4x4f m;
    m.SetTR(Vector3f(0.1f * i, 0.0f, -0.05f * i), Quaternionf(0.0f, std::sin(angle), 0.0f, std::cos(angle)));
    return m;
}

// Steps of 5 modulo 16 give four different bones for any v from 0 up: v = 14 yields 14, 3, 8 and
// 13. The weights are 0.4 and three times 0.2, so they add up to 1.
BoneInfluence InfluenceOf(int v)
{
    BoneInfluence influence;
    for (int i = 0; i < 4; ++i)
    {
        influence.boneIndex[i] = (v + i * 5) % kBones;
        influence.weight[i] = i == 0 ? 0.4f : 0.2f;
    }
    return influence;
}

// One 100k-vertex job and its buffers, 16-byte aligned.
struct LargeJob
{
    // Two Vector4f make one 32-byte vertex, hence the doubled sizes.
    LargeJob() : source(kVertices * 2), destination(kVertices * 2)
    {
        for (int b = 0; b < kBones; ++b)
        {
            bones.push_back(BoneMatrix(b));
            bindPoses.push_back(BoneMatrix(-b));
        }
        for (int v = 0; v < kVertices; ++v)
        {
            skin.push_back(InfluenceOf(v));
            const float x = static_cast<float>(v % 317) * 0.01f;
            // The fields straddle the two vectors: floats 0 to 2 are the position (x, 0.5x, 1),
            // floats 3 to 5 the normal (0, 0, 1), and floats 6 and 7 the texture coordinate (x,
            // 0.5).
            source[2 * v] = Vector4f(x, 0.5f * x, 1.0f, 0.0f);
            source[2 * v + 1] = Vector4f(0.0f, 1.0f, x, 0.5f);
        }
        job.rootMatrix = Matrix4x4f::identity;
        // The job keeps raw pointers into the vectors, so they are taken only after the filling is
        // done; growing a vector later would leave them dangling.
        job.boneMatrices = bones.data();
        job.bindPoses = bindPoses.data();
        job.boneCount = kBones;
        job.bonesPerVertex = 4;
        job.influences = skin.data();
        job.source = reinterpret_cast<const UInt8*>(source.data());
        job.destination = reinterpret_cast<UInt8*>(destination.data());
        job.sourceStride = job.destinationStride = 32;
        // The normal follows three position floats, 12 bytes in. Skinning covers the 24 bytes of
        // position and normal, and the remaining 8 are copied, which together fill the stride of
        // 32.
        job.normalOffset = 12;
        job.skinnedBytes = 24;
        job.copyBytes = 8;
        job.skinNormals = true;
        job.vertexCount = kVertices;
    }

    std::vector<Matrix4x4f> bones;
    std::vector<Matrix4x4f> bindPoses;
    std::vector<BoneInfluence> skin;
    std::vector<Vector4f> source;
    std::vector<Vector4f> destination;
    SkinningJob job;
};

LargeJob& GetLargeJob()
{
    static LargeJob large;
    return large;
}

void SkinFastPath(benchmark::State& state)
{
    LargeJob& large = GetLargeJob();
    // Set here as well, so that the case does not depend on which one ran before it.
    SetSkinningFastPathEnabled(true);
    if (!HasSSE2())
        state.SkipWithError("no SSE2");
    for (auto _ : state)
    {
        SkinMesh(large.job);
        benchmark::DoNotOptimize(large.destination.data());
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(SkinFastPath)->Unit(benchmark::kMillisecond);

void SkinKernelBaseline(benchmark::State& state)
{
    LargeJob& large = GetLargeJob();
    SetSkinningFastPathEnabled(false);
    for (auto _ : state)
    {
        SkinMesh(large.job);
        benchmark::DoNotOptimize(large.destination.data());
    }
    // The crowd cases below do not set the switch themselves, so it has to be on again when this
    // case ends.
    SetSkinningFastPathEnabled(true);
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(SkinKernelBaseline)->Unit(benchmark::kMillisecond);

// Vertex buffers in plain memory: the skinning writes them as it would a
// mapped GL buffer.
class MemoryBuffers : public VertexBufferSource
{
public:
    VBO* CreateVBO() override { return new NullVBO(); }
    void DeleteVBO(VBO* vbo) override { delete vbo; }
};

// 64 seen renderers sharing one mesh, each with its own bones.
struct SkinnedCrowd
{
    SkinnedCrowd()
    {
        // The source is a member of the crowd, so the registered address stays good only as long
        // as the crowd lives. It is registered before the first update asks for buffers.
        SetVertexBufferSource(&buffers);
        // Through the class table, so that every class has its name and
        // nothing is reported (the first report takes the standard output).
        StartObjectModelWith(
            []
            {
                AttachBaseClassesClasses();
                AttachClass<Transform>();
                AttachClass<Mesh>();
                AttachClass<Renderer>(&Renderer::InitializeClass, &Renderer::CleanupClass);
                AttachClass<SkinnedMeshRenderer>(&SkinnedMeshRenderer::InitializeClass,
                                                 &SkinnedMeshRenderer::CleanupClass);
                RegisterAllClasses();
            });
        Mesh* mesh = NewObject<Mesh>();
        std::vector<Vector3f> positions, normals;
        std::vector<Vector2f> uv;
        std::vector<BoneInfluence> skin;
        std::vector<UInt16> indices;
        for (int v = 0; v < kRendererVertices; ++v)
        {
            const float x = static_cast<float>(v % 101) * 0.01f;
            // Integer division gives the row and the remainder the column, 101 to a row: v = 205
            // lands in column 3 of row 2, at (0.03, 0.02, 0).
            positions.emplace_back(x, static_cast<float>(v / 101) * 0.01f, 0.0f);
            normals.emplace_back(0.0f, 0.0f, 1.0f);
            uv.emplace_back(x, 0.0f);
            skin.push_back(InfluenceOf(v));
            // The cast holds as long as the vertex count stays within 65536.
            indices.push_back(static_cast<UInt16>(v));
        }
        // Cuts the list to whole triangles: 10000 indices leave a remainder of 1, so 9999 remain.
        indices.resize(indices.size() - indices.size() % 3);
        mesh->SetVertices(positions.data(), positions.size());
        mesh->SetNormals(normals.data(), normals.size());
        mesh->SetUV(uv.data(), uv.size());
        mesh->SetBoneWeights(skin.data(), skin.size());
        mesh->SetIndicesUInt16(indices.data(), indices.size(), 0, false);
        std::vector<Matrix4x4f> bindPoses;
        for (int b = 0; b < kBones; ++b)
            bindPoses.push_back(BoneMatrix(-b));
        mesh->SetBindPoses(bindPoses.data(), bindPoses.size());
        for (int r = 0; r < kRenderers; ++r)
        {
            std::vector<PPtr<Transform>> bones;
            for (int b = 0; b < kBones; ++b)
            {
                GameObject* bone = CreateGameObjectWithComponents("Bone", {"Transform"});
                bone->QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.1f * b, 0.01f * r, 0.0f));
                bones.emplace_back(bone->QueryComponent<Transform>());
            }
            GameObject* body = CreateGameObjectWithComponents("Body", {"Transform", "SkinnedMeshRenderer"});
            auto* renderer = body->QueryComponent<SkinnedMeshRenderer>();
            renderer->SetQuality(4);
            renderer->SetBones(bones);
            renderer->SetMesh(mesh);
            renderer->BecameVisible();
        }
        // The first frame makes the buffers; the measured ones only skin.
        SkinnedMeshRenderer::UpdateAllSkinning();
    }

    MemoryBuffers buffers;
};

// The static crowd is built on the first call, before the scheduler is created, so its warm-up
// update is not part of either measurement. Both cases then skin the same renderers.
void UpdateAllSkinning(benchmark::State& state, bool onWorkers)
{
    static SkinnedCrowd crowd;
    if (onWorkers)
        CreateJobScheduler();
    for (auto _ : state)
        SkinnedMeshRenderer::UpdateAllSkinning();
    // The worker count has to be read before the scheduler is destroyed below.
    state.counters["workers"] = onWorkers ? GetJobScheduler()->GetWorkerCount() : 0;
    state.counters["processors"] = GetProcessorCount();
    if (onWorkers)
        DestroyJobScheduler();
    state.SetItemsProcessed(state.iterations() * kRenderers * kRendererVertices);
}

void SkinningOnWorkers(benchmark::State& state)
{
    UpdateAllSkinning(state, true);
}
// Work done on other threads does not show in the calling thread's CPU time, so the wall clock
// decides here. The baseline uses the same clock to stay comparable.
BENCHMARK(SkinningOnWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();

void SkinningOnCallingThreadBaseline(benchmark::State& state)
{
    UpdateAllSkinning(state, false);
}
BENCHMARK(SkinningOnCallingThreadBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
