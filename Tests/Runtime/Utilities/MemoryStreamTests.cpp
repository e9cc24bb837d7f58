/*
 * Tests a byte stream with separate read and write positions, either growing a buffer of its own,
 * when made from null and 0, or working on memory the caller passes in.
 */
#include "Runtime/Utilities/MemoryStream.h"

#include <gtest/gtest.h>

#include <vector>

TEST(MemoryStream, StoresGrowByAtLeastAPageAndAnExactFillGrows)
{
    MemoryStream stream(nullptr, 0);
    const std::vector<std::uint8_t> bytes(8000, 7);
    ASSERT_TRUE(stream.StoreBuffer(bytes.data(), 5000));
    EXPECT_EQ(stream.GetCapacity(), 10000u);
    EXPECT_EQ(stream.GetWritePosition(), 5000u);

    // Exactly the room left still grows: by twice a large store, by a page
    // for a small one.
    ASSERT_TRUE(stream.StoreBuffer(bytes.data(), 5000));
    EXPECT_EQ(stream.GetCapacity(), 20000u);
    // 10000 + 6000 stays below the capacity of 20000, so nothing grows.
    ASSERT_TRUE(stream.StoreBuffer(bytes.data(), 6000));
    EXPECT_EQ(stream.GetCapacity(), 20000u);
    // Ends exactly at 20000 and so grows, but 4000 is less than a page, so 4096 is added and not
    // 8000.
    ASSERT_TRUE(stream.StoreBuffer(bytes.data(), 4000));
    EXPECT_EQ(stream.GetCapacity(), 24096u);
    EXPECT_EQ(stream.GetWritePosition(), 20000u);

    MemoryStream small(nullptr, 0);
    // The stream keeps no types, so the reads must follow the order of the stores.
    small.StoreDword(0xA1B2C3D4u).StoreFloat(1.5f).StoreDouble(-2.25).StoreWord(0xBEEF).StoreByte(9);
    EXPECT_EQ(small.GetCapacity(), 4096u);
    EXPECT_EQ(small.ReadDword(), 0xA1B2C3D4u);
    EXPECT_EQ(small.ReadFloat(), 1.5f);
    EXPECT_EQ(small.ReadDouble(), -2.25);
    EXPECT_EQ(small.ReadWord(), 0xBEEF);
    EXPECT_EQ(small.ReadByte(), 9);
}

TEST(MemoryStream, ReadsPastTheCapacityCopyNothingAndAnswerZero)
{
    std::uint8_t caller[6] = {1, 2, 3, 4, 5, 6};
    MemoryStream stream(caller, 6);
    EXPECT_EQ(stream.ReadDword(), 0x04030201u);
    // Only two bytes are left. The failed read leaves the position at 4, so the word read below
    // still gets bytes 5 and 6.
    EXPECT_EQ(stream.ReadDword(), 0u);
    EXPECT_EQ(stream.GetReadPosition(), 4u);
    std::uint8_t destination[4] = {9, 9, 9, 9};
    EXPECT_FALSE(stream.ReadBuffer(destination, 4));
    EXPECT_EQ(destination[0], 9);
    EXPECT_EQ(stream.ReadWord(), 0x0605u);

    // Between the written bytes and the capacity lie zeros, not stale memory.
    MemoryStream owned(nullptr, 0);
    owned.StoreByte(1);
    owned.ReadByte();
    // Reads are bounded by the capacity, not the write position, so this one succeeds and moves on
    // from 1 to 5.
    EXPECT_EQ(owned.ReadDword(), 0u);
    EXPECT_EQ(owned.GetReadPosition(), 5u);
}
