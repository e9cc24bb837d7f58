// The stitched triangle lists of terrain patches and their cached strips.
#include "Runtime/Terrain/TerrainPatchStrips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>

namespace
{
using Triangle = std::array<UInt32, 3>;

// A patch has 17 by 17 vertices, numbered 17 * i + j. Index 37 therefore gives I = 2 and J = 3.
int I(UInt32 index)
{
    return int(index) / 17;
}
int J(UInt32 index)
{
    return int(index) % 17;
}

// The same triangle whichever vertex it starts from; the winding stays.
Triangle Canonical(Triangle t)
{
    // Rotating, unlike sorting, keeps the cyclic order: {5, 3, 9} becomes {3, 9, 5}, while its
    // mirror {3, 5, 9} stays different.
    std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    return t;
}

std::vector<Triangle> ListTriangles(int mask)
{
    std::vector<UInt32> indices;
    BuildTerrainPatchTriangles(mask, indices);
    std::vector<Triangle> triangles;
    for (std::size_t k = 0; k + 2 < indices.size(); k += 3)
        triangles.push_back(Canonical({indices[k], indices[k + 1], indices[k + 2]}));
    return triangles;
}

// A strip's triangles: every other one is flipped back; joins have no area.
std::vector<Triangle> StripTriangles(const UInt16* strip, int count)
{
    std::vector<Triangle> triangles;
    for (int k = 0; k + 2 < count; ++k)
    {
        Triangle t = {strip[k], strip[k + 1], strip[k + 2]};
        if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2])
            continue;
        // The parity comes from the position in the strip, so skipped joins still count towards
        // it. In a strip a, b, c, d the second triangle is read as c, b, d.
        if (k % 2 == 1)
            std::swap(t[0], t[1]);
        triangles.push_back(Canonical(t));
    }
    return triangles;
}

// Twice the signed area in the (i, j) plane. The triangle 0, 1, 17 gives -1, the sign every list
// triangle must have; a triangle without area gives 0 and fails too.
float Cross(const Triangle& t)
{
    return float((I(t[1]) - I(t[0])) * (J(t[2]) - J(t[0])) - (I(t[2]) - I(t[0])) * (J(t[1]) - J(t[0])));
}

// The point must lie strictly on the same side of all three edges, for either winding. A point on
// an edge counts as outside, so the sample points have to avoid edges.
bool Inside(const Triangle& t, float x, float z)
{
    float sign[3];
    for (int e = 0; e < 3; ++e)
    {
        const UInt32 a = t[e], b = t[(e + 1) % 3];
        sign[e] = (float(I(b) - I(a))) * (z - float(J(a))) - (float(J(b) - J(a))) * (x - float(I(a)));
    }
    return (sign[0] < 0 && sign[1] < 0 && sign[2] < 0) || (sign[0] > 0 && sign[1] > 0 && sign[2] > 0);
}
} // namespace

TEST(TerrainPatchStrips, EveryMaskTilesThePatchOnceWithOneWinding)
{
    // Points of each cell off every edge the lists can have.
    const float offsets[][2] = {{0.23f, 0.61f}, {0.71f, 0.37f}, {0.52f, 0.08f}, {0.09f, 0.93f}};
    for (int mask = 0; mask < 16; ++mask)
    {
        const std::vector<Triangle> triangles = ListTriangles(mask);
        // 16 * 16 cells of two triangles make 512, and each cleared mask bit takes away 8: mask 0
        // leaves 480, mask 5 leaves 496.
        EXPECT_EQ(int(triangles.size()), 512 - 8 * (4 - std::popcount(unsigned(mask)))) << mask;
        for (const Triangle& t : triangles)
            ASSERT_LT(Cross(t), 0.0f) << mask;
        for (int ci = 0; ci < 16; ++ci)
            for (int cj = 0; cj < 16; ++cj)
                for (const auto& o : offsets)
                {
                    const float x = float(ci) + o[0], z = float(cj) + o[1];
                    const auto covering = std::count_if(triangles.begin(), triangles.end(),
                                                        [&](const Triangle& t) { return Inside(t, x, z); });
                    // A count of 0 would be a hole and 2 an overlap.
                    ASSERT_EQ(covering, 1) << "mask " << mask << " cell " << ci << "," << cj;
                }
    }
}

TEST(TerrainPatchStrips, StitchedSidesUseOnlyTheCoarserVertices)
{
    // Mask 14 clears bit 0, the side where i is 0. On that side the vertices with odd j must go
    // unused.
    const std::vector<Triangle> triangles = ListTriangles(15 & ~1);
    for (const Triangle& t : triangles)
        for (UInt32 v : t)
            EXPECT_FALSE(I(v) == 0 && J(v) % 2 == 1) << J(v);
}

TEST(TerrainPatchStrips, StripsDrawTheListsAndAreBuiltOnce)
{
    for (int mask : {0, 5, 15})
    {
        int count = 0;
        const UInt16* strip = GetTerrainPatchIndices(mask, count);
        std::vector<Triangle> fromStrip = StripTriangles(strip, count);
        std::vector<Triangle> fromList = ListTriangles(mask);
        // Strip and list may order their triangles differently. Both hold canonical triangles, so
        // sorting makes them comparable.
        std::sort(fromStrip.begin(), fromStrip.end());
        std::sort(fromList.begin(), fromList.end());
        EXPECT_EQ(fromStrip, fromList) << mask;
        int again = 0;
        EXPECT_EQ(GetTerrainPatchIndices(mask, again), strip);
        EXPECT_EQ(again, count);
    }
    int count = 0;
    int full = 0;
    // 31 sets a bit above the four edge bits. It must share the strip of mask 15.
    EXPECT_EQ(GetTerrainPatchIndices(31, count), GetTerrainPatchIndices(15, full));
    EXPECT_EQ(count, full);
}
