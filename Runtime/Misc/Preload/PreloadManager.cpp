/*
 * Runs queued operations on one loading thread and completes them on the main thread. The loading
 * thread takes an operation, performs it, waits for its main-thread step if it needs one and moves
 * it to the finished list; UpdatePreloading then invokes its callback and releases the manager's
 * reference. Because the loading thread can itself be waiting for the main thread, the main
 * thread's wait loops keep calling UpdatePreloading, with short timed waits between passes.
 */
#include "Runtime/Misc/Preload/PreloadManager.h"

#include "Runtime/Mono/BackgroundLoadingDrain.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Utilities/LogAssert.h"

#include <mono/metadata/threads.h>

namespace
{
// The main thread's waits end at the loading thread's signal, or after
// these seconds at the latest.
const double kWaitForAllSeconds = 0.02;
const double kLockLoadingSeconds = 0.004;
const double kStopSeconds = 0.01;

PreloadManager* g_PreloadManager = nullptr;

// Waits first, so that queued operations complete; Stop alone would drop them.
void FinishAndStopPreloadManager()
{
    if (g_PreloadManager == nullptr)
        return;
    g_PreloadManager->WaitForAllOperations();
    g_PreloadManager->Stop();
}
} // namespace

// The budget runs from 2 ms to 50 ms a pass; a priority not named here gets 4 ms.
float GetIntegrationTimeBudget(int loadingPriority)
{
    switch (loadingPriority)
    {
    case kThreadPriorityLowest:
        return 0.002f;
    case kThreadPriorityNormal:
        return 0.01f;
    case kThreadPriorityHighest:
        return 0.05f;
    default:
        return 0.004f;
    }
}

PreloadManager::PreloadManager() = default;

PreloadManager::~PreloadManager()
{
    Stop();
}

void PreloadManager::AddToQueue(PreloadManagerOperation* operation)
{
    // Taken before the operation becomes visible in the queue; otherwise it could be finished and
    // released before this reference existed.
    operation->Retain();
    {
        Mutex::AutoLock lock(m_QueueMutex);
        m_Queue.push_back(operation);
    }
    m_WorkQueued.Signal();
}

void PreloadManager::FrameUpdate()
{
    if (HasBlockingOperation())
        WaitForAllOperations();
    else
        UpdatePreloading();
}

// An operation moves from the queue to m_Current under this same mutex, so it cannot slip between
// the two tests.
bool PreloadManager::HasBlockingOperation()
{
    Mutex::AutoLock lock(m_QueueMutex);
    if (m_Current != nullptr && m_Current->IsBlocking())
        return true;
    for (PreloadManagerOperation* operation : m_Queue)
        if (operation->IsBlocking())
            return true;
    return false;
}

void PreloadManager::UpdatePreloading()
{
    StartThreadIfNeeded();
    if (PersistentManager* persistentManager = GetPersistentManager())
        persistentManager->IntegrateThreadedObjects(GetIntegrationTimeBudget(m_Thread.GetPriority()));
    RunDueMainThreadStep();
    HandOutFinishedOperations();
}

void PreloadManager::StartThreadIfNeeded()
{
    // Not while Stop waits for the thread to end.
    if (m_Thread.IsRunning() || m_QuitRequested.load())
        return;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        if (m_Queue.empty())
            return;
    }
    // Set before Start, because the new thread reads the domain as its first act.
    m_ManagedDomain = IsMonoRunning() ? mono_domain_get() : nullptr;
    PersistentManager::SetIntegrationRequestSignal(&m_MainThreadWork);
    m_Thread.SetPriority(kThreadPriorityBelowNormal);
    m_Thread.Start(&PreloadManager::LoadingThreadEntry, this);
}

void PreloadManager::RunDueMainThreadStep()
{
    // The exchange also clears the field, so a nested UpdatePreloading, called from inside the
    // step, does not run the step twice.
    PreloadManagerOperation* operation = m_AwaitingMainThread.exchange(nullptr);
    if (operation == nullptr)
        return;
    m_InMainThreadStep = true;
    operation->IntegrateMainThread();
    m_InMainThreadStep = false;
    // Comes last: from here on the loading thread may finish this operation and begin another.
    m_MainThreadStepDone.Signal();
}

void PreloadManager::HandOutFinishedOperations()
{
    std::vector<PreloadManagerOperation*> finished;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        // Swapping empties the shared list, so the callbacks run without the queue mutex and may
        // queue further operations.
        finished.swap(m_Finished);
    }
    for (PreloadManagerOperation* operation : finished)
    {
        operation->InvokeCompletionCallback();
        operation->Release();
    }
}

bool PreloadManager::HasQueuedWork()
{
    Mutex::AutoLock lock(m_QueueMutex);
    return m_Current != nullptr || !m_Queue.empty();
}

bool PreloadManager::IsLoading()
{
    // The perform mutex is tested first, outside the queue mutex: an
    // operation is current or queued until the thread holds that mutex, and
    // it stays held until the operation is among the finished.
    return m_PerformMutex.IsLocked() || HasQueuedWork();
}

void PreloadManager::WaitForAllOperations()
{
    if (m_InMainThreadStep)
    {
        ErrorString("Cannot wait for all loading operations inside the main-thread step of one: the loading "
                    "thread waits for that step to end.");
        return;
    }
    while (IsLoading())
    {
        UpdatePreloading();
        PersistentManager* persistentManager = GetPersistentManager();
        // Objects left over when the time budget ran out are continued at once; the wait is only
        // for when there is nothing to integrate.
        if (persistentManager == nullptr || !persistentManager->HasThreadedObjectsToIntegrate())
            m_MainThreadWork.WaitForSignal(kWaitForAllSeconds);
    }
}

void PreloadManager::LockLoading()
{
    // The loading thread holds the perform mutex throughout the step, so the loop below would
    // never end here. The lock is only counted, which tells UnlockLoading not to release a mutex
    // the main thread does not hold.
    if (m_InMainThreadStep)
    {
        ++m_LocksInMainThreadStep;
        return;
    }
    while (!m_PerformMutex.TryLock())
    {
        UpdatePreloading();
        m_MainThreadWork.WaitForSignal(kLockLoadingSeconds);
    }
}

void PreloadManager::UnlockLoading()
{
    if (m_LocksInMainThreadStep > 0)
        --m_LocksInMainThreadStep;
    else
        m_PerformMutex.Unlock();
}

void PreloadManager::SetLoadingPriority(int priority)
{
    m_Thread.SetPriority(priority);
}

void PreloadManager::Stop()
{
    // The flag is set before the signal, so an idle thread that wakes finds it and leaves its
    // loop.
    m_QuitRequested.store(true);
    m_WorkQueued.Signal();
    while (m_Thread.IsRunning())
    {
        // The operation being performed may still need its main-thread step; joining straight away
        // would leave both threads waiting for each other.
        UpdatePreloading();
        m_MainThreadWork.WaitForSignal(kStopSeconds);
    }
    m_Thread.Join();
    PersistentManager::RemoveIntegrationRequestSignal(&m_MainThreadWork);
    // Picks up operations that finished after the last pass of the loop.
    HandOutFinishedOperations();

    // Cleanups and destructors run outside the mutex: they may queue anew.
    std::vector<PreloadManagerOperation*> dropped;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        dropped.swap(m_Queue);
    }
    for (PreloadManagerOperation* operation : dropped)
    {
        operation->CancelCompletionCallback();
        operation->Release();
    }
    m_ManagedDomain = nullptr;
    m_QuitRequested.store(false);
}

void* PreloadManager::LoadingThreadEntry(void* manager)
{
    static_cast<PreloadManager*>(manager)->LoadingThreadLoop();
    return nullptr;
}

void PreloadManager::LoadingThreadLoop()
{
    // Script components read here look their classes up in the runtime,
    // which serves attached threads only.
    MonoThread* attached = m_ManagedDomain != nullptr ? mono_thread_attach(m_ManagedDomain) : nullptr;

    // The flag is tested only between operations, so one that has begun runs to its end.
    while (!m_QuitRequested.load())
    {
        if (PreloadManagerOperation* operation = TakeNextOperation())
        {
            PerformOperation(*operation);
            // After the perform mutex is let go, which LockLoading waits for.
            m_MainThreadWork.Signal();
        }
        else
            m_WorkQueued.WaitForSignal();
    }
    m_MainThreadWork.Signal();

    if (attached != nullptr)
        mono_thread_detach(attached);
}

PreloadManagerOperation* PreloadManager::TakeNextOperation()
{
    Mutex::AutoLock lock(m_QueueMutex);
    if (m_Queue.empty())
        return nullptr;
    auto chosen = m_Queue.begin();
    // The strict comparison keeps the earliest among equals: with priorities 1, 5, 5 the second
    // entry is chosen.
    for (auto it = m_Queue.begin() + 1; it != m_Queue.end(); ++it)
        if ((*it)->GetPriority() > (*chosen)->GetPriority())
            chosen = it;
    m_Current = *chosen;
    m_Queue.erase(chosen);
    return m_Current;
}

void PreloadManager::PerformOperation(PreloadManagerOperation& operation)
{
    Mutex::AutoLock performLock(m_PerformMutex);
    operation.Perform();
    if (operation.NeedsIntegrateMainThread())
    {
        // The wait is for the signal that follows the step, not for the
        // field being cleared, which happens before the step runs.
        m_AwaitingMainThread.store(&operation);
        m_MainThreadWork.Signal();
        m_MainThreadStepDone.WaitForSignal();
    }
    Mutex::AutoLock queueLock(m_QueueMutex);
    // Once the queue mutex is released the main thread may release the operation, so nothing below
    // touches it.
    m_Finished.push_back(&operation);
    m_Current = nullptr;
}

PreloadManager& GetPreloadManager()
{
    if (g_PreloadManager == nullptr)
    {
        g_PreloadManager = new PreloadManager();
        SetBackgroundLoadingDrain(&FinishAndStopPreloadManager);
    }
    return *g_PreloadManager;
}

void StopPreloadManager()
{
    if (g_PreloadManager != nullptr)
        g_PreloadManager->Stop();
}

void DeletePreloadManager()
{
    SetBackgroundLoadingDrain(nullptr);
    // The pointer is cleared only after the destructor, whose Stop can run callbacks;
    // GetPreloadManager called from one still finds this manager instead of creating another.
    delete g_PreloadManager;
    g_PreloadManager = nullptr;
}
