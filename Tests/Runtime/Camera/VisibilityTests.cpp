#include "Runtime/Camera/PVSData.h"
#include "Tests/Runtime/Camera/PVSEncoder.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
PVSTestNode Leaf(std::uint32_t index)
{
    return {true, index};
}

// Split on x at 0: x <= 0 goes to the lower child.
PVSTestNode SplitX(std::uint32_t lower, std::uint32_t upper)
{
    return {false, 0, lower, upper, 0, 0.0f};
}

// Two reachable cells (x <= 0 and x > 0) and a third without a row; three
// targets, one per object; object o sits at position 5 + o of the scene's array.
PVSDescription TwoCells()
{
    PVSDescription d;
    d.columns = 3;
    d.rows = 2;
    d.cellRows = {0, 1, -1};
    d.targetColumns = {0, 1, 2};
    d.objects = {5, 6, 7};
    d.visible = {{0, 0}, {2, 0}, {1, 1}};
    d.viewTree = {SplitX(1, 2), Leaf(0), Leaf(1)};
    d.targetTree = {SplitX(1, 2), Leaf(0), Leaf(1)};
    return d;
}

std::vector<std::int32_t> Visible(const PVSData& pvs, int cell)
{
    std::vector<std::int32_t> out(pvs.CountVisible(cell));
    pvs.GetVisible(cell, out.data());
    return out;
}

TEST(PVSDataTest, DecodesCellsObjectsAndTheirVisibility)
{
    PVSData pvs;
    ASSERT_TRUE(pvs.Decode(EncodePVS(TwoCells())));
    EXPECT_EQ(pvs.FindCell(Vector3f(-1, 0, 0)), 0);
    EXPECT_EQ(pvs.FindCell(Vector3f(1, 0, 0)), 1);
    // On the split plane: the lower child.
    EXPECT_EQ(pvs.FindCell(Vector3f(0, 0, 0)), 0);
    EXPECT_EQ(pvs.FindCell(Vector3f(0, 101, 0)), -1);
    EXPECT_EQ(Visible(pvs, 0), (std::vector<std::int32_t>{5, 7}));
    EXPECT_EQ(Visible(pvs, 1), (std::vector<std::int32_t>{6}));
    // A cell without a row sees nothing; a cell out of range sees everything.
    EXPECT_EQ(pvs.CountVisible(2), 0);
    EXPECT_EQ(Visible(pvs, 3), (std::vector<std::int32_t>{5, 6, 7}));
    EXPECT_EQ(Visible(pvs, -1), (std::vector<std::int32_t>{5, 6, 7}));

    // Boxes: target 0 holds x <= 0, target 1 x > 0; cell 1 sees only target 1.
    EXPECT_TRUE(pvs.IsBoxVisibleFromCell(0, Vector3f(-5, 0, 0), Vector3f(-4, 1, 1)));
    EXPECT_FALSE(pvs.IsBoxVisibleFromCell(1, Vector3f(-5, 0, 0), Vector3f(-4, 1, 1)));
    EXPECT_TRUE(pvs.IsBoxVisibleFromCell(1, Vector3f(-1, 0, 0), Vector3f(1, 1, 1)));
    EXPECT_FALSE(pvs.IsBoxVisibleFromCell(0, Vector3f(4, 0, 0), Vector3f(5, 1, 1)));
    // Reaching outside the bounds, or from no cell: visible without the tree.
    EXPECT_TRUE(pvs.IsBoxVisibleFromCell(1, Vector3f(-500, 0, 0), Vector3f(-499, 1, 1)));
    EXPECT_TRUE(pvs.IsBoxVisibleFromCell(-1, Vector3f(-5, 0, 0), Vector3f(-4, 1, 1)));
}

TEST(PVSDataTest, MatricesOfEverySizeRoundTrip)
{
    std::mt19937 random(7);
    for (std::uint32_t columns : {1u, 2u, 3u, 5u, 8u, 13u})
    {
        for (std::uint32_t rows : {1u, 3u, 4u, 9u})
        {
            for (int fill : {0, 1, 2})
            {
                SCOPED_TRACE(testing::Message() << columns << "x" << rows << " fill " << fill);
                PVSDescription d;
                d.columns = columns;
                d.rows = rows;
                d.viewTree = {Leaf(0)};
                for (std::uint32_t row = 0; row < rows; ++row)
                    d.cellRows.push_back(static_cast<int>(row));
                for (std::uint32_t column = 0; column < columns; ++column)
                {
                    d.targetColumns.push_back(static_cast<int>(column));
                    d.objects.push_back(column);
                    for (std::uint32_t row = 0; row < rows; ++row)
                    {
                        // Empty, full (digit-1 quadrants past the edges) or random.
                        if (fill == 1 || (fill == 2 && random() % 2 == 0))
                            d.visible.insert({column, row});
                    }
                }
                PVSData pvs;
                ASSERT_TRUE(pvs.Decode(EncodePVS(d)));
                for (std::uint32_t row = 0; row < rows; ++row)
                {
                    std::vector<std::int32_t> expected;
                    for (std::uint32_t column = 0; column < columns; ++column)
                    {
                        if (d.visible.count({column, row}))
                            expected.push_back(static_cast<std::int32_t>(column));
                    }
                    EXPECT_EQ(Visible(pvs, static_cast<int>(row)), expected) << "row " << row;
                }
            }
        }
    }
}

TEST(PVSDataTest, WithoutMatrixOrTargetTree)
{
    PVSDescription d = TwoCells();
    d.columns = 0;
    d.visible.clear();
    d.targetTree.clear();
    PVSData pvs;
    ASSERT_TRUE(pvs.Decode(EncodePVS(d)));
    EXPECT_EQ(pvs.FindCell(Vector3f(1, 1, 1)), 1);
    EXPECT_EQ(pvs.CountVisible(0), 0);
    EXPECT_TRUE(pvs.IsBoxVisibleFromCell(1, Vector3f(-5, 0, 0), Vector3f(-4, 1, 1)));
}

TEST(PVSDataTest, DamagedStreamsFailOrStayInBounds)
{
    PVSDescription wrongVersion = TwoCells();
    wrongVersion.version = 4;
    PVSData pvs;
    EXPECT_FALSE(pvs.Decode(EncodePVS(wrongVersion)));
    EXPECT_EQ(pvs.FindCell(Vector3f::zero), -1);
    EXPECT_EQ(pvs.CountVisible(0), 0);

    // Every shorter stream fails.
    const std::vector<std::uint8_t> stream = EncodePVS(TwoCells());
    for (size_t length = 0; length < stream.size(); ++length)
    {
        const std::vector<std::uint8_t> cut(stream.begin(), stream.begin() + length);
        EXPECT_FALSE(pvs.Decode(cut)) << length;
    }

    // Trees with cycles or children out of range end their walks.
    PVSDescription cyclic = TwoCells();
    cyclic.viewTree = {SplitX(0, 5)};
    cyclic.targetTree = {SplitX(0, 0), {false, 0, 1, 1, 0, 0.0f}, {false, 0, 1, 1, 0, 0.0f}};
    cyclic.targetTree[0].lower = 1;
    cyclic.targetTree[0].upper = 2;
    ASSERT_TRUE(pvs.Decode(EncodePVS(cyclic)));
    EXPECT_EQ(pvs.FindCell(Vector3f(-1, 0, 0)), -1);
    EXPECT_EQ(pvs.FindCell(Vector3f(1, 0, 0)), -1);
    EXPECT_TRUE(pvs.IsBoxVisibleFromCell(0, Vector3f(-1, -1, -1), Vector3f(1, 1, 1)));

    // Random corruption of a valid stream: decoding and queries always end.
    std::mt19937 random(11);
    for (int round = 0; round < 2000; ++round)
    {
        std::vector<std::uint8_t> mutated = stream;
        for (int flips = 0; flips < 3; ++flips)
            mutated[random() % mutated.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        if (pvs.Decode(mutated))
        {
            const int cell = pvs.FindCell(Vector3f(1, 2, 3));
            std::vector<std::int32_t> out(pvs.CountVisible(cell));
            pvs.GetVisible(cell, out.data());
            pvs.IsBoxVisibleFromCell(cell, Vector3f(-3, -3, -3), Vector3f(3, 3, 3));
        }
    }
}
} // namespace
