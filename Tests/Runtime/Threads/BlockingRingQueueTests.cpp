/*
 * Checks a counting semaphore and the ring queue built for passing elements between threads. The
 * semaphore tests compare the count after signals and waits, with waiters that may be awake,
 * asleep or timing out. The queue tests push ints by address and read them back, mostly through a
 * non-blocking drain, to check order, growth, a fixed capacity and a refused allocation. The last
 * test lets several writers and readers share one queue and compares totals once all threads are
 * joined.
 */
#include "Runtime/Threads/BlockingRingQueue.h"
#include "Runtime/Threads/Semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{
// Hands out the first buffer and refuses every later size.
void* RefuseToGrow(void* buffer, size_t bytes)
{
    // A null buffer marks the first request. A later request gets null while the old block stays
    // allocated, so the queue can go on using the elements it has.
    return buffer == nullptr ? malloc(bytes) : nullptr;
}

// Passing false makes Pop return false on an empty queue instead of waiting, which ends the loop.
// Call it only when no other thread is still pushing, or the result is just a snapshot.
std::vector<int> PopAll(BlockingRingQueue& queue)
{
    std::vector<int> values;
    for (int value; queue.Pop(&value, false);)
        values.push_back(value);
    return values;
}
} // namespace

TEST(Semaphore, CountStopsAtItsMaximum)
{
    Semaphore semaphore(255);
    // The 45 signals above 255 are dropped, so exactly 255 waits can pass below; one more would
    // block the test.
    for (int i = 0; i < 300; ++i)
        semaphore.Signal();
    EXPECT_EQ(semaphore.GetCount(), 255);
    for (int i = 0; i < 255; ++i)
        semaphore.WaitForSignal();
    EXPECT_EQ(semaphore.GetCount(), 0);

    // Either order works: a signal that comes first leaves the count at 1 for the waiter to take.
    std::thread waiter([&] { semaphore.WaitForSignal(); });
    semaphore.Signal();
    waiter.join();
    EXPECT_EQ(semaphore.GetCount(), 0);
}

// Only the signal that raises the count from 0 wakes a sleeper, which wakes
// the next: a burst of signals still reaches every waiter, asleep or not.
TEST(Semaphore, BurstOfSignalsWakesEveryWaiter)
{
    constexpr int kWaiters = 6;
    for (int round = 0; round < 20; ++round)
    {
        Semaphore semaphore(255);
        std::atomic<int> woken{0};
        std::vector<std::thread> waiters;
        for (int i = 0; i < kWaiters; ++i)
            waiters.emplace_back(
                [&]
                {
                    semaphore.WaitForSignal();
                    woken.fetch_add(1);
                });
        // Long enough, mostly, for the waiters to stop watching and sleep.
        if (round % 2 == 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // One signal per waiter, so a single lost wake-up leaves a thread waiting and the join
        // below hangs.
        for (int i = 0; i < kWaiters; ++i)
            semaphore.Signal();
        for (std::thread& waiter : waiters)
            waiter.join();
        EXPECT_EQ(woken.load(), kWaiters);
        EXPECT_EQ(semaphore.GetCount(), 0);
    }
}

// A timed wait takes a signal given before it or while it sleeps, and
// gives up without one, leaving the count alone.
TEST(Semaphore, TimedWaitTakesASignalOrGivesUp)
{
    Semaphore semaphore(1);
    EXPECT_FALSE(semaphore.WaitForSignal(0.001));
    EXPECT_EQ(semaphore.GetCount(), 0);

    semaphore.Signal();
    EXPECT_TRUE(semaphore.WaitForSignal(0.001));
    EXPECT_EQ(semaphore.GetCount(), 0);

    std::atomic<bool> taken{false};
    // The timeout is so long that only the signal can end this wait in practice; giving up would
    // return false.
    std::thread waiter([&] { taken = semaphore.WaitForSignal(3600.0); });
    semaphore.Signal();
    waiter.join();
    EXPECT_TRUE(taken.load());
    EXPECT_EQ(semaphore.GetCount(), 0);
}

TEST(BlockingRingQueue, GrowableQueueDoublesWhenFullAndKeepsTheOrder)
{
    // Popping first moves the read index, so the live elements wrap round the
    // end of the buffer when it grows.
    for (int poppedFirst : {0, 15, 32})
    {
        BlockingRingQueue queue(sizeof(int), 0);
        // There is one slot more than the queue can hold: 33 slots take 32 elements.
        EXPECT_EQ(queue.GetSlotCount(), 33);
        // Serves as both the next value and the number pushed so far. With poppedFirst 15, values
        // 0 to 14 are pushed and dropped, 15 to 46 fill the queue, and 47 makes it grow.
        int next = 0;
        for (; next < poppedFirst; ++next)
            queue.Push(&next, false);
        PopAll(queue);

        for (int i = 0; i < 32; ++i, ++next)
            ASSERT_TRUE(queue.Push(&next, false));
        EXPECT_EQ(queue.GetSlotCount(), 33);
        ASSERT_TRUE(queue.Push(&next, false));
        ++next;
        EXPECT_EQ(queue.GetSlotCount(), 66) << poppedFirst;
        EXPECT_EQ(queue.Count(), 33);

        std::vector<int> expected;
        // For poppedFirst 15 this lists 15 to 47, the 33 elements that must come out in order
        // after the move to the larger buffer.
        for (int value = poppedFirst; value < next; ++value)
            expected.push_back(value);
        EXPECT_EQ(PopAll(queue), expected) << poppedFirst;
    }
}

TEST(BlockingRingQueue, FixedQueueRefusesWhenFullUnlessBlocking)
{
    BlockingRingQueue queue(sizeof(int), 2);
    int values[] = {1, 2, 3};
    EXPECT_TRUE(queue.Push(&values[0], false));
    EXPECT_TRUE(queue.Push(&values[1], false));
    EXPECT_FALSE(queue.Push(&values[2], false));
    EXPECT_EQ(queue.Count(), 2);

    // The push may start before or after the Pop below. It finishes in both cases, because that
    // Pop frees the place it needs.
    std::thread writer([&] { queue.Push(&values[2], true); });
    int first = 0;
    EXPECT_TRUE(queue.Pop(&first, true));
    writer.join();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(PopAll(queue), (std::vector<int>{2, 3}));
    EXPECT_EQ(queue.GetSlotCount(), 3);
}

TEST(BlockingRingQueue, QueueThatCannotGrowRefusesAndKeepsItsElements)
{
    BlockingRingQueue queue(sizeof(int), 0, RefuseToGrow);
    for (int i = 0; i < 32; ++i)
        ASSERT_TRUE(queue.Push(&i, false));
    int refused = 32;
    // Even a blocking push returns false when growth fails. Waiting for room would hang here, as
    // no other thread pops.
    EXPECT_FALSE(queue.Push(&refused, true));
    EXPECT_EQ(queue.Count(), 32);
    std::vector<int> values = PopAll(queue);
    // Must stop the test on a mismatch, since back() on an empty vector is undefined.
    ASSERT_EQ(values.size(), 32u);
    EXPECT_EQ(values.back(), 31);
}

TEST(BlockingRingQueue, ManyWritersAndBlockedReadersPassEveryElementOnce)
{
    const int kWriters = 4;
    const int kReaders = 4;
    const int kPerWriter = 20000;
    // Capacity 0 lets the queue grow, while 8 makes writers wait for readers.
    for (int capacity : {0, 8})
    {
        BlockingRingQueue queue(sizeof(int), capacity);
        std::atomic<long long> sum{0};
        std::atomic<int> received{0};
        std::vector<std::thread> threads;
        for (int r = 0; r < kReaders; ++r)
            threads.emplace_back(
                [&]
                {
                    // A negative value is the stop mark; each reader takes one and leaves.
                    for (int value; queue.Pop(&value, true) && value >= 0;)
                    {
                        sum.fetch_add(value);
                        received.fetch_add(1);
                    }
                });
        std::vector<std::thread> writers;
        for (int w = 0; w < kWriters; ++w)
            writers.emplace_back(
                [&, w]
                {
                    for (int i = 0; i < kPerWriter; ++i)
                    {
                        // Gives every element its own value: writer 1 sends 20000 to 39999, and
                        // all four together cover 0 to 79999 once.
                        int value = w * kPerWriter + i;
                        queue.Push(&value, true);
                    }
                });
        // The stop marks may go in only after all writers are done. They then lie behind every
        // element, so no reader leaves while values are still queued.
        for (std::thread& writer : writers)
            writer.join();
        for (int r = 0; r < kReaders; ++r)
        {
            int stop = -1;
            queue.Push(&stop, true);
        }
        for (std::thread& reader : threads)
            reader.join();

        // With n = 80000 the sum is 3199960000, too large for a 32-bit int, hence the wide type.
        long long n = static_cast<long long>(kWriters) * kPerWriter;
        EXPECT_EQ(received.load(), n) << capacity;
        EXPECT_EQ(sum.load(), n * (n - 1) / 2) << capacity;
        EXPECT_EQ(queue.Count(), 0);
    }
}
