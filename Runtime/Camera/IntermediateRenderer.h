#pragma once
// A renderer for one frame: one sub-mesh of a mesh with one material, under
// a fixed matrix and layer. It carries its own visible node, so culling
// needs no allocation for it, and comes from a pool of its own, as they are
// made and dropped in numbers every frame. A camera's list, or the scene's,
// holds it until the list is cleared; a creator that makes the same ones
// every frame may hold them too and set them up again (KeptIntermediateRenderers).

#include "Runtime/Filters/BaseRenderer.h"

#include <cstddef>
#include <vector>

class Mesh;
class MaterialPropertyBlock;

class IntermediateRenderer : public BaseRenderer
{
public:
    // The layer is 0 when above 31 and the sub-mesh index 0 when the mesh
    // has no such sub-mesh.
    IntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh, PPtr<Material> material, int layer,
                         bool castShadows, bool receiveShadows, int subMeshIndex);
    ~IntermediateRenderer() override;
    IntermediateRenderer(const IntermediateRenderer&) = delete;
    IntermediateRenderer& operator=(const IntermediateRenderer&) = delete;

    // Made anew with these arguments, as the constructor leaves it.
    void Reset(const Matrix4x4f& matrix, Mesh* mesh, PPtr<Material> material, int layer, bool castShadows,
               bool receiveShadows, int subMeshIndex);

    // A new renderer has one holder, the list it goes to; the last release
    // deletes it.
    void Retain() { ++m_Holders; }
    void Release();
    bool IsShared() const { return m_Holders > 1; }

    static void* operator new(std::size_t size);
    static void operator delete(void* block);

    // Draws the renderer's own sub-mesh whatever the subset; nothing once
    // the mesh is gone.
    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    // The property block applied to the material, when there is a block and
    // the material resolves; the renderer has one material, whatever the slot.
    bool ApplyCustomProperties(int materialIndex) override;
    void GetWorldPositionAndRotation(Vector3f& position, Quaternionf& rotation) const override;
    void GetWorldAndUnscaledMatrix(Matrix4x4f& world, Matrix4x4f& inverse) const override;
    void GetWorldMatrix(Matrix4x4f& world) const override { world = m_Node.worldMatrix; }
    void GetWorldAABB(AABB& out) const override;
    // Zero bounds without a mesh.
    void GetLocalAABB(AABB& out) const override;
    void UpdateTransformInfo(VisibleNode& node, int flags) override;
    int GetLayer() const override { return m_Layer; }
    int GetMaterialCount() const override { return 1; }
    PPtr<Material> GetMaterial(int) const override { return m_Material; }
    std::uint32_t GetLayerMask() const { return 1u << m_Layer; }

    int GetSubMeshIndex() const { return m_SubMeshIndex; }
    // Null once the mesh is destroyed.
    Mesh* GetMesh() const;

    // The creator's filled block, held (not copied) until the renderer goes;
    // the creator leaves it unchanged from then on. Null drops the block.
    void SetPropertyBlock(MaterialPropertyBlock* block);
    bool HasPropertyBlock() const { return m_PropertyBlock != nullptr; }

    // The draw of one sub-mesh: the mesh drawing code unless a test records
    // the draws instead.
    using SubMeshDrawFunction = void (*)(const ChannelAssigns& channels, Mesh& mesh, int subMeshIndex);
    static void SetSubMeshDrawFunction(SubMeshDrawFunction draw);

private:
    VisibleNode m_Node;
    PPtr<Material> m_Material;
    MaterialPropertyBlock* m_PropertyBlock = nullptr;
    // By instance ID: a destroyed mesh then reads as null instead of dangling.
    int m_MeshInstanceID = 0;
    int m_Layer = 0;
    int m_SubMeshIndex = 0;
    int m_Holders = 1;
};

using IntermediateRenderers = std::vector<IntermediateRenderer*>;

// Releases the renderers from the first index on and cuts the list there;
// the list keeps its memory for the next frame.
void ClearIntermediateRenderers(IntermediateRenderers& list, std::size_t firstIndex);

// The renderers a creator makes every frame, held so that the next frame
// sets them up again instead of making new ones. One still in a list that
// has not been cleared is left to that list and replaced.
class KeptIntermediateRenderers
{
public:
    KeptIntermediateRenderers();
    ~KeptIntermediateRenderers();
    KeptIntermediateRenderers(const KeptIntermediateRenderers&) = delete;
    KeptIntermediateRenderers& operator=(const KeptIntermediateRenderers&) = delete;

    // Before a frame's first Take.
    void Rewind() { m_Next = 0; }
    // The frame's next renderer, set up with the arguments, for one list.
    IntermediateRenderer* Take(const Matrix4x4f& matrix, Mesh* mesh, PPtr<Material> material, int layer,
                               bool castShadows, bool receiveShadows, int subMeshIndex);

private:
    std::vector<IntermediateRenderer*> m_Renderers;
    std::size_t m_Next = 0;
};
