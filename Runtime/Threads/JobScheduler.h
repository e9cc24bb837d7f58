#pragma once
// A small pool of worker threads for short, independent jobs, grouped so the
// caller can wait for the jobs it queued: AcquireGroup, AddJob for each job,
// AwaitGroup, then read the result slots. Groups are acquired and awaited
// from one thread at a time (the main thread).

#include "Runtime/Threads/BlockingRingQueue.h"
#include "Runtime/Threads/Thread.h"

#include <memory>

using JobFunction = void* (*)(void* userData);

class JobScheduler
{
public:
    // Without workers every job runs inside AddJob on the calling thread.
    // The reallocator sizes the job queue's buffer.
    JobScheduler(int workerCount, int groupCount,
                 BlockingRingQueue::Reallocator reallocate = BlockingRingQueue::ReallocateOnHeap);
    // Jobs still queued run before the workers stop.
    ~JobScheduler();
    JobScheduler(const JobScheduler&) = delete;
    JobScheduler& operator=(const JobScheduler&) = delete;

    // A free group, or -1 with a report when all are in use.
    int AcquireGroup();
    // Queues the job (or, without workers, runs it at once). The result slot
    // may be null. False when the job was refused: it will not run and the
    // group does not wait for it.
    bool AddJob(int group, JobFunction function, void* userData, void** result);
    // Runs queued jobs on the calling thread, waits for the group's jobs still
    // running on workers, and frees the group.
    void AwaitGroup(int group);
    // Takes one job and runs it; false on the stop signal or, when not
    // blocking, an empty queue.
    bool RunOneJob(bool blocking);

    int GetWorkerCount() const { return m_WorkerCount; }

private:
    struct Job;
    struct JobGroup;

    static void* WorkerLoop(void* scheduler);
    static void Run(const Job& job);
    bool QueueJob(int group, JobFunction function, void* userData, void** result);
    bool IsValidGroup(int group) const;

    std::unique_ptr<BlockingRingQueue> m_Queue;
    std::unique_ptr<JobGroup[]> m_Groups;
    int m_GroupCount;
    int m_WorkerCount;
    std::unique_ptr<Thread[]> m_Workers;
};

// The global scheduler, with one worker per processor but one.
void CreateJobScheduler();
// Null before CreateJobScheduler and after DestroyJobScheduler.
JobScheduler* GetJobScheduler();
void DestroyJobScheduler();
