/*
 * Stores one thread's id and compares callers against it.
 */
#include "Runtime/Utilities/MainThread.h"

#include <atomic>
#include <pthread.h>

namespace
{
std::atomic<bool> g_Recorded{false};
pthread_t g_MainThread;
} // namespace

void RecordMainThread()
{
    g_MainThread = pthread_self();
    // Release pairs with the acquire in IsMainThread: whoever sees true also sees the id.
    g_Recorded.store(true, std::memory_order_release);
}

bool IsMainThread()
{
    return g_Recorded.load(std::memory_order_acquire) && pthread_equal(g_MainThread, pthread_self());
}
