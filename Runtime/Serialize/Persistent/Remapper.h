#pragma once
// The two-way table between the instance IDs of stored objects and the
// (stream, local ID) pairs they are stored under. IDs start at 2, grow by 2
// and are never handed out twice, also after their entries are removed.
// While one file is loaded without keeping its objects persistent, its IDs
// come from a preallocated range instead, with no map entries at all.

#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Utilities/MemoryPool.h"

#include <compare>
#include <map>
#include <new>
#include <vector>

struct SerializedObjectIdentifier
{
    // -1: no stream.
    SInt32 serializedFileIndex = -1;
    SInt32 localIdentifierInFile = 0;

    friend auto operator<=>(const SerializedObjectIdentifier&, const SerializedObjectIdentifier&) = default;
};

// Map nodes come one at a time from the given pool.
template <class T> class PoolNodeAllocator
{
public:
    using value_type = T;

    explicit PoolNodeAllocator(MemoryPool& pool) noexcept : m_Pool(&pool) {}
    template <class U> PoolNodeAllocator(const PoolNodeAllocator<U>& other) noexcept : m_Pool(other.GetPool())
    {
    }

    T* allocate(size_t count)
    {
        void* memory = count == 1 ? m_Pool->AllocateSized(sizeof(T)) : ::operator new(count * sizeof(T));
        if (memory == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(memory);
    }
    void deallocate(T* pointer, size_t count) noexcept
    {
        if (count == 1)
            m_Pool->Deallocate(pointer);
        else
            ::operator delete(pointer);
    }

    MemoryPool* GetPool() const { return m_Pool; }
    template <class U> bool operator==(const PoolNodeAllocator<U>& other) const noexcept
    {
        return m_Pool == other.GetPool();
    }

private:
    MemoryPool* m_Pool;
};

class Remapper
{
public:
    Remapper();
    Remapper(const Remapper&) = delete;
    Remapper& operator=(const Remapper&) = delete;

    // The pair's instance ID, handed out when the pair is new; 0, with a
    // report, once the IDs are used up.
    SInt32 AllocateInstanceID(SerializedObjectIdentifier identifier);
    // False when the ID belongs to no stored object.
    bool FindStoredObject(SInt32 instanceID, SerializedObjectIdentifier& identifier) const;
    // Forgets one ID and its pair.
    void RemoveInstanceID(SInt32 instanceID);
    // Forgets every ID of the stream.
    void RemoveStream(SInt32 serializedFileIndex);
    // Appends the IDs of the stream's objects, by ascending local ID.
    void GetInstanceIDsOfStream(SInt32 serializedFileIndex, std::vector<SInt32>& instanceIDs) const;

    SInt32 GetHighestID() const { return m_HighestID; }
    // Raises the last ID handed out to at least the given one.
    void RaiseHighestID(SInt32 minimum);

    // Local IDs 1 to the largest one of the stream get the IDs base + 2 x
    // local ID, past every ID handed out so far. False, with nothing changed,
    // when the range would run past the largest instance ID.
    bool BeginPreallocatedRange(SInt32 serializedFileIndex, SInt32 largestLocalID, SInt32& base);
    // The range's IDs stay used.
    void EndPreallocatedRange();
    bool IsInPreallocatedRange(SInt32 instanceID) const;

private:
    using ForwardEntry = std::pair<const SerializedObjectIdentifier, SInt32>;
    using ReverseEntry = std::pair<const SInt32, SerializedObjectIdentifier>;
    using ForwardMap =
        std::map<SerializedObjectIdentifier, SInt32, std::less<>, PoolNodeAllocator<ForwardEntry>>;
    using ReverseMap =
        std::map<SInt32, SerializedObjectIdentifier, std::less<>, PoolNodeAllocator<ReverseEntry>>;

    // The forward map's lower bound for the pair.
    ForwardMap::iterator LowerBound(SerializedObjectIdentifier identifier);
    // The pair's place in the stream's table of local IDs; null when the
    // table does not reach it (and is not to grow that far).
    SInt32* LocalIDSlot(SerializedObjectIdentifier identifier, bool grow);
    // Fills the pair's empty slot.
    void TableLocalID(SerializedObjectIdentifier identifier, SInt32& slot, SInt32 instanceID);

    // A stream's instance IDs by local ID (0: look in the forward map),
    // for the small local IDs: a file read in order asks for its pairs one
    // after another, and each step through the map's nodes misses the cache.
    struct LocalIDTable
    {
        std::vector<SInt32> ids;
        size_t filled = 0;
    };

    // Declared first: the maps give their nodes back before it goes.
    MemoryPool m_Pool;
    ForwardMap m_ForwardMap;
    ReverseMap m_ReverseMap;
    // The forward entry last found or added; the end after erasures.
    ForwardMap::iterator m_LastFound;
    std::vector<LocalIDTable> m_LocalIDTables;
    SInt32 m_HighestID = 0;
    SInt32 m_RangeFile = -1;
    SInt32 m_RangeBase = 0;
    SInt32 m_RangeEnd = 0;
};
