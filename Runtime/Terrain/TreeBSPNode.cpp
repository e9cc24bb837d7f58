/*
 * Sorts a terrain's tree instances into a binary tree of boxes. TreeSpace gives each instance a
 * world position, which picks its side of a plane, and a world box, which widens node bounds.
 * Build moves instances down into leaves; Insert follows the stored planes to one leaf and drops
 * its billboard mesh. Both need the same terrain position and size, or the planes no longer fit
 * the trees.
 */
#include "Runtime/Terrain/TreeBSPNode.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Filters/Mesh/LodMesh.h"

Vector3f TreeSpace::WorldPosition(const TreeInstance& tree) const
{
    return Scale(tree.position, terrainSize) + terrainPosition;
}

const TreePrototypeRenderData* TreeSpace::RenderDataOf(const TreeInstance& tree) const
{
    if (renderData == nullptr || tree.index < 0 || tree.index >= int(renderData->size()))
        return nullptr;
    return &(*renderData)[tree.index];
}

AABB TreeSpace::WorldBox(const TreeInstance& tree) const
{
    const Vector3f w = WorldPosition(tree);
    const TreePrototypeRenderData* data = RenderDataOf(tree);
    if (data == nullptr)
        return AABB(w, Vector3f::zero);
    const Vector3f widthHeightWidth(tree.widthScale, tree.heightScale, tree.widthScale);
    return AABB(w + Scale(data->bounds.m_Center, widthHeightWidth),
                Scale(data->bounds.m_Extent, widthHeightWidth));
}

TreeBSPNode::~TreeBSPNode()
{
    DestroyBillboardMesh();
    back.reset();
    front.reset();
}

void TreeBSPNode::DestroyBillboardMesh()
{
    DestroyObjectLocked(billboardMesh);
    billboardMesh = PPtr<Mesh>();
}

void TreeBSPNode::GrowBy(const AABB& box)
{
    bounds.GrowToInclude(box.GetMin());
    bounds.GrowToInclude(box.GetMax());
}

void TreeBSPNode::ComputeBounds(const TreeSpace& space)
{
    if (trees.empty())
        return;
    // Restarts from a tree's own position, because growing the existing box would keep the origin
    // that a new node's bounds begin with.
    bounds = AABB(space.WorldPosition(trees.front()), Vector3f::zero);
    for (const TreeInstance& tree : trees)
        GrowBy(space.WorldBox(tree));
}

void TreeBSPNode::Build(const TreeSpace& space, int leafLimit)
{
    ComputeBounds(space);
    if (int(trees.size()) <= leafLimit)
        return;
    AABB spread(space.WorldPosition(trees.front()), Vector3f::zero);
    for (const TreeInstance& tree : trees)
        spread.GrowToInclude(space.WorldPosition(tree));
    // Height plays no part, and a tie splits across z. With x from 0 to 10 and z from 0 to 4, the
    // extents are 5 and 2, so the plane is x = 5: a tree at x = 7 has distance 2 and goes in
    // front, one at x = 5 has distance 0 and goes behind.
    const Vector3f normal = spread.m_Extent.z < spread.m_Extent.x ? Vector3f(1, 0, 0) : Vector3f(0, 0, 1);
    const Plane split(normal, -Dot(normal, spread.m_Center));
    std::vector<TreeInstance> inFront;
    std::vector<TreeInstance> behind;
    for (const TreeInstance& tree : trees)
        (split.GetDistanceToPoint(space.WorldPosition(tree)) > 0.0f ? inFront : behind).push_back(tree);
    // Trees stacked on one spot cannot be split: they stay one oversized leaf.
    if (inFront.empty() || behind.empty())
        return;
    plane = split;
    trees.clear();
    trees.shrink_to_fit();
    front = std::make_unique<TreeBSPNode>();
    back = std::make_unique<TreeBSPNode>();
    front->trees = std::move(inFront);
    back->trees = std::move(behind);
    // Neither side is empty, so each child has fewer trees than this node and the recursion ends.
    front->Build(space, leafLimit);
    back->Build(space, leafLimit);
}

bool TreeBSPNode::Insert(const TreeInstance& tree, const TreeSpace& space, int leafLimit)
{
    const AABB box = space.WorldBox(tree);
    GrowBy(box);
    if (!IsLeaf())
    {
        // Zero counts as behind, as in Build.
        const bool toBack = plane.GetDistanceToPoint(space.WorldPosition(tree)) <= 0.0f;
        return (toBack ? back : front)->Insert(tree, space, leafLimit);
    }
    // The leaf's quads are built again in the next frame.
    sortedDirection = -1;
    if (billboardState != 0)
    {
        billboardState = 0;
        DestroyBillboardMesh();
    }
    if (trees.empty())
    {
        trees.push_back(tree);
        ComputeBounds(space);
        return true;
    }
    // Insert never splits a leaf. With a limit of 10 it accepts a 20th tree and refuses the 21st.
    if (int(trees.size()) >= 2 * leafLimit)
        return false;
    trees.push_back(tree);
    return true;
}
