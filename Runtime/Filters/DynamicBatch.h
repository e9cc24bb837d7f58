#pragma once
// Helpers of draw-call batching: one shared scratch buffer of 16-bit indices
// for draws that combine sub-meshes of one vertex buffer, and the append of
// a sub-mesh's vertices, moved into world space, and its rebased indices to
// a dynamic vertex buffer chunk. Main thread only.

#include "Runtime/Math/Matrix4x4.h"

#include <cstddef>
#include <cstdint>

class Mesh;

namespace DynamicBatch
{
constexpr int kScratchIndexBytes = 128000;

// The shared scratch index buffer, kScratchIndexBytes long, made once.
std::uint16_t* EnsureBuffer();

// Appends the sub-mesh's indices at `out`, moving it on. Strips are joined
// to what `begin` already holds by two repeated indices, and a strip of an
// odd count ends on its last index again, so that every strip keeps its
// winding. Returns the sub-mesh's vertex count.
std::uint32_t AppendIndices(const Mesh& mesh, std::size_t subMesh, const std::uint16_t* begin,
                            std::uint16_t*& out);

// Write positions of a dynamic vertex buffer chunk and the counts so far.
struct Output
{
    std::uint8_t* vertices;
    std::uint16_t* indices;
    int vertexCount = 0;
    int indexCount = 0;
};

// Appends the sub-mesh's vertices (its first vertex to its last used one)
// interleaved in the requested channels, tangents aside: positions moved by
// the matrix, normals turned by it, colours white when the mesh has none,
// the first UV set for a missing second one (each channel the mesh lacks
// named on the console); then its indices rebased onto them, strips joined
// as AppendIndices joins them.
void AppendMesh(Mesh& mesh, std::size_t subMesh, const Matrix4x4f& matrix, std::uint32_t channels,
                Output& output);
} // namespace DynamicBatch
