#pragma once
// An operation that finishes later than the call that started it. It is
// shared by its creator, the preload manager and a waiting coroutine, and
// lives until the last of them releases it. Scripts see it through the
// coroutine host's interface, which this class implements.

#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Mono/CoroutineWaits.h"

#include <atomic>

class AsyncOperation : public ScriptAsyncOperation
{
public:
    // With one reference, its creator's.
    AsyncOperation() = default;
    virtual ~AsyncOperation() = default;
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    bool IsDone() const override = 0;
    // From 0 to 1.
    virtual float GetProgress() const = 0;
    virtual int GetPriority() const { return 0; }
    virtual void SetPriority(int) {}

    // Any thread. The release of the last reference deletes the operation.
    void Retain() override;
    void Release() override;

    // Main thread, as the two functions run there.
    bool HasCompletionCallback() const override { return m_Callback != nullptr; }
    void SetCompletionCallback(DelayedCallback callback, DelayedCallCleanup cleanup, void* userData,
                               int objectInstanceID) override;
    // When a callback is set: calls it with the object (loaded on demand)
    // unless the object is gone or none was named, then the cleanup. The
    // callback is cleared before either runs, so each runs at most once.
    void InvokeCompletionCallback();
    // When a callback is set: only the cleanup runs.
    void CancelCompletionCallback();

private:
    std::atomic<int> m_ReferenceCount{1};
    DelayedCallback m_Callback = nullptr;
    DelayedCallCleanup m_Cleanup = nullptr;
    void* m_UserData = nullptr;
    int m_ObjectInstanceID = 0;
};
