#include "Runtime/Threads/Thread.h"

#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PlayerLog.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#define REPORT_THREAD_ERROR(message, errorNum)                                                               \
    ReportLogMessage((message), (errorNum), __FILE__, __LINE__, kLogModeError, 0, 0)

// Keeps whole seconds within the range of the platform's time type.
static const double kLongestSleepSeconds = 1e9;

// How many nice steps weaker than the process the lowest level runs: enough
// for a busy thread at that level to take little from one sharing its core.
static const int kLowestLevelNiceSteps = 15;
static const int kWeakestNice = 19;

static int ReadOwnNice()
{
    errno = 0;
    int nice = getpriority(PRIO_PROCESS, 0);
    return errno == 0 ? nice : 0;
}

// Read before any thread of ours can have changed its own.
static const int kProcessNice = ReadOwnNice();

struct Thread::SharedState
{
    std::atomic<bool> running{false};
    std::atomic<bool> quit{false};
    EntryFunction entry = nullptr;
    void* userData = nullptr;

    // The kernel's ID of the live thread (0 before its entry function runs
    // and once it has ended) and the level its nice follows. The lock keeps a
    // change from reaching an ID the kernel may already have given to another
    // thread.
    Mutex niceLock;
    pid_t kernelID = 0;
    int niceLevel = kThreadPriorityNormal;

    void AttachKernelThread();
    void DetachKernelThread();
    void SetNiceLevel(int level);
    void ApplyNice() const;
};

void Thread::SharedState::AttachKernelThread()
{
    Mutex::AutoLock lock(niceLock);
    kernelID = gettid();
    // At level 2 a thread keeps the nice it inherited from its creator.
    if (niceLevel != kThreadPriorityNormal)
        ApplyNice();
}

void Thread::SharedState::DetachKernelThread()
{
    Mutex::AutoLock lock(niceLock);
    kernelID = 0;
}

void Thread::SharedState::SetNiceLevel(int level)
{
    Mutex::AutoLock lock(niceLock);
    niceLevel = level;
    if (kernelID != 0)
        ApplyNice();
}

void Thread::SharedState::ApplyNice() const
{
    if (setpriority(PRIO_PROCESS, kernelID, ComputeThreadNice(niceLevel, kProcessNice)) == 0)
        return;
    // Refused when the nice would go back up without the rights for it: that
    // is the system's policy, and the thread keeps its lower priority.
    if (errno != EACCES && errno != EPERM)
        REPORT_THREAD_ERROR("setpriority(PRIO_PROCESS, thread, nice)", errno);
}

int ComputeThreadPriority(int level, int defaultPriority, int lowest, int highest)
{
    switch (level)
    {
    case kThreadPriorityBelowNormal:
        return lowest + (defaultPriority - lowest) / 2;
    case kThreadPriorityNormal:
        return defaultPriority;
    case kThreadPriorityHighest:
        return highest;
    default:
        return lowest;
    }
}

int ComputeThreadNice(int level, int processNice)
{
    // The levels are spaced as the policy priorities are, counted in nice
    // steps below the process.
    int stepsBelow = -ComputeThreadPriority(level, 0, -kLowestLevelNiceSteps, 0);
    return std::min(processNice + stepsBelow, kWeakestNice);
}

SleepDuration SplitSleepSeconds(double seconds)
{
    if (std::isnan(seconds))
        return {0, 0};
    seconds = std::clamp(seconds, -1.0, kLongestSleepSeconds);
    double whole = static_cast<float>(seconds) >= 0.0f ? std::trunc(seconds) : std::floor(seconds);
    long microseconds = static_cast<long>((seconds - whole) * 1000000.0);
    return {static_cast<long long>(whole), microseconds * 1000};
}

Thread::Thread() : m_State(std::make_shared<SharedState>()) {}

Thread::~Thread()
{
    // A thread may end its own owner: it is then still running, by design.
    if (IsRunning() && !(m_HasPlatformThread && IsCurrentThread(m_Thread)))
        ConsolePrintf("***Thread was not cleaned up!***\n");
    ReleasePlatformThread();
}

bool Thread::IsRunning() const
{
    return m_State->running.load();
}

bool Thread::IsQuitSignaled() const
{
    return m_State->quit.load();
}

void Thread::Start(EntryFunction entry, void* userData)
{
    // A thread of an earlier start that has ended is reaped first.
    ReleasePlatformThread();

    m_State->quit.store(false);
    m_State->userData = userData;
    m_State->entry = entry;
    m_State->running.store(true);
    m_DefaultPriority = 0;
    m_State->niceLevel = m_PriorityLevel.load();

    auto* handoff = new std::shared_ptr<SharedState>(m_State);
    int rc = pthread_create(&m_Thread, nullptr, RunEntry, handoff);
    if (rc != 0)
    {
        delete handoff;
        m_State->running.store(false);
        REPORT_THREAD_ERROR("Error creating thread", rc);
        return;
    }
    m_HasPlatformThread = true;

    int policy;
    sched_param param;
    rc = pthread_getschedparam(m_Thread, &policy, &param);
    if (rc == ESRCH)
        return; // the thread has already ended: there is nothing to read or set
    if (rc != 0)
        REPORT_THREAD_ERROR("pthread_getschedparam(thread, &policy, &param)", rc);
    else
        m_DefaultPriority = param.sched_priority;

    int level = m_PriorityLevel.load();
    if (level != kThreadPriorityNormal)
        ApplyPriority(level);
}

void* Thread::RunEntry(void* handoff)
{
    auto* shared = static_cast<std::shared_ptr<SharedState>*>(handoff);
    std::shared_ptr<SharedState> state = std::move(*shared);
    delete shared;

    state->AttachKernelThread();
    void* result;
    {
        // Also when the thread is cancelled, which unwinds through here.
        struct Detach
        {
            SharedState& state;
            ~Detach() { state.DetachKernelThread(); }
        } detach{*state};
        result = state->entry(state->userData);
    }
    // Sequentially consistent: everything the entry function wrote is visible
    // to whoever sees the flag cleared.
    state->running.store(false);
    return result;
}

void Thread::SetPriority(int level)
{
    if (IsRunning() && level != m_PriorityLevel.load())
    {
        ApplyPriority(level);
        m_State->SetNiceLevel(level);
    }
    m_PriorityLevel.store(level);
}

void Thread::ApplyPriority(int level)
{
    // A thread that ended meanwhile (ESRCH) has no priority left to change.
    int policy;
    sched_param param;
    int rc = pthread_getschedparam(m_Thread, &policy, &param);
    if (rc != 0)
    {
        if (rc != ESRCH)
            REPORT_THREAD_ERROR("pthread_getschedparam(thread, &policy, &param)", 0);
        return;
    }
    int lowest = sched_get_priority_min(policy);
    int highest = sched_get_priority_max(policy);
    // The time-sharing policies have the one priority 0: setting it changes
    // nothing, and the kernel's rewrite of the thread's scheduling attributes
    // could undo a nice value the thread sets for itself meanwhile.
    if (lowest == highest)
        return;
    param.sched_priority = ComputeThreadPriority(level, m_DefaultPriority, lowest, highest);
    rc = pthread_setschedparam(m_Thread, policy, &param);
    if (rc != 0 && rc != ESRCH)
        REPORT_THREAD_ERROR("pthread_setschedparam(thread, policy, &param)", 0);
}

void Thread::Join()
{
    if (!m_HasPlatformThread)
        return;
    if (IsRunning())
        m_State->quit.store(true);
    m_HasPlatformThread = false;
    if (pthread_join(m_Thread, nullptr) != 0)
        REPORT_THREAD_ERROR("Error joining threads", 0);
    if (IsRunning())
        REPORT_THREAD_ERROR("Thread shouldn't be running anymore", 0);
    m_State->running.store(false);
}

void Thread::Cancel()
{
    if (!IsRunning())
        return;
    if (pthread_cancel(m_Thread) != 0)
        REPORT_THREAD_ERROR("Error canceling thread", 0);
}

void Thread::ReleasePlatformThread()
{
    if (!m_HasPlatformThread)
        return;
    m_HasPlatformThread = false;
    // A thread whose entry function has returned is about to end: joining
    // costs nothing. One still running keeps the old shared state to itself.
    if (IsRunning())
    {
        pthread_detach(m_Thread);
        m_State = std::make_shared<SharedState>();
    }
    else
        pthread_join(m_Thread, nullptr);
}

void Thread::SleepSeconds(double seconds)
{
    SleepDuration duration = SplitSleepSeconds(seconds);
    if (duration.seconds < 0)
        return;
    timespec request = {static_cast<time_t>(duration.seconds), duration.nanoseconds};
    nanosleep(&request, nullptr);
}

ThreadID Thread::GetCurrentThreadID()
{
    return pthread_self();
}

bool Thread::IsCurrentThread(ThreadID thread)
{
    return pthread_equal(thread, pthread_self()) != 0;
}

double Thread::GetCPUTime(ThreadID thread)
{
    clockid_t clock;
    timespec time;
    if (pthread_getcpuclockid(thread, &clock) != 0 || clock_gettime(clock, &time) != 0)
        return 0.0;
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}
