#pragma once
// Billboard quads of far trees: four vertices per tree at the tree's middle,
// which the billboard shader spreads towards the camera and textures with
// the tree kind's imposter picture. Quads of a mesh run from far to near.

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Terrain/TreeBSPNode.h"

#include <span>
#include <vector>

class Camera;
class Material;
class MaterialPropertyBlock;
class Mesh;

// Replaces the mesh's contents with one quad per tree, in order; a tree
// without a kind or a picture gets an empty quad.
void BuildTreeBillboardMesh(Mesh& mesh, std::span<const TreeInstance> trees, const TreeSpace& space,
                            const std::vector<Vector4f>& areas, bool withIndices);
// 0 to 8: which side of the box (x part + z part) the camera stands on.
int GetBillboardSortDirection(const AABB& bounds, const Vector3f& cameraPosition);
// The leaf mesh's quads ordered far to near for that direction.
void SortNodeBillboards(TreeBSPNode& leaf, int direction);
void AddTreeBillboardRenderer(Mesh& mesh, Material* material, int layer, Camera& camera,
                              const MaterialPropertyBlock& block);
// A hidden run-time mesh, woken as code-made objects are.
Mesh* CreateTreeMesh(const char* name);
