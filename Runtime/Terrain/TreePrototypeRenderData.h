#pragma once
// What drawing one kind of tree needs, taken from its prefab at run time:
// the mesh, hidden copies of its materials for the mesh trees and for the
// imposter pictures, the materials' colours and cut-offs, and the tree's
// sizes. The record owns its material copies.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"

#include <vector>

class GameObject;
class Material;
class Mesh;
struct TreePrototype;

struct TreePrototypeRenderData
{
    TreePrototypeRenderData() = default;
    ~TreePrototypeRenderData();
    TreePrototypeRenderData(TreePrototypeRenderData&& other) noexcept;
    TreePrototypeRenderData& operator=(TreePrototypeRenderData&& other) noexcept;
    TreePrototypeRenderData(const TreePrototypeRenderData&) = delete;
    TreePrototypeRenderData& operator=(const TreePrototypeRenderData&) = delete;

    // Fills the record from the kind's prefab; a prefab without a mesh, a
    // renderer or all its materials leaves a record that draws nothing.
    void Refresh(const TreePrototype& prototype);
    // The colour, cut-off and both copies of material slot i; false when the
    // material's shader names no billboard shader.
    bool SetupMaterial(int i, Material& material);

    PPtr<GameObject> prefab;
    PPtr<Mesh> mesh;
    std::vector<float> halfOverCutoff;
    std::vector<PPtr<Material>> materials;
    std::vector<ColorRGBAf> colors;
    std::vector<PPtr<Material>> billboardMaterials;
    float treeHeight = 0.0f;
    float treeTop = 0.0f;
    float treeWidth = 0.0f;
    float treeAspect = 0.0f;
    AABB bounds{Vector3f::zero, Vector3f::zero};
    float bendFactor = 0.0f;

private:
    void DestroyMaterials();
};
