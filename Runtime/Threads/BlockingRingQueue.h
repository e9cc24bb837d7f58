#pragma once
// A ring buffer of fixed-size elements, copied in and out byte for byte, with
// blocking and non-blocking ends for any number of writers and readers.
// Writers serialise on the write lock, readers on the read lock; growing takes
// both, the write lock first.

#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"

#include <atomic>
#include <cstddef>

class BlockingRingQueue
{
public:
    // Resizes the buffer like realloc (null on failure, the old buffer kept);
    // the queue releases its buffer with free.
    using Reallocator = void* (*)(void* buffer, size_t bytes);
    static void* ReallocateOnHeap(void* buffer, size_t bytes);

    // Capacity 0 makes a growable queue (32 elements at first, doubling when
    // full); otherwise the queue holds exactly capacity elements.
    BlockingRingQueue(size_t elementSize, int capacity, Reallocator reallocate = ReallocateOnHeap);
    ~BlockingRingQueue();
    BlockingRingQueue(const BlockingRingQueue&) = delete;
    BlockingRingQueue& operator=(const BlockingRingQueue&) = delete;

    // False when the queue is full and cannot grow (never when blocking on a
    // fixed queue: then it waits for space).
    bool Push(const void* element, bool blocking);
    // Copies the oldest element out; false when empty and not blocking.
    bool Pop(void* destination, bool blocking);
    int Count();
    // One slot always stays empty, so the queue holds slot count - 1 elements.
    int GetSlotCount();

private:
    static constexpr std::size_t kCacheLine = 64;

    bool Grow();
    // Read without a lock.
    bool LooksEmpty() const;
    // True when an element shows within a moment.
    bool WatchForItems() const;
    // Takes the read lock; gives up (false) when the queue empties while it
    // tries for a moment, and then simply waits for the lock.
    bool LockReadersWhileItemsShow();

    // Apart, each on its own cache line: the writer's side, the readers'
    // side and the semaphores would otherwise slow each other down.
    alignas(kCacheLine) Mutex m_WriteLock;
    alignas(kCacheLine) Mutex m_ReadLock;
    // A hint for readers about to try the read lock: a reader holds it.
    std::atomic<bool> m_ReaderInside{false};
    alignas(kCacheLine) Semaphore m_Items;
    alignas(kCacheLine) Semaphore m_Space;
    int m_WaitingReaders = 0;
    int m_WaitingWriters = 0;
    alignas(kCacheLine) std::atomic<int> m_ReadIndex{0};
    alignas(kCacheLine) std::atomic<int> m_WriteIndex{0};
    // Under the write lock.
    int m_ReadIndexSeenByWriter = 0;
    // Read by every reader and writer, changed only when growing.
    alignas(kCacheLine) int m_SlotCount;
    size_t m_ElementSize;
    bool m_Growable;
    char* m_Buffer;
    Reallocator m_Reallocate;
};
