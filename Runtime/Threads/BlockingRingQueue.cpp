#include "Runtime/Threads/BlockingRingQueue.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace
{
const int kSemaphoreMaximum = 255;
const int kGrowableSlotCount = 33;
const int kLockSpins = 200;
const int kWatchSpins = 200;

// Readers and writers hold the locks for a few instructions: trying again for
// a moment is cheaper than sleeping in the kernel.
void LockSpinning(Mutex& mutex)
{
    for (int i = 0; i < kLockSpins; ++i)
    {
        if (mutex.TryLock())
            return;
        __builtin_ia32_pause();
    }
    mutex.Lock();
}
} // namespace

void* BlockingRingQueue::ReallocateOnHeap(void* buffer, size_t bytes)
{
    return realloc(buffer, bytes);
}

BlockingRingQueue::BlockingRingQueue(size_t elementSize, int capacity, Reallocator reallocate)
    : m_Items(kSemaphoreMaximum), m_Space(kSemaphoreMaximum),
      m_SlotCount(capacity > 0 ? capacity + 1 : kGrowableSlotCount), m_ElementSize(elementSize),
      m_Growable(capacity <= 0), m_Reallocate(reallocate)
{
    m_Buffer = static_cast<char*>(m_Reallocate(nullptr, m_SlotCount * m_ElementSize));
    // Without a buffer the queue has no room at all: a single slot is always
    // "full", and a growable queue tries to grow from nothing.
    if (m_Buffer == nullptr)
        m_SlotCount = 1;
}

BlockingRingQueue::~BlockingRingQueue()
{
    free(m_Buffer);
}

bool BlockingRingQueue::Push(const void* element, bool blocking)
{
    LockSpinning(m_WriteLock);
    for (;;)
    {
        int write = m_WriteIndex.load(std::memory_order_relaxed);
        int next = write + 1 == m_SlotCount ? 0 : write + 1;
        // Readers only ever free slots: a read index seen earlier can only
        // make the queue look fuller than it is.
        if (next == m_ReadIndexSeenByWriter)
            m_ReadIndexSeenByWriter = m_ReadIndex.load();
        if (next != m_ReadIndexSeenByWriter)
        {
            memcpy(m_Buffer + write * m_ElementSize, element, m_ElementSize);
            // Released: the copy is complete before a reader can see the new
            // index, and the writer does not stall on readers watching it.
            m_WriteIndex.store(next, std::memory_order_release);
            m_Items.Signal();
            if (m_WaitingWriters > 0)
                m_Space.Signal();
            m_WriteLock.Unlock();
            return true;
        }
        if (m_Growable)
        {
            if (Grow())
                continue;
            m_WriteLock.Unlock();
            return false;
        }
        if (!blocking)
        {
            m_WriteLock.Unlock();
            return false;
        }
        ++m_WaitingWriters;
        m_WriteLock.Unlock();
        m_Space.WaitForSignal();
        m_WriteLock.Lock();
        --m_WaitingWriters;
    }
}

bool BlockingRingQueue::Grow()
{
    Mutex::AutoLock readLock(m_ReadLock);
    int oldSlotCount = m_SlotCount;
    if (oldSlotCount > INT_MAX / 2 || static_cast<size_t>(oldSlotCount) * 2 > SIZE_MAX / m_ElementSize)
        return false;
    auto* buffer = static_cast<char*>(m_Reallocate(m_Buffer, oldSlotCount * 2 * m_ElementSize));
    if (buffer == nullptr)
        return false;
    m_Buffer = buffer;
    // Live elements that wrapped round to the front move to just past the old end.
    int write = m_WriteIndex.load();
    if (write < m_ReadIndex.load())
    {
        memcpy(m_Buffer + oldSlotCount * m_ElementSize, m_Buffer, write * m_ElementSize);
        m_WriteIndex.store(write + oldSlotCount);
    }
    m_ReadIndexSeenByWriter = m_ReadIndex.load();
    m_SlotCount = oldSlotCount * 2;
    return true;
}

bool BlockingRingQueue::LooksEmpty() const
{
    return m_ReadIndex.load() == m_WriteIndex.load();
}

bool BlockingRingQueue::WatchForItems() const
{
    // Reading the indices costs the writer nothing; taking the semaphore's
    // count (every push adds to it) would.
    for (int i = 0; i < kWatchSpins; ++i)
    {
        if (!LooksEmpty())
            return true;
        __builtin_ia32_pause();
    }
    return false;
}

bool BlockingRingQueue::LockReadersWhileItemsShow()
{
    for (int i = 0; i < kLockSpins; ++i)
    {
        // Watching the hint costs the holder nothing; a failed trial lock
        // takes the lock's cache line away from it.
        if (!m_ReaderInside.load(std::memory_order_relaxed) && m_ReadLock.TryLock())
            return true;
        // Another reader took the last element: waiting on the items is
        // cheaper than fighting over the lock for nothing.
        if (LooksEmpty())
            return false;
        __builtin_ia32_pause();
    }
    m_ReadLock.Lock();
    return true;
}

bool BlockingRingQueue::Pop(void* destination, bool blocking)
{
    // Idle readers wait on the items, not on the read lock: only a reader
    // that has seen an element competes for the lock.
    for (;;)
    {
        if (LooksEmpty())
        {
            if (!blocking)
                return false;
            if (!WatchForItems())
                m_Items.WaitForSignal();
            continue;
        }
        if (LockReadersWhileItemsShow())
            break;
    }
    while (LooksEmpty())
    {
        if (!blocking)
        {
            m_ReadLock.Unlock();
            return false;
        }
        ++m_WaitingReaders;
        m_ReadLock.Unlock();
        m_Items.WaitForSignal();
        m_ReadLock.Lock();
        --m_WaitingReaders;
    }
    m_ReaderInside.store(true, std::memory_order_relaxed);
    int read = m_ReadIndex.load();
    memcpy(destination, m_Buffer + read * m_ElementSize, m_ElementSize);
    // Released: the slot is copied out before a writer may reuse it.
    m_ReadIndex.store(read + 1 == m_SlotCount ? 0 : read + 1, std::memory_order_release);
    m_Space.Signal();
    if (m_WaitingReaders > 0)
        m_Items.Signal();
    m_ReaderInside.store(false, std::memory_order_relaxed);
    m_ReadLock.Unlock();
    return true;
}

int BlockingRingQueue::Count()
{
    Mutex::AutoLock lock(m_WriteLock);
    int count = m_WriteIndex.load() - m_ReadIndex.load();
    return count < 0 ? count + m_SlotCount : count;
}

int BlockingRingQueue::GetSlotCount()
{
    Mutex::AutoLock lock(m_WriteLock);
    return m_SlotCount;
}
