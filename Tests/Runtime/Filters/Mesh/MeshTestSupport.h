#pragma once
// Meshes for the mesh tests: one on the stack, and a grid with any of its
// channels filled.

#include "Runtime/Allocator/MivraDefaultAllocator.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/PackedBitVector.h"

namespace meshtest
{
class TestMesh : public Mesh
{
public:
    TestMesh() : Mesh(&GetMivraDefaultAllocator(), kCreateObjectDefault) {}
};

enum GridChannels
{
    kGridNormals = 1,
    kGridTangents = 2,
    kGridUV = 4,
    kGridUV1 = 8,
    kGridColors = 16,
    kGridSkin = 32,
    kGridAll = 63,
};

// side x side vertices on a bumpy sheet, two triangles per cell in one
// 16-bit list sub-mesh, bounds computed; skin weights of one to four bones.
void MakeGrid(Mesh& mesh, int side, int channels);

// One step of a float vector's quantisation.
float QuantisationStep(const PackedFloatVector& v);

// The channels, indices and sub-meshes of two meshes, compared exactly.
void ExpectSameGeometry(const Mesh& expected, const Mesh& actual);
} // namespace meshtest
