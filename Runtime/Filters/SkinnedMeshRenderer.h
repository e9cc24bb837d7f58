#pragma once
// The renderer of a mesh whose vertices follow bone transforms. It owns a
// vertex buffer that the processor skinning writes each rendered frame (as
// jobs, for every renderer a camera sees or that updates off-screen) or at
// once when a draw or a bounds query cannot wait, and it keeps the mesh's
// channels interleaved in the buffer's layout as the undeformed source. Its
// bounds are those of the skinned positions in root space: the game
// object's position and rotation, without scale.

#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/Filters/Skinning.h"

#include <memory>
#include <vector>

class VBO;

// What the renderer asks of a skinned cloth on its game object; the cloth
// attaches itself while it simulates.
class SkinnedClothLink
{
public:
    // The skinned positions and normals (world orientation, relative to the
    // renderer) become the cloth's target; it later writes its simulated
    // vertices into the same memory. Normals and tangents may be null.
    virtual void SetSkinnedVertices(UInt8* positions, UInt8* normals, UInt8* tangents, int stride) = 0;
    // One pause reason more (true) or less (false); asleep while above 0.
    virtual void AddPauseReason(bool add) = 0;

protected:
    ~SkinnedClothLink() = default;
};

class SkinnedMeshRenderer : public Renderer
{
    MIVRA_DECLARE_OBJECT_CLASS(SkinnedMeshRenderer, Renderer, 137)
    MIVRA_DECLARE_SERIALIZE()

    static constexpr int kClassVersion = 2;

    SkinnedMeshRenderer(BaseAllocator* allocator, ObjectCreationMode mode);
    ~SkinnedMeshRenderer() override;

    static void InitializeClass();
    static void CleanupClass() {}
    // Where automatic quality takes the bones per vertex; 1 without one.
    static void SetQualityBlendWeightsFunction(int (*function)());

    void OnAfterLoad(int mode) override;
    void ResetToDefaults() override;
    void Deactivate(int deactivationCode) override;

    void GetWorldAABB(AABB& out) const override;
    void GetLocalAABB(AABB& out) const override;
    void UpdateTransformInfo(VisibleNode& node, int flags) override;
    void Render(int subsetIndex, const ChannelAssigns& channels) override;

    Mesh* GetMesh() const;
    void SetMesh(Mesh* mesh);
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    const std::vector<PPtr<Transform>>& GetBones() const { return m_Bones; }
    void SetBones(const std::vector<PPtr<Transform>>& bones) { m_Bones = bones; }
    int GetQuality() const { return m_Quality; }
    void SetQuality(int quality);
    int GetBonesPerVertex() const;
    bool GetUpdateWhenOffscreen() const { return m_UpdateWhenOffscreen; }
    void SetUpdateWhenOffscreen(bool update);
    bool GetSkinNormals() const { return m_SkinNormals; }
    void SetSkinNormals(bool skin) { m_SkinNormals = skin; }
    SkinnedClothLink* GetSkinnedCloth() const { return m_SkinnedCloth; }
    // A simulating cloth needs normals in the buffer: attaching one makes the
    // next preparation rebuild with them. A new link starts unpaused.
    void SetSkinnedCloth(SkinnedClothLink* cloth);

    // Inspection for tests and tools.
    bool IsOnSkinningList() const { return m_SkinningListNode.IsInList(); }
    bool IsSeenByCamera() const { return m_SeenByCamera; }
    bool AreSkinnedBoundsDirty() const { return m_SkinnedBoundsDirty; }
    const AABB& GetSkinnedBounds() const { return m_SkinnedBounds; }
    UInt32 GetChannelMask() const { return m_ChannelMask; }
    VBO* GetVertexBuffer() const { return m_VertexBuffer; }

    // Message handlers.
    void BecameVisible();
    void BecameInvisible();
    void MeshModified()
    {
        m_MeshChanged = true;
        m_BoneIndexLimitKnown = false;
    }
    void MeshDeleted() { m_CachedMesh = nullptr; }

    // Once per rendered frame: every renderer on the skinning list (but those
    // driving a simulating cloth while playing) as jobs of the scheduler.
    static void UpdateAllSkinning();
    // The cloth pass runs these with true around its simulation.
    static void PrepareAllSkinning(bool clothPass);
    static void FinishAllSkinning(bool clothPass);

    bool PrepareSkinningJob(UInt32 requestedChannels, SkinningJob& job, bool immediate);
    void FinishSkinningJob(SkinningJob& job);
    // Skins on the calling thread; false when the preparation failed.
    bool SkinImmediately(UInt32 requestedChannels);

private:
    void UpdateCachedMesh();
    void UpdateSkinningListMembership();
    void ReportInvalidQuality() const;
    bool RebuildBuffersIfNeeded(Mesh& mesh, UInt32 requestedChannels);
    // False, with a report, when a skin record names a bone past the bones.
    bool BoneIndicesFit(Mesh& mesh);
    bool UsesClothRootMatrix(bool immediate) const;
    void FinishJob(SkinningJob& job, bool immediate);
    void FailPreparation();
    void SkinForBounds() const;

    PPtr<Mesh> m_Mesh;
    Mesh* m_CachedMesh = nullptr;
    std::vector<PPtr<Transform>> m_Bones;
    AABB m_SkinnedBounds = AABB(Vector3f::zero, Vector3f::zero);
    int m_Quality = 0;
    bool m_UpdateWhenOffscreen = false;
    bool m_SkinNormals = true;
    bool m_SkinnedBoundsDirty = true;
    bool m_SeenByCamera = false;
    bool m_MeshChanged = false;
    bool m_SkinStale = false;
    // The largest bone index of the cached mesh's skin is known.
    bool m_BoneIndexLimitKnown = false;
    int m_MaxBoneIndex = -1;
    VBO* m_VertexBuffer = nullptr;
    std::vector<UInt8> m_SourceVertices;
    int m_SourceStride = 0;
    UInt32 m_ChannelMask = 0;
    UInt32 m_MissingChannels = 0;
    SkinnedClothLink* m_SkinnedCloth = nullptr;
    // This renderer has given its linked cloth a reason to pause.
    bool m_PausedClothByInvisibility = false;
    ListNode<Object> m_MeshUserNode;
    ListNode<SkinnedMeshRenderer> m_SkinningListNode;
};
