#pragma once
// What a coroutine can wait on besides frames, time and other coroutines:
// an asynchronous operation and a web download. Both belong to asset
// loading, a higher library, which implements these interfaces. The managed
// AsyncOperation and WWW keep the address of their native object, as the
// interface's type, in their field "m_Ptr" (null when there is none).

#include "Runtime/GameCode/DelayedCallManager.h"

class ScriptAsyncOperation
{
public:
    virtual bool IsDone() const = 0;
    virtual bool HasCompletionCallback() const = 0;
    // When the operation completes, on the main thread, it calls
    // callback(object, userData) if the object with that instance ID exists,
    // then cleanup(userData). Nulls and 0 clear the callback without a call.
    virtual void SetCompletionCallback(DelayedCallback callback, DelayedCallCleanup cleanup, void* userData,
                                       int objectInstanceID) = 0;
    virtual void Retain() = 0;
    virtual void Release() = 0;

protected:
    ~ScriptAsyncOperation() = default;
};

class ScriptDownload
{
public:
    // Retains the download and polls it with a repeating delayed call on
    // the object (the download poll callback, after Update, from the next
    // frame on); at the first pass that finds it done the call runs
    // callback(object, userData) and ends. The call's cleanup releases the
    // download and runs cleanup(userData).
    virtual void CallWhenDone(DelayedCallback callback, Object* object, void* userData,
                              DelayedCallCleanup cleanup) = 0;

protected:
    ~ScriptDownload() = default;
};

// The callback of the downloads' delayed poll calls: stopping a behaviour's
// coroutines cancels them. Null until downloads install theirs.
void SetDownloadPollCallback(DelayedCallback poll);
DelayedCallback GetDownloadPollCallback();
