/*
 * Tests the thread wrapper's life cycle, priorities, sleep conversion, identity and CPU time.
 * Small entry functions stand for the ways a thread can end: returning at once, stopping on the
 * quit signal, or running until cancelled. Tests steer them through atomic flags that are polled
 * with short sleeps. Nice values are read from the kernel by thread ID, and the case without
 * rights runs in a forked child because it gives up its user ID for good.
 */
#include "Runtime/Threads/Thread.h"

#include "Runtime/Utilities/LogAssert.h"
#include "Tests/TestSupport/ConsoleCapture.h"
#include "Tests/TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
void WaitUntil(const std::atomic<bool>& flag)
{
    while (!flag.load())
        Thread::SleepSeconds(0.0005);
}

// The flag is set before the function returns, so a caller that sees it must still poll IsRunning
// to know the thread has ended.
void* ReturnAtOnce(void* data)
{
    static_cast<std::atomic<bool>*>(data)->store(true);
    return nullptr;
}

// Ends only when quit is signalled, so a Join that did not raise the signal would hang.
void* RunUntilQuit(void* data)
{
    auto* thread = static_cast<Thread*>(data);
    while (!thread->IsQuitSignaled())
        Thread::SleepSeconds(0.0005);
    return nullptr;
}

// Ignores the quit signal, which leaves Cancel as the way to end it.
void* SleepForever(void*)
{
    for (;;)
        Thread::SleepSeconds(0.001);
}

// A worker that tells its kernel ID and the nice it began with.
struct NiceProbe
{
    Thread thread;
    std::atomic<pid_t> kernelID{0};
    std::atomic<int> niceAtStart{0};

    static void* Record(void* data)
    {
        auto* probe = static_cast<NiceProbe*>(data);
        // Read before the ID is published below. Start waits for the ID, so niceAtStart is valid
        // once Start returns.
        probe->niceAtStart.store(getpriority(PRIO_PROCESS, 0));
        probe->kernelID.store(gettid());
        return RunUntilQuit(&probe->thread);
    }

    // Sets the level before starting, then waits until the kernel ID is no longer 0. Use a probe
    // for one start only, since the ID is never reset.
    void Start(int level)
    {
        thread.SetPriority(level);
        thread.Start(Record, this);
        while (kernelID.load() == 0)
            Thread::SleepSeconds(0.0005);
    }

    // Meaningful only between Start and Join, while the ID still names a live thread.
    int Nice() const { return getpriority(PRIO_PROCESS, kernelID.load()); }
};

int OwnNice()
{
    // On Linux, ID 0 means the calling thread, so this must run on the thread whose nice is
    // wanted.
    return getpriority(PRIO_PROCESS, 0);
}

// Whether the system lets this process raise a thread's priority back to
// the process's own: CAP_SYS_NICE, or a nice limit reaching that far.
bool MayRaiseToProcessNice()
{
    const int capSysNice = 23;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("CapEff:", 0) == 0 &&
            (std::stoull(line.substr(7), nullptr, 16) >> capSysNice & 1) != 0)
            return true;
    // The limit counts from 20 downwards: limit r allows a nice of 20 - r.
    rlimit limit{};
    if (getrlimit(RLIMIT_NICE, &limit) != 0)
        return false;
    // For a process nice of 0 the limit must be at least 20; for a nice of 10 it is enough to have
    // 10.
    return limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= static_cast<rlim_t>(20 - OwnNice());
}

// A worker that outlives its Thread object: it waits for release, and tells
// when its platform thread has finished, which is after the wrapper is done.
struct OutlivingWorker
{
    std::atomic<bool> release{false};
    std::atomic<bool> exited{false};
};

// Its destructor runs when the owning thread ends, after the entry function has returned.
struct SignalAtThreadExit
{
    OutlivingWorker* worker;
    ~SignalAtThreadExit() { worker->exited.store(true); }
};

void* WaitForRelease(void* data)
{
    auto* worker = static_cast<OutlivingWorker*>(data);
    // Created on this thread when control first gets here, and destroyed at thread exit, which
    // sets the exited flag.
    thread_local SignalAtThreadExit signal{worker};
    WaitUntil(worker->release);
    return nullptr;
}
} // namespace

TEST(Thread, SplitSleepSeconds)
{
    struct Case
    {
        double seconds;
        long long wholeSeconds;
        long nanoseconds;
    };
    // The whole part is rounded down, so the nanoseconds are never negative: -0.5 becomes -1
    // second plus 500000000. The 500 nanoseconds in 1.0000005 are dropped, and a tiny negative
    // value or NaN gives zero.
    const Case cases[] = {
        {0.0015, 0, 1500000},  {0.0, 0, 0},    {2.5, 2, 500000000}, {1.0000005, 1, 0},
        {-0.5, -1, 500000000}, {-1e-50, 0, 0}, {NAN, 0, 0},         {0.001, 0, 1000000},
    };
    for (const Case& c : cases)
    {
        SleepDuration duration = SplitSleepSeconds(c.seconds);
        EXPECT_EQ(duration.seconds, c.wholeSeconds) << c.seconds;
        EXPECT_EQ(duration.nanoseconds, c.nanoseconds) << c.seconds;
    }
}

TEST(Thread, PriorityOfEachLevel)
{
    struct Case
    {
        int level;
        int defaultPriority;
        int lowest;
        int highest;
        int expected;
    };
    // Level 1 lies halfway between the lowest and the default, rounded down: 1 and 50 give 25,
    // while -20 and -5 give -13. Level 2 is the default and 4 the highest; level 3 and values out
    // of range fall back to the lowest.
    const Case cases[] = {
        {0, 50, 1, 99, 1},  {1, 50, 1, 99, 25}, {2, 50, 1, 99, 50},    {3, 50, 1, 99, 1}, {4, 50, 1, 99, 99},
        {-1, 50, 1, 99, 1}, {7, 50, 1, 99, 1},  {1, -5, -20, 19, -13}, {1, 0, 0, 0, 0},   {4, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputeThreadPriority(c.level, c.defaultPriority, c.lowest, c.highest), c.expected)
            << "level " << c.level;
}

TEST(Thread, NiceOfEachLevel)
{
    struct Case
    {
        int level;
        int processNice;
        int expected;
    };
    // Level 0 adds 15 to the process nice and level 1 adds 8, both capped at 19, so 10 gives 19
    // and 18. Levels 2 and 4 keep the process nice, and other values count as level 0.
    const Case cases[] = {
        {0, 0, 15}, {1, 0, 8},     {2, 0, 0},   {4, 0, 0},   {3, 0, 15},  {-1, 0, 15},
        {7, 0, 15}, {0, 10, 19},   {1, 10, 18}, {2, 10, 10}, {4, 10, 10}, {0, -5, 10},
        {1, -5, 3}, {4, -20, -20}, {0, 19, 19}, {1, 19, 19}, {2, 19, 19},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputeThreadNice(c.level, c.processNice), c.expected)
            << "level " << c.level << ", process nice " << c.processNice;
}

TEST(Thread, RunningThreadTakesTheNiceOfItsLevel)
{
    LogCapture log;
    const int processNice = OwnNice();
    NiceProbe probe;
    probe.Start(kThreadPriorityBelowNormal);
    // A level chosen before the start holds from the entry function's first step.
    EXPECT_EQ(probe.niceAtStart.load(), ComputeThreadNice(kThreadPriorityBelowNormal, processNice));
    probe.thread.SetPriority(kThreadPriorityLowest);
    EXPECT_EQ(probe.Nice(), ComputeThreadNice(kThreadPriorityLowest, processNice));
    // Lowering a nice value needs rights the test may lack, so this step is conditional.
    if (MayRaiseToProcessNice())
    {
        probe.thread.SetPriority(kThreadPriorityHighest);
        EXPECT_EQ(probe.Nice(), processNice);
    }
    probe.thread.Join();
    // The creating thread's own nice is left alone.
    EXPECT_EQ(OwnNice(), processNice);

    // At level 2 a thread keeps the nice it inherited.
    NiceProbe normal;
    normal.Start(kThreadPriorityNormal);
    EXPECT_EQ(normal.niceAtStart.load(), processNice);
    normal.thread.Join();
    EXPECT_EQ(log.Count(), 0u);
}

TEST(Thread, RaisingTheNiceBackWithoutTheRightsKeepsTheLowerOneQuietly)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to drop to an unprivileged user";
    const int processNice = OwnNice();
    const int lowestNice = ComputeThreadNice(kThreadPriorityLowest, processNice);
    // If the lowest level equals the process nice, a raise could not be told from no change.
    if (lowestNice == processNice)
        GTEST_SKIP() << "the process already runs at the weakest nice";
    // Dropping the user ID cannot be undone, so it happens in a child and the test process keeps
    // its rights.
    const pid_t child = fork();
    if (child == 0)
    {
        // Bit per failed check: the child cannot report through the test framework.
        int failures = 0;
        const rlimit noRaise = {0, 0};
        const uid_t nobody = 65534;
        // The group goes first, because after the user ID has changed the process may no longer
        // change its group.
        if (setrlimit(RLIMIT_NICE, &noRaise) != 0 || setresgid(nobody, nobody, nobody) != 0 ||
            setresuid(nobody, nobody, nobody) != 0)
            _exit(1);
        LogCapture log;
        NiceProbe probe;
        probe.Start(kThreadPriorityLowest);
        if (probe.niceAtStart.load() != lowestNice)
            failures |= 2;
        const int raised[] = {kThreadPriorityBelowNormal, kThreadPriorityNormal, kThreadPriorityHighest};
        for (int level : raised)
        {
            // The kernel refuses the raise, so the nice stays put, yet the thread must still
            // remember the level asked for.
            probe.thread.SetPriority(level);
            if (probe.Nice() != lowestNice)
                failures |= 4;
            if (probe.thread.GetPriority() != level)
                failures |= 8;
        }
        probe.thread.Join();
        if (log.Count() != 0)
            failures |= 16;
        // Leaves without running exit handlers or the test framework's own shutdown, which belong
        // to the parent.
        _exit(failures);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // The failed checks use bits 2 to 16, so a status of exactly 1 can only mean that the setup
    // failed.
    if (WEXITSTATUS(status) == 1)
        GTEST_SKIP() << "could not drop to an unprivileged user";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: start level, 4: nice raised, "
                                         "8: level not kept, 16: reported";
}

TEST(Thread, JoinRaisesQuitAndWaits)
{
    ConsoleCapture capture;
    LogCapture log;
    Thread thread;
    EXPECT_FALSE(thread.IsRunning());
    thread.Start(RunUntilQuit, &thread);
    EXPECT_TRUE(thread.IsRunning());
    thread.Join();
    // Read into locals so that the checks run after the console capture has finished.
    bool runningAfterJoin = thread.IsRunning();
    bool quitAfterJoin = thread.IsQuitSignaled();
    std::string text = capture.Finish();

    EXPECT_FALSE(runningAfterJoin);
    EXPECT_TRUE(quitAfterJoin);
    EXPECT_EQ(text, "");
    EXPECT_EQ(log.Count(), 0u);
}

TEST(Thread, JoinAfterTheEntryReturnedIsQuietAndTheThreadCanStartAgain)
{
    ConsoleCapture capture;
    LogCapture log;
    Thread thread;
    std::atomic<bool> ran{false};
    thread.Start(ReturnAtOnce, &ran);
    WaitUntil(ran);
    // Join must find the thread already finished; only then is the quit signal left unraised, as
    // checked below.
    while (thread.IsRunning())
        Thread::SleepSeconds(0.0005);
    thread.Join();
    bool quitAfterJoin = thread.IsQuitSignaled();

    std::atomic<bool> ranAgain{false};
    thread.Start(ReturnAtOnce, &ranAgain);
    bool quitAfterRestart = thread.IsQuitSignaled();
    thread.Join();
    std::string text = capture.Finish();

    EXPECT_FALSE(quitAfterJoin);
    EXPECT_FALSE(quitAfterRestart);
    EXPECT_TRUE(ranAgain.load());
    EXPECT_EQ(text, "");
    EXPECT_EQ(log.Count(), 0u);
}

TEST(Thread, DestroyingARunningThreadReportsItAndLeavesItRunningSafely)
{
    ConsoleCapture capture;
    // Lives outside the block because the thread keeps using it after its Thread object is gone.
    OutlivingWorker worker;
    {
        Thread thread;
        thread.Start(WaitForRelease, &worker);
    }
    bool exitedBeforeRelease = worker.exited.load();
    worker.release.store(true);
    // Waiting for the thread's real end keeps worker, which is on this stack, alive for as long as
    // the thread can touch it.
    WaitUntil(worker.exited);
    std::string text = capture.Finish();

    EXPECT_FALSE(exitedBeforeRelease);
    EXPECT_EQ(text, "***Thread was not cleaned up!***\n");
}

TEST(Thread, DestroyingAFinishedThreadPrintsNothing)
{
    ConsoleCapture capture;
    std::atomic<bool> ran{false};
    {
        Thread thread;
        thread.Start(ReturnAtOnce, &ran);
        WaitUntil(ran);
        // Once the thread is seen as finished, the destructor stays quiet even without a Join.
        while (thread.IsRunning())
            Thread::SleepSeconds(0.0005);
    }
    EXPECT_EQ(capture.Finish(), "");
}

TEST(Thread, JoinAfterCancelReportsThatTheThreadStillRuns)
{
    ConsoleCapture capture;
    LogCapture log;
    Thread thread;
    thread.Start(SleepForever, nullptr);
    thread.Cancel();
    // After Cancel, Join logs exactly one error and still leaves the object marked as not running.
    thread.Join();
    bool runningAfterJoin = thread.IsRunning();
    capture.Finish();

    EXPECT_FALSE(runningAfterJoin);
    std::vector<LogCapture::Entry> reports = log.Entries();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "Thread shouldn't be running anymore");
    EXPECT_EQ(reports[0].mode, kLogModeError);
    EXPECT_EQ(reports[0].file, "Runtime/Threads/Thread.cpp");
}

TEST(Thread, PriorityLevelsApplyWithoutErrors)
{
    ConsoleCapture capture;
    LogCapture log;
    Thread thread;
    // Levels are set in all three states: before the start, while running, and after the join.
    thread.SetPriority(kThreadPriorityBelowNormal);
    thread.Start(RunUntilQuit, &thread);
    // Includes a level out of the usual set and the same level twice in a row; each must be stored
    // without a log entry.
    int levels[] = {3, kThreadPriorityLowest, kThreadPriorityHighest, kThreadPriorityHighest,
                    kThreadPriorityNormal};
    for (int level : levels)
    {
        thread.SetPriority(level);
        EXPECT_EQ(thread.GetPriority(), level);
    }
    thread.Join();
    thread.SetPriority(kThreadPriorityLowest);
    capture.Finish();

    EXPECT_EQ(thread.GetPriority(), kThreadPriorityLowest);
    EXPECT_EQ(log.Count(), 0u);
}

TEST(Thread, CurrentThreadIdentity)
{
    ThreadID mainThread = Thread::GetCurrentThreadID();
    EXPECT_TRUE(Thread::IsCurrentThread(mainThread));

    struct Probe
    {
        ThreadID mainThread;
        // Both flags start with the wrong answer, so the test fails if the entry function never
        // runs.
        std::atomic<bool> sawMainThread{true};
        std::atomic<bool> sawItself{false};
    } probe{mainThread};
    Thread thread;
    // A lambda without captures converts to a plain function pointer, so the probe has to travel
    // through the data argument.
    thread.Start(
        [](void* data) -> void*
        {
            auto* p = static_cast<Probe*>(data);
            p->sawMainThread.store(Thread::IsCurrentThread(p->mainThread));
            p->sawItself.store(Thread::IsCurrentThread(Thread::GetCurrentThreadID()));
            return nullptr;
        },
        &probe);
    // The probe is on this stack, so the thread must be done before it is read or destroyed.
    thread.Join();
    EXPECT_FALSE(probe.sawMainThread.load());
    EXPECT_TRUE(probe.sawItself.load());
}

TEST(Thread, CPUTimeOfTheCurrentThreadIsPositive)
{
    // Volatile keeps the compiler from removing the loop, which is there to use up measurable CPU
    // time.
    volatile double sink = 0;
    for (int i = 0; i < 100000; ++i)
        sink = sink + std::sqrt(static_cast<double>(i));
    EXPECT_GT(Thread::GetCPUTime(Thread::GetCurrentThreadID()), 0.0);
}
