#pragma once
// Merges sub-meshes of several meshes into one mesh with 16-bit indices:
// strips joined by degenerate triangles when every contribution is a strip,
// triangle lists otherwise.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Serialize/SerializeTypes.h"

#include <vector>

class Mesh;

struct MeshCombineInput
{
    // Null: the input is skipped.
    const Mesh* mesh = nullptr;
    SInt32 subMesh = 0;
    Matrix4x4f matrix = Matrix4x4f::identity;
};

// Rebuilds output from the inputs' vertices (in input order) and one
// sub-mesh each: one merged sub-mesh, or one per non-null input. Refused
// inputs (the output among them, a sub-mesh index out of range, more
// vertices than 16-bit indices reach) are reported and leave output as it was.
void CombineMeshes(const std::vector<MeshCombineInput>& inputs, Mesh& output, bool merge, bool applyMatrices);
