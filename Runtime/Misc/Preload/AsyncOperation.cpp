/*
 * Keeps an operation alive through a reference count and stores one completion callback with its
 * cleanup. Invoking or cancelling copies the stored fields and clears them before calling out, so
 * a function called from there can set a new callback without it being wiped afterwards.
 */
#include "Runtime/Misc/Preload/AsyncOperation.h"

#include "Runtime/BaseClasses/PPtr.h"

void AsyncOperation::Retain()
{
    // Relaxed order is enough: the caller already relies on a live reference, and adding one
    // publishes no data.
    m_ReferenceCount.fetch_add(1, std::memory_order_relaxed);
}

void AsyncOperation::Release()
{
    // Acquire and release: whatever a holder wrote is visible to the
    // destructor, whichever thread runs it.
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void AsyncOperation::SetCompletionCallback(DelayedCallback callback, DelayedCallCleanup cleanup,
                                           void* userData, int objectInstanceID)
{
    m_Callback = callback;
    m_Cleanup = cleanup;
    m_UserData = userData;
    m_ObjectInstanceID = objectInstanceID;
}

void AsyncOperation::InvokeCompletionCallback()
{
    DelayedCallback callback = m_Callback;
    if (callback == nullptr)
        return;
    DelayedCallCleanup cleanup = m_Cleanup;
    void* userData = m_UserData;
    const int objectInstanceID = m_ObjectInstanceID;
    SetCompletionCallback(nullptr, nullptr, nullptr, 0);

    if (objectInstanceID != 0)
        if (Object* object = PPtr<Object>(objectInstanceID))
            callback(object, userData);
    if (cleanup != nullptr)
        cleanup(userData);
}

void AsyncOperation::CancelCompletionCallback()
{
    if (m_Callback == nullptr)
        return;
    // Copied before the clearing below, which would lose the pointer the cleanup needs.
    DelayedCallCleanup cleanup = m_Cleanup;
    void* userData = m_UserData;
    SetCompletionCallback(nullptr, nullptr, nullptr, 0);
    if (cleanup != nullptr)
        cleanup(userData);
}
