#pragma once
// The renderer that draws a mesh: material slot i draws the sub-mesh that
// the slot's subset index names. It keeps the resolved mesh (as one of the
// mesh's users), a private copy with the non-uniform part of the world
// scale baked in, an optional property block, and draws runs of batchable
// renderers as one draw: combined indices for one static batch, or small
// meshes transformed into the device's dynamic vertex buffer.

#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Renderer.h"

class MaterialPropertyBlock;
class MeshRenderer;

// One draw the render loops' batching hands over.
struct BatchInstance
{
    Matrix4x4f matrix;
    MeshRenderer* renderer;
    UInt32 subMeshIndex;
    int transformType;
    int userData;
};

class MeshRenderer : public Renderer
{
    MIVRA_DECLARE_OBJECT_CLASS(MeshRenderer, Renderer, 23)

    MeshRenderer(BaseAllocator* allocator, ObjectCreationMode mode);
    ~MeshRenderer() override;

    static void InitializeClass();
    static void CleanupClass() {}

    void OnAfterLoad(int mode) override;
    void Deactivate(int deactivationCode) override;

    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    bool ApplyCustomProperties(int materialIndex) override;
    void GetLocalAABB(AABB& out) const override;
    int GetStaticBatchIndex() const override;

    void SetSharedMesh(PPtr<Mesh> mesh);
    PPtr<Mesh> GetSharedMesh() const { return m_Mesh; }
    // Null when the mesh is gone; the scaled copy when the world scale is
    // not uniform.
    Mesh* GetMeshToDraw();
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    MaterialPropertyBlock& GetOrCreatePropertyBlock();

    // Message handlers.
    void TransformChanged(int changeFlags);
    void MeshBoundsChanged() { NotifySceneBoundsChanged(); }
    void MeshDeleted() { m_CachedMesh = nullptr; }
    void MeshModified() { m_ScaledMeshDirty = true; }

    // Whether the game's build settings allow dynamic batching; on without a
    // function.
    static void SetDynamicBatchingFunction(bool (*function)());
    // Two or more entries, in drawing order, with the pass's channels.
    static void RenderDynamicBatch(BatchInstance* instances, int count, const ChannelAssigns& channels);

private:
    void UpdateCachedMesh();
    void DestroyScaledMesh();

    ListNode<Object> m_MeshUserNode;
    Mesh* m_CachedMesh = nullptr;
    PPtr<Mesh> m_Mesh;
    Mesh* m_ScaledMesh = nullptr;
    bool m_ScaledMeshDirty = true;
    MaterialPropertyBlock* m_PropertyBlock = nullptr;
};
