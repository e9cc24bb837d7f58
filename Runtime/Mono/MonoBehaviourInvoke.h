#pragma once
// Invoke: a parameterless script method of a behaviour called by name after
// a delay, once or repeatedly. Each pending invoke is a delayed call on the
// behaviour, with a copy of the method name as its user data; it outlives
// disabling the behaviour and is dropped with it. Main thread only.

class MonoBehaviour;

// A repeat rate of 0 calls once; a rate must otherwise be above 0.00001.
// False, with nothing scheduled, for any other rate.
bool InvokeDelayed(MonoBehaviour& behaviour, const char* methodName, float delay, float repeatRate);
// Every pending invoke of that name, repeating or not.
void CancelInvokeByName(MonoBehaviour& behaviour, const char* methodName);
void CancelAllInvokes(MonoBehaviour& behaviour);
bool IsInvokingByName(MonoBehaviour& behaviour, const char* methodName);
bool IsInvokingAny(MonoBehaviour& behaviour);
