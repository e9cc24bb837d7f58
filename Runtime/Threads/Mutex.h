#pragma once
// The engine's lock: a recursive platform mutex. The thread that holds it may
// lock it again and must unlock it as often.

#include <pthread.h>

class Mutex
{
public:
    // Holds the mutex for the lifetime of the scope.
    class AutoLock
    {
    public:
        explicit AutoLock(Mutex& mutex) : m_Mutex(mutex) { m_Mutex.Lock(); }
        ~AutoLock() { m_Mutex.Unlock(); }
        AutoLock(const AutoLock&) = delete;
        AutoLock& operator=(const AutoLock&) = delete;

    private:
        Mutex& m_Mutex;
    };

    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock();
    void Unlock();
    // True when the lock was taken without waiting.
    bool TryLock();
    // True when another thread holds the mutex. A mutex held by the calling
    // thread reads as not locked, since the trial lock succeeds recursively.
    bool IsLocked();
    // Waits until no other thread holds the mutex.
    void BlockUntilUnlocked();

private:
    pthread_mutex_t m_Mutex;
};
