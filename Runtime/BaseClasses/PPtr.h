#pragma once
// A reference to an engine object by instance ID. Dereferencing finds the
// object in the instance-ID table or, when it lives in a serialized file that
// is not loaded, loads it on the spot; off the main thread the lookup takes
// the global object lock and a load is only read. In files a reference is a
// (file, local ID) pair, converted by the serialization library.

#include "Runtime/BaseClasses/BaseObject.h"

#include <string>

// Null for 0 and negative IDs: run-time objects that are gone are gone for
// good. A positive ID is read from its serialized file when one provides it.
Object* LoadObjectFromPersistentManager(int instanceID);

template <class T> class PPtr
{
public:
    // What the transfer kinds look for in a reference type.
    static constexpr bool kIsObjectReference = true;
    static const char* GetTypeString()
    {
        static const std::string typeString = std::string("PPtr<") + T::kClassName + ">";
        return typeString.c_str();
    }

    PPtr() = default;
    explicit PPtr(int instanceID) : m_InstanceID(instanceID) {}
    PPtr(const T* object) : m_InstanceID(object != nullptr ? object->GetInstanceID() : 0) {}

    int GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(int instanceID) { m_InstanceID = instanceID; }
    PPtr& operator=(const T* object)
    {
        m_InstanceID = object != nullptr ? object->GetInstanceID() : 0;
        return *this;
    }

    int GetInstanceIDForTransfer() const { return m_InstanceID; }
    void SetInstanceIDFromTransfer(int instanceID) { m_InstanceID = instanceID; }

    bool operator==(const PPtr& other) const = default;
    // Sets of references are ordered by instance ID.
    bool operator<(const PPtr& other) const { return m_InstanceID < other.m_InstanceID; }

    // The object's class is tested: a reference read from damaged data may
    // name an object of another class, which then reads as null.
    operator T*() const
    {
        if (m_InstanceID == 0)
            return nullptr;
        return CastWithClassTest<T>(Object::GetOrLoadObjectByInstanceID(m_InstanceID));
    }
    T* operator->() const { return *this; }
    T& operator*() const { return *static_cast<T*>(*this); }

private:
    int m_InstanceID = 0;
};
