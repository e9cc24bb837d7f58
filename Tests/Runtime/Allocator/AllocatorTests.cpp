/*
 * Checks several ways of handing out memory and a store of used vectors, mostly against addresses
 * and sizes worked out by hand. The block list cuts requests from blocks in 16-byte steps and
 * takes them back with one reset; the temporary allocator puts it behind the same interface as the
 * heap. A batch allocator counts its live allocations and destroys itself when the last is
 * released, so its tests never delete it and read its console messages to see when it went. The
 * vector store is asked by size, and a vector's first element tells which storage came back.
 */
#include "Runtime/Allocator/BatchAllocator.h"
#include "Runtime/Allocator/KeptVectors.h"
#include "Runtime/Allocator/MivraDefaultAllocator.h"
#include "Runtime/Allocator/TemporaryAllocator.h"
#include "Runtime/Allocator/TemporaryBlockList.h"

#include "Tests/TestSupport/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

namespace
{
ptrdiff_t Offset(const void* pointer, const void* start)
{
    return static_cast<const char*>(pointer) - static_cast<const char*>(start);
}
} // namespace

TEST(TemporaryBlockList, RequestsAreAlignedTo16BytesWithinABlock)
{
    TemporaryBlockList list(1024);
    // Each size is rounded up to 16: the 17 bytes at 64 end at 81, so the next request starts at
    // 96. The request for 0 bytes takes no room, and the one after it gets the same address.
    const struct
    {
        size_t size;
        ptrdiff_t offset;
    } requests[] = {{1, 0}, {1, 16}, {3, 32}, {16, 48}, {17, 64}, {0, 96}, {5, 96}};

    void* start = list.Allocate(requests[0].size);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(start) % kAllocatorAlignment, 0u);
    for (size_t i = 1; i < std::size(requests); ++i)
        EXPECT_EQ(Offset(list.Allocate(requests[i].size), start), requests[i].offset) << "request " << i;
    EXPECT_EQ(list.GetBlockCount(), 1u);
}

TEST(TemporaryBlockList, RequestThatDoesNotFitStartsANewBlock)
{
    TemporaryBlockList list(64);
    void* first = list.Allocate(40);
    // The 40 bytes take 48 of the block's 64; 24 more would end at 72, so a second block is made.
    void* second = list.Allocate(24);
    EXPECT_EQ(list.GetBlockCount(), 2u);
    EXPECT_NE(Offset(second, first), 48);
    // The new block serves the following requests; the old one's tail stays unused.
    EXPECT_EQ(Offset(list.Allocate(16), second), 32);
    EXPECT_EQ(list.GetBlockCount(), 2u);
}

TEST(TemporaryBlockList, RequestLargerThanTheBlockSizeGetsABlockOfExactlyItsSize)
{
    TemporaryBlockList& list = GetGlobalTemporaryBlockList();
    // The list is shared by the whole program: the count below needs it to start with no more than
    // one block, and the Reset at the end leaves it that way.
    list.Allocate(1);
    char* large = static_cast<char*>(list.Allocate(3000000));
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(list.GetBlockCount(), 2u);
    EXPECT_TRUE(list.Contains(large + 2999999));
    EXPECT_FALSE(list.Contains(large + 3000000));

    // The large block is full, so even one more byte needs a new block.
    list.Allocate(1);
    EXPECT_EQ(list.GetBlockCount(), 3u);
    list.Reset();
}

TEST(TemporaryBlockList, ResetKeepsOnlyTheFirstBlockAndStartsItAgain)
{
    TemporaryBlockList list(256);
    // Each 100 takes 112 bytes, so a block of 256 holds two and the 21 requests spread over 11
    // blocks.
    void* start = list.Allocate(100);
    for (int i = 0; i < 20; ++i)
        list.Allocate(100);
    ASSERT_GT(list.GetBlockCount(), 1u);

    list.Reset();
    EXPECT_EQ(list.GetBlockCount(), 1u);
    EXPECT_EQ(list.Allocate(1), start);
}

TEST(Allocators, AnswerThroughTheInterface)
{
    TemporaryBlockList list(256);
    TemporaryAllocator temporary(list);
    MivraDefaultAllocator& heap = GetMivraDefaultAllocator();
    BaseAllocator* allocators[] = {&heap, &temporary};
    int outside = 0;
    for (BaseAllocator* allocator : allocators)
    {
        void* memory = allocator->Allocate(24);
        ASSERT_NE(memory, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(memory) % kAllocatorAlignment, 0u);
        EXPECT_FALSE(allocator->GetFlag());
        EXPECT_TRUE(allocator->Owns(memory));
        // Both answer true even for a stack variable, so a true from them does not tell where
        // memory came from; BatchAllocator does look at its blocks.
        EXPECT_TRUE(allocator->Owns(&outside));
        allocator->Deallocate(memory);
    }
    EXPECT_EQ(&GetMivraDefaultAllocator(), &heap);
}

TEST(TemporaryBlockList, AlignedRequestsSkipToTheirAlignmentAndNewBlocksStartAligned)
{
    TemporaryBlockList list(256);
    char* first = static_cast<char*>(list.Allocate(1, 128));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 128, 0u);
    // 64 + 8 is 72, rounded to 80 for the next plain request; the one after that skips from 96 to
    // 128.
    EXPECT_EQ(Offset(list.Allocate(8, 64), first), 64);
    EXPECT_EQ(Offset(list.Allocate(1), first), 80);
    EXPECT_EQ(Offset(list.Allocate(16, 128), first), 128);
    EXPECT_EQ(list.GetBlockCount(), 1u);
    // Past the next 128-byte boundary the first block has no room left.
    void* secondBlock = list.Allocate(200, 128);
    // The first block is used up to 144, and the next multiple of 128 is 256, its end.
    EXPECT_EQ(list.GetBlockCount(), 2u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(secondBlock) % 128, 0u);
    EXPECT_TRUE(list.Contains(secondBlock));
}

TEST(Allocators, AlignedRequestsAreAlignedAndReleasedLikeAnyOther)
{
    TemporaryBlockList list(256);
    TemporaryAllocator temporary(list);
    BaseAllocator* allocators[] = {&GetMivraDefaultAllocator(), &temporary};
    for (BaseAllocator* allocator : allocators)
        for (size_t alignment : {size_t(32), size_t(64), size_t(256)})
        {
            void* memory = allocator->AllocateAligned(24, alignment);
            ASSERT_NE(memory, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(memory) % alignment, 0u) << alignment;
            EXPECT_TRUE(allocator->Owns(memory));
            allocator->Deallocate(memory);
        }
}

TEST(BatchAllocator, AlignedAllocationsCountTowardTheBalance)
{
    ConsoleCapture capture;
    BaseAllocator* batch = new BatchAllocator(256);
    void* plain = batch->Allocate(8);
    void* aligned = batch->AllocateAligned(8, 64);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 64, 0u);
    EXPECT_TRUE(batch->Owns(aligned));
    // One allocation is still live after this, so no message may appear yet.
    batch->Deallocate(plain);
    EXPECT_EQ(capture.Finish().find("destroying"), std::string::npos);
    ConsoleCapture lastRelease;
    batch->Deallocate(aligned);
    EXPECT_NE(lastRelease.Finish().find("destroying"), std::string::npos);
}

TEST(BatchAllocator, DestroysItselfOnTheReleaseThatBalancesItsAllocations)
{
    ConsoleCapture capture;
    BaseAllocator* batch = new BatchAllocator(64);
    void* address = batch;
    void* a = batch->Allocate(8);
    // Larger than a block of 64, and released last although it was made second: the count decides,
    // not the order.
    void* b = batch->Allocate(100);
    void* c = batch->Allocate(8);
    EXPECT_FALSE(batch->GetFlag());
    batch->Deallocate(c);
    batch->Deallocate(a);
    std::string beforeLastRelease = capture.Finish();
    ConsoleCapture lastRelease;
    batch->Deallocate(b);
    std::string afterLastRelease = lastRelease.Finish();

    char created[128];
    char destroyed[128];
    snprintf(created, sizeof created, "BatchAllocator::BatchAllocator: creating %p\n", address);
    snprintf(destroyed, sizeof destroyed, "BatchAllocator::Deallocate: destroying %p\n", address);
    // The whole text is compared, so the two earlier releases must print nothing.
    EXPECT_EQ(beforeLastRelease, created);
    EXPECT_EQ(afterLastRelease, destroyed);
}

TEST(BatchAllocator, OwnsOnlyAddressesInsideItsBlocks)
{
    ConsoleCapture capture;
    BaseAllocator* batch = new BatchAllocator(64);
    char* block = static_cast<char*>(batch->Allocate(64));
    int outside = 0;
    // The answers are kept in variables because the release destroys the batch; the checks follow
    // once the capture is finished.
    bool ownsStart = batch->Owns(block);
    bool ownsLast = batch->Owns(block + 63);
    bool ownsPastEnd = batch->Owns(block + 64);
    bool ownsOutside = batch->Owns(&outside);
    batch->Deallocate(block);
    capture.Finish();

    EXPECT_TRUE(ownsStart);
    EXPECT_TRUE(ownsLast);
    EXPECT_FALSE(ownsPastEnd);
    EXPECT_FALSE(ownsOutside);
}

namespace
{
// A vector of count floats whose first element tells it apart.
std::vector<float> Floats(size_t count, float mark)
{
    std::vector<float> floats(count);
    floats[0] = mark;
    return floats;
}
} // namespace

TEST(KeptVectors, ARequestTakesTheBestFittingStorageOfAtMostTwiceItsSize)
{
    KeptVectors<float> kept;
    const std::pair<size_t, float> stored[] = {{20000, 1.0f}, {40000, 2.0f}, {100000, 3.0f}};
    for (const auto& [count, mark] : stored)
    {
        std::vector<float> floats = Floats(count, mark);
        kept.Keep(floats);
        EXPECT_TRUE(floats.empty());
    }
    // 45000 finds nothing: 40000 is too small and 100000 is more than 90000. 30000 takes the
    // 40000, 60000 the 100000 (up to 120000 would do) and 17000 the 20000. A taken storage is gone
    // from the store, so the second 17000 fails.
    const struct
    {
        size_t count;
        float mark; // 0: nothing fits
    } requests[] = {{45000, 0}, {30000, 2}, {60000, 3}, {17000, 1}, {17000, 0}, {3, 0}};
    for (const auto& request : requests)
    {
        std::vector<float> floats;
        EXPECT_EQ(kept.Reuse(floats, request.count), request.mark != 0) << request.count;
        EXPECT_EQ(floats.size(), request.mark != 0 ? request.count : 0u);
        if (request.mark != 0)
        {
            EXPECT_EQ(floats[0], request.mark) << request.count;
        }
    }
}

TEST(KeptVectors, SmallStorageIsNotKeptNorTakenAndTheOldestGoesPastTheBound)
{
    // The bound is in bytes, here 512000. The 100000 floats take 400000 and the 40000 floats
    // 160000, together 560000, so keeping the newest drops the oldest.
    KeptVectors<float> kept(500 * 1024);
    std::vector<float> small = Floats(1000, 1.0f);
    kept.Keep(small);
    std::vector<float> oldest = Floats(100000, 2.0f);
    kept.Keep(oldest);
    std::vector<float> newest = Floats(40000, 3.0f);
    kept.Keep(newest);

    std::vector<float> floats;
    EXPECT_FALSE(kept.Reuse(floats, 90000)) << "the oldest went to make room";
    // By size alone the vector of 1000 would do, being no more than twice 800.
    EXPECT_FALSE(kept.Reuse(floats, 800)) << "small vectors are made afresh";
    std::vector<float> enough(50000, 4.0f);
    // The refusal leaves the kept 40000 in the store, where the next request finds it.
    EXPECT_FALSE(kept.Reuse(enough, 30000)) << "a vector holding enough keeps its own";
    EXPECT_EQ(enough.size(), 50000u);
    ASSERT_TRUE(kept.Reuse(floats, 30000));
    EXPECT_EQ(floats[0], 3.0f);
}
