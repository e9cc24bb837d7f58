#pragma once
// The neighbours of every triangle of an indexed triangle list across its
// shared edges, found by sorting all edges rather than searching for them.

#include <cstdint>
#include <vector>

class FaceAdjacency
{
public:
    // A neighbour entry: the neighbouring face's number in the low 30 bits,
    // the number of the shared edge within that face in the top 2 bits.
    static constexpr std::uint32_t kNoNeighbour = 0xFFFFFFFFu;
    static constexpr std::uint32_t kFaceMask = (1u << 30) - 1;
    static constexpr std::uint8_t kNoEdge = 255;

    // Edges within a face: 0 = (P, Q), 1 = (P, R), 2 = (Q, R).
    struct FaceRecord
    {
        std::uint32_t Vertices[3];
        std::uint32_t Neighbours[3];
    };
    // The edge records by column, which are also the keys they are sorted by:
    // the edge's vertices, the smaller first, and the face it belongs to.
    struct EdgeList
    {
        std::vector<std::uint32_t> LowVertex;
        std::vector<std::uint32_t> HighVertex;
        std::vector<std::uint32_t> OwnerFace;
    };

    // False when an edge is shared by three or more triangles.
    bool Build(std::uint32_t faceCount, const std::uint32_t* indices);
    bool Build(std::uint32_t faceCount, const std::uint16_t* indices);
    void AppendTriangle(std::uint32_t r0, std::uint32_t r1, std::uint32_t r2);
    bool LinkNeighbours();

    // The edge number of the pair (either order) in the face, or kNoEdge.
    static std::uint8_t EdgeIndex(const FaceRecord& face, std::uint32_t a, std::uint32_t b);
    // The face's vertex that is not on the pair's edge; all bits set when the
    // pair is no edge of the face.
    static std::uint32_t ThirdVertex(const FaceRecord& face, std::uint32_t a, std::uint32_t b);

    std::uint32_t GetFaceCount() const { return m_FaceCount; }
    const FaceRecord& GetFace(std::uint32_t face) const { return m_FaceRecords[face]; }

private:
    template <class Index> bool BuildFrom(std::uint32_t faceCount, const Index* indices);
    // Links the faces of edges `first` and `second`, which join the same
    // vertices, when the faces run along it in opposite directions.
    bool LinkPair(std::uint32_t first, std::uint32_t second);
    // Whether the face, in its winding order, runs along the edge from `low`.
    static bool RunsFromLowVertex(const FaceRecord& face, std::uint8_t edge, std::uint32_t low);

    std::uint32_t m_EdgeCount = 0;
    std::uint32_t m_FacesAdded = 0;
    EdgeList m_EdgeList;
    std::uint32_t m_FaceCount = 0;
    std::vector<FaceRecord> m_FaceRecords;
};
