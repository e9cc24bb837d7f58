#pragma once
// The triangles of a terrain patch of 17 x 17 vertices (vertex (i, j) has
// index 17 i + j, i along x). Each side of the edge mask whose bit is clear
// (bit 0 left i = 0, 1 right i = 16, 2 top j = 16, 3 bottom j = 0) is
// stitched to a patch one level coarser: it uses only its even vertices.
// The 16 strips are built on first use and kept for the process.

#include "Runtime/Serialize/SerializeTypes.h"

#include <vector>

class Mesh;

// The triangle list of a mask, three indices a triangle, all wound alike.
void BuildTerrainPatchTriangles(int mask, std::vector<UInt32>& triangles);
// The cached strip of the mask's low four bits and its index count.
const UInt16* GetTerrainPatchIndices(int mask, int& count);
// The mask's strip as the patch mesh's first sub-mesh.
void SetTerrainPatchTriangles(Mesh& mesh, int mask);
