#pragma once
// A counting semaphore with a maximum count: a signal that finds the count at
// its maximum is dropped, so signals nobody waits for cannot pile up. Signals
// and waits that need not block take no lock; a wait watches the count for
// a moment before it sleeps.

#include <atomic>
#include <condition_variable>
#include <mutex>

class Semaphore
{
public:
    // The count starts at 0.
    explicit Semaphore(int maximumCount);
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void Signal();
    // Waits without a time limit until the count is above 0, then lowers it.
    void WaitForSignal();
    // The same, giving up after the given seconds; true when it lowered the
    // count.
    bool WaitForSignal(double seconds);
    int GetCount() const { return m_Count.load(); }

private:
    bool TryTake();
    bool SpinForSignal();
    void WakeNextWaiter();

    std::atomic<int> m_Count{0};
    std::atomic<int> m_Waiters{0};
    const int m_MaximumCount;
    std::mutex m_Mutex;
    std::condition_variable m_Signalled;
};
