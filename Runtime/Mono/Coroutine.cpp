/*
 * Steps script enumerators and arranges what resumes them. StartCoroutineRecord makes a record
 * with one reference; ContinueCoroutine runs MoveNext, reads get_Current and hands the yielded
 * object to ScheduleNextStep, which registers a delayed call, an operation or download callback,
 * or a link to another coroutine. A wake-up takes a reference when it is registered and gives it
 * back through ReleaseCoroutineReference, so a record that schedules nothing more ends when its
 * current holder lets go. The managed Coroutine counts as no reference; it sets the flag m_IsHeld.
 * Only the deferred releases take a lock.
 */
#include "Runtime/Mono/Coroutine.h"

#include "Runtime/BaseClasses/ObjectsInUse.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Mono/CoroutineWaits.h"
#include "Runtime/Mono/ManagedRecordPointer.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptMethodCalls.h"
#include "Runtime/Mono/ScriptStackTrace.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/MainThread.h"
#include "Runtime/Utilities/Word.h"

#include <atomic>
#include <cstring>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/loader.h>
#include <mono/metadata/metadata.h>
#include <mutex>
#include <vector>

namespace
{
// Delayed-call modes of the wake-ups.
constexpr int kNextFrameMode = kDelayedCallFrame | kDelayedCallNotThisFrame;
constexpr int kFixedStepMode = kDelayedCallFixedStep;
constexpr int kEndOfFrameMode = kDelayedCallEndOfFrame;

DelayedCallback g_DownloadPollCallback = nullptr;

// Records whose managed Coroutine a finalizer released, for the main thread.
std::mutex g_DeferredMutex;
std::vector<Coroutine*> g_DeferredReleases;
// Lets each start and step find out without the mutex that nothing is queued. It is written only
// while g_DeferredMutex is held.
std::atomic<bool> g_HasDeferredReleases{false};

// Null without a manager; DerivesFrom answers false for a null base, so a yielded object then
// counts as an unknown one and resumes next frame.
MonoClass* CommonClass(int index)
{
    MonoManager* manager = GetMonoManagerPtr();
    return manager != nullptr ? manager->GetCommonClass(index) : nullptr;
}

// Base classes count, interfaces do not.
bool DerivesFrom(MonoClass* klass, MonoClass* base)
{
    return base != nullptr && (klass == base || mono_class_is_subclass_of(klass, base, false));
}

bool IsGameObjectActive(const MonoBehaviour& behaviour)
{
    const GameObject* gameObject = behaviour.GetGameObject();
    return gameObject != nullptr && gameObject->IsActive();
}

// Every wake-up holds one reference, taken here.
void WakeUpThroughDelayedCall(Coroutine& coroutine, float delay, int mode)
{
    // The reference is given back by ReleaseCoroutineReference, the call's cleanup, so the record
    // stays valid for as long as the call is pending.
    ++coroutine.m_RefCount;
    AddDelayedCall(&ContinueCoroutineCallback, coroutine.m_Behaviour, delay, &coroutine, 0.0f,
                   &ReleaseCoroutineReference, mode);
}

// A class without the field gives 0, which resumes the coroutine on the next frame instead of
// failing.
float WaitForSecondsDelay(MonoObject* wait)
{
    float seconds = 0.0f;
    if (MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(wait), "m_Seconds"))
        mono_field_get_value(wait, field, &seconds);
    return seconds;
}

// The operation's completion: the record stops waiting for it before the
// step, so that a stop inside the step does not take the wait's reference
// for that of a pending operation. The operation still holds a reference of
// its own while it runs its completion.
void ContinueAfterAsyncOperation(Object* object, void* record)
{
    Coroutine& coroutine = *static_cast<Coroutine*>(record);
    // Kept in a local because the step may free the record or make it wait for another operation.
    // The Release below gives back the Retain of WaitForAsyncOperation.
    ScriptAsyncOperation* operation = coroutine.m_AsyncOperation;
    coroutine.m_AsyncOperation = nullptr;
    ContinueCoroutineCallback(object, record);
    if (operation != nullptr)
        operation->Release();
}

void WaitForAsyncOperation(Coroutine& coroutine, ScriptAsyncOperation& operation)
{
    // A finished operation gets no callback; the coroutine just goes on next frame, like one that
    // yielded null.
    if (operation.IsDone())
    {
        WakeUpThroughDelayedCall(coroutine, 0.0f, kNextFrameMode);
        return;
    }
    // An operation has room for one callback, so a second one would displace the first
    // coroutine's. The second coroutine is resumed next frame without waiting for the operation.
    if (operation.HasCompletionCallback())
    {
        ErrorString("This asynchronous operation is already being yielded from another coroutine. An "
                    "asynchronous operation can only be yielded once.");
        WakeUpThroughDelayedCall(coroutine, 0.0f, kNextFrameMode);
        return;
    }
    // Given back by the operation's cleanup, or by StopAllCoroutines when the wait is broken off.
    ++coroutine.m_RefCount;
    operation.SetCompletionCallback(&ContinueAfterAsyncOperation, &ReleaseCoroutineReference, &coroutine,
                                    coroutine.m_Behaviour->GetInstanceID());
    coroutine.m_AsyncOperation = &operation;
    // Keeps m_AsyncOperation valid until ContinueAfterAsyncOperation or the last
    // ReleaseCoroutineReference releases it.
    operation.Retain();
}

void WaitForCoroutine(Coroutine& coroutine, Coroutine& awaited, int instanceID)
{
    // No reference is taken and no wake-up is registered on this path, so the second waiter ends
    // as soon as whoever runs its current step drops its own reference.
    if (awaited.m_Waiter != nullptr)
    {
        MIVRA_REPORT("Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine "
                     "can wait for another coroutine!",
                     kLogModeLog, instanceID);
        return;
    }
    // This reference belongs to the wait. It is dropped when the awaited coroutine finishes or is
    // untied, or when the waiter's behaviour stops its coroutines.
    ++coroutine.m_RefCount;
    awaited.m_Waiter = &coroutine;
    coroutine.m_Awaited = &awaited;
}

// Schedules the next step for what the enumerator yielded.
void ScheduleNextStep(Coroutine& coroutine, MonoObject* yielded, int instanceID)
{
    if (yielded == nullptr)
    {
        WakeUpThroughDelayedCall(coroutine, 0.0f, kNextFrameMode);
        return;
    }
    // The tests go by class, so script classes derived from the wait classes work too. A
    // Coroutine, WWW or AsyncOperation whose native pointer is null fails its test and falls
    // through to the last branch, which resumes next frame, as does a yielded boxed number.
    MonoClass* klass = mono_object_get_class(yielded);
    if (DerivesFrom(klass, CommonClass(kCommonWaitForSeconds)))
        WakeUpThroughDelayedCall(coroutine, WaitForSecondsDelay(yielded), kNextFrameMode);
    else if (DerivesFrom(klass, CommonClass(kCommonWaitForFixedUpdate)))
        WakeUpThroughDelayedCall(coroutine, 0.0f, kFixedStepMode);
    else if (DerivesFrom(klass, CommonClass(kCommonWaitForEndOfFrame)))
        WakeUpThroughDelayedCall(coroutine, 0.0f, kEndOfFrameMode);
    else if (auto* awaited = DerivesFrom(klass, CommonClass(kCommonCoroutine))
                                 ? static_cast<Coroutine*>(GetManagedRecordPointer(yielded))
                                 : nullptr)
        WaitForCoroutine(coroutine, *awaited, instanceID);
    else if (auto* download = DerivesFrom(klass, CommonClass(kCommonWWW))
                                  ? static_cast<ScriptDownload*>(GetManagedRecordPointer(yielded))
                                  : nullptr)
    {
        // The download's cleanup gives this back, whether the poll call ran to its end or was
        // cancelled.
        ++coroutine.m_RefCount;
        download->CallWhenDone(&ContinueCoroutineCallback, coroutine.m_Behaviour, &coroutine,
                               &ReleaseCoroutineReference);
    }
    else if (auto* operation = DerivesFrom(klass, CommonClass(kCommonAsyncOperation))
                                   ? static_cast<ScriptAsyncOperation*>(GetManagedRecordPointer(yielded))
                                   : nullptr)
        WaitForAsyncOperation(coroutine, *operation);
    else
        WakeUpThroughDelayedCall(coroutine, 0.0f, kNextFrameMode);
}

// Unties the record from the coroutine waiting for it, which is dropped
// with its wait's reference, and from the one it waits for.
void UntieWaits(Coroutine& coroutine)
{
    // Both links are cleared before the release: the release can take the waiter to 0, which calls
    // UntieWaits on it in turn, and it must not find its way back here.
    if (Coroutine* waiter = coroutine.m_Waiter)
    {
        coroutine.m_Waiter = nullptr;
        if (waiter->m_Awaited == &coroutine)
            waiter->m_Awaited = nullptr;
        ReleaseCoroutineReference(waiter);
    }
    // Nothing is released on this side, because the reference of this wait is one of the record's
    // own and not one of the awaited coroutine's.
    if (Coroutine* awaited = coroutine.m_Awaited)
    {
        coroutine.m_Awaited = nullptr;
        if (awaited->m_Waiter == &coroutine)
            awaited->m_Waiter = nullptr;
    }
}

// The managed Coroutine's release, on the main thread.
void ReleaseHeldCoroutine(Coroutine& coroutine)
{
    if (!coroutine.m_IsHeld)
        return;
    // Something will still resume the coroutine. Clearing the flag passes the deletion on to the
    // last ReleaseCoroutineReference; at 0 that call has already been and gone, so the record is
    // deleted here.
    if (coroutine.m_RefCount > 0)
    {
        coroutine.m_IsHeld = false;
        return;
    }
    // A finished coroutine yielded after it ended has a waiter again.
    UntieWaits(coroutine);
    if (coroutine.m_Node.IsInList())
    {
        ErrorString("coroutine->m_Node.is_attached()");
        coroutine.m_Node.Unlink();
    }
    delete &coroutine;
}

// The filter that StopCoroutinesByName gives to the delayed calls; a coroutine started from an
// enumerator object has no start method and never matches.
bool HasStartMethodNamed(void* record, void* name)
{
    MonoMethod* method = static_cast<Coroutine*>(record)->m_StartMethod;
    return method != nullptr &&
           std::strcmp(mono_method_get_name(method), static_cast<const char*>(name)) == 0;
}

// Steps the new record once; null when it ended in that step. The report
// names the start method, or the coroutine alone without one.
Coroutine* StartCoroutineRecord(MonoBehaviour& behaviour, MonoObject* enumerator, MonoMethod* startMethod)
{
    MonoClass* klass = enumerator != nullptr ? mono_object_get_class(enumerator) : nullptr;
    MonoMethod* moveNext = klass != nullptr ? FindMethodInClassHierarchy(klass, "MoveNext", false) : nullptr;
    // An explicit interface implementation carries the interface's name in front of get_Current,
    // hence the search by suffix.
    MonoMethod* current = klass != nullptr ? FindInstanceMethodBySuffix(klass, "get_Current") : nullptr;
    if (moveNext == nullptr || current == nullptr)
    {
        const std::string message =
            startMethod != nullptr
                ? FormatString("Coroutine '%s' couldn't be started!", mono_method_get_name(startMethod))
                : std::string("Coroutine couldn't be started!");
        MIVRA_REPORT(message, kLogModeLog, behaviour.GetInstanceID());
        return nullptr;
    }
    ReleaseDeferredCoroutines();
    auto* coroutine = new Coroutine(behaviour, enumerator, startMethod, moveNext, current);
    ContinueCoroutine(*coroutine);
    // Read before the release, which may free the record. A first step that yields null takes the
    // count from 1 to 2 for the step, back to 1, then to 2 for the wake-up, so the coroutine lives
    // on. One that finishes leaves only the starter's 1.
    const bool ended = coroutine->m_RefCount <= 1;
    ReleaseCoroutineReference(coroutine);
    return ended ? nullptr : coroutine;
}
} // namespace

// The handle is pinned, so the collector neither frees nor moves the enumerator and the raw
// m_Enumerator stays usable until the destructor frees the handle.
Coroutine::Coroutine(MonoBehaviour& behaviour, MonoObject* enumerator, MonoMethod* startMethod,
                     MonoMethod* moveNext, MonoMethod* current)
    : m_Enumerator(enumerator), m_EnumeratorHandle(mono_gchandle_new(enumerator, true)),
      m_StartMethod(startMethod), m_MoveNext(moveNext), m_Current(current), m_Behaviour(&behaviour)
{
    behaviour.GetActiveCoroutines().PushBack(m_Node);
}

Coroutine::~Coroutine()
{
    mono_gchandle_free(m_EnumeratorHandle);
}

void ContinueCoroutine(Coroutine& coroutine)
{
    ReleaseDeferredCoroutines();
    // Taken before the step, since the script may stop the coroutines and so clear m_Behaviour
    // while the log still needs the ID.
    const int instanceID = coroutine.m_Behaviour != nullptr ? coroutine.m_Behaviour->GetInstanceID() : 0;
    // Holds the record through MoveNext, in which the script may stop this very coroutine and drop
    // the other references.
    ++coroutine.m_RefCount;
    MonoObject* exception = nullptr;
    MonoObject* result =
        mono_runtime_invoke(coroutine.m_MoveNext, coroutine.m_Enumerator, nullptr, &exception);
    const bool continues = exception == nullptr && IsBoxedBoolTrue(result);
    // Must be read before the release. 1 means that the step's reference was the last and the
    // release lets the record go, so it may not be touched again; 2 is usual, with the starter or
    // the wake-up holding the other.
    const int count = coroutine.m_RefCount;
    ReleaseCoroutineReference(&coroutine);
    // Stopped during the step: nothing else holds the record.
    if (count == 1)
        return;
    if (exception != nullptr)
    {
        LogManagedException(exception, instanceID, "");
        return;
    }
    if (!continues)
    {
        // The enumerator is done, so the waiter runs at once, inside this call, unless its
        // behaviour stopped it. The links are cut first, because that step may make the waiter
        // wait for something else.
        if (Coroutine* waiter = coroutine.m_Waiter)
        {
            waiter->m_Awaited = nullptr;
            coroutine.m_Waiter = nullptr;
            if (waiter->m_Behaviour != nullptr)
                ContinueCoroutine(*waiter);
            ReleaseCoroutineReference(waiter);
        }
        return;
    }
    // MoveNext may have stopped the coroutines while a reference was still held; nothing may be
    // scheduled then.
    if (coroutine.m_Behaviour == nullptr)
        return;
    MonoObject* yielded =
        mono_runtime_invoke(coroutine.m_Current, coroutine.m_Enumerator, nullptr, &exception);
    if (exception != nullptr)
    {
        LogManagedException(exception, instanceID, "");
        return;
    }
    // The getter is script code too, and may have stopped the coroutines.
    if (coroutine.m_Behaviour != nullptr)
        ScheduleNextStep(coroutine, yielded, instanceID);
}

void ContinueCoroutineCallback(Object* object, void* record)
{
    Coroutine& coroutine = *static_cast<Coroutine*>(record);
    // A record whose behaviour was cleared, or a call for a different object, is reported and not
    // stepped.
    if (object != nullptr && object == coroutine.m_Behaviour)
        ContinueCoroutine(coroutine);
    else
        ErrorString("Coroutine continue failure");
}

void ReleaseCoroutineReference(void* record)
{
    Coroutine& coroutine = *static_cast<Coroutine*>(record);
    if (--coroutine.m_RefCount > 0)
        return;
    // At 0 the record first leaves the waits and the list, held or not, so that a finished record
    // kept by a script is not reached from its behaviour.
    UntieWaits(coroutine);
    coroutine.m_Node.Unlink();
    if (ScriptAsyncOperation* operation = coroutine.m_AsyncOperation)
    {
        coroutine.m_AsyncOperation = nullptr;
        // Clearing with nulls runs no cleanup, which would otherwise drop a reference that is
        // already gone.
        operation->SetCompletionCallback(nullptr, nullptr, nullptr, 0);
        operation->Release();
    }
    if (!coroutine.m_IsHeld)
        delete &coroutine;
}

Coroutine* MonoBehaviour::TryStartCoroutine(MonoObject* result, MonoMethod* method)
{
    MonoClass* enumeratorClass = CommonClass(kCommonIEnumerator);
    MonoType* returnType = result != nullptr && method != nullptr
                               ? mono_signature_get_return_type(mono_method_signature(method))
                               : nullptr;
    // The declared return type must be IEnumerator itself; a method declared to return object
    // starts nothing, even if what it returns is an enumerator.
    if (returnType == nullptr || enumeratorClass == nullptr ||
        mono_class_from_mono_type(returnType) != enumeratorClass)
        return nullptr;
    return StartCoroutineRecord(*this, result, method);
}

void MonoBehaviour::StopAllCoroutines()
{
    if (m_ActiveCoroutines.IsEmpty())
        return;
    // Cancelled calls drop their references in their cleanups, so coroutines that wait for frames,
    // times or downloads are mostly gone before the loop below.
    if (DelayedCallManager* delayedCalls = GetDelayedCallManager())
    {
        // Without an installed poll callback the step callback stands in for it, and the
        // cancellation then looks for one callback twice.
        DelayedCallback poll =
            g_DownloadPollCallback != nullptr ? g_DownloadPollCallback : &ContinueCoroutineCallback;
        delayedCalls->CancelCallsOfEitherCallback(this, &ContinueCoroutineCallback, poll);
    }
    while (!m_ActiveCoroutines.IsEmpty())
    {
        // Takes the first node afresh each time, because a release can remove others: if A waits
        // for B and B for an operation, releasing B drops A from the list as well. Unlinking
        // before the release makes each turn shorten the list.
        Coroutine& coroutine = Coroutine::OfListNode(*m_ActiveCoroutines.begin());
        coroutine.m_Node.Unlink();
        // Tells a step that is still running further up the stack to schedule nothing.
        coroutine.m_Behaviour = nullptr;
        if (Coroutine* awaited = coroutine.m_Awaited)
        {
            awaited->m_Waiter = nullptr;
            coroutine.m_Awaited = nullptr;
            ReleaseCoroutineReference(&coroutine);
        }
        else if (coroutine.m_AsyncOperation != nullptr)
            ReleaseCoroutineReference(&coroutine);
    }
}

Coroutine* StartCoroutineByName(MonoBehaviour& behaviour, const char* name, MonoObject* argument)
{
    if (!IsGameObjectActive(behaviour))
    {
        ErrorStringWithInstanceID(
            FormatString("Coroutine '%s' couldn't be started because the the game object '%s' is inactive!",
                         name, behaviour.GetName()),
            behaviour.GetInstanceID());
        return nullptr;
    }
    MonoMethod* method = behaviour.FindScriptMethod(name);
    if (method == nullptr)
    {
        ErrorStringWithInstanceID(FormatString("Coroutine '%s' couldn't be started!", name),
                                  behaviour.GetInstanceID());
        return nullptr;
    }
    // The record comes back through TryStartCoroutine, so a method that does not return an
    // enumerator still runs but gives null.
    return behaviour.CallMethodWithArgument(method, argument);
}

MonoObject* StartCoroutineFromEnumerator(MonoBehaviour& behaviour, MonoObject* enumerator)
{
    if (!IsGameObjectActive(behaviour))
    {
        ErrorStringWithInstanceID(
            FormatString("Coroutine couldn't be started because the the game object '%s' is inactive!",
                         behaviour.GetName()),
            behaviour.GetInstanceID());
        return nullptr;
    }
    // Its first step may destroy the behaviour, which waits until the
    // managed coroutine holds the record.
    const ObjectInUseScope inUse(behaviour);
    Coroutine* coroutine = StartCoroutineRecord(behaviour, enumerator, nullptr);
    // A coroutine that ended in its first step has no record left to hold, so the script gets
    // null.
    return coroutine != nullptr ? CreateManagedCoroutine(*coroutine) : nullptr;
}

void StopCoroutinesByName(MonoBehaviour& behaviour, const char* name)
{
    if (DelayedCallManager* delayedCalls = GetDelayedCallManager())
        delayedCalls->CancelDelayedCall(&behaviour, &ContinueCoroutineCallback, &HasStartMethodNamed,
                                        const_cast<char*>(name));
}

MonoObject* CreateManagedCoroutine(Coroutine& coroutine)
{
    MonoClass* klass = CommonClass(kCommonCoroutine);
    MonoObject* managed = klass != nullptr ? mono_object_new(mono_domain_get(), klass) : nullptr;
    if (managed == nullptr || !SetManagedRecordPointer(managed, &coroutine))
        return nullptr;
    // Set only once the managed object has the address, since its release is what clears the flag.
    // It is a flag and not a count, so a record can have one managed Coroutine at a time.
    coroutine.m_IsHeld = true;
    return managed;
}

void ReleaseCoroutine(Coroutine* coroutine)
{
    if (coroutine == nullptr)
        return;
    if (!IsMainThread())
    {
        // Freeing a record changes lists and counts that have no lock, so a finalizer thread only
        // queues it.
        std::lock_guard<std::mutex> lock(g_DeferredMutex);
        g_DeferredReleases.push_back(coroutine);
        g_HasDeferredReleases.store(true, std::memory_order_release);
        return;
    }
    ReleaseDeferredCoroutines();
    ReleaseHeldCoroutine(*coroutine);
}

void ReleaseDeferredCoroutines()
{
    if (!g_HasDeferredReleases.load(std::memory_order_acquire) || !IsMainThread())
        return;
    // Swapped out under the lock and freed outside it, so finalizers need not wait for the work.
    // As the flag is reset under the same lock, a release queued afterwards sets it again and is
    // not lost.
    std::vector<Coroutine*> releases;
    {
        std::lock_guard<std::mutex> lock(g_DeferredMutex);
        releases.swap(g_DeferredReleases);
        g_HasDeferredReleases.store(false, std::memory_order_relaxed);
    }
    for (Coroutine* coroutine : releases)
        ReleaseHeldCoroutine(*coroutine);
}

void SetDownloadPollCallback(DelayedCallback poll)
{
    g_DownloadPollCallback = poll;
}

DelayedCallback GetDownloadPollCallback()
{
    return g_DownloadPollCallback;
}
