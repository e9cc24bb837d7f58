#include "Runtime/Threads/Semaphore.h"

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
    if (m_Waiters.load() > 0)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Signalled.notify_one();
    }
}

void Semaphore::WaitForSignal()
{
    if (TryTake())
        return;
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Waiters.fetch_add(1);
    m_Signalled.wait(lock, [this] { return TryTake(); });
    m_Waiters.fetch_sub(1);
}
