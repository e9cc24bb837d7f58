#pragma once
// Draws one terrain's trees for a camera. Near trees are drawn with their
// kind's mesh, bent by the wind; trees in the cross-fade zone beyond the
// billboard distance are flattened towards the camera more and more; farther
// ones, up to the tree distance, are billboards showing the imposter
// pictures. Nothing is drawn here: every mesh-tree sub-mesh and billboard
// mesh is queued as an intermediate renderer of the camera, which draws
// them with the rest of the scene.
//
// The managed terrain code makes one per terrain and calls Render for every
// camera it draws the terrain for (and RenderShadowCasters for shadow maps).

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Terrain/TreeBSPNode.h"

#include <memory>
#include <span>
#include <vector>

class Camera;
class Light;
class Material;
class MaterialPropertyBlock;
class Mesh;
class TerrainData;
class TreeDatabase;
class TreeImposterTexture;

struct TreeDistances
{
    float billboard;
    float tree;
    float crossFade;
};

class TreeRenderer
{
public:
    static constexpr int kLeafLimit = 500;
    // Quads per dynamic billboard mesh: the 16-bit index and vertex limits.
    static constexpr int kMaxQuadsPerMesh = 16250;

    // Inert, drawing nothing for its whole life, unless some kind has a material.
    TreeRenderer(TreeDatabase& database, const Vector3f& terrainPosition, int lightmapIndex);
    ~TreeRenderer();
    TreeRenderer(const TreeRenderer&) = delete;
    TreeRenderer& operator=(const TreeRenderer&) = delete;

    // Lights beyond the fourth are not used; null entries are dark.
    void Render(Camera& camera, std::span<Light* const> lights, float billboardDistance, float treeDistance,
                float crossFadeLength, int maxMeshTrees, int layer);
    // The trees within the last render's tree distance that lie outside the
    // camera's view, for the shadow maps.
    void RenderShadowCasters(Camera& camera, float shadowDistance, int maxTrees, int layer);
    // The drawing walk of a render: fills the mesh-tree and billboard lists
    // and readies the far leaves' billboard meshes, dropping those not seen.
    void CullTrees(const TreeDistances& distances, const Plane* planes, const Vector3f& cameraPosition);
    void ReloadTrees() { RebuildPartition(kLeafLimit); }
    // The database has removed the trees already.
    void RemoveTrees() { RebuildPartition(kLeafLimit); }
    void InjectTree(const TreeInstance& tree);
    void InvalidateImposters();
    int GetLightmapIndex() const { return m_LightmapIndex; }
    void SetLightmapIndex(int index) { m_LightmapIndex = index; }

    bool IsInert() const { return m_Database == nullptr; }
    const TreeBSPNode* GetRoot() const { return m_Root.get(); }
    const TreeImposterTexture* GetImposters() const { return m_Imposters.get(); }
    Material* GetBillboardMaterial() const;
    // The last call's trees drawn as meshes (farthest first) and as
    // dynamic billboards.
    const std::vector<TreeInstance>& GetMeshTrees() const { return m_MeshTrees; }
    const std::vector<TreeInstance>& GetBillboardTrees() const { return m_BillboardTrees; }
    const std::vector<TreeBSPNode*>& GetBillboardNodes() const { return m_BillboardNodes; }
    const std::vector<PPtr<Mesh>>& GetDynamicBillboardMeshes() const { return m_DynamicBillboardMeshes; }
    float GetSqrBillboardDistance() const { return m_SqrBillboardDistance; }
    float GetCrossFadeLength() const { return m_CrossFadeLength; }
    float GetSqrTreeDistance() const { return m_SqrTreeDistance; }

private:
    // The terrain asset must outlive the renderer; once it is gone the
    // renderer draws nothing rather than read its freed trees.
    bool HasLiveDatabase() const;
    void RebuildPartition(int leafLimit);
    // A new partition of all the database's trees; none without trees.
    void ReplaceRoot(int leafLimit);
    TreeSpace GetSpace() const;
    void CullNode(TreeBSPNode* node, const Plane* planes, const Vector3f& cameraPosition);
    void CollectShadowCasters(TreeBSPNode* node, const Plane* planes, const Vector3f& cameraPosition);
    void UseNodeBillboardMesh(TreeBSPNode& leaf);
    void SetBillboardProperties(const Camera& camera);
    void QueueBillboards(Camera& camera, int layer);
    void QueueMeshTrees(Camera& camera, int layer, float billboardDistance, float crossFadeLength);
    void QueueShadowCasters(Camera& camera, int layer);
    // Calls draw(tree, renderData, mesh, slot) for every drawable material
    // slot of the mesh trees, all first slots before the second ones.
    template <class Draw> void ForEachMeshTreeSlot(const TreeSpace& space, Draw&& draw);
    void SetLights(std::span<Light* const> lights) const;
    void CleanupBillboardMeshes();
    void EnsureImposters();

    MaterialPropertyBlock* m_PropertyBlock;
    TreeDatabase* m_Database = nullptr;
    int m_TerrainInstanceID = 0;
    PPtr<Material> m_BillboardMaterial;
    Vector3f m_TerrainSize = Vector3f::zero;
    Vector3f m_TerrainPosition = Vector3f::zero;
    std::unique_ptr<TreeBSPNode> m_Root;
    // Set by the first render; 0 draws no shadow casters before it.
    float m_SqrTreeDistance = 0.0f;
    float m_SqrBillboardDistance = 0.0f;
    float m_CrossFadeLength = 0.0f;
    float m_SqrCrossFadeEnd = 0.0f;
    int m_LightmapIndex;
    std::vector<PPtr<Mesh>> m_DynamicBillboardMeshes;
    std::vector<TreeInstance> m_MeshTrees;
    std::vector<TreeInstance> m_BillboardTrees;
    std::vector<TreeBSPNode*> m_BillboardNodes;
    std::unique_ptr<TreeImposterTexture> m_Imposters;
};

// The wind box of a tree: its foot, and its kind's extent scaled.
AABB GetTreeWindBounds(const TreeSpace& space, const TreeInstance& tree);
// The wind's bend and wobble of a tree at its wind box for the bend angle in degrees.
Matrix4x4f ComputeTreeBendMatrix(const AABB& windBounds, float bendAngle, float time);
// Without imposters nothing lies beyond the billboard distance; the
// billboard distance is at most the tree distance and the cross-fade fits
// between them.
TreeDistances ClampTreeDistances(bool impostersSupported, float billboardDistance, float treeDistance,
                                 float crossFadeLength);
// The fade of a tree at that squared distance: 1 up to the billboard
// distance, falling smoothly to 0 at the cross-fade end.
float ComputeTreeFade(float sqrDistance, float billboardDistance, float crossFadeLength);
