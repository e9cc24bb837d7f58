#pragma once
// Creating objects in tests and benchmarks as engine code does at run time.

#include "Runtime/BaseClasses/BaseObject.h"

// An object of T's class with a fresh run-time instance ID.
template <class T> T* NewObject()
{
    return static_cast<T*>(Object::CreateObjectByClassID(T::kClassID, 0, nullptr, kCreateObjectDefault));
}
