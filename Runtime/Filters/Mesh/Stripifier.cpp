/*
 * Builds strips over a face adjacency and then chains them into one. Init must succeed before
 * Compute, which ranks the faces by neighbour count and calls BuildLongestStrip on the next free
 * face until none is left. That method runs WalkStrip forward and backward from three start edges,
 * and m_Used keeps the walks apart. Finished strips collect in m_Runs and m_Lengths, from which
 * JoinStrips writes m_Joined, the storage the result finally points to.
 */
#include "Runtime/Filters/Mesh/Stripifier.h"

#include "Runtime/Filters/Mesh/RadixRanker.h"

#include <algorithm>
#include <new>

namespace
{
const size_t kFirstCellBytes = 4096;
const std::uint8_t kFree = 0;
const std::uint8_t kInStrip = 1;
const std::uint8_t kInCandidate = 2;
} // namespace

bool Stripify(const std::uint32_t* indices, int indexCount, std::vector<std::uint32_t>& strip)
{
    if (indices == nullptr || indexCount < 3)
        return false;
    Stripifier stripifier;
    StripifierResult result;
    if (!stripifier.Init(static_cast<std::uint32_t>(indexCount / 3), indices) ||
        !stripifier.Compute(result) || result.stripCount != 1)
        return false;
    try
    {
        // The result points into storage of the local stripifier, so it is copied before the
        // return. The swap comes last, so a failed allocation leaves the caller's strip untouched.
        std::vector<std::uint32_t> joined(result.indices, result.indices + result.lengths[0]);
        strip.swap(joined);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    return true;
}

bool Stripifier::Init(std::uint32_t triangleCount, const std::uint32_t* indices)
{
    return InitFrom(triangleCount, indices);
}

bool Stripifier::Init(std::uint32_t triangleCount, const std::uint16_t* indices)
{
    return InitFrom(triangleCount, indices);
}

template <class Index> bool Stripifier::InitFrom(std::uint32_t triangleCount, const Index* indices)
{
    Release();
    try
    {
        m_Adjacency = std::make_unique<FaceAdjacency>();
        if (m_Adjacency->Build(triangleCount, indices))
            return true;
    }
    catch (const std::bad_alloc&)
    {
    }
    m_Adjacency.reset();
    return false;
}

void Stripifier::Release()
{
    m_Joined.reset();
    m_Runs.reset();
    m_Lengths.reset();
    m_Adjacency.reset();
    m_Used.clear();
    m_StripCount = 0;
    m_JoinedLength = 0;
}

bool Stripifier::Compute(StripifierResult& result)
{
    if (m_Adjacency == nullptr)
        return false;
    try
    {
        const std::uint32_t faceCount = m_Adjacency->GetFaceCount();
        m_Lengths = std::make_unique<ChunkedArray>(kFirstCellBytes);
        m_Runs = std::make_unique<ChunkedArray>(kFirstCellBytes);
        m_Used.assign(faceCount, kFree);

        // Start from the least connected triangles: they would be left over.
        std::vector<std::uint32_t> connectivity(faceCount);
        for (std::uint32_t face = 0; face < faceCount; ++face)
        {
            const FaceAdjacency::FaceRecord& record = m_Adjacency->GetFace(face);
            connectivity[face] = static_cast<std::uint32_t>(
                std::count_if(record.Neighbours, record.Neighbours + 3,
                              [](std::uint32_t n) { return n != FaceAdjacency::kNoNeighbour; }));
        }
        {
            RadixRanker ranker;
            const std::uint32_t* order = ranker.Sort(connectivity.data(), faceCount, true).GetOrder();
            // From here connectivity holds face numbers, least connected first, and no longer
            // neighbour counts. The copy is needed because the order belongs to ranker, which ends
            // with this block.
            std::copy(order, order + faceCount, connectivity.begin());
        }

        Candidates candidates;
        for (int k = 0; k < 3; ++k)
        {
            candidates.strips[k] =
                std::make_unique_for_overwrite<std::uint32_t[]>(static_cast<size_t>(faceCount) + 5);
            candidates.faces[k] =
                std::make_unique_for_overwrite<std::uint32_t[]>(static_cast<size_t>(faceCount) + 2);
        }
        m_StripCount = 0;
        size_t position = 0;
        for (std::uint32_t stripped = 0; stripped < faceCount; ++m_StripCount)
        {
            // While stripped is below faceCount a free face remains, and faces of finished strips
            // never become free again, so position needs neither to go back nor to pass the end.
            while (m_Used[connectivity[position]] != kFree)
                ++position;
            stripped += BuildLongestStrip(connectivity[position], candidates);
        }
        m_Used.clear();

        std::uint32_t* lengths = m_Lengths->Flatten();
        result.stripCount = m_StripCount;
        result.lengths = lengths;
        result.indices = m_Runs->Flatten();
        JoinStrips(result, lengths);
    }
    catch (const std::bad_alloc&)
    {
        // Release drops the adjacency too, so another Compute returns false until Init succeeds
        // again.
        Release();
        return false;
    }
    return true;
}

std::uint32_t Stripifier::BuildLongestStrip(std::uint32_t startFace, Candidates& candidates)
{
    const FaceAdjacency::FaceRecord& start = m_Adjacency->GetFace(startFace);
    const std::uint32_t p = start.Vertices[0], q = start.Vertices[1], r = start.Vertices[2];
    // Each start edge runs in the face's own winding, so the candidates open with p q r, r p q or
    // q r p.
    const std::uint32_t startEdges[3][2] = {{p, q}, {r, p}, {q, r}};
    std::uint32_t lengths[3];
    std::uint32_t forwardLengths[3];
    int best = 0;
    for (int k = 0; k < 3; ++k)
    {
        std::uint32_t* strip = candidates.strips[k].get();
        std::uint32_t* faces = candidates.faces[k].get();
        strip[0] = startEdges[k][0];
        strip[1] = startEdges[k][1];
        const std::uint32_t forward = WalkStrip(startFace, strip, faces);
        std::reverse(strip, strip + forward);
        std::reverse(faces, faces + forward - 2);
        // Back from the start face across its other edge: it begins by
        // writing the start face's third vertex once more.
        const std::uint32_t backward = WalkStrip(startFace, strip + forward - 3, faces + forward - 3);
        forwardLengths[k] = forward;
        // Both walks count the start face's three vertices. Forward 5 and backward 4 give 6
        // vertices, that is 4 triangles.
        lengths[k] = forward + backward - 3;
        // The working marks go; the next candidate starts from the finished strips.
        for (std::uint32_t i = 0; i < lengths[k] - 2; ++i)
            m_Used[faces[i]] = kFree;
        if (lengths[k] > lengths[best])
            best = k;
    }

    std::uint32_t* strip = candidates.strips[best].get();
    const std::uint32_t* faces = candidates.faces[best].get();
    std::uint32_t length = lengths[best];
    const std::uint32_t triangles = length - 2;
    for (std::uint32_t i = 0; i < triangles; ++i)
        m_Used[faces[i]] = kInStrip;

    // The start face lies at an even position when the forward walk was odd:
    // the strip would draw its triangles the other way round.
    const std::uint32_t forward = forwardLengths[best];
    if (forward % 2 == 1)
    {
        // For 3 or 4 vertices a swap is enough: c b a becomes c a b, which has the winding of a b
        // c, and a fourth vertex still follows the edge between a and b.
        if (length == 3 || length == 4)
            std::swap(strip[1], strip[2]);
        else
        {
            std::reverse(strip, strip + length);
            // After the reversal the start face sits at position length - forward. With forward 5
            // and length 6 that is 1, so the first vertex is doubled to move the face to 2. The
            // triangle this adds has no area and is not in the returned count.
            if ((length - forward) % 2 == 1)
            {
                std::copy_backward(strip, strip + length, strip + length + 1);
                ++length;
            }
        }
    }
    for (std::uint32_t i = 0; i < length; ++i)
        m_Runs->Append(strip[i]);
    m_Lengths->Append(length);
    return triangles;
}

// On entry strip[0] and strip[1] must hold an edge of face. Each step adds the face's remaining
// vertex, marks the face and crosses the edge between the two newest vertices. Marking before
// moving on keeps the walk from entering a face twice, so it must end. The returned length
// includes the two given vertices, so it is the number of faces plus 2.
std::uint32_t Stripifier::WalkStrip(std::uint32_t face, std::uint32_t* strip, std::uint32_t* faces)
{
    std::uint32_t length = 2;
    for (;;)
    {
        const FaceAdjacency::FaceRecord& record = m_Adjacency->GetFace(face);
        const std::uint32_t b = strip[length - 1];
        const std::uint32_t c = FaceAdjacency::ThirdVertex(record, strip[length - 2], b);
        strip[length] = c;
        faces[length - 2] = face;
        m_Used[face] = kInCandidate;
        ++length;
        const std::uint8_t edge = FaceAdjacency::EdgeIndex(record, b, c);
        if (edge == FaceAdjacency::kNoEdge || record.Neighbours[edge] == FaceAdjacency::kNoNeighbour)
            return length;
        const std::uint32_t next = record.Neighbours[edge] & FaceAdjacency::kFaceMask;
        if (m_Used[next] != kFree)
            return length;
        face = next;
    }
}

void Stripifier::JoinStrips(StripifierResult& result, std::uint32_t* lengths)
{
    m_Joined = std::make_unique<ChunkedArray>(kFirstCellBytes);
    m_JoinedLength = 0;
    const std::uint32_t* run = result.indices;
    std::uint32_t previousLast = 0;
    for (std::uint32_t k = 0; k < result.stripCount; ++k)
    {
        const std::uint32_t* strip = run;
        // run moves on by the stored length before that length may be shortened below; otherwise
        // the next strip would be read one vertex early.
        run += lengths[k];
        if (k > 0)
        {
            m_Joined->Append(previousLast);
            m_Joined->Append(strip[0]);
            m_JoinedLength += 2;
            // Every strip starts at an even position, keeping its winding.
            if (m_JoinedLength % 2 == 1)
            {
                // When the strip opens with a doubled vertex, as BuildLongestStrip may leave it,
                // dropping one copy corrects the parity without an extra index. Otherwise strip[0]
                // is added once more: after a first strip of 5, the two joining vertices make 7
                // and the third makes 8.
                if (strip[0] == strip[1])
                {
                    --lengths[k];
                    ++strip;
                }
                else
                {
                    m_Joined->Append(strip[0]);
                    ++m_JoinedLength;
                }
            }
        }
        for (std::uint32_t i = 0; i < lengths[k]; ++i)
            m_Joined->Append(strip[i]);
        m_JoinedLength += lengths[k];
        previousLast = strip[lengths[k] - 1];
    }
    result.stripCount = 1;
    result.lengths = &m_JoinedLength;
    result.indices = m_Joined->Flatten();
}
