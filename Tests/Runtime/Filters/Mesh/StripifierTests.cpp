// Triangle lists into single strips, and the sorter, adjacency and chunked
// store the stripifier is built from.
#include "Runtime/Filters/Mesh/ChunkedArray.h"
#include "Runtime/Filters/Mesh/FaceAdjacency.h"
#include "Runtime/Filters/Mesh/RadixRanker.h"
#include "Runtime/Filters/Mesh/Stripifier.h"
#include "Runtime/Math/TriangleStrip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

namespace
{
using Indices = std::vector<std::uint32_t>;

// A triangle with its winding, turned so that its smallest index comes first.
TriangleIndices16 Canonical(TriangleIndices16 t)
{
    // Rotating keeps the cyclic order, so two spellings of one triangle become equal while its
    // mirror image stays different: {2, 0, 1} turns into {0, 1, 2}, but {1, 0, 2} turns into {0,
    // 2, 1}.
    std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    return t;
}

// Puts a set of triangles into one comparable form. Triangles that occur twice stay in twice, so
// comparing two results also catches a triangle lost or drawn again.
std::vector<TriangleIndices16> SortedTriangles(std::vector<TriangleIndices16> triangles)
{
    // The triangles are made canonical before the sort. Sorting first would order them by
    // whichever index happened to come first, and equal sets could then end up in different
    // orders.
    for (TriangleIndices16& t : triangles)
        t = Canonical(t);
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

std::vector<TriangleIndices16> ListTriangles(const Indices& list)
{
    std::vector<TriangleIndices16> triangles;
    // Writing i + 2 < size() keeps the unsigned arithmetic from wrapping on lists shorter than
    // two, and drops a tail of one or two indices: with five indices, i = 0 passes and i = 3
    // stops, as 5 < 5 is false.
    for (size_t i = 0; i + 2 < list.size(); i += 3)
        triangles.push_back({static_cast<std::uint16_t>(list[i]), static_cast<std::uint16_t>(list[i + 1]),
                             static_cast<std::uint16_t>(list[i + 2])});
    return triangles;
}

std::vector<TriangleIndices16> StripTriangles(const Indices& strip)
{
    // The conversion takes 16-bit indices. Narrowing loses nothing for the random meshes: three
    // pieces of at most 13 x 13 vertices give no more than 507.
    const std::vector<std::uint16_t> narrow(strip.begin(), strip.end());
    std::vector<TriangleIndices16> triangles;
    ConvertStripToTriangles(narrow.data(), static_cast<int>(narrow.size()), triangles);
    return triangles;
}

// A random patch of a grid: each cell split along a random diagonal, some
// triangles left out, the whole patch possibly facing the other way.
void AppendGridPatch(std::mt19937& random, std::uint32_t firstVertex, Indices& list,
                     std::uint32_t& vertexCount)
{
    // One to twelve cells each way, so a patch has between 4 and 169 vertices.
    const std::uint32_t width = 1 + random() % 12, height = 1 + random() % 12;
    // Between 40 and 100 percent. At 100 each draw below passes, since random() % 100 is at most
    // 99, and the patch has no holes.
    const unsigned keepPercent = 40 + random() % 61;
    const bool flipped = random() % 4 == 0;
    // Rows hold one vertex more than they have cells. With width 2 and firstVertex 0, vertex(1, 1)
    // is 1 * 3 + 1 = 4.
    const auto vertex = [&](std::uint32_t x, std::uint32_t y) { return firstVertex + y * (width + 1) + x; };
    const auto add = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c)
    {
        if (random() % 100 >= keepPercent)
            return;
        // Swapping two corners reverses the winding. The choice is made once for the whole patch,
        // so triangles next to each other inside it still agree; the swap works on the lambda's
        // own copies.
        if (flipped)
            std::swap(b, c);
        list.insert(list.end(), {a, b, c});
    };
    for (std::uint32_t y = 0; y < height; ++y)
    {
        for (std::uint32_t x = 0; x < width; ++x)
        {
            const std::uint32_t v00 = vertex(x, y), v10 = vertex(x + 1, y), v01 = vertex(x, y + 1),
                                v11 = vertex(x + 1, y + 1);
            // Both splits wind their two triangles alike, so the diagonal is walked in opposite
            // directions: the first triangle below goes from v11 back to v00 and the second from
            // v00 to v11.
            if (random() % 2 == 0)
            {
                add(v00, v10, v11);
                add(v00, v11, v01);
            }
            else
            {
                add(v00, v10, v01);
                add(v10, v11, v01);
            }
        }
    }
    // Counts the vertices of the whole grid, including those whose triangles were left out, so
    // that the next piece starts on numbers of its own.
    vertexCount = firstVertex + (width + 1) * (height + 1);
}

// A closed surface: every edge has a neighbour.
void AppendTetrahedron(std::uint32_t firstVertex, Indices& list, std::uint32_t& vertexCount)
{
    const std::uint32_t v = firstVertex;
    // Four faces of three edges give twelve directed edges, and each of the six edges occurs once
    // in either direction, for example v to v + 2 in the first face and v + 2 to v in the third.
    list.insert(list.end(), {v, v + 2, v + 1, v, v + 1, v + 3, v, v + 3, v + 2, v + 1, v + 2, v + 3});
    vertexCount = firstVertex + 4;
}

// Consistently wound pieces, with vertices renumbered, triangles shuffled and
// each triangle's indices rotated.
Indices RandomMesh(std::mt19937& random)
{
    Indices list;
    std::uint32_t vertexCount = 0;
    // One to three pieces. The current count goes in by value as the first vertex and is
    // overwritten through the reference, so pieces share no vertex.
    for (int pieces = 1 + random() % 3; pieces > 0; --pieces)
    {
        if (random() % 5 == 0)
            AppendTetrahedron(vertexCount, list, vertexCount);
        else
            AppendGridPatch(random, vertexCount, list, vertexCount);
    }
    // A small patch can lose all its triangles, and Stripify refuses a list without any. The
    // tetrahedron starts again at vertex 0 and sets the count to 4, which is all the renumbering
    // then needs.
    if (list.empty())
        AppendTetrahedron(0, list, vertexCount);

    // A random permutation of 0 to vertexCount - 1. Being one to one, it changes the numbers but
    // neither the shared edges nor the winding.
    std::vector<std::uint32_t> renumber(vertexCount);
    std::iota(renumber.begin(), renumber.end(), 0u);
    std::shuffle(renumber.begin(), renumber.end(), random);
    std::vector<std::array<std::uint32_t, 3>> triangles;
    for (size_t i = 0; i < list.size(); i += 3)
    {
        std::array<std::uint32_t, 3> t = {renumber[list[i]], renumber[list[i + 1]], renumber[list[i + 2]]};
        // Turning by 0, 1 or 2 places changes which corner comes first but not the winding: {4, 7,
        // 9} turned by one is {7, 9, 4}.
        std::rotate(t.begin(), t.begin() + random() % 3, t.end());
        triangles.push_back(t);
    }
    // Whole triangles are shuffled, which is why they were gathered into arrays first; shuffling
    // the flat index list would tear them apart.
    std::shuffle(triangles.begin(), triangles.end(), random);
    Indices shuffled;
    for (const auto& t : triangles)
        shuffled.insert(shuffled.end(), t.begin(), t.end());
    return shuffled;
}
} // namespace

TEST(Stripify, SmallListsGiveTheirKnownStrips)
{
    struct Case
    {
        const char* name;
        Indices list;
        Indices strip;
    };
    // Strips are compared index by index here. In a strip the triangles at odd positions are read
    // the other way round: {3, 2, 1, 0} gives 3, 2, 1 and then 1, 2, 0, which are the two listed
    // triangles with their winding.
    const Case cases[] = {
        {"one triangle", {0, 1, 2}, {2, 0, 1}},
        // The candidates from (0, 1) and (1, 2) both reach length 4: the first wins.
        {"two neighbours", {0, 1, 2, 2, 1, 3}, {3, 2, 1, 0}},
        // The second strip starts at an even position after the joint.
        {"two apart", {0, 1, 2, 3, 4, 5}, {2, 0, 1, 1, 5, 5, 5, 3, 4}},
        // Extra indices that make no triangle are ignored.
        {"trailing indices", {0, 1, 2, 7, 8}, {2, 0, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The output starts with old content and spare capacity, so the checks below show that the
        // strip replaces what was there and that the storage is trimmed to its size.
        Indices strip = {42, 43};
        strip.reserve(100);
        ASSERT_TRUE(Stripify(c.list.data(), static_cast<int>(c.list.size()), strip));
        EXPECT_EQ(strip, c.strip);
        EXPECT_EQ(strip.capacity(), strip.size());
    }
}

TEST(Stripify, RefusedListsLeaveTheOutputAsItWas)
{
    struct Case
    {
        const char* name;
        Indices list;
        // Given apart from the list, because the negative count has no list size that could
        // express it.
        int indexCount;
    };
    const Case cases[] = {
        {"an edge of three triangles", {0, 1, 2, 1, 0, 3, 0, 1, 4}, 9},
        {"a degenerate triangle beside one sharing its edge", {0, 0, 1, 0, 1, 2}, 6},
        {"no triangle", {0, 1}, 2},
        {"a negative count", {0, 1, 2}, -3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Indices kept = {5, 6, 7};
        EXPECT_FALSE(Stripify(c.list.data(), c.indexCount, kept));
        EXPECT_EQ(kept, (Indices{5, 6, 7}));
    }
    // A null list with a positive count is refused in the same way and must also leave the output
    // alone.
    Indices kept = {1};
    EXPECT_FALSE(Stripify(nullptr, 3, kept));
    EXPECT_EQ(kept, Indices{1});
}

TEST(Stripify, RandomMeshesKeepEveryTriangleWithItsWinding)
{
    // A fixed seed repeats the same number sequence on each run, so the mesh number in the trace
    // leads back to the mesh that failed.
    std::mt19937 random(4817);
    for (int mesh = 0; mesh < 1000; ++mesh)
    {
        SCOPED_TRACE(mesh);
        const Indices list = RandomMesh(random);
        Indices strip;
        ASSERT_TRUE(Stripify(list.data(), static_cast<int>(list.size()), strip));
        // The strip may start anywhere and visit triangles in any order, so both sides are
        // compared as sorted canonical triangles.
        ASSERT_EQ(SortedTriangles(StripTriangles(strip)), SortedTriangles(ListTriangles(list)));
    }
}

// Neighbours wound against each other are not linked across their edge, so
// neither is turned over: small cases, then random meshes with some
// triangles turned over.
TEST(Stripify, NeighboursWoundAgainstEachOtherKeepTheirWinding)
{
    // In the second case both triangles walk the edge from 1 to 2, so they disagree. The third
    // mixes both kinds: 0 to 1 is walked twice the same way, while 1 to 2 meets 2 to 1. The last
    // is a closed fan around vertex 0 whose shared edges all run in opposite directions.
    const Indices cases[] = {
        {2, 0, 1, 3, 2, 0},
        {0, 1, 2, 1, 2, 3},
        {0, 1, 2, 0, 1, 3, 2, 1, 4},
        {0, 1, 2, 2, 3, 0, 0, 3, 4, 4, 1, 0},
    };
    for (const Indices& list : cases)
    {
        SCOPED_TRACE(testing::Message() << "starting " << list[0] << " " << list[1] << " " << list[2]);
        Indices strip;
        ASSERT_TRUE(Stripify(list.data(), static_cast<int>(list.size()), strip));
        EXPECT_EQ(SortedTriangles(StripTriangles(strip)), SortedTriangles(ListTriangles(list)));
    }
    std::mt19937 random(2555);
    for (int mesh = 0; mesh < 300; ++mesh)
    {
        SCOPED_TRACE(mesh);
        Indices list = RandomMesh(random);
        // Swapping the first two indices turns over roughly a third of the triangles, so {a, b, c}
        // becomes {b, a, c} and its shared edges now run the same way as in the neighbours left
        // alone.
        for (size_t i = 0; i < list.size(); i += 3)
            if (random() % 3 == 0)
                std::swap(list[i], list[i + 1]);
        Indices strip;
        ASSERT_TRUE(Stripify(list.data(), static_cast<int>(list.size()), strip));
        ASSERT_EQ(SortedTriangles(StripTriangles(strip)), SortedTriangles(ListTriangles(list)));
    }
}

TEST(Stripify, SixteenBitIndicesGiveTheSameStrip)
{
    std::mt19937 random(108);
    for (int mesh = 0; mesh < 20; ++mesh)
    {
        const Indices list = RandomMesh(random);
        const std::vector<std::uint16_t> narrow(list.begin(), list.end());
        const std::uint32_t triangles = static_cast<std::uint32_t>(list.size() / 3);
        // Two stripifiers, so that neither run can see state left by the other; the pointer type
        // passed to Init selects the index width.
        Stripifier wide, small;
        StripifierResult wideResult, smallResult;
        ASSERT_TRUE(wide.Init(triangles, list.data()));
        ASSERT_TRUE(small.Init(triangles, narrow.data()));
        ASSERT_TRUE(wide.Compute(wideResult));
        ASSERT_TRUE(small.Compute(smallResult));
        // With exactly one strip, lengths[0] covers all the indices compared below.
        ASSERT_EQ(wideResult.stripCount, 1u);
        ASSERT_EQ(smallResult.stripCount, 1u);
        EXPECT_EQ(Indices(wideResult.indices, wideResult.indices + wideResult.lengths[0]),
                  Indices(smallResult.indices, smallResult.indices + smallResult.lengths[0]));
    }
    // Compute without an Init before it has no triangles to work on and must report failure.
    Stripifier unused;
    StripifierResult result;
    EXPECT_FALSE(unused.Compute(result));
}

TEST(FaceAdjacency, NeighboursCarryTheSharedEdgeOfTheOtherFace)
{
    // Faces 0 and 1 share the edge between vertices 1 and 2; face 2 stands alone.
    const Indices list = {0, 1, 2, 2, 1, 3, 4, 5, 6};
    FaceAdjacency adjacency;
    ASSERT_TRUE(adjacency.Build(3, list.data()));
    const std::uint32_t none = FaceAdjacency::kNoNeighbour;
    // Face 0's edge 2 (1, 2) is face 1's edge 0 (2, 1).
    const FaceAdjacency::FaceRecord& first = adjacency.GetFace(0);
    EXPECT_EQ(std::vector<std::uint32_t>(first.Neighbours, first.Neighbours + 3),
              (std::vector<std::uint32_t>{none, none, 1u}));
    const FaceAdjacency::FaceRecord& second = adjacency.GetFace(1);
    // A link keeps the face number in the low 30 bits and the other face's edge number in the top
    // two. Face 0 through its edge 2 is therefore 0x80000000, while face 1 through its edge 0
    // above is plainly 1.
    EXPECT_EQ(std::vector<std::uint32_t>(second.Neighbours, second.Neighbours + 3),
              (std::vector<std::uint32_t>{0u | (2u << 30), none, none}));
    const FaceAdjacency::FaceRecord& third = adjacency.GetFace(2);
    EXPECT_EQ(std::vector<std::uint32_t>(third.Neighbours, third.Neighbours + 3),
              (std::vector<std::uint32_t>{none, none, none}));

    struct Edge
    {
        std::uint32_t a, b;
        std::uint8_t edge;
        std::uint32_t third;
    };
    // Edge 0 joins a face's first two vertices, edge 1 its first and third, edge 2 its second and
    // third. The direction asked for does not matter, as 0-1 and 1-0 both give edge 0. A vertex
    // outside the face, or the same vertex twice, gives kNoEdge and an all-ones third vertex.
    for (const Edge& e :
         {Edge{0, 1, 0, 2}, Edge{1, 0, 0, 2}, Edge{2, 0, 1, 1}, Edge{1, 2, 2, 0},
          Edge{0, 3, FaceAdjacency::kNoEdge, 0xFFFFFFFFu}, Edge{1, 1, FaceAdjacency::kNoEdge, 0xFFFFFFFFu}})
    {
        SCOPED_TRACE(testing::Message() << e.a << "-" << e.b);
        EXPECT_EQ(FaceAdjacency::EdgeIndex(first, e.a, e.b), e.edge);
        EXPECT_EQ(FaceAdjacency::ThirdVertex(first, e.a, e.b), e.third);
    }
}

TEST(RadixRanker, SortsStablyBySignedOrUnsignedValue)
{
    std::mt19937 random(7);
    // The mask limits the range: with 0xF a thousand values share sixteen numbers, so repeats are
    // certain and stability is put to the test.
    const auto randomValues = [&](size_t count, std::uint32_t mask)
    {
        std::vector<std::uint32_t> values(count);
        for (std::uint32_t& v : values)
            v = random() & mask;
        return values;
    };
    struct Case
    {
        const char* name;
        std::vector<std::uint32_t> values;
    };
    const Case cases[] = {
        {"small values with repeats", randomValues(1000, 0xF)},
        {"full range", randomValues(1000, 0xFFFFFFFFu)},
        {"negative and positive", {5, 0xFFFFFFFFu, 0, 0x80000000u, 0x7FFFFFFFu, 5, 0xFFFFFFFEu, 1}},
        {"same high bytes", randomValues(500, 0xFF)},
        {"already ascending", {1, 2, 2, 3, 100}},
        {"one value", {9}},
    };
    for (const Case& c : cases)
    {
        for (bool isSigned : {false, true})
        {
            SCOPED_TRACE(testing::Message() << c.name << (isSigned ? ", signed" : ", unsigned"));
            const std::uint32_t count = static_cast<std::uint32_t>(c.values.size());
            std::vector<std::uint32_t> expected(count);
            std::iota(expected.begin(), expected.end(), 0u);
            // The ranker returns indices, so the reference sorts indices by the values they point
            // at. For the case with negative values the unsigned order is 2, 7, 0, 5, 4, 3, 6, 1
            // and the signed one 3, 6, 1, 2, 7, 0, 5, 4; the two fives at 0 and 5 keep their order
            // in both.
            std::stable_sort(expected.begin(), expected.end(),
                             [&](std::uint32_t a, std::uint32_t b)
                             {
                                 return isSigned ? static_cast<std::int32_t>(c.values[a]) <
                                                       static_cast<std::int32_t>(c.values[b])
                                                 : c.values[a] < c.values[b];
                             });
            // A new ranker for each pass, because a second sort of the same count would build on
            // the order left by the first.
            RadixRanker ranker;
            const std::uint32_t* order = ranker.Sort(c.values.data(), count, isSigned).GetOrder();
            EXPECT_EQ(std::vector<std::uint32_t>(order, order + count), expected);
        }
    }
}

TEST(RadixRanker, SortsOneAfterAnotherCombineAndOtherCountsStartAfresh)
{
    // By high, then low: sorting low first and high second.
    const std::vector<std::uint32_t> high = {2, 1, 2, 1, 0, 2};
    const std::vector<std::uint32_t> low = {5, 9, 1, 3, 7, 5};
    RadixRanker ranker;
    // Sorting by low gives 2, 3, 0, 5, 4, 1. The stable sort by high then moves 4 to the front,
    // followed by 3, 1 and then 2, 0, 5, each group still in its order by low.
    const std::uint32_t* order = ranker.Sort(low.data(), 6, false).Sort(high.data(), 6, false).GetOrder();
    EXPECT_EQ(std::vector<std::uint32_t>(order, order + 6), (std::vector<std::uint32_t>{4, 3, 1, 2, 0, 5}));

    // A shorter sort on the same ranker never lists indices past its values.
    const std::vector<std::uint32_t> three = {3, 1, 2};
    order = ranker.Sort(three.data(), 3, false).GetOrder();
    EXPECT_EQ(std::vector<std::uint32_t>(order, order + 3), (std::vector<std::uint32_t>{1, 2, 0}));
    // An empty sort has to accept a null pointer.
    ranker.Sort(nullptr, 0, true);
}

TEST(ChunkedArray, ValuesComeBackInOrderAcrossCells)
{
    ChunkedArray array(16);
    // An empty array flattens to null, so a caller must not read the result before checking the
    // count.
    EXPECT_EQ(array.Flatten(), nullptr);
    for (std::uint32_t i = 0; i < 5000; ++i)
        array.Append(i * 3);
    ASSERT_EQ(array.GetCount(), 5000u);
    const std::uint32_t* flat = array.Flatten();
    for (std::uint32_t i = 0; i < 5000; ++i)
        ASSERT_EQ(flat[i], i * 3) << i;
    // Appending goes on after a flatten. The flat pointer is fetched again afterwards, since the
    // earlier one was made for 5000 values.
    array.Append(7);
    flat = array.Flatten();
    EXPECT_EQ(flat[4999], 4999u * 3);
    EXPECT_EQ(flat[5000], 7u);
}
