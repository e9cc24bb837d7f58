/*
 * Draws a game object's mesh, either by itself through Render or within a run of entries through
 * RenderDynamicBatch. UpdateCachedMesh resolves the m_Mesh reference to m_CachedMesh and joins
 * that mesh's user list. The draw paths go through GetMeshToDraw, which puts a private scaled copy
 * in its place when the transform has a residual non-uniform scale. RenderDynamicBatch inspects
 * the first entry of each run, then combines indices for static batches or writes world-space
 * vertices for small meshes, and falls back to single draws where merging is not possible.
 */
#include "Runtime/Filters/MeshRenderer.h"

#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Filters/DynamicBatch.h"
#include "Runtime/Filters/Mesh/MeshDrawing.h"
#include "Runtime/Filters/RenderStateHelpers.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengl/GfxDevice.h"
#include "Runtime/GfxDevice/opengl/VBO.h"
#include "Runtime/Math/ScaleKind.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/MaterialPropertyBlock.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace
{
// The hide flag of objects kept across a level load.
constexpr int kKeepAcrossLoad = 4;
constexpr int kMaxBatchedVertexChannels = 900;
// A batch's indices are 16 bits wide.
constexpr int kMaxBatchVertices = 65535;
bool (*g_DynamicBatchingEnabled)() = nullptr;
constexpr std::uint32_t kTangentBit = 1u << 5;

// An index past the end selects the last sub-mesh: 5 of 3 gives 2. A mesh without sub-meshes also
// gives 0, so callers must rule that case out before they fetch the sub-mesh.
std::size_t ClampedSubMesh(const Mesh& mesh, UInt32 index)
{
    const std::size_t count = mesh.GetSubMeshCount();
    return count == 0 ? 0 : std::min<std::size_t>(index, count - 1);
}

// What a run of entries must share, and the leader's sizes.
struct EntryInfo
{
    Mesh* mesh = nullptr;
    VBO* vbo = nullptr;
    UInt32 missing = 0;
    int staticBatch = 0;
    // Stays -1 until a sub-mesh has been looked at, then 1 for a strip and 0 for a triangle list.
    int strip = -1;
    int indexCount = 0;
    int vertexCount = 0;
};

// The static batch index is filled in before the early return, so a leader without sub-meshes
// still takes the right path. Its vbo stays null then, which is why callers test vbo as well as
// mesh. GetMeshToDraw may rebuild the scaled copy here.
EntryInfo Inspect(BatchInstance& entry, UInt32 channels)
{
    EntryInfo info;
    info.staticBatch = entry.renderer->GetStaticBatchIndex();
    info.mesh = entry.renderer->GetMeshToDraw();
    if (info.mesh == nullptr || info.mesh->GetSubMeshCount() == 0)
        return info;
    const SubMesh& sub = info.mesh->GetSubMesh(ClampedSubMesh(*info.mesh, entry.subMeshIndex));
    info.strip = sub.isTriStrip != 0 ? 1 : 0;
    info.indexCount = static_cast<int>(sub.indexCount);
    info.vertexCount = static_cast<int>(sub.vertexCount);
    info.vbo = info.mesh->GetVBO(channels, info.missing);
    return info;
}

void DrawEntriesOneByOne(BatchInstance* entries, int count, const ChannelAssigns& channels)
{
    for (int i = 0; i < count; ++i)
    {
        Mesh* mesh = entries[i].renderer->GetMeshToDraw();
        // A skipped entry still counts as handled: callers advance by the full count.
        if (mesh == nullptr)
            continue;
        UInt32 missing = 0;
        if (VBO* vbo = mesh->GetVBO(channels.usedChannels, missing))
        {
            SetObjectMatrixOnDevice(entries[i].matrix, entries[i].transformType);
            DrawVBOSubMesh(*vbo, *mesh, channels, static_cast<int>(entries[i].subMeshIndex), missing);
        }
    }
}

int PrimitiveCount(int indexCount, bool strip)
{
    // A strip of 5 indices holds 3 triangles, and a list of 9 holds 3 as well. The max keeps
    // strips of fewer than 2 indices from counting below zero.
    return strip ? std::max(indexCount - 2, 0) : indexCount / 3;
}

// One static batch: the sub-meshes' indices combined over their shared
// vertex buffer. Returns the entries drawn.
int DrawStaticBatch(BatchInstance* entries, int count, const EntryInfo& leader,
                    const ChannelAssigns& channels)
{
    constexpr int kCapacity = DynamicBatch::kScratchIndexBytes;
    int group = 1;
    int runningIndices = leader.indexCount + 1;
    for (; group < count; ++group)
    {
        const EntryInfo next = Inspect(entries[group], channels.usedChannels);
        // The scratch buffer is measured in bytes at two per index, with three spare indices
        // reserved for each added entry. A leader of 30 indices starts the total at 31; a second
        // entry of 60 makes it 94, so 188 bytes are compared with the capacity.
        if (next.mesh == nullptr || next.vbo == nullptr ||
            (runningIndices + next.indexCount + 3) * 2 >= kCapacity ||
            next.staticBatch != leader.staticBatch || next.vbo != leader.vbo || next.strip != leader.strip ||
            entries[group].transformType != entries[0].transformType || next.missing != leader.missing)
            break;
        runningIndices += next.indexCount + 3;
    }
    // A group of one gains nothing from combining and is drawn directly. A leader without a vertex
    // buffer also ends up here, since the loop accepts no entry that lacks one.
    if (leader.mesh == nullptr || leader.vbo == nullptr || group < 2)
    {
        DrawEntriesOneByOne(entries, group, channels);
        return group;
    }
    const AbsoluteTime start = GetAbsoluteTime();
    std::uint16_t* const begin = DynamicBatch::EnsureBuffer();
    std::uint16_t* out = begin;
    UInt32 firstVertex = std::numeric_limits<UInt32>::max();
    UInt32 endVertex = 0;
    int triangles = 0;
    int vertices = 0;
    for (int i = 0; i < group; ++i)
    {
        Mesh& mesh = *entries[i].renderer->GetMeshToDraw();
        const std::size_t index = ClampedSubMesh(mesh, entries[i].subMeshIndex);
        const SubMesh& sub = mesh.GetSubMesh(index);
        vertices += static_cast<int>(DynamicBatch::AppendIndices(mesh, index, begin, out));
        firstVertex = std::min(firstVertex, sub.firstVertex);
        // This is one past the highest vertex used: ranges 100 to 149 and 20 to 49 give 150.
        endVertex = std::max(endVertex, sub.firstVertex + sub.vertexCount);
        triangles += static_cast<int>(sub.triangleCount);
    }
    const int indexCount = static_cast<int>(out - begin);
    const bool strip = leader.strip != 0;
    // One matrix, the last entry's, serves the whole draw, so the entries' vertices must already
    // lie in one common space. The loop above compares transform types, not matrices.
    SetObjectMatrixOnDevice(entries[group - 1].matrix, entries[group - 1].transformType);
    leader.vbo->DrawCustomIndexed(channels, begin, indexCount,
                                  strip ? kPrimitiveTriangleStrip : kPrimitiveTriangles, triangles,
                                  static_cast<int>(endVertex));
    GetGfxDevice().GetFrameStats().AddBatch(group, PrimitiveCount(indexCount, strip), vertices,
                                            ElapsedAbsoluteTime(GetAbsoluteTime(), start));
    return group;
}

bool DynamicBatchingEnabled()
{
    // Without an installed function batching counts as enabled.
    return g_DynamicBatchingEnabled == nullptr || g_DynamicBatchingEnabled();
}

// Small meshes moved into world space in the device's dynamic buffer.
// Returns the entries drawn.
int DrawDynamicBatch(BatchInstance* entries, int count, const EntryInfo& leader,
                     const ChannelAssigns& channels)
{
    const UInt32 mask = channels.usedChannels;
    const int channelCount = std::popcount(mask);
    // The limit applies to vertices times channels: with three channels 300 vertices pass (900)
    // and 301 do not (903). A refused leader is drawn alone, and the entry after it becomes the
    // next leader.
    if (leader.mesh == nullptr || leader.vbo == nullptr || leader.missing != 0 || !DynamicBatchingEnabled() ||
        channelCount * leader.vertexCount > kMaxBatchedVertexChannels)
    {
        DrawEntriesOneByOne(entries, 1, channels);
        return 1;
    }
    int group = 1;
    int runningVertices = leader.vertexCount;
    int runningIndices = leader.indexCount;
    for (; group < count; ++group)
    {
        const EntryInfo next = Inspect(entries[group], mask);
        if (next.mesh == nullptr || next.vbo == nullptr || next.staticBatch != 0 ||
            channelCount * next.vertexCount > kMaxBatchedVertexChannels ||
            runningVertices + next.vertexCount > kMaxBatchVertices ||
            entries[group].transformType != entries[0].transformType || next.strip != leader.strip ||
            next.missing != leader.missing)
            break;
        runningVertices += next.vertexCount;
        // Three extra indices per added entry make this an upper bound for the chunk request; the
        // real count is known only after the copies.
        runningIndices += next.indexCount + 3;
    }
    // A mask with the tangent channel is never merged. The fallback draws the entire group and so
    // must return group, or the caller would draw those entries again.
    if (group < 2 || (mask & kTangentBit) != 0)
    {
        DrawEntriesOneByOne(entries, group, channels);
        return group;
    }
    const AbsoluteTime start = GetAbsoluteTime();
    DynamicVBO& stream = GetGfxDevice().GetDynamicVBO();
    void* vertexMemory = nullptr;
    void* indexMemory = nullptr;
    const int primitive =
        leader.strip == 0 ? DynamicVBO::kIndexedTriangles : DynamicVBO::kIndexedTriangleStrip;
    // Nothing has been written or drawn yet when the chunk is refused, so the group can still be
    // drawn entry by entry.
    if (!stream.GetChunk(mask, runningVertices, runningIndices, primitive, &vertexMemory, &indexMemory))
    {
        DrawEntriesOneByOne(entries, group, channels);
        return group;
    }
    DynamicBatch::Output output{static_cast<std::uint8_t*>(vertexMemory),
                                static_cast<std::uint16_t*>(indexMemory)};
    for (int i = 0; i < group; ++i)
    {
        Mesh& mesh = *entries[i].renderer->GetMeshToDraw();
        DynamicBatch::AppendMesh(mesh, ClampedSubMesh(mesh, entries[i].subMeshIndex), entries[i].matrix, mask,
                                 output);
    }
    // The chunk is closed with the counts that AppendMesh added up in output, not with the sizes
    // reserved above.
    stream.ReleaseChunk(output.vertexCount, output.indexCount);
    // World-space normals went through the objects' scales: renormalise.
    int type = entries[group - 1].transformType;
    if (type & kUniformScale)
        type = (type & ~kUniformScale) | kNonUniformScale;
    // The vertices were written with each entry's own matrix, so the device gets the identity; an
    // object matrix here would transform them twice.
    SetObjectMatrixOnDevice(Matrix4x4f::identity, type);
    stream.DrawChunk(channels);
    GetGfxDevice().GetFrameStats().AddBatch(group, PrimitiveCount(output.indexCount, leader.strip != 0),
                                            output.vertexCount,
                                            ElapsedAbsoluteTime(GetAbsoluteTime(), start));
    return group;
}
} // namespace

MIVRA_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(MeshRenderer, kConcreteClass, &MeshRenderer::InitializeClass,
                                            &MeshRenderer::CleanupClass)

MeshRenderer::MeshRenderer(BaseAllocator* allocator, ObjectCreationMode mode)
    : Renderer(kRendererMesh, allocator, mode), m_MeshUserNode(this)
{
}

MeshRenderer::~MeshRenderer()
{
    if (m_PropertyBlock != nullptr)
        m_PropertyBlock->Release();
    DestroyScaledMesh();
    // The node sits in the mesh's user list and points to this renderer, so it must leave the list
    // before the renderer is gone.
    m_MeshUserNode.Unlink();
}

void MeshRenderer::InitializeClass()
{
    RegisterMessageHandler<&MeshRenderer::TransformChanged>(kTransformChanged);
    RegisterMessageHandler<&MeshRenderer::MeshBoundsChanged>(kDidModifyMeshBounds);
    RegisterMessageHandler<&MeshRenderer::MeshDeleted>(kDidModifyMeshDelete);
    RegisterMessageHandler<&MeshRenderer::MeshModified>(kDidModifyMesh);
}

void MeshRenderer::TransformChanged(int changeFlags)
{
    Renderer::TransformChanged();
    // Only a scale change outdates the scaled copy, and only the flag is set here. GetMeshToDraw
    // does the rebuild when the mesh is next needed.
    if (changeFlags & kScaleChanged)
        m_ScaledMeshDirty = true;
}

void MeshRenderer::OnAfterLoad(int mode)
{
    Renderer::OnAfterLoad(mode);
    UpdateCachedMesh();
}

void MeshRenderer::Deactivate(int deactivationCode)
{
    // The flag is added to the mesh's other hide flags so that the combined mesh outlives the
    // level load; UpdateCachedMesh takes it off again.
    if (deactivationCode == kDeactivateForLevelLoad && IsStaticBatched() && m_CachedMesh != nullptr)
        m_CachedMesh->SetHideFlags(m_CachedMesh->GetHideFlags() | kKeepAcrossLoad);
    Renderer::Deactivate(deactivationCode);
}

void MeshRenderer::SetSharedMesh(PPtr<Mesh> mesh)
{
    m_Mesh = mesh;
    UpdateCachedMesh();
}

void MeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = m_Mesh;
    if (mesh != m_CachedMesh)
    {
        // The scaled copy was made from the previous mesh, so it is outdated now. The node leaves
        // the old mesh's user list before it joins the new one, and with a null mesh it stays
        // unlinked.
        m_CachedMesh = mesh;
        m_ScaledMeshDirty = true;
        m_MeshUserNode.Unlink();
        if (mesh != nullptr)
            mesh->AddObjectUser(m_MeshUserNode);
    }
    // This stands outside the change test because the keep flag set by Deactivate must also be
    // cleared when the mesh is still the same one.
    if (m_CachedMesh != nullptr && IsStaticBatched())
        m_CachedMesh->SetHideFlags(m_CachedMesh->GetHideFlags() & ~kKeepAcrossLoad);
}

void MeshRenderer::DestroyScaledMesh()
{
    DestroyObjectLocked(m_ScaledMesh);
    // GetMeshToDraw chooses its mesh by whether this pointer is null, so it must not keep the
    // destroyed object.
    m_ScaledMesh = nullptr;
}

// Returns the mesh to draw, or null without a cached mesh. The scaled copy is rebuilt only while
// m_ScaledMeshDirty is set, and not for static batched renderers. It belongs to the renderer, and
// a later call may rewrite or destroy it, so callers should fetch the pointer anew rather than
// keep it.
Mesh* MeshRenderer::GetMeshToDraw()
{
    if (m_CachedMesh == nullptr)
        return nullptr;
    if (!m_ScaledMeshDirty || IsStaticBatched())
        return m_ScaledMesh != nullptr ? m_ScaledMesh : m_CachedMesh;
    Matrix4x4f residual;
    if (GetTransform().GetResidualNonUniformScaleMatrix(residual) & kNonUniformScale)
    {
        // The copy object is created once and refilled on later scale changes. It goes away when
        // the residual scale is no longer non-uniform.
        if (m_ScaledMesh == nullptr)
        {
            m_ScaledMesh = static_cast<Mesh*>(
                Object::CreateObjectByClassID(Mesh::kClassID, 0, nullptr, kCreateObjectDefault));
            m_ScaledMesh->ResetToDefaults();
            m_ScaledMesh->OnAfterLoad(4);
            m_ScaledMesh->SetHideFlags(Object::kHideAndDontSave);
        }
        m_ScaledMesh->CopyTransformed(*m_CachedMesh, residual);
    }
    else
        DestroyScaledMesh();
    m_ScaledMeshDirty = false;
    return m_ScaledMesh != nullptr ? m_ScaledMesh : m_CachedMesh;
}

void MeshRenderer::Render(int subsetIndex, const ChannelAssigns& channels)
{
    if (Mesh* mesh = GetMeshToDraw())
        DrawMeshSubMesh(channels, *mesh, subsetIndex);
}

// True only when a property block was applied, so false covers both a renderer without a block and
// a slot without a material.
bool MeshRenderer::ApplyCustomProperties(int materialIndex)
{
    if (m_PropertyBlock == nullptr)
        return false;
    Material* material = GetMaterial(materialIndex);
    if (material == nullptr)
        return false;
    m_PropertyBlock->ApplyTo(*material);
    return true;
}

MaterialPropertyBlock& MeshRenderer::GetOrCreatePropertyBlock()
{
    if (m_PropertyBlock == nullptr)
        m_PropertyBlock = MaterialPropertyBlock::Create();
    // The renderer keeps its own hold on the block and gives it up in the destructor.
    return *m_PropertyBlock;
}

// Without a mesh the box is empty at the origin, and an unbatched renderer uses the box of the
// whole mesh. A static batched one combines only the boxes of the sub-meshes its material slots
// draw, because the shared mesh also holds other renderers' geometry. Slots spanning 0 to 2 and 5
// to 6 on one axis give 0 to 6.
void MeshRenderer::GetLocalAABB(AABB& out) const
{
    if (m_CachedMesh == nullptr)
    {
        out = AABB(Vector3f::zero, Vector3f::zero);
        return;
    }
    if (!IsStaticBatched())
    {
        out = m_CachedMesh->m_LocalAABB;
        return;
    }
    // Sub-meshes clamped as drawing clamps them.
    auto subMeshBox = [&](int slot)
    {
        if (m_CachedMesh->GetSubMeshCount() == 0)
            return AABB(Vector3f::zero, Vector3f::zero);
        return m_CachedMesh->GetSubMesh(ClampedSubMesh(*m_CachedMesh, GetSubsetIndex(slot))).localAABB;
    };
    if (GetMaterialCount() == 1)
    {
        out = subMeshBox(0);
        return;
    }
    MinMaxBox bounds;
    for (int slot = 0; slot < GetMaterialCount(); ++slot)
    {
        const AABB box = subMeshBox(slot);
        bounds.m_Min = Min(bounds.m_Min, box.GetMin());
        bounds.m_Max = Max(bounds.m_Max, box.GetMax());
    }
    out = AABB(bounds.GetCenter(), bounds.GetExtent());
}

// Zero means not in a static batch. Otherwise the shared mesh's instance ID serves as the index,
// so renderers with the same mesh compare equal in DrawStaticBatch.
int MeshRenderer::GetStaticBatchIndex() const
{
    if (!IsStaticBatched() || m_CachedMesh == nullptr)
        return 0;
    return m_CachedMesh->GetInstanceID();
}

void MeshRenderer::SetDynamicBatchingFunction(bool (*function)())
{
    g_DynamicBatchingEnabled = function;
}

// Both draw functions return at least 1, so the loop always advances. The entry that ended one
// group becomes the leader of the next: if the first of 5 entries starts a static group of 3, the
// fourth is inspected next with 2 entries left.
void MeshRenderer::RenderDynamicBatch(BatchInstance* instances, int count, const ChannelAssigns& channels)
{
    int drawn = 0;
    while (drawn < count)
    {
        BatchInstance* run = instances + drawn;
        const EntryInfo leader = Inspect(*run, channels.usedChannels);
        drawn += leader.staticBatch != 0 ? DrawStaticBatch(run, count - drawn, leader, channels)
                                         : DrawDynamicBatch(run, count - drawn, leader, channels);
    }
}
