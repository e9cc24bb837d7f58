/*
 * Checks that a triangle strip becomes the same separate triangles whether it is counted,
 * converted or stepped through. One table of strips drives the 16-bit and 32-bit counters and both
 * converters, and the iterator is then advanced by hand. Triangles with a repeated index are
 * dropped, yet they still take up a position, and that position decides the winding of later
 * triangles.
 */
#include "Runtime/Math/TriangleStrip.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
struct StripCase
{
    const char* name;
    std::vector<std::uint16_t> strip;
    std::vector<TriangleIndices16> triangles;
};

// In the plain strip (1, 2, 3) sits at odd position 1, so its first two indices swap to (2, 1, 3).
const StripCase kStrips[] = {
    {"plain strip", {0, 1, 2, 3}, {{0, 1, 2}, {2, 1, 3}}},
    // Positions 0, 3 and 4 draw; 3 is odd, so (2, 3, 4) is emitted as (3, 2, 4).
    {"joined strips", {0, 1, 2, 2, 3, 4, 5}, {{0, 1, 2}, {3, 2, 4}, {3, 4, 5}}},
    {"swap follows the position", {5, 5, 6, 7, 8}, {{6, 5, 7}, {6, 7, 8}}},
    {"all degenerate", {1, 1, 2, 2, 3, 3}, {}},
    {"two indices", {0, 1}, {}},
    {"empty", {}, {}},
};
} // namespace

TEST(TriangleStrip, ConversionsAndCounts)
{
    for (const StripCase& c : kStrips)
    {
        SCOPED_TRACE(c.name);
        const int count = static_cast<int>(c.strip.size());
        EXPECT_EQ(CountNonDegenerateStripTriangles(c.strip.data(), count),
                  static_cast<int>(c.triangles.size()));
        const std::vector<std::uint32_t> wide(c.strip.begin(), c.strip.end());
        EXPECT_EQ(CountNonDegenerateStripTriangles32(wide.data(), count),
                  static_cast<int>(c.triangles.size()));

        std::vector<TriangleIndices16> triangles;
        ConvertStripToTriangles(c.strip.data(), count, triangles);
        EXPECT_EQ(triangles, c.triangles);

        // Appends after what the list already holds.
        std::vector<std::uint32_t> list = {99};
        AppendStripAsTriangleList(c.strip.data(), count, list);
        std::vector<std::uint32_t> expected = {99};
        for (const TriangleIndices16& t : c.triangles)
            expected.insert(expected.end(), t.begin(), t.end());
        EXPECT_EQ(list, expected);
    }
}

TEST(TriangleStrip, IteratorCursor)
{
    const std::uint16_t joined[] = {0, 1, 2, 2, 3, 4, 5};
    StripTriangleIterator it(joined, 7);
    // The cursor starts one before the first triangle, so Next must be called before reading.
    EXPECT_EQ(it.GetPosition(), -1);
    EXPECT_EQ(it.GetTrianglesReturned(), 0);

    const int expectedPositions[] = {0, 3, 4};
    for (int position : expectedPositions)
    {
        ASSERT_TRUE(it.Next());
        EXPECT_EQ(it.GetPosition(), position);
    }
    EXPECT_EQ(it.GetTriangle(), (TriangleIndices16{3, 4, 5}));
    EXPECT_EQ(it.GetTrianglesReturned(), 3);
    EXPECT_FALSE(it.Next());
    // Calling again at the end stays false and leaves the count alone.
    EXPECT_FALSE(it.Next());
    EXPECT_EQ(it.GetTrianglesReturned(), 3);

    const std::uint16_t degenerate[] = {4, 4, 4, 4};
    StripTriangleIterator none(degenerate, 4);
    EXPECT_FALSE(none.Next());
    // Positions 0 and 1 are both degenerate. The cursor rests at 2, where fewer than three indices
    // remain.
    EXPECT_EQ(none.GetPosition(), 2);

    StripTriangleIterator shortStrip(joined, 2);
    EXPECT_FALSE(shortStrip.Next());
    // A negative count behaves like an empty strip.
    StripTriangleIterator negative(joined, -5);
    EXPECT_FALSE(negative.Next());
}
