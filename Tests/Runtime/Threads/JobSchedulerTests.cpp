/*
 * Exercises a job scheduler whose jobs are plain functions taking and returning a pointer. Tests
 * acquire a group, add jobs to it and await it, then look at the counters and result slots the
 * jobs wrote. A gate job can pin the only worker, which makes the number of queued jobs
 * predictable when a test fills the queue or destroys the scheduler. The final test covers the
 * global scheduler's creation and removal.
 */
#include "Runtime/Threads/JobScheduler.h"

#include "Runtime/Utilities/ProcessorCount.h"
#include "Tests/TestSupport/ConsoleCapture.h"
#include "Tests/TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
void* Double(void* value)
{
    // The pointer carries the integer itself and is never dereferenced.
    return reinterpret_cast<void*>(reinterpret_cast<intptr_t>(value) * 2);
}

void* Count(void* counter)
{
    static_cast<std::atomic<int>*>(counter)->fetch_add(1);
    return nullptr;
}

// The delay keeps a batch of these jobs queued long enough for a destructor to find them there.
void* CountSlowly(void* counter)
{
    Thread::SleepSeconds(0.0002);
    return Count(counter);
}

void* RecordThread(void* thread)
{
    *static_cast<ThreadID*>(thread) = Thread::GetCurrentThreadID();
    return nullptr;
}

// Keeps a worker busy until released.
struct Gate
{
    // Set by the job once a worker has taken it off the queue.
    std::atomic<bool> entered{false};
    // Set from outside to let the job return.
    std::atomic<bool> open{false};
};

void* WaitAtGate(void* data)
{
    auto* gate = static_cast<Gate*>(data);
    gate->entered.store(true);
    while (!gate->open.load())
        Thread::SleepSeconds(0.0002);
    return nullptr;
}

// Call this before counting free places in the queue: until the worker has entered, the gate job
// may still occupy one.
void WaitUntilEntered(const Gate& gate)
{
    while (!gate.entered.load())
        Thread::SleepSeconds(0.0002);
}

// Allows the first allocation only, which fixes the queue at its initial 32 places.
void* RefuseToGrow(void* buffer, size_t bytes)
{
    return buffer == nullptr ? malloc(bytes) : nullptr;
}

std::vector<std::string> Messages(const LogCapture& capture)
{
    std::vector<std::string> messages;
    for (const LogCapture::Entry& report : capture.Entries())
        messages.push_back(report.message);
    return messages;
}
} // namespace

TEST(JobScheduler, WithoutWorkersJobsRunInsideAddJob)
{
    JobScheduler scheduler(0, 4);
    EXPECT_EQ(scheduler.GetWorkerCount(), 0);
    int group = scheduler.AcquireGroup();
    ThreadID ranOn{};
    void* result = nullptr;
    // With no workers the job has finished when AddJob returns, so ranOn and result can be read
    // without awaiting the group.
    EXPECT_TRUE(scheduler.AddJob(group, RecordThread, &ranOn, nullptr));
    EXPECT_TRUE(Thread::IsCurrentThread(ranOn));
    EXPECT_TRUE(scheduler.AddJob(group, Double, reinterpret_cast<void*>(21), &result));
    EXPECT_EQ(reinterpret_cast<intptr_t>(result), 42);
    // Even without a valid group the job runs.
    EXPECT_TRUE(scheduler.AddJob(-1, Double, reinterpret_cast<void*>(5), &result));
    EXPECT_EQ(reinterpret_cast<intptr_t>(result), 10);
    // Nothing was ever queued, so there is no job to run.
    EXPECT_FALSE(scheduler.RunOneJob(false));
    scheduler.AwaitGroup(group);

    // Awaiting freed the group: all four can be acquired again.
    for (int expected = 0; expected < 4; ++expected)
        EXPECT_EQ(scheduler.AcquireGroup(), expected);
}

TEST(JobScheduler, GroupsRunOutAndInvalidGroupsAreRefused)
{
    ConsoleCapture capture;
    LogCapture log;
    JobScheduler scheduler(1, 4);
    std::vector<int> groups;
    // Five requests for four groups: the last one yields -1 and logs the first of the expected
    // messages.
    for (int i = 0; i < 5; ++i)
        groups.push_back(scheduler.AcquireGroup());
    std::atomic<int> counter{0};
    // Outcomes are kept in locals and checked once the console capture has finished.
    bool addedToNoGroup = scheduler.AddJob(-1, Count, &counter, nullptr);
    // Group IDs run from 0 to 3, so 4 is the first one out of range.
    bool addedToGroup4 = scheduler.AddJob(4, Count, &counter, nullptr);
    bool addedNullJob = scheduler.AddJob(0, nullptr, nullptr, nullptr);
    scheduler.AwaitGroup(-1);
    // These groups hold no jobs, because the one job aimed at a valid group had no function and
    // was refused.
    for (int group = 0; group < 4; ++group)
        scheduler.AwaitGroup(group);
    capture.Finish();

    EXPECT_EQ(groups, (std::vector<int>{0, 1, 2, 3, -1}));
    EXPECT_FALSE(addedToNoGroup);
    EXPECT_FALSE(addedToGroup4);
    EXPECT_FALSE(addedNullJob);
    EXPECT_EQ(counter.load(), 0);
    // The messages follow the order of the calls: the fifth acquire, groups -1 and 4, the null
    // function, then awaiting -1.
    EXPECT_EQ(Messages(log),
              (std::vector<std::string>{"JobScheduler: too many job groups", "Invalid job group ID",
                                        "Invalid job group ID", "JobScheduler: job without a function",
                                        "Invalid job group ID"}));
}

TEST(JobScheduler, WorkersFillResultSlotsAndCountJobsWithoutOne)
{
    JobScheduler scheduler(3, 4);
    int group = scheduler.AcquireGroup();
    // Sized up front and never resized, because the jobs write through pointers to its elements.
    std::vector<void*> results(200, nullptr);
    std::atomic<int> counter{0};
    for (size_t i = 0; i < results.size(); ++i)
    {
        ASSERT_TRUE(scheduler.AddJob(group, Double, reinterpret_cast<void*>(i), &results[i]));
        ASSERT_TRUE(scheduler.AddJob(group, Count, &counter, nullptr));
    }
    // The results may be read only after this returns, when each job of the group has run.
    scheduler.AwaitGroup(group);
    for (size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(reinterpret_cast<uintptr_t>(results[i]), 2 * i);
    EXPECT_EQ(counter.load(), 200);

    // Awaiting a group without jobs must return at once and free its ID for the next acquire.
    int empty = scheduler.AcquireGroup();
    scheduler.AwaitGroup(empty);
    EXPECT_EQ(scheduler.AcquireGroup(), empty);
}

TEST(JobScheduler, DestroyingTheSchedulerRunsTheQueuedJobsFirst)
{
    // The counter and the gate are declared outside the block because jobs still use them while
    // the scheduler is being destroyed.
    std::atomic<int> counter{0};
    Gate gate;
    {
        JobScheduler scheduler(1, 4);
        int group = scheduler.AcquireGroup();
        scheduler.AddJob(group, WaitAtGate, &gate, nullptr);
        // From here the only worker is held, so the 50 jobs below pile up behind it.
        WaitUntilEntered(gate);
        for (int i = 0; i < 50; ++i)
            scheduler.AddJob(group, CountSlowly, &counter, nullptr);
        // No AwaitGroup follows: the destructor at the closing brace has to see the jobs through.
        gate.open.store(true);
    }
    EXPECT_EQ(counter.load(), 50);
}

TEST(JobScheduler, RefusedJobNeverRunsAndTheGroupDoesNotWaitForIt)
{
    std::atomic<int> counter{0};
    std::atomic<int> refusedRuns{0};
    Gate gate;
    JobScheduler scheduler(1, 4, RefuseToGrow);
    int group = scheduler.AcquireGroup();
    ASSERT_TRUE(scheduler.AddJob(group, WaitAtGate, &gate, nullptr));
    WaitUntilEntered(gate);
    // The worker holds the gate job, so the fresh queue's 32 places fill up.
    for (int i = 0; i < 32; ++i)
        ASSERT_TRUE(scheduler.AddJob(group, Count, &counter, nullptr));
    // The refused job must not stay in the group's tally, or AwaitGroup below would wait for it
    // forever.
    EXPECT_FALSE(scheduler.AddJob(group, Count, &refusedRuns, nullptr));
    gate.open.store(true);
    scheduler.AwaitGroup(group);

    EXPECT_EQ(counter.load(), 32);
    EXPECT_EQ(refusedRuns.load(), 0);
}

void* OpenGate(void* gate)
{
    static_cast<Gate*>(gate)->open.store(true);
    return nullptr;
}

// The worker's stop job finds the queue full and unable to grow. Only the
// destroying thread can open the gate the worker waits at: by running the
// oldest queued job itself to make room.
TEST(JobScheduler, DestroyingTheSchedulerStopsItsWorkersWhenTheQueueCannotGrow)
{
    std::atomic<int> counter{0};
    Gate gate;
    {
        JobScheduler scheduler(1, 4, RefuseToGrow);
        int group = scheduler.AcquireGroup();
        ASSERT_TRUE(scheduler.AddJob(group, WaitAtGate, &gate, nullptr));
        WaitUntilEntered(gate);
        // Queued first, so it is the oldest job and the one the destroying thread runs to make
        // room.
        ASSERT_TRUE(scheduler.AddJob(group, OpenGate, &gate, nullptr));
        // With the job above, these 31 fill all 32 places, which the refused job below confirms.
        for (int i = 0; i < 31; ++i)
            ASSERT_TRUE(scheduler.AddJob(group, Count, &counter, nullptr));
        ASSERT_FALSE(scheduler.AddJob(group, Count, &counter, nullptr));
    }
    EXPECT_TRUE(gate.open.load());
    EXPECT_EQ(counter.load(), 31);
}

TEST(JobScheduler, ManySmallGroupsOnAllCores)
{
    const int kRounds = 1000;
    const int kJobsPerGroup = 64;
    // Uses at least 3 workers even on a machine with few processors.
    JobScheduler scheduler(std::max(GetProcessorCount() - 1, 3), 4);
    std::vector<void*> results(2 * kJobsPerGroup);
    std::atomic<int> counter{0};
    for (int round = 0; round < kRounds; ++round)
    {
        int groups[2] = {scheduler.AcquireGroup(), scheduler.AcquireGroup()};
        for (int i = 0; i < 2 * kJobsPerGroup; ++i)
        {
            // Including the round makes results left over from the previous round wrong, so a job
            // that was skipped shows up.
            void* value = reinterpret_cast<void*>(static_cast<intptr_t>(round + i));
            // Of 128 jobs, every fourth counts and the rest double. Odd indexes go to the second
            // group and always double, so only their slots are checked below.
            scheduler.AddJob(groups[i % 2], i % 4 == 0 ? Count : Double, i % 4 == 0 ? &counter : value,
                             &results[i]);
        }
        // Awaited in the reverse order of acquiring, so neither group may depend on the other
        // being awaited first.
        scheduler.AwaitGroup(groups[1]);
        scheduler.AwaitGroup(groups[0]);
        for (int i = 1; i < 2 * kJobsPerGroup; i += 2)
            ASSERT_EQ(reinterpret_cast<intptr_t>(results[i]), 2 * (round + i)) << round;
    }
    // Each round has 32 counting jobs, so 1000 rounds give 32000.
    EXPECT_EQ(counter.load(), kRounds * kJobsPerGroup / 2);
}

TEST(JobScheduler, GlobalSchedulerHasAWorkerPerProcessorButOne)
{
    // Needs a process in which no earlier test left a global scheduler behind.
    EXPECT_EQ(GetJobScheduler(), nullptr);
    CreateJobScheduler();
    ASSERT_NE(GetJobScheduler(), nullptr);
    EXPECT_EQ(GetJobScheduler()->GetWorkerCount(), GetProcessorCount() - 1);
    std::vector<int> groups;
    for (int i = 0; i < 4; ++i)
        groups.push_back(GetJobScheduler()->AcquireGroup());
    EXPECT_EQ(groups, (std::vector<int>{0, 1, 2, 3}));
    DestroyJobScheduler();
    EXPECT_EQ(GetJobScheduler(), nullptr);
}
