/*
 * Schedules, cancels and looks up script calls by method name through the delayed call manager.
 * Entries are told apart by the behaviour and the address of RunInvokedMethod, and by name where
 * one is given. The name travels as a heap copy that belongs to the entry.
 */
#include "Runtime/Mono/MonoBehaviourInvoke.h"

#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Mono/MonoBehaviour.h"

#include <cstdlib>
#include <cstring>

namespace
{
// Once a fixed step is done, and after Update and LateUpdate; from this
// frame on.
constexpr int kInvokeMode = kDelayedCallFixedStep | kDelayedCallFrame;
// The bound itself is refused: 0.00002 passes, while 0.00001 and negative rates do not.
constexpr float kSmallestRepeatRate = 0.00001f;

// A misspelt name, or one of a method with parameters, finds nothing and
// calls nothing, without a report.
void RunInvokedMethod(Object* object, void* methodName)
{
    static_cast<MonoBehaviour*>(object)->CallMethodByName(static_cast<const char*>(methodName));
}

// Pairs with the strdup in InvokeDelayed, so it has to be free and not delete.
void FreeMethodName(void* methodName)
{
    std::free(methodName);
}

// Compares the text, since an entry's copy has another address than the caller's string.
bool IsSameName(void* methodName, void* otherName)
{
    return std::strcmp(static_cast<const char*>(methodName), static_cast<const char*>(otherName)) == 0;
}
} // namespace

bool InvokeDelayed(MonoBehaviour& behaviour, const char* methodName, float delay, float repeatRate)
{
    // NaN fails both tests.
    if (!(repeatRate > kSmallestRepeatRate || repeatRate == 0.0f))
        return false;
    // The copy lets the caller drop its string right after the call.
    AddDelayedCall(&RunInvokedMethod, &behaviour, delay, strdup(methodName), repeatRate, &FreeMethodName,
                   kInvokeMode);
    return true;
}

void CancelInvokeByName(MonoBehaviour& behaviour, const char* methodName)
{
    if (DelayedCallManager* delayedCalls = GetDelayedCallManager())
        delayedCalls->CancelDelayedCall(&behaviour, &RunInvokedMethod, &IsSameName,
                                        const_cast<char*>(methodName));
}

void CancelAllInvokes(MonoBehaviour& behaviour)
{
    // No name comparison is passed, so behaviour and callback alone select the entries.
    if (DelayedCallManager* delayedCalls = GetDelayedCallManager())
        delayedCalls->CancelDelayedCall(&behaviour, &RunInvokedMethod, nullptr, nullptr);
}

bool IsInvokingByName(MonoBehaviour& behaviour, const char* methodName)
{
    const DelayedCallManager* delayedCalls = GetDelayedCallManager();
    return delayedCalls != nullptr && delayedCalls->HasDelayedCall(&behaviour, &RunInvokedMethod, &IsSameName,
                                                                   const_cast<char*>(methodName));
}

bool IsInvokingAny(MonoBehaviour& behaviour)
{
    const DelayedCallManager* delayedCalls = GetDelayedCallManager();
    return delayedCalls != nullptr &&
           delayedCalls->HasDelayedCall(&behaviour, &RunInvokedMethod, nullptr, nullptr);
}
