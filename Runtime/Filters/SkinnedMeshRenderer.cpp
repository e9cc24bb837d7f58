/*
 * Skins a mesh on the processor and draws the result from a vertex buffer. Once a frame
 * PrepareAllSkinning walks a shared list of renderers, lets each fill a job and runs the jobs;
 * FinishAllSkinning then unmaps the buffers, publishes new bounds and frees the jobs. Both use one
 * static job array, so a finish must follow its prepare, with the same argument, before another
 * prepare clears the array. Draws and bounds queries that cannot wait take the same steps for one
 * renderer through SkinImmediately. Dirty flags decide which renderers are listed and what is
 * rebuilt.
 */
#include "Runtime/Filters/SkinnedMeshRenderer.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Filters/Mesh/MeshDrawing.h"
#include "Runtime/GfxDevice/VertexBufferSource.h"
#include "Runtime/GfxDevice/opengl/VBO.h"
#include "Runtime/Math/ScaleKind.h"
#include "Runtime/Serialize/SerializationRenames.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>

namespace
{
constexpr TransferMetaFlags kSettingMetaFlags = 0x800;
// Vertex channel numbers, in interleaving order.
constexpr int kPositionChannel = 0;
constexpr int kNormalChannel = 1;
constexpr int kTangentChannel = 5;
constexpr UInt32 kBoundsChannels = kMeshChannelVertex | kMeshChannelNormal | kMeshChannelUV;

IntrusiveList& SkinningList()
{
    static IntrusiveList list;
    return list;
}

// Reused from frame to frame.
std::vector<SkinningJob>& SkinningJobs()
{
    // RunJobs hands out pointers to the elements, so the array must not change size until the
    // group has been awaited.
    static std::vector<SkinningJob> jobs;
    return jobs;
}

int (*g_QualityBlendWeights)() = nullptr;

bool IsValidBonesPerVertex(int bones)
{
    return bones == 1 || bones == 2 || bones == 4;
}

// The job's own allocations, once it is finished.
void FreeJob(SkinningJob& job)
{
    delete[] job.boneMatrices;
    job.boneMatrices = nullptr;
    // With a vertex buffer the destination is mapped memory that the job does not own. Only a job
    // that skins for the bounds alone has allocated it.
    if (!job.writesVertexBuffer)
        delete[] job.destination;
    job.destination = nullptr;
}

// While playing, the two passes split the list: renderers with a cloth belong to the cloth pass,
// the others to the plain one. When not playing, every listed renderer takes part in whichever
// pass runs, with or without a cloth.
bool TakesPart(const SkinnedMeshRenderer& renderer, bool clothPass, bool playing)
{
    return !playing || (renderer.GetSkinnedCloth() != nullptr) == clothPass;
}

// Returns only when the work is done. A job is skinned on the calling thread when there is no
// scheduler, no free group (a negative number) or when the scheduler refuses it; the rest are
// awaited as a group.
void RunJobs(std::vector<SkinningJob>& jobs)
{
    JobScheduler* scheduler = GetJobScheduler();
    const int group = scheduler != nullptr ? scheduler->AcquireGroup() : -1;
    for (SkinningJob& job : jobs)
    {
        if (group < 0 || !scheduler->AddJob(group, &SkinMeshJob, &job, nullptr))
            SkinMesh(job);
    }
    if (group >= 0)
        scheduler->AwaitGroup(group);
}
} // namespace

MIVRA_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(SkinnedMeshRenderer, kConcreteClass,
                                            &SkinnedMeshRenderer::InitializeClass,
                                            &SkinnedMeshRenderer::CleanupClass)

template <class TransferFunction> void SkinnedMeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kClassVersion);
    transfer.TransferWithTypeString(m_Quality, "m_Quality", "int", kSettingMetaFlags);
    transfer.Transfer(m_UpdateWhenOffscreen, "m_UpdateWhenOffscreen", kSettingMetaFlags);
    transfer.Transfer(m_SkinNormals, "m_SkinNormals", kSettingMetaFlags);
    transfer.Align();
    transfer.Transfer(m_Mesh, "m_Mesh");
    transfer.Transfer(m_Bones, "m_Bones", kHideInEditorMask);
}

MIVRA_IMPLEMENT_SERIALIZE(SkinnedMeshRenderer)

SkinnedMeshRenderer::SkinnedMeshRenderer(BaseAllocator* allocator, ObjectCreationMode mode)
    : Renderer(kRendererSkinnedMesh, allocator, mode), m_MeshUserNode(this), m_SkinningListNode(this)
{
}

SkinnedMeshRenderer::~SkinnedMeshRenderer()
{
    if (m_VertexBuffer != nullptr)
    {
        if (VertexBufferSource* device = GetVertexBufferSource())
            device->DeleteVBO(m_VertexBuffer);
    }
    m_SkinningListNode.Unlink();
    m_MeshUserNode.Unlink();
}

void SkinnedMeshRenderer::InitializeClass()
{
    RegisterMessageHandler<&SkinnedMeshRenderer::BecameVisible>(kBecameVisible);
    RegisterMessageHandler<&SkinnedMeshRenderer::BecameInvisible>(kBecameInvisible);
    RegisterMessageHandler<&SkinnedMeshRenderer::MeshDeleted>(kDidModifyMeshDelete);
    RegisterMessageHandler<&SkinnedMeshRenderer::MeshModified>(kDidModifyMesh);
    RegisterFieldRename(kClassName, "m_LodMesh", "m_Mesh");
    RegisterFieldRename(kClassName, "m_Animation", "m_DisableAnimationWhenOffscreen");
}

void SkinnedMeshRenderer::SetQualityBlendWeightsFunction(int (*function)())
{
    g_QualityBlendWeights = function;
}

void SkinnedMeshRenderer::ResetToDefaults()
{
    m_Quality = 0;
    m_UpdateWhenOffscreen = false;
}

void SkinnedMeshRenderer::OnAfterLoad(int mode)
{
    // The order matters: a changed mesh marks the bounds dirty, and the list membership, decided
    // last, depends on that flag.
    Renderer::OnAfterLoad(mode);
    ReportInvalidQuality();
    UpdateCachedMesh();
    UpdateSkinningListMembership();
}

void SkinnedMeshRenderer::Deactivate(int deactivationCode)
{
    Renderer::Deactivate(deactivationCode);
    // Unlinks whatever the flags say. A later membership update links the renderer again only if
    // it is enabled on an active game object.
    m_SkinningListNode.Unlink();
}

Mesh* SkinnedMeshRenderer::GetMesh() const
{
    return m_Mesh;
}

void SkinnedMeshRenderer::SetMesh(Mesh* mesh)
{
    m_Mesh = mesh;
    UpdateCachedMesh();
    SetDirty();
}

void SkinnedMeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = m_Mesh;
    if (mesh == m_CachedMesh)
        return;
    // The plain pointer spares the other methods from resolving m_Mesh. Everything derived from
    // the old mesh is marked out of date here, and the node must leave the old mesh's user list
    // before it joins the new one.
    m_CachedMesh = mesh;
    m_MeshChanged = true;
    m_BoneIndexLimitKnown = false;
    m_SkinnedBoundsDirty = true;
    m_MeshUserNode.Unlink();
    if (mesh != nullptr)
        mesh->AddObjectUser(m_MeshUserNode);
    // The box itself is thrown away. The call is made for its side effect: the bounds are dirty at
    // this point, so it skins at once and fills m_SkinnedBounds.
    if (!IsPersistent())
    {
        AABB ignored;
        GetLocalAABB(ignored);
    }
}

void SkinnedMeshRenderer::SetQuality(int quality)
{
    // A bad value is stored and reported, not refused. With 3, for example, each later preparation
    // fails at its bones-per-vertex check.
    m_Quality = quality;
    ReportInvalidQuality();
    SetDirty();
}

void SkinnedMeshRenderer::ReportInvalidQuality() const
{
    if (m_Quality != 0 && !IsValidBonesPerVertex(m_Quality))
        ErrorStringWithInstanceID(
            FormatString(
                "Skinned mesh quality %d is not 0 (automatic), 1, 2 or 4 bones; the mesh is not skinned",
                m_Quality),
            GetInstanceID());
}

int SkinnedMeshRenderer::GetBonesPerVertex() const
{
    if (m_Quality != 0)
        return m_Quality;
    return g_QualityBlendWeights != nullptr ? g_QualityBlendWeights() : 1;
}

void SkinnedMeshRenderer::SetUpdateWhenOffscreen(bool update)
{
    m_UpdateWhenOffscreen = update;
    UpdateSkinningListMembership();
    SetDirty();
}

// Safe to call repeatedly, since it acts only when the answer differs from the present state.
// Dirty bounds are a reason of their own: a renderer no camera sees stays listed until one
// successful preparation takes up its bounds, then drops off. New entries go in before the head,
// which is the end of the circular list.
void SkinnedMeshRenderer::UpdateSkinningListMembership()
{
    const GameObject* gameObject = GetGameObject();
    const bool wanted = gameObject != nullptr && gameObject->IsActive() && GetEnabled() &&
                        (m_UpdateWhenOffscreen || m_SeenByCamera || m_SkinnedBoundsDirty);
    if (wanted == m_SkinningListNode.IsInList())
        return;
    if (wanted)
        IntrusiveList::InsertNodeBefore(SkinningList().Head(), m_SkinningListNode);
    else
        m_SkinningListNode.Unlink();
}

void SkinnedMeshRenderer::BecameVisible()
{
    m_SeenByCamera = true;
    if (m_UpdateWhenOffscreen)
        return;
    UpdateSkinningListMembership();
    // The buffer was not refreshed while the renderer was off the list. Should a draw come before
    // the next frame pass, this flag makes Render skin first instead of showing an old pose.
    m_SkinStale = true;
    if (m_SkinnedCloth != nullptr && m_PausedClothByInvisibility)
        m_SkinnedCloth->AddPauseReason(false);
    m_PausedClothByInvisibility = false;
}

void SkinnedMeshRenderer::BecameInvisible()
{
    m_SeenByCamera = false;
    if (m_UpdateWhenOffscreen)
        return;
    UpdateSkinningListMembership();
    // The flag keeps the count of pause reasons balanced: repeated messages add one reason at
    // most, and BecameVisible takes back only a reason that was given.
    if (m_SkinnedCloth != nullptr && !m_PausedClothByInvisibility)
    {
        m_PausedClothByInvisibility = true;
        m_SkinnedCloth->AddPauseReason(true);
    }
}

void SkinnedMeshRenderer::SetSkinnedCloth(SkinnedClothLink* cloth)
{
    if (cloth == m_SkinnedCloth)
        return;
    // The old cloth keeps no reason of this renderer's.
    if (m_SkinnedCloth != nullptr && m_PausedClothByInvisibility)
        m_SkinnedCloth->AddPauseReason(false);
    m_PausedClothByInvisibility = false;
    m_SkinnedCloth = cloth;
}

// The bounds are filled lazily from const queries, hence the cast. The request is cut down to
// channels the mesh has, because whatever is requested stays in m_ChannelMask for later passes.
// Without a mesh the preparation fails and leaves the zero box.
void SkinnedMeshRenderer::SkinForBounds() const
{
    UInt32 channels = kBoundsChannels;
    if (m_CachedMesh != nullptr)
        channels &= m_CachedMesh->GetAvailableChannels();
    const_cast<SkinnedMeshRenderer*>(this)->SkinImmediately(channels);
}

void SkinnedMeshRenderer::GetLocalAABB(AABB& out) const
{
    if (m_SkinnedBoundsDirty)
        SkinForBounds();
    out = m_SkinnedBounds;
}

// The skinned positions already contain the scale that came in through the bones, so only rotation
// and position are applied. Using the full world matrix would scale the box twice.
void SkinnedMeshRenderer::GetWorldAABB(AABB& out) const
{
    Vector3f position;
    Quaternionf rotation;
    GetTransform().GetWorldPositionAndRotation(position, rotation);
    if (m_SkinnedBoundsDirty)
        SkinForBounds();
    TransformAABBByRotationPosition(m_SkinnedBounds, rotation, position, out);
}

void SkinnedMeshRenderer::UpdateTransformInfo(VisibleNode& node, int flags)
{
    // Without flags the base only sets the OnWillRenderObject flag.
    Renderer::UpdateTransformInfo(node, 0);
    // The matrix must match the root space of the skinned vertices, so it carries position and
    // rotation but no scale. Of the scale kind only the odd-negative bit is passed on.
    if (flags & VisibleNode::kTransformDirty)
    {
        const int kind = GetTransform().GetWorldTRMatrixAndScaleKind(node.worldMatrix);
        node.transformType = static_cast<std::uint16_t>(kind & kOddNegativeScale);
    }
    if (flags & VisibleNode::kBoundsDirty)
        node.localAABB = m_SkinnedBounds;
}

// Skins first when the buffer cannot serve this draw. With a mask of binary 011 and a request of
// 101, bit 100 is left over and forces it. Channels the mesh lacks enter m_ChannelMask too and are
// noted in m_MissingChannels, so asking for them again does not skin again on every draw.
void SkinnedMeshRenderer::Render(int subsetIndex, const ChannelAssigns& channels)
{
    if (m_CachedMesh == nullptr)
        return;
    const UInt32 requested = channels.usedChannels;
    // Otherwise the per-frame pass keeps the buffer up to date.
    if ((requested & ~m_ChannelMask) != 0 || m_SkinStale || m_MeshChanged)
        SkinImmediately(requested);
    // A failed skinning still draws the buffer's last contents.
    if (m_VertexBuffer != nullptr && m_CachedMesh != nullptr)
        DrawVBOSubMesh(*m_VertexBuffer, *m_CachedMesh, channels, subsetIndex, m_MissingChannels,
                       m_ChannelMask & ~m_MissingChannels);
}

bool SkinnedMeshRenderer::RebuildBuffersIfNeeded(Mesh& mesh, UInt32 requestedChannels)
{
    // Made here, on the main thread: renderers may be loaded before the
    // device exists. Without a device only the bounds are skinned.
    if (m_VertexBuffer == nullptr)
    {
        VertexBufferSource* device = GetVertexBufferSource();
        if (device == nullptr)
            return false;
        m_VertexBuffer = device->CreateVBO();
        m_VertexBuffer->SetUsageMode(1);
        m_VertexBuffer->SetCopyData(true);
    }
    // The mask only grows. Draws that ask for different channels in turn therefore settle on one
    // layout holding them all instead of rebuilding each time. A mask of 0 means nothing has been
    // drawn yet, and no layout is built.
    UInt32 wanted = requestedChannels | m_ChannelMask;
    if (wanted == 0)
        return false;
    // The kernels write the position first and a cloth reads normals: both
    // must have their room in the layout.
    wanted |= kMeshChannelVertex;
    if (m_SkinnedCloth != nullptr)
        wanted |= kMeshChannelNormal;
    if (!m_MeshChanged && wanted == m_ChannelMask && !m_VertexBuffer->IsVertexBufferLost())
        return false;
    m_ChannelMask = wanted;
    m_MeshChanged = false;
    UInt32 missing = 0;
    mesh.CopyToVBO(wanted, *m_VertexBuffer, missing);
    VertexBufferData desc;
    m_MissingChannels = mesh.FillVertexBufferDesc(desc, m_ChannelMask);
    // The array grows but never shrinks, so its size says nothing about the current mesh; the
    // stride and the vertex count do.
    const std::size_t size = static_cast<std::size_t>(GetInterleavedVertexDataSize(desc));
    if (size > m_SourceVertices.size())
        m_SourceVertices.resize(size);
    m_SourceStride = InterleaveVertexChannels(desc, m_SourceVertices.data());
    return true;
}

bool SkinnedMeshRenderer::BoneIndicesFit(Mesh& mesh)
{
    if (!m_BoneIndexLimitKnown)
    {
        // Negative indices count as past every bone.
        UInt32 largest = 0;
        for (const BoneInfluence& influence : mesh.m_Skin)
        {
            for (SInt32 index : influence.boneIndex)
                largest = std::max(largest, static_cast<UInt32>(index));
        }
        // An index of -1 reads as 4294967295 and is capped at 2147483647, so it fails the test
        // below. Without the cap it would turn back into -1 and pass. With 3 bones, a largest
        // index of 2 fits and 3 does not.
        m_MaxBoneIndex = static_cast<int>(std::min<UInt32>(largest, 0x7FFFFFFF));
        m_BoneIndexLimitKnown = true;
    }
    if (m_MaxBoneIndex < static_cast<int>(m_Bones.size()))
        return true;
    ErrorStringWithInstanceID(
        FormatString("The skin of mesh '%s' names bone %d, but the skinned mesh renderer has %d bones.",
                     mesh.GetName(), m_MaxBoneIndex, static_cast<int>(m_Bones.size())),
        GetInstanceID());
    return false;
}

// Preparation and finish both ask this and must get the same answer for a job, since the finish
// undoes the orientation the preparation chose. Immediate skinning uses root space even with a
// cloth.
bool SkinnedMeshRenderer::UsesClothRootMatrix(bool immediate) const
{
    return m_SkinnedCloth != nullptr && IsWorldPlaying() && !immediate;
}

// Leaves m_SkinnedBoundsDirty as it was, so bounds that were still dirty are tried again by the
// next query or pass.
void SkinnedMeshRenderer::FailPreparation()
{
    m_SkinnedBounds = AABB(Vector3f::zero, Vector3f::zero);
}

// Fills the job but does not run it. On failure the buffer is unmapped and the caller has nothing
// to release. On success the caller must run the job, finish it and free it, in that order. The
// stale flag is cleared even on failure, so a failing renderer does not retry on every draw for
// that reason alone.
bool SkinnedMeshRenderer::PrepareSkinningJob(UInt32 requestedChannels, SkinningJob& job, bool immediate)
{
    m_SkinStale = false;
    Mesh* mesh = m_CachedMesh;
    // A skin shorter than the vertices would be read past its end.
    if (mesh == nullptr || mesh->m_Skin.empty() || mesh->m_Skin.size() < mesh->m_Vertices.size() ||
        mesh->m_Vertices.empty())
    {
        FailPreparation();
        return false;
    }
    const bool rebuilt = RebuildBuffersIfNeeded(*mesh, requestedChannels);

    const std::size_t boneCount = m_Bones.size();
    // Held by a smart pointer so that the early returns below release it; the job takes it over
    // only once nothing can fail any more.
    std::unique_ptr<Matrix4x4f[]> boneMatrices(boneCount != 0 ? new Matrix4x4f[boneCount] : nullptr);
    bool anyBone = false;
    for (std::size_t i = 0; i < boneCount; ++i)
    {
        const Transform* bone = m_Bones[i];
        // An empty bone slot counts as a bone at the world origin, which keeps the matrices in
        // step with the bone indices. Only when every slot is empty does the preparation fail.
        boneMatrices[i] = bone != nullptr ? bone->GetLocalToWorldMatrix() : Matrix4x4f::identity;
        anyBone = anyBone || bone != nullptr;
    }
    const int bonesPerVertex = GetBonesPerVertex();
    if (!anyBone || !IsValidBonesPerVertex(bonesPerVertex))
    {
        FailPreparation();
        return false;
    }
    const Transform& transform = GetTransform();
    // A cloth needs world orientation, so only the position is taken off: with the object at
    // (5,0,0), a vertex skinned to (6,0,0) becomes (1,0,0) however the object is turned. Otherwise
    // the rotation is undone as well.
    if (UsesClothRootMatrix(immediate))
        job.rootMatrix.SetTranslate(-transform.GetWorldPosition());
    else
        job.rootMatrix = transform.GetWorldToLocalTRMatrix();
    job.bindPoses = mesh->m_BindPose.empty() ? nullptr : mesh->m_BindPose.data();
    if (boneCount != mesh->m_BindPose.size())
    {
        ErrorStringWithInstanceID("Number of bind poses doesn't match number of bones in skinned mesh.",
                                  GetInstanceID());
        FailPreparation();
        return false;
    }
    if (!BoneIndicesFit(*mesh))
    {
        FailPreparation();
        return false;
    }

    // Zero when there is no buffer or no channel has been asked for yet; the job then skins
    // positions for the bounds only.
    const UInt32 writeChannels = m_VertexBuffer != nullptr ? m_ChannelMask & ~m_MissingChannels : 0;
    VertexBufferData mapped;
    if (writeChannels != 0)
    {
        // Mapping comes after all the checks on mesh and bones, so their early returns have
        // nothing to unmap.
        if (!m_VertexBuffer->MapVertexStream(mapped))
        {
            FailPreparation();
            return false;
        }
        // The buffer must hold the layout the source was built in.
        const bool matches = mapped.channels[kPositionChannel] != nullptr &&
                             mapped.strides[kPositionChannel] == m_SourceStride &&
                             mapped.vertexCount == static_cast<int>(mesh->m_Vertices.size());
        if (!matches)
        {
            m_VertexBuffer->UnmapVertexStream();
            FailPreparation();
            return false;
        }
    }

    job.writesVertexBuffer = writeChannels != 0;
    job.bonesPerVertex = bonesPerVertex;
    job.influences = mesh->GetReducedBoneInfluences(bonesPerVertex);
    job.boneCount = static_cast<SInt32>(boneCount);
    job.vertexCount = static_cast<SInt32>(mesh->m_Vertices.size());
    job.skinMatrices = nullptr;
    if (writeChannels != 0)
    {
        // A rebuild skins the normals even when m_SkinNormals is off.
        const bool hasNormals = (rebuilt || m_SkinNormals) && !mesh->m_Normals.empty();
        job.source = m_SourceVertices.data();
        job.sourceStride = m_SourceStride;
        job.destination = static_cast<UInt8*>(mapped.channels[kPositionChannel]);
        job.destinationStride = m_SourceStride;
        // An offset is the running total on reaching its channel. With position (12 bytes), normal
        // (12) and tangent (16), the normal starts at 12, the tangent at 24 and the total is 40.
        // That gives 12 skinned and 28 copied bytes; skinning normals makes it 24 and 16, and
        // skinning tangents too leaves 0 to copy.
        int total = 0;
        for (int channel = 0; channel < kShaderChannelCount; ++channel)
        {
            if (channel == kNormalChannel)
                job.normalOffset = total;
            if (channel == kTangentChannel)
                job.tangentOffset = total;
            if (writeChannels & (1u << channel))
                total += GetVertexChannelSize(channel);
        }
        job.skinnedBytes = job.normalOffset;
        job.copyBytes = total - job.normalOffset;
        const bool normalInLayout = (writeChannels & kMeshChannelNormal) != 0;
        job.skinNormals = normalInLayout && (hasNormals || m_SkinnedCloth != nullptr);
        if (job.skinNormals)
        {
            job.skinnedBytes += 12;
            job.copyBytes -= 12;
        }
        // Tangents only go with normals: the position-only kernels copy, and
        // would leave a tangent taken out of the copy unwritten.
        job.skinTangents = job.skinNormals && hasNormals && (writeChannels & kMeshChannelTangent) != 0;
        if (job.skinTangents)
            job.copyBytes -= 16;
    }
    else
    {
        job.source = reinterpret_cast<const UInt8*>(mesh->m_Vertices.data());
        job.sourceStride = 12;
        // Scratch memory, three floats per vertex: 100 vertices take 1200 bytes. FreeJob releases
        // it.
        job.destination = new UInt8[mesh->m_Vertices.size() * 12];
        job.destinationStride = 12;
        job.normalOffset = 0;
        job.tangentOffset = 0;
        job.skinNormals = false;
        job.skinTangents = false;
        job.skinnedBytes = 0;
        job.copyBytes = 0;
    }
    job.boneMatrices = boneMatrices.release();
    // Bounds are recomputed only when dirty or when updating off-screen; other renderers keep
    // their box from frame to frame. The job writes straight into the renderer, which must outlive
    // it. The flag is cleared before the job runs, so the box is not to be read until then.
    if (m_SkinnedBoundsDirty || m_UpdateWhenOffscreen)
    {
        job.boundsOut = &m_SkinnedBounds;
        m_SkinnedBoundsDirty = false;
        UpdateSkinningListMembership();
    }
    else
        job.boundsOut = nullptr;
    job.renderer = this;
    return true;
}

void SkinnedMeshRenderer::FinishSkinningJob(SkinningJob& job)
{
    FinishJob(job, false);
}

// Call it only after the job has run, because unmapping ends its access to the vertex memory. The
// scene hears of a bounds change only if this job computed bounds.
void SkinnedMeshRenderer::FinishJob(SkinningJob& job, bool immediate)
{
    if (job.writesVertexBuffer)
        m_VertexBuffer->UnmapVertexStream();
    if (job.boundsOut == nullptr)
        return;
    // A cloth job skinned in world orientation: back into root space.
    if (UsesClothRootMatrix(immediate))
    {
        Matrix3x3f inverseRotation;
        QuaternionToMatrix3x3(Conjugate(GetTransform().GetWorldRotation()), inverseRotation);
        // Copied first, because the transform writes its result into the same member it would be
        // reading.
        const AABB world = m_SkinnedBounds;
        TransformAABBByMatrix3x3(world, inverseRotation, m_SkinnedBounds);
    }
    NotifySceneBoundsChanged();
}

// Runs a whole job on the calling thread, apart from the shared job array. The true passed to both
// preparation and finish keeps them in root space.
bool SkinnedMeshRenderer::SkinImmediately(UInt32 requestedChannels)
{
    SkinningJob job;
    if (!PrepareSkinningJob(requestedChannels, job, true))
        return false;
    SkinMesh(job);
    FinishJob(job, true);
    FreeJob(job);
    return true;
}

void SkinnedMeshRenderer::UpdateAllSkinning()
{
    PrepareAllSkinning(false);
    FinishAllSkinning(false);
}

void SkinnedMeshRenderer::PrepareAllSkinning(bool clothPass)
{
    std::vector<SkinningJob>& jobs = SkinningJobs();
    jobs.clear();
    jobs.reserve(8);
    const bool playing = IsWorldPlaying();
    std::size_t count = 0;
    IntrusiveListNode& head = SkinningList().Head();
    for (IntrusiveListNode* node = head.next; node != &head;)
    {
        // The preparation may take the renderer off the list.
        IntrusiveListNode* next = node->next;
        SkinnedMeshRenderer& renderer = *static_cast<ListNode<SkinnedMeshRenderer>*>(node)->GetData();
        if (TakesPart(renderer, clothPass, playing))
        {
            // A failed preparation leaves its slot to the next renderer, which is why the count is
            // kept apart from the array size. If the second of three fails, the third fills slot
            // 1. The resize after the loop drops a failed last slot.
            if (jobs.size() <= count)
                jobs.emplace_back();
            // Asks only for channels already in the buffer, so a renderer that has never been
            // drawn skins for its bounds alone.
            if (renderer.PrepareSkinningJob(renderer.m_ChannelMask, jobs[count], false))
                ++count;
        }
        node = next;
    }
    jobs.resize(count);
    // All vertices are written when this returns, but the buffers stay mapped until
    // FinishAllSkinning. In the cloth pass the simulation reads and overwrites them in between.
    RunJobs(jobs);
    if (!clothPass)
        return;
    for (SkinningJob& job : jobs)
    {
        // Null is possible here: when not playing, the cloth pass also takes renderers without a
        // cloth.
        SkinnedClothLink* cloth = job.renderer->m_SkinnedCloth;
        if (cloth == nullptr)
            continue;
        UInt8* normals = job.skinNormals ? job.destination + job.normalOffset : nullptr;
        UInt8* tangents = job.skinTangents ? job.destination + job.tangentOffset : nullptr;
        cloth->SetSkinnedVertices(job.destination, normals, tangents, job.destinationStride);
    }
}

// TakesPart must answer as it did in the preparation, so neither the play state nor a renderer's
// cloth may change in between; a job it turns away is freed without its buffer being unmapped.
// Freed jobs stay in the array with null pointers until the next preparation clears it.
void SkinnedMeshRenderer::FinishAllSkinning(bool clothPass)
{
    const bool playing = IsWorldPlaying();
    for (SkinningJob& job : SkinningJobs())
    {
        if (TakesPart(*job.renderer, clothPass, playing))
            job.renderer->FinishSkinningJob(job);
        FreeJob(job);
    }
}
