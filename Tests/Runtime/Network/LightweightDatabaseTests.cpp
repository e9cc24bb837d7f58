// The lightweight database's tables and requests: what is written reads
// back, and cut or scrambled bytes fail to read without reaching beyond them.
#include "Runtime/Network/LightweightDatabase.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
// Covers the three cell kinds, with edge values in the second row: an unset cell, a negative
// fraction and an empty binary. Each call builds a new table, so a comparison never shares data
// with what was written.
DatabaseTable SampleTable()
{
    DatabaseTable table;
    table.columns = {{"Name", kCellString}, {"Count", kCellNumeric}, {"Bytes", kCellBinary}};
    table.rows = {{DatabaseCell::String("first"), DatabaseCell::Numeric(3), DatabaseCell::Binary({1, 2, 3})},
                  {DatabaseCell(), DatabaseCell::Numeric(-1.5), DatabaseCell::Binary({})}};
    return table;
}

TEST(LightweightDatabase, TablesAndRequestsReadBackAsWritten)
{
    NetBitStream stream;
    SampleTable().Write(stream);
    DatabaseTable read;
    ASSERT_TRUE(read.Read(stream));
    ASSERT_EQ(read.rows.size(), 2u);
    EXPECT_EQ(read.columns[2].name, "Bytes");
    EXPECT_EQ(read.rows, SampleTable().rows);

    DatabaseRequest update;
    update.kind = kNetDatabaseUpdateRow;
    update.requestBytes = {2, 0, 0};
    update.table = "Game";
    update.updateMode = 1;
    // The row ID is optional in a request, so the flag has to survive the trip along with the
    // number.
    update.hasRowID = true;
    update.rowID = 7;
    update.cells = {{"Port", DatabaseCell::Numeric(25000)}, {"Comment", DatabaseCell::String("hi")}};
    NetBitStream request;
    update.Write(request);
    DatabaseRequest back;
    ASSERT_TRUE(back.Read(request));
    EXPECT_EQ(back.table, "Game");
    EXPECT_EQ(back.requestBytes, update.requestBytes);
    EXPECT_TRUE(back.hasRowID);
    EXPECT_EQ(back.rowID, 7u);
    EXPECT_EQ(back.cells, update.cells);
}

TEST(LightweightDatabase, CutOrScrambledBytesFailToRead)
{
    NetBitStream stream;
    SampleTable().Write(stream);
    const std::vector<std::uint8_t> bytes(stream.GetData(), stream.GetData() + stream.GetByteCount());
    // Tries the lengths from 0 to two bytes short of the whole; for 50 bytes that would be 0 to
    // 48. Adding 1 on the left avoids subtracting from an unsigned size.
    for (std::size_t size = 0; size + 1 < bytes.size(); ++size)
    {
        NetBitStream cut(bytes.data(), size);
        DatabaseTable table;
        EXPECT_FALSE(table.Read(cut)) << size;
    }
    // A row count far beyond the bytes that follow.
    NetBitStream huge;
    huge.WriteUInt16(1);
    EncodeString(huge, "Name");
    huge.WriteByte(kCellString);
    // Claims 2147483647 rows with no row data behind them. The read has to fail and leave no rows
    // in the table.
    huge.WriteUInt32(0x7FFFFFFF);
    DatabaseTable table;
    EXPECT_FALSE(table.Read(huge));
    EXPECT_TRUE(table.rows.empty());

    // The fixed seed gives the same 2000 inputs on each run, so a failure can be repeated.
    std::mt19937 random(5);
    for (int i = 0; i < 2000; ++i)
    {
        std::vector<std::uint8_t> scrambled = bytes;
        scrambled[random() % scrambled.size()] = std::uint8_t(random());
        // The modulus allows lengths from 0 up to the full size, so some inputs differ by their
        // changed byte alone.
        scrambled.resize(random() % (scrambled.size() + 1));
        NetBitStream message(scrambled.data(), scrambled.size());
        DatabaseTable any;
        // The result is ignored because a changed byte can still form a valid table; what matters
        // is that reading ends without a crash. The request reader then gets the same bytes from a
        // stream of its own, as this one has been consumed.
        any.Read(message);
        NetBitStream again(scrambled.data(), scrambled.size());
        DatabaseRequest request;
        request.Read(again);
    }
}
} // namespace
