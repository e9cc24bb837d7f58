/*
 * Builds, recycles and draws renderers that live outside the scene's own objects. Reset fills the
 * renderer's embedded visible node with matrix and bounds and ties it to the scene node, so later
 * queries read the node instead of a transform. Lifetime is a plain holder count: a list has one
 * hold, a keeper another, and the last Release returns the memory to the shared pool. Lists are
 * cleared between frames, after which KeptIntermediateRenderers can refill the same objects
 * through Rewind and Take.
 */
#include "Runtime/Camera/IntermediateRenderer.h"

#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/MeshDrawing.h"
#include "Runtime/Math/ScaleKind.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/MaterialPropertyBlock.h"
#include "Runtime/Utilities/MemoryPool.h"

#include <new>

namespace
{
constexpr int kLayerCount = 32;
constexpr std::size_t kPoolBubbleSize = 65536;

MemoryPool& GetIntermediateRendererPool()
{
    static MemoryPool pool(true, "IntermediateRenderer", sizeof(IntermediateRenderer), kPoolBubbleSize);
    return pool;
}

// Shared by all renderers and never null, so Render calls it unchecked.
IntermediateRenderer::SubMeshDrawFunction s_SubMeshDraw = &DrawMeshSubMesh;
} // namespace

IntermediateRenderer::IntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh, PPtr<Material> material,
                                           int layer, bool castShadows, bool receiveShadows, int subMeshIndex)
    : BaseRenderer(kRendererIntermediate)
{
    Reset(matrix, mesh, material, layer, castShadows, receiveShadows, subMeshIndex);
}

// Also the constructor's body. It leaves m_Holders alone, so a recycled renderer keeps the hold
// its keeper has on it.
void IntermediateRenderer::Reset(const Matrix4x4f& matrix, Mesh* mesh, PPtr<Material> material, int layer,
                                 bool castShadows, bool receiveShadows, int subMeshIndex)
{
    m_Material = material;
    m_MeshInstanceID = mesh != nullptr ? mesh->GetInstanceID() : 0;
    // The cast turns a negative layer into a huge number, so one comparison sends both -1 and 32
    // to layer 0. GetLayerMask relies on this range for its shift.
    m_Layer = static_cast<unsigned>(layer) < kLayerCount ? layer : 0;
    m_SubMeshIndex = subMeshIndex;
    m_CastShadows = castShadows;
    m_ReceiveShadows = receiveShadows;
    if (mesh != nullptr &&
        (subMeshIndex < 0 || static_cast<std::size_t>(subMeshIndex) >= mesh->GetSubMeshCount()))
        m_SubMeshIndex = 0;
    // A recycled renderer must not draw with the block of its previous use.
    SetPropertyBlock(nullptr);
    SetLightmapIndex(-1);
    m_LightmapTilingOffset = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    InvalidateShadowCasterSlots();

    // The two nodes point at each other. m_Node is a member, so the link holds only while the
    // renderer stays at its address.
    SceneNode& sceneNode = GetSceneNode();
    m_Node.sceneNode = &sceneNode;
    m_Node.worldMatrix = matrix;
    m_Node.transformType = kUnitScale;
    // The bounds come from the mesh in hand: looking it up by instance ID
    // showed in every frame that makes thousands of these.
    m_Node.localAABB = mesh != nullptr ? mesh->m_LocalAABB : AABB(Vector3f::zero, Vector3f::zero);
    TransformAABB(m_Node.localAABB, matrix, kUnitScale, sceneNode.worldAABB);
    sceneNode.visibleNode = &m_Node;
    sceneNode.layer = m_Layer;
}

// The renderer may be gone on return, so a caller must not touch it without a hold of its own.
void IntermediateRenderer::Release()
{
    if (--m_Holders == 0)
        delete this;
}

IntermediateRenderer::~IntermediateRenderer()
{
    SetPropertyBlock(nullptr);
}

void IntermediateRenderer::SetPropertyBlock(MaterialPropertyBlock* block)
{
    // Retain comes before Release: setting the block already held, with this as its last holder,
    // would otherwise destroy it first.
    if (block != nullptr)
        block->Retain();
    if (m_PropertyBlock != nullptr)
        m_PropertyBlock->Release();
    m_PropertyBlock = block;
}

bool IntermediateRenderer::ApplyCustomProperties(int)
{
    if (m_PropertyBlock == nullptr)
        return false;
    Material* material = m_Material;
    if (material == nullptr)
        return false;
    m_PropertyBlock->ApplyTo(*material);
    return true;
}

void* IntermediateRenderer::operator new(std::size_t size)
{
    // A throwing operator new must not return null, as the constructor would then run on it
    // unchecked.
    void* block = GetIntermediateRendererPool().AllocateSized(size);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void IntermediateRenderer::operator delete(void* block)
{
    GetIntermediateRendererPool().Deallocate(block);
}

Mesh* IntermediateRenderer::GetMesh() const
{
    return PPtr<Mesh>(m_MeshInstanceID);
}

void IntermediateRenderer::SetSubMeshDrawFunction(SubMeshDrawFunction draw)
{
    s_SubMeshDraw = draw != nullptr ? draw : &DrawMeshSubMesh;
}

void IntermediateRenderer::Render(int, const ChannelAssigns& channels)
{
    Mesh* mesh = GetMesh();
    if (mesh != nullptr)
        s_SubMeshDraw(channels, *mesh, m_SubMeshIndex);
}

void IntermediateRenderer::GetWorldPositionAndRotation(Vector3f& position, Quaternionf& rotation) const
{
    position = m_Node.worldMatrix.GetPosition();
    Matrix4x4ToQuaternion(m_Node.worldMatrix, rotation);
}

void IntermediateRenderer::GetWorldAndUnscaledMatrix(Matrix4x4f& world, Matrix4x4f& inverse) const
{
    world = m_Node.worldMatrix;
    Matrix4x4f::InvertAffine(world, inverse);
}

// Works from the mesh's present bounds, so the result can differ from the box Reset stored in the
// scene node if the mesh has changed since.
void IntermediateRenderer::GetWorldAABB(AABB& out) const
{
    AABB local;
    GetLocalAABB(local);
    TransformAABB(local, m_Node.worldMatrix, m_Node.transformType, out);
}

void IntermediateRenderer::GetLocalAABB(AABB& out) const
{
    const Mesh* mesh = GetMesh();
    out = mesh != nullptr ? mesh->m_LocalAABB : AABB(Vector3f::zero, Vector3f::zero);
}

void IntermediateRenderer::UpdateTransformInfo(VisibleNode& node, int flags)
{
    node.onWillRenderObject = 0;
    if (flags & VisibleNode::kBoundsDirty)
        GetLocalAABB(node.localAABB);
}

void ClearIntermediateRenderers(IntermediateRenderers& list, std::size_t firstIndex)
{
    for (std::size_t i = firstIndex; i < list.size(); ++i)
    {
        if (list[i] != nullptr)
            list[i]->Release();
    }
    // Without the test, resize could lengthen the list: three entries and a first index of 5 would
    // gain two nulls.
    if (firstIndex < list.size())
        list.resize(firstIndex);
}

KeptIntermediateRenderers::KeptIntermediateRenderers()
{
    // The pool then outlives a keeper that lives to the end of the process.
    GetIntermediateRendererPool();
}

// Gives up the keeper's holds only; a renderer still in a list lives until that list is cleared.
KeptIntermediateRenderers::~KeptIntermediateRenderers()
{
    for (IntermediateRenderer* renderer : m_Renderers)
        renderer->Release();
}

IntermediateRenderer* KeptIntermediateRenderers::Take(const Matrix4x4f& matrix, Mesh* mesh,
                                                      PPtr<Material> material, int layer, bool castShadows,
                                                      bool receiveShadows, int subMeshIndex)
{
    if (m_Next == m_Renderers.size())
        m_Renderers.push_back(nullptr);
    // A reference into the vector, so a replacement made below lands in the same slot.
    IntermediateRenderer*& kept = m_Renderers[m_Next++];
    // Holder count over a slot's life: new 1, Retain 2, list cleared 1, so the next frame resets
    // it. If the list was not cleared the count is still 2, and a reset would change a renderer
    // that list may yet draw.
    if (kept != nullptr && !kept->IsShared())
        kept->Reset(matrix, mesh, material, layer, castShadows, receiveShadows, subMeshIndex);
    else
    {
        if (kept != nullptr)
            kept->Release();
        kept = new IntermediateRenderer(matrix, mesh, material, layer, castShadows, receiveShadows,
                                        subMeshIndex);
    }
    // This hold belongs to the list that receives the renderer; that list's clearing must release
    // it exactly once.
    kept->Retain();
    return kept;
}
