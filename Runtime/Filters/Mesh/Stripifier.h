#pragma once
// Turns an indexed triangle list into one triangle strip that draws the same
// triangles with the same winding, plus triangles without area where strips
// are joined. Strips grow greedily from the least connected triangles; each
// start keeps the longest of three candidate strips.

#include "Runtime/Filters/Mesh/ChunkedArray.h"
#include "Runtime/Filters/Mesh/FaceAdjacency.h"

#include <cstdint>
#include <memory>
#include <vector>

// Replaces `strip` (with exactly its length as capacity) by the strip of the
// triangles in `indices` (indexCount / 3 of them). False, leaving `strip` as
// it was, when there is no triangle, an edge is shared by three or more
// triangles, or memory runs out.
bool Stripify(const std::uint32_t* indices, int indexCount, std::vector<std::uint32_t>& strip);

struct StripifierResult
{
    std::uint32_t stripCount = 0;
    // Both owned by the Stripifier, valid until it is used again.
    const std::uint32_t* lengths = nullptr;
    const std::uint32_t* indices = nullptr;
};

class Stripifier
{
public:
    Stripifier() = default;
    ~Stripifier() { Release(); }
    Stripifier(const Stripifier&) = delete;
    Stripifier& operator=(const Stripifier&) = delete;

    bool Init(std::uint32_t triangleCount, const std::uint32_t* indices);
    bool Init(std::uint32_t triangleCount, const std::uint16_t* indices);
    // One joined strip; false before a successful Init.
    bool Compute(StripifierResult& result);
    void Release();

private:
    // Per computation, reused for every start triangle: three candidates'
    // strips and faces.
    // Only what a walk writes is ever read: nothing needs clearing.
    struct Candidates
    {
        std::unique_ptr<std::uint32_t[]> strips[3];
        std::unique_ptr<std::uint32_t[]> faces[3];
    };

    template <class Index> bool InitFrom(std::uint32_t triangleCount, const Index* indices);
    std::uint32_t BuildLongestStrip(std::uint32_t startFace, Candidates& candidates);
    std::uint32_t WalkStrip(std::uint32_t face, std::uint32_t* strip, std::uint32_t* faces);
    // `lengths` are the result's strip lengths, which joining may shorten.
    void JoinStrips(StripifierResult& result, std::uint32_t* lengths);

    std::unique_ptr<FaceAdjacency> m_Adjacency;
    // Per triangle: 0 free, 1 in a finished strip, 2 in the candidate being built.
    std::vector<std::uint8_t> m_Used;
    std::uint32_t m_StripCount = 0;
    std::unique_ptr<ChunkedArray> m_Lengths;
    std::unique_ptr<ChunkedArray> m_Runs;
    std::uint32_t m_JoinedLength = 0;
    std::unique_ptr<ChunkedArray> m_Joined;
};
