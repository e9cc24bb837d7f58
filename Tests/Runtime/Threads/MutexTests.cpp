/*
 * Checks a recursive mutex by comparing what its owner sees with what another thread sees. Since
 * the owner can lock again, contention is tested from short-lived threads or from a helper that
 * holds the mutex for a scope.
 */
#include "Runtime/Threads/Mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// Holds a mutex on another thread until released.
class OtherHolder
{
public:
    // Returns only once the other thread holds the mutex, so callers can test contention straight
    // away.
    explicit OtherHolder(Mutex& mutex)
        : m_Thread(
              [this, &mutex]
              {
                  mutex.Lock();
                  m_Holding.store(true);
                  while (!m_Release.load())
                      std::this_thread::yield();
                  mutex.Unlock();
              })
    {
        while (!m_Holding.load())
            std::this_thread::yield();
    }

    // The mutex is unlocked by the thread that locked it, and the join ensures this has happened
    // before the scope ends.
    ~OtherHolder()
    {
        m_Release.store(true);
        m_Thread.join();
    }

private:
    std::atomic<bool> m_Holding{false};
    std::atomic<bool> m_Release{false};
    // Declared last so that both flags are initialised before the thread starts using them.
    std::thread m_Thread;
};
} // namespace

TEST(Mutex, IsLockedOnlyWhenAnotherThreadHoldsIt)
{
    Mutex mutex;
    EXPECT_FALSE(mutex.IsLocked());

    mutex.Lock();
    EXPECT_FALSE(mutex.IsLocked());
    mutex.Unlock();

    {
        OtherHolder holder(mutex);
        EXPECT_TRUE(mutex.IsLocked());
        EXPECT_FALSE(mutex.TryLock());
    }
    EXPECT_FALSE(mutex.IsLocked());
}

TEST(Mutex, IsRecursiveAndMustBeUnlockedAsOftenAsLocked)
{
    Mutex mutex;
    mutex.Lock();
    // The owner now holds it twice, so the single unlock below still keeps others out.
    EXPECT_TRUE(mutex.TryLock());
    mutex.Unlock();

    std::atomic<bool> otherGotIt{true};
    std::thread([&] { otherGotIt.store(mutex.TryLock()); }).join();
    EXPECT_FALSE(otherGotIt.load());

    mutex.Unlock();
    std::thread(
        [&]
        {
            otherGotIt.store(mutex.TryLock());
            if (otherGotIt.load())
                mutex.Unlock();
        })
        .join();
    EXPECT_TRUE(otherGotIt.load());
}

TEST(Mutex, AutoLockHoldsForItsScope)
{
    Mutex mutex;
    {
        Mutex::AutoLock lock(mutex);
        std::atomic<bool> locked{false};
        std::thread([&] { locked.store(mutex.IsLocked()); }).join();
        EXPECT_TRUE(locked.load());
    }
    // Starts as true, so only the thread's own answer can make the check pass.
    std::atomic<bool> locked{true};
    std::thread([&] { locked.store(mutex.IsLocked()); }).join();
    EXPECT_FALSE(locked.load());
}
