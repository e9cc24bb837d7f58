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

#include <cstddef>
#include <cstdint>
#include <type_traits>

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

    // Resolve, leaving the word as it was: for walks over lists that may name
    // an object that is destroyed while the list still holds it.
    T* ResolveWithoutKeeping() const
    {
        if ((m_Word & 1) == 0)
            return reinterpret_cast<T*>(m_Word);
        const int instanceID = InstanceIDOfWord(m_Word);
        return instanceID != 0 ? CastWithClassTest<T>(Object::GetOrLoadObjectByInstanceID(instanceID))
                               : nullptr;
    }
    bool IsResolved() const { return (m_Word & 1) == 0; }
    // Keeps what a copy of this reference resolved to.
    void KeepResolved(T* object) const
    {
        if (IsMainThread())
            m_Word = reinterpret_cast<std::uintptr_t>(object);
    }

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

// The index of the entry of a list of references that still names the
// instance ID unresolved, looked for at the hint first; the list's size when
// there is none. Resolving an entry may load objects whose own repairs change
// the list, so a walk resolves a copy and keeps the result here afterwards.
template <class List, class ReferenceOf>
std::size_t FindUnresolvedEntry(const List& list, std::size_t hint, int instanceID, ReferenceOf referenceOf)
{
    const auto names = [&](std::size_t index)
    {
        const auto& reference = referenceOf(list[index]);
        return !reference.IsResolved() && reference.GetInstanceID() == instanceID;
    };
    if (hint < list.size() && names(hint))
        return hint;
    for (std::size_t index = 0; index < list.size(); ++index)
    {
        if (names(index))
            return index;
    }
    return list.size();
}

// Resolves the instance ID through a copy and keeps the result in the entry
// that still names it, so that an object that fails to load is not tried again.
template <class List, class ReferenceOf>
auto ResolveEntryByID(const List& list, std::size_t hint, int instanceID, ReferenceOf referenceOf)
{
    std::remove_cvref_t<decltype(referenceOf(list[hint]))> reference;
    reference.SetInstanceID(instanceID);
    auto* object = reference.Resolve();
    const std::size_t index = FindUnresolvedEntry(list, hint, instanceID, referenceOf);
    if (index != list.size())
        referenceOf(list[index]).KeepResolved(object);
    return object;
}

// Entry `index` of a list of references, resolved without writing into the
// list while a load may change it.
template <class List, class ReferenceOf>
auto ResolveListEntry(const List& list, std::size_t index, ReferenceOf referenceOf)
{
    const auto& reference = referenceOf(list[index]);
    return reference.IsResolved() ? reference.Resolve()
                                  : ResolveEntryByID(list, index, reference.GetInstanceID(), referenceOf);
}
