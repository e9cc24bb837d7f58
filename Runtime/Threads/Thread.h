#pragma once
// The one way the engine starts a worker thread: an entry function with user
// data, five scheduling priority levels, a cooperative quit flag, join,
// cancel and sleep.

#include <atomic>
#include <memory>
#include <pthread.h>

using ThreadID = pthread_t;

enum ThreadPriority
{
    kThreadPriorityLowest = 0,
    kThreadPriorityBelowNormal = 1,
    kThreadPriorityNormal = 2,
    kThreadPriorityHighest = 4,
};

// The platform priority for a level, given the priority the thread had when
// it was created and the limits of its scheduling policy. Levels other than
// 1, 2 and 4 give the lowest priority.
int ComputeThreadPriority(int level, int defaultPriority, int lowest, int highest);

// The nice value for a level under the normal scheduling policies, whose
// priority range is a single value: the process's nice for levels 2 and 4,
// clearly more for the lowest level, about half as much more for level 1, never
// beyond the weakest nice the system has.
int ComputeThreadNice(int level, int processNice);

// The split of a sleep into whole seconds and nanoseconds; the seconds are
// negative for a negative duration.
struct SleepDuration
{
    long long seconds;
    long nanoseconds;
};
SleepDuration SplitSleepSeconds(double seconds);

class Thread
{
public:
    using EntryFunction = void* (*)(void* userData);

    Thread();
    // A thread still running here is reported on the console (unless it is
    // the thread destroying its own wrapper) and left to finish on its own;
    // it never touches this object again.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Runs entry(userData) on a new thread; the thread must not be running.
    void Start(EntryFunction entry, void* userData);
    // Raises the quit flag and waits for the thread to end.
    void Join();
    // Asks the platform to cancel the thread; the running flag stays set.
    void Cancel();
    // One of ThreadPriority; takes effect at once on a running thread, else
    // when it starts. May be called from any thread. Raising a thread's
    // priority again (a lower nice) needs rights an ordinary process lacks:
    // the thread then keeps its lower priority, and the level still counts as
    // set (a later change that is allowed is applied from it).
    void SetPriority(int level);
    int GetPriority() const { return m_PriorityLevel.load(); }

    // True from Start until the entry function has returned.
    bool IsRunning() const;
    // Polled by the entry function: true once Join asked the thread to end.
    bool IsQuitSignaled() const;

    static void SleepSeconds(double seconds);
    static ThreadID GetCurrentThreadID();
    static bool IsCurrentThread(ThreadID thread);
    // User plus system processor time of a live thread in seconds; 0 when it
    // cannot be read.
    static double GetCPUTime(ThreadID thread);

private:
    // Shared with the platform thread, so that a thread outliving this object
    // still has its flags to write.
    struct SharedState;

    static void* RunEntry(void* handoff);
    void ApplyPriority(int level);
    void ReleasePlatformThread();

    pthread_t m_Thread{};
    bool m_HasPlatformThread = false;
    int m_DefaultPriority = 0;
    std::atomic<int> m_PriorityLevel{kThreadPriorityNormal};
    std::shared_ptr<SharedState> m_State;
};
