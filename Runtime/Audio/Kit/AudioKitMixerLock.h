#pragma once
// The mixer lock, which the kit's callers take around a frame pass and
// its threads around each block and stream job.

#include <atomic>
#include <condition_variable>
#include <mutex>

// The mixer lock. A thread that holds it takes it again by counting alone,
// so the channel calls of a frame pass that holds it cost no system call.
class AudioKitMixerMutex
{
public:
    // Always inline: a frame pass takes it again for every channel call.
    [[gnu::always_inline]] void lock()
    {
        const void* self = ThisThread();
        if (m_Owner.load(std::memory_order_relaxed) == self)
        {
            ++m_Depth;
            return;
        }
        LockFirst(self);
    }

    [[gnu::always_inline]] void unlock()
    {
        if (--m_Depth != 0)
            return;
        m_Owner.store(nullptr, std::memory_order_relaxed);
        m_Mutex.unlock();
    }

    bool HeldByThisThread() const { return m_Owner.load(std::memory_order_relaxed) == ThisThread(); }

    // Waits on the condition with the lock let go entirely, however often
    // this thread holds it.
    template <class Predicate> void Wait(std::condition_variable_any& condition, Predicate done)
    {
        const int depth = m_Depth;
        m_Depth = 1;
        condition.wait(*this, done);
        m_Depth = depth;
    }

private:
    [[gnu::noinline]] void LockFirst(const void* self)
    {
        m_Mutex.lock();
        m_Owner.store(self, std::memory_order_relaxed);
        m_Depth = 1;
    }

    // Each thread's own address: its thread pointer, one register read
    // (a thread-local variable costs a call in position-independent code).
    static const void* ThisThread() { return __builtin_thread_pointer(); }

    std::mutex m_Mutex;
    std::atomic<const void*> m_Owner{nullptr};
    int m_Depth = 0;
};

// Holds the mixer lock for a scope. Always inline, unlike std::lock_guard
// here: a frame pass takes it for every channel call.
class AudioKitMixerLock
{
public:
    [[gnu::always_inline]] explicit AudioKitMixerLock(AudioKitMixerMutex& mutex) : m_Mutex(mutex)
    {
        m_Mutex.lock();
    }
    [[gnu::always_inline]] ~AudioKitMixerLock() { m_Mutex.unlock(); }
    AudioKitMixerLock(const AudioKitMixerLock&) = delete;
    AudioKitMixerLock& operator=(const AudioKitMixerLock&) = delete;

private:
    AudioKitMixerMutex& m_Mutex;
};
