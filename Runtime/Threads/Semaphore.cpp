#include "Runtime/Threads/Semaphore.h"

#include <chrono>

namespace
{
const int kSpinsBeforeSleeping = 500;
} // namespace

Semaphore::Semaphore(int maximumCount) : m_MaximumCount(maximumCount) {}

bool Semaphore::TryTake()
{
    int count = m_Count.load();
    while (count > 0)
        if (m_Count.compare_exchange_weak(count, count - 1))
            return true;
    return false;
}

void Semaphore::Signal()
{
    int count = m_Count.load();
    do
    {
        if (count >= m_MaximumCount)
            return;
    } while (!m_Count.compare_exchange_weak(count, count + 1));

    // Sequentially consistent with the waiter's registration: either it sees
    // the new count before sleeping, or this sees it waiting and wakes it.
    // Only the signal that raises the count from 0 wakes a sleeper: the woken
    // one wakes the next while the count lasts, so a thread signalling often
    // (a queue's writer) does not pay a wake-up per signal.
    if (count == 0 && m_Waiters.load() > 0)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Signalled.notify_one();
    }
}

bool Semaphore::SpinForSignal()
{
    // Signals mostly follow soon (the next job, the next step): watching the
    // count for a moment saves the sleep and the wake-up in the kernel.
    for (int i = 0; i < kSpinsBeforeSleeping; ++i)
    {
        if (m_Count.load(std::memory_order_relaxed) > 0 && TryTake())
            return true;
        __builtin_ia32_pause();
    }
    return false;
}

void Semaphore::WakeNextWaiter()
{
    if (m_Count.load() > 0 && m_Waiters.load() > 0)
        m_Signalled.notify_one();
}

void Semaphore::WaitForSignal()
{
    if (SpinForSignal())
        return;
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Waiters.fetch_add(1);
    m_Signalled.wait(lock, [this] { return TryTake(); });
    m_Waiters.fetch_sub(1);
    WakeNextWaiter();
}

bool Semaphore::WaitForSignal(double seconds)
{
    if (SpinForSignal())
        return true;
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Waiters.fetch_add(1);
    const bool taken =
        m_Signalled.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return TryTake(); });
    m_Waiters.fetch_sub(1);
    WakeNextWaiter();
    return taken;
}
