/*
 * Tests a pool that cuts equal blocks out of larger bubbles. The cases fix how block sizes are
 * rounded and aligned, in which order blocks are handed out and reused, when the pool refuses a
 * request, and how many bubbles explicit growth adds. Addresses and bubble counts serve as
 * evidence, so the block and bubble sizes are chosen to make them predictable.
 */
#include "Runtime/Utilities/MemoryPool.h"

#include "Runtime/Utilities/LogAssert.h"
#include "Tests/TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(MemoryPool, BlocksHoldAtLeastAPointerAndOversizeRequestsAreRefused)
{
    LogCapture capture;
    MemoryPool pool(true, "mempoolalloc", 2, 1024);
    size_t blockSize = pool.GetBlockSize();
    void* fits = pool.AllocateSized(sizeof(void*));
    // The limit is the rounded block size, not the 2 bytes asked for: one byte more than a pointer
    // is refused with null and one logged error.
    void* tooLarge = pool.AllocateSized(sizeof(void*) + 1);
    pool.Deallocate(fits);

    EXPECT_EQ(blockSize, sizeof(void*));
    EXPECT_NE(fits, nullptr);
    EXPECT_EQ(tooLarge, nullptr);
    std::vector<LogCapture::Entry> reports = capture.Entries();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "requested larger amount than block size!");
    EXPECT_EQ(reports[0].mode, kLogModeError);
    EXPECT_EQ(reports[0].file, "Runtime/Utilities/MemoryPool.cpp");
}

TEST(MemoryPool, BlockSizesRoundUpToWholePointersAndStayAligned)
{
    const struct
    {
        size_t requested;
        size_t blockSize;
        // Blocks lie one block size apart, so only multiples of 16 can keep 16-byte alignment; in
        // a row of 24-byte blocks every second one is aligned to 8 only. The sizes assume 8-byte
        // pointers.
        size_t alignment;
    } cases[] = {{20, 24, 8}, {24, 24, 8},   {32, 32, 16}, {40, 40, 8},
                 {56, 56, 8}, {104, 104, 8}, {48, 48, 16}};
    for (const auto& c : cases)
    {
        MemoryPool pool(true, "mempoolalloc", c.requested, 4096);
        EXPECT_EQ(pool.GetBlockSize(), c.blockSize);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(reinterpret_cast<uintptr_t>(pool.Allocate()) % c.alignment, 0u) << c.requested;
    }
}

TEST(MemoryPool, NewBubbleHandsOutIncreasingAddressesAndReusesTheLastReleasedBlock)
{
    // Room for eight blocks, so the four taken here come from one bubble and their distances mean
    // something.
    MemoryPool pool(true, "mempoolalloc", 24, 24 * 8);
    char* first = static_cast<char*>(pool.Allocate());
    char* second = static_cast<char*>(pool.Allocate());
    char* third = static_cast<char*>(pool.Allocate());
    EXPECT_EQ(second - first, 24);
    EXPECT_EQ(third - second, 24);

    // Releasing null must not put anything up for reuse: the next block is still a fresh one.
    pool.Deallocate(nullptr);
    EXPECT_EQ(pool.Allocate(), third + 24);

    // Reuse is last in, first out, so second comes back before first.
    pool.Deallocate(first);
    pool.Deallocate(second);
    EXPECT_EQ(pool.Allocate(), second);
    EXPECT_EQ(pool.Allocate(), first);
}

TEST(MemoryPool, PoolThatMayNotGrowRunsOutUntilBubblesArePreallocated)
{
    // 64 / 16 gives four blocks; the fifth request gets null and adds no bubble.
    MemoryPool pool(true, "mempoolalloc", 16, 64);
    pool.SetAllowGrowing(false);
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(pool.Allocate(), nullptr);
    EXPECT_EQ(pool.Allocate(), nullptr);
    EXPECT_EQ(pool.GetBubbleCount(), 1u);

    // 64 bytes / 64 bytes per bubble + 1: two bubbles, whatever the grow flag.
    pool.PreallocateBytes(64);
    EXPECT_EQ(pool.GetBubbleCount(), 3u);
    // Two bubbles of four blocks each: eight requests succeed and the ninth fails again.
    for (int i = 0; i < 8; ++i)
        EXPECT_NE(pool.Allocate(), nullptr);
    EXPECT_EQ(pool.Allocate(), nullptr);
}

TEST(MemoryPool, FreeAllBubblesEmptiesThePoolAndGrowingRefillsIt)
{
    MemoryPool pool(true, "mempoolalloc", 16, 64);
    pool.Allocate();
    pool.AddBubble();
    EXPECT_EQ(pool.GetBubbleCount(), 2u);
    // A block is still out at this point; pointers handed out earlier must not be used afterwards.
    pool.FreeAllBubbles();
    EXPECT_EQ(pool.GetBubbleCount(), 0u);
    EXPECT_NE(pool.Allocate(), nullptr);
    EXPECT_EQ(pool.GetBubbleCount(), 1u);
}

TEST(MemoryPool, BubbleSmallerThanABlockStillHoldsOneBlock)
{
    // Ten bytes cannot hold a 64-byte block, so each bubble is made to hold one and every
    // allocation needs a new bubble.
    MemoryPool pool(true, "mempoolalloc", 64, 10);
    EXPECT_NE(pool.Allocate(), nullptr);
    EXPECT_NE(pool.Allocate(), nullptr);
    EXPECT_EQ(pool.GetBubbleCount(), 2u);
    pool.PreallocateBytes(1000);
    // Preallocation counts a bubble as 64 bytes, not 10: 1000 / 64 + 1 is 16, which makes 18 with
    // the two already there.
    EXPECT_EQ(pool.GetBubbleCount(), 2u + 1000 / 64 + 1);
}
