#include "Runtime/GameCode/DelayedCallManager.h"

#include "Runtime/GameCode/TimeManagerInterface.h"

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

MIVRA_IMPLEMENT_OBJECT_CLASS(DelayedCallManager, kConcreteClass)

namespace
{
double CurrentTime()
{
    const TimeManagerInterface* timeManager = GetTimeManagerInterface();
    return timeManager != nullptr ? timeManager->GetCurTime() : 0.0;
}

int CurrentFrame()
{
    const TimeManagerInterface* timeManager = GetTimeManagerInterface();
    return timeManager != nullptr ? timeManager->GetFrameCount() : 0;
}

int NextFrame(int frame)
{
    return frame < INT_MAX ? frame + 1 : frame;
}

// A NaN key would break the multimap's order and strand every call behind
// it. NaN only comes of adding opposite infinities, such as a rate of
// +inf after a due time of -inf: "never" again.
float DueTimeKey(double dueTime)
{
    return std::isnan(dueTime) ? std::numeric_limits<float>::infinity() : static_cast<float>(dueTime);
}

template <class Call> void RunCleanup(const Call& call)
{
    if (call.cleanup != nullptr && call.userData != nullptr)
        call.cleanup(call.userData);
}

void DestroyDelayedObject(Object* object, void*)
{
    DestroyObjectLocked(object);
}
} // namespace

DelayedCallManager::DelayedCallManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : GlobalGameManager(allocator, mode), m_NextEntry(m_Calls.end())
{
}

DelayedCallManager::~DelayedCallManager()
{
    ClearAll();
}

void DelayedCallManager::AddDelayedCall(DelayedCallback callback, PPtr<Object> object, float delay,
                                        void* userData, float repeatRate, DelayedCallCleanup cleanup,
                                        int mode)
{
    double widenedDelay = delay;
    // -1 rather than 0: due at the next run whatever the rounding of the time.
    if (widenedDelay == 0.0 || std::isnan(widenedDelay))
        widenedDelay = -1.0;
    DelayedCall call;
    call.frameGate = (mode & kDelayedCallNotThisFrame) != 0 ? NextFrame(CurrentFrame()) : -1;
    // A NaN rate repeats too: its next due time is never.
    call.repeats = repeatRate != 0.0f;
    call.repeatRate = call.repeats ? repeatRate : 0.0f;
    call.userData = userData;
    call.callback = callback;
    call.cleanup = cleanup;
    call.objectID = object.GetInstanceID();
    call.mode = mode;
    call.passStamp = m_PassCounter;
    // After every call with the same due time.
    m_Calls.insert({DueTimeKey(widenedDelay + CurrentTime()), call});
}

bool DelayedCallManager::HasDelayedCall(PPtr<Object> object, DelayedCallback callback,
                                        DelayedCallCompare compare, void* compareUserData) const
{
    const int objectID = object.GetInstanceID();
    for (const Container::value_type& entry : m_Calls)
    {
        const DelayedCall& call = entry.second;
        if (call.objectID == objectID && call.callback == callback &&
            (compare == nullptr || compare(call.userData, compareUserData)))
            return true;
    }
    return false;
}

void DelayedCallManager::CancelDelayedCall(PPtr<Object> object, DelayedCallback callback,
                                           DelayedCallCompare compare, void* compareUserData)
{
    const int objectID = object.GetInstanceID();
    CancelMatching(
        [=](const DelayedCall& call)
        {
            return call.objectID == objectID && call.callback == callback &&
                   (compare == nullptr || compare(call.userData, compareUserData));
        });
}

void DelayedCallManager::CancelCallsOfEitherCallback(PPtr<Object> object, DelayedCallback callbackA,
                                                     DelayedCallback callbackB)
{
    const int objectID = object.GetInstanceID();
    CancelMatching(
        [=](const DelayedCall& call)
        { return call.objectID == objectID && (call.callback == callbackA || call.callback == callbackB); });
}

void DelayedCallManager::CancelAllCallsOfObject(PPtr<Object> object)
{
    const int objectID = object.GetInstanceID();
    CancelMatching([=](const DelayedCall& call) { return call.objectID == objectID; });
}

template <class Matches> void DelayedCallManager::CancelMatching(Matches matches)
{
    std::vector<DelayedCall> cancelled;
    Container::iterator entry = m_Calls.begin();
    while (entry != m_Calls.end())
    {
        const Container::iterator next = std::next(entry);
        if (matches(entry->second))
        {
            cancelled.push_back(entry->second);
            Remove(entry);
        }
        entry = next;
    }
    for (const DelayedCall& call : cancelled)
        RunCleanup(call);
}

void DelayedCallManager::ClearAll()
{
    // Taken out first: a cleanup may cancel or add calls. Those it adds stay.
    Container calls;
    calls.swap(m_Calls);
    m_NextEntry = m_Calls.end();
    for (const Container::value_type& entry : calls)
        RunCleanup(entry.second);
}

void DelayedCallManager::Remove(Container::iterator entry)
{
    if (entry == m_NextEntry)
        ++m_NextEntry;
    m_Calls.erase(entry);
}

void DelayedCallManager::Update(int mask)
{
    const float runTime = static_cast<float>(CurrentTime());
    const int runFrame = CurrentFrame();
    ++m_PassCounter;
    Container::iterator entry = m_Calls.begin();
    // In due-time order, so the first call not due ends the run.
    while (entry != m_Calls.end() && runTime >= entry->first)
    {
        m_NextEntry = std::next(entry);
        const float dueTime = entry->first;
        const DelayedCall call = entry->second;
        if ((call.mode & mask) != 0 && call.passStamp != m_PassCounter && runFrame >= call.frameGate)
        {
            // Out before the object is resolved: loading it may run code
            // that adds or cancels calls.
            Remove(entry);
            Object* object = call.objectID != 0 ? static_cast<Object*>(PPtr<Object>(call.objectID)) : nullptr;
            if (object == nullptr)
                RunCleanup(call);
            else if (call.repeats)
            {
                // The next run of the call lives on in a copy, stamped with
                // this run so that it waits for a later one: however small
                // the rate, the run ends. The callback may cancel the copy.
                DelayedCall repeat = call;
                repeat.passStamp = m_PassCounter;
                if ((call.mode & kDelayedCallNotThisFrame) != 0)
                    repeat.frameGate = NextFrame(runFrame);
                m_Calls.insert({DueTimeKey(dueTime + call.repeatRate), repeat});
                call.callback(object, call.userData);
            }
            else
            {
                call.callback(object, call.userData);
                RunCleanup(call);
            }
        }
        entry = m_NextEntry;
    }
    m_NextEntry = m_Calls.end();
}

DelayedCallManager* GetDelayedCallManager()
{
    return GetManagerOfClass<DelayedCallManager>(kDelayedCallManagerSlot);
}

void AddDelayedCall(DelayedCallback callback, PPtr<Object> object, float delay, void* userData,
                    float repeatRate, DelayedCallCleanup cleanup, int mode)
{
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->AddDelayedCall(callback, object, delay, userData, repeatRate, cleanup, mode);
    else if (cleanup != nullptr && userData != nullptr)
        cleanup(userData);
}

void DestroyObjectDelayed(Object* object, float delay)
{
    AddDelayedCall(&DestroyDelayedObject, object, delay, nullptr, 0.0f, nullptr,
                   kDelayedCallFixedStep | kDelayedCallFrame);
}
