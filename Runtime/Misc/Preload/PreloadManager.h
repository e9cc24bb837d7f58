#pragma once
// The engine's loading thread. Operations queued to the preload manager are
// performed there one at a time, highest priority first (the earliest queued
// among equals), reading objects away from the main thread. Each frame the
// main thread wakes a time-limited share of what was read, runs the
// main-thread step of an operation that asks for one, and hands finished
// operations out through their completion callbacks.
//
// Locks: the perform mutex is held by the loading thread while it performs
// an operation (also while it waits for the operation's main-thread step);
// the queue mutex guards the queue, the finished list and the current
// operation. The perform mutex is always taken first.

#include "Runtime/Misc/Preload/AsyncOperation.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"

#include <atomic>
#include <mono/metadata/appdomain.h>
#include <vector>

// An operation run by the preload manager: its work on the loading thread
// and an optional step on the main thread afterwards.
class PreloadManagerOperation : public AsyncOperation
{
public:
    bool IsDone() const override { return m_Done.load(); }
    float GetProgress() const override { return m_Progress.load(); }
    int GetPriority() const override { return m_Priority.load(); }
    void SetPriority(int priority) override { m_Priority.store(priority); }

    // Loading thread.
    virtual void Perform() = 0;
    // Main thread, after Perform, while the loading thread waits; only when
    // NeedsIntegrateMainThread answers true.
    virtual void IntegrateMainThread() {}
    virtual bool NeedsIntegrateMainThread() const { return false; }
    // A blocking operation makes the frame wait until the manager is idle.
    // Asked on the main thread, also while the operation is performed.
    virtual bool IsBlocking() const { return false; }

protected:
    // Either thread; published to the other at once.
    void SetProgress(float progress) { m_Progress.store(progress); }
    void MarkDone() { m_Done.store(true); }

private:
    std::atomic<int> m_Priority{0};
    std::atomic<bool> m_Done{false};
    std::atomic<float> m_Progress{0.0f};
};

// Seconds of waking objects read by the loading thread that one frame
// allows, by the thread's priority.
float GetIntegrationTimeBudget(int loadingPriority);

class PreloadManager
{
public:
    PreloadManager();
    // Stops the thread first.
    ~PreloadManager();
    PreloadManager(const PreloadManager&) = delete;
    PreloadManager& operator=(const PreloadManager&) = delete;

    // Any thread: the manager takes a reference of its own.
    void AddToQueue(PreloadManagerOperation* operation);

    // Main thread, once per frame: waits for every operation when one of
    // them blocks, else one pass of UpdatePreloading.
    void FrameUpdate();
    // Main thread: starts the thread when there is work, wakes objects
    // within the budget, runs a due main-thread step and hands out finished
    // operations.
    void UpdatePreloading();
    // Main thread: returns once nothing is performed or queued. From inside
    // a main-thread step, where waiting could never end, it reports an error
    // and returns.
    void WaitForAllOperations();
    // Main thread: the thread performs an operation, or one is queued.
    bool IsLoading();
    // Main thread: an operation's main-thread step is running, which the
    // loading thread waits for, so that no other operation can end before
    // it returns.
    bool IsInMainThreadStep() const { return m_InMainThreadStep; }

    // Main thread: holds the loading thread off its next operation, running
    // UpdatePreloading while the present one ends. Inside a main-thread step
    // the thread is already held, waiting for the step.
    void LockLoading();
    void UnlockLoading();

    // The loading thread's priority (ThreadPriority); starting the thread
    // sets it to below normal.
    void SetLoadingPriority(int priority);
    int GetLoadingPriority() const { return m_Thread.GetPriority(); }

    // Main thread: lets the operation being performed end, stops the thread,
    // hands out finished operations and drops the queued ones, whose
    // completion callbacks never run (their cleanups do). Work queued later
    // starts the thread again.
    void Stop();

private:
    static void* LoadingThreadEntry(void* manager);
    void LoadingThreadLoop();
    PreloadManagerOperation* TakeNextOperation();
    void PerformOperation(PreloadManagerOperation& operation);

    bool HasQueuedWork();
    bool HasBlockingOperation();
    void StartThreadIfNeeded();
    void RunDueMainThreadStep();
    void HandOutFinishedOperations();

    Thread m_Thread;
    Mutex m_QueueMutex;
    Mutex m_PerformMutex;
    // Each entry holds one reference.
    std::vector<PreloadManagerOperation*> m_Queue;
    std::vector<PreloadManagerOperation*> m_Finished;
    PreloadManagerOperation* m_Current = nullptr;

    std::atomic<PreloadManagerOperation*> m_AwaitingMainThread{nullptr};
    // Signalled once after each main-thread step.
    Semaphore m_MainThreadStepDone{255};
    // Wakes the idle loading thread: work was queued, or Stop asks it to end.
    Semaphore m_WorkQueued{1};
    // Wakes the main thread's waits: objects to integrate, a due main-thread
    // step, an operation finished, or the thread ended.
    Semaphore m_MainThreadWork{1};
    std::atomic<bool> m_QuitRequested{false};
    // The domain the thread attaches to; null without a script runtime.
    MonoDomain* m_ManagedDomain = nullptr;

    // Main thread only.
    bool m_InMainThreadStep = false;
    int m_LocksInMainThreadStep = 0;
};

// The manager, created on first use on the main thread.
PreloadManager& GetPreloadManager();
// Stops the manager's thread; nothing happens when there is no manager.
void StopPreloadManager();
// Destroys the manager; the next GetPreloadManager makes a new one.
void DeletePreloadManager();
