#include "Runtime/Threads/JobScheduler.h"

#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/ProcessorCount.h"

#include <algorithm>
#include <atomic>

namespace
{
const int kGlobalGroupCount = 4;
JobScheduler* g_JobScheduler = nullptr;
} // namespace

struct alignas(64) JobScheduler::Job
{
    // Null is the signal that stops a worker.
    JobFunction function;
    void* userData;
    void** result;
    JobGroup* group;
};

struct JobScheduler::JobGroup
{
    // Read without a lock by the thread that awaits the group. Apart, so
    // that the workers counting jobs done do not slow the thread adding them.
    alignas(64) std::atomic<int> jobsAdded{0};
    alignas(64) std::atomic<int> jobsDone{0};
    bool isFree = true;
};

JobScheduler::JobScheduler(int workerCount, int groupCount, BlockingRingQueue::Reallocator reallocate)
    : m_Groups(std::make_unique<JobGroup[]>(std::max(groupCount, 0))), m_GroupCount(std::max(groupCount, 0)),
      m_WorkerCount(std::max(workerCount, 0))
{
    if (m_WorkerCount == 0)
        return;
    m_Queue = std::make_unique<BlockingRingQueue>(sizeof(Job), 0, reallocate);
    m_Workers = std::make_unique<Thread[]>(m_WorkerCount);
    for (int i = 0; i < m_WorkerCount; ++i)
        m_Workers[i].Start(WorkerLoop, this);
}

JobScheduler::~JobScheduler()
{
    if (m_WorkerCount == 0)
        return;
    // Every worker must get its stop job, also when the queue is full and
    // cannot grow: then this thread runs the oldest queued job to make room.
    const Job stop = {nullptr, nullptr, nullptr, nullptr};
    for (int queued = 0; queued < m_WorkerCount;)
    {
        Job oldest;
        if (m_Queue->Push(&stop, false))
            ++queued;
        else if (m_Queue->Pop(&oldest, false))
        {
            if (oldest.function != nullptr)
                Run(oldest);
            else // with more workers than places: queue that one again
                --queued;
        }
    }
    while (m_Queue->Count() > 0)
        Thread::SleepSeconds(0.001);
    for (int i = 0; i < m_WorkerCount; ++i)
        m_Workers[i].Join();
}

bool JobScheduler::IsValidGroup(int group) const
{
    return group >= 0 && group < m_GroupCount;
}

int JobScheduler::AcquireGroup()
{
    for (int i = 0; i < m_GroupCount; ++i)
    {
        JobGroup& group = m_Groups[i];
        if (group.isFree)
        {
            group.isFree = false;
            group.jobsAdded.store(0);
            group.jobsDone.store(0);
            return i;
        }
    }
    ErrorString("JobScheduler: too many job groups");
    return -1;
}

bool JobScheduler::AddJob(int group, JobFunction function, void* userData, void** result)
{
    // A null function would stop a worker for good.
    if (function == nullptr)
    {
        ErrorString("JobScheduler: job without a function");
        return false;
    }
    if (m_WorkerCount > 0)
        return QueueJob(group, function, userData, result);
    void* value = function(userData);
    if (result != nullptr)
        *result = value;
    return true;
}

bool JobScheduler::QueueJob(int group, JobFunction function, void* userData, void** result)
{
    if (!IsValidGroup(group))
    {
        ErrorString("Invalid job group ID");
        return false;
    }
    JobGroup& jobGroup = m_Groups[group];
    jobGroup.jobsAdded.fetch_add(1);
    const Job job = {function, userData, result, &jobGroup};
    if (m_Queue->Push(&job, false))
        return true;
    // The queue could not grow: the job never runs, so the group must not wait for it.
    jobGroup.jobsAdded.fetch_sub(1);
    return false;
}

bool JobScheduler::RunOneJob(bool blocking)
{
    Job job;
    if (m_Queue == nullptr || !m_Queue->Pop(&job, blocking) || job.function == nullptr)
        return false;
    Run(job);
    return true;
}

void JobScheduler::Run(const Job& job)
{
    void* value = job.function(job.userData);
    // Published to the awaiting thread by the group's counter that follows.
    if (job.result != nullptr)
        *job.result = value;
    if (job.group != nullptr)
        job.group->jobsDone.fetch_add(1);
}

void JobScheduler::AwaitGroup(int group)
{
    if (!IsValidGroup(group))
    {
        ErrorString("Invalid job group ID");
        return;
    }
    JobGroup& jobGroup = m_Groups[group];
    if (m_WorkerCount > 0)
    {
        // Useful work first: the queue may hold jobs of any group.
        while (RunOneJob(false))
        {
        }
        // The rest are running on workers and end soon: spin, don't sleep.
        int added = jobGroup.jobsAdded.load();
        while (jobGroup.jobsDone.load() < added)
        {
        }
    }
    jobGroup.isFree = true;
}

void* JobScheduler::WorkerLoop(void* scheduler)
{
    while (static_cast<JobScheduler*>(scheduler)->RunOneJob(true))
    {
    }
    return nullptr;
}

void CreateJobScheduler()
{
    g_JobScheduler = new JobScheduler(GetProcessorCount() - 1, kGlobalGroupCount);
}

JobScheduler* GetJobScheduler()
{
    return g_JobScheduler;
}

void DestroyJobScheduler()
{
    delete g_JobScheduler;
    g_JobScheduler = nullptr;
}
