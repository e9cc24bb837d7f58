#pragma once
// Creating objects in tests and benchmarks as engine code does at run time.

#include "Runtime/BaseClasses/BaseObject.h"

#include <vector>

// An object of T's class with a fresh run-time instance ID.
template <class T> T* NewObject()
{
    return static_cast<T*>(Object::CreateObjectByClassID(T::kClassID, 0, nullptr, kCreateObjectDefault));
}

// Objects a test makes, destroyed with the holder.
class TestObjects
{
public:
    TestObjects() = default;
    TestObjects(const TestObjects&) = delete;
    TestObjects& operator=(const TestObjects&) = delete;
    ~TestObjects()
    {
        for (Object* object : m_Objects)
            DestroyObjectLocked(object);
    }

    template <class T> T* Make() { return Adopt(NewObject<T>()); }
    // Made elsewhere, destroyed here.
    template <class T> T* Adopt(T* object)
    {
        m_Objects.push_back(object);
        return object;
    }

private:
    std::vector<Object*> m_Objects;
};
