#pragma once
// A terrain's trees split by vertical planes across x or z, whichever way the
// trees spread farther, until no leaf holds more than a limit. The renderer
// walks it per camera so that whole groups out of view or far away cost one
// box test, and keeps a prebuilt billboard mesh per far leaf.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Terrain/TerrainRecords.h"
#include "Runtime/Terrain/TreePrototypeRenderData.h"

#include <memory>
#include <vector>

class Mesh;

// Where a terrain's trees stand in the world.
struct TreeSpace
{
    const std::vector<TreePrototypeRenderData>* renderData = nullptr;
    Vector3f terrainPosition = Vector3f::zero;
    Vector3f terrainSize = Vector3f::zero;

    Vector3f WorldPosition(const TreeInstance& tree) const;
    // Null for a tree whose kind has no record.
    const TreePrototypeRenderData* RenderDataOf(const TreeInstance& tree) const;
    // The kind's mesh bounds scaled and placed; a point for a tree without a kind.
    AABB WorldBox(const TreeInstance& tree) const;
};

class TreeBSPNode
{
public:
    TreeBSPNode() = default;
    ~TreeBSPNode();
    TreeBSPNode(const TreeBSPNode&) = delete;
    TreeBSPNode& operator=(const TreeBSPNode&) = delete;

    // Bounds from the trees, then splits while there are more than the limit.
    void Build(const TreeSpace& space, int leafLimit);
    // False when the leaf that should take the tree holds twice the limit.
    bool Insert(const TreeInstance& tree, const TreeSpace& space, int leafLimit);
    bool IsLeaf() const { return front == nullptr; }
    void DestroyBillboardMesh();

    std::vector<TreeInstance> trees;
    AABB bounds{Vector3f::zero, Vector3f::zero};
    PPtr<Mesh> billboardMesh;
    // Direction index (0 to 8) the mesh's quads were ordered for; -1 to order again.
    int sortedDirection = 0;
    int direction = 0;
    // 1 in use this frame, -1 used last frame only, 0 no mesh.
    int billboardState = 0;
    // A point lies in front when n.q + d > 0.
    Plane plane{Vector3f::zero, 0.0f};
    std::unique_ptr<TreeBSPNode> front;
    std::unique_ptr<TreeBSPNode> back;

private:
    void ComputeBounds(const TreeSpace& space);
    void GrowBy(const AABB& box);
};
