/*
 * Keeps a component's entry in the renderer scene in step with its enabled flag, its visibility
 * and its game object. Leaving the scene happens at once, but entering it waits in an update list
 * until UpdateQueuedRenderers calls UpdateRenderer. Transform and layer changes go straight to the
 * scene if the renderer is in it, and otherwise set dirty flags. UpdateTransformInfo fills the
 * scene node with the matrix that GetWorldMatrix later reads back. Material slots and their subset
 * indices are resized together, and having subset indices also decides which transform is used.
 */
#include "Runtime/Filters/Renderer.h"

#include "Runtime/Allocator/MivraDefaultAllocator.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Filters/RendererScene.h"
#include "Runtime/Shaders/Assets/Material.h"

namespace
{
// Queued renderers, the most recently queued first.
IntrusiveList& UpdateList()
{
    // Created on first use, so it does not depend on the order in which static objects are set up.
    static IntrusiveList list;
    return list;
}

constexpr TransferMetaFlags kHiddenMetaFlags = 1;
constexpr TransferMetaFlags kStrongReferenceMetaFlags = 2;

// False while the game object does not resolve or is inactive.
bool HasActiveGameObject(const Component& component)
{
    const GameObject* gameObject = component.GetGameObject();
    return gameObject != nullptr && gameObject->IsActive();
}
} // namespace

MIVRA_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(Renderer, kAbstractClass, &Renderer::InitializeClass,
                                            &Renderer::CleanupClass)

template <class TransferFunction> void Renderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled", kHiddenMetaFlags);
    transfer.Transfer(m_CastShadows, "m_CastShadows");
    transfer.Transfer(m_ReceiveShadows, "m_ReceiveShadows");
    // Stored as a single byte, so only indices from 0 to 255 come back unchanged.
    std::uint8_t lightmapIndex = static_cast<std::uint8_t>(GetLightmapIndex());
    transfer.Transfer(lightmapIndex, "m_LightmapIndex", kHiddenMetaFlags);
    if (transfer.IsReading())
        SetLightmapIndex(lightmapIndex);
    transfer.Transfer(m_LightmapTilingOffset, "m_LightmapTilingOffset",
                      kHiddenMetaFlags | kTransferUsingFlowMappingStyle);
    transfer.Transfer(m_Materials, "m_Materials", kStrongReferenceMetaFlags);
    transfer.Transfer(m_SubsetIndices, "m_SubsetIndices", kHiddenMetaFlags);
    // Read or remapped slots cast differently.
    if constexpr (!TransferFunction::IsWriting())
        InvalidateShadowCasterSlots();
    transfer.Transfer(m_StaticBatchRoot, "m_StaticBatchRoot", kHiddenMetaFlags);
}

MIVRA_IMPLEMENT_SERIALIZE(Renderer)

Renderer::Renderer(RendererType type, BaseAllocator* allocator, ObjectCreationMode mode)
    : Component(allocator, mode), BaseRenderer(type), m_UpdateNode(this)
{
}

Renderer::~Renderer()
{
    if (m_AnimationLink != nullptr)
        m_AnimationLink->RemoveContainedRenderer(this);
    // The list links through a node inside this object, so it has to be out before the memory
    // goes.
    m_UpdateNode.Unlink();
    // Without the invisibility message: the game object may be going too.
    RendererScene* scene = GetRendererScene();
    if (IsInScene() && scene != nullptr)
        scene->RemoveRenderer(GetSceneNode());
}

void Renderer::InitializeClass()
{
    RegisterMessageHandler<&Renderer::TransformChanged>(kTransformChanged);
    RegisterMessageHandler<&Renderer::LayerChanged>(kLayersChanged);
}

void Renderer::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    if ((mode & 1) == 0)
        SetVisible(m_Visible);
    // An active object is queued even while hidden: a trail starts hidden and can only show itself
    // from its own UpdateRenderer.
    QueueForUpdate(HasActiveGameObject(*this));
}

void Renderer::ResetWithContext()
{
    SetMaterialCount(1);
}

void Renderer::SupportedMessagesDidChange(UInt32 mask)
{
    // The node caches whether the message is wanted. Without a node there is nothing to change, as
    // UpdateTransformInfo works the flag out again.
    if (VisibleNode* node = GetSceneNode().visibleNode)
        node->onWillRenderObject = (mask & kSupportsWillRenderObject) != 0;
}

void Renderer::Deactivate(int /*deactivationCode*/)
{
    RemoveFromScene();
    m_UpdateNode.Unlink();
}

bool Renderer::IsWantedInScene() const
{
    return m_Enabled && m_Visible && HasActiveGameObject(*this);
}

void Renderer::SetEnabled(bool enabled)
{
    SetDirty();
    m_Enabled = enabled;
    // Passing the current value back in makes SetVisible compare scene membership against the new
    // enabled flag.
    SetVisible(m_Visible);
}

void Renderer::SetVisible(bool visible)
{
    m_Visible = visible;
    if (m_AnimationLink != nullptr)
        m_AnimationLink->CheckRendererVisibility();
    const bool wanted = IsWantedInScene();
    // Nothing to enter or leave, so the queue is left as it is; a hidden trail that is queued
    // stays queued.
    if (wanted == IsInScene())
        return;
    if (wanted)
    {
        QueueForUpdate(true);
        return;
    }
    // Drops out of the queue as well, so a subclass that wants further updates has to queue itself
    // again afterwards.
    RemoveFromScene();
    m_UpdateNode.Unlink();
}

void Renderer::QueueForUpdate(bool queue)
{
    // The node can be in the list only once, so a request that matches its present state is
    // ignored.
    if (queue == m_UpdateNode.IsInList())
        return;
    if (queue)
        UpdateList().PushFront(m_UpdateNode);
    else
        m_UpdateNode.Unlink();
}

void Renderer::UpdateRenderer()
{
    RendererScene* scene = GetRendererScene();
    if (IsWantedInScene() && scene != nullptr)
    {
        // A renderer already in the scene refreshes only what changed since its last update.
        if (IsInScene())
        {
            if (m_BoundsDirty)
                scene->UpdateRendererBounds(GetSceneNode());
            if (m_LayerDirty)
                scene->UpdateRendererLayer(GetSceneNode());
        }
        else
            scene->AddRenderer(*this);
    }
    else
        RemoveFromScene();
    // Cleared on every path, so only changes made after this point count as pending.
    m_BoundsDirty = false;
    m_LayerDirty = false;
}

void UpdateQueuedRenderers()
{
    IntrusiveListNode& head = UpdateList().Head();
    IntrusiveListNode* node = head.next;
    while (node != &head)
    {
        // Fetched before the update, because the renderer may queue itself again and so relink its
        // node. It then goes to the front, behind this walk, and is not updated twice in one pass.
        // An UpdateRenderer must leave the nodes of other queued renderers in place, since the
        // walk goes on from this pointer.
        IntrusiveListNode* next = node->next;
        node->Unlink();
        static_cast<ListNode<Renderer>*>(node)->GetData()->UpdateRenderer();
        node = next;
    }
}

void Renderer::NotifySceneBoundsChanged()
{
    RendererScene* scene = GetRendererScene();
    // The flag stays set only if the scene could not be told now; UpdateRenderer deals with it
    // later.
    m_BoundsDirty = !IsInScene() || scene == nullptr;
    if (!m_BoundsDirty)
        scene->UpdateRendererBounds(GetSceneNode());
}

void Renderer::NotifySceneLayerChanged()
{
    RendererScene* scene = GetRendererScene();
    m_LayerDirty = !IsInScene() || scene == nullptr;
    if (!m_LayerDirty)
        scene->UpdateRendererLayer(GetSceneNode());
}

void Renderer::TransformChanged()
{
    // A renderer that should not be in the scene just notes the change, even if its node has not
    // been removed yet.
    if (IsWantedInScene())
        NotifySceneBoundsChanged();
    else
        m_BoundsDirty = true;
}

void Renderer::LayerChanged()
{
    if (IsWantedInScene())
        NotifySceneLayerChanged();
    else
        m_LayerDirty = true;
}

void Renderer::OnBecameVisible()
{
    if (m_AnimationLink != nullptr)
        m_AnimationLink->SetVisibleRenderers(true);
    SendMessage(kBecameVisible);
}

void Renderer::OnBecameInvisible()
{
    // Losing one renderer does not tell whether others are still visible, so the link is asked to
    // check instead of being handed false.
    if (m_AnimationLink != nullptr)
        m_AnimationLink->CheckRendererVisibility();
    SendMessage(kBecameInvisible);
}

void Renderer::OnWillRenderObject()
{
    SendMessage(kWillRenderObject);
}

int Renderer::GetLayer() const
{
    const GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? static_cast<int>(gameObject->GetLayer()) : 0;
}

void Renderer::SetMaterial(PPtr<Material> material, int index)
{
    // The slot must already exist; SetMaterialCount creates slots, this does not.
    m_Materials[index] = material;
    InvalidateShadowCasterSlots();
    SetDirty();
}

void Renderer::SetMaterialCount(int count)
{
    if (count == GetMaterialCount())
        return;
    m_Materials.resize(count);
    InvalidateShadowCasterSlots();
    // Has to follow the resize, since it takes the new length from m_Materials.
    UpdateSubsetIndices();
    SetDirty();
}

void Renderer::SetSubsetIndex(int materialIndex, int subMeshIndex)
{
    // An empty list stands for slot i drawing sub-mesh i, so that mapping is written out before
    // one entry changes: with three materials, setting slot 1 to 4 gives 0, 4, 2. From then on
    // GetTransform uses the static batch root instead of the object's own transform.
    if (m_SubsetIndices.empty())
    {
        m_SubsetIndices.resize(m_Materials.size());
        for (std::size_t i = 0; i < m_SubsetIndices.size(); ++i)
            m_SubsetIndices[i] = static_cast<UInt32>(i);
    }
    m_SubsetIndices[materialIndex] = static_cast<UInt32>(subMeshIndex);
    InvalidateShadowCasterSlots();
    SetDirty();
}

void Renderer::UpdateSubsetIndices()
{
    if (m_SubsetIndices.empty() || m_SubsetIndices.size() == m_Materials.size())
        return;
    const std::size_t kept = m_SubsetIndices.size();
    m_SubsetIndices.resize(m_Materials.size());
    // New slots map to their own number: 5, 6 grown to four slots becomes 5, 6, 2, 3. Shrinking
    // cuts the end and skips this loop.
    for (std::size_t i = kept; i < m_SubsetIndices.size(); ++i)
        m_SubsetIndices[i] = static_cast<UInt32>(i);
}

Transform& Renderer::GetTransform() const
{
    // No subset indices means the renderer is not part of a static batch and follows its own
    // object. Either way a missing transform falls back to the shared identity one, so callers get
    // a valid reference.
    if (m_SubsetIndices.empty())
    {
        if (Transform* own = QueryComponent<Transform>())
            return *own;
        return GetIdentityTransform();
    }
    if (Transform* root = m_StaticBatchRoot)
        return *root;
    return GetIdentityTransform();
}

void Renderer::GetWorldPositionAndRotation(Vector3f& position, Quaternionf& rotation) const
{
    GetTransform().GetWorldPositionAndRotation(position, rotation);
}

void Renderer::GetWorldAndUnscaledMatrix(Matrix4x4f& world, Matrix4x4f& inverse) const
{
    Vector3f position;
    Quaternionf rotation;
    GetWorldPositionAndRotation(position, rotation);
    // Inverts position and rotation only, while the world matrix may carry scale. The two are not
    // inverses of each other for a scaled object: at scale 2, a point at 1 goes to 2 and comes
    // back as 2.
    inverse.SetTRInverse(position, rotation);
    GetWorldMatrix(world);
}

void Renderer::GetWorldMatrix(Matrix4x4f& world) const
{
    // This is the matrix of the node's last refresh, not a fresh one; outside the scene it is
    // identity.
    const VisibleNode* node = GetSceneNode().visibleNode;
    world = node != nullptr ? node->worldMatrix : Matrix4x4f::identity;
}

void Renderer::GetWorldAABB(AABB& out) const
{
    Matrix4x4f matrix;
    const int kind = GetTransform().GetLocalToWorldMatrixAndScaleKind(matrix);
    AABB local;
    GetLocalAABB(local);
    TransformAABB(local, matrix, kind, out);
}

void Renderer::UpdateTransformInfo(VisibleNode& node, int flags)
{
    const GameObject* gameObject = GetGameObject();
    // Worked out on each call, whatever the flags say, so a new node gets it too.
    node.onWillRenderObject =
        gameObject != nullptr && (gameObject->GetSupportedMessageMask() & kSupportsWillRenderObject) != 0;
    const Transform& transform = GetTransform();
    if (flags & VisibleNode::kTransformDirty)
    {
        float scale = 1.0f;
        node.transformType =
            static_cast<std::uint16_t>(transform.CalculateLocalToWorldAndScale(node.worldMatrix, scale));
        node.invScale = 1.0f / scale;
    }
    if (flags & VisibleNode::kBoundsDirty)
    {
        AABB local;
        GetLocalAABB(local);
        Matrix4x4f residual;
        // The box takes on only the non-uniform scale reported as residual; with none, it is
        // stored just as GetLocalAABB gave it.
        if (transform.GetResidualNonUniformScaleMatrix(residual) & kNonUniformScale)
            TransformAABB(local, residual, kNonUniformScale, local);
        node.localAABB = local;
    }
}

void Renderer::SetCastShadows(bool cast)
{
    m_CastShadows = cast;
    SetDirty();
}

void Renderer::SetReceiveShadows(bool receive)
{
    m_ReceiveShadows = receive;
    SetDirty();
}

void Renderer::SetLightmapTilingOffset(const Vector4f& tilingOffset)
{
    m_LightmapTilingOffset = tilingOffset;
    SetDirty();
}

Transform& GetIdentityTransform()
{
    // Made on the first call, reset before anyone sees it, and never freed. All callers share this
    // one object, so changing it would move every renderer that falls back to it.
    static Transform* identity = []
    {
        auto* transform =
            new (AllocateObjectMemory(&GetMivraDefaultAllocator(), sizeof(Transform), alignof(Transform)))
                Transform(&GetMivraDefaultAllocator(), kCreateObjectDefault);
        transform->ResetToDefaults();
        return transform;
    }();
    return *identity;
}
