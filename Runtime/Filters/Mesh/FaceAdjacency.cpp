/*
 * Finds which triangles of an indexed list lie across each other's edges. Building records three
 * edges per triangle in parallel columns, sorts the edge numbers so that equal edges come to lie
 * next to each other, and walks the runs to link the two faces of each pair. The columns serve
 * only this linking and are dropped after it, while the face records remain as the result.
 */
#include "Runtime/Filters/Mesh/FaceAdjacency.h"

#include "Runtime/Filters/Mesh/RadixRanker.h"

template <class Index> bool FaceAdjacency::BuildFrom(std::uint32_t faceCount, const Index* indices)
{
    // Neighbour entries hold face numbers in 30 bits.
    if (faceCount > kFaceMask + 1)
        return false;
    m_FaceCount = faceCount;
    // The counters restart together with the columns: AppendTriangle numbers faces from
    // m_FacesAdded, and LinkNeighbours takes m_EdgeCount as the column length.
    m_EdgeCount = 0;
    m_FacesAdded = 0;
    m_FaceRecords.clear();
    m_FaceRecords.reserve(faceCount);
    for (std::vector<std::uint32_t>* column :
         {&m_EdgeList.LowVertex, &m_EdgeList.HighVertex, &m_EdgeList.OwnerFace})
    {
        column->clear();
        column->reserve(static_cast<size_t>(faceCount) * 3);
    }
    for (size_t at = 0; at < static_cast<size_t>(faceCount) * 3; at += 3)
        AppendTriangle(indices[at], indices[at + 1], indices[at + 2]);
    return LinkNeighbours();
}

bool FaceAdjacency::Build(std::uint32_t faceCount, const std::uint32_t* indices)
{
    return BuildFrom(faceCount, indices);
}

bool FaceAdjacency::Build(std::uint32_t faceCount, const std::uint16_t* indices)
{
    return BuildFrom(faceCount, indices);
}

void FaceAdjacency::AppendTriangle(std::uint32_t r0, std::uint32_t r1, std::uint32_t r2)
{
    const std::uint32_t face = m_FacesAdded;
    m_FaceRecords.push_back({{r0, r1, r2}, {kNoNeighbour, kNoNeighbour, kNoNeighbour}});
    const auto addEdge = [&](std::uint32_t a, std::uint32_t b)
    {
        // With the smaller vertex first, both directions of an edge give the same key: triangle
        // (7, 3, 9) yields (3, 7), (7, 9) and (3, 9).
        m_EdgeList.LowVertex.push_back(a < b ? a : b);
        m_EdgeList.HighVertex.push_back(a < b ? b : a);
        m_EdgeList.OwnerFace.push_back(face);
    };
    addEdge(r0, r1);
    addEdge(r0, r2);
    addEdge(r1, r2);
    m_EdgeCount += 3;
    ++m_FacesAdded;
}

bool FaceAdjacency::LinkNeighbours()
{
    const std::vector<std::uint32_t>& lows = m_EdgeList.LowVertex;
    const std::vector<std::uint32_t>& highs = m_EdgeList.HighVertex;
    bool linked = true;
    {
        RadixRanker ranker;
        // Relies on each sort keeping the order left by the one before. The last key ranks first,
        // so edges end up ordered by higher vertex, then lower vertex, then owner.
        const std::uint32_t* order = ranker.Sort(m_EdgeList.OwnerFace.data(), m_EdgeCount, true)
                                         .Sort(lows.data(), m_EdgeCount, true)
                                         .Sort(highs.data(), m_EdgeCount, true)
                                         .GetOrder();

        // Runs of equal edges: one is a border, two link their faces.
        std::uint32_t runStart = 0;
        // Runs one step past the last edge so that the final run is closed too.
        for (std::uint32_t i = 1; i <= m_EdgeCount && linked; ++i)
        {
            const std::uint32_t first = order[runStart];
            const bool runGoesOn =
                i < m_EdgeCount && lows[order[i]] == lows[first] && highs[order[i]] == highs[first];
            if (runGoesOn)
            {
                // Here i is already the third equal edge: with runStart 4, edges 4, 5 and 6 match.
                // Linking stops, but pairs linked earlier stay in the face records.
                if (i - runStart == 2)
                    linked = false;
                continue;
            }
            if (i - runStart == 2)
                linked = LinkPair(first, order[runStart + 1]);
            runStart = i;
        }
    }
    m_EdgeList = EdgeList();
    return linked;
}

bool FaceAdjacency::LinkPair(std::uint32_t first, std::uint32_t second)
{
    const std::uint32_t low = m_EdgeList.LowVertex[first], high = m_EdgeList.HighVertex[first];
    const std::uint32_t firstOwner = m_EdgeList.OwnerFace[first], secondOwner = m_EdgeList.OwnerFace[second];
    FaceRecord& firstFace = m_FaceRecords[firstOwner];
    FaceRecord& secondFace = m_FaceRecords[secondOwner];
    const std::uint8_t e1 = EdgeIndex(firstFace, low, high);
    const std::uint8_t e2 = EdgeIndex(secondFace, low, high);
    if (e1 == kNoEdge || e2 == kNoEdge)
        return false;
    // Faces that run along their edge the same way are wound against each
    // other: a strip through both would turn one of them over.
    if (RunsFromLowVertex(firstFace, e1, low) == RunsFromLowVertex(secondFace, e2, low))
        return true;
    // The top bits take the shared edge's number within the other face: neighbour 5 across its
    // edge 2 is stored as 0x80000005. Edge numbers end at 2, so no entry can equal kNoNeighbour.
    firstFace.Neighbours[e1] = secondOwner | (static_cast<std::uint32_t>(e2) << 30);
    secondFace.Neighbours[e2] = firstOwner | (static_cast<std::uint32_t>(e1) << 30);
    return true;
}

std::uint8_t FaceAdjacency::EdgeIndex(const FaceRecord& face, std::uint32_t a, std::uint32_t b)
{
    const std::uint32_t p = face.Vertices[0], q = face.Vertices[1], r = face.Vertices[2];
    if ((a == p && b == q) || (a == q && b == p))
        return 0;
    if ((a == p && b == r) || (a == r && b == p))
        return 1;
    if ((a == q && b == r) || (a == r && b == q))
        return 2;
    return kNoEdge;
}

bool FaceAdjacency::RunsFromLowVertex(const FaceRecord& face, std::uint8_t edge, std::uint32_t low)
{
    // In winding order P -> Q -> R the edges (P, Q), (P, R), (Q, R) start at P, R, Q.
    static constexpr int kStart[3] = {0, 2, 1};
    return face.Vertices[kStart[edge]] == low;
}

std::uint32_t FaceAdjacency::ThirdVertex(const FaceRecord& face, std::uint32_t a, std::uint32_t b)
{
    // The answer is the vertex the edge number leaves out: in triangle (7, 3, 9) the pair 9, 7 is
    // edge 1, which leaves 3.
    switch (EdgeIndex(face, a, b))
    {
    case 0:
        return face.Vertices[2];
    case 1:
        return face.Vertices[1];
    case 2:
        return face.Vertices[0];
    default:
        return 0xFFFFFFFFu;
    }
}
