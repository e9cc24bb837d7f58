#pragma once
// The component base of everything that draws a game object's geometry with
// materials. It decides when the renderer belongs to the scene (enabled,
// shown and on an active game object), defers registration and bounds or
// layer changes to one pass per frame over a global update list, and
// answers the scene's and culler's questions that do not depend on the kind
// of geometry.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Filters/BaseRenderer.h"
#include "Runtime/Filters/RendererAnimationLink.h"
#include "Runtime/Utilities/IntrusiveList.h"

#include <vector>

// The bit of a game object's supported-message mask that says a script
// there has OnWillRenderObject.
constexpr UInt32 kSupportsWillRenderObject = 16;

class Renderer : public Component, public BaseRenderer
{
    MIVRA_DECLARE_OBJECT_CLASS(Renderer, Component, 25)
    MIVRA_DECLARE_SERIALIZE()

    Renderer(RendererType type, BaseAllocator* allocator, ObjectCreationMode mode);
    ~Renderer() override;

    static void InitializeClass();
    static void CleanupClass() {}

    void OnAfterLoad(int mode) override;
    void CheckConsistency() override { UpdateSubsetIndices(); }
    void ResetWithContext() override;
    void SupportedMessagesDidChange(UInt32 mask) override;
    void Deactivate(int deactivationCode) override;

    // BaseRenderer answers that do not depend on the geometry.
    void GetWorldPositionAndRotation(Vector3f& position, Quaternionf& rotation) const override;
    void GetWorldAndUnscaledMatrix(Matrix4x4f& world, Matrix4x4f& inverse) const override;
    void GetWorldMatrix(Matrix4x4f& world) const override;
    void GetWorldAABB(AABB& out) const override;
    void UpdateTransformInfo(VisibleNode& node, int flags) override;
    void OnBecameVisible() override;
    void OnBecameInvisible() override;
    void OnWillRenderObject() override;
    int GetLayer() const override;
    int GetMaterialCount() const override { return static_cast<int>(m_Materials.size()); }
    // The index must be below the count.
    PPtr<Material> GetMaterial(int index) const override { return m_Materials[index]; }
    int GetSubsetIndex(int materialIndex) const override
    {
        return m_SubsetIndices.empty() ? materialIndex : static_cast<int>(m_SubsetIndices[materialIndex]);
    }

    // Scene membership.
    void SetEnabled(bool enabled);
    bool GetEnabled() const { return m_Enabled; }
    void SetVisible(bool visible);
    bool GetVisible() const { return m_Visible; }
    void QueueForUpdate(bool queue);
    bool IsQueuedForUpdate() const { return m_UpdateNode.IsInList(); }
    bool IsInScene() const { return GetSceneNode().link.IsInList(); }
    // Adds, refreshes or removes the scene record; the update pass calls it.
    virtual void UpdateRenderer();
    void NotifySceneBoundsChanged();
    void NotifySceneLayerChanged();
    void TransformChanged();
    void LayerChanged();

    // Materials and the sub-meshes they draw.
    void SetMaterial(PPtr<Material> material, int index);
    void SetMaterialCount(int count);
    void SetSubsetIndex(int materialIndex, int subMeshIndex);
    void UpdateSubsetIndices();
    const std::vector<UInt32>& GetSubsetIndices() const { return m_SubsetIndices; }
    bool IsStaticBatched() const { return !m_SubsetIndices.empty(); }

    // The transform drawn with: the static batch root (or the identity) for
    // a statically batched renderer, the game object's otherwise.
    Transform& GetTransform() const;
    void SetStaticBatchRoot(PPtr<Transform> root) { m_StaticBatchRoot = root; }
    PPtr<Transform> GetStaticBatchRoot() const { return m_StaticBatchRoot; }
    Matrix4x4f GetLocalToWorldMatrix() const { return GetTransform().GetLocalToWorldMatrix(); }
    Matrix4x4f GetWorldToLocalMatrix() const { return GetTransform().GetWorldToLocalMatrix(); }

    // The animation that culls with this renderer; null for none.
    RendererAnimationLink* GetAnimationLink() const { return m_AnimationLink; }
    void SetAnimationLink(RendererAnimationLink* link) { m_AnimationLink = link; }

    void SetCastShadows(bool cast);
    void SetReceiveShadows(bool receive);
    void SetLightmapTilingOffset(const Vector4f& tilingOffset);

protected:
    bool IsWantedInScene() const;

private:
    ListNode<Renderer> m_UpdateNode;
    std::vector<PPtr<Material>> m_Materials;
    std::vector<UInt32> m_SubsetIndices;
    PPtr<Transform> m_StaticBatchRoot;
    RendererAnimationLink* m_AnimationLink = nullptr;
    bool m_BoundsDirty = false;
    bool m_LayerDirty = false;
    bool m_Enabled = true;
    bool m_Visible = true;
};

// Registers the queued renderers with the scene, or passes their pending
// bounds and layer changes on; the most recently queued first.
void UpdateQueuedRenderers();

// The shared transform at the identity, attached to nothing; made on first use.
Transform& GetIdentityTransform();
