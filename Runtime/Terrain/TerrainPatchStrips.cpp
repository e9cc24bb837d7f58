/*
 * Makes the index strips that let a terrain patch meet a coarser neighbour without cracks. The
 * rows of cells along a stitched side are left out of the regular grid and filled by fans and
 * corner pieces that skip the odd edge vertices. The triangles become a strip once for each of the
 * 16 edge masks, and the result is shared by the patches with that mask. A set mask bit means full
 * detail on that side, a clear one means stitched.
 */
#include "Runtime/Terrain/TerrainPatchStrips.h"

#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/Stripifier.h"

#include <array>
#include <initializer_list>

namespace
{
// The bits follow the order of the renderer's neighbour directions, which builds the mask as 1 <<
// direction.
constexpr int kLeft = 1;
constexpr int kRight = 2;
constexpr int kTop = 4;
constexpr int kBottom = 8;
constexpr int kSetIndicesFlags = 19;

struct Vertex
{
    int i, j;
};
using Triangle = std::array<Vertex, 3>;

class TriangleList
{
public:
    // Clears the caller's vector, so whatever it held is replaced, not extended.
    explicit TriangleList(std::vector<UInt32>& out) : m_Out(out) { m_Out.clear(); }
    void Add(const Triangle& t)
    {
        // The largest index is 17 * 16 + 16 = 288, which is why the strips fit into 16 bits.
        for (const Vertex& v : t)
            m_Out.push_back(UInt32(17 * v.i + v.j));
    }
    void Add(std::initializer_list<Triangle> triangles)
    {
        for (const Triangle& t : triangles)
            Add(t);
    }

private:
    std::vector<UInt32>& m_Out;
};

// Each fan closes two cells of the outer row with three triangles instead of four. On the left
// with b = 2 it joins (0, 2) straight to (0, 4) and never uses (0, 3), the vertex a coarser
// neighbour lacks. The steps from 2 to 12 cover 2 to 14; the last two cells at either end belong
// to the corners.
void AddSideFans(TriangleList& list, int mask)
{
    for (int b = 2; b <= 12; b += 2)
        if (!(mask & kLeft))
            list.Add({{{{1, b}, {0, b}, {1, b + 1}}},
                      {{{0, b}, {0, b + 2}, {1, b + 1}}},
                      {{{0, b + 2}, {1, b + 2}, {1, b + 1}}}});
    for (int b = 2; b <= 12; b += 2)
        if (!(mask & kRight))
            list.Add({{{{15, b}, {15, b + 1}, {16, b}}},
                      {{{16, b}, {15, b + 1}, {16, b + 2}}},
                      {{{16, b + 2}, {15, b + 1}, {15, b + 2}}}});
    for (int b = 2; b <= 12; b += 2)
        if (!(mask & kTop))
            list.Add({{{{b, 16}, {b + 1, 15}, {b, 15}}},
                      {{{b + 1, 15}, {b, 16}, {b + 2, 16}}},
                      {{{b + 2, 16}, {b + 2, 15}, {b + 1, 15}}}});
    for (int b = 2; b <= 12; b += 2)
        if (!(mask & kBottom))
            list.Add({{{{b, 0}, {b, 1}, {b + 1, 1}}},
                      {{{b + 1, 1}, {b + 2, 0}, {b, 0}}},
                      {{{b + 2, 0}, {b + 1, 1}, {b + 2, 1}}}});
}

// One corner: both sides stitched, only its top or bottom side, or only its
// left or right side.
struct Corner
{
    int sideBit; // left or right
    int endBit;  // top or bottom
    std::array<Triangle, 4> both;
    std::array<Triangle, 3> endOnly;
    std::array<Triangle, 3> sideOnly;
};

// The both lists fill three cells, the L around the patch corner; the other two lists fill the two
// cells of one side. The winding has to match that of the grid, so the vertex order in these
// triangles matters.
const Corner kCorners[] = {
    {kLeft,
     kTop,
     {{{{{0, 14}, {1, 15}, {1, 14}}},
       {{{1, 15}, {2, 16}, {2, 15}}},
       {{{0, 16}, {1, 15}, {0, 14}}},
       {{{2, 16}, {1, 15}, {0, 16}}}}},
     {{{{{0, 16}, {1, 15}, {0, 15}}}, {{{1, 15}, {2, 16}, {2, 15}}}, {{{2, 16}, {1, 15}, {0, 16}}}}},
     {{{{{1, 15}, {1, 14}, {0, 14}}}, {{{0, 16}, {1, 15}, {0, 14}}}, {{{1, 15}, {0, 16}, {1, 16}}}}}},
    {kRight,
     kTop,
     {{{{{15, 15}, {16, 14}, {15, 14}}},
       {{{14, 16}, {15, 15}, {14, 15}}},
       {{{15, 15}, {16, 16}, {16, 14}}},
       {{{15, 15}, {14, 16}, {16, 16}}}}},
     {{{{{15, 15}, {16, 16}, {16, 15}}}, {{{14, 16}, {15, 15}, {14, 15}}}, {{{15, 15}, {14, 16}, {16, 16}}}}},
     {{{{{15, 14}, {15, 15}, {16, 14}}},
       {{{15, 15}, {16, 16}, {16, 14}}},
       {{{16, 16}, {15, 15}, {15, 16}}}}}},
    {kLeft,
     kBottom,
     {{{{{1, 1}, {0, 2}, {1, 2}}},
       {{{2, 0}, {1, 1}, {2, 1}}},
       {{{1, 1}, {0, 0}, {0, 2}}},
       {{{1, 1}, {2, 0}, {0, 0}}}}},
     {{{{{1, 1}, {0, 0}, {0, 1}}}, {{{2, 0}, {1, 1}, {2, 1}}}, {{{1, 1}, {2, 0}, {0, 0}}}}},
     {{{{{1, 2}, {1, 1}, {0, 2}}}, {{{1, 1}, {0, 0}, {0, 2}}}, {{{0, 0}, {1, 1}, {1, 0}}}}}},
    {kRight,
     kBottom,
     {{{{{16, 2}, {15, 1}, {15, 2}}},
       {{{15, 1}, {14, 0}, {14, 1}}},
       {{{16, 0}, {15, 1}, {16, 2}}},
       {{{14, 0}, {15, 1}, {16, 0}}}}},
     {{{{{16, 0}, {15, 1}, {16, 1}}}, {{{15, 1}, {14, 0}, {14, 1}}}, {{{14, 0}, {15, 1}, {16, 0}}}}},
     {{{{{15, 1}, {15, 2}, {16, 2}}}, {{{16, 0}, {15, 1}, {16, 2}}}, {{{15, 1}, {16, 0}, {15, 0}}}}}},
};

void AddCorners(TriangleList& list, int mask)
{
    for (const Corner& corner : kCorners)
    {
        const bool sideStitched = !(mask & corner.sideBit);
        const bool endStitched = !(mask & corner.endBit);
        if (sideStitched && endStitched)
            for (const Triangle& t : corner.both)
                list.Add(t);
        else if (endStitched)
            for (const Triangle& t : corner.endOnly)
                list.Add(t);
        else if (sideStitched)
            for (const Triangle& t : corner.sideOnly)
                list.Add(t);
    }
}

struct CachedStrip
{
    bool built = false;
    std::vector<UInt16> indices;
};
} // namespace

void BuildTerrainPatchTriangles(int mask, std::vector<UInt32>& triangles)
{
    TriangleList list(triangles);
    AddSideFans(list, mask);
    AddCorners(list, mask);
    // The grid pulls back by one row on each stitched side, where the fans and corners take over.
    // For mask 0 it spans 14 x 14 cells, or 392 triangles; 72 from the fans and 16 from the
    // corners make 480.
    const int i0 = (mask & kLeft) ? 0 : 1;
    const int i1 = (mask & kRight) ? 16 : 15;
    const int j0 = (mask & kBottom) ? 0 : 1;
    const int j1 = (mask & kTop) ? 16 : 15;
    for (int j = j0; j < j1; ++j)
        for (int i = i0; i < i1; ++i)
            list.Add({{{{i, j}, {i, j + 1}, {i + 1, j + 1}}}, {{{i, j}, {i + 1, j + 1}, {i + 1, j}}}});
}

const UInt16* GetTerrainPatchIndices(int mask, int& count)
{
    // Entries are filled once and then left alone, so the returned pointers stay valid for the
    // life of the process.
    static CachedStrip cache[16];
    CachedStrip& entry = cache[mask & 15];
    if (!entry.built)
    {
        std::vector<UInt32> triangles;
        // Room for the largest list, that of mask 15: 16 x 16 cells of two triangles make 512
        // triangles, or 1536 indices.
        triangles.reserve(1536);
        BuildTerrainPatchTriangles(mask & 15, triangles);
        std::vector<UInt32> strip;
        if (Stripify(triangles.data(), int(triangles.size()), strip))
            entry.indices.assign(strip.begin(), strip.end());
        // Set even if no strip came out, so a failed attempt is not repeated and gives a count of
        // 0.
        entry.built = true;
    }
    count = int(entry.indices.size());
    return entry.indices.data();
}

void SetTerrainPatchTriangles(Mesh& mesh, int mask)
{
    int count = 0;
    const UInt16* indices = GetTerrainPatchIndices(mask, count);
    mesh.SetIndices(indices, std::size_t(count), 0, kSetIndicesFlags);
}
