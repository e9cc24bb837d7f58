#pragma once
// The in-memory form of the most followed references (a component's game
// object, the entries of a component list, a transform's parent and
// children): one pointer-sized word that is 0 for null, odd for a reference
// not followed yet (the instance ID with bit 0 set; instance IDs are even)
// and otherwise the object's address, found once and then kept. Streams
// carry it exactly like a PPtr. Resolving writes the word without a lock, so
// other threads resolve without keeping the result.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Utilities/MainThread.h"

#include <cstdint>

template <class T> class CachedPPtr
{
public:
    static constexpr bool kIsObjectReference = true;
    static const char* GetTypeString() { return PPtr<T>::GetTypeString(); }

    CachedPPtr() = default;
    CachedPPtr(T* object) : m_Word(reinterpret_cast<std::uintptr_t>(object)) {}
    CachedPPtr& operator=(T* object)
    {
        m_Word = reinterpret_cast<std::uintptr_t>(object);
        return *this;
    }

    // Looks an unresolved ID up, loading its object when a serialized file
    // provides it, and keeps the result. An object that is not a T (named by
    // damaged data) resolves to null, and so does ID 0; the word is 0 then.
    T* Resolve() const
    {
        if ((m_Word & 1) == 0)
            return reinterpret_cast<T*>(m_Word);
        const int instanceID = InstanceIDOfWord(m_Word);
        T* object =
            instanceID != 0 ? CastWithClassTest<T>(Object::GetOrLoadObjectByInstanceID(instanceID)) : nullptr;
        // Only the main thread writes the word.
        if (IsMainThread())
            m_Word = reinterpret_cast<std::uintptr_t>(object);
        return object;
    }

    bool IsResolved() const { return (m_Word & 1) == 0; }

    // Without resolving.
    int GetInstanceID() const
    {
        if (m_Word == 0 || (m_Word & 1) != 0)
            return InstanceIDOfWord(m_Word);
        return reinterpret_cast<const T*>(m_Word)->GetInstanceID();
    }
    // Unresolved; the object is looked up when the reference is first followed.
    void SetInstanceID(int instanceID)
    {
        m_Word = static_cast<std::uintptr_t>(static_cast<std::intptr_t>(instanceID)) | 1;
    }

    int GetInstanceIDForTransfer() const { return GetInstanceID(); }
    void SetInstanceIDFromTransfer(int instanceID) { SetInstanceID(instanceID); }

private:
    static int InstanceIDOfWord(std::uintptr_t word)
    {
        return static_cast<int>(static_cast<std::int32_t>(word & ~static_cast<std::uintptr_t>(1)));
    }

    mutable std::uintptr_t m_Word = 0;
};
